// The message, sound and activation actions read from written events and run on
// entities in a map: what a message handler hears and when, what a sound channel does
// in the mixer, which entities of the map, its regions and its prefabs an activation
// reaches; and the networked moves and messages between a server and a client
// machine, decoded from the datagrams as the packet format lays them out.
#include "script-nodes/entity/gcEntityMessageNodes.h"
#include "script-nodes/entity/gcEntityMoveNodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <cwchar>
#include <vector>

#include "audio/eAudio.h"
#include "audio/eSound.h"
#include "audio/eSoundData.h"
#include "audio/eSoundGroup.h"
#include "core/cFile.h"
#include "core/cManager.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcEntityConfigs.h"
#include "entity/gcEntityController.h"
#include "game/gcPrefab.h"
#include "game/gcRegion.h"
#include "navigation/ePoint.h"
#include "network/netgame/gcGameMessages.h"
#include "network/netgame/gcNetGame.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "script/gcMessageHandler.h"
#include "script/gcStringTable.h"
#include "sdk/hostcontrol_dgram.h"
#include "tests/game/CinematicFixture.h"
#include "tests/game/EntityWorldFixture.h"
#include "tests/game/MixCapture.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tests/script/SelectionFixture.h"
#include "tests/support/NetMachines.h"
#include "tests/support/NodeHarness.h"
#include "tests/support/ObjectFiles.h"
#include "tests/support/WirePeer.h"
#include "tools/lib/EntityActionNodeWriter.h"
#include "tools/lib/EntityMoveNodeWriter.h"
#include "tools/lib/EntityTemplateWriter.h"
#include "tools/lib/MapWriter.h"
#include "tools/lib/SoundWriter.h"
#include "tools/lib/StateMachineWriter.h"

// Logs the length of the text the running event was handed.
class tTextProbe : public gcAction {
    cDECLARE_TYPE(tTextProbe)
public:
    explicit tTextProbe(cBase* owner) : gcAction(owner) {}
    // The probe has no fields of its own, so a copy has nothing to take over.
    void AssignCopy(const cBase*) override {}
    // Reads the parameters of the event that is running now, so it has to sit in that event's
    // action list. A length of -1 stands for no parameters or a null text, which keeps a missing
    // text apart from an empty one, recorded as 0.
    float Evaluate() const override {
        const gcEventParams* p = gcEvent::GetCurParams();
        s_lengths.push_back(p && p->m_pText ? static_cast<int>(wcslen(p->m_pText)) : -1);
        return 1.0f;
    }
    // Static, because the probe is buried in a handler's event and the test reads the lengths from
    // outside. It outlives one test, so a test clears it before use.
    static std::vector<int> s_lengths;
};
cDEFINE_TYPE(tTextProbe, gcAction, 0x7E960001u, "Test Text Probe", nullptr, nullptr, 4, 0);
std::vector<int> tTextProbe::s_lengths;

namespace messagenodes {
namespace {

using namespace fixture;
using CS = gcEntityControllerCommonState;
using entityworld::Runs;

// Turns a live object into the reference a writer puts in a file: its type id and the two halves
// of its GUID. Reading resolves it again only if the object can be found through the factory of
// the pool the node is read into.
ObjRef Ref(const cObject* o) {
    const cGUID g = o->GetGUID();
    return ObjRef{o->GetType()->GetTypeId(), g.a, g.b};
}

// Joins a world with entities to the node harness. The overrides ReadNode, Probe, RunEvent, Pool,
// Restore and Digest are what CheckRow works through when a test passes *this. The fixture owns
// the nodes, events and map entities it makes and deletes them in TearDown.
class gcEntityMessageNodesTest : public entityworld::EntityWorldTest, public nodeharness::NodeScene {
protected:
    // The order matters: the template is read and given its controller before InMap makes entities
    // from it, and the message enumeration exists before a handler is tied to one of its entries.
    void SetUp() override {
        EntityWorldTest::SetUp();
        ReadTemplate("receiver");
        controllers = Enum(1, 96);
        // Added before the first InMap call, because InMap sets primary controller 0 on an entity
        // made from this template.
        auto* c = static_cast<gcSimpleControllerTemplate*>(gcSimpleControllerTemplate::New(&pool, t));
        c->m_name = Entry(controllers, 0);
        t->m_controllerTemplates.Add(c);
        // Nodes and events are read into the map's own pool. References are looked up through the
        // pool's factory, so the assertion below guards what Ref relies on.
        mapPool = cMemPool::GetPoolFromPtr(map);
        ASSERT_EQ(mapPool->GetFactory(), map) << "written references resolve through the map";
        // Made inside the map rather than in the test pool, so that the reference Message writes
        // can be resolved when a node is read.
        messages = static_cast<cEnumeration*>(
            map->CreateObject(cEnumeration::Type(), cGUID(0x7E96, 0x97), false, 0, false));
        ASSERT_NE(messages, nullptr);
        messages->SetFlags(cObject::kLoaded);
        // Two entries: message 0 gets a handler on the receiver, while message 1 is left without
        // one for the case of an unhandled message.
        for (int i = 0; i < 2; ++i) messages->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        receiver = InMap({0.0f, 0.0f, 0.0f});
        other = InMap({3.0f, 0.0f, 0.0f});
        Handle(receiver, Entry(messages, 0), 7);
        receiver->Activate(true, false);
        other->Activate(true, false);
        // The order fixes the participant numbers: EntitySel(1) finds the receiver and
        // EntitySel(2) finds the other entity.
        participants = {receiver, other};
    }
    // The test template's own block as written data (a local entity kind); its
    // controllers and sound channels are added in code.
    void ReadTemplate(const std::string& name) {
        EntityTemplateBlock b;
        b.name = name;
        // The counter is shared by the fixture's file writers, so no two files of a test have the
        // same name and a later write cannot replace an earlier one.
        const std::string file = "msg" + std::to_string(files++) + ".dat";
        disc.Write(file, EntityTemplateFile(b));
        cFile f;
        ASSERT_TRUE(f.Open(file.c_str()));
        ASSERT_TRUE(t->Read(f, &pool));
        f.Close(true);
        // Set after the read, so that the flags stored in the block cannot undo it, and with an
        // OR, so that those flags are kept.
        t->m_nFlags |= gcEntityTemplate::kQueryTriggers;
    }
    // An entity of the test template in the map's own entity group, where written
    // references find it.
    gcEntity* InMap(const mVec3& at) {
        // The GUID's low half counts up from 0x100 with the entities made so far: the first is
        // 0x100, the second 0x101. It stays unique as long as mapMade is not cleared between two
        // calls.
        auto* e = static_cast<gcEntity*>(
            map->CreateObject(gcEntity::Type(), cGUID(0x7E96, 0x100 + static_cast<uint32_t>(mapMade.size())), false, 0,
                              false));
        EXPECT_NE(e, nullptr);
        e->SetFlags(cObject::kLoaded);
        e->SetTemplate(t);
        // Reset comes after the template is set, and the frame is set before the entity enters the
        // world. The entity is returned inactive; the caller activates it if the test needs that.
        e->Reset(mapPool, true);
        mOCS frame = mOCS::Identity();
        frame.position = at;
        e->SetLocalToWorld(frame);
        e->AddToWorld(map->GetWorld());
        e->SetPrimaryController(0);
        // From here TearDown deactivates and deletes the entity, so a test must not delete it
        // itself.
        mapMade.push_back(e);
        return e;
    }
    // Nodes and events go first, while the entities and the enumeration they may refer to still
    // exist. Entities are then deactivated and taken off the active list before they are deleted.
    // The lists are emptied, so a derived TearDown that has already done this work leaves nothing
    // here to delete twice.
    void TearDown() override {
        for (gcExpression* n : nodes) delete n;
        for (gcEvent* e : events) delete e;
        nodes.clear();
        events.clear();
        for (gcEntity* e : mapMade) e->Activate(false, false);
        for (gcEntity* e : entities) e->Activate(false, false);
        gcEntity::RemoveAllInactive();
        for (gcEntity* e : mapMade) delete e;
        mapMade.clear();
        delete messages;
        EntityWorldTest::TearDown();
    }

