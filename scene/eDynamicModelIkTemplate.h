// Inverse-kinematics templates: how a model's IK controller solves one IK control
// of its mesh (solver limits, chain weights, blend times, where its automatic
// targets come from), named after the control and its chain.
#pragma once
#include "core/cArray.h"
#include "core/cBase.h"
#include "core/cEnumeration.h"
#include "core/cHandle.h"
#include "core/cName.h"
#include "math/mVec.h"

class eDataGraphObject;
class eDynamicMesh;

class eDynamicModelIkTemplate : public cBase {
    cDECLARE_TYPE(eDynamicModelIkTemplate)

    static constexpr unsigned int kVersion = 6;

    enum eTargetMode : int { kPosition = 0, kPositionAndOrientation = 1, kAim = 2 };

    explicit eDynamicModelIkTemplate(cBase* owner) : cBase(owner) {}
    ~eDynamicModelIkTemplate() override;

    // Versions 1 to 6; another is skipped and the template keeps its values. The
    // lead time is the blend-in time unless version 6 stores its own.
    bool Read(cFile& file, cMemPool* pool) override;
    // Copies the name.
    void GetName(char* out) const override;
    // The two weight graphs and the controller entry's enumeration.
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    // The names shown for IK control `index` of the mesh: the control's, its chain
    // nodes' and its joint records' ("<none>" for a free joint). An index outside the
    // mesh's tables gives an empty name.
    void RefreshPropertyNames(const eDynamicMesh* mesh, int index);
    // The weight of each of `count` chain nodes in the position and in the
    // orientation steps: the graph at t = i / (count - 1), clamped to 0..1, or 1
    // without a graph.
    void FillWeightArrays(float* positionWeights, float* orientationWeights, int count) const;

    cName name;
    cArray<cName> nodeNames;
    cArray<cName> jointNames;
    int iterations = 10;  // not above 0: 10
    float positionTolerance = 0.001f;
    float orientationTolerance = 0.1f;  // degrees
    cHandleT<eDataGraphObject> positionWeightGraph;
    cHandleT<eDataGraphObject> orientationWeightGraph;
    cEnumeration::Pair controllerEntry;
    bool followNode = false;
    cName nodeName;
    mVec2 blendTimes{0.5f, 0.5f};  // in, out; seconds
    float leadTime = 0.5f;
    mVec2 probeDistances{0.5f, 0.5f};  // above, below the probe centre
    float targetOffset = 0.0f;
    unsigned int hitMask = 0;
    int targetMode = kPositionAndOrientation;
    int node = -1;  // the mesh node of the node name, set by the model template
};
