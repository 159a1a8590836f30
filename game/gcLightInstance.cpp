// Light instances of the game: the current and the older data layouts, and the state
// kept with the region.
#include "game/gcLightInstance.h"

#include "core/cReadBlock.h"
#include "core/cStream.h"
#include "effects/eLight.h"
#include "entity/gcReplicationVisitor.h"
#include "math/eGraphObject.h"
#include "math/mBlockForms.h"
#include "render/eTexture.h"

// Restores a placed light from its data block and passes its running state through replication
// streams. Read hands a current block to the base class and an older one to ReadOldLayout, which
// fills the same fields one by one; either way the light is reset only once the block proves
// undamaged. Replicate writes or reads the on/off flag and then the light's own state, in the same
// order both ways.
cDEFINE_TYPE(gcLightInstance, eLightInstance, 636, "Light", "Lights", "lte", 4, cType::kExternal);

bool gcLightInstance::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > kVersion) {
        block.Skip();
        return false;
    }
    // In an old block only the cObject part goes through its own reader. The base light's reader
    // is bypassed, because its fields lie loose in this block.
    if (version == kVersion) {
        if (!eLightInstance::Read(file, pool)) block.MarkDamaged();
    } else if (!cObject::Read(file, pool)) {
        block.MarkDamaged();
    } else {
        ReadOldLayout(block, file, pool, version);
    }
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    // The old layout calls the base reset by its qualified name because this class's own Reset
    // ignores its argument and always passes true.
    if (version == kVersion)
        Reset(pool, true);
    else
        eLightInstance::Reset(pool, false);
    return true;
}

// The order of these tests is the order of the file, not of the versions, so a line moved here
// misreads every field behind it. A version 3 block, for example, holds the template, the groups,
// the two flags and then what ReadLight takes; fields a version lacks keep the values they had.
void gcLightInstance::ReadOldLayout(cReadBlock& block, cFile& file, cMemPool* pool, unsigned int version) {
    float dropped = 0.0f;
    m_typeTemplate.Read(block);
    if (version >= 12) block.ReadEnum(m_lightType);
    if (version >= 2) {
        block.Read(m_nLightGroups);
        block.Read(m_bInitiallyActive);
    }
    if (version >= 3) block.Read(m_bScriptControllable);
    if (version == 10) {
        // That version kept only whether the light blends on the first layer's top.
        bool blends = false;
        block.Read(blends);
        if (blends) m_blendMode = static_cast<eLightTypeTemplate::eBlendMode>(1);
    }
    if (version >= 11) block.ReadEnum(m_blendMode);
    if (version >= 4) {
        block.Read(m_color);
        // Version 4 alone has an integer before the intensity and three floats after it. They are
        // read and thrown away to bring the position to the next field.
        if (version == 4) {
            int unused = 0;
            block.Read(unused);
        }
        block.Read(m_fIntensity);
        if (version == 4)
            for (int i = 0; i < 3; ++i) block.Read(dropped);
        block.Read(m_fRadius);
    }
    if (version >= 6) block.Read(m_fInnerRadiusFraction);
    if (version >= 9) {
        block.Read(m_fIntensity2);
        block.Read(m_fRadius2);
        block.Read(m_fInnerRadiusFraction2);
    }
    if (version >= 4) {
        block.Read(m_fWidth);
        block.Read(m_fHeight);
        block.Read(m_fConeAngle);
        block.Read(m_bNoSpecular);
        m_texture.Read(block);
    }
    if (version >= 5) {
        m_intensityGraph.Read(block);
        m_colorGraph.Read(block);
    }
    if (version >= 7) block.Read(m_bRandomGraphStart);
    if (version >= 8) {
        block.Read(m_fTexScaleU);
        block.Read(m_fTexScaleV);
    }
    if (!block.IsDamaged()) ReadLight(block, file, pool);
}

void gcLightInstance::AssignCopy(const cBase* source) {
    const gcLightInstance* other = dcast<const gcLightInstance*>(source);
    if (!other || other == this) return;
    // Assigning through the base leaves m_replication alone, so the copy keeps its own replication
    // group.
    eLightInstance::operator=(*other);
}

void gcLightInstance::Replicate(gcReplicationVisitor* visitor) {
    eLight* light = GetLight();
    if (visitor->IsWriteOp()) {
        cOutStream* out = visitor->BeginWrite(&m_replication, kReplicateInterval);
        if (!out) return;
        out->Write(IsActive());
        // Nothing in the stream tells whether a light follows the flag, so the reader needs a
        // light exactly when the writer had one.
        if (light) light->Write(*out);
        visitor->EndWrite();
    } else if (visitor->IsReadOp()) {
        cInStream* in = visitor->BeginRead(&m_replication);
        if (!in) return;
        bool on = false;
        in->Read(on);
        if (light) light->Read(*in);
        Activate(on);
        visitor->EndRead();
    }
}
