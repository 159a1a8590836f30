// Enumeration-entry selection: resolution, blocks and texts, and its two nodes.
#include "script/gcDesiredEnumerationEntry.h"

#include <cstdio>
#include <cstring>

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "script/gcEvent.h"
#include "script/gcScriptUtil.h"

// Resolves a selector to an enumeration and an entry handle against the event running at the
// moment of the call, so one selector can give different results from run to run. The helper picks
// the pair by its primary and secondary codes, and the selector then steps it by the offset. Both
// nodes hold a selector and go through GetSubObject: one turns the result into an index, the other
// writes it to the running event, where a selector with a parameter code can find it. Texts take
// parameter and object names from the event that owns the selector, so they need no run.
cDEFINE_TYPE(gcDesiredEnumerationEntry, cBase, 421, "Desired Enumeration Entry", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEnumerationEntry, gcValue, 341, "Enumeration Entry", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoSetEventEnumParam, gcAction, 340, "Set Event Enum Param", nullptr, nullptr, 4, 0);

using Helper = gcDesiredEnumerationEntryHelper;

// --- Resolution ------------------------------------------------------------------------------

void gcDesiredEnumerationEntryHelper::Get(gcEnumEntryPair* out) const {
    // Emptied first because a code may find nothing: without a running event, or with a
    // participant that is no enumeration, the caller gets the empty pair.
    out->Empty();
    const int primary = m_primary;
    if (primary == kEntry) {
        *out = m_entry;
    } else if (primary == kEnumParam0 || primary == kEnumParam1) {
        // The code less 2 is the slot, so code 3 reads parameter 1. Without stack data the pair
        // stays empty.
        if (const gcEventStackData* data = gcEvent::GetCurStackData()) *out = data->m_enumParams[primary - kEnumParam0];
    } else if (primary >= kParticipant1 && primary <= kLastPrimary) {
        cBase* object = nullptr;
        if (primary < kTempObject0) {
            if (const gcEventParams* params = gcEvent::GetCurParams())
                object = params->m_pParticipants[primary - kParticipant1];
        } else if (const gcEventStackData* data = gcEvent::GetCurStackData()) {
            // Temp codes start at 8, so code 10 reads temp object 2.
            object = data->m_pTempObjects[primary - kTempObject0];
        }
        // An object supplies only the enumeration; the entry handle stays null unless a secondary
        // code picks an entry below.
        if (const cEnumeration* e = dcast<const cEnumeration*>(object)) out->SetOwner(e);
    }
    // Replaces the entry but stays in the enumeration found above, so with a secondary code a
    // fixed entry serves only to name its enumeration.
    if (m_secondary != kKeep) {
        if (const cEnumeration* e = out->Get()) *out = e->Get(m_secondary == kFirst ? 0 : e->GetSize() - 1);
    }
}

void gcDesiredEnumerationEntry::GetSubObject(gcEnumEntryPair* out) const {
    if (IsEmpty()) {
        out->Empty();
        return;
    }
    m_helper.Get(out);
    // Without an offset the pair goes out as found, even when it names an enumeration and no
    // entry.
    if (m_offset.IsEmpty()) return;
    const int k = gcTruncate(m_offset.Evaluate());
    const cEnumeration* e = out->Get();
    // Stepping needs an entry to start from. With an offset, even one that evaluates to 0, an
    // enumeration without an entry gives the empty pair.
    if (e && !out->GetSubHandle().IsNull())
        *out = e->GetSubObjectHandle(out->GetSubHandle(), k);
    else
        out->Empty();
}

// --- Blocks ----------------------------------------------------------------------------------

namespace {

// The pair record; an indexed range names its values with salt 1 whatever was stored.
void ReadEntry(cReadBlock& block, gcEnumEntryPair& entry) {
    entry.Read(block);
    const cEnumeration* e = entry.Get();
    // The test needs the enumeration itself, so a handle whose enumeration does not resolve is
    // kept as stored.
    if (e && e->IsIndexed()) {
        cSubHandleT<cEnumerationEntry> sub = entry.GetSubHandle();
        sub.ClearMagic();
        entry.SetSubHandle(sub);
    }
}

}  // namespace

bool gcDesiredEnumerationEntryHelper::Read(cReadBlock& outer) {
    cReadBlock block(*outer.GetFile(), 2);
    gcReadS8(block, m_primary);
    gcReadS8(block, m_secondary);
    ReadEntry(block, m_entry);
    if (block.GetVersion() < 2 && m_primary == kEntry && !m_entry.Get()) m_primary = kNone;
    return !block.IsDamaged();
}

bool gcDesiredEnumerationEntryHelper::ReadHandle(cReadBlock& block, unsigned int version) {
    // The selector passes 5, so its blocks of version 3 and 4 take the older path below.
    if (block.GetVersion() >= version) return Read(block);
    int primary = 0;
    block.Read(primary);
    m_primary = static_cast<signed char>(primary);
    // The older form stores no secondary code, so one left from earlier use of this object must be
    // cleared.
    m_secondary = kKeep;
    ReadEntry(block, m_entry);
    return !block.IsDamaged();
}

gcDesiredEnumerationEntry& gcDesiredEnumerationEntry::operator=(const gcDesiredEnumerationEntry& other) {
    // Only the selection and the offset are copied; the target keeps its own owner, on which the
    // event names in its text depend.
    if (&other == this) return *this;
    m_helper = other.m_helper;
    m_offset = other.m_offset;
    return *this;
}

