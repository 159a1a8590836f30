// Designer curves: key search with loop regions, segment weights, editing and the
// file blocks of eGraph, eDataGraph and eColorGraph.
#include "math/eGraph.h"

#include <cstring>

#include "core/cNamed.h"
#include "core/cReadBlock.h"
#include "math/mBlockForms.h"
#include "math/mMath.h"

// Reads, edits and samples curves made of ascending x keys, a type byte per segment and loop
// regions that replay a run of keys. Sampling goes through FindLerpPoints, which wraps x, finds
// the segment with FindPoint and folds x back onto the stored keys; Evaluate then turns x into a
// blend weight. Keys, types, regions and values are tied together by index, so adding or removing
// a key has to shift them all. A value curve is read as three nested blocks, with the values after
// the innermost one.
cDEFINE_TYPE(eGraph, cBase, 0x173F005E, "Graph", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eDataGraph, eGraph, 0x4EB3AE7D, "Data Graph", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eColorGraph, eGraph, 0xE4F242B6, "Color Graph", nullptr, nullptr, 4, 0);

namespace {

// Folding an x into a region treats anything this close to a repetition's start as
// the start.
constexpr float kFoldTolerance = 1e-5f;

}  // namespace

// --- eGraph ------------------------------------------------------------------------------------

eGraph::eGraph(cBase* owner) : cBase(owner) {}

eGraph::~eGraph() {}

// Assigns the curve data and leaves the cBase part alone, so the target keeps its own owner.
eGraph& eGraph::operator=(const eGraph& other) {
    m_x = other.m_x;
    m_types = other.m_types;
    m_regions = other.m_regions;
    m_bLooping = other.m_bLooping;
    return *this;
}

void eGraph::AssignCopy(const cBase* source) {
    if (const eGraph* other = dcast<const eGraph*>(source)) *this = *other;
}

// No buffer size is passed, so the caller must provide room for the whole name. An owner whose
// name comes back empty does not end the search.
void eGraph::GetName(char* out) const {
    if (!out) return;
    if (cBase* owner = GetOwner()) {
        owner->GetName(out);
        if (out[0]) return;
    }
    if (cBase* named = GetFirstOwner(cNamed::Type())) {
        named->GetName(out);
        return;
    }
    const char* display = GetType()->GetFriendlyName();
    strcpy(out, display ? display : "");
}

bool eGraph::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    // An unknown version returns before the arrays are touched, so the curve keeps its old
    // contents.
    if (version < 1 || version > 2) {
        block.Skip();
        return false;
    }
    if (!ReadArrays(block, false)) {
        block.Skip();
        return false;
    }
    // Version 1 stores no flag, so its curves do not loop.
    bool looping = false;
    if (version >= 2) block.Read(looping);
    if (block.IsDamaged()) {
        Clear();
        return false;
    }
    m_bLooping = looping;
    return true;
}

bool eGraph::ReadArrays(cReadBlock& block, bool wideTypes) {
    block.Read(m_x);
    if (wideTypes) {
        cArray<int> types;
        block.Read(types);
        const int n = types.GetSize();
        if (!block.IsDamaged()) {
            // A failed resize is marked as damage so that the shared check below empties the curve
            // rather than leaving keys without their types.
            if (m_types.SetSize(n, static_cast<unsigned char>(0))) {
                for (int i = 0; i < n; ++i) m_types[i] = static_cast<unsigned char>(types[i]);
            } else {
                block.MarkDamaged();
            }
        }
    } else {
        block.Read(m_types);
    }
    block.Read(m_regions);
    if (block.IsDamaged()) {
        Clear();
        return false;
    }
    // Indices and play counts come from the file; the searches trust them.
    DropInvalidRegions();
    return true;
}

