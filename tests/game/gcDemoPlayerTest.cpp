// The demo's player as the demo tool writes it: every object read back by its own
// reader, and the entity read from those files walking in a running map under a
// nunchuk stick fed through the controller stand-in, sounding its tone, and drawn in
// its colour through the demo disc's renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "audio/eAudio.h"
#include "audio/eSound.h"
#include "audio/eSoundEffect.h"
#include "audio/eSoundGroup.h"
#include "collision/eSkin.h"
#include "core/cEnumeration.h"
#include "entity/gcBipedController.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityConfigs.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcGameGlobals.h"
#include "game/gcPlayer.h"
#include "physics/eSimulatedBipedController.h"
#include "platform/eConfigWii.h"
#include "platform/eInputJoystick.h"
#include "platform/eInputJoystick_wii.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "render/eRendererConfig.h"
#include "render/eTexture.h"
#include "scene/eAnimation.h"
#include "scene/eAnimationClip.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"
#include "scene/eGeom.h"
#include "scene/eRoom.h"
#include "scene/eRoomSet.h"
#include "scene/eWorld.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcEvent.h"
#include "script/gcStateMachine.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_wpad.h"
#include "tests/game/EntityWorldFixture.h"
#include "tests/game/MixCapture.h"
#include "tests/support/PlatformFixture.h"
#include "tests/support/RoomBuilder.h"
#include "tools/lib/DemoDisc.h"
#include "tools/lib/DemoGame.h"
#include "tools/lib/DemoPlayer.h"
#include "tools/lib/EntityMoveNodeWriter.h"
#include "tools/lib/EntityActionNodeWriter.h"
#include "tools/lib/EntityTemplateWriter.h"

namespace demoplayer {

using fixture::DataFileWriter;

constexpr int kFrame = 20;  // ticks of a 30 Hz frame

// --- The writers' new records through their readers ----------------------------------------------

class DemoPlayerRecordTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (cBase* b : made) delete b;
        EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), 0u);
    }
    // The record's block (after its type id) read into a fresh object of the type; true
    // when the read succeeded and stopped where the word after the block starts.
    bool Read(const cType* type, const fixture::Node& record, cBase** out) {
        DataFileWriter w;
        record(w);
        w.U32(0xC0DEC0DEu);
        const std::vector<uint8_t> bytes = w.Finish();
        const std::string name = "r" + std::to_string(files++) + ".dat";
        disc.Write(name, bytes);
        cFile file;
        EXPECT_TRUE(file.Open(name.c_str()));
        // The record's type id, then its block.
        uint8_t id[4] = {};
        file.Read(id, 4);
        const uint32_t typeId = (uint32_t(id[0]) << 24) | (uint32_t(id[1]) << 16) | (uint32_t(id[2]) << 8) | id[3];
        EXPECT_EQ(typeId, type->GetTypeId());
        cBase* b = type->New(&pool, nullptr);
        made.push_back(b);
        *out = b;
        const bool ok = b->Read(file, &pool);
        uint8_t next[4] = {};
        file.Read(next, 4);
        file.Close(false);
        return ok && next[0] == 0xC0 && next[1] == 0xDE && next[2] == 0xC0 && next[3] == 0xDE;
    }

    fixture::DiscFolder disc;
    cDynamicMemPool pool{"DemoPlayerRecords", 1u << 18, 0, 1.0f};
    std::vector<cBase*> made;
    int files = 0;
};

// The name's enumeration resolves only in a data set (the map test below checks it);
// here the sub-handle word and the block ends show that every field was consumed.
TEST_F(DemoPlayerRecordTest, BipedControllerTemplateReadsItsNameInEveryVersion) {
    for (uint32_t version : {3u, 4u, 5u}) {
        SCOPED_TRACE(version);
        cBase* b = nullptr;
        ASSERT_TRUE(Read(gcBipedControllerTemplate::Type(), fixture::BipedControllerTemplate({{}, 0x00070002u}, version), &b));
        const auto* t = dcast<const gcBipedControllerTemplate*>(b);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->m_name.GetSubHandle().GetValue(), 0x00070002u);
        EXPECT_EQ(t->GetInstanceType(), gcBipedController::Type());
    }
    cBase* b = nullptr;
    EXPECT_FALSE(Read(gcBipedControllerTemplate::Type(), fixture::BipedControllerTemplate({}, 6), &b))
        << "no such version";
}

