// The map's store of region states: one packed buffer in which each region that left
// the world keeps what its saved-game replication wrote, so that it comes back as it
// was; and the map's own replication, which carries the store in saved games.
#include <cstring>

#include "core/cStream.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcGameSettings.h"
#include "game/gcMap.h"
#include "game/gcRegion.h"
#include "game/gcNetGameHooks.h"
#include "script/gcNetAuthority.h"

namespace {

// A region's state is written here before it is stored.
constexpr int kRegionStateScratch = 0x20000;
// Shared by every capture, so one region is written at a time. Because the state lands here first,
// its length is known before the packed store is touched.
unsigned char s_regionStateScratch[kRegionStateScratch];

// With no settings object the answer is no. While it is yes, CaptureRegionState leaves the store
// alone and still reports success.
bool IsRestoringCapture() {
    const gcGameSettings* settings = gcGameSettings::Get();
    return settings && (settings->GetCaptureFlags() & 0x8u);
}

}  // namespace

// No length is stored: a state ends where the next higher offset begins, or at the used size if
// none is higher. With offsets 0, 300 and 120 and 450 bytes used, the state at 120 is 180 bytes
// long. An index out of range or a region without a state gives -1.
int gcMap::GetRegionStateSize(int index) const {
    if (index < 0 || index >= m_regionStateOffsets.GetSize()) return -1;
    const int at = m_regionStateOffsets[index];
    if (at < 0) return -1;
    int end = m_nRegionStateSize;
    for (int i = 0; i < m_regionStateOffsets.GetSize(); ++i)
        if (m_regionStateOffsets[i] > at && m_regionStateOffsets[i] < end) end = m_regionStateOffsets[i];
    return end - at;
}

// Returns true when there is nothing to capture as well as when the state was stored. Every false
// return comes before the store is changed, so an earlier state of the region survives a failed
// capture.
bool gcMap::CaptureRegionState(gcRegionBase* region) {
    if (!region || !region->IsAddedWorld() || !gcNetAuthority::IsServer() || !IsRunning() || IsRestoringCapture())
        return true;
    const int index = GetRegionIndex(cGUIDT<gcRegion>(region->GetGUID()));
    const int bufferSize = m_regionStateBuffer.GetSize();
    if (index < 0 || index >= m_regionStateOffsets.GetSize() || bufferSize == 0) return false;

    cOutStream out(s_regionStateScratch, kRegionStateScratch, false);
    gcReplicationVisitor v(gcReplicationVisitor::kMemCardWrite);
    v.SetMemCardStream(&out);
    region->MemCardReplicate(v);
    if (out.IsOverflow()) return false;
    const int n = out.NumBytesWritten();

    unsigned char* buffer = &m_regionStateBuffer[0];
    // Both are references, so the assignments below update the map's own bookkeeping.
    int& used = m_nRegionStateSize;
    int& offset = m_regionStateOffsets[index];
    if (offset < 0) {
        // The comparison keeps at least one byte free: with 1000 bytes in the buffer and 900 used,
        // 99 more fit but 100 are refused.
        if (used + n >= bufferSize) return false;
        std::memcpy(buffer + used, s_regionStateScratch, n);
        offset = used;
        used += n;
        return true;
    }
    const int size = GetRegionStateSize(index);
    const int end = offset + size;
    // Other states follow this one, so they slide by the change in length. For a state at 100 of
    // 50 bytes, with 400 used and 70 new bytes, the 250 bytes from 150 move to 170, higher offsets
    // grow by 20 and 420 are used.
    if (end < used) {
        if (used + n - size >= bufferSize) return false;
        const int shift = n - size;
        if (shift != 0) {
            // The tail moves before the new state is copied in, since a longer state would
            // overwrite its start; the ranges can overlap, hence memmove.
            std::memmove(buffer + end + shift, buffer + end, used - end);
            for (int i = 0; i < m_regionStateOffsets.GetSize(); ++i)
                if (m_regionStateOffsets[i] > offset) m_regionStateOffsets[i] += shift;
        }
        std::memcpy(buffer + offset, s_regionStateScratch, n);
        used += shift;
        return true;
    }
    // The last state has nothing behind it, so it is overwritten in place and its new end becomes
    // the used size.
    if (offset + n >= bufferSize) return false;
    std::memcpy(buffer + offset, s_regionStateScratch, n);
    used = offset + n;
    return true;
}

