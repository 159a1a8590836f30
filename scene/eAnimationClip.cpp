// Animation clips: reading and checking the stored tracks, the frames around a
// time, sampling node keys and the root motion.
#include "scene/eAnimationClip.h"

#include <cmath>
#include <type_traits>

#include "core/cReadBlock.h"
#include "math/mBasis.h"

// Turns a clip's stored 16-bit tracks into keys at a given time. Read fills the arrays and checks
// them against the node flags; a clip that fails is emptied, because sampling indexes the arrays
// without bounds tests. GetKeys finds the two frames and their blend once, then walks each channel
// with a cursor. Tracks lie packed in node order with no stored offsets, so a track is found only
// by stepping over those before it. Node 0 takes its own path, which gives the movement between
// two times instead of a pose.
cDEFINE_TYPE(eAnimationClip, cObject, 46, "Animation Clip", "AnimationClips", "anc", 4, cType::kExternal);
cDEFINE_TYPE(eAnimationClipGroup, cGroup, 47, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eAnimationClip::Type()));

const cTimeValue eAnimationClip::easeInTime(4 * kTicksPerFrame);
const cTimeValue eAnimationClip::easeOutTime(4 * kTicksPerFrame);
float eAnimationClip::s_fEaseInRate = 1.0f / static_cast<float>(kTicksPerFrame + 4 * kTicksPerFrame);
float eAnimationClip::s_fEaseOutRate = 1.0f / static_cast<float>(kTicksPerFrame + 4 * kTicksPerFrame);