TEST_F(DemoPlayerRecordTest, SoundConfigReadsEffectNodeDelayAndFlags) {
    cBase* b = nullptr;
    ASSERT_TRUE(Read(gcEntitySoundConfig::Type(), fixture::EntitySoundConfig({}, "Head", 300, 0x1), &b));
    const auto* c = dcast<const gcEntitySoundConfig*>(b);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_soundEffect.Get(), nullptr);
    EXPECT_STREQ(c->m_soundNode.Get(), "head") << "node names are kept in lower case";
    EXPECT_EQ(c->m_playDelay, 300);
    EXPECT_EQ(c->m_nSoundFlags, 0x1);
}

// --- The player in a running map -----------------------------------------------------------------

class DemoPlayerTest : public entityworld::EntityWorldTest {
protected:
    void SetUp() override {
        // The globals first, as the program makes them: the game is theirs, so data in
        // the map finds the system messages through the game's parents.
        if (!gcGameGlobals::s_pInstance) {
            new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
            ownGlobals = true;
        }
        EntityWorldTest::SetUp();
        mapPool = cMemPool::GetPoolFromPtr(map);
        ASSERT_NE(mapPool, nullptr);
        // The test game's map has no audio memory; the demo's configuration gives it some.
        mapPool->SetValue(eAudio::GetAudioPoolId(), &audioPool);
        // The engine brings its animation states' pool up at start-up; so does this.
        ownAnimationPool = eAnimation::s_animationPool.GetAllocator()->GetStart() == nullptr;
        ASSERT_TRUE(eAnimation::Initialize());
        ASSERT_TRUE(eGeom::Initialize());  // the room filing's pool; it stays up, as the engine's does
        gcPlayer::ResetAll();
        spec.start = {3.0f, -2.0f, 1.0f};
        BeforeObjects();
        if (HasFatalFailure()) return;
        for (const demo::PlayerObject& o : demo::PlayerObjects(spec)) {
            SCOPED_TRACE(o.name);
            cObject* object = ReadObject(o);
            ASSERT_NE(object, nullptr);
            objects.push_back(object);
        }
        player = dcast<gcEntity*>(objects.back());
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override {
        if (capturing) mixcapture::Stop();
        eSound::StopAllSounds();
        if (controllers) {
            eInputJoystick::PlatformUninitialize();
            config.reset();
            eConfigBase::s_pInstance = savedConfig;
            host::ResetWPAD();
            eInput::s_curTime = savedTime;
        }
        gcPlayer::ResetAll();
        if (player) {
            player->Activate(false, false);
            gcEntity::RemoveAllInactive();
            player->GetModel().RemoveFromWorld();
        }
        if (roomSet) roomSet->RemoveFromWorld(map->GetWorld());
        rooms.reset();
        // The map deletes what it made, after the entity has left the world.
        objects.clear();
        EntityWorldTest::TearDown();
        if (ownGlobals) delete gcGameGlobals::s_pInstance;
        if (ownAnimationPool) eAnimation::Uninitialize();
        EXPECT_EQ(audioPool.GetAllocator()->GetUsedSize(), 0u) << "the map gave back the tone's wave";
    }

    // What a fixture sets up in the map before the player's objects are read.
    virtual void BeforeObjects() {}

    // Reads the object's block file into an object of its type made by the map.
    cObject* ReadObject(const demo::PlayerObject& o) {
        const cType* type = cType::GetTypeFromId(o.typeId);
        EXPECT_NE(type, nullptr);
        if (!type) return nullptr;
        // Made in the map's groups, where references find it.
        cObject* object = map->CreateObject(type, cGUID(o.a, o.b), false, 0, false);
        EXPECT_NE(object, nullptr) << "no group for " << type->GetFriendlyName();
        if (!object) return nullptr;
        object->SetFlags(cObject::kLoaded);
        const std::string name = "player" + std::to_string(objects.size()) + ".dat";
        disc.Write(name, demo::BlockFile(o));
        cFile file;
        EXPECT_TRUE(file.Open(name.c_str()));
        EXPECT_TRUE(object->Read(file, mapPool));
        file.Close(false);
        return object;
    }
    template <class T>
    T* Find(uint32_t b) const {
        for (cObject* o : objects)
            if (o->GetGUID() == cGUID(spec.guidA, b)) return dcast<T*>(o);
        return nullptr;
    }

    // The entity in the map's world as a region would put it there, player 0's on
    // controller 0 with a nunchuk; the biped floats (the map's floor is not here).
    void Start() {
        // Bodies outside every room stand still: the map's regions give the rooms, here one room.
        rooms.emplace(&pool);
        eRoom* room = rooms->Room(mBox(mVec3(-100.0f, -100.0f, -100.0f), mVec3(100.0f, 100.0f, 100.0f)));
        roomSet = rooms->Set({room});
        roomSet->AddToWorld(map->GetWorld());
        player->AddToWorld(map->GetWorld());
        player->GetModel().SetPrimaryRoom(room);
        player->OnCreated();
        if (!player->IsActive()) player->Activate(true, false);
        savedConfig = eConfigBase::s_pInstance;
        savedTime = eInput::s_curTime;
        host::ResetWPAD();
        fixture::StartControllerLibrary();
        config.emplace(nullptr);
        eConfigBase::SetCurrentUpdateRate(eConfigBase::kUpdateRate30Hz);
        for (int i = 0; i < eInputJoystick::kMaxControllers; ++i) {
            eInputJoystickPlatform::s_controllers[i] = eInputJoystickPlatform::eController();
            eInputJoystick::s_state[i].Reset();
        }
        ASSERT_TRUE(eInputJoystick::Initialize());
        controllers = true;
        host::ConnectController(0, WPAD_DEV_NUNCHUK);
        host::DeliverWPADCallbacks();
        gcPlayer::Get(0)->SetController(0);
        gcPlayer::Get(0)->SetEntity(player);
        gcBipedController* biped = player->GetPrimaryController<gcBipedController>();
        ASSERT_NE(biped, nullptr) << "the template's default primary controller";
        ASSERT_NE(biped->GetSimulatedBiped(), nullptr);
        biped->EnableGravity(false);
    }
    // One map frame with the stick held at (x, y).
    void Frame(float x, float y) {
        KPADStatus r = host::RestingReport(WPAD_DEV_NUNCHUK);
        r.nunchuk.stick = {x, y};
        ASSERT_TRUE(host::PushReport(0, r));
        eInput::s_curTime += kFrame;
        eInputJoystick::Update(kFrame, true, true);
        NextFrame();
        map->Update(kFrame);
        map->PostUpdate();
    }
    mVec3 At() const { return player->GetLocalToWorld().position; }
    float Heading() const { return player->GetLocalToWorld().basis.GetH(); }

    demo::PlayerSpec spec;
    cMemPool* mapPool = nullptr;
    cDynamicMemPool audioPool{"DemoPlayerAudio", 1u << 17, 0, 1.0f};
    std::vector<cObject*> objects;
    gcEntity* player = nullptr;
    std::optional<eConfigWii> config;
    eConfigBase* savedConfig = nullptr;
    cTimeValue savedTime;
    bool controllers = false;
    bool capturing = false;
    bool ownAnimationPool = false;
    bool ownGlobals = false;
    cDynamicMemPool globalsPool{"DemoPlayerGlobals", 1u << 18, 0, 1.0f};
    std::optional<fixture::RoomBuilder> rooms;
    eRoomSet* roomSet = nullptr;
};

TEST_F(DemoPlayerTest, EveryObjectReadsAsWritten) {
    const auto* names = Find<cEnumeration>(spec.guid.controllerNames);
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->GetNumEntries(), 1);
    const auto* t = Find<gcEntityTemplate>(spec.guid.entityTemplate);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetTemplateFlags(), gcEntityTemplate::kQueryTriggers);
    EXPECT_EQ(t->m_nColor, 0xFF8000FFu) << "orange, opaque";
    ASSERT_EQ(t->m_controllerTemplates.GetSize(), 1);
    const auto* biped = dcast<const gcBipedControllerTemplate*>(t->m_controllerTemplates[0]);
    ASSERT_NE(biped, nullptr);
    EXPECT_EQ(biped->m_name.GetSubObject(0), names->GetEntry(0));
    EXPECT_EQ(t->FindPrimaryController(t->m_defaultPrimaryController), 0);
    EXPECT_EQ(t->m_stateMachine.Get(), Find<gcStateMachine>(spec.guid.stateMachine));
    EXPECT_EQ(t->m_geomTemplate.Get(), Find<eDynamicModelTemplate>(spec.guid.modelTemplate));
    ASSERT_EQ(t->m_soundConfigs.GetSize(), 1);
    EXPECT_EQ(t->m_soundConfigs[0]->m_soundEffect.Get(), nullptr) << "a channel: the tone plays when asked";

    const auto* model = Find<eDynamicModelTemplate>(spec.guid.modelTemplate);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetMesh(), Find<eDynamicMesh>(spec.guid.mesh));
    // Drawn with skin 0's material set 0: the player's material, which names the
    // caller's material template (absent here) and the one-colour texture.
    ASSERT_EQ(model->GetSkins().GetSize(), 1);
    const eSkin* skin = Find<eSkin>(spec.guid.skin);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(model->GetSkins()[0].Get(), skin);
    ASSERT_EQ(skin->GetMaterialSets().GetSize(), 1);
    const auto* set = Find<eMaterialSet>(spec.guid.materialSet);
    EXPECT_EQ(skin->GetMaterialSet(0), set);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->m_materials.GetSize(), 1);
    const auto* material = Find<eMaterial>(spec.guid.material);
    EXPECT_EQ(set->m_materials[0].Get(), material);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetPlatformData().textures[0].Get(), Find<eTextureMap>(spec.guid.texture));
    EXPECT_NE(Find<eTextureMap>(spec.guid.texture), nullptr);

    const auto* mesh = Find<eDynamicMesh>(spec.guid.mesh);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetNumNodes(), 2);
    // The box: corners at +-0.4, +-0.4, +-0.5 m in hundredths, corner 7 the (+, +, +)
    // one; a vertex colour a corner, mid grey 0x808080 in 5-6-5 (red 16, green 32,
    // blue 16: 0x8410; the texture colours the box); the graphics processor's
    // big-endian order.
    EXPECT_EQ(mesh->GetPositionScale(), 100.0f);
    const eDynamicMeshVisData* vis = mesh->GetVisData();
    ASSERT_NE(vis, nullptr);
    ASSERT_EQ(vis->positions.GetSize(), 24);
    auto be16 = [](const void* p) {
        const auto* b = static_cast<const uint8_t*>(p);
        return static_cast<int16_t>((b[0] << 8) | b[1]);
    };
    EXPECT_EQ(be16(&vis->positions[0]), -40);
    EXPECT_EQ(be16(&vis->positions[2]), -50);
    EXPECT_EQ(be16(&vis->positions[21]), 40);
    EXPECT_EQ(be16(&vis->positions[22]), 40);
    EXPECT_EQ(be16(&vis->positions[23]), 50);
    ASSERT_EQ(vis->objectColours.GetSize(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<uint16_t>(be16(&vis->objectColours[i])), 0x8410) << i;

    const auto* clip = Find<eAnimationClip>(spec.guid.clip);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(static_cast<int>(clip->GetLength()), 600) << "one second";
    EXPECT_TRUE(clip->IsLooping());
    const auto* walk = Find<eAnimation>(spec.guid.animation);
    ASSERT_NE(walk, nullptr);

    const auto* effect = Find<eSoundEffect>(spec.guid.soundEffect);
    ASSERT_NE(effect, nullptr);
    EXPECT_NE(effect->nFlags & eSoundEffect::kNonPositional, 0u);
    EXPECT_EQ(effect->hGroup.Get(), Find<eSoundGroup>(spec.guid.soundGroup));
    ASSERT_EQ(effect->aTracks.GetSize(), 1);

    const auto* machine = Find<gcStateMachine>(spec.guid.stateMachine);
    ASSERT_NE(machine, nullptr);
    ASSERT_NE(machine->GetState(0), nullptr);
    EXPECT_EQ(machine->GetState(0)->m_handlers.GetSize(), 2);

    // Placed at the start, facing +Y, in the machine's walk state.
    EXPECT_EQ(player->GetTemplate(), t);
    EXPECT_EQ(At(), mVec3(3.0f, -2.0f, 1.0f));
    EXPECT_NEAR(Heading(), 0.0f, 1e-4f);
    EXPECT_EQ(player->GetInitialState().Get(), machine);
}

