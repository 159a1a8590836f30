// IK templates: registration, block, names from the mesh, chain weights and
// references.
#include "scene/eDynamicModelIkTemplate.h"

#include <cstring>

#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "math/eGraphObject.h"
#include "scene/eDynamicMesh.h"

// Holds the settings of one IK chain and turns its two weight graphs into per-position weights.
// Read loads the settings but not the control, chain node and joint names; RefreshPropertyNames
// copies those from a mesh's IK control and has to be called again when the mesh changes. GetName
// returns the name it copied.
cDEFINE_TYPE(eDynamicModelIkTemplate, cBase, 0x82A6432Du, "Dynamic Model IK Template", nullptr, nullptr, 4, 0);

eDynamicModelIkTemplate::~eDynamicModelIkTemplate() {}

// Each version adds fields to the one before, and fields that an older block lacks keep the values
// they had.
bool eDynamicModelIkTemplate::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 6) {
        block.Skip();
        return false;
    }
    positionWeightGraph.Read(block);
    orientationWeightGraph.Read(block);
    block.Read(iterations);
    if (version >= 2) {
        controllerEntry.Read(block);
        nodeName.Read(block);
        block.Read(blendTimes.x);
        block.Read(blendTimes.y);
        block.Read(probeDistances.x);
        block.Read(probeDistances.y);
        block.Read(hitMask);
    }
    if (version >= 3) block.Read(targetMode);
    if (version >= 4) block.Read(followNode);
    if (version >= 5) block.Read(targetOffset);
    // Blocks before version 6 have no lead time and take the first blend time, so this must follow
    // the reading of blendTimes.
    leadTime = blendTimes.x;
    if (version >= 6) block.Read(leadTime);
    return !block.IsDamaged();
}

void eDynamicModelIkTemplate::GetName(char* out) const {
    // The buffer must hold the name's length plus one, as the terminator is copied too.
    if (out) memcpy(out, name.Get(), static_cast<size_t>(name.GetLength()) + 1);
}

void eDynamicModelIkTemplate::VisitReferences(unsigned int mask, cBase* from,
                                              void (*callback)(cBase*, cBase*, void*), void* user,
                                              unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    // The object's own references are reported as coming from this object, whereas from goes only
    // to the base class. A new reference member has to be added here to be visited.
    cVisitReference(positionWeightGraph, mask, this, callback, user, options);
    cVisitReference(orientationWeightGraph, mask, this, callback, user, options);
    cVisitReference(controllerEntry.GetHandle(), mask, this, callback, user, options);
}

void eDynamicModelIkTemplate::AssignCopy(const cBase* source) {
    if (const eDynamicModelIkTemplate* other = dcast<const eDynamicModelIkTemplate*>(source)) *this = *other;
}

void eDynamicModelIkTemplate::RefreshPropertyNames(const eDynamicMesh* mesh, int index) {
    // Without a mesh or a valid index the old names stay.
    if (!mesh || index < 0 || index >= mesh->GetIkControls().GetSize()) return;
    const eDynamicMeshIkControl& control = mesh->GetIkControls()[index];
    name = control.name;
    // Chain indices come from data: one that names no node or joint shows nothing.
    const int nodes = control.chainNodes.GetSize();
    nodeNames.SetSize(nodes, cName());
    // The second bound covers an array that could not be sized. A bad index leaves an empty name
    // in its place, so name i still belongs to chain entry i.
    for (int i = 0; i < nodes && i < nodeNames.GetSize(); ++i) {
        const int n = control.chainNodes[i];
        nodeNames[i] = n >= 0 && n < mesh->GetNumNodes() ? mesh->GetNode(n).name : cName();
    }
    const int joints = control.chainJoints.GetSize();
    jointNames.SetSize(joints, cName());
    for (int i = 0; i < joints && i < jointNames.GetSize(); ++i) {
        const int j = control.chainJoints[i];
        // A joint index of -1 is a legal "no joint" and gets its own text, unlike an index that is
        // out of range.
        if (j == -1)
            jointNames[i] = cName("<none>");
        else
            jointNames[i] = j >= 0 && j < mesh->GetIkJoints().GetSize() ? mesh->GetIkJoints()[j].name : cName();
    }
}

// Both outputs must have room for count floats. The graphs are sampled evenly from 0 to 1: five
// positions give 0, 0.25, 0.5, 0.75 and 1. A single position uses 0, which avoids dividing by
// zero.
void eDynamicModelIkTemplate::FillWeightArrays(float* positionWeights, float* orientationWeights, int count) const {
    const eDataGraphObject* graphs[2] = {positionWeightGraph.Get(), orientationWeightGraph.Get()};
    float* out[2] = {positionWeights, orientationWeights};
    for (int i = 0; i < count; ++i) {
        const float t = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
        for (int k = 0; k < 2; ++k) {
            // A missing graph means full weight.
            float w = graphs[k] ? graphs[k]->GetDataGraph().Evaluate(t) : 1.0f;
            out[k][i] = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
        }
    }
}
