// The members of skies that reach geom templates and geoms: reading the template
// handle, making, marking and scaling the geom, and culling it. Kept with the geoms.
#include "core/cBlockReaders.h"
#include "math/mBlockForms.h"
#include "math/mFrustum.h"
#include "render/eSky.h"
#include "scene/eGeom.h"
#include "scene/eGeomTemplate.h"

// Ties a sky to the geom that draws it: Read loads the template handle and scale and then calls
// Reset, which makes or resets the geom, and Cull hands its view on to it. The sky owns m_pGeom
// and deletes it; it can be null, so Reset and Cull test it first.
eSky::~eSky() {
    delete m_pGeom;
    m_pGeom = nullptr;
}

void eSky::Reset(cMemPool* pool, bool) {
    eGeomTemplate::CreateAndResetInstance(pool, this, m_geomTemplate.Get(), &m_pGeom);
    if (!m_pGeom) return;
    // Under this mark a static model is culled around the camera's position, so moving the camera
    // brings the sky no nearer. Culling reads the mark from the draw state, hence the copy below.
    m_pGeom->SetGeomFlagsOnOff(eGeom::kStaticModelMark, 0);
    m_pGeom->SetScale(m_fScale, eGeom::kScaleAxes);
    m_pGeom->CopyUpdateToDrawState();
}

void eSky::Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
                const mFrustum& frustum) const {
    if (m_pGeom) m_pGeom->Cull(dc, camera, cullId, viewport, frustum, mFrustum::kVisible, 1);
}

bool eSky::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    if (block.GetVersion() != kVersion || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_geomTemplate.Read(block, pool);
    block.Read(m_fScale);
    if (block.IsDamaged()) return false;
    Reset(pool, false);
    return true;
}

bool eSkyGeomTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    if (block.GetVersion() != kVersion) {
        block.Skip();
        return false;
    }
    m_geomTemplate.Read(block, pool);
    block.Read(m_bFlag);
    block.Read(m_offset);
    for (float& v : m_fValues) block.Read(v);
    return !block.IsDamaged();
}