TEST_F(DemoPlayerTest, TwoRunsWriteTheSameBytes) {
    const auto a = demo::PlayerObjects(spec), b = demo::PlayerObjects(spec);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(demo::BlockFile(a[i]), demo::BlockFile(b[i])) << a[i].name;
        EXPECT_EQ(demo::ObjectFile(a[i]), demo::ObjectFile(b[i])) << a[i].name;
    }
}

// The disc form: each object of a kind kept in files of its own, written with its
// header to the path of its type and GUID, loads through the map.
TEST_F(DemoPlayerTest, ObjectsOfFileKindsLoadFromTheirDiscFiles) {
    demo::PlayerSpec other = spec;
    other.guidA = 0x0DE40000u;
    std::vector<std::string> loaded;
    for (const demo::PlayerObject& o : demo::PlayerObjects(other)) {
        const cType* type = cType::GetTypeFromId(o.typeId);
        if (!type->IsExternal() || !type->GetDataDirectory()) continue;
        disc.Write(fixture::DiscName(type, cGUID(o.a, o.b)), demo::ObjectFile(o));
        cObject* object = map->LoadObject(type, cGUID(o.a, o.b), 0, nullptr, false);
        ASSERT_NE(object, nullptr) << o.name;
        EXPECT_FALSE(object->DidLoadFail()) << type->GetFriendlyName();
        EXPECT_EQ(std::string(object->GetNameRef().Get()), o.name);
        loaded.push_back(type->GetFriendlyName());
    }
    // Everything but the entity, which a region holds inline.
    EXPECT_EQ(loaded.size(), demo::PlayerObjects(other).size() - 1);
    const auto* t = dcast<const gcEntityTemplate*>(
        map->FindObject(gcEntityTemplate::Type(), cGUID(other.guidA, other.guid.entityTemplate), false));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_geomTemplate.Get(),
              map->FindObject(eDynamicModelTemplate::Type(), cGUID(other.guidA, other.guid.modelTemplate), false))
        << "loaded first, found by the template's reference";
    EXPECT_EQ(t->m_stateMachine.Get(),
              map->FindObject(gcStateMachine::Type(), cGUID(other.guidA, other.guid.stateMachine), false));
}

