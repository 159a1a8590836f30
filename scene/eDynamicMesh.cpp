// Dynamic meshes: the mesh records, the dynamic block with its skeleton checks, the
// derived tables, node lookups and the skinning arithmetic.
#include "scene/eDynamicMesh.h"

#include "core/cDynamicMemAllocator.h"
#include "core/cReadBlock.h"

// Loads a dynamic mesh from nested blocks and answers queries about its skeleton. Read takes the
// base mesh, empties the old dynamic part and calls PlatformRead, which reads the skeleton first
// because the drawable data is checked against its bone count. Reset then derives the per-state
// tables, so it must follow the drawable data. That data is one shared record, held again by
// operator= and let go by PlatformFree. Skin is static: it works on the arrays it is given and
// writes vertices in the order it reads them.
cDEFINE_TYPE(eDynamicMesh, eMesh, 28, "Dynamic Mesh", nullptr, nullptr, 16, 0);

// The stored sizes of the records, so that a count the block cannot hold is refused
// before anything is allocated.
template <>
struct cBlockForm<eDynamicMeshNode> : cFixedBlockForm<eDynamicMeshNode, 96> {};
// A frame takes 48 bytes, so the 96 of a node are a 4-byte parent, the frame and 44 for the name.
template <>
struct cBlockForm<eDynamicMeshBone> : cFixedBlockForm<eDynamicMeshBone, 48> {};
template <>
struct cBlockForm<eDynamicMeshLookAt> : cFixedBlockForm<eDynamicMeshLookAt, 132> {};
// A minimum, since the chains vary in length: name 44, frame 48, spare 4 and two 4-byte counts of
// empty chains make 104.
template <>
struct cBlockForm<eDynamicMeshIkControl> : cFixedBlockForm<eDynamicMeshIkControl, 104> {};
template <>
struct cBlockForm<eDynamicMeshIkJoint> : cFixedBlockForm<eDynamicMeshIkJoint, 177> {};

// The collision shape's type (the collision subsystem registers it).
constexpr unsigned int kShapeTypeId = 551;

// The type is looked up on each call, so it need only be registered by the time a mesh is read.
bool eDynamicMeshShapeArray::Read(cReadBlock& block) {
    return cBaseArray::Read(block, cType::GetTypeFromId(kShapeTypeId));
}

// --- Records -------------------------------------------------------------------------------------

void eDynamicMeshNode::Read(cReadBlock& block) {
    block.Read(parent);
    block.Read(nodeToParent);
    name.Read(block);
    // GetNodeIndex compares names exactly, so the case is settled once here.
    name.ToLower();
}

void eDynamicMeshLookAt::Read(cReadBlock& block) {
    name.Read(block);
    block.Read(node);
    block.Read(frame);
    block.Read(restBasis);
    name.ToLower();
}

void eDynamicMeshIkControl::Read(cReadBlock& block) {
    name.Read(block);
    block.Read(effector);
    block.Read(spare);
    block.Read(chainNodes);
    block.Read(chainJoints);
    name.ToLower();
}

void eDynamicMeshIkJoint::Read(cReadBlock& block) {
    name.Read(block);
    block.Read(type);
    block.Read(jointFrame);
    block.Read(childFrame);
    block.Read(spare[0]);
    block.Read(spare[1]);
    block.Read(lowLimits);
    block.Read(highLimits);
    block.Read(spareFlag);
    name.ToLower();
}

// The fields are read in the order of the 16-byte layout, with the bone bytes between the others.
// Weights and bone 3 stay single bytes, so GetRunLength can put them together the same way on a
// processor of either byte order.
void eDynamicMeshSkinVertex::Read(cReadBlock& block) {
    block.Read(3, position);
    block.Read(bone0);
    block.Read(bone1);
    unsigned char n[3] = {0, 0, 0};
    block.Read(3, n);
    // The bytes are read unsigned and reinterpreted: 192 becomes -64, which is -1.0 in units of
    // 64.
    for (int i = 0; i < 3; ++i) normal[i] = static_cast<int8_t>(n[i]);
    block.Read(bone2);
    block.Read(3, weights);
    block.Read(bone3);
}

// --- eDynamicMesh --------------------------------------------------------------------------------

