// The model the partial-controller tests and benchmark drive: three nodes (node 2
// two units up), a look-at chain on node 1 and an IK chain on node 2.
#pragma once
#include "tests/physics/ModelFixture.h"

namespace partialtest {

inline fixture::DynamicMeshData Mesh() {
    fixture::DynamicMeshData m = modeltest::Skeleton(3);
    m.nodes[2].frame = fixture::IdentityFrame(0.0f, 0.0f, 2.0f);
    fixture::LookAtData head;
    head.name = "head";
    head.node = 1;
    m.lookAts = {head};
    fixture::IkControlData arm;
    arm.name = "arm";
    arm.chainNodes = {2};
    arm.chainJoints = {-1};
    m.ikControls = {arm};
    return m;
}

// The template of mesh (kMeshType, 1) with one look-at and one IK template and the
// secondary animation controllers.
inline fixture::DynamicModelTemplateData Template(const fixture::LookAtTemplateData& look, int secondary) {
    fixture::DynamicModelTemplateData d;
    d.meshType = modeltest::kMeshType;
    d.mesh = {modeltest::kMeshType, 1};
    d.secondaryControllers = secondary;
    d.lookAts = {fixture::LookAtTemplateRecord(look)};
    fixture::IkTemplateData ik;
    ik.nodeName = "n2";
    d.ik = {fixture::IkTemplateRecord(ik)};
    return d;
}

}  // namespace partialtest
