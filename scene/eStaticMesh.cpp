// Static meshes: the block with its rules for older files, the visibility tree and its
// checks, and the shared records.
#include "scene/eStaticMesh.h"

#include <cmath>

#include "core/cBlockReaders.h"
#include "core/cDynamicMemAllocator.h"
#include "core/cReadBlock.h"
#include "math/mBlockForms.h"

// Loads static meshes and manages the records that copies share. Read takes the base mesh first,
// then PlatformRead and ReadPlatformFields fill the visibility tree, collision shape, triangle
// groups, occluder and vertex data in file order, and IsSound and CheckVisData test the indices
// between these tables before the mesh is accepted. A failed platform read drops whatever it had
// loaded. Drawable data, shape and occluder are held as counted claims, released together by
// PlatformFree, while the tree is copied by value.
cDEFINE_TYPE(eStaticMesh, eMesh, 20, "Static Mesh", nullptr, nullptr, 16, 0);

// A node takes 8 bytes in the file: two 16-bit fields and one 32-bit word.
template <>
struct cBlockForm<eStaticMeshVisNode> : cFixedBlockForm<eStaticMeshVisNode, 8> {};

// --- Tree ----------------------------------------------------------------------------------------

void eStaticMeshVisNode::Read(cReadBlock& block) {
    block.Read(firstGroup);
    block.Read(groupCount);
    block.Read(childWord);
}

bool eStaticMeshVisTree::Read(cReadBlock& block) {
    block.Read(nodes);
    block.Read(nodeBoxes);
    block.Read(groupWords);
    block.Read(groupBoxes);
    return !block.IsDamaged() && IsSound();
}

bool eStaticMeshVisTree::IsSound() const {
    const int n = nodes.GetSize();
    if (nodeBoxes.GetSize() < n) return false;
    if (groupBoxes.GetSize() < groupWords.GetSize()) return false;
    for (int i = 0; i < n; ++i) {
        const eStaticMeshVisNode& node = nodes[i];
        // Both fields are 16 bits wide and are added as int, so the sum cannot wrap: 65535 + 1
        // gives 65536, not 0.
        if (node.firstGroup + node.groupCount > groupWords.GetSize()) return false;
        const int children = ((node.childWord & eStaticMeshVisNode::kFirstChild) ? 1 : 0) +
                             ((node.childWord & eStaticMeshVisNode::kSecondChild) ? 1 : 0);
        // With 3 nodes, a word of 0xC0000001 in node 0 means two children from index 1, and 1 + 2
        // fits. In node 1 the same word is refused, since index 1 does not come after node 1.
        const int first = static_cast<int>(node.childWord & 0xFFFFu);
        // Children come after their parent, so every walk ends.
        if (children && (first <= i || first + children > n)) return false;
    }
    return true;
}

// --- Drawable data -------------------------------------------------------------------------------

eStaticMeshVisData::~eStaticMeshVisData() {
    for (int i = 0; i < lists.GetSize(); ++i) cMemPool::FreeToOwner(lists[i].displayList);
}

const eStaticMeshVisTriList* eStaticMeshVisData::GetList(int node, int i) const {
    if (node < 0 || node >= groups.GetSize() || i < 0) return nullptr;
    const int index = groups[node].firstList + i;
    return index < lists.GetSize() ? &lists[index] : nullptr;
}

// --- eStaticMesh ---------------------------------------------------------------------------------

eStaticMesh::eStaticMesh(cBase* owner) : eMesh(owner) { m_nLightingMode = eMeshConfig::GetStaticLightingMode(); }

eStaticMesh::~eStaticMesh() { PlatformFree(); }

eStaticMesh& eStaticMesh::operator=(const eStaticMesh& source) {
    if (&source == this) return *this;
    eMesh::operator=(source);
    m_tree.nodes = source.m_tree.nodes;
    m_tree.nodeBoxes = source.m_tree.nodeBoxes;
    m_tree.groupWords = source.m_tree.groupWords;
    m_tree.groupBoxes = source.m_tree.groupBoxes;
    // Copies share these three records by taking a claim on each. PlatformFree then drops this
    // mesh's old claims before the pointers are overwritten, or they would leak.
    eStaticMeshVisData* vis = eHoldShared(source.m_pVisData);
    eSharedObject* shape = eHoldShared(source.m_pShape);
    eStaticMeshOccluder* occluder = eHoldShared(source.m_pOccluder);
    PlatformFree();
    m_pVisData = vis;
    m_pShape = shape;
    m_pOccluder = occluder;
    m_bFixedRoom = source.m_bFixedRoom;
    return *this;
}

void eStaticMesh::AssignCopy(const cBase* source) {
    if (const eStaticMesh* mesh = dcast<const eStaticMesh*>(source)) *this = *mesh;
}

void eStaticMesh::PlatformFree() {
    eReleaseShared(m_pVisData);
    eReleaseShared(m_pShape);
    eReleaseShared(m_pOccluder);
}

void eStaticMesh::SetVisData(eStaticMeshVisData* data) {
    // The caller's claim passes to the mesh without a new one being taken. The same pointer is
    // left alone, since releasing it first could free the data about to be kept.
    if (data == m_pVisData) return;
    eReleaseShared(m_pVisData);
    m_pVisData = data;
}

