// Fluid volumes: registration, their blocks and deep copies.
#include "scene/eFluidVolume.h"

#include "core/cReadBlock.h"
#include "scene/eBspTree.h"

// Loads and copies a fluid region made of one owned BSP tree and two floats. Read takes the
// current block, while ReadOld takes the older layouts nested in another block; every replacement
// of the tree outside ReadBase goes through SetVolume, which deletes the previous one.
cDEFINE_TYPE(eFluidVolume, cBase, 603, "FluidVolume", nullptr, nullptr, 16, 0);

eFluidVolume::eFluidVolume(cBase* owner) : cBase(owner) {}

eFluidVolume::~eFluidVolume() { delete m_pVolume; }

void eFluidVolume::SetVolume(eBspTree* volume) {
    // Setting the same tree again must not delete it and keep the pointer.
    if (volume == m_pVolume) return;
    delete m_pVolume;
    m_pVolume = volume;
}

bool eFluidVolume::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    block.ReadBase(pool, this, m_pVolume);
    block.Read(m_fDensityScale);
    block.Read(m_fDrag);
    return !block.IsDamaged();
}

bool eFluidVolume::ReadOld(cReadBlock& outer) {
    cReadBlock block(*outer.GetFile(), 3);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 3) {
        block.Skip();
        return false;
    }
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    bool ok = true;
    if (version == 3) {
        block.ReadBase(pool, this, m_pVolume);
    } else {
        eBspTree* tree = static_cast<eBspTree*>(eBspTree::New(pool, this));
        // Owned before it is read, so a tree that fails halfway is still deleted with this volume.
        SetVolume(tree);
        ok = tree && tree->ReadOld(block);
    }
    block.Read(m_fDensityScale);
    block.Read(m_fDrag);
    if (version == 1) {
        float dropped = 0.0f;
        // Read only to move past it.
        block.Read(dropped);
    }
    if (!ok) block.Skip();
    return ok && !block.IsDamaged();
}

void eFluidVolume::AssignCopy(const cBase* source) {
    const eFluidVolume* s = dcast<const eFluidVolume*>(source);
    if (s == this) return;
    if (!s) {
        SetVolume(nullptr);
        return;
    }
    eBspTree* copy = nullptr;
    if (s->m_pVolume) {
        copy = static_cast<eBspTree*>(eBspTree::New(cMemPool::GetPoolFromPtr(this), this));
        if (copy) copy->AssignCopy(s->m_pVolume);
    }
    // The copy is complete before the old tree goes. If none could be made, the volume ends up
    // null.
    SetVolume(copy);
    m_fDensityScale = s->m_fDensityScale;
    m_fDrag = s->m_fDrag;
}
