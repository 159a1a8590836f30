// Test geoms: registrations and their hooks.
#include "tests/support/TestGeoms.h"

cDEFINE_TYPE(tStaticGeom, eStaticGeom, 0x7E200001u, "Test Static Geom", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(tDynamicGeom, eDynamicGeom, 0x7E200002u, "Test Dynamic Geom", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(tStaticGeomTemplate, eStaticGeomTemplate, 0x7E200003u, "Test Static Geom Template", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tDynamicGeomTemplate, eDynamicGeomTemplate, 0x7E200004u, "Test Dynamic Geom Template", nullptr, nullptr,
             4, 0);

namespace fixture {

GeomHooks& Hooks() {
    static GeomHooks s_hooks;
    return s_hooks;
}

namespace {

void LogDraw(const eGeom& geom, eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
             const eDrawContext::eState& state) {
    Hooks().draws.push_back({&geom, info.index, state.changeFlags, info.scissor});
    if (Hooks().draw) Hooks().draw(geom, dc, camera, info);
}

}  // namespace
}  // namespace fixture

using fixture::Hooks;

void tStaticGeom::AssignCopy(const cBase* source) {
    if (const tStaticGeom* s = dcast<const tStaticGeom*>(source)) eGeom::operator=(*s);
}

void tStaticGeom::Reset(cMemPool* pool, bool flag) {
    eStaticGeom::Reset(pool, flag);
    ++Hooks().resets;
}

void tStaticGeom::Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport&,
                       const mFrustum&, unsigned int clipMask, unsigned int visibility) const {
    if (Hooks().cull) Hooks().cull(*this, dc, camera, cullId, clipMask, visibility);
}

void tStaticGeom::SubCull(eDrawContext& dc, const eCamera& camera, unsigned int, int user2, const eViewport&,
                          const mFrustum&, unsigned int user) const {
    if (Hooks().subCull) Hooks().subCull(*this, dc, camera, user2, user);
}

void tStaticGeom::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                       const eDrawContext::eState& state) const {
    fixture::LogDraw(*this, dc, camera, info, state);
}

void tDynamicGeom::AssignCopy(const cBase* source) {
    if (const tDynamicGeom* s = dcast<const tDynamicGeom*>(source)) eDynamicGeom::operator=(*s);
}

void tDynamicGeom::Reset(cMemPool* pool, bool flag) {
    eDynamicGeom::Reset(pool, flag);
    ++Hooks().resets;
}

void tDynamicGeom::Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport&,
                        const mFrustum&, unsigned int clipMask, unsigned int visibility) const {
    if (Hooks().cull) Hooks().cull(*this, dc, camera, cullId, clipMask, visibility);
}

void tDynamicGeom::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                        const eDrawContext::eState& state) const {
    fixture::LogDraw(*this, dc, camera, info, state);
}

void tStaticGeomTemplate::AssignCopy(const cBase* source) {
    if (const tStaticGeomTemplate* s = dcast<const tStaticGeomTemplate*>(source)) eGeomTemplate::operator=(*s);
}

void tDynamicGeomTemplate::AssignCopy(const cBase* source) {
    if (const tDynamicGeomTemplate* s = dcast<const tDynamicGeomTemplate*>(source)) eGeomTemplate::operator=(*s);
}