// A result of 0 holds the start value until the next key, which is how a step works. The linear
// weight is not clamped: an x outside the segment gives a weight outside 0 to 1.
float eGraph::Evaluate(float x, float x0, float x1, int type) {
    // Every weight below divides by the segment's length.
    if (x0 == x1) return 0.0f;
    const float len = x1 - x0;
    switch (type) {
        case kLinear:
            return (x - x0) / len;
        case kSmooth: {
            if (x <= x0) return 0.0f;
            if (x >= x1) return 1.0f;
            const float d = (x - x0) / len;
            // A quarter of the way in, d = 0.25 gives 0.0625 * 2.5 = 0.15625.
            return d * d * (3.0f - 2.0f * d);
        }
        case kSlowInMiddle: {
            // The smoothstep of the range shifted by half its length, so the curve is
            // steep at the ends and flat in the middle.
            const float half = len * 0.5f;
            // On a segment 0..10, x = 2 uses the range -5..5 and x = 8 uses 5..15. The two halves
            // meet at x = 5 with weight 0.5.
            const float shift = mInverseLerp(x, x0, x1) < 0.5f ? -half : half;
            const float a = x0 + shift;
            const float b = x1 + shift;
            return mInverseLerp(mSmoothLerp(mInverseLerp(x, a, b), a, b), x0, x1);
        }
        case kEaseIn: {
            // The first half of a smoothstep twice as long.
            const float b = x0 + 2.0f * len;
            // On 0..10 the long range is 0..20, so x = 5 is a quarter of it: 0.15625 * 20 = 3.125,
            // a weight of 0.3125. The curve is steepest at its end.
            return mInverseLerp(mSmoothLerp(mInverseLerp(x, x0, b), x0, b), x0, x1);
        }
        case kEaseOut: {
            // The second half of a smoothstep twice as long, the mirror of kEaseIn: on 0..10 the
            // range is -10..10 and x = 5 weighs 0.6875.
            const float a = x1 - 2.0f * len;
            return mInverseLerp(mSmoothLerp(mInverseLerp(x, a, x1), a, x1), x0, x1);
        }
        default:
            return 0.0f;
    }
}

// A region from x 2 to 5 played 3 times ends at 5 + 3 * 2 = 11; a count of 1 ends at its last key.
float eGraph::GetRegionEnd(const eLoopRegion& r) const {
    return m_x[r.last] + GetSpan(r) * static_cast<float>(r.count - 1);
}

// For a region from x 2 to 5, x = 9 is 7 past the start, 1 into a repetition, and maps to 3. At x
// = 8 the remainder is 0, so it maps to 5.
float eGraph::FoldIntoRegion(float x, const eLoopRegion& r) const {
    const float span = GetSpan(r);
    float local = x - m_x[r.first];
    if (!mApproxZero(local, kFoldTolerance)) {
        local = mMod(local, span);
        // The end of a repetition is its last key, not the next one's first.
        if (mApproxZero(local, kFoldTolerance)) local = span;
    }
    return local + m_x[r.first];
}

// An exact multiple of the length becomes the length itself, so the curve reaches its last key
// before starting over. Callers leave out x = 0, which therefore still samples the start. The zero
// test also covers a curve without keys.
float eGraph::WrapWhole(float x) const {
    const float m = GetMaxXLooped();
    if (m == 0.0f) return 0.0f;
    x = mMod(x, m);
    return x == 0.0f ? m : x;
}

float eGraph::GetMaxX() const {
    const int n = m_x.GetSize();
    return n ? m_x[n - 1] : 0.0f;
}

float eGraph::GetMaxXLooped() const {
    const int n = m_x.GetSize();
    if (!n) return 0.0f;
    float x = m_x[n - 1];
    for (int i = 0; i < m_regions.GetSize(); ++i) {
        const eLoopRegion& r = m_regions[i];
        // The last key already counts the first pass, hence count - 1.
        x += GetSpan(r) * static_cast<float>(r.count - 1);
    }
    return x;
}

int eGraph::FindLoopRegion(float x) const {
    const int nr = m_regions.GetSize();
    if (!m_x.GetSize() || !nr) return -1;
    // Region ends are exclusive here. The test against the last region relies on the regions being
    // in order.
    if (x < m_x[0] || x >= GetRegionEnd(m_regions[nr - 1])) return -1;
    for (int i = 0; i < nr; ++i) {
        const eLoopRegion& r = m_regions[i];
        if (x >= m_x[r.first] && x < GetRegionEnd(r)) return i;
    }
    return -1;
}

// Both ends are inclusive. When two regions share a key, the earlier one is answered, the one that
// ends there.
int eGraph::FindLoopRegion(int key) const {
    const int nr = m_regions.GetSize();
    if (!m_x.GetSize() || !nr) return -1;
    if (key < m_regions[0].first || key > m_regions[nr - 1].last) return -1;
    for (int i = 0; i < nr; ++i)
        if (m_regions[i].first <= key && key <= m_regions[i].last) return i;
    return -1;
}