eDynamicMesh::eDynamicMesh(cBase* owner) : eMesh(owner), m_joints(this), m_shapes(this) {
    m_nLightingMode = eMeshConfig::GetDynamicLightingMode();
    // Ten fractional bits: 1.5 is stored as 1536, and a signed 16-bit value spans -32 to just
    // under 32 units. The two factors must stay reciprocal.
    m_fPositionScale = 1024.0f;
    m_fPositionInvScale = 1.0f / 1024.0f;
    m_lodDistances.SetSize(kNumLODs, 0.0f);
}

eDynamicMesh::~eDynamicMesh() { Free(); }

eDynamicMesh& eDynamicMesh::operator=(const eDynamicMesh& source) {
    if (&source == this) return *this;
    eMesh::operator=(source);
    m_nFirstBoneNode = source.m_nFirstBoneNode;
    m_nOccluders = source.m_nOccluders;
    m_nFirstOccluderNode = source.m_nFirstOccluderNode;
    m_spare[0] = source.m_spare[0];
    m_spare[1] = source.m_spare[1];
    m_nStates = source.m_nStates;
    m_nodes = source.m_nodes;
    m_nodeOrder = source.m_nodeOrder;
    m_bones = source.m_bones;
    m_lookAts = source.m_lookAts;
    m_ikControls = source.m_ikControls;
    m_ikJoints = source.m_ikJoints;
    m_joints = source.m_joints;
    m_shapes = source.m_shapes;
    m_occluders = source.m_occluders;
    m_thresholds = source.m_thresholds;
    m_lodDistances = source.m_lodDistances;
    m_hasObjects = source.m_hasObjects;
    m_hasSkins = source.m_hasSkins;
    // The source's record is held before our own is let go. When both meshes already share one
    // record, the other order could drop its last hold and free it.
    eDynamicMeshVisData* vis = eHoldShared(source.m_pVisData);
    PlatformFree();
    m_pVisData = vis;
    return *this;
}

void eDynamicMesh::AssignCopy(const cBase* source) {
    if (const eDynamicMesh* mesh = dcast<const eDynamicMesh*>(source)) *this = *mesh;
}

void eDynamicMesh::CopyEditableValuesFrom(const eMesh*) {}

// The LOD distances are left alone, so GetLODDistance still has its entries afterwards. The state
// count and the first-node fields also keep their values until the next Read.
void eDynamicMesh::Free() {
    m_occluders.RemoveAll();
    m_joints.RemoveAll();
    m_shapes.RemoveAll();
    m_ikJoints.RemoveAll();
    m_ikControls.RemoveAll();
    m_lookAts.RemoveAll();
    m_nodes.RemoveAll();
    m_nodeOrder.RemoveAll();
    m_bones.RemoveAll();
    m_hasObjects.RemoveAll();
    m_hasSkins.RemoveAll();
    m_thresholds.RemoveAll();
    m_nOccluders = 0;
    PlatformFree();
}

void eDynamicMesh::PlatformFree() { eReleaseShared(m_pVisData); }

// A bad version or a failed base mesh leaves the dynamic part as it was, while a failure further
// on empties it. Either way the block is skipped, so the file stands at the next one.
bool eDynamicMesh::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < 9 || version > 12 || !eMesh::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // This must come before the thresholds are read, because Free empties them too.
    Free();
    if (version < 10) m_nLightingMode = eMeshConfig::GetDynamicLightingMode();
    if (version >= 11) block.Read(m_thresholds);
    if (version < 12) m_bShownInSpecialViews = false;
    bool ok;
    {
        // The inner braces end the suspension before Free or Reset runs.
        cMemBlockSuspend suspend(pool);
        ok = !block.IsDamaged() && PlatformRead(file, pool);
    }
    if (!ok || block.IsDamaged()) {
        Free();
        block.Skip();
        return false;
    }
    Reset(pool, false);
    return true;
}