namespace {

// The two overloads let ReadRecords fill either record type from the same buffer of shorts.
inline void Store(eAnimationClipVec3& v, const short* s) { v = {s[0], s[1], s[2]}; }
inline void Store(eAnimationClipQuat& q, const short* s) { q = {s[0], s[1], s[2], s[3]}; }

// `count` stored records of N shorts each, read through a small buffer so that
// records are filled whole. False, with the block damaged, for a count the block
// cannot hold or storage the pool cannot give.
template <typename T, int N>
bool ReadRecords(cReadBlock& block, int count, cArray<T>& out) {
    // Emptied before the first test, so a refused count leaves no records of an earlier read
    // behind.
    out.RemoveAll();
    // 2 * N is the record size in bytes, 8 for a rotation and 6 for a vector. The test comes
    // before SetSize, so a corrupt count is refused before storage is requested for it.
    if (!block.AcceptCount(count, 2 * N)) return false;
    if (count == 0) return true;
    if (!out.SetSize(count, T{})) {
        block.MarkDamaged();
        return false;
    }
    constexpr int kChunk = 128;
    short buffer[kChunk * N] = {};
    // 300 records arrive as 128, 128 and 44. The loop stops at the first damaged read instead of
    // running through the rest of the count.
    for (int done = 0; done < count && !block.IsDamaged();) {
        const int n = count - done < kChunk ? count - done : kChunk;
        block.Read(n * N, buffer);
        for (int i = 0; i < n; ++i) Store(out[done + i], &buffer[i * N]);
        done += n;
    }
    return !block.IsDamaged();
}

// The stored value indices of one node's track at frames k0 and k1. The cursor is
// the channel's frame cursor when it has a frame table, else its value cursor.
inline void TrackIndices(const uint16_t* table, bool constant, int cursor, int k0, int k1, int* i0, int* i1) {
    // With a table the cursor counts table entries, and the entries name the values. For entries
    // 5, 7, 7 at the cursor, frames 0 and 1 give values 5 and 7, while frames 1 and 2 both give 7.
    if (table) {
        const uint16_t* entries = table + cursor;
        *i0 = entries[constant ? 0 : k0];
        *i1 = entries[constant ? 0 : k1];
    } else {
        *i0 = cursor + (constant ? 0 : k0);
        *i1 = cursor + (constant ? 0 : k1);
    }
}

// Positions and scales: scaled, then lerped; one stored value is taken as it is.
inline void SampleVec3(const eAnimationClipVec3* values, const uint16_t* table, float scale, bool constant, int cursor,
                       int k0, int k1, float blend, mVec3* out) {
    int i0, i1;
    TrackIndices(table, constant, cursor, k0, k1, &i0, &i1);
    // The indices are equal for a constant track, a held frame or two frames that share a value;
    // blending a value with itself would be wasted work.
    if (i0 == i1)
        *out = values[i0].Get(scale);
    else
        out->Lerp(values[i0].Get(scale), values[i1].Get(scale), blend);
}

inline void SampleQuat(const eAnimationClipQuat* values, const uint16_t* table, bool constant, int cursor, int k0,
                       int k1, float blend, mQuat* out) {
    int i0, i1;
    TrackIndices(table, constant, cursor, k0, k1, &i0, &i1);
    if (i0 == i1)
        *out = values[i0].Get();
    else
        out->Slerp(values[i0].Get(), values[i1].Get(), blend);
}

template <typename T>
inline const T* First(const cArray<T>& a) {
    // An empty array has no element 0 to point at. For a frame table, the null result is also what
    // tells TrackIndices to use the cursor as a value index.
    return a.GetSize() > 0 ? &a[0] : nullptr;
}

// One channel's pass over nodes [first, end) with one cursor (into the frame table
// when there is one, else into the values), made once for each form of channel so
// that the table test and the key fields are fixed inside the loop.
template <bool kTable, typename Value, auto kField, auto kWeight>
inline void ChannelPass(const unsigned char* nodeFlags, int first, int end, unsigned char absent, unsigned char constant,
                        int frames, const Value* values, const uint16_t* table, float scale, int cursor, int k0, int k1,
                        float blend, float weight, eAnimationClipKey* keys) {
    for (int n = first; n < end; ++n) {
        const unsigned char flags = nodeFlags[n];
        // An absent track has no stored entries, so the cursor must stay where it is for the next
        // node.
        if (flags & absent) continue;
        int i0, i1;
        if (flags & constant) {
            // A constant track stores a single entry, so k0 and k1 are ignored and the blend is
            // never used.
            i0 = i1 = kTable ? table[cursor] : cursor;
            cursor += 1;
        } else {
            if constexpr (kTable) {
                i0 = table[cursor + k0];
                i1 = table[cursor + k1];
            } else {
                i0 = cursor + k0;
                i1 = cursor + k1;
            }
            // The whole track is passed, whichever two frames were used. With 10 frames, a
            // constant, an absent and a moving node starting at cursor 0 leave it at 1, 1 and 11.
            // These steps must match Advance, which GetKeys uses to find the starting cursor.
            cursor += frames;
        }
        eAnimationClipKey& key = keys[n];
        if constexpr (std::is_same_v<Value, eAnimationClipQuat>) {
            if (i0 == i1)
                key.*kField = values[i0].Get();
            else
                (key.*kField).Slerp(values[i0].Get(), values[i1].Get(), blend);
        } else {
            if (i0 == i1)
                key.*kField = values[i0].Get(scale);
            else
                (key.*kField).Lerp(values[i0].Get(scale), values[i1].Get(scale), blend);
        }
        // Set only for nodes that have this track; the others keep the 0 that GetKeys wrote
        // beforehand.
        key.*kWeight = weight;
    }
}

template <typename Value, auto kField, auto kWeight>
inline void Channel(const unsigned char* nodeFlags, int first, int end, unsigned char absent, unsigned char constant,
                    int frames, const cArray<Value>& values, const cArray<uint16_t>& table, float scale, int frame,
                    int value, int k0, int k1, float blend, float weight, eAnimationClipKey* keys) {
    // A channel without values has no tracks to walk.
    if (values.GetSize() == 0) return;
    // Only one of the two cursors is meaningful: Advance moves the frame cursor when there is a
    // table and the value cursor otherwise, so the same test must choose here.
    if (table.GetSize() > 0)
        ChannelPass<true, Value, kField, kWeight>(nodeFlags, first, end, absent, constant, frames, &values[0],
                                                  &table[0], scale, frame, k0, k1, blend, weight, keys);
    else
        ChannelPass<false, Value, kField, kWeight>(nodeFlags, first, end, absent, constant, frames, &values[0],
                                                   nullptr, scale, value, k0, k1, blend, weight, keys);
}

// Whether one channel's stored entries cover every track the flags ask for. A
// channel without values is absent and never sampled.
bool ChannelIsWhole(const cArray<unsigned char>& flags, int frameCount, int values, const cArray<uint16_t>& table,
                    unsigned char absent, unsigned char constant) {
    if (values == 0) return true;
    long long need = 0;
    for (int n = 0; n < flags.GetSize(); ++n) {
        if (flags[n] & absent) continue;
        if (flags[n] & constant) {
            need += 1;
        } else {
            // A moving track needs at least frame 0, which CalcLerpKeys returns even for a clip of
            // zero length. This also keeps a negative frame count from lowering the sum.
            if (frameCount <= 0) return false;
            need += frameCount;
        }
    }
    // Without a table each track entry is itself a value. Two constant tracks and three moving
    // ones of 10 frames need 2 + 30 = 32 values.
    if (table.GetSize() == 0) return values >= need;
    // With a table the sum counts table entries instead. There may be fewer values than that,
    // since entries can share them, but each entry must name an existing one.
    if (table.GetSize() < need) return false;
    for (int i = 0; i < table.GetSize(); ++i)
        if (table[i] >= values) return false;
    return true;
}

}  // namespace