    // The fixture keeps ownership of the returned node. With recycle set, the node of the previous
    // call is deleted first, so a caller must not hold on to it across calls.
    gcExpression* ReadNode(const std::vector<uint8_t>& bytes, bool* ok) override {
        if (recycle && !nodes.empty()) {
            delete nodes.back();
            nodes.pop_back();
        }
        gcExpression* n = nodefiles::ReadNode(disc, "msg" + std::to_string(files++) + ".dat", bytes, mapPool, ok);
        if (n) nodes.push_back(n);
        return n;
    }
    // Evaluates a bare node outside an event. The frame supplies the participants for as long as
    // the call lasts, so selectors that name a participant number still resolve.
    float Probe(const gcExpression* node) override {
        selecttest::Frame frame(participants);
        return gcEvaluate(node);
    }
    // Reads an event and applies it with the fixture's participants, of which the first four at
    // most are used: {receiver, other} fills slots 0 and 1. The event is kept until TearDown, so a
    // caller may look at it through loaded after the run.
    float RunEvent(const std::vector<uint8_t>& bytes, gcEvent** loaded) override {
        gcEvent* event = nodefiles::ReadEvent(disc, "msg" + std::to_string(files++) + ".dat", bytes, mapPool);
        events.push_back(event);
        if (loaded) *loaded = event;
        gcEventParams params;
        for (size_t i = 0; i < participants.size() && i < 4; ++i) params.m_pParticipants[i] = participants[i];
        params.m_pTransform = transform;
        return event->Apply(params, gcEventStackData());
    }
    cMemPool* Pool() override { return mapPool; }
    // Undoes what a harness row may have done: a handler run is forgotten and a deactivated
    // receiver is activated again.
    void Restore() override {
        Runs().clear();
        if (!receiver->IsActive()) receiver->Activate(true, false);
    }
    // Packs two facts into one number: 1 for a handler run and 10 for an inactive receiver.
    // Sending gives 1, deactivating gives 10, both together 11, and an untouched scene 0.
    double Digest() override { return (Runs().empty() ? 0.0 : 1.0) + (receiver->IsActive() ? 0.0 : 10.0); }

    // The answer is the event's own result, so an action's value is seen here only when the test
    // wraps it in Return.
    float Run(const Nodes& actions) { return RunEvent(EventFile(2, actions), nullptr); }
    // Names a message by its enumeration and the sub-handle of the entry, so reading the node has
    // to find the enumeration in the map.
    EntrySel Message(int i) {
        return EntrySel{gcDesiredEnumerationEntryHelper::kEntry, 0, Ref(messages),
                        Entry(messages, i).GetSubHandle().GetValue()};
    }
    // The receiver's handler of message 0 answers this after its probe.
    void Answer(float value) {
        // Takes the handler added last. With the one Handle call in SetUp, that is the handler of
        // message 0.
        gcMessageHandler* h = receiver->GetMessageHandlers()[receiver->GetMessageHandlers().GetSize() - 1];
        bool ok = false;
        gcExpression* ret =
            nodefiles::ReadNode(disc, "msg" + std::to_string(files++) + ".dat",
                                nodeharness::RecordFile(Return(Num(value))), mapPool, &ok);
        ASSERT_TRUE(ok);
        // Position 1 lies behind the probe at 0. Placed before it, the return would end the event
        // and the run would not be recorded. The node is not put in nodes, so TearDown does not
        // delete it a second time.
        h->m_event.Get()->GetActions().Insert(1, ret);
    }

    // Handed to nodes by Probe and to events by RunEvent. A test replaces the list to change who
    // the participants are, or empties it so that participant selectors find nobody.
    std::vector<cBase*> participants;
    mOCS* transform = nullptr;
    // Set by the harness tests, which read many nodes one after another and need just the latest.
    bool recycle = false;
    int files = 0;
    cEnumeration* controllers = nullptr;
    cEnumeration* messages = nullptr;
    gcEntity* receiver = nullptr;
    gcEntity* other = nullptr;
    std::vector<gcExpression*> nodes;
    std::vector<gcEvent*> events;
    cMemPool* mapPool = nullptr;
    std::vector<gcEntity*> mapMade;
};

// --- Harness rows ------------------------------------------------------------------------------

TEST_F(gcEntityMessageNodesTest, HarnessRows) {
    // With no participants, the rows can reach the receiver only through the named reference
    // written in the node.
    participants = {};
    recycle = true;
    const Embed receiverSel = EntitySel(gcDesiredEntityHelper::kNamed, Ref(receiver));
    const nodeharness::NodeRow rows[] = {
        {"gcDoEntitySendMessage", "Entity Send Message", 192, 107, 4, 0x180, 6, 8,
         [&](uint32_t v) {
             EntitySendMessageData d;
             d.version = v;
             d.entity = receiverSel;
             // Message 0 has the handler, so a working send moves Digest from 0 to 1.
             d.message = Message(0);
             d.params = {Num(3.0f)};
             return EntitySendMessage(d);
         },
         // The entity and message selectors and the one parameter.
         3},
        {"gcDoEntityActivate", "Entity Activate", 195, 107, 4, 0, 3, 4,
         [&](uint32_t v) {
             ActivateData d;
             d.version = v;
             d.entity = receiverSel;
             d.targetKind = gcDoEntityActivate::kEntity;
             // Deactivating is a change Digest can see, from 0 to 10, and Restore can take back.
             d.operation = gcDoEntityActivate::kDeactivate;
             return EntityActivate(d);
         },
         1},
    };
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

// --- Send Message ------------------------------------------------------------------------------

TEST_F(gcEntityMessageNodesTest, SentAtOnceTheHandlerHearsTheParametersAndItsValueIsTheResult) {
    // A value other than 0.0 is needed, since 0.0 is also the answer when no handler is found.
    Answer(5.0f);
    EntitySendMessageData d;
    d.message = Message(0);
    d.params = {Num(3.0f), Num(-2.0f)};
    // The value passes through two returns: the handler's return gives 5.0 to the send action, and
    // the outer return makes it the result of the event.
    EXPECT_EQ(Run({Return(EntitySendMessage(d))}), 5.0f);
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].p1, receiver) << "the entity is the first participant";
    EXPECT_EQ(Runs()[0].p2, nullptr) << "no participants of the running event";
    EXPECT_EQ(Runs()[0].params[0], 3.0f);
    EXPECT_EQ(Runs()[0].params[1], -2.0f);

