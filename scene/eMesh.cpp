// Meshes: registration, the shared mesh block with its level-of-detail block, and the
// transition distances.
#include "scene/eMesh.h"

#include <cfloat>
#include <cmath>

#include "core/cBlockReaders.h"
#include "core/cRandom.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "math/mBlockForms.h"
#include "platform/eConfigBase.h"
#include "scene/eMeshInstanceDataManager.h"

// Registers the mesh types, copies and reads the mesh data shared by all meshes, and works out at
// what distance each level of detail gives way. Read takes the versioned block and hands the
// nested level-of-detail block to ReadLOD, which fills the values the distance methods use. The
// eMeshConfig getters return fixed defaults while no configuration object exists, so meshes can be
// used without one.
cDEFINE_TYPE(eMesh, cObject, 14, "Mesh", "Meshes", "msh", 0, cType::kExternal | 0x4u);
cDEFINE_TYPE(eMeshGroup, cGroup, 15, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(eMesh::Type()));

// --- Configuration -------------------------------------------------------------------------------

float eMeshConfig::GetLODRadiusFloor() {
    // The field has another name than its use here: it is the smallest radius the default
    // distances are worked out from.
    return eConfigBase::s_pInstance ? eConfigBase::s_pInstance->fLODDistanceScale : 1.0f;
}

float eMeshConfig::GetGlobalLODDistanceScale() {
    return eConfigBase::s_pInstance ? eConfigBase::s_pInstance->fLODDistanceScaleB : 1.0f;
}

float eMeshConfig::GetMinLODDistance() {
    return eConfigBase::s_pInstance ? eConfigBase::s_pInstance->fDynamicMeshLODScale : 1.0f;
}

const cArray<float>* eMeshConfig::GetLODFactors() {
    // Points into the live configuration, not to a copy; null makes the default distances
    // kFarLODDistance.
    return eConfigBase::s_pInstance ? &eConfigBase::s_pInstance->lodTransitionDistances : nullptr;
}

int eMeshConfig::GetStaticLightingMode() {
    return eConfigBase::s_pInstance ? eConfigBase::s_pInstance->staticMeshBakeMode : 2;
}

int eMeshConfig::GetDynamicLightingMode() {
    return eConfigBase::s_pInstance ? eConfigBase::s_pInstance->dynamicMeshBakeMode : 1;
}

// --- eMesh ---------------------------------------------------------------------------------------

eMesh::eMesh(cBase* owner) : cObject(owner), m_nMeshId(cIRand()) {
    m_boundingBox.SetEmpty();
    m_lodDistances.SetSize(kNumLODs, 1.0f);
}

eMesh::~eMesh() { delete m_pInstanceData; }

void eMesh::SetInstanceData(eMeshInstanceData* data) {
    // Setting the data already held must not delete it. Any other pointer is owned from here on
    // and deleted with the mesh.
    if (data == m_pInstanceData) return;
    delete m_pInstanceData;
    m_pInstanceData = data;
    if (data) data->SetOwner(this);
}

eMesh& eMesh::operator=(const eMesh& source) {
    if (&source == this) return *this;
    cObject::operator=(source);
    m_nMaterialSlots = source.m_nMaterialSlots;
    m_fOriginRadius = source.m_fOriginRadius;
    m_bOriginCentredBounds = source.m_bOriginCentredBounds;
    m_fAuthoringValue = source.m_fAuthoringValue;
    m_authoringIntegers[0] = source.m_authoringIntegers[0];
    m_authoringIntegers[1] = source.m_authoringIntegers[1];
    // The instance data is copied, not shared, since each mesh deletes its own. The copy is made
    // in the pool this mesh lives in, and a source without data clears what this mesh had.
    eMeshInstanceData* copy = nullptr;
    if (source.m_pInstanceData)
        copy = static_cast<eMeshInstanceData*>(source.m_pInstanceData->Copy(cMemPool::GetPoolFromPtr(this), this));
    SetInstanceData(copy);
    m_nLightingMode = source.m_nLightingMode;
    m_bShownInSpecialViews = source.m_bShownInSpecialViews;
    m_bHiddenInSpecialViews = source.m_bHiddenInSpecialViews;
    m_fPositionScale = source.m_fPositionScale;
    m_fPositionInvScale = source.m_fPositionInvScale;
    m_texCoordInvScale = source.m_texCoordInvScale;
    // A copy carries the source's id, so the id does not tell the two apart.
    m_nMeshId = source.m_nMeshId;
    m_sourceName = source.m_sourceName;
    m_boundingSphere = source.m_boundingSphere;
    m_boundingBox = source.m_boundingBox;
    m_nLODBlockMode = source.m_nLODBlockMode;
    m_fLODValue = source.m_fLODValue;
    m_fLODDistanceScale = source.m_fLODDistanceScale;
    m_bCustomLODDistances = source.m_bCustomLODDistances;
    m_lodDistances = source.m_lodDistances;
    m_bLODFlag = source.m_bLODFlag;
    m_nLODInteger = source.m_nLODInteger;
    return *this;
}

