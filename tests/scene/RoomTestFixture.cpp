// The room tests' shared fixture.
#include "tests/scene/RoomTestFixture.h"

#include "core/cMemAllocator.h"

namespace roomtest {

// Gives each room test a world and a data set of its own, with helpers that place geoms, volumes
// and rooms in them. SetUp makes the data set the pool's factory before it creates the room
// builder; TearDown deletes the placed objects first, then the rooms, then the data set. Geom and
// Enter finish with the world's copy step, so RoomsOf can be asked right after them.
cDEFINE_TYPE(tRoomData, cFactory, 0x7E240001u, "Room Test Data", "RoomTestData", "rtd", 4, cType::kExternal);

namespace {

int AddGroups(const cType** out) {
    out[0] = ePortalGroup::Type();
    out[1] = eRoomGroup::Type();
    out[2] = eRoomSetGroup::Type();
    out[3] = eGeomTemplateGroup::Type();
    return 4;
}

}  // namespace

eCamera LookingAlongX(const mVec3& eye, unsigned int cullType) {
    eCamera camera;
    camera.SetViewport(&kScreen, false);
    camera.SetFOV(90.0f, 0.1f, 1000.0f);
    mOCS frame;
    // X cross Y is Z here, (0, -1, 0) x (1, 0, 0) = (0, 0, 1), so the frame stays right-handed
    // with its Y axis, the view direction, along world +x.
    frame.basis.X.Set(0, -1, 0);
    frame.basis.Y.Set(1, 0, 0);
    frame.basis.Z.Set(0, 0, 1);
    frame.position = eye;
    camera.SetCameraToWorld(frame, true, false);
    camera.SetCullType(cullType);
    return camera;
}

void RoomTest::SetUp() {
    fixture::Hooks().Reset();
    cMemAllocator* allocator = eGeom::s_geomMgrPool.GetAllocator();
    // The geom pool is static and outlives the test. It gets memory only when it has none, and the
    // flag makes TearDown free only what this test allocated.
    if (!allocator->GetStart()) {
        allocator->AllocPoolMemory(8u << 20, nullptr);
        m_ownGeomMemory = true;
    }
    m_registered = cManager::GetCount();
    data = static_cast<tRoomData*>(tRoomData::New(&pool, nullptr));
    data->CreateGroups(false, false, false, AddGroups);
    pool.SetFactory(data);
    rooms = std::make_unique<fixture::RoomBuilder>(&pool);
    cFile::SetDataDirectory("");
}

void RoomTest::TearDown() {
    for (cBase* o : made) delete o;
    made.clear();
    rooms.reset();
    pool.SetFactory(nullptr);
    delete data;
    world.CleanGeomStateChangedList();
    fixture::Hooks().Reset();
    // Compared only after objects, rooms and data set are gone, so a handle still registered fails
    // the test that left it.
    EXPECT_EQ(cManager::GetCount(), m_registered) << "handles left registered";
    if (m_ownGeomMemory) eGeom::s_geomMgrPool.GetAllocator()->FreePoolMemory();
}

tStaticGeom* RoomTest::Geom(const mVec3& at, float radius, unsigned int cullFlags) {
    tStaticGeom* g = static_cast<tStaticGeom*>(tStaticGeom::New(&pool, nullptr));
    // Put at the front, so TearDown deletes the newest object first.
    made.insert(made.begin(), g);
    g->SetVisVolume(mVec3(0, 0, 0), radius);
    g->SetCullFlags(cullFlags);
    g->SetLocalToWorld(fixture::At(at.x, at.y, at.z));
    g->AddToWorld(&world);
    g->SetGeomFlagsOnOff(eGeom::kActive, 0);
    world.CleanGeomStateChangedList();
    return g;
}

eVolume* RoomTest::Volume(const mVec3& at, float radius) {
    eVolume* v = static_cast<eVolume*>(eVolume::New(&pool, nullptr));
    made.insert(made.begin(), v);
    v->SetKind(eVolume::kSphere);
    v->SetRadius(radius);
    v->SetFilter(2, nullptr);
    v->SetWorld(&world);
    v->SetLocalToWorld(fixture::At(at.x, at.y, at.z));
    v->SetVolumeFlagsOnOff(eVolume::kActive, 0);
    return v;
}

std::vector<eRoom*> RoomTest::RoomsOf(eGeom* geom) {
    std::vector<eRoom*> out;
    const eRoomEntry* first = static_cast<const eRoomEntry*>(geom->GetDrawState().roomList);
    // The entries form a ring through objectNext, so the walk ends when the next one is the first
    // again. A null list, for a geom in no room, gives an empty result.
    for (const eRoomEntry* e = first; e; e = e->objectNext == first ? nullptr : e->objectNext) out.push_back(e->room);
    return out;
}

std::vector<eRoom*> RoomTest::RoomsOf(eVolume* volume) {
    std::vector<eRoom*> out;
    const eRoomEntry* first = static_cast<const eRoomEntry*>(volume->RoomList());
    for (const eRoomEntry* e = first; e; e = e->objectNext == first ? nullptr : e->objectNext) out.push_back(e->room);
    return out;
}

void RoomTest::Enter(eRoomSet* set) {
    set->AddToWorld(&world);
    world.CleanGeomStateChangedList();
}

// Room i spans x from 10i to 10i + 10. Each room after the first gets a portal to the one before
// it at their shared wall, so a count of 3 gives portals at x = 10 and 20.
std::vector<eRoom*> RoomTest::Corridor(int count, bool indoor) {
    std::vector<eRoom*> out;
    for (int i = 0; i < count; ++i) {
        const float x = 10.0f * static_cast<float>(i);
        out.push_back(rooms->Room(mBox(mVec3(x, 0, 0), mVec3(x + 10, 10, 10)), indoor));
        if (i) rooms->PortalX(out[i - 1], out[i], x, 0, 10, 0, 10);
    }
    return out;
}

// False when the file does not open as well as when the object refuses the block.
bool RoomTest::Read(cBase* object, const std::function<void(fixture::DataFileWriter&)>& body) {
    fixture::DataFileWriter w;
    body(w);
    std::vector<uint8_t> bytes = w.Finish();
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    disc.Write("room.dat", bytes);
    cFile f;
    return f.Open("room.dat") && object->Read(f, &pool);
}

cObject* RoomTest::Load(const cType* type, const cGUID& guid,
                        const std::function<void(fixture::DataFileWriter&)>& body) {
    // The file must be on the disc, under the name made from type and GUID, before the data set is
    // asked to load it.
    disc.Write(fixture::DiscName(type, guid), fixture::ObjectFile(false, type->GetTypeId(), guid, "File", 0, body));
    return data->LoadObject(type, guid, 0, nullptr, false);
}

}  // namespace roomtest
