// Meshes: the part of every mesh file that the skinned dynamic meshes and the static
// meshes share: level-of-detail settings and distances, the fixed-point scales of
// the platform geometry, where vertex colours come from, and the local bounds.
#pragma once
#include "core/cArray.h"
#include "core/cGroup.h"
#include "core/cObject.h"
#include "core/cStr.h"
#include "math/mBox.h"
#include "math/mSphere.h"
#include "math/mVec.h"

class eMeshInstanceData;

class eMesh : public cObject {
    cDECLARE_TYPE(eMesh)

    static constexpr int kVersion = 16;
    static constexpr int kNumLODs = 4;
    // The id of a mesh whose file predates stored ids.
    static constexpr unsigned int kLegacyMeshId = 0xABCD1234u;
    // A level of detail that is never reached.
    static constexpr float kFarLODDistance = 1000000.0f;
    // Lighting mode 1: the mesh's own vertex colours are drawn.
    static constexpr int kLightingVertexColours = 1;
    static constexpr int kDefaultLightingMode = 2;

    explicit eMesh(cBase* owner);
    // The instance-data record goes with the mesh.
    ~eMesh() override;
    // Every field; the instance-data record is copied deeply.
    eMesh& operator=(const eMesh& source);

    // The mesh block of versions 6 to 16 (the concrete kinds call it from theirs).
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // A source that is no mesh copies nothing.
    void AssignCopy(const cBase* source) override;
    virtual void CopyEditableValuesFrom(const eMesh* source);

    // The table entry with custom distances (kFarLODDistance past its end), else the
    // computed default.
    float GetLODTransitionDistance(int lod) const;
    // min(r, r / log10(1 + r)) x factor[lod] x the mesh's and the configuration's
    // scales, r the bounding radius raised to the configuration's floor.
    float GetDefaultLODTransitionDistance(int lod) const;

    int GetNumMaterialSlots() const { return m_nMaterialSlots; }
    void SetNumMaterialSlots(int n) { m_nMaterialSlots = n; }
    float GetOriginRadius() const { return m_fOriginRadius; }
    void SetOriginRadius(float r) { m_fOriginRadius = r; }
    bool HasOriginCentredBounds() const { return m_bOriginCentredBounds; }
    float GetAuthoringValue() const { return m_fAuthoringValue; }
    int GetAuthoringInteger(int i) const { return m_authoringIntegers[i & 1]; }
    eMeshInstanceData* GetInstanceData() const { return m_pInstanceData; }
    // The mesh owns the record it is given.
    void SetInstanceData(eMeshInstanceData* data);
    int GetLightingMode() const { return m_nLightingMode; }
    void SetLightingMode(int mode) { m_nLightingMode = mode; }
    bool IsShownInSpecialViews() const { return m_bShownInSpecialViews; }
    bool IsHiddenInSpecialViews() const { return m_bHiddenInSpecialViews; }
    float GetPositionScale() const { return m_fPositionScale; }
    float GetPositionInvScale() const { return m_fPositionInvScale; }
    void SetPositionScale(float scale, float invScale) {
        m_fPositionScale = scale;
        m_fPositionInvScale = invScale;
    }
    const mVec2& GetTexCoordInvScale() const { return m_texCoordInvScale; }
    unsigned int GetMeshId() const { return m_nMeshId; }
    void SetMeshId(unsigned int id) { m_nMeshId = id; }
    const cStr& GetSourceName() const { return m_sourceName; }
    const mSphere& GetBoundingSphere() const { return m_boundingSphere; }
    void SetBoundingSphere(const mSphere& sphere) { m_boundingSphere = sphere; }
    const mBox& GetBoundingBox() const { return m_boundingBox; }
    void SetBoundingBox(const mBox& box) { m_boundingBox = box; }
    float GetLODValue() const { return m_fLODValue; }
    float GetLODDistanceScale() const { return m_fLODDistanceScale; }
    void SetLODDistanceScale(float scale) { m_fLODDistanceScale = scale; }
    bool HasCustomLODDistances() const { return m_bCustomLODDistances; }
    void SetCustomLODDistances(bool on) { m_bCustomLODDistances = on; }
    const cArray<float>& GetLODDistanceTable() const { return m_lodDistances; }
    cArray<float>& GetLODDistanceTable() { return m_lodDistances; }
    bool GetLODFlag() const { return m_bLODFlag; }
    int GetLODInteger() const { return m_nLODInteger; }
    void SetLODBlockMode(int mode) { m_nLODBlockMode = mode; }

private:
    void ReadLOD(cReadBlock& outer, unsigned int version);

    int m_nMaterialSlots = 0;
    float m_fOriginRadius = 0.0f;
    bool m_bOriginCentredBounds = false;
    float m_fAuthoringValue = 8.0f;
    int m_authoringIntegers[2] = {0, 0};
    eMeshInstanceData* m_pInstanceData = nullptr;

protected:
    int m_nLightingMode = kDefaultLightingMode;
    bool m_bShownInSpecialViews = true;
    bool m_bHiddenInSpecialViews = false;
    float m_fPositionScale = 0.0f;
    float m_fPositionInvScale = 0.0f;
    mVec2 m_texCoordInvScale{1.0f / 4096.0f, 1.0f / 4096.0f};
    unsigned int m_nMeshId;
    cStr m_sourceName;
    mSphere m_boundingSphere{mVec3(0.0f, 0.0f, 0.0f), -1.0f};
    mBox m_boundingBox{mVec3(0.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 0.0f)};

private:
    int m_nLODBlockMode = 0;
    float m_fLODValue = 1.0f;
    float m_fLODDistanceScale = 1.0f;
    bool m_bCustomLODDistances = false;
    cArray<float> m_lodDistances;
    bool m_bLODFlag = false;
    int m_nLODInteger = 0;
};

class eMeshGroup : public cGroupT<eMesh> {
    cDECLARE_TYPE(eMeshGroup)

    explicit eMeshGroup(cBase* owner);
    ~eMeshGroup() override;
};

// The level-of-detail and lighting values of the engine configuration, or their
// defaults without one.
struct eMeshConfig {
    static float GetLODRadiusFloor();
    static float GetGlobalLODDistanceScale();
    static float GetMinLODDistance();
    static const cArray<float>* GetLODFactors();
    static int GetStaticLightingMode();
    static int GetDynamicLightingMode();
};
