// Animation events aimed at entities: sound events on the entity's channels and
// function events run whatever the event switch says, applied directly and through
// an animation the entity's model plays; their blocks inside animations.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <functional>
#include <vector>

#include "audio/eSound.h"
#include "audio/eSoundEffect.h"
#include "audio/eSoundGroup.h"
#include "core/cManager.h"
#include "entity/gcAnimationEvents.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityConfigs.h"
#include "physics/eDynamicModelTemplate.h"
#include "script/gcFunction.h"
#include "tests/physics/ModelFixture.h"
#include "tools/lib/ScriptWriter.h"

namespace animevents {

// Checks animation events from their written bytes to their effect on an entity. The fixture
// builds an entity from a template with sound configs, two sound effects, and a function whose
// event holds a probe. SoundEvent and FunctionEvent describe an event, WithEvents puts it into an
// animation that is read back, and the tests inspect the result, apply it to the entity's model or
// let playback reach it. Sounds are judged by the entity's channels, function calls by the log in
// Runs(), to which the probe adds one tRun per evaluation.
struct tRun {
    cBase* p1;
    bool eventsOn;
};
// The list outlives a single test, so SetUp clears it, as do tests that count runs step by step.
std::vector<tRun>& Runs() {
    static std::vector<tRun> runs;
    return runs;
}

class tEventProbe : public gcAction {
    cDECLARE_TYPE(tEventProbe)
public:
    explicit tEventProbe(cBase* owner) : gcAction(owner) {}
    void AssignCopy(const cBase*) override {}
    // Notes the switch as it stands during the run, which a test could not see afterwards once it
    // has been put back. Outside an event the participant is logged as null.
    float Evaluate() const override {
        const gcEvent::gcStack* s = gcEvent::gcStack::s_pCurStackItem;
        Runs().push_back({s ? s->m_pParams->m_pParticipants[0] : nullptr, gcEvent::IsEventEnabled()});
        return 1.0f;
    }
};
cDEFINE_TYPE(tEventProbe, gcAction, 0x7E4B0001u, "Test Event Probe", nullptr, nullptr, 4, 0);

// The model tests' groups, and effects, sound groups and functions that events name.
int AddEventGroups(const cType** out) {
    // The first call returns how many entries it filled; the four further types go behind them,
    // and the total is returned.
    int n = animtest::AddAnimationGroups(out);
    out[n++] = eAnimationGroup::Type();
    out[n++] = eSoundEffectGroup::Type();
    out[n++] = eSoundGroupGroup::Type();
    out[n++] = gcFunctionGroup::Type();
    return n;
}

// Type numbers for the written blocks; they decide whether a block in an animation is read as a
// sound event or a function event.
constexpr uint32_t kSoundEvent = 771;
constexpr uint32_t kFunctionEvent = 767;

class gcAnimationEventTest : public modeltest::ModelTest {
protected:
    void SetUp() override {
        Runs().clear();
        // The groups have to exist before Made creates effects, sound group and function in the
        // set.
        set->CreateGroups(false, false, false, AddEventGroups);
        fixture::DynamicMeshData m = modeltest::Skeleton(2);
        Mesh(m);
        Clip(1, 4.0f, false, 600);
        modelTemplate = Template({modeltest::kMeshType, 1}, 1);
        modelTemplate->SetGUID(cGUID(0x7E4B, 2));
        cManager::Add(modelTemplate);

        group = Made<eSoundGroup>(3);
        group->Reset(&pool, true);
        for (int i = 0; i < 2; ++i) {
            effects[i] = Made<eSoundEffect>(4 + i);
            effects[i]->hGroup = cHandleT<eSoundGroup>(group);
        }
        function = Made<gcFunction>(6);
        // Running the function evaluates this probe, so one logged run stands for one call.
        function->m_event.GetActions().Insert(0, new (&pool, __FILE__, __LINE__) tEventProbe(nullptr));

        t = Register(static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr)), 1);
        t->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);
        // Three configs cover channels 0 to 2; the tests play on 1 and 2 and expect a channel
        // object there.
        for (int i = 0; i < 3; ++i) {
            auto* c = static_cast<gcEntitySoundConfig*>(gcEntitySoundConfig::New(&pool, t));
            c->m_soundNode = cName("nowhere");
            t->m_soundConfigs.Add(c);
        }
        entity = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        entity->SetTemplate(t);
        // The template has its model and sound configs by now, so the entity is reset with both
        // available.
        entity->Reset(&pool, true);
    }
    void TearDown() override {
        // A failed ASSERT leaves a test early, possibly with the switch at 0 or 2, so it is set
        // back here for the next test.
        gcEvent::SetEventsEnabled(1);
        eSound::StopAllSounds();
        entity->Activate(false, false);
        gcEntity::RemoveAllInactive();
        // The entity goes before the template it was built from, and after its sounds have been
        // stopped.
        delete entity;
        delete t;
    }
    // In the data set, so that references in the animations' blocks find it.
    template <typename T>
    T* Made(uint32_t n) {
        T* object = Create<T>(cGUID(0x7E4B, n));
        if (object) object->SetFlags(cObject::kLoaded);
        return object;
    }
    // Unlike Made, this takes an object that already exists and adds it to the manager, not to the
    // data set. The template registered this way is deleted by TearDown.
    template <typename T>
    T* Register(T* object, uint32_t n) {
        object->SetGUID(cGUID(0x7E4B, n));
        cManager::Add(object);
        object->SetFlags(cObject::kLoaded);
        return object;
    }
    static fixture::ObjRef Ref(const cObject* o) {
        return {o->GetType()->GetTypeId(), o->GetGUID().a, o->GetGUID().b};
    }
    // A sound event's own fields: a selector naming the effect (none: selection kind
    // 0), the channel as a number, and from version 2 the stop switch.
    static fixture::AnimationEventData SoundEvent(const cObject* effect, float channel, bool stop,
                                                  uint32_t version = 2, int32_t time = 0) {
        fixture::AnimationEventData e;
        e.type = kSoundEvent;
        e.version = version;
        e.time = time;
        // Captures by value because the writer runs this after SoundEvent has returned. The effect
        // itself is not copied, just its pointer, so it must live until the event has been
        // written.
        e.fields = [=](fixture::DataFileWriter& w) {
            fixture::WriteDesired(w, 2, effect ? 7 : 0, effect ? Ref(effect) : fixture::ObjRef{});
            fixture::Param(w, fixture::Num(channel));
            // Version 1 drops the stop argument without a trace: its block ends after the channel.
            if (version >= 2) w.U8(stop ? 1 : 0);
        };
        return e;
    }
    static fixture::AnimationEventData FunctionEvent(const cObject* f, int32_t time = 0) {
        fixture::AnimationEventData e;
        e.type = kFunctionEvent;
        e.time = time;
        e.fields = [=](fixture::DataFileWriter& w) { fixture::WriteObjRef(w, f ? Ref(f) : fixture::ObjRef{}); };
        return e;
    }
    // An animation of clip 1 whose timed events are these, read from its block.
    eAnimation* WithEvents(uint32_t guid, std::vector<std::optional<fixture::AnimationEventData>> events) {
        fixture::AnimationData a;
        a.events = std::move(events);
        return Animation(guid, 1, 0, a);
    }
    // Gives null when the animation could not be read or does not hold exactly one event, so tests
    // check the pointer before use. The event is the animation's own, not a copy.
    const eAnimationEvent* OnlyEvent(uint32_t guid, std::optional<fixture::AnimationEventData> event) {
        eAnimation* a = WithEvents(guid, {std::move(event)});
        return a && a->GetEvents().GetSize() == 1 ? a->GetEvents().Get(0) : nullptr;
    }
    int Plays(int channel) const { return entity->GetSound(channel)->nPlayCount; }
    const eSoundEffect* Playing(int channel) const { return entity->GetSound(channel)->root.hEffect.Get(); }

    eDynamicModelTemplate* modelTemplate = nullptr;
    eSoundGroup* group = nullptr;
    eSoundEffect* effects[2] = {};
    gcFunction* function = nullptr;
    gcEntityTemplate* t = nullptr;
    gcEntity* entity = nullptr;
};

