// Models as navigation obstacles and the mesh's save-stream form: a dynamic model
// with a blocking box collider or a mesh collider cut into a floor, a static model's
// mesh shape sorted into the walkable and the collider container by its surfaces,
// the surfaces only counted, and the record lists written, read back, cut short and
// damaged.
#include <gtest/gtest.h>

#include <map>

#include "core/cStream.h"
#include "physics/ePhysics.h"
#include "physics/eDynamicModel.h"
#include "tests/collision/CollisionData.h"
#include "tests/collision/StaticModelFixture.h"
#include "tests/navigation/NavMeshFixture.h"
#include "tests/navigation/ObstacleFixture.h"
#include "tests/physics/ModelFixture.h"
#include "tools/lib/ShapeWriter.h"

namespace navtest {
namespace {

using fixture::MeshSourceTriangle;

// The navigation module comes up before the model data set, whose disc folder must
// be the one the stand-in reads.
struct NavMeshFirst {
    NavMeshModule nav;
};

// The masks of the fixture's surface set: surface 0 stone (mask 0x1), 1 mud (soft,
// 0x2), 2 wood (0x4). Wood is walkable, stone blocks.
constexpr unsigned int kWalkMask = 0x4;
constexpr unsigned int kBlockMask = 0x1;

// The twelve triangles of the box's faces, facing out.
std::vector<MeshSourceTriangle> BoxTriangles(const mBox& b, uint16_t surface) {
    auto c = [&](int k) {
        return std::array<float, 3>{(k & 4) ? b.max.x : b.min.x, (k & 2) ? b.max.y : b.min.y,
                                    (k & 1) ? b.max.z : b.min.z};
    };
    const int faces[12][3] = {{0, 1, 2}, {2, 1, 3}, {7, 5, 6}, {6, 5, 4}, {3, 7, 2}, {2, 7, 6},
                              {0, 4, 1}, {1, 4, 5}, {0, 2, 4}, {4, 2, 6}, {3, 1, 7}, {7, 1, 5}};
    std::vector<MeshSourceTriangle> out;
    for (const auto& f : faces) out.push_back({c(f[0]), c(f[1]), c(f[2]), surface});
    return out;
}

std::map<unsigned int, eGeom*> s_geoms;
eGeom* GeomOf(cHandle handle) {
    auto it = s_geoms.find(handle.GetValue());
    return it == s_geoms.end() ? nullptr : it->second;
}
int s_asked = 0;
eGeom* NoGeom(cHandle) {
    ++s_asked;
    return nullptr;
}

class eNavMeshModel : protected NavMeshFirst, public modeltest::ModelTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(nav.Ok());
        ASSERT_TRUE(ePhysics::Initialize());
        statics.emplace(*this);
        // The data set's own configuration is the engine's while it lives.
        ASSERT_NE(eConfigBase::s_pInstance, nullptr);
        eConfigBase::s_pInstance->nNavMeshMaskA = kWalkMask;
        eConfigBase::s_pInstance->nNavMeshMaskB = kBlockMask;
        region.emplace(0);
        s_geoms.clear();
        s_asked = 0;
    }
    void TearDown() override {
        EXPECT_FALSE(eNavMesh::s_bFailure);
        s_geoms.clear();
        region.reset();
        for (cBase* object : made) delete object;
        made.clear();
        statics.reset();
        ePhysics::Uninitialize();
    }

    // A model at `at` with one collider on its root, its surfaces from the fixture's sets.
    eDynamicModel* ModelWith(fixture::RecordWriter collider, const mVec3& at) {
        fixture::DynamicMeshData m = modeltest::Skeleton(1);
        m.shapes = {std::move(collider)};
        m.states.resize(1);
        Mesh(m, ++m_meshes);
        eDynamicModel* model = Model(Template({modeltest::kMeshType, m_meshes}, 0));
        model->SetAppliedPhysicsSets(statics->surfaces, statics->masks);
        mOCS place = mOCS::Identity();
        place.position = at;
        model->SetLocalToWorld(place);
        return model;
    }
    // A box collider of half-size `half` about the model's origin.
    static fixture::RecordWriter BoxCollider(float half, int32_t surface) {
        coltest::ShapeData s = fixture::PlainShapeData("box", half * 2.0f);
        s.surface = surface;
        return [s, half](fixture::DataFileWriter& w) {
            coltest::WritePrimitive(w.Object(coltest::kBoxId), 1, s, {half, half, half});
        };
    }
    static fixture::RecordWriter MeshCollider(const std::vector<MeshSourceTriangle>& tris) {
        const fixture::MeshShapeData shape = fixture::BuildMeshShape(tris);
        return [shape](fixture::DataFileWriter& w) { fixture::WriteMeshShapeRecord(w, shape); };
    }

    std::optional<coltest::StaticModels> statics;
    std::optional<ObstacleRegion> region;
    uint32_t m_meshes = 100;
};