bool eDynamicMesh::PlatformRead(cFile& file, cMemPool* pool) {
    cReadBlock block(file);
    if (block.IsDamaged()) return false;
    // Version 0 carries no dynamic part: the block is skipped and the read succeeds with the
    // arrays still empty.
    if (block.GetVersion() < 1) {
        block.Skip();
        return true;
    }
    if (!ReadSkeleton(block)) {
        block.Skip();
        return false;
    }
    block.Read(m_boundingSphere);
    block.Read(m_boundingBox);
    if (block.IsDamaged() || !ReadVisData(block, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

bool eDynamicMesh::ReadSkeleton(cReadBlock& block) {
    block.Read(m_nFirstBoneNode);
    block.Read(m_nOccluders);
    block.Read(m_nFirstOccluderNode);
    block.Read(m_spare[0]);
    block.Read(m_spare[1]);
    // More nodes than the evaluation's key buffers hold are refused before reading.
    int count = 0;
    // ReadCount refuses a count that the rest of the block could not hold at 96 bytes a node, and
    // the second test keeps to the 125 nodes the evaluation can take.
    if (!block.ReadCount(count, cBlockForm<eDynamicMeshNode>::MinSize(block)) || count > kMaxNodes) return false;
    if (count > 0 && !m_nodes.SetSize(count, eDynamicMeshNode{})) return false;
    // An empty array has no element 0 to point at, hence the null.
    block.Read(count, count > 0 ? &m_nodes[0] : nullptr);
    block.Read(m_nodeOrder);
    block.Read(m_bones);
    block.Read(m_lookAts);
    block.Read(m_ikControls);
    block.Read(m_ikJoints);
    m_shapes.Read(block);
    m_joints.Read(block);
    block.Read(m_occluders);
    // The tables are checked only after everything has been read, since bones and occluders are
    // compared with the node count.
    return !block.IsDamaged() && CheckSkeleton();
}

// Look-at nodes and IK chain indices are not among the values tested, so code that follows them
// has to test them itself, as RefreshPropertyNames does.
bool eDynamicMesh::CheckSkeleton() const {
    const int n = m_nodes.GetSize();
    for (int i = 0; i < n; ++i) {
        const int parent = m_nodes[i].parent;
        if (parent < -1 || parent >= n) return false;
        // Following parents from any node reaches a root within n steps, or they cycle.
        int p = parent;
        for (int steps = 0; p != -1; ++steps) {
            if (steps >= n) return false;
            p = m_nodes[p].parent;
        }
    }
    for (int i = 0; i < m_nodeOrder.GetSize(); ++i)
        if (m_nodeOrder[i] < 0 || m_nodeOrder[i] >= n) return false;
    const int bones = m_bones.GetSize();
    // Bones take consecutive nodes: ten bones starting at node 5 need at least 15 nodes. The sum
    // is done in int, so it cannot wrap at 16 bits. Without bones the first node is not looked at.
    if (bones > 0 && (m_nFirstBoneNode < 0 || m_nFirstBoneNode + bones > n)) return false;
    for (int s = 0; s < m_occluders.GetSize(); ++s) {
        const int occluders = m_occluders[s].GetSize();
        // The occluders of every state start at the same node, so the state with the most of them
        // decides how many nodes are needed.
        if (occluders > 0 && (m_nFirstOccluderNode < 0 || m_nFirstOccluderNode + occluders > n)) return false;
    }
    return true;
}

// Neither parameter is used. The tables are filled from the drawable data through HasObjects and
// HasSkins, so this has to run again whenever that data changes.
void eDynamicMesh::Reset(cMemPool*, bool) {
    m_nStates = GetNumStates();
    const int slots = GetNumMaterialSlots() > 0 ? GetNumMaterialSlots() : 0;
    // The slot count comes from data: rows that cannot be had stay empty.
    if (!m_hasObjects.SetSize(m_nStates, cArray<bool>()) || !m_hasSkins.SetSize(m_nStates, cArray<bool>())) {
        m_hasObjects.RemoveAll();
        m_hasSkins.RemoveAll();
    }
    for (int s = 0; s < m_hasObjects.GetSize(); ++s) {
        if (!m_hasObjects[s].SetSize(slots, false) || !m_hasSkins[s].SetSize(slots, false)) {
            // Both rows are emptied together, so that the two tables keep the same length for a
            // state.
            m_hasObjects[s].RemoveAll();
            m_hasSkins[s].RemoveAll();
            continue;
        }
        for (int i = 0; i < slots; ++i) {
            m_hasObjects[s][i] = HasObjects(s, i);
            m_hasSkins[s][i] = HasSkins(s, i);
        }
    }
    const float least = eMeshConfig::GetMinLODDistance();
    m_lodDistances.SetSize(kNumLODs, 0.0f);
    for (int i = 0; i < kNumLODs; ++i) {
        const float d = GetLODTransitionDistance(i);
        // Written so that a distance that is not a number also falls back to the minimum.
        m_lodDistances[i] = d > least ? d : least;
    }
    // Gives the thresholds one entry per state. Read has loaded them by now, and a mesh without
    // states keeps the array as it is.
    if (m_nStates >= 1) m_thresholds.SetSize(m_nStates, 0.0f);
}

int eDynamicMesh::GetNumStates() const { return m_pVisData ? m_pVisData->states.GetSize() : 0; }

// A state has its own slot count, which may be smaller than the mesh's, so a slot past its end
// simply has no objects.
bool eDynamicMesh::HasObjects(int state, int slot) const {
    if (!m_pVisData || state < 0 || state >= m_pVisData->states.GetSize()) return false;
    const eDynamicMeshState& s = m_pVisData->states[state];
    return slot >= 0 && slot < s.objects.GetSize() && s.objects[slot].GetSize() > 0;
}

bool eDynamicMesh::HasSkins(int state, int slot) const {
    if (!m_pVisData || state < 0 || state >= m_pVisData->states.GetSize()) return false;
    const eDynamicMeshState& s = m_pVisData->states[state];
    return slot >= 0 && slot < s.skins.GetSize() && s.skins[slot].GetSize() > 0;
}

bool eDynamicMesh::HasSkin() const {
    for (int s = 0; s < GetNumStates(); ++s)
        for (int i = 0; i < GetNumMaterialSlots(); ++i)
            if (HasSkins(s, i)) return true;
    return false;
}

// Passing the last result plus one continues the search, which finds further nodes of the same
// name. A negative start counts as 0.
int eDynamicMesh::GetNodeIndex(const cName& name, int start) const {
    if (name.IsEmpty()) return -1;
    for (int i = start < 0 ? 0 : start; i < m_nodes.GetSize(); ++i)
        if (m_nodes[i].name == name) return i;
    return -1;
}

// The result is in the frame of p each time p is compared with the ancestor. For a chain 5, 3, 1
// and ancestor 1, node 5's frame is combined with node 3's, then p is 1 and the walk stops. The
// node itself is never compared, so passing it as its own ancestor walks to the root and returns
// false, as does an ancestor of -1.
bool eDynamicMesh::GetNodeToParent(int node, int ancestor, mOCS* out) const {
    const int n = m_nodes.GetSize();
    if (node < 0 || node >= n) {
        *out = mOCS::Identity();
        return false;
    }
    mOCS result = m_nodes[node].nodeToParent;
    int p = m_nodes[node].parent;
    for (int steps = 0; p >= 0 && p < n && steps < n; ++steps) {
        if (p == ancestor) {
            *out = result;
            return true;
        }
        mOCS up;
        up.Xform(result, m_nodes[p].nodeToParent);
        result = up;
        p = m_nodes[p].parent;
    }
    *out = result;
    return false;
}

// --- Skinning ------------------------------------------------------------------------------------

namespace {

// The bounds are tested before the cast because converting an out-of-range float to an integer is
// undefined. The negated comparison also catches a value that is not a number, which gives -32768.
// Fractions are cut towards zero: -1.7 becomes -1.
int16_t ToFixed16(float v) {
    if (!(v > -32768.0f)) return -32768;
    if (!(v < 32767.0f)) return 32767;
    return static_cast<int16_t>(static_cast<int>(v));
}

int8_t ToFixed8(float v) {
    if (!(v > -128.0f)) return -128;
    if (!(v < 127.0f)) return 127;
    return static_cast<int8_t>(static_cast<int>(v));
}

struct SkinOut {
    int16_t* positions;
    int8_t* normals;
    float scale;

    void Put(int k, const mVec3& p, const mVec3& n) const {
        eSetGXValue(&positions[3 * k + 0], ToFixed16(p.x * scale));
        eSetGXValue(&positions[3 * k + 1], ToFixed16(p.y * scale));
        eSetGXValue(&positions[3 * k + 2], ToFixed16(p.z * scale));
        // A unit normal reaches 64, which leaves room up to almost twice that length before
        // ToFixed8 clamps. Single bytes have no byte order, so they are stored directly.
        normals[3 * k + 0] = ToFixed8(n.x * 64.0f);
        normals[3 * k + 1] = ToFixed8(n.y * 64.0f);
        normals[3 * k + 2] = ToFixed8(n.z * 64.0f);
    }
    void Zero(int k) const { Put(k, mVec3(0.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 0.0f)); }
};

}  // namespace

// The vertices must be sorted by number of influences, as k runs on through all four groups and
// indexes input and output alike. Counts of 4, 2, 0 and 1 use vertices 0 to 3, 4 to 5, none, and
// 6. Negative counts are taken as zero.
void eDynamicMesh::Skin(const eDynamicMeshSkinVertex* vertices, const int16_t counts[4], const mMatrix4* bones,
                        int numBones, float positionInvScale, float positionScale, int16_t* positions,
                        int8_t* normals) {
    const SkinOut out{positions, normals, positionScale};
    auto input = [&](const eDynamicMeshSkinVertex& v, mVec3* p, mVec3* n) {
        *p = mVec3(v.position[0], v.position[1], v.position[2]) * positionInvScale;
        *n = mVec3(v.normal[0], v.normal[1], v.normal[2]) * (1.0f / 64.0f);
    };
    int k = 0;

    // One influence: runs of one bone each, clipped to the group.
    const int ones = counts[0] > 0 ? counts[0] : 0;
    for (int i = 0; i < ones;) {
        const eDynamicMeshSkinVertex& first = vertices[k];
        uint32_t length = first.GetRunLength();
        const uint32_t left = static_cast<uint32_t>(ones - i);
        // A length of zero would never advance i, so it counts as a run of one. With five
        // vertices, a run of 3 followed by one claiming 9 is cut to the 2 that are left.
        if (length == 0) length = 1;
        if (length > left) length = left;
        // Only the first vertex names the bone; bone0 of the others in the run is ignored.
        const int bone = first.bone0;
        for (uint32_t j = 0; j < length; ++j, ++i, ++k) {
            if (bone >= numBones) {
                out.Zero(k);
                continue;
            }
            mVec3 p, n;
            input(vertices[k], &p, &n);
            Xform(&p, p, bones[bone]);
            XformVec(&n, n, bones[bone]);
            out.Put(k, p, n);
        }
    }

    // Two to four influences: weighted sums of the bones' transforms.
    for (int group = 1; group < 4; ++group) {
        const int count = counts[group] > 0 ? counts[group] : 0;
        for (int i = 0; i < count; ++i, ++k) {
            const eDynamicMeshSkinVertex& v = vertices[k];
            const int b[4] = {v.bone0, v.bone1, v.bone2, v.bone3};
            float w[4] = {v.weights[0] / 255.0f, v.weights[1] / 255.0f, v.weights[2] / 255.0f, 0.0f};
            // The fourth weight is not stored, since its byte holds a bone: it is what the others
            // leave of one. Weights 128, 64 and 32 leave 31/255, about 0.12. Smaller groups use
            // their stored weights as they are.
            if (group == 3) w[3] = 1.0f - (w[0] + w[1] + w[2]);
            bool bad = false;
            // Only the bones this group uses are tested, so the unused bone bytes of a
            // two-influence vertex may hold anything.
            for (int j = 0; j <= group; ++j) bad = bad || b[j] >= numBones;
            if (bad) {
                out.Zero(k);
                continue;
            }
            mVec3 p, n;
            input(v, &p, &n);
            mVec3 sp(0.0f, 0.0f, 0.0f), sn(0.0f, 0.0f, 0.0f);
            for (int j = 0; j <= group; ++j) {
                mVec3 tp, tn;
                Xform(&tp, p, bones[b[j]]);
                XformVec(&tn, n, bones[b[j]]);
                sp += tp * w[j];
                sn += tn * w[j];
            }
            // The blended normal is not brought back to unit length, so it gets shorter where the
            // bones turn it in different directions.
            out.Put(k, sp, sn);
        }
    }
}