TEST_F(gcAnimationEventTest, AnimationsReadBothKindsWithTheirFields) {
    // The channel comes back as 2.9: reading keeps the fraction, and truncation happens when the
    // event is applied.
    const auto* sound = dcast<const gcAnimationEventSound*>(OnlyEvent(10, SoundEvent(effects[0], 2.9f, true)));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->m_sound.Get(true), effects[0]);
    EXPECT_FLOAT_EQ(sound->m_soundChannel.Evaluate(), 2.9f);
    EXPECT_TRUE(sound->m_bStopSound);
    // Asks for stop = true on purpose; as version 1 does not write the switch, the event read back
    // must have it off.
    const auto* old = dcast<const gcAnimationEventSound*>(OnlyEvent(11, SoundEvent(effects[0], 1.0f, true, 1)));
    ASSERT_NE(old, nullptr);
    EXPECT_FALSE(old->m_bStopSound) << "version 1 has no stop switch";
    const auto* call = dcast<const gcAnimationEventFunction*>(OnlyEvent(12, FunctionEvent(function, 60)));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->m_function.Get(), function);
    EXPECT_EQ(static_cast<int>(call->GetTime()), 60);

    // Versions outside the windows, and cut blocks, fail.
    const struct {
        fixture::AnimationEventData event;
        // Whether the complete block should be accepted: sound versions 0 and 3 are refused at
        // every length, version 2 is not.
        bool ok;
    } cases[] = {{SoundEvent(effects[0], 0.0f, false, 2), true}, {SoundEvent(effects[0], 0.0f, false, 3), false},
                 {SoundEvent(effects[0], 0.0f, false, 0), false}, {FunctionEvent(function), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event.type);
        fixture::DataFileWriter w;
        fixture::WriteAnimationEvent(w, c.event);
        const std::vector<uint8_t> whole = w.Finish();
        // Tries each length from 8 bytes up in steps of four. For an accepted version, reading
        // succeeds with the whole block or with just its last four bytes missing: of 40 bytes, 36
        // and 40 pass while 32 fails.
        for (size_t cut = 8; cut <= whole.size(); cut += 4) {
            Open(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
            bool ok = false;
            if (c.event.type == kSoundEvent)
                ReadNew<gcAnimationEventSound>(&ok);
            else
                ReadNew<gcAnimationEventFunction>(&ok);
            EXPECT_EQ(ok, c.ok && cut + 4 >= whole.size()) << "cut at " << cut;
        }
    }
    fixture::AnimationEventData badCall = FunctionEvent(function);
    // The same function event passes in the table above with its default version, so the version
    // alone causes this failure.
    badCall.version = 2;
    fixture::DataFileWriter w;
    fixture::WriteAnimationEvent(w, badCall);
    Open(w.Finish());
    // Starts as true, so the check below also proves that the failed read reported its result.
    bool ok = true;
    ReadNew<gcAnimationEventFunction>(&ok);
    EXPECT_FALSE(ok);
}

