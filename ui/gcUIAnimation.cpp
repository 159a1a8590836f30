// Interface animation data: the objects and their blocks, lengths, key editing, and
// the accessors that read and write each key type on a live widget.
#include "ui/gcUIAnimation.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "audio/eSound.h"
#include "audio/eSoundEffect.h"
#include "core/cBlockReaders.h"
#include "core/cFloatBits.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cString.h"
#include "platform/eConfigBase.h"
#include "render/eFontStyle.h"
#include "render/eSprite.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcUITextBoxInstance.h"

// Loads animation data, measures it and writes its values to live widgets. Reading goes from the
// animation through its nodes to their tracks, each level in its own versioned block, and ends in
// the animation's Reset, which drops empty nodes and passes lengths up from track to node. Apply
// turns a playing time into a track time with m_length, picks a curve value or the key in effect,
// and hands it to the static accessors that change the widget. Editing keys leaves m_length alone,
// so Reset must run afterwards. The searches rely on key times in ascending order, and keyed
// tracks hold times and values in parallel arrays.
cDEFINE_TYPE(gcUIAnimation, cObject, 2727156593u, "UI Animation", "UIAnimations", "uan", 4, cType::kExternal);
cDEFINE_TYPE(gcUIAnimationGroup, cGroup, 690, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcUIAnimation::Type()));
cDEFINE_TYPE(gcUIAnimationNode, cBase, 2893139041u, "UI Animation Node", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIAnimationTrack, cBase, 2154104988u, "UI Animation Track", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcUIAnimationTrackFloat, gcUIAnimationTrack, 2302842892u, "UI Animation Track Float", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIAnimationTrackHandle, gcUIAnimationTrack, 3492010328u, "UI Animation Track Handle", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIAnimationTrackStringHandle, gcUIAnimationTrack, 869844145u, "UI Animation Track String Handle", nullptr,
             nullptr, 4, 0);