void gcDesiredEnumerationEntry::AssignCopy(const cBase* source) {
    if (const gcDesiredEnumerationEntry* other = dcast<const gcDesiredEnumerationEntry*>(source)) *this = *other;
}

bool gcDesiredEnumerationEntry::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 5);
    const unsigned int version = block.GetVersion();
    if (version < 3 || version > 5) {
        block.Skip();
        return false;
    }
    const bool helper = m_helper.ReadHandle(block, 5);
    // Kept in a flag of its own so that the offset is still read when the selection before it
    // failed.
    const bool offset = m_offset.Read(block);
    return helper && offset && !block.IsDamaged();
}

void gcDesiredEnumerationEntry::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                                unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_helper.m_entry.GetHandle(), mask, this, callback, user, options);
    m_offset.VisitReferences(mask, this, callback, user, options);
}

// --- Texts -----------------------------------------------------------------------------------

void gcDesiredEnumerationEntry::GetText(char* out, bool withOwner) const {
    // The parts are appended with strcat, so the buffer must already hold a terminated string and
    // have room for them all.
    const int primary = m_helper.m_primary;
    const int secondary = m_helper.m_secondary;
    if (primary == Helper::kEntry) {
        char name[gcEnumEntryPair::kNameSize];
        // With a secondary code the stored entry is not the one selected, so only its enumeration
        // is named and the suffix below completes the text.
        if (secondary != Helper::kKeep)
            strcat(out, m_helper.m_entry.GetHandle().GetName().Get());
        else
            strcat(out, m_helper.m_entry.GetName(name, false, withOwner));
    } else if (primary == Helper::kNone) {
        strcat(out, "<none>");
    } else {
        const gcEvent* event = static_cast<const gcEvent*>(GetFirstOwner(gcEvent::Type()));
        const char* text = "???";
        if (event && primary >= Helper::kEnumParam0 && primary <= Helper::kLastPrimary) {
            if (primary <= Helper::kEnumParam1)
                text = event->GetEnumParamName(primary - Helper::kEnumParam0);
            else if (primary < Helper::kTempObject0)
                text = event->GetParticipantName(primary - Helper::kParticipant1);
            else
                text = event->GetTempObjectName(primary - Helper::kTempObject0);
        }
        strcat(out, text);
    }
    if (secondary != Helper::kKeep) {
        char part[32];
        snprintf(part, sizeof(part), ".%s",
                 secondary == Helper::kFirst ? "<First>" : secondary == Helper::kLast ? "<Last>" : "???");
        strcat(out, part);
    }
    if (!m_offset.IsEmpty()) {
        strcat(out, " + ");
        m_offset.GetText(out);
    }
}

void gcDesiredEnumerationEntry::GetName(char* out, bool withOwner) const {
    // GetText only appends, so the old contents must be cut off first.
    out[0] = '\0';
    GetText(out, withOwner);
}

// --- Nodes -----------------------------------------------------------------------------------

bool gcValEnumerationEntry::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcValue>(*this, block, 1, 1, file, pool)) return false;
    // The selector reads a block of its own from the same file, nested in this node's block, so
    // this block's damage is tested only afterwards.
    const bool ok = m_entry.Read(file, pool);
    return ok && !block.IsDamaged();
}

float gcValEnumerationEntry::Evaluate() const {
    gcEnumEntryPair pair;
    m_entry.GetSubObject(&pair);
    const cEnumeration* e = pair.Get();
    // An entry its enumeration does not accept as valid counts as none, so its index is not passed
    // on.
    if (!e || pair.GetSubHandle().IsNull() || !e->IsValid(pair.GetSubHandle(), 0)) return -1.0f;
    return static_cast<float>(pair.GetSubHandle().GetIndex());
}

void gcValEnumerationEntry::AssignCopy(const cBase* source) {
    if (const gcValEnumerationEntry* other = dcast<const gcValEnumerationEntry*>(source)) m_entry = other->m_entry;
}

void gcValEnumerationEntry::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                            unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entry, mask, this, callback, user, options);
}

bool gcDoSetEventEnumParam::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 2, file, pool)) return false;
    bool ok = m_entry.Read(file, pool);
    // Version 1 has no parameter number; the member then keeps its value, which is 0 in a new
    // node.
    if (block.GetVersion() >= 2) block.Read(m_nParameter);
    return ok && !block.IsDamaged();
}

float gcDoSetEventEnumParam::Evaluate() const {
    gcEventStackData* data = gcEvent::GetCurStackData();
    // Only the two enumeration parameters exist; another number addresses nothing.
    if (data && m_nParameter >= 0 && m_nParameter < gcEventStackData::kNumEnumParams) {
        // Resolved into a local pair because GetSubObject empties its output first. Writing
        // straight into the slot would wipe parameter 0 before a selector that steps parameter 0
        // by an offset could read it. An empty result is stored too and so clears the parameter.
        gcEnumEntryPair pair;
        m_entry.GetSubObject(&pair);
        data->m_enumParams[m_nParameter] = pair;
    }
    return 1.0f;
}

void gcDoSetEventEnumParam::AssignCopy(const cBase* source) {
    if (const gcDoSetEventEnumParam* other = dcast<const gcDoSetEventEnumParam*>(source)) {
        // Copies the action's base part, which the two members below do not cover.
        AssignAction(*other);
        m_entry = other->m_entry;
        m_nParameter = other->m_nParameter;
    }
}

void gcDoSetEventEnumParam::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                            unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entry, mask, this, callback, user, options);
}