    // A message the entity has no handler for answers 0.0.
    d.message = Message(1);
    // The run count below is still 1, from the first send, so this one reached no handler.
    EXPECT_EQ(Run({Return(EntitySendMessage(d))}), 0.0f);
    EXPECT_EQ(Runs().size(), 1u);
}

TEST_F(gcEntityMessageNodesTest, AtMostSixParametersAndEmptyOnesAtTheEndDropped) {
    EntitySendMessageData d;
    d.message = Message(0);
    // Nine are written. Reading drops the two empty ones at the end and keeps seven, because the
    // empty one in second place has others behind it. Sending passes on the first six, with the
    // empty one as 0, and so the value 7 is not heard.
    d.params = {Num(1), None(), Num(3), Num(4), Num(5), Num(6), Num(7), None(), None()};
    bool ok = false;
    auto* node = static_cast<gcDoEntitySendMessage*>(ReadNode(nodeharness::RecordFile(EntitySendMessage(d)), &ok));
    ASSERT_TRUE(ok);
    EXPECT_EQ(node->m_params.GetSize(), 7) << "the two empty ones at the end";
    // No entity was set in the data, so the default selector takes the first participant from
    // Probe's frame, the receiver.
    Probe(node);
    ASSERT_EQ(Runs().size(), 1u);
    const float expected[6] = {1, 0, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Runs()[0].params[i], expected[i]) << i;
}

TEST_F(gcEntityMessageNodesTest, EventParametersNameTheOtherParticipants) {
    EntitySendMessageData d;
    d.message = Message(0);
    // The empty first slot does not displace the target: the handler still sees the receiver as
    // participant 1, and the list supplies participant 2.
    d.eventParams = EventParams({None(), DesiredEntity(gcDesiredEntityHelper::kNamed, 0, 0, Ref(other))}, {});
    Run({EntitySendMessage(d)});
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].p1, receiver);
    EXPECT_EQ(Runs()[0].p2, other);
}

TEST_F(gcEntityMessageNodesTest, TheEventTextIsCutTo127Characters) {
    // Created in the map so that the text reference in the written event resolves. No fixture list
    // holds it, so the test deletes it at the end.
    auto* table = static_cast<gcStringTable*>(
        map->CreateObject(gcStringTable::Type(), cGUID(0x7E96, 0x801), false, 0, false));
    ASSERT_NE(table, nullptr);
    table->SetFlags(cObject::kLoaded);
    table->SetSize(2);
    const std::wstring longText(200, L'a');
    table->Set(0, longText.c_str());
    table->Set(1, L"short");
    gcMessageHandler* h = receiver->GetMessageHandlers()[receiver->GetMessageHandlers().GetSize() - 1];
    // Goes in at the front of the handler's actions, ahead of the fixture's own probe.
    h->m_event.Get()->GetActions().Insert(0, new (&pool, __FILE__, __LINE__) tTextProbe(nullptr));
    tTextProbe::s_lengths.clear();
    for (int i = 0; i < 2; ++i) {
        EntitySendMessageData d;
        d.message = Message(0);
        const StringRef text{Ref(table), table->GetStringHandle(i).GetSubHandle().GetValue()};
        d.eventParams = EventParams({}, {}, FormatString(text));
        Run({EntitySendMessage(d)});
    }
    // The text of 200 characters is cut to 127, while the one of 5 passes whole.
    EXPECT_EQ(tTextProbe::s_lengths, (std::vector<int>{127, 5})) << "128 characters with the terminator";
    delete table;
}

TEST_F(gcEntityMessageNodesTest, PostedModesRunAtTheNextFrameAndAnswerZero) {
    // Makes the handler answer 5.0, so that the 0.0 expected below shows that the sender did not
    // wait for it.
    Answer(5.0f);
    // Outside a network game modes 2 and 3 post locally only, as mode 1 does.
    for (int mode : {1, 2, 3}) {
        // Forgets the previous mode's run, so that the count of 1 after the frame belongs to this
        // mode.
        Runs().clear();
        EntitySendMessageData d;
        d.message = Message(0);
        d.params = {Num(4.0f)};
        d.mode = mode;
        EXPECT_EQ(Run({Return(EntitySendMessage(d))}), 0.0f) << mode;
        EXPECT_TRUE(Runs().empty()) << "not before the next frame, mode " << mode;
        NextFrame();
        ASSERT_EQ(Runs().size(), 1u) << mode;
        EXPECT_EQ(Runs()[0].params[0], 4.0f);
    }
}

TEST_F(gcEntityMessageNodesTest, VersionSixHoldsTheModeAsABoolAndNoEntityAnswersZero) {
    for (bool networked : {false, true}) {
        Runs().clear();
        EntitySendMessageData d;
        d.version = 6;
        d.message = Message(0);
        // The old block can hold just on or off, so the modes used here are the two it can
        // express: off reads back as 0 and on as 2.
        d.mode = networked ? 2 : 0;
        bool ok = false;
        auto* node = static_cast<gcDoEntitySendMessage*>(ReadNode(nodeharness::RecordFile(EntitySendMessage(d)), &ok));
        ASSERT_TRUE(ok);
        EXPECT_EQ(node->m_nMode, networked ? 2 : 0);
        Probe(node);
        // Mode 0 runs the handler within the call. Mode 2 posts the message, and as this test runs
        // no frame, nothing is recorded.
        EXPECT_EQ(Runs().size(), networked ? 0u : 1u);
    }
    // With no participants the default selector resolves to nobody, so the message has no target.
    participants = {};
    Runs().clear();
    EntitySendMessageData d;
    d.message = Message(0);
    EXPECT_EQ(Run({Return(EntitySendMessage(d))}), 0.0f);
    EXPECT_TRUE(Runs().empty());
}

// --- Activate on one entity --------------------------------------------------------------------

TEST_F(gcEntityMessageNodesTest, DeactivationAtOnceOrFadedOverTheTime) {
    ActivateData d;
    d.targetKind = gcDoEntityActivate::kEntity;
    d.entity = EntitySel(1);
    d.operation = gcDoEntityActivate::kDeactivate;
    d.time = Num(0.0f);
    EXPECT_EQ(Run({Return(EntityActivate(d))}), 1.0f);
    EXPECT_FALSE(receiver->IsActive()) << "time 0: at once";

    // Brings the receiver back, so that the timed deactivation starts from an active entity.
    receiver->Activate(true, false);
    d.time = Num(1.0f);
    EXPECT_EQ(Run({Return(EntityActivate(d))}), 1.0f);
    EXPECT_TRUE(receiver->IsActive()) << "still fading";
    // The time is given in seconds and kept in ticks, 600 to the second: 1.0 becomes 600, and the
    // 0.5 further down becomes 300.
    EXPECT_EQ(static_cast<int>(receiver->GetFadeDuration()), 600);

    // Activation fades in over its time; destruction marks the entity.
    d.operation = gcDoEntityActivate::kActivate;
    d.time = Num(0.5f);
    Run({EntityActivate(d)});
    EXPECT_EQ(static_cast<int>(receiver->GetFadeDuration()), 300);
    d.entity = EntitySel(2);
    d.operation = gcDoEntityActivate::kDestroy;
    d.time = Num(0.0f);
    Run({EntityActivate(d)});
    // Destruction marks the entity and leaves the object in place, so the fixture can still delete
    // it in TearDown.
    EXPECT_TRUE(other->IsMarkedForDestroy());

    // Operation 3 and other values do nothing, but the entity resolved.
    d.entity = EntitySel(1);
    d.operation = 3;
    // The result tells whether an entity was found, not whether the operation changed it, hence
    // 1.0 for an operation that does nothing.
    EXPECT_EQ(Run({Return(EntityActivate(d))}), 1.0f);
    // Another machine's entity is not found by the local-only selector.
    receiver->SetLocallyControlled(false);
    d.operation = gcDoEntityActivate::kDeactivate;
    EXPECT_EQ(Run({Return(EntityActivate(d))}), 0.0f);
    // Put back so that the rest of the test's life, TearDown included, sees the receiver as this
    // machine's own.
    receiver->SetLocallyControlled(true);
}

