// The physics world with static models (see StaticModelFixture.h) for the effects
// that meet its surfaces: curve ray casts and decals.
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
#include "tests/collision/StaticModelFixture.h"
#include "tests/scene/MeshFixture.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/ShapeWriter.h"

// Its own disc folder and engine configuration take over while it lives: a fixture
// that also loads render data makes it after that data is loaded.
struct SurfaceSetup : meshtest::MeshSetup {
    void Start() {
        ASSERT_TRUE(ePhysics::Initialize());
        statics.emplace(*this);
    }
    ~SurfaceSetup() {
        statics.reset();
        ePhysics::Uninitialize();
    }
    eStaticModel* AddModel(const std::vector<fixture::MeshSourceTriangle>& tris, const mOCS& frame = mOCS::Identity(),
                           int leafSize = 8) {
        return statics->Add(tris, frame, leafSize);
    }
    std::vector<eStaticModel*>& Models() { return statics->models; }
    std::vector<eStaticModelTemplate*>& Templates() { return statics->templates; }

    std::optional<coltest::StaticModels> statics;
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