namespace {

using gcKeyType = gcUIAnimationTrack::gcKeyType;

// What a float key type writes on its widget.
enum AnimKeyKind { kAnimNone, kAnimPosition, kAnimRotation, kAnimScale, kAnimPivot, kAnimOpacity,
                   kAnimDrawPosition, kAnimDrawRotation, kAnimDrawScale, kAnimOther };

// Sorts a key type into the widget vector it belongs to, plus the component within it. Type 24
// lies in the run starting at 23, so it gives kAnimDrawRotation with component 1. Text, font
// style, sprite and sound are no floats and give kAnimNone.
AnimKeyKind AnimFloatKind(gcKeyType type, int* component) {
    *component = 0;
    auto in = [&](int first, AnimKeyKind kind) {
        if (type >= first && type < first + 3) {
            *component = type - first;
            return kind;
        }
        return kAnimNone;
    };
    // These start values mirror the numbering of gcKeyType, where each vector takes three
    // consecutive types. Renumbering the enum means changing this table too.
    for (const auto& [first, kind] : {std::pair{0, kAnimPosition}, {3, kAnimRotation}, {6, kAnimScale},
                                      {9, kAnimPivot}, {20, kAnimDrawPosition}, {23, kAnimDrawRotation},
                                      {26, kAnimDrawScale}})
        if (AnimKeyKind k = in(first, kind); k != kAnimNone) return k;
    switch (type) {
        case gcUIAnimationTrack::kOpacity: return kAnimOpacity;
        case gcUIAnimationTrack::kLocalSizeX:
        case gcUIAnimationTrack::kLocalSizeY:
        case gcUIAnimationTrack::kDrawOrder:
        case gcUIAnimationTrack::kVisible:
        case gcUIAnimationTrack::kLocalMaxSizeX:
        case gcUIAnimationTrack::kLocalMaxSizeY:
        case gcUIAnimationTrack::kEnabled: return kAnimOther;
        default: return kAnimNone;
    }
}

// Returns a pointer into the live widget, so a write through it takes effect at once and the
// caller has to mark the widget dirty. Null tells GetFloat and SetFloat to go on to their scalar
// cases.
mVec3* AnimVector(gcUIWidgetInstance* w, AnimKeyKind kind) {
    switch (kind) {
        case kAnimPosition: return &w->m_position;
        case kAnimRotation: return &w->m_rotation;
        case kAnimScale: return &w->m_scale;
        case kAnimPivot: return &w->m_pivot;
        case kAnimDrawPosition: return &w->m_drawPositionOffset;
        case kAnimDrawRotation: return &w->m_drawRotationOffset;
        case kAnimDrawScale: return &w->m_drawScale;
        default: return nullptr;
    }
}

// The cast is unchecked: the widget must really be a text box, the type GetWidgetInstanceType
// names for kText and kFontStyle. Callers test the key type and null before coming here.
gcUITextBoxInstance* AnimTextBox(gcUIWidgetInstance* w) { return static_cast<gcUITextBoxInstance*>(w); }

// Time values of a key array, both arrays of a keyed track cut to the smaller count.
template <typename T>
void AnimMatchCounts(cArray<cTimeValue>& times, cArray<T>& values) {
    const int n = times.GetSize() < values.GetSize() ? times.GetSize() : values.GetSize();
    while (times.GetSize() > n) times.RemoveAt(times.GetSize() - 1);
    while (values.GetSize() > n) values.RemoveAt(values.GetSize() - 1);
}

// Removes value i, rebuilding the array at its new size; an allocation that fails
// leaves the values as they were.
template <typename T>
void AnimRemoveValue(cArray<T>& values, int i) {
    const int n = values.GetSize() - 1;
    cArray<T> rebuilt;
    // Removing the last remaining value needs no allocation: rebuilt stays empty, and assigning it
    // empties the array.
    if (n > 0 && !rebuilt.SetSize(n, T{})) return;
    // j falls one behind k once the removed index is passed. Removing index 1 from a, b, c puts a
    // at 0 and c at 1. The index must be valid, or the copy would yield one value more than
    // rebuilt has room for.
    for (int k = 0, j = 0; k < values.GetSize(); ++k)
        if (k != i) rebuilt[j++] = values[k];
    values = rebuilt;
}

// The two keyed kinds differ only in what a key holds.
template <typename T>
bool AnimReadKeyed(cFile& file, cMemPool* pool, gcUIAnimationTrack& track, cArray<cTimeValue>& times,
                   cArray<T>& values) {
    cReadBlock block(file, 1);
    // The qualified call picks the base class Read. A plain virtual call would come back to the
    // derived Read, which calls this function, and recurse without end.
    if (block.GetVersion() != 1 || !track.gcUIAnimationTrack::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(times);
    block.Read(values);
    // The two arrays are read with a count each; keys exist only where both have one.
    AnimMatchCounts(times, values);
    // Damage found while reading the arrays makes the result false, but the keys read so far stay
    // in the track.
    return !block.IsDamaged();
}

// Expects insert and exists from FindTimeInsert on the same times. With times 10 and 30, a key at
// 20 goes in at index 1, and the key formerly there moves to 2 in both arrays.
template <typename T>
gcUIAnimationTrack::gcFindOrCreate AnimFindOrCreateKeyed(cArray<cTimeValue>& times, cArray<T>& values, cTimeValue t,
                                                         int insert, bool exists) {
    gcUIAnimationTrack::gcFindOrCreate r;
    r.key = insert;
    if (exists) return r;
    times.InsertAt(insert, t);
    // A new key repeats the value before it, so adding it does not change what forward playing
    // shows; a key put first gets an empty value. The conditional yields a temporary copy, so
    // InsertAt is not handed a reference into the array it is changing.
    values.InsertAt(insert, insert > 0 ? values[insert - 1] : T{});
    r.created = true;
    return r;
}

template <typename T>
void AnimRemoveKeyed(cArray<cTimeValue>& times, cArray<T>& values, int i) {
    // An index outside the keys is ignored. The check uses the times alone, which is enough while
    // both arrays have the same count.
    if (i < 0 || i >= times.GetSize()) return;
    times.RemoveAt(i);
    AnimRemoveValue(values, i);
}

}  // namespace

// --- Track base ------------------------------------------------------------------------------

bool gcUIAnimationTrack::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2) {
        block.Skip();
        return false;
    }
    block.ReadEnum(m_nKeyType);
    // Version 1 blocks carry no direction. Setting the default before the version test also clears
    // a direction left from earlier use of the object.
    m_nDirection = kBothWays;
    if (version >= 2) block.Read(m_nDirection);
    return !block.IsDamaged();
}

