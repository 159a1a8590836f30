// The occlusion geom: registration, reading and copies.
#include "scene/eOcclusionGeom.h"

#include "core/cReadBlock.h"
#include "render/eMaterial.h"
#include "render/eRendererConfig.h"

// Draws the occluders in two steps that share m_cullFrustum. Cull queues one draw info with the
// configured occlusion material and keeps the frustum; Draw later passes that frustum to the draw
// context, so it uses the one from the latest Cull that queued something.
cDEFINE_TYPE(eOcclusionGeom, eStaticGeom, 3489653364u, "OcclusionGeom", nullptr, nullptr, 16, 0);

eOcclusionGeom::eOcclusionGeom(cBase* owner) : eStaticGeom(owner) {}

eOcclusionGeom::~eOcclusionGeom() {}

void eOcclusionGeom::AssignCopy(const cBase* source) {
    // A source of another type leaves this geom unchanged.
    if (const eOcclusionGeom* other = dcast<const eOcclusionGeom*>(source)) {
        eGeom::operator=(*other);
        m_cullFrustum = other->m_cullFrustum;
    }
}

bool eOcclusionGeom::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eStaticGeom::Read(file, pool)) {
        // Moves the file past the rest of the block, so the caller can go on with what follows.
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void eOcclusionGeom::Cull(eDrawContext& dc, const eCamera&, unsigned int, const eViewport&, const mFrustum& frustum,
                          unsigned int, unsigned int) const {
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    const eMaterial* material = config ? config->m_specialMaterials[eRendererConfig::kOcclusionMaterial].Get() : nullptr;
    // Without a configuration or material nothing is queued, and the earlier frustum stays.
    if (!material) return;
    dc.AddInfo(material, 0, 0, material->GetCullFlags(), 0, this, 0, nullptr, 0.0f, 1.0f, eDrawContext::kClipInside);
    m_cullFrustum = frustum;
}

void eOcclusionGeom::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo&,
                          const eDrawContext::eState& state) const {
    dc.RenderOcclusionTriangles(camera, m_cullFrustum, false, state);
}