TEST_F(gcAnimationEventTest, NamesAndColoursForTools) {
    effects[0]->SetName("Clang");
    function->SetName("Footstep");
    const eAnimationEvent* sound = OnlyEvent(10, SoundEvent(effects[0], 0.0f, false));
    const eAnimationEvent* call = OnlyEvent(11, FunctionEvent(function));
    ASSERT_TRUE(sound && call);
    char name[256] = "";
    sound->GetName(name);
    EXPECT_STREQ(name, "Clang <Sound>");
    call->GetName(name);
    EXPECT_STREQ(name, "Footstep <Function>");
    const eColor s = sound->GetDisplayColor(), f = call->GetDisplayColor();
    // Comparing arrays checks red, green, blue and alpha in one go and in that order.
    EXPECT_EQ((std::array<int, 4>{s.r, s.g, s.b, s.a}), (std::array<int, 4>{255, 0, 128, 192}));
    EXPECT_EQ((std::array<int, 4>{f.r, f.g, f.b, f.a}), (std::array<int, 4>{255, 220, 110, 35}));
}

TEST_F(gcAnimationEventTest, SoundEventsPlayAndStopTheTruncatedChannel) {
    entity->Activate(true, false);
    const eAnimationEvent* play = OnlyEvent(10, SoundEvent(effects[1], 2.9f, false));
    const eAnimationEvent* nothing = OnlyEvent(11, SoundEvent(nullptr, 2.0f, false));
    // Both 2.2 and 2.9 truncate to 2, so this addresses the channel that the first event started.
    // Rounding would send 2.9 to channel 3 and the test would notice.
    const eAnimationEvent* stop = OnlyEvent(12, SoundEvent(nullptr, 2.2f, true));
    ASSERT_TRUE(play && nothing && stop);
    play->Apply(&entity->GetModel());
    EXPECT_EQ(Plays(2), 1) << "2.9 addresses channel 2";
    EXPECT_EQ(Playing(2), effects[1]);
    EXPECT_TRUE(entity->GetSound(2)->IsPlaying());
    EXPECT_EQ(Plays(1), 0);
    nothing->Apply(&entity->GetModel());
    EXPECT_EQ(Plays(2), 1) << "a selector that yields nothing neither plays nor stops";
    EXPECT_TRUE(entity->GetSound(2)->IsPlaying());
    stop->Apply(&entity->GetModel());
    EXPECT_FALSE(entity->GetSound(2)->IsPlaying()) << "stopped, whatever the selector";
    // A model that no entity owns: nothing happens.
    eDynamicModel* loose = Model(modelTemplate);
    // The event finds its entity through the model it is applied to; the count on the fixture's
    // entity must therefore stay at 1.
    play->Apply(loose);
    EXPECT_EQ(Plays(2), 1);
}

