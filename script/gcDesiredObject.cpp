// The selector base, the relationship source and the shared primary codes.
#include "script/gcDesiredObject.h"

#include <cstdio>
#include <cstring>

#include "core/cObject.h"
#include "core/cReferenceVisitor.h"
#include "script/gcEvent.h"

// Holds what the selectors have in common: reading and visiting an optional relationship source,
// and turning a primary code into an object or a text. Objects are looked up in the event running
// at the time of the call, while names come from the event that owns the node. A typed selector
// asks its relationship source first and falls back on the code lookup only when it has none. Its
// block encloses the base block read here, followed by its own selection.
cDEFINE_TYPE(gcDesiredObject, cBase, 300, "Desired Object", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcObjectRelationship, cBase, 305, "Object Relationship", nullptr, nullptr, 0, 0);

// --- Relationship sources --------------------------------------------------------------------

bool gcObjectRelationship::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    // Skipping moves the file past the block, so the reader of the enclosing block can go on.
    if (block.GetVersion() != 2) {
        block.Skip();
        return false;
    }
    const bool ok = m_relationship.Read(file, pool);
    return ok && !block.IsDamaged();
}

void gcObjectRelationship::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                           unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_relationship, mask, this, callback, user, options);
}

// --- Selectors -------------------------------------------------------------------------------

bool gcDesiredObject::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    // Reads the relationship source into the owning pointer; the typed selector's code and named
    // object follow outside this block.
    const bool ok = m_source.Read(block);
    return ok && !block.IsDamaged();
}

bool gcDesiredObject::ReadSelectorBlock(cReadBlock& block, unsigned int first, unsigned int last, cFile& file,
                                        cMemPool* pool) {
    const unsigned int version = block.GetVersion();
    // The version is tested first, so a block of an unaccepted version is skipped unread. The
    // qualified call matters: a plain Read would dispatch to the derived selector, whose Read
    // calls this method again.
    if (version >= first && version <= last && gcDesiredObject::Read(file, pool)) return true;
    block.Skip();
    return false;
}

void gcDesiredObject::GetName(char* out) const {
    out[0] = '\0';
    GetText(out, true);
}

void gcDesiredObject::GetText(char* out, bool withType) const {
    if (!withType) return;
    const cType* type = GetDesiredType();
    // A type found by id may not be registered, so both the type and its display name can be null;
    // the name is then left blank.
    const char* name = type && type->GetFriendlyName() ? type->GetFriendlyName() : "";
    char part[96];
    // Bounded by the local buffer, so an overlong display name is cut short. Nothing goes between
    // the brackets here.
    snprintf(part, sizeof(part), "%s( ", name);
    strcat(out, part);
    strcat(out, " )");
}

void gcDesiredObject::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_source.Get(), mask, this, callback, user, options);
}

void gcDesiredObject::SetSource(gcObjectRelationship* source) {
    // The source is given this selector as its owner before it is stored, so that owner searches
    // from its entry can climb through the selector to the event.
    if (source) source->SetOwner(this);
    m_source = source;
}

// --- Primary codes ---------------------------------------------------------------------------

cBase* gcDesiredObjectHelper::GetDesiredObject(int primary, const cHandle& named) {
    // Codes 1 to 4 map to slots 0 to 3 of the parameters.
    if (primary >= kParticipant1 && primary < kLoopObject) {
        const gcEventParams* params = gcEvent::GetCurParams();
        return params ? params->m_pParticipants[primary - kParticipant1] : nullptr;
    }
    if (primary == kNamed) return named.Get();
    if (primary == kLoopObject || primary == kTempObject0 || (primary >= kTempObject1 && primary <= kLastPrimary)) {
        const gcEventStackData* data = gcEvent::GetCurStackData();
        if (!data) return nullptr;
        if (primary == kLoopObject) return data->m_pLoopObject;
        // The temp codes are not contiguous, since 7 is the named object: code 6 is slot 0 and
        // codes 8 to 11 are slots 1 to 4, so code 9 gives slot 2.
        return data->m_pTempObjects[primary == kTempObject0 ? 0 : primary - kTempObject1 + 1];
    }
    return nullptr;
}

cBase* gcDesiredObjectHelper::GetDesiredObject(int primary, const cHandle& named, const cType* wanted, bool) {
    // The unnamed flag has no effect on the result.
    cBase* object = GetDesiredObject(primary, named);
    return object && object->IsA(wanted) ? object : nullptr;
}

const char* gcDesiredObjectHelper::GetPrimaryText(int primary, const cBase* node) {
    if (primary == kNone) return "<none>";
    if (primary == kLoopObject) return "<LoopIterator>";
    // The named object has no text here because no handle is passed in;
    // gcAppendObjectSelectionText deals with it before calling. The fixed texts above need no
    // event, so they are answered before the owner is looked up.
    if (primary == kNamed || primary < kNone || primary > kLastPrimary) return "???";
    const gcEvent* event = node ? static_cast<const gcEvent*>(node->GetFirstOwner(gcEvent::Type())) : nullptr;
    if (!event) return "???";
    if (primary < kLoopObject) return event->GetParticipantName(primary - kParticipant1);
    // Only codes 6 and 8 to 11 get this far, numbered as in the object lookup: code 10 names temp
    // object 3.
    return event->GetTempObjectName(primary == kTempObject0 ? 0 : primary - kTempObject1 + 1);
}

void gcAppendObjectSelectionText(char* out, int primary, const cHandle& named, const cBase* node) {
    if (primary == gcDesiredObjectHelper::kNamed)
        strcat(out, named.GetName().Get());
    else
        strcat(out, gcDesiredObjectHelper::GetPrimaryText(primary, node));
}