eAnimationClip::~eAnimationClip() {}

// Puts back the members' initial values, so a clip that failed to read looks like a newly made
// one. With no nodes left, GetKeys stops at its range test.
void eAnimationClip::Clear() {
    m_nLength = 0;
    m_nFrameDuration = 0;
    m_nFrameCount = 0;
    m_nNodeCount = 0;
    m_bLooping = true;
    m_bKeepPartner = false;
    m_bSpareFlag = false;
    m_fPositionScale = 0.0f;
    m_fScaleScale = 0.0f;
    m_nodeFlags.RemoveAll();
    m_rotations.RemoveAll();
    m_positions.RemoveAll();
    m_scales.RemoveAll();
    m_rotationFrames.RemoveAll();
    m_positionFrames.RemoveAll();
    m_scaleFrames.RemoveAll();
}

bool eAnimationClip::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < 3 || version > kVersion || !cObject::Read(file, pool)) {
        block.Skip();
        Clear();
        return false;
    }
    // The stored order puts the duration before the length, unlike the members.
    block.Read(m_nFrameDuration);
    block.Read(m_nLength);
    block.Read(m_nFrameCount);
    block.Read(m_nNodeCount);
    block.Read(m_bLooping);
    block.Read(m_bKeepPartner);
    block.Read(m_bSpareFlag);
    // Version 3 stores one more flag here. It has to be read, though unused, or the three counts
    // after it would be taken from the wrong place.
    if (version == 3) {
        bool ignored = false;
        block.Read(ignored);
    }
    // The three counts are stored together ahead of the arrays, so they are held here until their
    // records are reached.
    int rotations = 0, positions = 0, scales = 0;
    block.Read(rotations);
    block.Read(positions);
    block.Read(scales);
    block.Read(m_fPositionScale);
    block.Read(m_fScaleScale);

    m_nodeFlags.RemoveAll();
    if (block.AcceptCount(m_nNodeCount, 1) && m_nNodeCount > 0) {
        if (m_nodeFlags.SetSize(m_nNodeCount, 0))
            block.Read(m_nNodeCount, &m_nodeFlags[0]);
        else
            block.MarkDamaged();
    }
    // Must run before TracksAreWhole, which counts tracks by the newer bits. A flag byte 0x11
    // becomes 0xF1, with all three tracks absent, and 0x0A becomes 0x8A, with only the scale
    // absent. The old bits stay set; sampling does not test them.
    if (version < 5) {
        // Older files marked dropped nodes and scales with two bits of their own.
        for (int n = 0; n < m_nodeFlags.GetSize(); ++n) {
            if (m_nodeFlags[n] & 0x10) m_nodeFlags[n] |= 0xE0;
            if (m_nodeFlags[n] & 0x08) m_nodeFlags[n] |= 0x80;
        }
    }
    // The results can be ignored: a failed ReadRecords leaves the block damaged, and that is
    // tested once after all the arrays.
    ReadRecords<eAnimationClipQuat, 4>(block, rotations, m_rotations);
    ReadRecords<eAnimationClipVec3, 3>(block, positions, m_positions);
    ReadRecords<eAnimationClipVec3, 3>(block, scales, m_scales);
    block.Read(m_rotationFrames);
    block.Read(m_positionFrames);
    block.Read(m_scaleFrames);
    if (version == 3) block.Skip();

    if (block.IsDamaged() || !TracksAreWhole()) {
        // Sampling walks the arrays by the flags without checks: a clip whose arrays
        // do not match them must not be sampled at all.
        block.Skip();
        Clear();
        return false;
    }
    return true;
}

