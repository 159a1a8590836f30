// The typed selectors: registrations, the scoreboard's text, and the surface-property
// selector.
#include "script/gcDesiredTyped.h"

#include <cstring>

#include "core/cReferenceVisitor.h"
#include "script/gcEvent.h"
#include "script/gcScriptUtil.h"

// Registers the typed selectors and implements what the shared family code does not cover: the
// scoreboard's text and the surface-property selector. For the latter,
// gcDesiredSurfaceProperty::Get lets its helper fill a pair of table and property from the stored
// pair or the current event, then moves the pair on by the evaluated offset. Participants and temp
// objects are looked up at that moment, so the result depends on the event being run.
cDEFINE_TYPE(gcDesiredEntityAnimation, gcDesiredObject, 511, "Desired EntityAnimation", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredEnvironment, gcDesiredObject, 2855690305u, "Desired Environment", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredGraph, gcDesiredObject, 9512, "Desired Graph", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredLight, gcDesiredObject, 646, "Desired Light", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredPath, gcDesiredObject, 319, "Desired Path", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredPoint, gcDesiredObject, 333, "Desired Point", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredPortal, gcDesiredObject, 549, "Desired Portal", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredScoreboard, gcDesiredObject, 378732741, "Desired Scoreboard", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredSkin, gcDesiredObject, 530, "Desired Skin", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredSoundEffect, gcDesiredObject, 508, "Desired SoundEffect", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredSoundGroup, gcDesiredObject, 3460370592u, "Desired SoundGroup", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredSprite, gcDesiredObject, 366, "Desired Sprite", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredEnumeration, gcDesiredObject, 705, "Desired Enumeration", nullptr, nullptr, 4, 0);
// Registered under cBase, unlike the selectors above, so it has no relationship source and reads,
// copies and visits its own fields.
cDEFINE_TYPE(gcDesiredSurfaceProperty, cBase, 3333617883u, "Desired Surface Property", nullptr, nullptr, 4, 0);

// --- Scoreboards -----------------------------------------------------------------------------

void gcDesiredScoreboard::GetText(char* out) const {
    // With a relationship source out is left untouched, so the caller must have set it beforehand.
    if (m_source) return;
    m_selection.GetText(out, this);
}

// --- Surface properties ----------------------------------------------------------------------

void gcDesiredSurfacePropertyHelper::Get(Pair* out) const {
    out->Empty();
    const int source = m_source;
    cBase* object = nullptr;
    // Stays false for the stored pair, which the SetOwner call below would otherwise overwrite.
    bool took = false;
    if (source == 1) {
        *out = m_property;
    } else if (source >= 2 && source <= 5) {
        const gcEventParams* params = gcEvent::GetCurParams();
        if (params) {
            // Codes 2 to 5 map to indexes 0 to 3, so source 4 reads participant index 2.
            object = params->m_pParticipants[source - 2];
            took = true;
        }
    } else if (source >= 6 && source <= 10) {
        const gcEventStackData* data = gcEvent::GetCurStackData();
        if (data) {
            // Codes 6 to 10 map to indexes 0 to 4, so source 8 reads temp object index 2.
            object = data->m_pTempObjects[source - 6];
            took = true;
        }
    }
    // An event object supplies only a table; the property stays empty unless the pick below
    // chooses one.
    if (took) out->SetOwner(dcast<eSurfacePropertyTable*>(object));
    const eSurfacePropertyTable* table = out->Get();
    // Pick 0 keeps the pair as it is, which for an event object means a table without a property.
    if (m_pick == 0 || !table) return;
    if (m_pick == 1)
        *out = table->Get(0);
    else
        *out = table->Get(table->GetNumProperties() - 1);
}

bool gcDesiredSurfacePropertyHelper::Read(cReadBlock& outer) {
    cReadBlock block(*outer.GetFile(), 2);
    gcReadS8(block, m_source);
    gcReadS8(block, m_pick);
    m_property.Read(block);
    if (block.IsDamaged()) return false;
    // Tests the pair just read, so it must come after m_property.Read. Newer blocks keep source 1
    // even with an empty pair.
    if (block.GetVersion() < 2 && m_source == 1 && m_property.GetHandle().IsNull()) m_source = 0;
    return true;
}

bool gcDesiredSurfacePropertyHelper::ReadHandle(cReadBlock& block, unsigned int version) {
    // The enclosing block's version decides here; the nested block then carries its own.
    if (block.GetVersion() >= version) return Read(block);
    int source = 0;
    block.Read(source);
    m_source = static_cast<signed char>(source);
    m_property.Read(block);
    return !block.IsDamaged();
}

gcDesiredSurfaceProperty& gcDesiredSurfaceProperty::operator=(const gcDesiredSurfaceProperty& other) {
    if (&other == this) return *this;
    m_selection = other.m_selection;
    m_offset = other.m_offset;
    return *this;
}

void gcDesiredSurfaceProperty::AssignCopy(const cBase* source) {
    if (const gcDesiredSurfaceProperty* other = dcast<const gcDesiredSurfaceProperty*>(source)) *this = *other;
}

bool gcDesiredSurfaceProperty::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    // Another version is skipped and reported as a failure, with the selection and offset left as
    // they were.
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    // Kept in separate flags so the offset is read even when the selection fails.
    const bool selection = m_selection.Read(block);
    const bool offset = m_offset.Read(block);
    return selection && offset && !block.IsDamaged();
}

void gcDesiredSurfaceProperty::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                               unsigned int options) {
    // The base visit gets the caller's from, while the references held here are reported as coming
    // from this selector.
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_selection.m_property.GetHandle(), mask, this, callback, user, options);
    m_offset.VisitReferences(mask, this, callback, user, options);
}

void gcDesiredSurfaceProperty::Get(gcDesiredSurfacePropertyHelper::Pair* out) const {
    out->Empty();
    if (m_selection.m_source == 0) return;
    m_selection.Get(out);
    // Without an offset the helper's pair is final, even if it names a table and no property.
    if (m_offset.IsEmpty()) return;
    const eSurfacePropertyTable* table = out->Get();
    if (!table || out->GetSubHandle().IsNull()) return;
    const int k = gcTruncate(m_offset.Evaluate());
    // A negative offset empties the pair; it does not step backwards.
    if (k < 0) {
        out->Empty();
        return;
    }
    *out = table->GetSubObjectHandle(out->GetSubHandle(), k);
    // Moving past the end can leave a table with no property. From property 2 of a table of five,
    // offset 2 gives property 4, while offset 3 ends here and the whole pair is emptied.
    if (out->GetSubHandle().IsNull()) out->Empty();
}
