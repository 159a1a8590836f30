// Static models for the effects that meet the world's surfaces (curve ray casts,
// decals): the physics world up, a collision-mask set of three masks (bits 1, 2,
// 4) and a surface set, and active static models whose collision is a mesh shape
// built from triangles, placed by a frame.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "collision/eCollisionMask.h"
#include "collision/eMeshShape.h"
#include "collision/eSurfaceProperty.h"
#include "physics/ePhysics.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModel.h"
#include "scene/eStaticModelTemplate.h"
#include "tests/collision/CollisionData.h"
#include "tests/scene/MeshFixture.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/ShapeWriter.h"

// Its own disc folder and engine configuration take over while it lives: a fixture
// that also loads render data makes it after that data is loaded.
struct SurfaceSetup : meshtest::MeshSetup {
    using DataFileWriter = fixture::DataFileWriter;

    void Start() {
        ASSERT_TRUE(ePhysics::Initialize());
        for (uint32_t i = 0; i < 3; ++i)
            Create<eCollisionMask>(cGUID(coltest::kMaskId, i + 1))->SetCollisionBits(1u << i);
        masks = Create<eCollisionMaskSet>(cGUID(coltest::kMaskSetId, 1));
        ReadInto(masks, [](DataFileWriter& w) {
            coltest::WriteMaskSet(w, 1, "Masks",
                                  {coltest::AssetRef(coltest::kMaskId, 1), coltest::AssetRef(coltest::kMaskId, 2),
                                   coltest::AssetRef(coltest::kMaskId, 3)});
        });
        ReadInto(Create<eSurfacePropertyTable>(cGUID(coltest::kTableId, 1)),
                 [](DataFileWriter& w) { coltest::WriteTable(w, 3, "Surfaces", coltest::GroundTable()); });
        surfaces = Create<eSurfacePropertySet>(cGUID(coltest::kSurfaceSetId, 1));
        ReadInto(surfaces,
                 [](DataFileWriter& w) { coltest::WriteSurfaceSet(w, 1, "Skin", coltest::GroundSurfaces(3)); });
    }
    ~SurfaceSetup() {
        for (eStaticModel* m : models) delete m;
        for (eStaticModelTemplate* t : templates) delete t;
        ePhysics::Uninitialize();
    }
    template <typename T, typename F>
    void ReadInto(T* object, F write) {
        ASSERT_NE(object, nullptr);
        DataFileWriter w;
        write(w);
        Open(w.Finish());
        ASSERT_TRUE(object->Read(file, &pool));
    }

    // An active static model of the triangles (surface 0: mask bit 1), placed by
    // the frame.
    eStaticModel* AddModel(const std::vector<fixture::MeshSourceTriangle>& tris, const mOCS& frame = mOCS::Identity(),
                           int leafSize = 8) {
        const fixture::MeshShapeData shape = fixture::BuildMeshShape(tris, leafSize);
        fixture::StaticMeshData data;
        data.nodes = {{0, 0, 0}};
        data.nodeBoxes = {{-1, -1, -1, 1, 1, 1}};
        data.nodeLists = {{0, 0}};
        data.hasVertexData = false;
        data.shape = [&shape](DataFileWriter& w) { fixture::WriteMeshShapeRecord(w, shape); };
        eStaticMesh* mesh = Create<eStaticMesh>(cGUID(20, ++m_nMeshes));
        DataFileWriter w;
        fixture::WriteStaticMesh(w, data);
        Open(w.Finish());
        EXPECT_TRUE(mesh->Read(file, &pool));
        auto* tmpl = static_cast<eStaticModelTemplate*>(eStaticModelTemplate::New(&pool, nullptr));
        templates.push_back(tmpl);
        tmpl->SetMesh(mesh);
        tmpl->SetCollisionMaskSet(masks);
        tmpl->SetSurfacePropertySet(surfaces);
        auto* model = static_cast<eStaticModel*>(eStaticModel::New(&pool, nullptr));
        models.push_back(model);
        model->SetTemplate(tmpl);
        model->Reset(&pool, true);
        model->SetLocalToWorld(frame);
        model->SetGeomFlagsOnOff(eGeom::kActive, 0);
        return model;
    }

    eCollisionMaskSet* masks = nullptr;
    eSurfacePropertySet* surfaces = nullptr;
    std::vector<eStaticModel*> models;
    std::vector<eStaticModelTemplate*> templates;

private:
    uint32_t m_nMeshes = 0;
};

class SurfaceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        world.emplace();
        world->Start();
    }
    void TearDown() override { world.reset(); }

    std::optional<SurfaceSetup> world;
};