bool eAnimationClip::TracksAreWhole() const {
    // CalcLerpKeys divides by the duration. A duration of 0 is accepted only with length 0, where
    // that method returns frame 0. The length is not compared with the frame count, because
    // CalcLerpKeys holds late times at the last stored frame.
    if (m_nFrameDuration == 0 && m_nLength != 0) return false;
    return ChannelIsWhole(m_nodeFlags, m_nFrameCount, m_rotations.GetSize(), m_rotationFrames, kNoRotation,
                          kConstantRotation) &&
           ChannelIsWhole(m_nodeFlags, m_nFrameCount, m_positions.GetSize(), m_positionFrames, kNoPosition,
                          kConstantPosition) &&
           ChannelIsWhole(m_nodeFlags, m_nFrameCount, m_scales.GetSize(), m_scaleFrames, kNoScale, kConstantScale);
}

void eAnimationClip::AssignCopy(const cBase* source) {
    // The whole object is assigned at once, so a field added to the class needs no line here.
    if (const eAnimationClip* clip = dcast<const eAnimationClip*>(source)) *this = *clip;
}

// Take a duration of 20, a length of 200 and 11 frames. When looping, time 210 wraps to 10, which
// is 0.5 frames: k0 is 0, k1 is 1 and the blend 0.5. When not looping, 210 is clamped to 200 and
// both frames are 10 with blend 0.
void eAnimationClip::CalcLerpKeys(cTimeValue time, int* k0, int* k1, float* blend) const {
    *k0 = *k1 = 0;
    *blend = 0.0f;
    // Leaves both frames and the blend at 0, and keeps the remainder and the division below from
    // having a zero divisor.
    if (m_nLength == 0 || m_nFrameDuration == 0) return;
    int t = time;
    if (m_bLooping)
        t = static_cast<int>(static_cast<long long>(t) % m_nLength);  // the sign of t is kept
    else if (t > m_nLength)
        t = m_nLength;
    const float f = static_cast<float>(t) / static_cast<float>(m_nFrameDuration);
    const float whole = std::trunc(f);
    // Frames stay among the stored ones: a time before the first frame or past the
    // last holds that frame.
    const int last = m_nFrameCount > 1 ? m_nFrameCount - 1 : 0;
    if (whole < 0.0f) return;
    // Reached when the length runs past the stored frames: with 5 frames of 20 ticks, time 150
    // gives 7 and holds frame 4. Comparing as floats also catches a quotient too large for int
    // before the casts below.
    if (whole > static_cast<float>(last)) {
        *k0 = *k1 = last;
        return;
    }
    *k0 = static_cast<int>(whole);
    *k1 = m_nFrameCount > 1 && t != m_nLength && *k0 < last ? *k0 + 1 : *k0;
    *blend = f - whole;
}