TEST_F(gcEntityMessageNodesTest, GroupKindsNeedAMap) {
    ActivateData d;
    d.groupMask = 0x1;
    // The global map pointer is taken away for one run and put back straight after. The check in
    // between is an EXPECT, which does not leave the test, so the pointer is restored even if it
    // fails.
    gcMap* saved = gcMap::s_pMap;
    gcMap::s_pMap = nullptr;
    EXPECT_EQ(Run({Return(EntityActivate(d))}), 0.0f);
    gcMap::s_pMap = saved;
    EXPECT_EQ(Run({Return(EntityActivate(d))}), 1.0f);
}

// --- Activate over the map, its regions and prefabs --------------------------------------------

class gcEntityActivateGroupsTest : public gcEntityMessageNodesTest {
protected:
    // Low halves of GUIDs. LoadRegion adds the region's number to kTemplate, so region 0x61 gets
    // prefab template 0x3C9563 and region 0x62 gets 0x3C9564, and the two do not collide.
    static constexpr uint32_t kEntityT = 0x3C9501u, kTemplate = 0x3C9502u;
    void TearDown() override {
        // The map and its regions own these; they leave the active list first.
        for (gcEntity* e : made) e->Activate(false, false);
        for (auto& [groups, e] : placed) e->Activate(false, false);
        // Has to come before the regions are deleted, because deleting a region takes its entities
        // with it and they must be off the active list by then.
        gcEntity::RemoveAllInactive();
        for (int slot = 0; slot < 2; ++slot)
            if (map->GetLoadedRegion(slot)) map->DeleteRegion(slot);
        // Only entities made directly in the map are deleted by hand. Those made in a region went
        // with it above, so walking made here instead would delete them twice.
        for (gcEntity* e : groupsMade) delete e;
        gcEntityMessageNodesTest::TearDown();
    }
    // An entity of the test template in the content's own entity group.
    gcEntity* MakeIn(cFactory* content, uint32_t b, unsigned int groups) {
        // The content is the map or one of its regions. It decides which group the entity lands in
        // and who owns it afterwards.
        auto* e = static_cast<gcEntity*>(content->CreateObject(gcEntity::Type(), cGUID(0x7E96, b), false, 0, false));
        EXPECT_NE(e, nullptr);
        e->SetFlags(cObject::kLoaded);
        e->SetTemplate(t);
        // The pool is looked up from the entity itself, because an entity of a region does not
        // live in the map's pool.
        e->Reset(cMemPool::GetPoolFromPtr(e), true);
        e->SetActivationGroups(groups);
        e->AddToWorld(map->GetWorld());
        e->Activate(true, false);
        made.push_back(e);
        if (content == map) groupsMade.push_back(e);
        return e;
    }
    // A region of one prefab per activation word, each placing one entity.
    gcRegion* LoadRegion(int slot, uint32_t b, const std::vector<uint32_t>& prefabGroups) {
        // The prefabs refer to this entity template by GUID. Both regions share it, so the second
        // call finds the object the first one created.
        if (!map->FindObject(gcEntityTemplate::Type(), cGUID(0, kEntityT), true))
            map->CreateObject(gcEntityTemplate::Type(), cGUID(0, kEntityT), false, 0, true);
        PrefabEntryRecord entry;
        entry.objectType = gcEntityTemplate::Type()->GetTypeId();
        entry.object = {0, kEntityT};
        RegionContent content;
        const std::vector<std::optional<PrefabEntryRecord>> entries = {entry};
        content.groups.push_back({kPrefabTemplateGroupTypeId,
                                  {{kPrefabTemplateTypeId, {0, kTemplate + b}, "One",
                                    [entries](DataFileWriter& w) { WritePrefabTemplate(w, "One", entries); }}}});
        GroupRecord group{kPrefabGroupTypeId, {}};
        uint32_t n = 0;
        // The low half of a prefab's GUID is the region number shifted up by 8 bits plus a count:
        // region 0x61 gives 0x6100 and 0x6101, region 0x62 gives 0x6200. This keeps them distinct
        // for up to 256 prefabs in a region.
        for (uint32_t groups : prefabGroups) {
            PrefabBlock p;
            p.templateGuid = {0, kTemplate + b};
            p.activationGroups = groups;
            group.objects.push_back({kPrefabTypeId, {1, (b << 8) + n++}, p.name,
                                     [p](DataFileWriter& w) { WritePrefab(w, p); }});
        }
        content.groups.push_back(group);
        // The region goes to the disc under the name built from its type and GUID, the same GUID
        // LoadRegion is given next, so the load finds this content.
        disc.Write(DiscName(gcRegion::Type(), cGUID(0, b)), RegionFile(0, b, 4, 11, content));
        gcRegion* region = map->LoadRegion(cGUID(0, b), slot, true);
        EXPECT_NE(region, nullptr);
        return region;
    }
    // The entities the region's prefabs placed, with their prefab's activation word.
    void Place(gcRegion* region) {
        // Walks the region's groups, picks out those that hold prefabs, and notes each entity
        // instance with its prefab's word. It needs a loaded region, and the pointers it stores
        // are good only until that region is deleted.
        for (int i = 0; i < region->GetNumGroups(); ++i) {
            cGroup* g = region->GetGroup(i);
            if (!g || g->GetManagedType() != gcPrefab::Type()) continue;
            for (cObject* o = g->GetFirst(); o; o = g->GetNext(o)) {
                gcPrefab* prefab = static_cast<gcPrefab*>(o);
                for (int k = 0; k < prefab->m_instances.GetSize(); ++k)
                    if (auto* inst = dcast<gcEntityPrefabInstance*>(prefab->m_instances.Get(k)))
                        placed.push_back({prefab->m_activationGroups, static_cast<gcEntity*>(inst->GetInstance())});
            }
        }
    }
    std::vector<gcEntity*> made;
    // The part of made that lies in the map itself and that TearDown deletes one by one.
    std::vector<gcEntity*> groupsMade;
    // Pairs a prefab's activation word with an entity it placed, so a test can work out for each
    // entity whether a mask should reach it.
    std::vector<std::pair<unsigned int, gcEntity*>> placed;
};