void eStaticMesh::SetCollisionShape(cBase* shape) {
    eReleaseShared(m_pShape);
    if (!shape) return;
    // The shape is wrapped in a counted record so that copies can share it. If no record can be
    // made the shape is deleted, so the caller has given it up either way.
    m_pShape = eNewShared<eSharedObject>(cMemPool::GetPoolFromPtr(this), 0);
    if (m_pShape)
        m_pShape->object = shape;
    else
        delete shape;
}

bool eStaticMesh::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < 7 || version > 11 || !eMesh::Read(file, pool)) {
        block.Skip();
        return false;
    }
    PlatformFree();
    m_tree = eStaticMeshVisTree();
    if (version >= 11) block.Read(m_bFixedRoom);
    bool ok;
    {
        cMemBlockSuspend suspend(pool);
        ok = !block.IsDamaged() && PlatformRead(file, pool);
    }
    if (!ok || block.IsDamaged()) {
        PlatformFree();
        m_tree = eStaticMeshVisTree();
        block.Skip();
        return false;
    }
    // The file holds no box of its own: the root node's stands for the mesh.
    mBox bounds;
    bounds.SetEmpty();
    if (m_tree.nodeBoxes.GetSize() > 0) bounds = m_tree.nodeBoxes[0];
    SetBoundingBox(bounds);
    // Files before version 9 get their origin radius from the farthest corner of the root box: for
    // a box from (-1, -2, -2) to (1, 2, 2) it is sqrt(1 + 4 + 4) = 3. With no boxes it is 0.
    if (version < 9) {
        float farthest = 0.0f;
        if (m_tree.nodeBoxes.GetSize() > 0) {
            const mBox& b = m_tree.nodeBoxes[0];
            for (int corner = 0; corner < 8; ++corner) {
                // Bits 0, 1 and 2 of the corner number pick max or min for x, y and z: corner 5 is
                // max x, min y, max z.
                const mVec3 p((corner & 1) ? b.max.x : b.min.x, (corner & 2) ? b.max.y : b.min.y,
                              (corner & 4) ? b.max.z : b.min.z);
                const float d = std::sqrt(p.Dot(p));
                if (d > farthest) farthest = d;
            }
        }
        SetOriginRadius(farthest);
    }
    if (version < 10) m_nLightingMode = eMeshConfig::GetStaticLightingMode();
    return true;
}

bool eStaticMesh::PlatformRead(cFile& file, cMemPool* pool) {
    cReadBlock block(file);
    if (block.IsDamaged()) return false;
    // A version 0 block is passed over and still counts as success, leaving the mesh without tree,
    // shape or drawable data.
    if (block.GetVersion() < 1) {
        block.Skip();
        return true;
    }
    if (!ReadPlatformFields(block, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

// Fields are read in file order. A false return can leave some records already set; Read then
// clears them through PlatformFree.
bool eStaticMesh::ReadPlatformFields(cReadBlock& block, cMemPool* pool) {
    bool visible = false;
    block.Read(visible);
    if (block.IsDamaged()) return false;
    if (!visible) {
        block.Skip();
        return true;
    }
    if (!m_tree.Read(block)) return false;
    // A shape whose own read refuses it (an index past its tables) is dropped: the
    // mesh then has no collision.
    cBase* shape = nullptr;
    if (block.CreateBase(pool, this, shape) && !shape->Read(*block.GetFile(), pool)) {
        delete shape;
        shape = nullptr;
    }
    SetCollisionShape(shape);
    block.Read(m_boundingSphere);
    if (block.IsDamaged()) return false;

    cMemPool* video = eGetVideoPool(pool);
    if (!video) return false;
    m_pVisData = eNewShared<eStaticMeshVisData>(video, 16);
    if (!m_pVisData) return false;
    int count = 0;
    if (!block.ReadCount(count, 4)) return false;
    if (count > 0 && !m_pVisData->groups.SetSize(count, eStaticMeshVisTriGroup{})) return false;
    for (int i = 0; i < count; ++i) {
        block.Read(m_pVisData->groups[i].firstList);
        block.Read(m_pVisData->groups[i].count);
    }
    bool occluder = false;
    block.Read(occluder);
    if (block.IsDamaged()) return false;
    if (occluder) {
        m_pOccluder = eNewShared<eStaticMeshOccluder>(cMemPool::GetPoolFromPtr(this), 16);
        if (!m_pOccluder) return false;
        m_pOccluder->mesh.Read(block);
        if (block.IsDamaged()) return false;
    }
    if (!ReadVertexData(block, video)) return false;
    // The groups index lists that ReadVertexData fills, so this check waits until both have been
    // read.
    if (!CheckVisData()) return false;
    block.Skip();
    return true;
}

bool eStaticMesh::CheckVisData() const {
    const eStaticMeshVisData& d = *m_pVisData;
    // Without vertex data nothing is drawn, so only present lists are held to their nodes.
    if (d.lists.GetSize() == 0) return true;
    const int nodes = m_tree.nodes.GetSize();
    if (d.groups.GetSize() < nodes) return false;
    for (int i = 0; i < d.groups.GetSize(); ++i) {
        const int end = d.groups[i].firstList + d.groups[i].count;
        if (end > d.lists.GetSize()) return false;
        // Draw entries count up to the tree node's groupCount, which can differ from this record's
        // own count, so both ends are checked: firstList 10 with groupCount 4 needs 14 lists.
        if (i < nodes && d.groups[i].firstList + m_tree.nodes[i].groupCount > d.lists.GetSize()) return false;
    }
    return true;
}
