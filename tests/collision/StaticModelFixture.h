// Static models read from data and placed in the physics world's static tree, for
// the tests that cast rays and run culls against them: three collision masks (bits
// 0x1, 0x2, 0x4) in a mask set, the ground surface table and a surface set, and
// models whose static mesh carries a mesh shape of the given triangles. The physics
// world must be up before a model is added.
#pragma once
#include <vector>

#include "collision/eCollisionMask.h"
#include "collision/eSurfaceProperty.h"
#include "math/mOCS.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModel.h"
#include "scene/eStaticModelTemplate.h"
#include "tests/collision/CollisionData.h"
#include "tests/scene/MeshFixture.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/ShapeWriter.h"

namespace coltest {

class StaticModels {
public:
    explicit StaticModels(meshtest::MeshSetup& setup) : m_setup(setup) {
        for (uint32_t i = 0; i < 3; ++i)
            setup.Create<eCollisionMask>(cGUID(kMaskId, i + 1))->SetCollisionBits(1u << i);
        masks = setup.Create<eCollisionMaskSet>(cGUID(kMaskSetId, 1));
        ReadInto(masks, [](DataFileWriter& w) {
            WriteMaskSet(w, 1, "Masks", {AssetRef(kMaskId, 1), AssetRef(kMaskId, 2), AssetRef(kMaskId, 3)});
        });
        ReadInto(setup.Create<eSurfacePropertyTable>(cGUID(kTableId, 1)),
                 [](DataFileWriter& w) { WriteTable(w, 3, "Surfaces", GroundTable()); });
        surfaces = setup.Create<eSurfacePropertySet>(cGUID(kSurfaceSetId, 1));
        ReadInto(surfaces, [](DataFileWriter& w) { WriteSurfaceSet(w, 1, "Skin", GroundSurfaces(3)); });
    }
    ~StaticModels() {
        for (eStaticModel* m : models) delete m;
        for (eStaticModelTemplate* t : templates) delete t;
    }
    StaticModels(const StaticModels&) = delete;
    StaticModels& operator=(const StaticModels&) = delete;

    // An active static model of the mesh shape, placed by the frame.
    eStaticModel* Add(const fixture::MeshShapeData& shape, const mOCS& frame = mOCS::Identity()) {
        fixture::StaticMeshData data;
        data.nodes = {{0, 0, 0}};
        // The root node's box is the model's bound in the broadphase: it must hold
        // the shape, or rays and culls never reach its triangles.
        data.nodeBoxes = {{-1, -1, -1, 1, 1, 1}};
        if (!shape.nodes.empty() && shape.nodes[0][1] < shape.boxes.size()) data.nodeBoxes = {shape.boxes[shape.nodes[0][1]]};
        data.nodeLists = {{0, 0}};
        data.hasVertexData = false;
        data.shape = [&shape](DataFileWriter& w) { fixture::WriteMeshShapeRecord(w, shape); };
        eStaticMesh* mesh = m_setup.Create<eStaticMesh>(cGUID(20, ++m_nMeshes));
        DataFileWriter w;
        fixture::WriteStaticMesh(w, data);
        m_setup.Open(w.Finish());
        EXPECT_TRUE(mesh->Read(m_setup.file, &m_setup.pool));
        auto* tmpl = static_cast<eStaticModelTemplate*>(eStaticModelTemplate::New(&m_setup.pool, nullptr));
        templates.push_back(tmpl);
        tmpl->SetMesh(mesh);
        tmpl->SetCollisionMaskSet(masks);
        tmpl->SetSurfacePropertySet(surfaces);
        auto* model = static_cast<eStaticModel*>(eStaticModel::New(&m_setup.pool, nullptr));
        models.push_back(model);
        model->SetTemplate(tmpl);
        model->Reset(&m_setup.pool, true);
        model->SetLocalToWorld(frame);
        model->SetGeomFlagsOnOff(eGeom::kActive, 0);
        return model;
    }
    eStaticModel* Add(const std::vector<fixture::MeshSourceTriangle>& tris, const mOCS& frame = mOCS::Identity(),
                      int leafSize = 8) {
        return Add(fixture::BuildMeshShape(tris, leafSize), frame);
    }

    eCollisionMaskSet* masks = nullptr;
    eSurfacePropertySet* surfaces = nullptr;
    std::vector<eStaticModel*> models;
    std::vector<eStaticModelTemplate*> templates;

private:
    template <typename T, typename F>
    void ReadInto(T* object, F write) {
        ASSERT_NE(object, nullptr);
        DataFileWriter w;
        write(w);
        m_setup.Open(w.Finish());
        ASSERT_TRUE(object->Read(m_setup.file, &m_setup.pool));
    }

    meshtest::MeshSetup& m_setup;
    uint32_t m_nMeshes = 0;
};

}  // namespace coltest
