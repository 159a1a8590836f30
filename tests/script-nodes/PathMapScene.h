// A loaded map for nodes that steer or measure along a path: an entity of a written
// template with a simple controller, a written two-channel path, viewport 0's camera,
// and the node harness's scene (nodes and events read from written files, run with
// the entity as first participant).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cFile.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcCamera.h"
#include "game/gcPlayer.h"
#include "navigation/ePath.h"
#include "script/gcEvent.h"
#include "tests/game/MapFixture.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tests/support/NodeHarness.h"
#include "tests/support/PathData.h"
#include "tools/lib/EntityTemplateWriter.h"
#include "ui/gcViewport.h"

namespace pathmap {

// The basis is set from the heading alone, with zero pitch and roll, so the frame stays upright.
inline mOCS At(float x, float y, float z, float heading = 0.0f) {
    mOCS f = mOCS::Identity();
    f.basis.SetHPR(heading, 0.0f, 0.0f);
    f.position = mVec3(x, y, z);
    return f;
}

// Channel 0 runs (0,0,0) -> (10,0,0) -> (10,10,0), 20 long; channel 1 runs beside it,
// (0,2,0) -> (8,2,0) -> (8,10,0), 16 long. Both are polylines.
inline fixture::PathData TwoChannels() {
    fixture::PathData p;
    // Each list below has one entry per channel, in channel order. The lengths are given by hand
    // and must agree with the points: 10 + 10 = 20 for channel 0, 8 + 8 = 16 for channel 1.
    p.channels = {fixture::Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}),
                  fixture::Polyline({{0, 2, 0}, {8, 2, 0}, {8, 10, 0}})};
    p.lengths = {20.0f, 16.0f};
    p.modes = {0, 0};
    return p;
}

// SetUp builds the scene in dependency order (map, template with its controller, path, entity).
// Tests then read nodes or events into the map's pool and evaluate them with the entity as
// participant. Nodes and events read here belong to the scene, so a test must not delete them.
class PathMapScene : public maptest::MapTest, public nodeharness::NodeScene {
protected:
    static constexpr uint32_t kPathId = 5;

    // The map's GUID, the GUID space of the objects made in it, and where the entity
    // stands.
    PathMapScene(uint32_t mapId, uint32_t guid, const mOCS& start) : m_mapId(mapId), m_guid(guid), m_start(start) {}

    void SetUp() override {
        MapTest::SetUp();
        ASSERT_TRUE(m_services.Start());
        if (!gcViewport::Get(0)) {
            ASSERT_TRUE(gcViewport::Initialize());
            // Set only after Initialize has succeeded, so TearDown uninitializes just the
            // viewports this scene made.
            m_ownViewports = true;
        }
        WriteMap(0, m_mapId, fixture::MapBlock(), gcConfig::kPresetNoRegions);
        map = game->LoadMap(cGUID(0, m_mapId), false);
        ASSERT_NE(map, nullptr);
        // Everything read later goes into this pool, so that references in the records resolve
        // against the map.
        mapPool = cMemPool::GetPoolFromPtr(map);
        names = static_cast<cEnumeration*>(Create(cEnumeration::Type(), 1));
        names->CreateSubObject(cEnumerationEntry::Type(), nullptr);

        tmpl = static_cast<gcEntityTemplate*>(Create(gcEntityTemplate::Type(), 2));
        ASSERT_TRUE(ReadInto(tmpl, fixture::EntityTemplateFile(fixture::EntityTemplateBlock())));
        // The controller must be on the template before Spawn, which picks controller 0 as the
        // primary one.
        auto* c = static_cast<gcSimpleControllerTemplate*>(gcSimpleControllerTemplate::New(mapPool, tmpl));
        c->m_name = gcEnumEntryPair(names, names->GetEntry(0)->GetHandle());
        tmpl->m_controllerTemplates.Add(c);

        path = static_cast<ePath*>(Create(ePath::Type(), kPathId));
        fixture::DataFileWriter w;
        fixture::WritePathBlock(w, 3, TwoChannels());
        ASSERT_TRUE(ReadInto(path, w.Finish()));
        ASSERT_EQ(path->GetNumChannels(), 2);

        // Spawning comes last because it needs the finished template. Being first in the list
        // makes the entity participant 0 in Params().
        entity = Spawn(m_start);
        participants = {entity};
    }
    void TearDown() override {
        // Nodes and events were made in the map's pool, so they go first, while the map still
        // stands.
        for (cBase* n : m_nodes) delete n;
        // Players let go of their entities before these are destroyed, so none is left pointing at
        // a freed one.
        for (int i = 0; i < gcPlayer::kMaxPlayers; ++i) gcPlayer::Get(i)->SetEntity(nullptr);
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
        m_services.Stop();
        if (m_ownViewports) gcViewport::UninitializeViewports();
        MapTest::TearDown();
    }

    static gcCamera& Camera() { return gcViewport::Get(0)->GetCamera(); }