// The clip's root moves 4 m in 600 ticks; a frame is 20 ticks: 4/30 m a frame at
// speed scale 1 (the stick pushed past its saturation reads magnitude 1). The
// biped accelerates at 20 m/s^2, so a second of walking settles the speed.
TEST_F(DemoPlayerTest, TheStickNorthWalksPlusYAtTheClipsSpeedAndReleasingStops) {
    Start();
    EXPECT_EQ(player->GetAnimation(), Find<eAnimation>(spec.guid.animation)) << "the machine's first state plays the walk";
    for (int i = 0; i < 30; ++i) Frame(0.0f, 1.0f);
    const mVec3 from = At();
    EXPECT_GT(from.y, -2.0f + 1.0f) << "walking by now";
    for (int i = 0; i < 60; ++i) Frame(0.0f, 1.0f);
    const mVec3 to = At();
    // Two seconds at 4 m/s.
    EXPECT_NEAR(to.y - from.y, 8.0f, 0.8f);
    EXPECT_NEAR(to.x - from.x, 0.0f, 0.05f);
    EXPECT_NEAR(Heading(), 0.0f, 1.0f);

    // Released: the scale drops to 0 and the biped comes to rest.
    for (int i = 0; i < 15; ++i) Frame(0.0f, 0.0f);
    const mVec3 stopped = At();
    for (int i = 0; i < 30; ++i) Frame(0.0f, 0.0f);
    EXPECT_NEAR(At().y, stopped.y, 0.01f);
    EXPECT_NEAR(At().x, stopped.x, 0.01f);
}

