// Geometry, sound and rumble configs of entity templates: their blocks.
#include "entity/gcEntityConfigs.h"

#include <cstdio>
#include <cstring>

#include "audio/eSoundEffect.h"
#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "math/mBlockForms.h"
#include "scene/eGeomTemplate.h"

cDEFINE_TYPE(gcEntityGeomConfig, cBase, 160, "Generic SubGeom", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcEntitySoundConfig, cBase, 161, "Entity Sound Config", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcEntityRumbleConfig, cBase, 162, "Entity Rumble Config", nullptr, nullptr, 4, 0);

namespace {

// The buffer size is not passed, so the caller must supply enough room for the object's name.
void NameOrNone(const cObject* object, char* out) {
    if (object)
        object->GetName(out);
    else
        std::strcpy(out, "<none>");
}

}  // namespace

bool gcEntityGeomConfig::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 3);
    const unsigned int version = block.GetVersion();
    // Unknown versions are skipped whole and leave the config unchanged.
    if (version < 2 || version > 3) {
        block.Skip();
        return false;
    }
    m_geomTemplate.Read(block);
    m_attachNode.Read(block);
    // Node names are kept in lower case, however the file spells them.
    m_attachNode.ToLower();
    int delay = 0;
    block.Read(delay);
    m_attachDelay = delay;
    block.Read(m_offset);
    block.Read(m_rotation);
    // A version 2 block has no scale, so m_scale keeps the value it had.
    if (version >= 3) block.Read(m_scale);
    block.Read(m_bControllable);
    // The fields are assigned as they are read, so a damaged block returns false with some of them
    // possibly changed.
    return !block.IsDamaged();
}

// The caller's buffer must hold 64 characters. Longer text is cut: the suffix takes 15, so a
// controllable geometry shows at most 48 characters of its name in full before the suffix loses
// its end.
void gcEntityGeomConfig::GetName(char* out) const {
    char name[64];
    NameOrNone(m_geomTemplate.Get(), name);
    if (m_bControllable)
        std::snprintf(out, 64, "%s [Controllable]", name);
    else
        std::snprintf(out, 64, "%s", name);
}

void gcEntityGeomConfig::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                         void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    // The template handle is the only reference this class adds to the base's; the attach node is
    // a name.
    cVisitReference(m_geomTemplate, mask, this, callback, user, options);
}

void gcEntityGeomConfig::AssignCopy(const cBase* source) {
    const gcEntityGeomConfig* o = dcast<const gcEntityGeomConfig*>(source);
    // A source of another type is ignored.
    if (!o) return;
    m_geomTemplate = o->m_geomTemplate;
    m_attachNode = o->m_attachNode;
    m_attachDelay = o->m_attachDelay;
    m_offset = o->m_offset;
    m_rotation = o->m_rotation;
    m_scale = o->m_scale;
    m_bControllable = o->m_bControllable;
}

bool gcEntitySoundConfig::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 4);
    const unsigned int version = block.GetVersion();
    if (version < 2 || version > 4) {
        block.Skip();
        return false;
    }
    // Version 2 holds a reference that is read past and dropped, version 3 holds none, and only
    // version 4 fills m_soundEffect.
    if (version == 2)
        cHandle::SkipRead(block, pool);
    else if (version == 4)
        m_soundEffect.Read(block);
    m_soundNode.Read(block);
    m_soundNode.ToLower();
    int delay = 0;
    // The delay follows the same pattern: absent in version 3, read but not kept in version 2,
    // stored in version 4. It must still be read in version 2, or the flags after it would be
    // taken from the wrong place.
    if (version != 3) block.Read(delay);
    if (version == 4) m_playDelay = delay;
    block.Read(m_nSoundFlags);
    return !block.IsDamaged();
}

// Writes straight into the caller's buffer with no length limit, unlike the geometry config's
// form.
void gcEntitySoundConfig::GetName(char* out) const { NameOrNone(m_soundEffect.Get(), out); }

void gcEntitySoundConfig::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                          void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_soundEffect, mask, this, callback, user, options);
}

void gcEntitySoundConfig::AssignCopy(const cBase* source) {
    const gcEntitySoundConfig* o = dcast<const gcEntitySoundConfig*>(source);
    if (!o) return;
    m_soundEffect = o->m_soundEffect;
    m_soundNode = o->m_soundNode;
    m_playDelay = o->m_playDelay;
    m_nSoundFlags = o->m_nSoundFlags;
}

bool gcEntityRumbleConfig::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    // Both times are stored as whole numbers and go through locals before they become the members'
    // own type. Start comes before duration in the block.
    int start = 0, duration = 0;
    block.Read(start);
    block.Read(duration);
    m_rumbleStart = start;
    m_rumbleDuration = duration;
    block.Read(m_fRumbleRange);
    block.Read(m_fControllerStrength);
    block.Read(m_fCameraShake);
    return !block.IsDamaged();
}

void gcEntityRumbleConfig::AssignCopy(const cBase* source) {
    // As in the other configs, a source of another type leaves this one unchanged.
    const gcEntityRumbleConfig* o = dcast<const gcEntityRumbleConfig*>(source);
    if (!o) return;
    m_rumbleStart = o->m_rumbleStart;
    m_rumbleDuration = o->m_rumbleDuration;
    m_fRumbleRange = o->m_fRumbleRange;
    m_fControllerStrength = o->m_fControllerStrength;
    m_fCameraShake = o->m_fCameraShake;
}
