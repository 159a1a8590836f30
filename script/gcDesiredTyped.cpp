// The typed selectors: registrations, the entity-template selector, the scoreboard's
// text, and the camera and surface-property selectors.
#include "script/gcDesiredTyped.h"

#include <cstring>

#include "core/cReferenceVisitor.h"
#include "game/gcCamera.h"
#include "game/gcPlayer.h"
#include "script/gcEvent.h"
#include "script/gcScriptUtil.h"
#include "ui/gcViewport.h"

cDEFINE_TYPE(gcDesiredCinematic, gcDesiredObject, 2084680974u, "Desired Cinematic", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredEntityAnimation, gcDesiredObject, 511, "Desired EntityAnimation", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredEntityAttack, gcDesiredObject, 463, "Desired EntityAttack", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredEntityTemplate, gcDesiredObject, 422, "Desired EntityTemplate", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredEnvironment, gcDesiredObject, 2855690305u, "Desired Environment", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredExternalCinematic, gcDesiredObject, 3852194439u, "Desired ExternalCinematic", nullptr, nullptr,
             4, 0);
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
cDEFINE_TYPE(gcDesiredTimer, gcDesiredObject, 303, "Desired Timer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredTrigger, gcDesiredObject, 302, "Desired Trigger", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredUIAnimation, gcDesiredObject, 2050151561u, "Desired UIAnimation", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredUITemplate, gcDesiredObject, 365, "Desired UITemplate", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredEnumeration, gcDesiredObject, 705, "Desired Enumeration", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredCamera, cBase, 166, "Desired Camera", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredSurfaceProperty, cBase, 3333617883u, "Desired Surface Property", nullptr, nullptr, 4, 0);

// --- Scoreboards -----------------------------------------------------------------------------

void gcDesiredScoreboard::GetText(char* out) const {
    if (m_source) return;
    m_selection.GetText(out, this);
}

// --- Entity templates ------------------------------------------------------------------------

gcDesiredEntityTemplate& gcDesiredEntityTemplate::operator=(const gcDesiredEntityTemplate& other) {
    if (&other == this) return *this;
    CopyFamily(&other);
    m_entity = other.m_entity;
    return *this;
}

void gcDesiredEntityTemplate::AssignCopy(const cBase* source) {
    if (const gcDesiredEntityTemplate* other = dcast<const gcDesiredEntityTemplate*>(source)) *this = *other;
}

bool gcDesiredEntityTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!ReadSelectorBlock(block, 2, 2, file, pool)) return false;
    const bool selection = m_selection.Read(block);
    const bool entity = m_entity.Read(block);
    return selection && entity && !block.IsDamaged();
}

void gcDesiredEntityTemplate::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                              unsigned int options) {
    gcDesiredFamilyT::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_entity.Get(), mask, this, callback, user, options);
}

gcEntityTemplate* gcDesiredEntityTemplate::Get(bool validate) const {
    // The entity selector goes first, even before a relationship source.
    if (const gcDesiredEntity* selector = m_entity.Get()) {
        const gcEntity* entity = selector->Get(true);
        return entity ? entity->GetTemplate() : nullptr;
    }
    return static_cast<gcEntityTemplate*>(gcDesiredFamilyT::Get(gcEntityTemplate::Type(), validate));
}

bool gcDesiredEntityTemplate::HasRelationship(const gcEnumEntryPair& entry, bool exact) const {
    const gcEntityTemplate* t = Get(true);
    if (!t || !t->HasRelationshipSet(entry.GetHandle())) return false;
    if (!exact) return true;
    int set = -1;
    int slot = -1;
    t->FindRelationshipSet(entry, true, &set, &slot);
    // The slot must lie inside the defaults the template holds, and name a loaded object.
    if (slot < 0 || slot >= t->GetDefaults().GetNumSlots(set)) return false;
    return t->GetRelationship(set, slot) != nullptr;
}

bool gcDesiredEntityTemplate::HasCategory(const gcEnumEntryPair& category) const {
    const gcEntityTemplate* t = Get(true);
    return t && t->HasCategory(category);
}

int gcDesiredEntityTemplate::GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const {
    const gcEntityTemplate* t = Get(true);
    return t ? t->GetRelationships(set, max, out) : 0;
}

// --- Cameras ---------------------------------------------------------------------------------