// The stick's angle (0 up, 90 left) is the heading the player turns to and walks
// along; heading h faces (-sin h, cos h). Each direction held for two seconds: the
// first settles the turn and the speed, the second walks 4 m.
TEST_F(DemoPlayerTest, TheStickTurnsThePlayerToItsHeadingAndWalksThatWay) {
    const struct {
        float x, y, heading, dx, dy;
    } cases[] = {
        {-1.0f, 0.0f, 90.0f, -4.0f, 0.0f},
        {0.0f, -1.0f, 180.0f, 0.0f, -4.0f},
        {1.0f, 0.0f, -90.0f, 4.0f, 0.0f},
        {-0.6f, 0.8f, 36.869898f, -2.4f, 3.2f},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        for (int i = 0; i < 30; ++i) Frame(c.x, c.y);
        const mVec3 from = At();
        for (int i = 0; i < 30; ++i) Frame(c.x, c.y);
        const mVec3 to = At();
        const float off = std::fmod(Heading() - c.heading + 540.0f, 360.0f) - 180.0f;
        EXPECT_NEAR(off, 0.0f, 1.0f) << "heading " << Heading();
        EXPECT_NEAR(to.x - from.x, c.dx, 0.4f);
        EXPECT_NEAR(to.y - from.y, c.dy, 0.4f);
    }
}