// The channel must hold values and the node must have the track, since nothing here tests either;
// GetMeshRootKey checks both before it calls. Both cursors are passed in, and the one that fits
// the channel is picked here.
void eAnimationClip::CalcPositionKey(unsigned char flags, int frame, int value, int k0, int k1, float blend,
                                     mVec3* out) const {
    const uint16_t* table = First(m_positionFrames);
    SampleVec3(First(m_positions), table, m_fPositionScale, (flags & kConstantPosition) != 0, table ? frame : value, k0,
               k1, blend, out);
}

void eAnimationClip::CalcScaleKey(unsigned char flags, int frame, int value, int k0, int k1, float blend,
                                  mVec3* out) const {
    const uint16_t* table = First(m_scaleFrames);
    SampleVec3(First(m_scales), table, m_fScaleScale, (flags & kConstantScale) != 0, table ? frame : value, k0, k1,
               blend, out);
}

// Takes no scale, unlike positions and scales: stored rotations have a fixed unit.
void eAnimationClip::CalcRotationKey(unsigned char flags, int frame, int value, int k0, int k1, float blend,
                                     mQuat* out) const {
    const uint16_t* table = First(m_rotationFrames);
    SampleQuat(First(m_rotations), table, (flags & kConstantRotation) != 0, table ? frame : value, k0, k1, blend, out);
}

void eAnimationClip::GetKeys(cTimeValue time, cTimeValue previous, float weight, int first, int end,
                             eAnimationClipKey* keys) const {
    int k0, k1;
    float blend;
    CalcLerpKeys(time, &k0, &k1, &blend);
    // Clearing starts at key 0, not at first, and comes before the range test, so a refused range
    // still leaves weights of 0. The key array must therefore hold end elements even when the clip
    // has fewer nodes.
    for (int n = 0; n < end; ++n) keys[n].positionWeight = keys[n].rotationWeight = keys[n].scaleWeight = 0.0f;
    if (end > m_nNodeCount || first < 0 || first >= end) return;
    // A range that starts at 0 fills key 0 only and leaves the keys after it at weight 0. The
    // other nodes take a call with first above 0, and that call clears the weights of key 0 again.
    if (first == 0) {
        GetMeshRootKey(time, previous, weight, keys);
        return;
    }

    int positionFrame = 0, positionValue = 0, rotationFrame = 0, rotationValue = 0, scaleFrame = 0, scaleValue = 0;
    // Finds where the tracks of node first begin by stepping over every node before it, node 0
    // included. The flags differ from node to node, so the position cannot be computed by
    // multiplying.
    for (int n = 0; n < first; ++n) {
        const unsigned char flags = m_nodeFlags[n];
        AdvancePositionKeys(flags, &positionFrame, &positionValue);
        AdvanceRotationKeys(flags, &rotationFrame, &rotationValue);
        AdvanceScaleKeys(flags, &scaleFrame, &scaleValue);
    }
    const unsigned char* flags = &m_nodeFlags[0];
    Channel<eAnimationClipVec3, &eAnimationClipKey::position, &eAnimationClipKey::positionWeight>(
        flags, first, end, kNoPosition, kConstantPosition, m_nFrameCount, m_positions, m_positionFrames,
        m_fPositionScale, positionFrame, positionValue, k0, k1, blend, weight, keys);
    // The scale of 1.0 only fills the parameter; the rotation branch of ChannelPass does not use
    // it.
    Channel<eAnimationClipQuat, &eAnimationClipKey::rotation, &eAnimationClipKey::rotationWeight>(
        flags, first, end, kNoRotation, kConstantRotation, m_nFrameCount, m_rotations, m_rotationFrames, 1.0f,
        rotationFrame, rotationValue, k0, k1, blend, weight, keys);
    Channel<eAnimationClipVec3, &eAnimationClipKey::scale, &eAnimationClipKey::scaleWeight>(
        flags, first, end, kNoScale, kConstantScale, m_nFrameCount, m_scales, m_scaleFrames, m_fScaleScale, scaleFrame,
        scaleValue, k0, k1, blend, weight, keys);
}

