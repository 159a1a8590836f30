// A map loaded from written data (with two streamed-cinematic configuration groups),
// an entity template read from written data, entities of it placed in the map's world,
// viewport 0's camera, and events read from ScriptWriter data and run with an entity
// as their first participant. It is also the node harness's scene.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cManager.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcCamera.h"
#include "network/netgame/gcNetGame.h"
#include "script/gcEvent.h"
#include "tests/game/MapFixture.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tests/support/NodeHarness.h"
#include "tools/lib/CinematicWriter.h"
#include "tools/lib/ControllerValueWriter.h"
#include "tools/lib/EntityTemplateWriter.h"
#include "ui/gcViewport.h"

namespace valuemap {

using namespace fixture;

constexpr uint32_t kMap = 0x96B1;
constexpr uint32_t kGuidA = 0x96B0;

inline Embed Participant(int i = 0) { return EntitySel(gcDesiredEntityHelper::kParticipant1 + i); }
// Camera selector modes 1 and 3 name viewports 0 and 1.
inline Embed Viewport0() { return CameraSel(1); }
inline Embed Viewport1() { return CameraSel(3); }

class ValueMapTest : public maptest::MapTest, public nodeharness::NodeScene {
protected:
    void SetUp() override {
        MapTest::SetUp();
        ASSERT_TRUE(m_services.Start());
        MapBlock m;
        // Group 0 holds a cinematic and an empty slot, group 1 one cinematic.
        m.cinematicConfigGroups = [](DataFileWriter& w) {
            StreamedCinematicConfigData named;
            named.a = 0x96B0;
            named.b = 0x77;
            StreamedCinematicConfigData empty;
            WriteStreamedCinematicConfigGroups(w, {{named, empty}, {named}});
        };
        WriteMap(0, kMap, m, gcConfig::kPresetNoRegions);
        map = game->LoadMap(cGUID(0, kMap), false);
        ASSERT_NE(map, nullptr);
        mapPool = cMemPool::GetPoolFromPtr(map);
        ASSERT_NE(mapPool, nullptr);
        ASSERT_EQ(mapPool->GetFactory(), map);

        tmpl = static_cast<gcEntityTemplate*>(Create(gcEntityTemplate::Type(), 10));
        ASSERT_NE(tmpl, nullptr);
        EntityTemplateBlock b;
        ASSERT_TRUE(ReadInto(tmpl, EntityTemplateFile(b)));
        // The six viewports and their cameras, unless someone made them already.
        ownViewports = gcViewport::Get(0) == nullptr;
        if (ownViewports) {
            ASSERT_TRUE(gcViewport::Initialize());
        }
        camera = &gcViewport::Get(0)->GetCamera();
        savedMin = gcCamera::GetMinPitch();
        savedMax = gcCamera::GetMaxPitch();
    }
    void TearDown() override {
        gcCamera::s_fMinPitch = savedMin;
        gcCamera::s_fMaxPitch = savedMax;
        if (camera) camera->SetScriptControlled(false);
        gcNetGame::s_nFlags = 0;
        for (cBase* b : read) delete b;
        read.clear();
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
        EXPECT_EQ(gcEntity::s_nActiveEntities, 0);
        if (ownViewports) gcViewport::UninitializeViewports();
        m_services.Stop();
        MapTest::TearDown();
    }

    cObject* Create(const cType* type, uint32_t b) {
        cObject* o = map->CreateObject(type, cGUID(kGuidA, b), false, 0, false);
        if (o) o->SetFlags(cObject::kLoaded);
        return o;
    }
    static ObjRef Ref(const cType* type, uint32_t b) { return ObjRef{type->GetTypeId(), kGuidA, b}; }
    bool ReadInto(cObject* o, const std::vector<uint8_t>& bytes) {
        const std::string name = NextName();
        disc.Write(name, bytes);
        cFile file;
        if (!file.Open(name.c_str())) return false;
        const bool ok = o->Read(file, mapPool);
        file.Close(true);
        return ok;
    }
    // An entity of the template at the place, facing the heading.
    gcEntity* Spawn(const mVec3& at = {0.0f, 0.0f, 0.0f}, float heading = 0.0f) {
        mOCS frame = mOCS::Identity();
        frame.position = at;
        frame.basis.SetHPR(heading, 0.0f, 0.0f);
        gcInitialState initial;
        gcEntity* e = tmpl->CreateDynamicInstance(cGUID(), initial, -1, cHandleT<gcEntity>());
        if (e) e->SetLocalToWorld(frame);
        return e;
    }

    // Reads the event in the map (owned by `owner`) and runs it with the participants.
    float Run(const Nodes& actions, cBase* owner = nullptr) {
        gcEvent* event = nodefiles::ReadEvent(disc, NextName(), EventFile(2, actions), mapPool);
        if (owner) event->SetOwner(owner);
        const float result = event->Apply(Params(), gcEventStackData());
        delete event;
        return result;
    }
    // The value of one node.
    float Value(const Node& node) { return Run({Return(node)}); }
    void Write(const Node& lvalue, float x) { Run({Set(0, lvalue, Num(x))}); }

    // --- The node harness's scene ---
    gcExpression* ReadNode(const std::vector<uint8_t>& bytes, bool* ok) override {
        gcExpression* node = nodefiles::ReadNode(disc, NextName(), bytes, mapPool, ok);
        if (node) read.push_back(node);
        return node;
    }
    float Probe(const gcExpression* node) override {
        gcEventStackData data;
        // The stack keeps a pointer to the parameters: they must outlive it.
        const gcEventParams params = Params();
        gcEvent::gcStack frame(params, data, nullptr);
        return gcEvaluate(node);
    }
    float RunEvent(const std::vector<uint8_t>& eventFile, gcEvent** loaded) override {
        gcEvent* event = nodefiles::ReadEvent(disc, NextName(), eventFile, mapPool);
        read.push_back(event);
        if (loaded) *loaded = event;
        return event->Apply(Params(), gcEventStackData());
    }
    cMemPool* Pool() override { return mapPool; }

    gcEventParams Params() const {
        gcEventParams params;
        for (size_t i = 0; i < participants.size() && i < 4; ++i) params.m_pParticipants[i] = participants[i];
        return params;
    }
    std::string NextName() { return "valuemap" + std::to_string(m_nFiles++) + ".dat"; }

    gcMap* map = nullptr;
    cMemPool* mapPool = nullptr;
    gcEntityTemplate* tmpl = nullptr;
    gcCamera* camera = nullptr;
    std::vector<cBase*> participants;
    std::vector<cBase*> read;
    float savedMin = 0.0f;
    float savedMax = 0.0f;
    bool ownViewports = false;

private:
    maptest::EntityServices m_services;
    int m_nFiles = 0;
};

}  // namespace valuemap
