// What the room tests share: "Geom Manager" with memory, a world, rooms built in
// code, geoms and volumes placed in the world, and a data set whose groups find
// rooms, portals, room sets and geom templates by GUID.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cManager.h"
#include "render/eCamera.h"
#include "scene/eGeom.h"
#include "scene/eGeomTemplate.h"
#include "scene/ePortal.h"
#include "scene/eRoom.h"
#include "scene/eRoomSet.h"
#include "scene/eVolume.h"
#include "scene/eWorld.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"
#include "tests/support/RoomBuilder.h"
#include "tests/support/RoomData.h"
#include "tests/support/TestGeoms.h"

namespace roomtest {

class tRoomData : public cFactory {
    cDECLARE_TYPE(tRoomData)
    explicit tRoomData(cBase* owner) : cFactory(owner) {}
    ~tRoomData() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};

// The whole 640x480 screen.
inline const eViewport kScreen(0, 0, 640, 480);
// A camera on the whole screen at the eye looking along +x (right is -y, up is +z),
// 90 degrees both ways.
eCamera LookingAlongX(const mVec3& eye, unsigned int cullType = 1);

class RoomTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // An active static geom of the world, its state copied (and so filed).
    tStaticGeom* Geom(const mVec3& at, float radius, unsigned int cullFlags = 1);
    // An active sphere volume of the world.
    eVolume* Volume(const mVec3& at, float radius);
    // The rooms whose entries hold the geom (or volume), in list order.
    static std::vector<eRoom*> RoomsOf(eGeom* geom);
    static std::vector<eRoom*> RoomsOf(eVolume* volume);
    // Adds the set to the world and runs the copy step.
    void Enter(eRoomSet* set);

    // A corridor of `count` rooms of 10 along x from 0, joined by portals over the
    // whole wall at x = 10, 20, ...
    std::vector<eRoom*> Corridor(int count, bool indoor = true);

    // Reads the block into the object from a file of its own.
    bool Read(cBase* object, const std::function<void(fixture::DataFileWriter&)>& body);

    // The data set's objects: written to their files and loaded.
    cObject* Load(const cType* type, const cGUID& guid, const std::function<void(fixture::DataFileWriter&)>& body);

    fixture::DiscFolder disc;
    cDynamicMemPool pool{"RoomTest", 8u << 20, 0, 1.0f};
    tRoomData* data = nullptr;
    eWorld world;
    std::unique_ptr<fixture::RoomBuilder> rooms;
    std::vector<cBase*> made;

private:
    bool m_ownGeomMemory = false;
    int m_registered = 0;
};

}  // namespace roomtest