// The bound of 64 is fixed here, so the caller's buffer must have room for that many characters.
void gcUIAnimationTrack::GetName(char* out) const { std::snprintf(out, 64, "%s Track", "???"); }

// Copies just the fields that all track kinds share; each AssignCopy adds its own keys after this
// call.
void gcUIAnimationTrack::AssignTrack(const gcUIAnimationTrack& o) {
    m_nKeyType = o.m_nKeyType;
    m_length = o.m_length;
    m_nDirection = o.m_nDirection;
}

// With a length of 100, time 250 becomes 50 when looping and 100 when not. Looping time 100
// becomes 0, so a looping track never reaches its length itself.
cTimeValue gcUIAnimationTrack::GetTrackTime(cTimeValue t, bool loop) const {
    // A looping track without length cannot be wrapped: it holds like a single pass.
    if (loop && m_length > 0) return cTimeValue(static_cast<int>(t) % static_cast<int>(m_length));
    return t < m_length ? t : m_length;
}

// Finds the last key at or before t and its successor. With keys at 10 and 40, time 25 gives keys
// 0 and 1 and the fraction 15 / 30 = 0.5. If no key is at or before t, both indexes stay on the
// last key, which in a loop is the one still held from the pass before.
float gcUIAnimationTrack::FindLerpKeys(const cArray<cTimeValue>& times, cTimeValue t, cTimeValue length, bool loop,
                                       int* prev, int* next) const {
    const int n = times.GetSize();
    *prev = *next = n - 1;
    // Both indexes are -1 at this point, so callers must not use them when there are no keys.
    if (n == 0) return 0.0f;
    for (int i = n - 1; i >= 0; --i) {
        if (times[i] <= t) {
            *prev = i;
            *next = i + 1;
            // Past the last key a loop leads on to key 0, while a single pass stays on the last
            // key. Equal indexes then give the fraction 0, as they also do for a loop with just
            // one key.
            if (*next > n - 1) *next = loop ? 0 : i;
            break;
        }
    }
    if (*prev == *next) return 0.0f;
    const float from = static_cast<float>(times[*prev]);
    // A next index below the previous one means the pair spans the loop's end, so the span runs to
    // the track length. With keys at 10 and 40, length 50 and time 45, it is 50 - 40 = 10 and the
    // fraction is 5 / 10 = 0.5.
    const float span = *next < *prev ? static_cast<float>(length) - from : static_cast<float>(times[*next]) - from;
    // Two keys at one time: no span to divide by.
    if (span == 0.0f) return 0.0f;
    return (static_cast<float>(t) - from) / span;
}

// Keyed values hold from key to key instead of blending, so the fraction is dropped. With keys at
// 10 and 40, time 25 gives key 0 going forward and key 1 in reverse, each 15 ticks away. Without
// keys it returns false and leaves both outputs untouched.
bool gcUIAnimationTrack::FindKeyInEffect(const cArray<cTimeValue>& times, cTimeValue t, bool loop, bool reverse,
                                         int* key, cTimeValue* since) const {
    if (times.GetSize() == 0) return false;
    // Depends on the length set by Reset: while m_length is still 0, a time from 0 up is held at
    // 0.
    const cTimeValue time = GetTrackTime(t, loop);
    int prev = 0, next = 0;
    FindLerpKeys(times, time, m_length, loop, &prev, &next);
    *key = reverse ? next : prev;
    *since = reverse ? cTimeValue(times[*key] - time) : cTimeValue(time - times[*key]);
    return true;
}

