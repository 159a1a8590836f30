// Running events: the frame chain, Apply, the loop scope and the enable counter; the
// event's data block and names; the bit-stream forms of the two run records.
#include "script/gcEvent.h"

#include <cstring>

#include "core/cObject.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cStream.h"
#include "math/mOCS.h"

// Runs a script event by pushing a frame that names its context and then evaluating its action
// list, which finds that frame through static state rather than through arguments. Frames form a
// linked chain, so they must be popped in the reverse order of their pushing. Actions steer a run
// by setting flags in the frame's record: the list stops on them, and a loop scope clears break
// and continue again. The stream forms write and read their fields in one fixed order, so each
// pair has to change together.
cDEFINE_TYPE(gcEvent, cBase, 105, "Event", nullptr, nullptr, 4, 0);

// Two nested disables take the counter from 1 to -1, and both enables are needed to reach 1 again;
// a surplus enable gives 2, which refuses runs as well.
int gcEvent::s_nEnableEvents = 1;
cLock gcEvent::s_eventReadsLock;
gcEvent::gcStack* gcEvent::gcStack::s_pCurStackItem = nullptr;
cBase* gcEvent::gcStack::s_pLastRetObject = nullptr;
int gcEvent::gcStack::s_nDepth = 0;

// --- Frames and loops ------------------------------------------------------------------------

gcEvent::gcStack::gcStack(const gcEventParams& params, const gcEventStackData& stackData, const gcEvent* event)
    : m_pPrevious(s_pCurStackItem),
      m_pEvent(event),
      m_pParams(&params),
      // The record is the run's working storage: actions write their results into it.
      m_pStackData(const_cast<gcEventStackData*>(&stackData)) {
    s_pCurStackItem = this;
    ++s_nDepth;
    s_pLastRetObject = nullptr;
    // A stop flag left from an earlier use of the record would end the list after its first node.
    // The return value is not reset, so a list in which no action sets one yields what the
    // caller's record held.
    m_pStackData->m_nFlags &= ~gcEventStackData::kStopFlags;
}

gcEvent::gcStack::~gcStack() {
    s_pCurStackItem = m_pPrevious;
    --s_nDepth;
}

gcEvent::gcLoop::gcLoop() : m_pStackData(GetCurStackData()) {
    m_pLoopObject = m_pStackData ? m_pStackData->m_pLoopObject : nullptr;
}

gcEvent::gcLoop::~gcLoop() {
    if (!m_pStackData) return;
    m_pStackData->m_pLoopObject = m_pLoopObject;
    // A return flag is left set, so the list that holds the looping node stops too and the return
    // unwinds through the enclosing loops.
    m_pStackData->m_nFlags &= ~(gcEventStackData::kBreak | gcEventStackData::kContinue);
}

bool gcEvent::gcLoop::Update(cBase* object, const gcExpressionList& body) {
    if (!m_pStackData) return false;
    m_pStackData->m_pLoopObject = object;
    m_pStackData->m_nFlags &= ~gcEventStackData::kContinue;
    m_fLastValue = body.Evaluate();
    // A continue (0x4) satisfies both tests, so the loop goes on; a break (0x2) or a return (0x1)
    // satisfies only ShouldBreak and ends it.
    return !m_pStackData->ShouldBreak() || m_pStackData->IsContinuing();
}

// --- The event -------------------------------------------------------------------------------

gcEvent::~gcEvent() { delete m_pVarNames; }

gcEvent& gcEvent::operator=(const gcEvent& other) {
    if (&other == this) return *this;
    m_actions = other.m_actions;
    m_pName = other.m_pName;
    if (other.m_pVarNames) {
        if (!m_pVarNames) m_pVarNames = new gcVarNames;
        *m_pVarNames = *other.m_pVarNames;
    } else {
        SetEnableVarNames(false);
    }
    return *this;
}

void gcEvent::AssignCopy(const cBase* source) {
    if (const gcEvent* other = dcast<const gcEvent*>(source)) *this = *other;
}

void gcEvent::GetName(char* out) const { strcpy(out, m_pName ? m_pName : ""); }