    cObject* Create(const cType* type, uint32_t b) {
        cObject* o = map->CreateObject(type, cGUID(m_guid, b), false, 0, false);
        // The flag is set by hand at creation, before ReadInto has filled the object.
        if (o) o->SetFlags(cObject::kLoaded);
        return o;
    }
    // False means that the file did not open or that the object refused the data. Once opened, the
    // file is closed either way.
    bool ReadInto(cObject* o, const std::vector<uint8_t>& bytes) {
        cFile file;
        if (!file.Open(Write("object", bytes).c_str())) return false;
        const bool ok = o->Read(file, mapPool);
        file.Close(true);
        return ok;
    }
    gcEntity* Spawn(const mOCS& at) {
        gcEntity* e = tmpl->CreateDynamicInstance(cGUID(), gcInitialState(), -1, cHandleT<gcEntity>());
        // A fatal assertion cannot be used in a function that returns a value, so a failed spawn
        // is recorded and null is returned.
        EXPECT_NE(e, nullptr);
        if (!e) return nullptr;
        e->SetPrimaryController(0);
        e->SetLocalToWorld(at);
        e->Activate(true, false);
        return e;
    }
    // The entity follows the channel from a quarter of the way (5 along channel 0).
    void Follow(int channel = 0) {
        // The start is a fraction of the channel's length, so on channel 1 it is 0.25 x 16 = 4
        // along, at (4,2,0).
        entity->GetPrimaryController()->FollowPath(path, channel, -1, 0.25f, 1.0f, false, false, false, false,
                                                    false, false, false, nullptr);
        ASSERT_TRUE(entity->GetCommonControllerState()->IsFollowingPath());
    }
    const ePathController& Follower() const { return entity->GetCommonControllerState()->pathFollower; }
    // Names the same GUID pair that SetUp gave the path, so a record holding this reference finds
    // that path.
    fixture::ObjRef PathRef() const { return fixture::ObjRef{ePath::Type()->GetTypeId(), m_guid, kPathId}; }

    // --- NodeScene ---
    gcExpression* ReadNode(const std::vector<uint8_t>& recordFile, bool* ok) override {
        gcExpression* node = nodefiles::ReadNode(disc, Name("node"), recordFile, mapPool, ok);
        // A node whose read failed is kept too, since it was created and still has to be deleted.
        if (node) m_nodes.push_back(node);
        return node;
    }
    float Probe(const gcExpression* node) override {
        // The frame keeps a pointer to the parameters, so they are a named local declared before
        // it and outlive it.
        gcEventParams params = Params();
        gcEventStackData data;
        gcEvent::gcStack frame(params, data, nullptr);
        return gcEvaluate(node);
    }
    float RunEvent(const std::vector<uint8_t>& eventFile, gcEvent** loaded) override {
        gcEvent* event = nodefiles::ReadEvent(disc, Name("event"), eventFile, mapPool);
        // Stored before it runs and deleted only in TearDown, so the pointer handed out through
        // `loaded` stays usable for the rest of the test.
        m_nodes.push_back(event);
        if (loaded) *loaded = event;
        return event->Apply(Params(), gcEventStackData());
    }
    cMemPool* Pool() override { return mapPool; }

    // The event's result: the actions read from data and run with the entity.
    float Run(const fixture::Nodes& actions) { return RunEvent(fixture::EventFile(2, actions), nullptr); }
    template <typename T>
    T* Read(const fixture::Node& record, bool* ok = nullptr) {
        bool read = false;
        gcExpression* node = ReadNode(nodeharness::RecordFile(record), &read);
        if (ok) *ok = read;
        // The node is already in m_nodes by now, so it is deleted in TearDown whatever the cast
        // gives.
        return dcast<T*>(node);
    }
    // Reads the record into a node already there, as a reader that reuses a node of
    // the same type does.
    bool ReadAgain(gcExpression* node, const fixture::Node& record) {
        cFile file;
        EXPECT_TRUE(file.Open(Write("again", nodeharness::RecordFile(record)).c_str()));
        // Starting from the existing node instead of null is what offers it for reuse. It is
        // already in m_nodes and must not be added again, or TearDown would delete it twice.
        cBase* object = node;
        bool ok = false;
        {
            cReadBlock outer(file, 1);
            if (outer.CreateBase(mapPool, nullptr, object, gcExpression::Type()) && object)
                ok = object->Read(file, mapPool);
            outer.Skip();
        }
        file.Close(true);
        EXPECT_EQ(object, node) << "the node is reused";
        return ok;
    }

    gcMap* map = nullptr;
    cMemPool* mapPool = nullptr;
    cEnumeration* names = nullptr;
    gcEntityTemplate* tmpl = nullptr;
    ePath* path = nullptr;
    gcEntity* entity = nullptr;
    std::vector<cBase*> participants;

private:
    // One counter serves all kinds, so no two names in a test are alike. SetUp uses 0 and 1 for
    // the template and the path, so a node read next is "pathmap-node2.dat".
    std::string Name(const char* kind) { return std::string("pathmap-") + kind + std::to_string(m_nFiles++) + ".dat"; }
    std::string Write(const char* kind, const std::vector<uint8_t>& bytes) {
        const std::string name = Name(kind);
        disc.Write(name, bytes);
        return name;
    }
    gcEventParams Params() const {
        gcEventParams params;
        // Only the first four participants are passed on. The list is read anew on each call, so a
        // test may change it between runs.
        for (size_t i = 0; i < participants.size() && i < 4; ++i) params.m_pParticipants[i] = participants[i];
        return params;
    }

    const uint32_t m_mapId, m_guid;
    const mOCS m_start;
    maptest::EntityServices m_services;
    // Owns the nodes and events read during the test.
    std::vector<cBase*> m_nodes;
    bool m_ownViewports = false;
    int m_nFiles = 0;
};

}  // namespace pathmap