int eGraph::FindPoint(float x, bool useLoops, bool wrapWhole) const {
    const int n = m_x.GetSize();
    if (!n) return -1;
    if (wrapWhole && m_bLooping && x != 0.0f) x = WrapWhole(x);
    if (x < m_x[0]) return -1;

    const int last = n - 1;
    const int nr = m_regions.GetSize();
    if (useLoops && nr > 0) {
        // A region can play on past the last key: one that ends on a key at x = 5 may run to 11,
        // so the later of the two is the end.
        if (x >= mMax(GetRegionEnd(m_regions[nr - 1]), m_x[last])) return last;
    } else if (x >= m_x[last]) {
        return last;
    }

    int lo = 0, hi = last;
    if (useLoops) {
        const int r = FindLoopRegion(x);
        if (r >= 0) {
            lo = m_regions[r].first;
            hi = m_regions[r].last;
            // Limiting the search to the region's keys matters when x folds onto the last one: the
            // result is then the region's last segment, not the one after it.
            x = FoldIntoRegion(x, m_regions[r]);
        }
    }
    // Halves the range until lo and hi are neighbours, keeping x[lo] at or below x. This needs
    // ascending keys.
    while (hi > lo + 1) {
        const int mid = lo + (hi - lo) / 2;
        if (x < m_x[mid]) hi = mid;
        else lo = mid;
    }
    return lo;
}

bool eGraph::FindLerpPoints(float& x, float* x0, float* x1, int* i0, int* i1) const {
    const int n = m_x.GetSize();
    if (!n) return false;
    // The caller's x is changed too, because the weight is computed from it afterwards.
    if (m_bLooping && x != 0.0f) x = WrapWhole(x);

    const int i = FindPoint(x, true, true);
    if (i < 0) {
        *i0 = *i1 = 0;
    } else if (i < n - 1) {
        *i0 = i;
        *i1 = i + 1;
    } else {
        *i0 = *i1 = i;
    }
    *x0 = m_x[*i0];
    *x1 = m_x[*i1];

    // FindPoint folded only its own copy of x, so the fold is repeated here for the caller.
    const int r = FindLoopRegion(x);
    if (r >= 0) {
        x = FoldIntoRegion(x, m_regions[r]);
    } else if (i != 0) {
        // The segment after a region starts when the region's repetitions end.
        const int kr = FindLoopRegion(i);
        // With keys 0, 2, 5, 12 and keys 1..2 played 3 times, x = 11.5 finds key 2. Its segment
        // then runs from 11 to 12 instead of from 5. Key 0 cannot end a region, since first is
        // below last.
        if (kr >= 0) *x0 = GetRegionEnd(m_regions[kr]);
    }
    return true;
}

// The first key adds no type: n keys have n - 1 segments.
int eGraph::AddPoint(float x) {
    if (!m_x.GetSize()) {
        m_x.InsertAt(0, x);
        return 0;
    }
    // A point in a repetition goes into the region's keys. One remainder rather than
    // subtracting span after span: with many repetitions of a short span, x - span
    // stops changing x long before it reaches the region.
    const int r = FindLoopRegion(x);
    if (r >= 0) {
        const eLoopRegion& region = m_regions[r];
        // An x in the first pass already lies among the stored keys and needs no folding.
        if (m_x[region.last] < x) {
            const float span = GetSpan(region);
            float local = mMod(x - m_x[region.first], span);
            if (local == 0.0f) local = span;
            x = local + m_x[region.first];
        }
    }

    // Whole-curve wrapping is off, since it would move a point beyond the end of a looping curve
    // back among the existing keys. An x before the first key gives -1 + 1 = 0.
    const int a = FindPoint(x, true, false) + 1;
    m_x.InsertAt(a, x);
    const int nt = m_types.GetSize();
    if (a <= nt) {
        // The new segment inherits the type of the segment it splits.
        const unsigned char type = a == 0 ? static_cast<unsigned char>(kLinear) : m_types[a - 1];
        m_types.InsertAt(a, type);
    } else {
        // A key appended at the end starts no segment; the new segment begins at the key before
        // it.
        m_types.InsertAt(a - 1, static_cast<unsigned char>(kLinear));
    }
    for (int i = 0; i < m_regions.GetSize(); ++i) {
        eLoopRegion& region = m_regions[i];
        // A key put inside a region widens it: inserting at index 2 turns region 1..2 into 1..3.
        // One put before the region moves both ends.
        if (region.first >= a) ++region.first;
        if (region.last >= a) ++region.last;
    }
    return a;
}

void eGraph::RemovePoint(int i) {
    if (i < 0 || i >= m_x.GetSize()) return;
    m_x.RemoveAt(i);
    // The last key starts no segment of its own, so removing it takes the type of the segment
    // before it: with 3 keys and 2 types, removing key 2 removes type 1.
    const int nt = m_types.GetSize();
    if (i < nt) m_types.RemoveAt(i);
    else if (i != 0 && i - 1 < nt) m_types.RemoveAt(i - 1);

    int marked = -1;
    for (int k = 0; k < m_regions.GetSize(); ++k) {
        eLoopRegion& region = m_regions[k];
        if (region.first == i || region.last == i) {
            marked = k;
        } else {
            // Removing a key inside a region shortens it: taking out key 2 turns region 1..3 into
            // 1..2.
            if (i < region.first) --region.first;
            if (i < region.last) --region.last;
        }
    }
    // Removal waits until the loop is over, so k keeps matching the regions while they are
    // adjusted.
    if (marked >= 0) m_regions.RemoveAt(marked);
}

