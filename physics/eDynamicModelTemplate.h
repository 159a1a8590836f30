// Dynamic model templates: the asset an animated, skinned, physical model is made
// from. It names the dynamic mesh and its skins, owns the look-at, IK and physics
// controller templates, and derives from the mesh the ordered list of nodes whose
// transforms a controller overrides. Reading and resetting it handle the controller
// templates, so it lives with the physics subsystem.
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "core/cHandle.h"
#include "scene/eGeomTemplate.h"
#include "scene/eMesh.h"
#include "scene/eNodeControllerInfo.h"

class eDynamicMesh;
class eDynamicModelIkTemplate;
class eDynamicModelLookAtTemplate;
class ePhysicsControllerTemplate;
class eSkin;

// A reference to an animation blend-node configuration, taken only when it names an
// object of the class registered under that id.
struct eBlendNodeConfigHandle : cHandle {
    static constexpr unsigned int kTypeId = 0xDF9DCBA6u;
    void Read(cReadBlock& block) { ReadOfType(block, cType::GetTypeFromId(kTypeId)); }
};

class eDynamicModelTemplate : public eDynamicGeomTemplate {
    cDECLARE_TYPE(eDynamicModelTemplate)

    static constexpr unsigned int kVersion = 41;
    // The dynamic model's type id.
    static constexpr unsigned int kInstanceTypeId = 45;
    // The node-controller list never holds more.
    static constexpr int kMaxNodeControllers = 1024;

    explicit eDynamicModelTemplate(cBase* owner);
    ~eDynamicModelTemplate() override;
    // Every field; owned templates are copied, not shared.
    eDynamicModelTemplate& operator=(const eDynamicModelTemplate& source);

    // Versions 20 to 41 (fields a version no longer uses are read and dropped), then
    // Reset. Another version, or a failing parent block, skips the block and leaves
    // the template unloaded.
    bool Read(cFile& file, cMemPool* pool) override;
    // A keyframed default controller template when there is none; look-at and IK
    // templates matched to the mesh's records; the node-controller list.
    void Reset(cMemPool* pool, bool) override;
    // The mesh, skins, blend-node configurations and the look-at, IK and physics
    // controller templates (the default controller template is not visited).
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;
    // The dynamic model's type, once that class is registered.
    const cType* GetInstanceType() const override;

    // Lists, from the mesh's records and the physics controller templates, every node
    // a controller overrides, in the mesh's node update order. Records that name a
    // node or a collider the mesh does not have make no entry.
    void InitializeNodeControllers(const eDynamicMesh* mesh);

    eMesh* GetMesh() const { return m_mesh.Get(); }
    void SetMesh(const eMesh* mesh) { m_mesh = cHandleT<eMesh>(mesh); }
    const cArray<cHandleT<eSkin>>& GetSkins() const { return m_skins; }
    int GetNumSecondaryAnimationControllers() const { return m_nSecondaryControllers; }
    // Decals read the reserved flag as "no decals".
    bool GetReservedFlag() const { return m_bReserved; }
    bool GetCullFlagOption() const { return m_bCullFlagOption; }
    float GetAmbientSaturation() const { return m_fAmbientSaturation; }
    const cArray<eBlendNodeConfigHandle>& GetBlendNodeConfigs() const { return m_blendNodeConfigs; }
    cBaseArrayT<eDynamicModelLookAtTemplate>& GetLookAtTemplates() { return m_lookAtTemplates; }
    const cBaseArrayT<eDynamicModelLookAtTemplate>& GetLookAtTemplates() const { return m_lookAtTemplates; }
    cBaseArrayT<eDynamicModelIkTemplate>& GetIkTemplates() { return m_ikTemplates; }
    const cBaseArrayT<eDynamicModelIkTemplate>& GetIkTemplates() const { return m_ikTemplates; }
    cBaseArrayT<ePhysicsControllerTemplate>& GetPhysicsControllerTemplates() { return m_physicsTemplates; }
    const cBaseArrayT<ePhysicsControllerTemplate>& GetPhysicsControllerTemplates() const {
        return m_physicsTemplates;
    }
    ePhysicsControllerTemplate* GetDefaultControllerTemplate() const;
    const cArray<eNodeControllerInfo>& GetNodeControllers() const { return m_nodeControllers; }

private:
    cHandleT<eMesh> m_mesh;
    cArray<cHandleT<eSkin>> m_skins;
    int m_nSecondaryControllers = 0;
    bool m_bReserved = false;
    bool m_bCullFlagOption = false;
    float m_fAmbientSaturation = 1.0f;
    cArray<eBlendNodeConfigHandle> m_blendNodeConfigs;
    cBaseArrayT<eDynamicModelLookAtTemplate> m_lookAtTemplates;
    cBaseArrayT<eDynamicModelIkTemplate> m_ikTemplates;
    cBaseArrayT<ePhysicsControllerTemplate> m_physicsTemplates;
    cBasePtrT<ePhysicsControllerTemplate> m_defaultController;
    cArray<eNodeControllerInfo> m_nodeControllers;
};