TEST_F(gcEntityActivateGroupsTest, ABitNumberReachesTheMapBothRegionsAndPrefabInstances) {
    // Words are chosen around bit 3, which is mask 0x4: 0x5 here, 0x4 and 0xC hold it, while 0x2,
    // 0x3 and 0x8 do not. The map, the regions and the prefabs thus have entities on both sides.
    gcEntity* inMap = MakeIn(map, 1, 0x4 | 0x1);
    gcEntity* notInMap = MakeIn(map, 2, 0x2);
    gcRegion* first = LoadRegion(0, 0x61, {0x4, 0x3});
    gcRegion* second = LoadRegion(1, 0x62, {0xC});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    gcEntity* inRegion = MakeIn(second, 3, 0x4);
    gcEntity* notInRegion = MakeIn(second, 4, 0x8);
    Place(first);
    Place(second);
    // Two prefabs in the first region and one in the second, with one entity from each.
    ASSERT_EQ(placed.size(), 3u);
    for (auto& [groups, e] : placed) {
        ASSERT_NE(e, nullptr);
        // Starts the placed entities as active, so that an inactive one after the run was switched
        // off by the action.
        e->Activate(true, false);
    }

    ActivateData d;
    d.targetKind = gcDoEntityActivate::kGroupBit;
    // Bit numbers count from 1, so 3 selects 1 << 2, or 0x4.
    d.bit = Num(3.0f);
    d.operation = gcDoEntityActivate::kDeactivate;
    EXPECT_EQ(Run({Return(EntityActivate(d))}), 1.0f);
    EXPECT_FALSE(inMap->IsActive());
    EXPECT_TRUE(notInMap->IsActive());
    EXPECT_FALSE(inRegion->IsActive());
    EXPECT_TRUE(notInRegion->IsActive());
    for (auto& [groups, e] : placed) EXPECT_EQ(e->IsActive(), (groups & 0x4) == 0) << "prefab of " << groups;

    // Bit numbers outside 1 to 32 make an empty mask; a mask of its own meets any bit.
    for (gcEntity* e : made) e->Activate(true, false);
    // One past the last bit number. The mask comes out empty and meets no word, yet the action
    // still answers 1.0, since a map was there to search.
    d.bit = Num(33.0f);
    EXPECT_EQ(Run({Return(EntityActivate(d))}), 1.0f);
    for (gcEntity* e : made) EXPECT_TRUE(e->IsActive());
    ActivateData masked;
    // 0xA is bits 2 and 4. It meets the words 0x2 and 0x8, which the first run left alone, and
    // misses 0x5 and 0x4, so the outcome is the reverse of the first run.
    masked.groupMask = 0xA;
    masked.operation = gcDoEntityActivate::kDeactivate;
    Run({EntityActivate(masked)});
    EXPECT_TRUE(inMap->IsActive());
    EXPECT_FALSE(notInMap->IsActive());
    EXPECT_TRUE(inRegion->IsActive());
    EXPECT_FALSE(notInRegion->IsActive());
}

// --- Sounds ------------------------------------------------------------------------------------

class gcEntitySoundNodeTest : public gcEntityMessageNodesTest {
protected:
    void SetUp() override {
        gcEntityMessageNodesTest::SetUp();
        mixcapture::Start();
        // Needs the map and its pool, so it follows the base SetUp.
        tone = Tone();
        // Channel 0 plain, channel 1 replicated; neither plays by itself.
        for (uint16_t flags : {uint16_t(0), uint16_t(gcEntitySoundConfig::kReplicated)}) {
            auto* config = static_cast<gcEntitySoundConfig*>(gcEntitySoundConfig::New(&pool, t));
            config->m_nSoundFlags = flags;
            t->m_soundConfigs.Add(config);
        }
        // Made after the sound configs were added, so it has both channels. The receiver and the
        // other entity were made earlier, in the base SetUp, before the template had them.
        speaker = InMap({0.0f, 1.0f, 0.0f});
        speaker->Activate(true, false);
        participants = {speaker};
    }
    // Does the base class's clean-up early, because the order differs here: sounds stop first,
    // then the nodes, events and entities that may use the effect go, then the effect, then the
    // set that holds its wave and group. The base TearDown then finds its lists empty.
    void TearDown() override {
        eSound::StopAllSounds();
        eSound::s_pNotify1 = nullptr;
        eSound::s_pNotify2 = nullptr;
        for (gcExpression* n : nodes) delete n;
        for (gcEvent* e : events) delete e;
        nodes.clear();
        events.clear();
        for (gcEntity* e : mapMade) e->Activate(false, false);
        gcEntity::RemoveAllInactive();
        for (gcEntity* e : mapMade) delete e;
        mapMade.clear();
        // Deleted before data is reset, as the effect's handles point at the wave and the group in
        // that set.
        delete tone;
        data.reset();
        mixcapture::Stop();
        gcEntityMessageNodesTest::TearDown();
    }
    // A non-positional second of a 441 Hz sine at amplitude 8,000.
    eSoundEffect* Tone() {
        sound::SoundData sd;
        sd.name = "Tone";
        // 22,050 samples at 441 Hz make 50 samples a cycle and 441 whole cycles, so the wave ends
        // where it began. The length of 600 ticks below is the same second.
        std::vector<int16_t> pcm(22050);
        for (size_t n = 0; n < pcm.size(); ++n)
            pcm[n] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2 * M_PI * 441.0 * n / 22050.0)));
        sd.waves.push_back(sound::Encode(pcm));
        sd.lengthTicks = 600;
        eSoundDataMap* wave = data->Make<eSoundDataMap>();
        EXPECT_TRUE(data->ReadInto(wave, sound::SoundDataMapFile(sd)));
        eSoundGroup* group = data->Make<eSoundGroup>();
        group->Reset(&data->pool, true);
        // In the map, where the written effect selector finds it; its wave is the set's.
        auto* effect = static_cast<eSoundEffect*>(
            map->CreateObject(eSoundEffect::Type(), cGUID(0x7E96, 0x601), false, 0, false));
        effect->SetFlags(cObject::kLoaded);
        auto* track = static_cast<eSoundTrackData*>(eSoundTrackData::New(mapPool, effect));
        track->hData = cHandleT<eSoundData>(wave);
        effect->aTracks.Add(track);
        effect->hGroup = cHandleT<eSoundGroup>(group);
        effect->nFlags |= eSoundEffect::kNonPositional;
        return effect;
    }
    // One frame of the entity's sounds and the mixer; the loudest sample put out.
    int AudioFramePeak() {
        // The entity is updated first, so that a sound requested by a node is started before the
        // mixer runs and can be heard in the same frame.
        gcEntity::UpdateAll(20);
        speaker->UpdateFinal(20);
        eAudio::Update(cTimeValue(20), 0, nullptr, nullptr);
        // Throws away what was captured earlier, so that the peak is taken from the blocks stepped
        // next.
        host::TakeAICapture();
        host::StepAIDMA(2);
        int peak = 0;
        // Widened to int before abs, because -32768 has no positive counterpart in 16 bits.
        for (int16_t s : host::TakeAICapture()) peak = std::max(peak, std::abs(int(s)));
        return peak;
    }
    void Restore() override {
        eSound::StopAllSounds();
        Runs().clear();
    }
    // Looks at channel 0 alone, and counts a speaker without that sound as silent.
    double Digest() override {
        const eSound* s = speaker->GetSound(0);
        return s && s->IsPlaying() ? 1.0 : 0.0;
    }
    // Builds a request with the tone as its effect for whichever operation is asked, so a test
    // that gets no sound cannot blame a missing effect.
    PlaySoundData Sound(int operation, int channel) {
        PlaySoundData d;
        d.operation = operation;
        d.channel = Num(static_cast<float>(channel));
        d.effect = FamilySel(2, 7, Ref(tone));
        return d;
    }
    float Play(const PlaySoundData& d) { return Run({Return(EntityPlaySound(d))}); }

    // A pointer rather than a plain member, so that TearDown can release the set before the mixer
    // capture is stopped.
    std::unique_ptr<cinematictest::CinematicSet> data = std::make_unique<cinematictest::CinematicSet>(&disc);
    eSoundEffect* tone = nullptr;
    gcEntity* speaker = nullptr;
};

TEST_F(gcEntitySoundNodeTest, HarnessRow) {
    participants = {};
    recycle = true;
    const nodeharness::NodeRow row = {"gcDoEntityPlaySound", "Entity Play Sound", 335, 107, 4, 0x80, 3, 8,
                                      [&](uint32_t v) {
                                          PlaySoundData d = Sound(0, 0);
                                          d.version = v;
                                          // The row runs without participants, so the speaker is
                                          // named by reference. Channel 0 is used because Digest
                                          // watches that one.
                                          d.entity = EntitySel(gcDesiredEntityHelper::kNamed, Ref(speaker));
                                          return EntityPlaySound(d);
                                      },
                                      // The entity and effect selectors and the channel.
                                      3};
    nodeharness::CheckRow(row, *this);
}