// Needs ascending times. An empty array starts with hi at -1, so the loop is skipped and the
// result is -1.
int gcUIAnimationTrack::FindTimeKey(const cArray<cTimeValue>& times, cTimeValue t) {
    int lo = 0, hi = times.GetSize() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (times[mid] == t) return mid;
        if (times[mid] < t)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

int gcUIAnimationTrack::FindTimeInsert(const cArray<cTimeValue>& times, cTimeValue t, bool* exists) {
    *exists = false;
    for (int i = 0; i < times.GetSize(); ++i) {
        if (times[i] == t) {
            *exists = true;
            return i;
        }
        // Inserting before the first later key keeps the times ascending, which the binary search
        // in FindTimeKey needs.
        if (times[i] > t) return i;
    }
    // No key is later, so the new one is appended; an empty array gives 0.
    return times.GetSize();
}

cTimeValue gcUIAnimationTrack::KeyedLength(const cArray<cTimeValue>& times) {
    if (times.GetSize() == 0) return cTimeValue(0);
    cTimeValue length = times[times.GetSize() - 1];
    // The extra step gives the last key time of its own. If the length were exactly the last key's
    // time, the wrap in GetTrackTime would turn that time into 0 and a loop would never arrive at
    // the key.
    length += eConfigBase::s_updateTime;
    return length;
}

// Converting NaN or an out-of-range float to int is undefined in C++, so those cases are settled
// before the cast.
int gcUIAnimationTrack::TicksOf(float ticks) {
    if (cIsNaN(ticks)) return 0;
    // The limit is 2 to the power of 31, because INT_MAX has no exact float and would round up to
    // this same number. The lower limit is exact, so -2147483648 itself may pass on to the cast.
    if (ticks >= 2147483648.0f) return INT_MAX;
    if (ticks < -2147483648.0f) return INT_MIN;
    return static_cast<int>(ticks);
}

// --- Key accessors ---------------------------------------------------------------------------

const cType* gcUIAnimationTrack::GetTrackType(gcKeyType type) {
    switch (type) {
        case kText: return gcUIAnimationTrackStringHandle::Type();
        case kFontStyle:
        case kSprite:
        case kSound: return gcUIAnimationTrackHandle::Type();
        // Every type not listed above is a float as long as it is in range; negative values and
        // kNumKeyTypes or higher give null.
        default: return type >= 0 && type < kNumKeyTypes ? gcUIAnimationTrackFloat::Type() : nullptr;
    }
}

const cType* gcUIAnimationTrack::GetWidgetInstanceType(gcKeyType type) {
    return type == kText || type == kFontStyle ? gcUITextBoxInstance::Type() : gcUIWidgetInstance::Type();
}

// The neutral value for a key type: 1 where 0 would collapse, hide or disable the widget.
// FindOrCreateKey on a float track uses it for a curve's first point.
float gcUIAnimationTrack::GetValueDefault(gcKeyType type) {
    switch (type) {
        case kScaleX: case kScaleY: case kScaleZ:
        case kOpacity: case kVisible:
        case kDrawScaleX: case kDrawScaleY: case kDrawScaleZ:
        case kEnabled: return 1.0f;
        default: return 0.0f;
    }
}

// Tries the vector types first, then the scalars. On/off values come back as 1 or 0 so that Apply
// can blend them like other floats. A null widget or a type that holds no float reads as 0.
float gcUIAnimationTrack::GetFloat(gcKeyType type, gcUIWidgetInstance* w) {
    if (!w) return 0.0f;
    int c = 0;
    const AnimKeyKind kind = AnimFloatKind(type, &c);
    if (const mVec3* v = AnimVector(w, kind)) return (*v)[c];
    switch (type) {
        case kLocalSizeX: return w->GetLocalSize().x;
        case kLocalSizeY: return w->GetLocalSize().y;
        case kOpacity: return w->m_fOpacity;
        case kDrawOrder: return static_cast<float>(w->GetDrawOrder());
        case kVisible: return w->WantsVisible() ? 1.0f : 0.0f;
        case kLocalMaxSizeX: return w->GetLocalMaxSize().x;
        case kLocalMaxSizeY: return w->GetLocalMaxSize().y;
        case kEnabled: return w->WantsEnable() ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

// The result tells whether the widget changed; for the types that go through a widget setter it is
// that setter's own answer.
bool gcUIAnimationTrack::SetFloat(gcKeyType type, gcUIWidgetInstance* w, float value) {
    if (!w) return false;
    int c = 0;
    const AnimKeyKind kind = AnimFloatKind(type, &c);
    if (mVec3* v = AnimVector(w, kind)) {
        // Leaving on an equal value keeps the widget from being marked dirty when an animation
        // holds still.
        if ((*v)[c] == value) return false;
        (*v)[c] = value;
        // Rotation and scale are marked through SetDirtyXformSize; position, pivot and the three
        // draw vectors go through SetDirtyXform.
        if (kind == kAnimRotation || kind == kAnimScale)
            w->SetDirtyXformSize();
        else
            w->SetDirtyXform();
        return true;
    }
    switch (type) {
        case kOpacity: {
            // Clamping comes before the comparison, so writing 1.3 to a widget already at 1 counts
            // as no change.
            const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
            if (clamped == w->m_fOpacity) return false;
            w->m_fOpacity = clamped;
            w->SetDirtyState();
            return true;
        }
        // The setter takes both axes, so the other one is read back and passed on as it is; two
        // tracks can drive x and y separately.
        case kLocalSizeX: return w->SetLocalSize(mVec2(value, w->GetLocalSize().y));
        case kLocalSizeY: return w->SetLocalSize(mVec2(w->GetLocalSize().x, value));
        // The cast cuts toward zero, so a blended order of 2.9 is set as 2.
        case kDrawOrder: return w->SetDrawOrder(static_cast<int>(value));
        // Anything but exactly 0 shows the widget. Blending from 0 toward 1 with weight 0.25
        // passes 0.25 here, so the widget is switched on at once.
        case kVisible: return w->Show(value != 0.0f, false);
        case kLocalMaxSizeX: return w->SetLocalMaxSize(mVec2(value, w->GetLocalMaxSize().y));
        case kLocalMaxSizeY: return w->SetLocalMaxSize(mVec2(w->GetLocalMaxSize().x, value));
        case kEnabled: return w->Enable(value != 0.0f, false);
        default: return false;
    }
}

cHandle gcUIAnimationTrack::GetHandle(gcKeyType type, gcUIWidgetInstance* w) {
    if (!w) return cHandle();
    switch (type) {
        case kFontStyle: return AnimTextBox(w)->GetFontStyle();
        case kSprite: return cHandle(w->GetSprite());
        case kSound: {
            // The answer is the effect the sound plays, the same kind of object SetHandle accepts,
            // and not the sound itself. Without a sound it is an empty handle.
            const eSound* s = w->GetSoundHandle().Get();
            return cHandle(s ? s->GetSoundEffect() : nullptr);
        }
        default: return cHandle();
    }
}

// The object is cast to the class its key type needs, and one of another class ends up as a null
// handle. Only kSound uses time and key.
bool gcUIAnimationTrack::SetHandle(gcKeyType type, gcUIWidgetInstance* w, cHandle object, cTimeValue time, int key) {
    if (!w) return false;
    cObject* o = object.Get();
    switch (type) {
        case kFontStyle: return AnimTextBox(w)->SetFontStyle(cHandleT<eFontStyle>(dcast<eFontStyle*>(o)));
        case kSprite: return w->SetSprite(cHandleT<eSprite>(dcast<eSprite*>(o)));
        // Apply comes here on every call with a key in effect, not just when a key is crossed, so
        // the elapsed time and key index go along with the effect.
        case kSound: return w->PlaySound(cHandleT<eSoundEffect>(dcast<eSoundEffect*>(o)), time, key);
        default: return false;
    }
}

bool gcUIAnimationTrack::GetString(gcKeyType type, gcUIWidgetInstance* w, wchar_t* out, int count) {
    // On failure the buffer is left as it was, without even a terminator.
    if (type != kText || !w || !out || count <= 0) return false;
    cStrCopy(out, AnimTextBox(w)->GetText(), count);
    return true;
}

bool gcUIAnimationTrack::GetString(gcKeyType type, gcUIWidgetInstance* w, gcStringHandle* out) {
    if (type != kText || !w) return false;
    return AnimTextBox(w)->GetText(out);
}

bool gcUIAnimationTrack::SetString(gcKeyType type, gcUIWidgetInstance* w, const wchar_t* text) {
    // The tests must stay in front: they keep the unchecked text box cast from being used on
    // another key type or a null widget.
    return type == kText && w && AnimTextBox(w)->SetText(text, -1);
}

bool gcUIAnimationTrack::SetString(gcKeyType type, gcUIWidgetInstance* w, const gcStringValue* value) {
    return type == kText && w && AnimTextBox(w)->SetText(value, -1);
}

bool gcUIAnimationTrack::SetString(gcKeyType type, gcUIWidgetInstance* w, const gcStringHandle& ref) {
    return type == kText && w && AnimTextBox(w)->SetText(ref, 0, -1);
}

// --- Float track -----------------------------------------------------------------------------

gcUIAnimationTrackFloat::gcUIAnimationTrackFloat(cBase* owner) : gcUIAnimationTrack(owner), m_graph(this) {}

bool gcUIAnimationTrackFloat::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The order of these tests is also the file order, the shared track block before the graph,
    // and a failure stops the reads after it.
    if (block.GetVersion() != 1 || !gcUIAnimationTrack::Read(file, pool) || !m_graph.Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void gcUIAnimationTrackFloat::Reset(cMemPool*, bool) {
    // A curve without points still measures one update step, whereas a keyed track without keys
    // measures 0.
    m_length = eConfigBase::s_updateTime;
    if (m_graph.GetNumPoints() > 0) m_length += cTimeValue(TicksOf(m_graph.GetMaxXLooped()));
}

void gcUIAnimationTrackFloat::AssignCopy(const cBase* source) {
    const gcUIAnimationTrackFloat* o = dcast<const gcUIAnimationTrackFloat*>(source);
    // A null source, one of another track kind and the track itself all leave this track
    // unchanged.
    if (!o || o == this) return;
    AssignTrack(*o);
    m_graph = o->m_graph;
}

void gcUIAnimationTrackFloat::VisitReferences(unsigned int mask, cBase* from,
                                              void (*callback)(cBase*, cBase*, void*), void* user,
                                              unsigned int options) {
    gcUIAnimationTrack::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_graph, mask, this, callback, user, options);
}

// Compares whole ticks, so a point at x 12.7 is found by time 12. FindOrCreateKey compares the
// float x exactly instead.
int gcUIAnimationTrackFloat::FindKey(cTimeValue t) const {
    int lo = 0, hi = m_graph.GetNumPoints() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int key = TicksOf(m_graph.GetX(mid));
        if (key == t) return mid;
        if (key < t)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

gcUIAnimationTrack::gcFindOrCreate gcUIAnimationTrackFloat::FindOrCreateKey(cTimeValue t) {
    gcFindOrCreate r;
    const float x = t.GetTicks();
    const int found = m_graph.FindPoint(x, false, false);
    // The point found counts as the key only if its x matches exactly; otherwise a new one is
    // added.
    if (found >= 0 && m_graph.GetX(found) == x) {
        r.key = found;
        return r;
    }
    const int n = m_graph.GetNumPoints();
    const int i = m_graph.AddPoint(x, GetValueDefault(m_nKeyType));
    // Unless the graph grew by exactly one point, the result keeps its defaults, key -1 and not
    // created.
    if (i < 0 || m_graph.GetNumPoints() != n + 1) return r;
    // The new point takes its left neighbour's value, or the right one's if it comes first; alone
    // it keeps the default. With 0.2 at 0 and 0.8 at 50, a point added at 30 starts at 0.2 and not
    // at a value in between.
    if (i > 0)
        m_graph.SetValue(i, m_graph.GetValue(i - 1));
    else if (i + 1 < m_graph.GetNumValues())
        m_graph.SetValue(i, m_graph.GetValue(i + 1));
    r.key = i;
    r.created = true;
    return r;
}

void gcUIAnimationTrackFloat::RemoveKey(int i) {
    if (i < 0 || i >= m_graph.GetNumPoints()) return;
    m_graph.RemovePoint(i);
}

float gcUIAnimationTrackFloat::Evaluate(cTimeValue t) const { return m_graph.Evaluate(t.GetTicks()); }

void gcUIAnimationTrackFloat::Apply(cTimeValue t, bool loop, bool, float weight, gcUIWidgetInstance* w) const {
    // Without this test an empty curve would evaluate to 0 and pull the widget's value toward 0.
    if (!w || m_graph.GetNumPoints() == 0) return;
    const float current = GetFloat(m_nKeyType, w);
    const float value = Evaluate(GetTrackTime(t, loop));
    const float next = current + weight * (value - current);
    if (next != current) SetFloat(m_nKeyType, w, next);
}

// --- Handle track ----------------------------------------------------------------------------

bool gcUIAnimationTrackHandle::Read(cFile& file, cMemPool* pool) {
    return AnimReadKeyed(file, pool, *this, m_times, m_objects);
}

void gcUIAnimationTrackHandle::Reset(cMemPool*, bool) { m_length = KeyedLength(m_times); }

void gcUIAnimationTrackHandle::AssignCopy(const cBase* source) {
    const gcUIAnimationTrackHandle* o = dcast<const gcUIAnimationTrackHandle*>(source);
    if (!o || o == this) return;
    AssignTrack(*o);
    m_times = o->m_times;
    m_objects = o->m_objects;
}

void gcUIAnimationTrackHandle::VisitReferences(unsigned int mask, cBase* from,
                                               void (*callback)(cBase*, cBase*, void*), void* user,
                                               unsigned int options) {
    gcUIAnimationTrack::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_objects.GetSize(); ++i) cVisitReference(m_objects[i], mask, this, callback, user, options);
}

gcUIAnimationTrack::gcFindOrCreate gcUIAnimationTrackHandle::FindOrCreateKey(cTimeValue t) {
    bool exists = false;
    const int i = FindTimeInsert(m_times, t, &exists);
    return AnimFindOrCreateKeyed(m_times, m_objects, t, i, exists);
}

void gcUIAnimationTrackHandle::RemoveKey(int i) { AnimRemoveKeyed(m_times, m_objects, i); }

// The weight is unused because objects cannot be blended: even a small weight sets the key's
// object in full.
void gcUIAnimationTrackHandle::Apply(cTimeValue t, bool loop, bool reverse, float, gcUIWidgetInstance* w) const {
    int key = 0;
    cTimeValue since;
    if (!w || !FindKeyInEffect(m_times, t, loop, reverse, &key, &since)) return;
    SetHandle(m_nKeyType, w, m_objects[key], since, key);
}

// --- String track ----------------------------------------------------------------------------

bool gcUIAnimationTrackStringHandle::Read(cFile& file, cMemPool* pool) {
    return AnimReadKeyed(file, pool, *this, m_times, m_strings);
}

void gcUIAnimationTrackStringHandle::Reset(cMemPool*, bool) { m_length = KeyedLength(m_times); }

void gcUIAnimationTrackStringHandle::AssignCopy(const cBase* source) {
    const gcUIAnimationTrackStringHandle* o = dcast<const gcUIAnimationTrackStringHandle*>(source);
    if (!o || o == this) return;
    AssignTrack(*o);
    m_times = o->m_times;
    m_strings = o->m_strings;
}

void gcUIAnimationTrackStringHandle::VisitReferences(unsigned int mask, cBase* from,
                                                     void (*callback)(cBase*, cBase*, void*), void* user,
                                                     unsigned int options) {
    gcUIAnimationTrack::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_strings.GetSize(); ++i)
        cVisitReference(m_strings[i].GetHandle(), mask, this, callback, user, options);
}

gcUIAnimationTrack::gcFindOrCreate gcUIAnimationTrackStringHandle::FindOrCreateKey(cTimeValue t) {
    bool exists = false;
    const int i = FindTimeInsert(m_times, t, &exists);
    return AnimFindOrCreateKeyed(m_times, m_strings, t, i, exists);
}

void gcUIAnimationTrackStringHandle::RemoveKey(int i) { AnimRemoveKeyed(m_times, m_strings, i); }

// Strings need just the key; the elapsed time is worked out by the shared search and dropped.
void gcUIAnimationTrackStringHandle::Apply(cTimeValue t, bool loop, bool reverse, float,
                                           gcUIWidgetInstance* w) const {
    int key = 0;
    cTimeValue since;
    if (!w || !FindKeyInEffect(m_times, t, loop, reverse, &key, &since)) return;
    SetString(m_nKeyType, w, m_strings[key]);
}

// --- Node ------------------------------------------------------------------------------------

bool gcUIAnimationNode::Read(cFile& file, cMemPool*) {
    // Lengths are not measured here; that waits for the animation's Reset once all nodes are read.
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    m_widget.Read(block);
    m_tracks.Read(block);
    return !block.IsDamaged();
}

void gcUIAnimationNode::Reset(cMemPool* pool, bool) {
    // Starting from 0 lets the length shrink when a track was shortened or removed. Tracks of 10,
    // 42 and 40 give 42.
    m_length = 0;
    for (int i = 0; i < m_tracks.GetSize(); ++i) {
        gcUIAnimationTrack* t = m_tracks.Get(i);
        // The array can hold empty entries, so each one is tested before use.
        if (!t) continue;
        t->Reset(pool, true);
        if (t->GetLength() > m_length) m_length = t->GetLength();
    }
}

void gcUIAnimationNode::AssignCopy(const cBase* source) {
    const gcUIAnimationNode* o = dcast<const gcUIAnimationNode*>(source);
    if (!o || o == this) return;
    m_widget = o->m_widget;
    m_tracks = o->m_tracks;
    m_length = o->m_length;
}

void gcUIAnimationNode::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                        void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_tracks.GetSize(); ++i) cVisitReference(m_tracks.Get(i), mask, this, callback, user, options);
}

