// Environments: registration, reading of every version, copies and reference visits.
#include "render/eEnvironment.h"

#include "core/cBlockReaders.h"
#include "core/cReferenceVisitor.h"
#include "math/mBlockForms.h"
#include "render/eSky.h"
#include "render/eTexture.h"

// The group type below derives its flags from this type, so a change to the flags here can also
// affect the group.
cDEFINE_TYPE(eEnvironment, cObject, 794, "Environment", "Environments", "env", 4, cType::kExternal | 0x4u);
cDEFINE_TYPE(eEnvironmentGroup, cGroup, 795, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eEnvironment::Type()));

// These defaults, with those in the class, stand in for fields that older data lacks. Version 3
// data, for instance, keeps this m_envColor3 and leaves fog off.
eEnvironment::eEnvironment(cBase* owner) : cObject(owner) {
    m_envColor1.SetARGB(0xFF333333u);
    m_envColor2.SetARGB(0xFF333333u);
    m_envColor3.SetARGB(0xFF000000u);
    m_sunColor.SetARGB(0x0FFFF0D0u);
    m_fogColor.SetARGB(0xFFFFFFFFu);
}

eEnvironment::~eEnvironment() {}

// Fields are read in stored order, with version tests marking when each one appeared, so a new
// field needs a higher kVersion and its own test.
bool eEnvironment::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    // The base is read only if the version is in range. On failure the rest of the block is
    // skipped, so the file is left past this object.
    if (version < 1 || version > kVersion || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    if (version >= 3) m_sky.Read(block, pool);
    block.Read(m_envColor1);
    block.Read(m_envColor2);
    if (version >= 4) block.Read(m_envColor3);
    // Before version 7 there was just a yes or no: yes becomes kSunDefault, which is 2, and no
    // becomes kSunNone.
    if (version < 7) {
        bool sun = false;
        block.Read(sun);
        m_sunType = sun ? kSunDefault : kSunNone;
    } else {
        int type = 0;
        block.Read(type);
        m_sunType = static_cast<eSunType>(type);
    }
    block.Read(m_fSunHeading);
    block.Read(m_fSunPitch);
    if (version >= 2) {
        block.Read(m_fSunIntensity);
        block.Read(m_sunColor);
    }
    if (version >= 5) {
        block.Read(m_bFogEnabled);
        block.Read(m_fFogNear);
        block.Read(m_fFogFar);
        block.Read(m_fogColor);
    }
    // Versions 6 and 7 hold a handle here that is no longer kept; it is read past without being
    // stored.
    if (version == 6 || version == 7) cHandle::SkipRead(block, pool);
    if (version >= 9)
        for (cHandleT<eTexture>& texture : m_textures) texture.Read(block, pool);
    // Damage is checked after the fields have been assigned, so a false return can leave the
    // object partly changed.
    if (block.IsDamaged()) return false;
    Reset(pool, false);
    return true;
}

// The base reports with the caller's from, the handles here with this object as the referrer. A
// new handle member must be added here as well as to Read and AssignCopy.
void eEnvironment::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                   unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_sky, mask, this, callback, user, options);
    for (const cHandleT<eTexture>& texture : m_textures) cVisitReference(texture, mask, this, callback, user, options);
}

// A source of another type, a null cast result or the object itself leaves everything unchanged.
// Members are copied by hand, so a new one needs a line here. The handles are copied, not the sky
// or textures they refer to.
void eEnvironment::AssignCopy(const cBase* source) {
    const eEnvironment* other = dcast<const eEnvironment*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_sky = other->m_sky;
    for (int i = 0; i < kNumTextures; ++i) m_textures[i] = other->m_textures[i];
    m_envColor1 = other->m_envColor1;
    m_envColor2 = other->m_envColor2;
    m_envColor3 = other->m_envColor3;
    m_sunType = other->m_sunType;
    m_fSunHeading = other->m_fSunHeading;
    m_fSunPitch = other->m_fSunPitch;
    m_fSunIntensity = other->m_fSunIntensity;
    m_sunColor = other->m_sunColor;
    m_bFogEnabled = other->m_bFogEnabled;
    m_fFogNear = other->m_fFogNear;
    m_fFogFar = other->m_fFogFar;
    m_fogColor = other->m_fogColor;
}
