// Static models: a placed piece of level geometry drawing a static mesh through its
// visibility tree. Culling walks the tree with an explicit stack and queues one draw
// per visible triangle group (and per extra material layer); the model also lives in
// the broadphase's static collision tree and hands casts to the mesh's shape.
#pragma once
#include <cstdint>

#include "core/cArray.h"
#include "scene/eGeom.h"
#include "scene/eMeshInstanceDataManager.h"

class eStaticMesh;
class eStaticModelTemplate;
struct mBox;

class eStaticModel : public eStaticGeom {
    cDECLARE_TYPE(eStaticModel)

    static constexpr unsigned int kVersion = 4;

    explicit eStaticModel(cBase* owner);
    // Drops the decals on it and leaves the collision and occluder trees.
    ~eStaticModel() override;
    eStaticModel& operator=(const eStaticModel& source);

    // Versions 3 and 4: the static geom block and the local-to-world frame.
    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;
    void SetGeomFlagsOnOff(unsigned int on, unsigned int off) override;
    // The mesh's occluder box where the model is drawn; a tiny box there without one.
    void GetOccluderVolume(int index, mBox* box) const override;
    bool CastRay(const eCollisionInfo& info, const mRay& ray, mCollideHit* hit) const override;
    bool CastSphere(const eCollisionInfo& info, const mRay& ray, float radius, mCollideHit* hit) const override;
    bool GetSweptContacts(const eCollisionInfo& info, int count, const mSphere* spheres, const mCollideInfo* sweeps,
                          eContactCollector* collector) const override;
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
              const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) const override;
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;
    eSurfacePropertyHandle GetSurfaceProperty(int surface) const override;
    cHandleT<eCollisionMask> GetCollisionMask(int surface) const override;
    // In a world, first joins the occluder tree when active with an occluder (or is
    // re-filed there), and leaves it when inactive or leaving the world.
    void CopyUpdateToDrawState() override;
    // The mesh's box, which a static mesh takes from its root node (its file holds no
    // box of its own); empty without template, mesh or nodes.
    void GetLocalAABB(mBox* box) const override;
    bool UseAABBOcclusionTest() const override { return true; }
    void UpdateLocalToWorld() override;
    void OnRemovedFromWorld() override;

    // The union of collision-mask flags under a node of the shape's tree, stored per node.
    unsigned int CacheMeshShapeCollisionMasks(int node);
    unsigned int GetMeshShapeCollisionMask(int node) const;

    // The walk over the mesh's tree with the frustum in model space.
    void CullTree(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const mFrustum& frustum,
                  unsigned int clipMask, unsigned int visibility, float distance) const;
    // Queues the node's visible groups; true when every group of the node is done.
    bool AddDrawInfos(eDrawContext& dc, unsigned int cullId, int node, const mFrustum& frustum,
                      unsigned int clipMask, unsigned int visibility, float distance) const;

    const eStaticModelTemplate* GetStaticModelTemplate() const;
    const eStaticMesh* GetMesh() const;
    const eMeshInstanceDataHandle& GetInstanceLighting() const { return m_instanceLighting; }
    void SetInstanceLighting(const eMeshInstanceDataHandle& lighting) { m_instanceLighting = lighting; }
    bool HasOccluder() const { return m_bHasOccluder; }
    unsigned int GetNodeCullId(int node) const;
    unsigned int GetGroupCullId(int group) const;

private:
    // The collision volume and the shape's node masks from the mesh's shape.
    void ResetCollisionMasks();
    // One draw info for a visible group (and one per extra layer of its material).
    void QueueGroup(eDrawContext& dc, int material, unsigned int word, unsigned int clipMask, unsigned int visibility,
                    float distance) const;
    // The box scaled by the draw-state scale unless that is exactly 1.
    void ScaleBox(const mBox& in, mBox* out) const;
    // The frame culling and drawing place the mesh with: the draw-state transform, or
    // for a camera-centred model the camera's position with the model's basis.
    mOCS GetCullFrame(const eCamera& camera) const;

    eMeshInstanceDataHandle m_instanceLighting;
    cArray<unsigned int> m_shapeNodeMasks;
    bool m_bHasOccluder = false;
    // Written by culling: the draw side's own data.
    mutable cArray<cArray<unsigned int>> m_nodeCullIds;
    mutable cArray<unsigned int> m_groupCullIds;
};