TEST_F(gcEntitySoundNodeTest, PlayingAnswersZeroAndTheTestAnswersWhetherItPlays) {
    EXPECT_EQ(Play(Sound(gcDoEntityPlaySound::kIsPlaying, 0)), 0.0f);
    EXPECT_EQ(Play(Sound(gcDoEntityPlaySound::kPlay, 0)), 0.0f) << "even as the tone starts";
    // Half the tone's amplitude of 8,000, which leaves room for the mixer to scale it while
    // silence still fails.
    EXPECT_GT(AudioFramePeak(), 4000) << "the tone is in the mix";
    EXPECT_EQ(Play(Sound(gcDoEntityPlaySound::kIsPlaying, 0)), 1.0f);
    EXPECT_EQ(Play(Sound(gcDoEntityPlaySound::kStop, 0)), 0.0f);
    // A stop releases the voice over the next frames.
    for (int frame = 0; frame < 30 && speaker->GetSound(0)->IsPlaying(); ++frame) AudioFramePeak();
    // The loop above stops after 30 frames at the latest, so a voice that does not end fails here
    // instead of hanging the test.
    EXPECT_EQ(Play(Sound(gcDoEntityPlaySound::kIsPlaying, 0)), 0.0f);
    // A channel the entity does not have.
    EXPECT_EQ(Play(Sound(gcDoEntityPlaySound::kPlay, 99)), 0.0f);
    EXPECT_EQ(Play(Sound(gcDoEntityPlaySound::kIsPlaying, 99)), 0.0f);
    EXPECT_EQ(Play(Sound(7, 0)), 0.0f) << "an unknown operation";
}

TEST_F(gcEntitySoundNodeTest, TheRequestCarriesTheSpeakerAndTheStartTime) {
    PlaySoundData d = Sound(gcDoEntityPlaySound::kPlay, 0);
    d.speaker = Num(2.0f);
    d.time = Num(-1.0f);  // taken as 0
    Play(d);
    const eSound* s = speaker->GetSound(0);
    ASSERT_TRUE(s->IsPlaying());
    EXPECT_EQ(s->GetControllerChannel(), 2);
    // Frees the channel, so that the second request starts anew and the same sound object shows
    // the new speaker value.
    eSound::StopAllSounds();
    Play(Sound(gcDoEntityPlaySound::kPlay, 0));
    EXPECT_EQ(s->GetControllerChannel(), -1) << "no speaker expression: the television";
}

TEST_F(gcEntitySoundNodeTest, AnOldBlockPlaysWithItsDefaults) {
    // Operation and channel are set to values other than the defaults. In a version 4 block they
    // do not come through: the node reads back as a play with an empty channel.
    PlaySoundData d = Sound(gcDoEntityPlaySound::kIsPlaying, 1);
    d.version = 4;
    bool ok = false;
    auto* node = static_cast<gcDoEntityPlaySound*>(ReadNode(nodeharness::RecordFile(EntityPlaySound(d)), &ok));
    ASSERT_TRUE(ok);
    EXPECT_EQ(node->m_nOperation, gcDoEntityPlaySound::kPlay);
    EXPECT_TRUE(node->m_channel.IsEmpty());
    EXPECT_EQ(Probe(node), 0.0f);
    EXPECT_FALSE(speaker->GetSound(0)->IsPlaying()) << "the default effect selector names none";
}

TEST_F(gcEntitySoundNodeTest, AReplicatedChannelIsLeftToItsOwner) {
    // Makes the speaker another machine's entity. Channel 1 is the replicated one, so the request
    // for it is ignored, and the same request works once control is given back.
    speaker->SetLocallyControlled(false);
    EXPECT_EQ(Play(Sound(gcDoEntityPlaySound::kPlay, 1)), 0.0f);
    EXPECT_FALSE(speaker->GetSound(1)->IsPlaying());
    // A channel that is not replicated plays on any machine.
    Play(Sound(gcDoEntityPlaySound::kPlay, 0));
    EXPECT_TRUE(speaker->GetSound(0)->IsPlaying());
    speaker->SetLocallyControlled(true);
    Play(Sound(gcDoEntityPlaySound::kPlay, 1));
    EXPECT_TRUE(speaker->GetSound(1)->IsPlaying());
}

// --- Networked moves and messages ----------------------------------------------------------------

// Fixed point of i+f bits, signed; the small form marks 0.0 and 1.0 in two bits.
float Fixed(WireReader& r, int i, int f, bool small) {
    // In the small form a first bit of 1 marks a short value and the second bit picks it: 1,1 is
    // 0.0 and 1,0 is 1.0. A first bit of 0 means the full field follows.
    if (small && r.Bits(1)) return r.Bits(1) ? 0.0f : 1.0f;
    const int bits = i + f;
    int32_t v = static_cast<int32_t>(r.Bits(bits));
    // Extends the sign by hand. For 9+2 bits the sign bit is 0x400, and a field with it set has
    // 2048 taken off, so 0x7FC becomes -4 and then -1.0 after the division by 4.
    if (v & (1 << (bits - 1))) v -= 1 << bits;
    return static_cast<float>(v) / static_cast<float>(1 << f);
}

// The same sign extension for a raw field, without the scaling: ten bits of 1023 give -1, and 1022
// gives -2.
int32_t Signed(uint32_t v, int bits) {
    return (v & (1u << (bits - 1))) ? static_cast<int32_t>(v) - (1 << bits) : static_cast<int32_t>(v);
}

// The payloads of the messages of one type in the data blocks of the datagrams sent
// to a port, read chunk by chunk from the packet format.
std::vector<std::vector<uint8_t>> MessagesTo(const std::vector<host::Datagram>& sent, uint16_t port, uint32_t type) {
    std::vector<std::vector<uint8_t>> out;
    for (const host::Datagram& d : sent) {
        // A datagram that unseals to nothing has no chunks to read and is passed over, as is one
        // for another port.
        const std::vector<uint8_t> packet = fixture::Unseal(d.bytes);
        if (d.dstPort != port || packet.empty()) continue;
        WireReader r(packet);
        if (r.Bits(1) != 0) continue;  // compressed: never written so
        r.Align();
        for (bool more = true; more;) {
            // Chunks follow one another without an overall count, so the loop ends when a read
            // runs past the packet or a code is not known.
            const uint32_t code = r.Bits(4);
            if (r.past) break;
            switch (code) {
                case 3:
                case 4: r.Bits(12); break;
                case 5: break;
                case 6: r.Bits(10); break;
                case 7:
                case 8:
                case 9: {
                    // A data block has ten bits that are skipped here, a length of ten bits in
                    // bytes, and then its bytes from the next byte boundary.
                    r.Bits(10);
                    const uint32_t length = r.Bits(10);
                    r.Align();
                    std::vector<uint8_t> body;
                    for (uint32_t i = 0; i < length; ++i) body.push_back(static_cast<uint8_t>(r.Bits(8)));
                    WireReader m(body);
                    // A message header takes 16 bits, six of type and ten of payload length in
                    // bytes. Fewer bits than that at the end cannot hold another message and are
                    // left alone.
                    while (m.Position() + 16 <= body.size() * 8) {
                        const uint32_t t = m.Bits(6);
                        const uint32_t n = m.Bits(10);
                        std::vector<uint8_t> payload;
                        for (uint32_t i = 0; i < n; ++i) payload.push_back(static_cast<uint8_t>(m.Bits(8)));
                        // A payload that runs beyond the block is dropped rather than returned
                        // half read.
                        if (m.past) break;
                        if (t == type) out.push_back(payload);
                    }
                    break;
                }
                // The length of an unknown chunk cannot be told, so nothing after it could be
                // found either.
                default: more = false;
            }
        }
    }
    return out;
}