// The bell's action: the tone effect on the entity's channel 0. The mixer runs at
// 32 kHz; Goertzel's power at 880 Hz against 1320 Hz (a fifth above, no partial of
// the tone) in the first 0.1 s after the play, and silence before it.
TEST_F(DemoPlayerTest, TheToneSoundsThroughTheEntityAt880Hz) {
    mixcapture::Start();
    capturing = true;
    Start();
    const double rate = host::AISampleRateHz();
    auto captureFrames = [&](int frames) {
        std::vector<int16_t> all;
        for (int i = 0; i < frames; ++i) {
            Frame(0.0f, 0.0f);
            // A 3 ms mixer period each: eleven cover the frame's 33 ms.
            host::StepAIDMA(11);
            const std::vector<int16_t> got = host::TakeAICapture();
            all.insert(all.end(), got.begin(), got.end());
        }
        return mixcapture::Left(all);
    };
    host::TakeAICapture();
    const std::vector<double> before = captureFrames(30);
    ASSERT_FALSE(before.empty());
    double loudest = 0.0;
    for (double v : before) loudest = std::max(loudest, std::abs(v));
    EXPECT_LT(loudest, 16.0) << "silent before the bell";

    fixture::PlaySoundData d;
    d.entity = fixture::EntitySel(gcDesiredEntityHelper::kNamed, {140, spec.guidA, spec.guid.entity});
    d.channel = fixture::Num(0.0f);
    d.effect = fixture::FamilySel(2, 7, {776, spec.guidA, spec.guid.soundEffect});
    gcEvent* event = new (mapPool, __FILE__, __LINE__) gcEvent(nullptr);
    disc.Write("bell.dat", fixture::EventFile(2, {fixture::EntityPlaySound(d)}));
    {
        cFile file;
        ASSERT_TRUE(file.Open("bell.dat"));
        ASSERT_TRUE(event->Read(file, mapPool));
        file.Close(true);
    }
    event->Apply(gcEventParams(), gcEventStackData());
    delete event;
    ASSERT_TRUE(player->GetSound(0)->IsPlaying());

    const std::vector<double> after = captureFrames(4);
    const size_t n = static_cast<size_t>(rate / 10.0);
    ASSERT_GE(after.size(), n);
    const std::vector<double> first(after.begin(), after.begin() + static_cast<long>(n));
    const double tone = mixcapture::Goertzel(first, rate, 880.0);
    const double off = mixcapture::Goertzel(first, rate, 1320.0);
    // A sine of amplitude A gives A^2 / 4 here; the tone is written at 12000 and
    // mixed at no less than a tenth of that.
    EXPECT_GT(tone, 1200.0 * 1200.0 / 4.0);
    EXPECT_GT(tone, 100.0 * off);
}