// --- Animation -------------------------------------------------------------------------------

gcUIAnimation::gcUIAnimation(cBase* owner) : cObject(owner), m_timeStep(eConfigBase::s_updateTime), m_nodes(this) {}

bool gcUIAnimation::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_nFlags);
    block.Read(m_timeStep);
    m_nodes.Read(block);
    // A damaged block returns before Reset, so its nodes stay unpruned and unmeasured.
    if (block.IsDamaged()) return false;
    Reset(pool, true);
    return true;
}

void gcUIAnimation::Reset(cMemPool* pool, bool) {
    for (int i = 0; i < m_nodes.GetSize();) {
        gcUIAnimationNode* n = m_nodes.Get(i);
        // A node with nothing to drive (or a record that made no node) goes.
        if (!n || n->GetNumTracks() == 0) {
            // The index stays put after a removal because the next node moves into this place;
            // advancing as well would skip it.
            m_nodes.RemoveAt(i);
            continue;
        }
        n->Reset(pool, true);
        ++i;
    }
}

void gcUIAnimation::AssignCopy(const cBase* source) {
    const gcUIAnimation* o = dcast<const gcUIAnimation*>(source);
    if (!o || o == this) return;
    cObject::operator=(*o);
    m_nFlags = o->m_nFlags;
    m_timeStep = o->m_timeStep;
    m_nodes = o->m_nodes;
}

void gcUIAnimation::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                    void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_nodes.GetSize(); ++i) cVisitReference(m_nodes.Get(i), mask, this, callback, user, options);
}

// Uses the lengths stored by the last Reset. With nodes of 40 and 90, an instance lacking the
// second node's widget gives 40, while a null instance gives 90. With no node that counts, the
// result is 0.
cTimeValue gcUIAnimation::ComputeLength(const gcUITemplateInstance* instance) const {
    cTimeValue length{0};
    for (int i = 0; i < m_nodes.GetSize(); ++i) {
        const gcUIAnimationNode* n = m_nodes.Get(i);
        if (!n || (instance && !instance->GetWidget(n->m_widget))) continue;
        if (n->m_length > length) length = n->m_length;
    }
    return length;
}