TEST_F(eNavMeshModel, ADynamicModelsBoxColliderIsCutIntoTheFloor) {
    AddFloor(10, region->Id());
    const cHandle obstacle = region->NewObstacle();
    eDynamicModel* model = ModelWith(BoxCollider(1.5f, 0), mVec3(5.0f, 5.0f, 1.0f));

    eNavMesh::eSurfaceCounts counts;
    region->Mesh().AddGeom(model, &counts, obstacle);
    EXPECT_EQ(counts.walkable, 0);
    EXPECT_EQ(counts.blocking, 1);
    EXPECT_EQ(Walkable().GetNumTris(), 200) << "counting changes nothing";

    region->Mesh().AddGeom(model, nullptr, obstacle);
    const mBox footprint(mVec3(3.5f, 3.5f, -0.5f), mVec3(6.5f, 6.5f, 2.5f));
    ExpectClosedLoop(Walkable(), obstacle, footprint);
    ExpectWholeFloor(100.0f);
    EXPECT_EQ(Collider().GetNumTris(), 0);
}

TEST_F(eNavMeshModel, ADynamicModelsMeshColliderIsCutIntoTheFloorAndASoftPieceIsNot) {
    AddFloor(10, region->Id());
    const cHandle obstacle = region->NewObstacle();
    // A blocking box standing on the floor with its long sides along floor edges, and
    // a soft one beside it.
    std::vector<MeshSourceTriangle> tris = BoxTriangles(mBox(mVec3(-1, -1, 0), mVec3(1, 1, 1)), 0);
    for (const auto& t : BoxTriangles(mBox(mVec3(2, -1, 0), mVec3(3, 1, 1)), 1)) tris.push_back(t);
    eDynamicModel* model = ModelWith(MeshCollider(tris), mVec3(4.5f, 5.0f, 0.0f));

    region->Mesh().AddGeom(model, nullptr, obstacle);
    ExpectClosedLoop(Walkable(), obstacle, mBox(mVec3(3.5f, 4.0f, 0.0f), mVec3(5.5f, 6.0f, 1.0f)));
    ExpectWholeFloor(100.0f);
    EXPECT_EQ(Collider().GetNumTris(), 0);
}

TEST_F(eNavMeshModel, AStaticModelsSurfacesGoToTheirContainersOrAreCounted) {
    std::vector<MeshSourceTriangle> tris = {
        {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, 2},     // wood: walkable
        {{5, 0, 0}, {6, 0, 0}, {5, 0, 1}, 0},     // stone: blocking
        {{9, 0, 0}, {10, 0, 0}, {9, 1, 0}, 1},    // mud: soft
    };
    mOCS place = mOCS::Identity();
    place.position.Set(0.0f, 0.0f, 3.0f);
    eStaticModel* model = statics->Add(tris, place);

    eNavMesh::eSurfaceCounts counts;
    region->Mesh().AddGeom(model, &counts, cHandle());
    EXPECT_EQ(counts.walkable, 1);
    EXPECT_EQ(counts.blocking, 1);
    EXPECT_EQ(Walkable().GetNumTris() + Collider().GetNumTris(), 0);

    region->Mesh().AddGeom(model, nullptr, cHandle());
    ASSERT_EQ(Walkable().GetNumTris(), 1);
    eNavMesh::eTri* floor = eNavMesh::FindTri(mVec3(0.5f, 0.5f, 3.5f), 1.0f, &Walkable(), nullptr);
    ASSERT_NE(floor, nullptr) << "placed by the model's frame, facing up";
    EXPECT_EQ(floor->id, region->Id());
    ASSERT_EQ(Collider().GetNumTris(), 1);
    EXPECT_TRUE(Walkable().GetDynamicObjects().GetSize() == 0);

    // As boxes: each surface kind's box in the model's frame. Both boxes are flat,
    // so of the twelve corner triples those holding two corners that coincide are
    // dropped: four are left of each, two on each side of the flat box.
    region->Mesh().RemoveAll();
    region->Mesh().AddModel(model, true, nullptr);
    EXPECT_EQ(Walkable().GetNumTris(), 4);
    EXPECT_EQ(Collider().GetNumTris(), 4);
    mBox bounds;
    bounds.SetEmpty();
    for (auto it = Collider().GetVerts().First(); it; ++it) bounds.Extend((*it)->position);
    EXPECT_EQ(bounds.min, mVec3(5, 0, 3));
    EXPECT_EQ(bounds.max, mVec3(6, 0, 4)) << "a flat box keeps its flat side";
}

// --- Save stream ----------------------------------------------------------------------