// --- The player on screen ------------------------------------------------------------------------

// The player drawn through the demo disc's renderer configuration with the demo world's
// checker material template, as the game's viewport draws the world.
class DemoPlayerDrawTest : public DemoPlayerTest {
protected:
    void BeforeObjects() override {
        // The renderer the program starts with; the globals hang under its
        // configuration, as the program makes them, so the map finds its material types.
        for (const auto& [name, bytes] : demo::RendererFiles()) disc.Write(name, bytes);
        outerConfig = eConfigBase::s_pInstance;
        engineConfig.emplace(nullptr);
        ASSERT_TRUE(eRendererConfig::Initialize());
        ASSERT_FALSE(eRendererConfig::s_pRendererConfig->DidLoadFail());
        renderer = true;
        gcGameGlobals* globals = gcGameGlobals::s_pInstance;
        ASSERT_NE(globals, nullptr);
        globalsOwner = globals->GetOwner();
        globals->SetOwner(eRendererConfig::s_pRendererConfig);
        // The world's files: the player's material names the checker template from them.
        demo::GameSpec world;
        world.regions = {{"A", -6.0f, 0.0f, 6.0f, 20.0f, {0xC0, 0x30, 0x20}}};
        world.sets = {{"S0", {0}}};
        for (const auto& [name, bytes] : demo::GameFiles(world)) disc.Write(name, bytes);
        const cObject* checker = map->LoadObject(eMaterialTemplate::Type(),
                                                 cGUID(demo::kGameGuid, demo::kMaterialTemplateGuid), 0, nullptr, false);
        ASSERT_NE(checker, nullptr);
        ASSERT_FALSE(checker->DidLoadFail());
    }
    void TearDown() override {
        if (drawing) eDrawContext::Uninitialize();
        if (gcGameGlobals::s_pInstance && renderer) gcGameGlobals::s_pInstance->SetOwner(globalsOwner);
        DemoPlayerTest::TearDown();
        if (renderer) eRendererConfig::Uninitialize();
        if (engineConfig) {
            engineConfig.reset();
            eConfigBase::s_pInstance = outerConfig;
        }
    }

    // The player placed and posed (no frame has run), the draw context up.
    void Place() {
        Start();
        if (HasFatalFailure()) return;
        Frame(0.0f, 0.0f);
        config->nDynamicDisplayListSize = 64 * 1024;
        ASSERT_TRUE(eDrawContext::Initialize());
        drawing = true;
    }