bool gcEvent::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 3);
    const unsigned int version = block.GetVersion();
    if (version < 2 || version > 3) {
        block.Skip();
        return false;
    }
    m_actions.Read(block);
    block.Read(m_guid);
    // The editor's names of the slots mean nothing to a run.
    if (version == 3) cBase::SkipRead(block);
    // Names kept from before the read would describe the slots of the replaced action list.
    SetEnableVarNames(false);
    return !block.IsDamaged();
}

void gcEvent::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                              unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    m_actions.VisitReferences(mask, this, callback, user, options);
}

void gcEvent::SetEnableVarNames(bool enable) {
    if (enable && !m_pVarNames) {
        m_pVarNames = new gcVarNames;
    } else if (!enable) {
        delete m_pVarNames;
        m_pVarNames = nullptr;
    }
}

// The groups lie end to end: the enumeration names start at 4 + 6 = 10, so GetEnumParamName(1)
// reads entry 11. Testing i against the group's own count keeps an index from reaching into the
// next group.
const char* gcEvent::GetVarName(int first, int count, int i) const {
    if (!m_pVarNames || i < 0 || i >= count) return "???";
    const cVector<char, cVectorAllocator>& name = m_pVarNames->m_names[first + i];
    // A name is kept with its terminator; one without is no name.
    const int n = name.GetSize();
    return n < 2 || name[0] == '\0' || name[n - 1] != '\0' ? "???" : name.GetData();
}

float gcEvent::Apply(const gcEventParams& params, const gcEventStackData& stackData) const {
    // Tested before the frame is pushed, so a refused run leaves the chain, the record and the
    // last returned object untouched. With 255 frames running one more is accepted, with 256 it is
    // not.
    if (m_actions.IsEmpty() || !IsEventEnabled() || gcStack::s_nDepth >= kMaxDepth) return 0.0f;
    gcStack frame(params, stackData, this);
    return m_actions.Evaluate();
}

// --- Stream forms ----------------------------------------------------------------------------

void gcEventStackData::Write(cOutStream& out) const {
    out.Write(kNumParams, m_fParams, true);
    for (const gcEnumParam& e : m_enumParams) e.Write(out);
}

void gcEventStackData::Read(cInStream& in) {
    *this = gcEventStackData();
    in.Read(kNumParams, m_fParams, true);
    for (gcEnumParam& e : m_enumParams) e.Read(in);
}

namespace {

// Transforms travel quantised: positions to 1/2048 within +-8192, angles to a
// quarter degree.
constexpr int kPositionWhole = 14;
constexpr int kPositionFraction = 11;
// The sign takes one of the whole bits, as in the 14 that reach 8192 (2 to the 13th); 9 bits
// therefore reach 256, enough for half a turn either way.
constexpr int kAngleWhole = 9;
constexpr int kAngleFraction = 2;

}  // namespace

void gcEventParams::Write(cOutStream& out) const {
    for (const cBase* participant : m_pParticipants) cHandle(dcast<const cObject*>(participant)).Write(out);
    out.Write(m_pTransform != nullptr);
    if (m_pTransform) {
        const float position[3] = {m_pTransform->position.x, m_pTransform->position.y, m_pTransform->position.z};
        float hpr[3];
        m_pTransform->basis.GetHPR(&hpr[0], &hpr[1], &hpr[2]);
        out.Write(3, position, kPositionWhole, kPositionFraction, false);
        out.Write(3, hpr, kAngleWhole, kAngleFraction, true);
    }
    out.Write(static_cast<const wchar_t*>(m_pText));
}

void gcEventParams::Read(cInStream& in) {
    for (cBase*& participant : m_pParticipants) {
        cHandle handle;
        handle.Read(in);
        participant = handle.Get();
    }
    bool hasTransform = false;
    in.Read(hasTransform);
    if (hasTransform) {
        // Read into locals so that the bits are consumed even when the reader supplied no frame;
        // otherwise the text that follows would be read from the wrong place.
        float position[3];
        float hpr[3];
        in.Read(3, position, kPositionWhole, kPositionFraction, false);
        in.Read(3, hpr, kAngleWhole, kAngleFraction, true);
        if (m_pTransform) {
            m_pTransform->basis.SetHPR(hpr[0], hpr[1], hpr[2]);
            m_pTransform->position.Set(position[0], position[1], position[2]);
        }
    } else {
        m_pTransform = nullptr;
    }
    in.Read(m_pText, kTextSize);
}