class eNavMeshStream : public eNavMeshModel {
protected:
    void SetUp() override {
        eNavMeshModel::SetUp();
        AddFloor(10, region->Id());
        first = region->NewObstacle();
        second = region->NewObstacle();
        s_geoms[first.GetValue()] = ModelWith(BoxCollider(1.0f, 0), mVec3(3.0f, 3.0f, 1.0f));
        s_geoms[second.GetValue()] =
            ModelWith(MeshCollider(BoxTriangles(mBox(mVec3(-1, -1, 0), mVec3(1, 1, 1)), 0)), mVec3(7.0f, 6.5f, 0.0f));
        for (const cHandle& h : {first, second}) region->Mesh().AddGeom(GeomOf(h), nullptr, h);
        ExpectBoth();
    }
    void ExpectBoth() {
        ExpectClosedLoop(Walkable(), first, firstBox);
        ExpectClosedLoop(Walkable(), second, secondBox);
        ExpectWholeFloor(100.0f);
    }
    std::vector<uint8_t> Written() {
        std::vector<uint8_t> bytes(256);
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        region->Mesh().Write(out);
        bytes.resize(static_cast<size_t>(out.NumBytesWritten()));
        return bytes;
    }

    cHandle first, second;
    const mBox firstBox{mVec3(2, 2, 0), mVec3(4, 4, 2)};
    const mBox secondBox{mVec3(6, 5.5f, 0), mVec3(8, 7.5f, 1)};
};

TEST_F(eNavMeshStream, TheRecordListsNameTheRegionsLiveObstacles) {
    // An obstacle of another region and one whose object is gone are not written.
    ObstacleRegion other(1);
    const cHandle foreign = other.NewObstacle();
    other.AddBoxObstacle(mBox(mVec3(8.5f, 1.5f, 0), mVec3(9.5f, 2.5f, 1)), foreign);
    const cHandle gone = region->NewObstacle();
    region->AddBoxObstacle(mBox(mVec3(1.5f, 7.5f, 0), mVec3(2.5f, 8.5f, 1)), gone);
    cManager::Remove(gone.Get());

    const std::vector<uint8_t> bytes = Written();
    cInStream in(bytes.data(), static_cast<int>(bytes.size()));
    std::vector<unsigned int> walkable;
    for (bool more = true; more;) {
        in.Read(more);
        if (!more) break;
        unsigned int key = 0;
        in.Read(key, 32, true);
        walkable.push_back(key);
    }
    bool colliderRecord = true;
    in.Read(colliderRecord);
    EXPECT_FALSE(colliderRecord) << "no obstacle of the collider container";
    EXPECT_FALSE(in.IsUnderflow());
    // Handles are written as their objects' keys, the map's order by handle.
    std::vector<unsigned int> expected;
    for (const cHandle& h : {first, second}) expected.push_back(h.Get()->GetGUID().a ^ h.Get()->GetGUID().b);
    if (first.GetValue() > second.GetValue()) std::swap(expected[0], expected[1]);
    EXPECT_EQ(walkable, expected);
}

TEST_F(eNavMeshStream, ReadingBackDropsTheRegionsObstaclesAndProjectsThemAgain) {
    ObstacleRegion other(1);
    const cHandle foreign = other.NewObstacle();
    const mBox foreignBox(mVec3(8.5f, 1.5f, 0), mVec3(9.5f, 2.5f, 1));
    other.AddBoxObstacle(foreignBox, foreign);
    const std::vector<uint8_t> bytes = Written();

    // The game moves on: one obstacle leaves, another arrives.
    eNavMesh::RemoveDynamicObject(first);
    const cHandle later = region->NewObstacle();
    region->AddBoxObstacle(mBox(mVec3(1.5f, 7.5f, 0), mVec3(2.5f, 8.5f, 1)), later);

    cInStream in(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(region->Mesh().Read(in, &GeomOf));
    ExpectBoth();
    EXPECT_TRUE(OwnedEdges(Walkable(), later).empty()) << "not in the saved game";
    ExpectClosedLoop(Walkable(), foreign, foreignBox);
    EXPECT_EQ(Walkable().GetDynamicObjects().GetSize(), 3);
}

TEST_F(eNavMeshStream, CutOrDamagedStreamsEndTheReadCleanly) {
    const std::vector<uint8_t> bytes = Written();
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        cInStream in(bytes.data(), static_cast<int>(cut));
        EXPECT_FALSE(region->Mesh().Read(in, &NoGeom)) << "cut at " << cut;
        EXPECT_TRUE(Walkable().GetDynamicObjects().GetSize() == 0) << "the region's obstacles were dropped";
        ExpectWholeFloor(100.0f);
        for (const cHandle& h : {first, second}) region->Mesh().AddGeom(GeomOf(h), nullptr, h);
    }
    for (size_t bit = 0; bit < bytes.size() * 8; ++bit) {
        std::vector<uint8_t> damaged = bytes;
        damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        cInStream in(damaged.data(), static_cast<int>(damaged.size()));
        region->Mesh().Read(in, &GeomOf);
        ExpectWholeFloor(100.0f);
    }
    EXPECT_GT(s_asked, 0) << "the callback is asked for records that resolve";
}

}  // namespace
}  // namespace navtest