bool gcMap::ApplyRegionState(gcRegionBase* region) {
    if (!region) return false;
    const int index = GetRegionIndex(cGUIDT<gcRegion>(region->GetGUID()));
    const int offset = GetRegionStateOffset(index);
    if (offset < 0 || offset >= m_regionStateBuffer.GetSize()) return false;
    // The stream runs to the end of the buffer, not of this state; the region's own replication
    // decides how much is read.
    cInStream in(&m_regionStateBuffer[offset], m_regionStateBuffer.GetSize() - offset);
    gcReplicationVisitor v(gcReplicationVisitor::kMemCardRead);
    v.SetMemCardStream(&in);
    region->MemCardReplicate(v);
    return true;
}

void gcMap::ClearRegionState(const cGUIDT<gcRegion>& region) {
    const int index = GetRegionIndex(region);
    const int size = GetRegionStateSize(index);
    // A negative size covers both an unknown region and one without a state, so the index is valid
    // from here on.
    if (size < 0) return;
    int& offset = m_regionStateOffsets[index];
    const int end = offset + size;
    if (end < m_nRegionStateSize) {
        std::memmove(&m_regionStateBuffer[offset], &m_regionStateBuffer[end], m_nRegionStateSize - end);
        for (int i = 0; i < m_regionStateOffsets.GetSize(); ++i)
            if (m_regionStateOffsets[i] > offset) m_regionStateOffsets[i] -= size;
    }
    offset = -1;
    m_nRegionStateSize -= size;
}

void gcMap::ClearRegionSetState(int group, int set) {
    const gcRegionSetGroup* g = GetRegionSetGroup(group);
    if (!g) return;
    // A negative set selects every set of the group.
    const int first = set < 0 ? 0 : set;
    const int last = set < 0 ? g->GetSets().GetSize() - 1 : set;
    for (int k = first; k <= last; ++k)
        if (const gcRegionSet* s = g->GetRegionSet(k))
            for (const cGUIDT<gcRegion>& r : s->m_regions) ClearRegionState(r);
}

void gcMap::CaptureRegionStates() {
    for (int slot = 0; slot < kNumRegionSlots; ++slot)
        if (gcRegion* r = GetLoadedRegion(slot)) CaptureRegionState(r);
}

void gcMap::ApplyRegionStates() {
    for (int slot = 0; slot < kNumRegionSlots; ++slot)
        if (gcRegion* r = GetLoadedRegion(slot)) ApplyRegionState(r);
}

void gcMap::Replicate(gcReplicationVisitor* v) {
    gcRegionBase::Replicate(v);
    if (!v || v->IsNetOp()) return;
    const int count = m_regionStateOffsets.GetSize();
    if (v->IsWriteOp()) {
        cOutStream* out = v->BeginWrite(nullptr, 1);
        if (!out) return;
        // Must run before the header is written, because capturing can change both the used size
        // and the offsets.
        CaptureRegionStates();
        out->Write(m_nRegionStateSize, 32, false);
        // Shifted by one so that "no state" (-1) is written as 0 and offset 0 as 1.
        for (int i = 0; i < count; ++i) out->Write(m_regionStateOffsets[i] + 1, 32, false);
        if (m_nRegionStateSize > 0) out->WriteRaw(m_nRegionStateSize, &m_regionStateBuffer[0]);
        v->EndWrite();
        return;
    }
    cInStream* in = v->BeginRead(nullptr);
    if (!in) return;
    int used = 0;
    in->Read(used, 32, false);
    const int bufferSize = m_regionStateBuffer.GetSize();
    // The size and the offsets come from the saved game: a store they cannot describe
    // is left empty, its bytes still consumed when the size is at least possible.
    bool sound = used >= 0 && used <= bufferSize;
    // The number of offsets is not in the stream; it is taken from this map, so both sides must
    // agree on it.
    for (int i = 0; i < count; ++i) {
        int stored = 0;
        in->Read(stored, 32, false);
        // Checked before the subtraction: a negative word (INT_MIN among them) is no
        // offset + 1 and must not wrap.
        if (stored < 0 || stored - 1 >= used) sound = false;
        m_regionStateOffsets[i] = stored < 0 ? -1 : stored - 1;
    }
    if (used > 0 && used <= bufferSize) in->ReadRaw(used, &m_regionStateBuffer[0]);
    if (!sound || in->IsUnderflow()) {
        ResetRegionStates();
        if (!(used >= 0 && used <= bufferSize)) in->SetUnderflow(true);
    } else {
        m_nRegionStateSize = used;
        ApplyRegionStates();
    }
    v->EndRead();
}

// Only the bookkeeping is cleared; the buffer keeps its size and its old bytes, which no offset
// refers to any more.
void gcMap::ResetRegionStates() {
    for (int i = 0; i < m_regionStateOffsets.GetSize(); ++i) m_regionStateOffsets[i] = -1;
    m_nRegionStateSize = 0;
}