    // One frame of the world seen by the camera, drawn as the map draws a viewport;
    // the frame buffer's pixels (640 x 480, rows from the top) before the frame ends.
    std::vector<GXColor> DrawWorld(const eCamera& camera) {
        map->GetWorld()->CleanGeomStateChangedList();
        eDrawContext dc;
        dc.SetWorld(map->GetWorld());
        dc.SetDefaults();
        EXPECT_TRUE(dc.BeginFrame());
        dc.Reset(1, 0x3000);
        dc.BeginOcclusion(camera);
        dc.AddPrimaryCull(eDrawContext::GetCurrentRendererHandle(), camera, camera.GetViewport(),
                          camera.GetWorldFrustum(), camera.GetPosition(), false, 1, 1, nullptr, 0, nullptr, nullptr,
                          0, 0);
        dc.Cull(false, 0.0f, 0);
        dc.Draw();
        dc.EndOcclusion();
        std::vector<GXColor> pixels;
        for (u32 y = 0; y < 480; ++y)
            for (u32 x = 0; x < 640; ++x) pixels.push_back(host::GXEfbPixel(x, y));
        dc.EndFrame();
        return pixels;
    }

    // The engine's configuration the renderer's is sized from; Start() puts its own
    // in front and back again.
    std::optional<eConfigWii> engineConfig;
    eConfigBase* outerConfig = nullptr;
    bool renderer = false;
    bool drawing = false;
    cBase* globalsOwner = nullptr;
};

// The camera stands 5 m behind the player at the box's centre height, looking along
// +Y (camera X right, Z up), a 90-degree field of view both ways on 640 x 480: a point
// x to the right of and z above the view axis at depth d lands on column
// 320 + 320 x / d, row 240 - 240 z / d. The box's face towards the camera is 0.8 m
// wide and 1 m tall at depth 5 - 0.4 = 4.6: columns 320 +- 27.8, rows 240 +- 26.1, so
// the pixels whose centres lie inside are columns 292 to 347 and rows 214 to 265, 56 x
// 52 of them. Their colour is the texture's, 0xFF8000, times the lit vertex colour
// (mid grey, doubled): red stays full, green about half of red, blue none.
TEST_F(DemoPlayerDrawTest, TheBoxDrawsInThePlayersColourWhereTheCameraSeesIt) {
    Place();
    ASSERT_FALSE(HasFatalFailure());
    const mVec3 at = At();
    // The box is centred on the body node, which stands where the entity does.
    const eDynamicModel& model = player->GetModel();
    ASSERT_EQ(model.GetModelDrawState().nodes.GetSize(), 2);
    const mVec3 body = model.GetModelDrawState().nodes[1].position;
    ASSERT_NEAR(body.x, at.x, 1e-3f);
    ASSERT_NEAR(body.y, at.y, 1e-3f);
    ASSERT_NEAR(body.z, at.z, 1e-3f);

    eCamera camera(0);
    const eViewport whole(0, 0, 640, 480);
    camera.SetViewport(&whole, true);
    camera.SetFOV(90.0f, 0.5f, 100.0f);
    camera.SetCameraToWorld(mOCS(mVec3(at.x, at.y - 5.0f, at.z), mOCS::Identity().basis), false, false);
    // The first frame's end clears the frame buffer (black, farthest depth) for the second.
    DrawWorld(camera);
    const std::vector<GXColor> pixels = DrawWorld(camera);
    auto pixel = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]; };
    auto orange = [](const GXColor& c) { return c.r >= 245 && c.g >= 0.45f * c.r && c.g <= 0.6f * c.r && c.b <= 8; };

    const struct {
        int x, y;
        bool inside;
    } cases[] = {
        {320, 240, true},  {294, 216, true},  {345, 216, true},  {294, 263, true},  {345, 263, true},
        {288, 240, false}, {351, 240, false}, {320, 210, false}, {320, 269, false}, {100, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const GXColor p = pixel(c.x, c.y);
        EXPECT_EQ(orange(p), c.inside) << int(p.r) << " " << int(p.g) << " " << int(p.b);
    }
    // Exactly the face's rectangle has the player's colour.
    int count = 0, outside = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (!orange(pixel(x, y))) continue;
            ++count;
            if (x < 292 || x > 347 || y < 214 || y > 265) ++outside;
        }
    EXPECT_EQ(count, 56 * 52);
    EXPECT_EQ(outside, 0);
}

}  // namespace demoplayer