bool eGraph::SetCurveType(int i, int type) {
    if (i < 0 || i >= m_types.GetSize()) return false;
    // Just the low eight bits are stored, and the value is not checked against the enum.
    m_types[i] = static_cast<unsigned char>(type);
    return true;
}

bool eGraph::IsValidRegion(const eLoopRegion& r) const {
    // Two different keys are the least a region can span, and a count of 1 plays it once.
    return r.first >= 0 && r.first < r.last && r.last < m_x.GetSize() && r.count >= 1;
}

bool eGraph::AddLoopRegion(const eLoopRegion& region) {
    if (!IsValidRegion(region)) return false;
    int at = 0;
    const int nr = m_regions.GetSize();
    while (at < nr && m_regions[at].first < region.first) ++at;
    // Checking the two neighbours is enough in an ordered list. Regions may share a key: 2..4 fits
    // after 0..2, but 1..3 is refused.
    if (at > 0 && m_regions[at - 1].last > region.first) return false;
    if (at < nr && region.last > m_regions[at].first) return false;
    return m_regions.InsertAt(at, region);
}

void eGraph::DropInvalidRegions() {
    // Runs backwards so that a removal does not shift the regions still to be tested.
    for (int i = m_regions.GetSize() - 1; i >= 0; --i)
        if (!IsValidRegion(m_regions[i])) m_regions.RemoveAt(i);
}

// The values belong to eGraphT, so its readers empty them separately.
void eGraph::Clear() {
    m_x.RemoveAll();
    m_types.RemoveAll();
    m_regions.RemoveAll();
    m_bLooping = false;
}

// --- eGraphT -----------------------------------------------------------------------------------

template <typename T, typename D>
bool eGraphT<T, D>::ReadValues(cReadBlock& block) {
    block.Read(m_values);
    // Every key needs its value; extra values are never read.
    if (block.IsDamaged() || m_values.GetSize() < GetNumPoints()) {
        Clear();
        m_values.RemoveAll();
        return false;
    }
    return true;
}

template <typename T, typename D>
bool eGraphT<T, D>::ReadGraphT(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    // The order follows the file: the nested eGraph block first, then the values. A failed curve
    // stops the chain before the values are read, and ReadValues needs the key count to check
    // against.
    bool ok = eGraph::Read(file, pool) && ReadValues(block);
    if (!ok) {
        Clear();
        m_values.RemoveAll();
        block.Skip();
    }
    return ok;
}

// The template bodies live in this source file, so a curve with another value type needs its own
// instantiations here.
template bool eGraphT<float, eDataGraph>::ReadValues(cReadBlock&);
template bool eGraphT<eColor, eColorGraph>::ReadValues(cReadBlock&);
template bool eGraphT<float, eDataGraph>::ReadGraphT(cFile&, cMemPool*);
template bool eGraphT<eColor, eColorGraph>::ReadGraphT(cFile&, cMemPool*);

// --- eDataGraph, eColorGraph -------------------------------------------------------------------

namespace {

// The outer block of both value curves (version 1) around the eGraphT block.
template <typename ReadInner>
bool ReadValueCurve(cFile& file, ReadInner readInner) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    // Damage to the outer block fails the read even when the inner read succeeded.
    const bool ok = readInner() && !block.IsDamaged();
    if (!ok) block.Skip();
    return ok;
}

}  // namespace

eDataGraph::eDataGraph(cBase* owner) : eGraphT(owner) {}

eDataGraph::~eDataGraph() {}

// A plain eGraph or a colour curve fails the cast and changes nothing, as neither has float values
// to copy.
void eDataGraph::AssignCopy(const cBase* source) {
    if (const eDataGraph* other = dcast<const eDataGraph*>(source)) *this = *other;
}

bool eDataGraph::Read(cFile& file, cMemPool* pool) {
    // The lambda is created inside a member, which gives the free helper access to the protected
    // ReadGraphT.
    return ReadValueCurve(file, [&] { return ReadGraphT(file, pool); });
}

eColorGraph::eColorGraph(cBase* owner) : eGraphT(owner) {}

eColorGraph::~eColorGraph() {}

// The assignment goes through eGraphT, so the colours are copied along with the keys.
void eColorGraph::AssignCopy(const cBase* source) {
    if (const eColorGraph* other = dcast<const eColorGraph*>(source)) *this = *other;
}

bool eColorGraph::Read(cFile& file, cMemPool* pool) {
    return ReadValueCurve(file, [&] { return ReadGraphT(file, pool); });
}
