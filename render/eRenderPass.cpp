// Render passes: registration and copying.
#include "render/eRenderPass.h"

cDEFINE_TYPE(eRenderPass, cObject, 703807834u, "Render Pass", "RenderPasses", "rps", 4, cType::kExternal | 0x4u);

eRenderPass::eRenderPass(cBase* owner) : cObject(owner) {}

eRenderPass::~eRenderPass() {}

void eRenderPass::AssignCopy(const cBase* source) {
    if (const eRenderPass* other = dcast<const eRenderPass*>(source)) {
        cObject::operator=(*other);
        m_nIndex = other->m_nIndex;
    }
}