TEST_F(gcAnimationEventTest, FunctionEventsRunWhileEventsAreOffAndPutTheSwitchBack) {
    const eAnimationEvent* call = OnlyEvent(10, FunctionEvent(function));
    ASSERT_NE(call, nullptr);
    // Covers the switch off, at its usual 1, and at 2. Going back to a plain on or off would not
    // do: the exact count has to return, which the last check in the loop compares.
    for (int counter : {0, 1, 2}) {
        SCOPED_TRACE(counter);
        Runs().clear();
        gcEvent::SetEventsEnabled(counter);
        call->Apply(&entity->GetModel());
        // Stops the test on failure, since the next lines index the first run.
        ASSERT_EQ(Runs().size(), 1u);
        EXPECT_EQ(Runs()[0].p1, entity);
        EXPECT_TRUE(Runs()[0].eventsOn);
        EXPECT_EQ(gcEvent::s_nEnableEvents, counter);
    }
    // Events are on again, so the empty log at the end is due to the function that cannot be found
    // and not to the switch.
    gcEvent::SetEventsEnabled(1);
    Runs().clear();
    gcFunction* notLoaded = static_cast<gcFunction*>(gcFunction::New(&pool, nullptr));
    notLoaded->SetGUID(cGUID(0x7E4B, 99));
    const eAnimationEvent* missing = OnlyEvent(11, FunctionEvent(notLoaded));
    // The object was needed just for its type and GUID, which are in the written block by now. It
    // was not added to the manager or the data set, so the event's reference leads nowhere and
    // applying it must log nothing.
    delete notLoaded;
    ASSERT_NE(missing, nullptr);
    missing->Apply(&entity->GetModel());
    EXPECT_TRUE(Runs().empty());
}

TEST_F(gcAnimationEventTest, PlaybackPassingTheEventsTimePlaysTheEntitysChannel) {
    entity->Activate(true, false);
    // One event at time 60 that plays the first effect on channel 1.
    eAnimation* clang = WithEvents(20, {SoundEvent(effects[0], 1.0f, false, 2, 60)});
    ASSERT_TRUE(entity->GetModel().PlayAnimation(0, clang, 0.0f));
    // Two steps of 40 take playback from 0 to 40 and then to 80. The first ends short of 60; the
    // second passes it, and the event must fire exactly once.
    entity->GetModel().Update(cTimeValue(40), cTimeValue(40));
    EXPECT_EQ(Plays(1), 0) << "not yet at 60";
    entity->GetModel().Update(cTimeValue(40), cTimeValue(40));
    EXPECT_EQ(Plays(1), 1);
    EXPECT_EQ(Playing(1), effects[0]);
}

}  // namespace animevents