// Two machines run in one process on one map: the entities are shared, and what differs is the
// network state that is current inside Run. The same entity is therefore locally controlled on the
// server and not on the client, and a change made by either shows in the same object.
class gcEntityNetNodesTest : public gcEntityMessageNodesTest {
protected:
    void SetUp() override {
        gcEntityMessageNodesTest::SetUp();
        gcRegisterGameMessages();
        host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
        host::SetDatagramFilter(nullptr);
        map->SetFlags(cObject::kLoaded);
        map->SetFlag(gcMap::kFlagRunning, true);
        point = static_cast<ePoint*>(map->CreateObject(ePoint::Type(), cGUID(0x7E96, 0x701), false, 0, false));
        ASSERT_NE(point, nullptr);
        point->SetFlags(cObject::kLoaded);
        mOCS at;
        // 45.1 is not a multiple of a quarter degree, so it arrives as 180 / 4 = 45.0. The
        // position below fits the 1/2048 steps exactly and arrives unchanged.
        at.basis.SetHPR(45.1f, 0.0f, 0.0f);
        at.position = mVec3(2.5f, -4.25f, 0.5f);
        point->SetFrame(at);
        // Replicated entities are controlled only on their owner's machine.
        t->m_nNetworkMode = 0;
        owned = InMap({1.0f, 1.0f, 0.0f});
        // Client id 0 is the server's, as the client takes id 1 below, which makes the server the
        // owner.
        owned->SetNetClientId(0, nwConnectionHandle());
        Handle(owned, Entry(messages, 0), 24);
        mark = InMap({-5.0f, 0.0f, 0.0f});
        participants = {owned, mark};

        ASSERT_TRUE(server.Host(4));
        ASSERT_TRUE(client.Join(server.Address()));
        // Runs both machines until the client has its index and an open connection, for at most
        // 200 frames. The connection must be there before the client stores it just below.
        ASSERT_TRUE(NetFramesUntil(all, 60, 200, [&] {
            nwSocket* s = client.Socket();
            return client.PeerIndex() == 1 && s && s->GetStatus() == nwSocket::kStatusConnected;
        }));
        // Set inside Run so that the values land in this machine's state; the server gets its own
        // flags right after.
        client.Run([] {
            gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
            gcNetGame::s_nClientId = 1;
            gcNetGame::s_hServerConnection = nwNetworkManager::GetGameSocket()->GetConnection(0);
        });
        server.Run([] { gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kServer; });
        for (NetMachine* m : all)
            m->Run([] {
                nwSocket* s = nwNetworkManager::GetGameSocket();
                for (int i = 0; i < nwSocket::kMaxConnections; ++i)
                    if (nwConnection* c = s->GetConnectionAt(i)) c->SetSendMaskOnOff(nwConnection::kSendMaskReady, 0);
            });
        Settle();
        // Empties the record, so that the traffic of joining does not turn up among the messages a
        // test looks for.
        host::TakeDatagramRecord();
    }
    void TearDown() override {
        // The callback set by a test holds references to that test's local variables, so it must
        // not stay installed once the test has returned.
        entityworld::tProbe::s_onRun = nullptr;
        for (NetMachine* m : all)
            m->Run([] {
                gcNetGame::s_nFlags = 0;
                gcNetGame::s_nClientId = 0;
            });
        delete point;
        gcEntityMessageNodesTest::TearDown();
        host::SetDatagramBackend(host::DatagramBackend::kNone);
    }
    // Six frames of both machines, to let a message be sent, received and acted on.
    void Settle() {
        for (int i = 0; i < 6; ++i) NetFrame(all, 60);
    }
    float On(NetMachine& m, const Nodes& actions) {
        float result = 0.0f;
        m.Run([&] { result = Run(actions); });
        return result;
    }
    // What the client sent the server since the last look.
    std::vector<std::vector<uint8_t>> ToServer(uint32_t type) {
        // Taking the record empties it for both directions and for message types other than the
        // one asked for, so a second call sees just what was sent in between.
        return MessagesTo(host::TakeDatagramRecord(), server.Port(), type);
    }
    MoveToData Snap(bool networked) {
        MoveToData d;
        d.point = FamilySel(1, 7, Ref(point));
        d.flags = gcDoEntityMoveToPoint::kSnapFlag;
        d.networked = networked;
        return d;
    }

    NetMachine server{7965}, client{7966};
    std::vector<NetMachine*> all{&server, &client};
    ePoint* point = nullptr;
    gcEntity* owned = nullptr;
    gcEntity* mark = nullptr;
};

TEST_F(gcEntityNetNodesTest, AClientsNetworkedSnapTravelsToTheOwnerAndIsAppliedThere) {
    client.Run([&] { ASSERT_FALSE(owned->IsLocallyControlled()); });
    // Not networked: nothing happens and nothing is sent.
    EXPECT_EQ(On(client, {Return(EntityMoveTo(Snap(false)))}), 1.0f);
    Settle();
    EXPECT_TRUE(ToServer(25).empty());
    EXPECT_EQ(owned->GetLocalToWorld().position, mVec3(1.0f, 1.0f, 0.0f));

    EXPECT_EQ(On(client, {Return(EntityMoveTo(Snap(true)))}), 1.0f);
    EXPECT_EQ(owned->GetLocalToWorld().position, mVec3(1.0f, 1.0f, 0.0f)) << "not moved on the client";
    // Steps the client alone: the message goes out but the server has not acted on it, so the
    // bytes can be looked at first.
    client.Frame(60);
    const std::vector<std::vector<uint8_t>> sent = ToServer(25);
    ASSERT_EQ(sent.size(), 1u);
    WireReader r(sent[0]);
    EXPECT_EQ(r.Small(32), cObjectKey(owned).GetValue());
    EXPECT_EQ(r.Bits(2), 0u) << "kind 0, a snap";
    // A field has 11 bits of fraction, so 2.5 * 2048 = 5120, -4.25 * 2048 = -8704 and 0.5 * 2048 =
    // 1024.
    EXPECT_EQ(Signed(r.Bits(25), 25), 5120) << "2.5 in 14+11";
    EXPECT_EQ(Signed(r.Bits(25), 25), -8704) << "-4.25";
    EXPECT_EQ(Signed(r.Bits(25), 25), 1024) << "0.5";
    EXPECT_EQ(Fixed(r, 9, 2, true), 45.0f) << "quarter degrees";
    EXPECT_EQ(Fixed(r, 9, 2, true), 0.0f);
    EXPECT_EQ(Fixed(r, 9, 2, true), 0.0f);
    EXPECT_EQ(r.Bits(1), 1u) << "the snap flag";
    EXPECT_FALSE(r.past);

    // The server, which owns the entity, snaps it there.
    Settle();
    const mOCS& at = owned->GetLocalToWorld();
    EXPECT_NEAR(at.position.x, 2.5f, 1e-3f);
    EXPECT_NEAR(at.position.y, -4.25f, 1e-3f);
    EXPECT_NEAR(at.position.z, 0.5f, 1e-3f);
    float h, p, rr;
    at.basis.GetHPR(&h, &p, &rr);
    // The rounded 45.0 rather than the point's 45.1 shows that the server used the values from the
    // message and not the point itself.
    EXPECT_NEAR(h, 45.0f, 1e-3f);
}