gcDesiredCamera& gcDesiredCamera::operator=(const gcDesiredCamera& other) {
    if (&other == this) return *this;
    m_nMode = other.m_nMode;
    m_entity = other.m_entity;
    return *this;
}

void gcDesiredCamera::AssignCopy(const cBase* source) {
    if (const gcDesiredCamera* other = dcast<const gcDesiredCamera*>(source)) *this = *other;
}

bool gcDesiredCamera::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    block.Read(m_nMode);
    const bool entity = m_entity.Read(file, pool);
    return entity && !block.IsDamaged();
}

void gcDesiredCamera::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
}

namespace {

gcCamera* ViewportCamera(int index) {
    gcViewport* viewport = gcViewport::Get(index);
    return viewport ? &viewport->GetCamera() : nullptr;
}

}  // namespace

gcCamera* gcDesiredCamera::Get(bool validate) const {
    // Modes 1 to 8: viewport 0 (twice), 1, 2, 3, the current camera, 4 and 5.
    static constexpr int kViewportOfMode[] = {-1, 0, 0, 1, 2, 3, -1, 4, 5};
    if (m_nMode == kCurrent) return gcCamera::s_pCurCamera;
    if (m_nMode >= 1 && m_nMode <= 8) return ViewportCamera(kViewportOfMode[m_nMode]);
    if (m_nMode != kEntity) return nullptr;
    const gcEntity* entity = m_entity.Get(true);
    if (!entity || !entity->IsLocallyControlled()) return nullptr;
    return GetFromEntity(entity, validate);
}

gcCamera* gcDesiredCamera::GetFromEntity(const gcEntity* entity, bool) {
    if (!entity) return nullptr;
    for (int i = 0; i < gcViewport::kNumViewports; ++i) {
        gcCamera* camera = ViewportCamera(i);
        if (camera && camera->GetEntity() == entity) return camera;
    }
    if (const gcPlayer* player = gcPlayer::Get(entity->GetPlayerIndex()))
        if (gcCamera* camera = player->GetCamera()) return camera;
    gcViewport* viewport = gcViewport::GetFromEntity(entity);
    return viewport ? &viewport->GetCamera() : nullptr;
}

// --- Surface properties ----------------------------------------------------------------------

void gcDesiredSurfacePropertyHelper::Get(Pair* out) const {
    out->Empty();
    const int source = m_source;
    cBase* object = nullptr;
    bool took = false;
    if (source == 1) {
        *out = m_property;
    } else if (source >= 2 && source <= 5) {
        const gcEventParams* params = gcEvent::GetCurParams();
        if (params) {
            object = params->m_pParticipants[source - 2];
            took = true;
        }
    } else if (source >= 6 && source <= 10) {
        const gcEventStackData* data = gcEvent::GetCurStackData();
        if (data) {
            object = data->m_pTempObjects[source - 6];
            took = true;
        }
    }
    if (took) out->SetOwner(dcast<eSurfacePropertyTable*>(object));
    const eSurfacePropertyTable* table = out->Get();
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
    if (block.GetVersion() < 2 && m_source == 1 && m_property.GetHandle().IsNull()) m_source = 0;
    return true;
}

bool gcDesiredSurfacePropertyHelper::ReadHandle(cReadBlock& block, unsigned int version) {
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
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    const bool selection = m_selection.Read(block);
    const bool offset = m_offset.Read(block);
    return selection && offset && !block.IsDamaged();
}

void gcDesiredSurfaceProperty::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                               unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_selection.m_property.GetHandle(), mask, this, callback, user, options);
    m_offset.VisitReferences(mask, this, callback, user, options);
}

void gcDesiredSurfaceProperty::Get(gcDesiredSurfacePropertyHelper::Pair* out) const {
    out->Empty();
    if (m_selection.m_source == 0) return;
    m_selection.Get(out);
    if (m_offset.IsEmpty()) return;
    const eSurfacePropertyTable* table = out->Get();
    if (!table || out->GetSubHandle().IsNull()) return;
    const int k = gcTruncate(m_offset.Evaluate());
    if (k < 0) {
        out->Empty();
        return;
    }
    *out = table->GetSubObjectHandle(out->GetSubHandle(), k);
    if (out->GetSubHandle().IsNull()) out->Empty();
}