void eMesh::AssignCopy(const cBase* source) {
    if (const eMesh* mesh = dcast<const eMesh*>(source)) *this = *mesh;
}

void eMesh::CopyEditableValuesFrom(const eMesh*) {}

void eMesh::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                            unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_pInstanceData, mask, this, callback, user, options);
}

bool eMesh::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    // Versions 6 to 16 are accepted. Fields a version lacks are mostly left as they were, so the
    // order and version tests below must match the file exactly.
    if (version < 6 || version > 16 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_nMaterialSlots);
    block.Read(m_fOriginRadius);
    if (version >= 11) block.Read(m_bOriginCentredBounds);
    block.Read(m_fPositionScale);
    block.Read(m_fPositionInvScale);
    if (version >= 7) {
        block.Read(m_fAuthoringValue);
        if (version >= 10) {
            block.Read(m_authoringIntegers[0]);
            block.Read(m_authoringIntegers[1]);
        } else {
            // Before version 10 a single integer is stored, and it serves for both.
            block.Read(m_authoringIntegers[0]);
            m_authoringIntegers[1] = m_authoringIntegers[0];
        }
    }
    if (version >= 13) block.Read(m_nLightingMode);
    // Before version 8 no id is stored, so all such meshes share kLegacyMeshId.
    if (version >= 8)
        block.Read(m_nMeshId);
    else
        m_nMeshId = kLegacyMeshId;
    if (version >= 9) m_sourceName.Read(block);
    if (version >= 15) {
        block.Read(m_bHiddenInSpecialViews);
        block.Read(m_bShownInSpecialViews);
    }
    if (version >= 16) block.Read(m_texCoordInvScale);
    if (version < 12) ClearFlags(kNoEdit);
    if (version >= 12) ReadLOD(block, version);
    return !block.IsDamaged();
}

void eMesh::ReadLOD(cReadBlock& outer, unsigned int version) {
    cReadBlock block(*outer.GetFile());
    // In mode 2 the stored values are passed over and the members stay as they are; the skip still
    // moves the file past the block.
    if (m_nLODBlockMode == 2) {
        block.Skip();
        return;
    }
    block.Read(m_fLODValue);
    block.Read(m_fLODDistanceScale);
    block.Read(m_bCustomLODDistances);
    block.Read(m_lodDistances);
    block.Read(m_bLODFlag);
    block.Read(m_nLODInteger);
    if (version == 13 || m_lodDistances.GetSize() != kNumLODs) {
        m_lodDistances.SetSize(kNumLODs, 0.0f);
        // The fourth distance is derived as twice the third: 40 gives 80.
        if (m_bCustomLODDistances && m_lodDistances.GetSize() == kNumLODs) m_lodDistances[3] = 2.0f * m_lodDistances[2];
    }
    block.Skip();
}

// Custom distances are used exactly as stored, without the radius or the scales; a level outside
// the array gives kFarLODDistance.
float eMesh::GetLODTransitionDistance(int lod) const {
    if (!m_bCustomLODDistances) return GetDefaultLODTransitionDistance(lod);
    if (lod < 0 || lod >= m_lodDistances.GetSize()) return kFarLODDistance;
    return m_lodDistances[lod];
}

float eMesh::GetDefaultLODTransitionDistance(int lod) const {
    const cArray<float>* factors = eMeshConfig::GetLODFactors();
    if (!factors || lod < 0 || lod >= factors->GetSize()) return kFarLODDistance;
    const float floor = eMeshConfig::GetLODRadiusFloor();
    const float r = m_boundingSphere.radius > floor ? m_boundingSphere.radius : floor;
    // A radius of 0 would divide by log10(1) = 0: no distance then.
    const float logTerm = r > 0.0f ? std::log10(1.0f + r) : 0.0f;
    float d = 0.0f;
    if (logTerm > 0.0f) {
        const float q = r / logTerm;
        // The smaller of r and r / log10(1 + r), so distance grows more slowly than size for large
        // meshes. A radius of 4 gives 4 / 0.699 = 5.72 and stays 4; a radius of 99 gives 99 / 2 =
        // 49.5. The two meet at a radius of 9.
        d = r < q ? r : q;
    }
    // With a base of 49.5, a factor of 2 and both scales at 1, the level's distance is 99.
    return d * (*factors)[lod] * m_fLODDistanceScale * eMeshConfig::GetGlobalLODDistanceScale();
}

// --- eMeshGroup ----------------------------------------------------------------------------------

eMeshGroup::eMeshGroup(cBase* owner) : cGroupT<eMesh>(owner) {}

eMeshGroup::~eMeshGroup() {}
