// Render passes: registration, reading, numbering from the configuration and copying.
#include "render/eRenderPass.h"

#include "core/cBlockReaders.h"
#include "render/eRendererConfig.h"

// Loads, copies and numbers render passes. Read takes the base object and the switches from the
// file and then calls Reset, which settles the number of switches and, for a pass without an
// index, looks up its GUID in eRendererConfig's list.
cDEFINE_TYPE(eRenderPass, cObject, 703807834u, "Render Pass", "RenderPasses", "rps", 4, cType::kExternal | 0x4u);
cDEFINE_TYPE(eRenderPassGroup, cGroup, 740828979u, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eRenderPass::Type()));

eRenderPass::eRenderPass(cBase* owner) : cObject(owner) {}

eRenderPass::~eRenderPass() {}

void eRenderPass::AssignCopy(const cBase* source) {
    if (const eRenderPass* other = dcast<const eRenderPass*>(source)) {
        cObject::operator=(*other);
        m_switches = other->m_switches;
        // The copy takes the index too, so a later Reset leaves early instead of searching, unless
        // it is -1.
        m_nIndex = other->m_nIndex;
    }
}

bool eRenderPass::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    if (version >= 2) block.Read(m_switches);
    if (block.IsDamaged()) return false;
    Reset(pool, false);
    return true;
}

void eRenderPass::Reset(cMemPool*, bool) {
    m_switches.SetSize(kNumSwitches, false);
    if (m_nIndex >= 0) return;
    // The configuration numbers its own passes; a pass loaded elsewhere takes the
    // number of its namesake there.
    if (const eRendererConfig* config = eRendererConfig::s_pRendererConfig) {
        for (int i = 0; i < config->m_renderPasses.GetSize(); ++i) {
            const eRenderPass* p = config->m_renderPasses[i].Get();
            // Passing over itself matters: an unnumbered pass in the list would otherwise match
            // its own GUID and keep -1.
            if (p && p != this && p->GetGUID() == GetGUID()) {
                m_nIndex = p->GetIndex();
                return;
            }
        }
    }
}