TEST_F(gcEntityNetNodesTest, ANetworkedTrackingLerpGivesTheOwnerTheLerpTheActionGivesThere) {
    MoveToData d;
    d.targetKind = gcDoEntityMoveToPoint::kEntityNode;
    d.target = EntitySel(2);
    d.flags = gcDoEntityMoveToPoint::kLerp | gcDoEntityMoveToPoint::kKeepOrientation |
              gcDoEntityMoveToPoint::kSnapHeightWorld;
    d.time = Num(1.0f);
    d.networked = true;
    // A reference, so the checks below read the live state after either machine has worked on the
    // entity.
    const CS& s = *owned->GetCommonControllerState();

    // On the server, the owner, the action lerps at once.
    EXPECT_EQ(On(server, {Return(EntityMoveTo(d))}), 1.0f);
    // Kept to compare with the state that the client's message brings about later.
    const unsigned int flags = s.stateFlags & CS::kLerpFlags;
    EXPECT_EQ(flags, CS::kLerpToEntity | CS::kLerpPositionOnly | CS::kLerpSnapHeight);
    EXPECT_EQ(s.lerpTarget.Get(), mark);
    EXPECT_EQ(static_cast<int>(s.lerpTimeLeft), 600);
    // Clears the server's own lerp. Without this, the later checks would pass on the state left
    // from here even if no message arrived.
    owned->GetCommonControllerState()->ResetLerpTo(true);
    Settle();
    host::TakeDatagramRecord();

    // From the client it travels as kind 1 and the server does the same.
    EXPECT_EQ(On(client, {Return(EntityMoveTo(d))}), 1.0f);
    EXPECT_FALSE(s.IsLerping()) << "nothing yet";
    client.Frame(60);
    const std::vector<std::vector<uint8_t>> sent = ToServer(25);
    ASSERT_EQ(sent.size(), 1u);
    WireReader r(sent[0]);
    EXPECT_EQ(r.Small(32), cObjectKey(owned).GetValue());
    EXPECT_EQ(r.Bits(2), 1u) << "kind 1, a lerp";
    EXPECT_EQ(r.Small(32), cObjectKey(mark).GetValue());
    EXPECT_EQ(Signed(r.Small(10), 10), -1) << "no node";
    EXPECT_EQ(r.Small(32), 600u) << "ticks";
    EXPECT_EQ(r.Bits(1), 1u) << "keep";
    EXPECT_EQ(r.Bits(1), 1u) << "world snap height (third)";
    EXPECT_EQ(r.Bits(1), 0u) << "up snap height (second)";
    Settle();
    EXPECT_EQ(s.stateFlags & CS::kLerpFlags, flags);
    EXPECT_EQ(s.lerpTarget.Get(), mark);
    EXPECT_EQ(static_cast<int>(s.lerpTimeLeft), 600);
}

TEST_F(gcEntityNetNodesTest, ASmoothTrackingLerpCarriesItsRates) {
    MoveToData d;
    d.targetKind = gcDoEntityMoveToPoint::kEntityNode;
    d.target = EntitySel(2);
    d.flags = gcDoEntityMoveToPoint::kLerp | gcDoEntityMoveToPoint::kSmooth | gcDoEntityMoveToPoint::kSnapHeightUp;
    // The node is given by number with no name, so the 3 is sent as it stands.
    d.nodeIndex = Num(3.0f);
    d.rates[0] = Num(2.5f);
    d.rates[1] = Num(0.75f);
    d.rates[2] = Num(1.0f);
    d.networked = true;
    EXPECT_EQ(On(client, {Return(EntityMoveTo(d))}), 1.0f);
    client.Frame(60);
    const std::vector<std::vector<uint8_t>> sent = ToServer(25);
    ASSERT_EQ(sent.size(), 1u);
    WireReader r(sent[0]);
    EXPECT_EQ(r.Small(32), cObjectKey(owned).GetValue());
    EXPECT_EQ(r.Bits(2), 2u) << "kind 2, a smooth lerp";
    EXPECT_EQ(r.Small(32), cObjectKey(mark).GetValue());
    EXPECT_EQ(Signed(r.Small(10), 10), 3) << "the node number from the index alone";
    // 2.5 takes the full 12+10 field, 2560 / 1024, and 0.75 the 4+8 field, 192 / 256. The rate of
    // 1.0 fits the short form and takes two bits.
    EXPECT_EQ(Fixed(r, 12, 10, true), 2.5f);
    EXPECT_EQ(Fixed(r, 4, 8, true), 0.75f);
    EXPECT_EQ(Fixed(r, 4, 8, true), 1.0f) << "its small form";
    EXPECT_EQ(r.Bits(1), 0u) << "keep";
    EXPECT_EQ(r.Bits(1), 0u) << "world snap height (third)";
    EXPECT_EQ(r.Bits(1), 1u) << "up snap height (second)";
    EXPECT_FALSE(r.past);
    Settle();
    const CS& s = *owned->GetCommonControllerState();
    EXPECT_TRUE(s.stateFlags & CS::kSmoothLerp);
    EXPECT_TRUE(s.stateFlags & CS::kLerpSnapHeight);
    EXPECT_EQ(s.lerpNode, 3);
    EXPECT_EQ(s.smoothLerpLimits[0], 2.5f);
    EXPECT_EQ(s.smoothLerpLimits[1], 0.75f);
}

TEST_F(gcEntityNetNodesTest, APostedNetworkedMessageRunsTheOwnersHandler) {
    std::vector<NetMachine*> where;
    // Both machines share the entity and its handler, so the run record alone cannot tell who ran
    // it. The callback notes the machine that is current, for the handler tagged 24.
    entityworld::tProbe::s_onRun = [&](int tag) {
        if (tag == 24) where.push_back(NetMachine::s_pCurrent);
    };
    EntitySendMessageData d;
    d.message = Message(0);
    d.params = {Num(3.0f)};
    d.mode = 2;
    EXPECT_EQ(On(client, {Return(EntitySendMessage(d))}), 0.0f);
    client.Frame(60);
    const std::vector<std::vector<uint8_t>> sent = ToServer(24);
    ASSERT_EQ(sent.size(), 1u);
    WireReader r(sent[0]);
    EXPECT_EQ(r.Small(32), cObjectKey(owned).GetValue()) << "the entity comes first";
    Settle();
    // One entry, and it is the server: the handler ran a single time, on the owner's machine.
    ASSERT_EQ(where, std::vector<NetMachine*>{&server});
    EXPECT_EQ(Runs().back().p1, owned);
    EXPECT_EQ(Runs().back().params[0], 3.0f);
    // Nothing was queued on the client, which does not control the entity.
    client.Run([&] { NextFrame(); });
    EXPECT_EQ(where.size(), 1u);

    // Mode 1 stays on the machine: the client queues nothing for an entity it does not
    // control and sends nothing.
    d.mode = 1;
    // The 0.0 is the usual answer of a posted message and does not tell whether anything was
    // queued.
    EXPECT_EQ(On(client, {Return(EntitySendMessage(d))}), 0.0f);
    client.Frame(60);
    EXPECT_TRUE(ToServer(24).empty());
}

}  // namespace
}  // namespace messagenodes
