// The dynamic-tree records of the scene: visible geoms (each room's geom tree) and
// occluders (the world's occluder tree), both allocated from "Geom Manager", and
// the stack elements of the walks over them.
#pragma once
#include "core/cMemPoolAllocator.h"
#include "scene/eDynamicAABBTree.h"
#include "scene/eGeom.h"

class eMesh;

// Forwards to the pool "Geom Manager".
class eGeomAllocator : public cMemPoolAllocator<eGeom::s_geomMgrPool> {};

// A geom by its placement: the box around its world placement sphere, or, while it
// has none, a box of size zero at its draw-state position grown by 0.01.
struct eVisibleGeomAABBObject {
    eGeom* geom = nullptr;

    void GetAABB(mBox* box) const;
    static int Compare(const eVisibleGeomAABBObject& a, const eVisibleGeomAABBObject& b) {
        return cRedBlackTreeCompare<eGeom*>::Compare(a.geom, b.geom);
    }
};

// One occluder of a geom's mesh: its box is the geom's occluder volume.
struct eOcclusionAABBObject {
    eGeom* geom = nullptr;
    const eMesh* mesh = nullptr;
    int index = 0;

    void GetAABB(mBox* box) const { geom->GetOccluderVolume(index, box); }
    static int Compare(const eOcclusionAABBObject& a, const eOcclusionAABBObject& b) {
        if (int c = cRedBlackTreeCompare<eGeom*>::Compare(a.geom, b.geom)) return c;
        return a.index < b.index ? -1 : (a.index > b.index ? 1 : 0);
    }
};

using eVisibleGeomAABBTree =
    eDynamicAABBTree<eVisibleGeomAABBObject, eDynamicAABBTreeDefaultNode<eVisibleGeomAABBObject, 64>, eGeomAllocator>;
using eOcclusionAABBTree =
    eDynamicAABBTree<eOcclusionAABBObject, eDynamicAABBTreeDefaultNode<eOcclusionAABBObject, 4>, eGeomAllocator>;

// A node of a room's geom walk: the frustum planes its bounds already passed and
// whether its geoms are tested against the occlusion buffer (1).
struct eVisibleGeomCullStackElem {
    static constexpr int kStackSize = 256;

    eVisibleGeomAABBTree::eNodeIterator node;
    unsigned int clipMask = 0;
    unsigned int occlusionMode = 0;
};

// An entry of the static-model visibility-tree walk: the node index to visit
// first, -1 in the second value for the root entry.
struct eCullStackElem {
    static constexpr int kStackSize = 256;

    int values[4] = {0, 0, 0, 0};
    bool flag = false;
};