void eAnimationClip::GetMeshRootKey(cTimeValue time, cTimeValue previous, float weight, eAnimationClipKey* key) const {
    // The root needs both a position and a rotation track, stored.
    if (m_nNodeCount < 1 || m_positions.GetSize() == 0 || m_rotations.GetSize() == 0) return;
    const unsigned char flags = m_nodeFlags[0];
    if (flags & (kNoPosition | kNoRotation)) return;
    // Without an earlier time there is nothing to measure from, so the key is the identity, with
    // weight 1 whatever weight was passed.
    if (previous < 0) {
        key->position.Set(0.0f, 0.0f, 0.0f);
        key->rotation = mQuat::Identity();
        key->positionWeight = key->rotationWeight = 1.0f;
        key->scaleWeight = 0.0f;
        return;
    }
    int a0, a1, b0, b1;
    float ab, bb;
    CalcLerpKeys(previous, &a0, &a1, &ab);
    CalcLerpKeys(time, &b0, &b1, &bb);
    mVec3 p0, p1;
    mQuat q0, q1;
    // Both cursors are 0 because the tracks of node 0 come first in each channel.
    CalcPositionKey(flags, 0, 0, a0, a1, ab, &p0);
    CalcRotationKey(flags, 0, 0, a0, a1, ab, &q0);
    CalcPositionKey(flags, 0, 0, b0, b1, bb, &p1);
    CalcRotationKey(flags, 0, 0, b0, b1, bb, &q1);
    // A copy is inverted because q0 itself is still needed below to build the earlier frame.
    mQuat q0Inverse = q0;
    q0Inverse.Inverse();

    mVec3 d;
    mQuat rotation;
    // A wrap is recognised by the first frame going backwards. With a duration of 20 and a looping
    // length of 200, moving from time 190 to 210 goes from frame 9 to frame 0.
    if (b0 < a0) {
        // Wrapped: from the earlier time to the clip's end, then from its start.
        const int last = m_nFrameCount > 1 ? m_nFrameCount - 1 : 0;
        mVec3 ps, pe;
        mQuat qs, qe;
        CalcPositionKey(flags, 0, 0, 0, 0, 0.0f, &ps);
        CalcRotationKey(flags, 0, 0, 0, 0, 0.0f, &qs);
        CalcPositionKey(flags, 0, 0, last, last, 0.0f, &pe);
        CalcRotationKey(flags, 0, 0, last, last, 0.0f, &qe);
        // If the root stands at 9 before, 10 at the end, 0 at the start and 1 now, the movement is
        // (1 - 0) + (10 - 9) = 2, where a plain difference would give -8.
        d = (p1 - ps) + (pe - p0);
        mQuat qsInverse = qs;
        qsInverse.Inverse();
        mQuat tail, head;
        // Each leg's turn is its last rotation times the inverse of its first, the same form as
        // the unwrapped case: the tail runs to the last frame, the head from frame 0.
        tail.Mult(qe, q0Inverse);
        head.Mult(q1, qsInverse);
        rotation.Mult(tail, head);
    } else {
        d = p1 - p0;
        rotation.Mult(q1, q0Inverse);
    }
    mBasis frame;
    // The difference is turned into the root's orientation at the earlier time, so a stride gives
    // the same key whichever way the clip has turned the root. Since d is a difference of
    // positions, only the rotation matters.
    frame.SetQuat(q0);
    key->position.XformInv(d, frame);
    key->rotation = rotation;
    key->positionWeight = key->rotationWeight = weight;
    // The root key carries no scale, even when node 0 has a scale track.
    key->scaleWeight = 0.0f;
}

eAnimationClipGroup::~eAnimationClipGroup() {}
