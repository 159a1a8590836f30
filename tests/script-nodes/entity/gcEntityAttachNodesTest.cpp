// Attaching, detaching and the entity loops, read from written events and run on
// entities spawned from a written template inside a loaded map.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "collision/eSkin.h"
#include "core/cFile.h"
#include "render/eMaterial.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcControllerTemplates.h"
#include "game/gcPlayer.h"
#include "platform/eInputMouse.h"
#include "script-nodes/entity/gcEntityAttachNodes.h"
#include "script/gcEvent.h"
#include "tests/game/MapFixture.h"
#include "tools/lib/EntityActionNodeWriter.h"
#include "tools/lib/EntityTemplateWriter.h"
#include "tools/lib/ModelTemplateWriter.h"
#include "render/eCamera.h"
#include "ui/gcViewport.h"

namespace attachtest {

// Logs the loop object and its tag each time it runs; a hook may act after.
class tLoopProbe : public gcAction {
    cDECLARE_TYPE(tLoopProbe)
public:
    explicit tLoopProbe(cBase* owner) : gcAction(owner) {}
    // Reads the block in the order Probe writes it: the action base first, then the tag. The two
    // must change together, or the tag is taken from the wrong bytes. A damaged block fails the
    // read.
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
        block.Read(m_nTag);
        return !block.IsDamaged();
    }
    // A source that is not a probe leaves the tag as it was.
    void AssignCopy(const cBase* source) override {
        if (const auto* o = dcast<const tLoopProbe*>(source)) m_nTag = o->m_nTag;
    }
    // Writes the log entry before the hook runs, so the entry shows the state the action was
    // started with, whatever the hook then detaches. The returned tag does not end the event:
    // actions placed after a probe still run.
    float Evaluate() const override {
        const gcEventStackData* data = gcEvent::GetCurStackData();
        // Without current stack data the run is still logged, with null for both objects.
        cBase* object = data ? data->m_pLoopObject : nullptr;
        s_log.push_back({m_nTag, object, data ? data->m_pTempObjects[0] : nullptr});
        if (s_onRun) s_onRun(object);
        return static_cast<float>(m_nTag);
    }
    int m_nTag = 0;
    // One run of a probe. The pointers are plain and own nothing; the tests only compare them with
    // entities they spawned.
    struct tRun {
        int tag;
        cBase* object;
        cBase* temp0;
    };
    // Static because Evaluate is const and the probes are created by the event's reader, out of
    // the test's reach. Every probe therefore shares one log, which SetUp clears and tests clear
    // again between runs.
    static std::vector<tRun> s_log;
    static std::function<void(cBase*)> s_onRun;
};
cDEFINE_TYPE(tLoopProbe, gcAction, 0x94B00001u, "Test Loop Probe", nullptr, nullptr, 4, 0);
std::vector<tLoopProbe::tRun> tLoopProbe::s_log;
std::function<void(cBase*)> tLoopProbe::s_onRun;

namespace {

using namespace fixture;

constexpr uint32_t kMap = 0x94B1;
constexpr uint32_t kGuid = 0x94B0;

// Gives a writer for one probe action. The tag is captured by value, since the writer runs later,
// when the event file is built.
Node Probe(int tag) {
    return [=](DataFileWriter& w) {
        w.Object(tLoopProbe::Type()->GetTypeId()).Begin(1);
        ActionBase(w);
        w.S32(tag);
        w.End();
    };
}

// Counts from zero, like the participant list handed to Run: P(0) selects its first element, P(1)
// its second. An index past the end of that list is how tests get a selector that does not
// resolve.
Embed P(int participant) { return EntitySel(gcDesiredEntityHelper::kParticipant1 + participant); }

// Builds a frame from a position and angles in degrees; at heading 90 forward (+Y) points to -X.
mOCS At(float x, float y, float z, float heading = 0.0f, float pitch = 0.0f, float roll = 0.0f) {
    mOCS f = mOCS::Identity();
    f.basis.SetHPR(heading, pitch, roll);
    f.position = mVec3(x, y, z);
    return f;
}

// Compares the three axes and the position, each component within the tolerance. In a failure
// message rows 0 to 2 are the axes and row 3 is the position.
void ExpectFrameNear(const mOCS& a, const mOCS& b, float tolerance) {
    const mVec3* ra[] = {&a.basis.X, &a.basis.Y, &a.basis.Z, &a.position};
    const mVec3* rb[] = {&b.basis.X, &b.basis.Y, &b.basis.Z, &b.position};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(ra[i]->x, rb[i]->x, tolerance) << "row " << i;
        EXPECT_NEAR(ra[i]->y, rb[i]->y, tolerance) << "row " << i;
        EXPECT_NEAR(ra[i]->z, rb[i]->z, tolerance) << "row " << i;
    }
}

// Fixture that loads a written map, puts two entity templates into it and runs events read from
// written files. A test spawns entities, passes them to Run as participants, and then reads what
// the probes logged through Visited, Tags or Temps.
class gcEntityAttachNodesTest : public maptest::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        ASSERT_TRUE(m_services.Start());
        // The map has to be on the disc before LoadMap can find it under the same id.
        WriteMap(0, kMap, MapBlock(), gcConfig::kPresetNoRegions);
        map = game->LoadMap(cGUID(0, kMap), false);
        ASSERT_NE(map, nullptr);
        // Templates, controllers and events are all allocated from the loaded map's own pool.
        mapPool = cMemPool::GetPoolFromPtr(map);
        names = static_cast<cEnumeration*>(Create(cEnumeration::Type(), 1));
        // Template names its controller by entry 0, so this entry must exist before the first
        // Template call.
        names->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        tmpl = Template(10);
        other = Template(11);
        tLoopProbe::s_log.clear();
        tLoopProbe::s_onRun = nullptr;
    }
    void TearDown() override {
        // A hook may capture a test's local variables by reference, and these are gone by now, so
        // it is dropped before anything else.
        tLoopProbe::s_onRun = nullptr;
        eInputMouse::EndDrag(0);
        // The players let go of their entities before those are destroyed, so no player is left
        // with a destroyed one.
        for (int i = 0; i < gcPlayer::kMaxPlayers; ++i) gcPlayer::Get(i)->SetEntity(nullptr);
        // Two steps in a fixed order: the entities are destroyed, then the destroyed ones are
        // freed, both while the services are still running.
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
        m_services.Stop();
        MapTest::TearDown();
    }

    // Makes an object in the map under the id pair kGuid and b. The loaded flag is set by hand
    // because nothing streams the object in. Returns null if the map does not create it.
    cObject* Create(const cType* type, uint32_t b) {
        cObject* o = map->CreateObject(type, cGUID(kGuid, b), false, 0, false);
        if (o) o->SetFlags(cObject::kLoaded);
        return o;
    }
    // A written template whose entities carry a controller (and so a velocity).
    gcEntityTemplate* Template(uint32_t b) {
        auto* t = static_cast<gcEntityTemplate*>(Create(gcEntityTemplate::Type(), b));
        EXPECT_NE(t, nullptr);
        EXPECT_TRUE(ReadInto(t, EntityTemplateFile(EntityTemplateBlock())));
        auto* c = static_cast<gcSimpleControllerTemplate*>(gcSimpleControllerTemplate::New(mapPool, t));
        c->m_name = gcEnumEntryPair(names, names->GetEntry(0)->GetHandle());
        // The only controller added here, and so the one Spawn picks with index 0.
        t->m_controllerTemplates.Add(c);
        return t;
    }
    // Writes the bytes to a new file and lets the object read itself from it. The answer is false
    // if the file does not open or the object rejects its data.
    bool ReadInto(cObject* o, const std::vector<uint8_t>& bytes) {
        const std::string name = "attach" + std::to_string(m_nFiles++) + ".dat";
        disc.Write(name, bytes);
        cFile file;
        if (!file.Open(name.c_str())) return false;
        const bool ok = o->Read(file, mapPool);
        file.Close(true);
        return ok;
    }
    // Spawns at run time from the given template, or from tmpl if none is given. The entity gets
    // its controller and its place before it is activated, so it is never active at the wrong
    // spot. Returns null, with a failure recorded, if no instance is made.
    gcEntity* Spawn(const mOCS& at = mOCS::Identity(), gcEntityTemplate* t = nullptr) {
        gcEntity* e = (t ? t : tmpl)->CreateDynamicInstance(cGUID(), gcInitialState(), -1, cHandleT<gcEntity>());
        EXPECT_NE(e, nullptr);
        if (!e) return nullptr;
        e->SetPrimaryController(0);
        e->SetLocalToWorld(at);
        e->Activate(true, false);
        return e;
    }
    // Runs the actions with the participants; the event's result.
    float Run(const Nodes& actions, std::vector<cBase*> participants = {}, mOCS* transform = nullptr,
              gcEventStackData* out = nullptr) {
        // The event lives for this one run: it is read back from the file just written, applied,
        // and deleted below.
        auto* event = new (mapPool, __FILE__, __LINE__) gcEvent(nullptr);
        const std::string name = "attach" + std::to_string(m_nFiles++) + ".dat";
        disc.Write(name, EventFile(2, actions));
        cFile file;
        EXPECT_TRUE(file.Open(name.c_str()));
        EXPECT_TRUE(event->Read(file, mapPool));
        file.Close(true);
        gcEventParams params;
        // Only the first four participants are passed on; slots not given keep their default.
        for (size_t i = 0; i < participants.size() && i < 4; ++i) params.m_pParticipants[i] = participants[i];
        params.m_pTransform = transform;
        float result = 0.0f;
        {
            // The probe reads the temp objects of the run through a nested action.
            gcEventStackData data;
            result = event->Apply(params, data);
        }
        if (out) *out = gcEventStackData();
        delete event;
        return result;
    }
    // Tags in the order the probes ran, one for each run, so an action that a break or return
    // skipped shows up as missing.
    std::vector<int> Tags() const {
        std::vector<int> tags;
        for (const auto& r : tLoopProbe::s_log) tags.push_back(r.tag);
        return tags;
    }
    std::vector<cBase*> Temps() const {
        std::vector<cBase*> v;
        for (const auto& r : tLoopProbe::s_log) v.push_back(r.temp0);
        return v;
    }
    // The loop objects in visiting order, repeats included. A probe outside a loop adds null.
    std::vector<cBase*> Visited() const {
        std::vector<cBase*> v;
        for (const auto& r : tLoopProbe::s_log) v.push_back(r.object);
        return v;
    }

    gcMap* map = nullptr;
    cMemPool* mapPool = nullptr;
    cEnumeration* names = nullptr;
    gcEntityTemplate* tmpl = nullptr;
    // The second template, which lets the tests tell entities apart by template.
    gcEntityTemplate* other = nullptr;

private:
    maptest::EntityServices m_services;
    // Shared by ReadInto and Run, so that no file name is used twice in a test.
    int m_nFiles = 0;
};

// --- Attach and detach -----------------------------------------------------------------------

TEST_F(gcEntityAttachNodesTest, AttachingInPlaceKeepsTheWorldFrameAndPlainAttachingTakesTheParents) {
    gcEntity* parent = Spawn(At(1, 2, 3, 30.0f, 10.0f));
    gcEntity* child = Spawn(At(5, -2, 1, 70.0f, -20.0f, 5.0f));
    const mOCS before = child->GetLocalToWorld();

    AttachData d;
    // Operation 2 attaches in place. The two frames differ in every angle and coordinate, so a
    // wrong conversion to the parent's space would show.
    d.operation = 2;
    d.entity = P(0);
    d.parent = P(1);
    EXPECT_EQ(Run({Return(EntityAttach(d))}, {child, parent}), 1.0f);
    ASSERT_EQ(child->GetAttachParent(), parent);
    ExpectFrameNear(child->GetLocalToWorld(), before, 1e-5f);

    child->Detach(false);
    // Operation 0 also takes the parent's frame. The child was detached first, so this attach
    // starts from a free entity again.
    d.operation = 0;
    EXPECT_EQ(Run({Return(EntityAttach(d))}, {child, parent}), 1.0f);
    ASSERT_EQ(child->GetAttachParent(), parent);
    ExpectFrameNear(child->GetLocalToWorld(), parent->GetLocalToWorld(), 1e-5f);
}

TEST_F(gcEntityAttachNodesTest, AttachingAtTheEventsTransformNeedsOne) {
    gcEntity* parent = Spawn(At(1, 0, 0, 90.0f));
    gcEntity* child = Spawn();
    AttachData d;
    // Operation 3 places the child at the transform passed with the event. Without one the action
    // answers 0 and attaches nothing.
    d.operation = 3;
    d.entity = P(0);
    d.parent = P(1);
    EXPECT_EQ(Run({Return(EntityAttach(d))}, {child, parent}), 0.0f) << "no transform";
    EXPECT_FALSE(child->IsAttached());

    mOCS there = At(4, 5, 6, 45.0f);
    EXPECT_EQ(Run({Return(EntityAttach(d))}, {child, parent}, &there), 1.0f);
    ASSERT_EQ(child->GetAttachParent(), parent);
    // The expected frame is the transform itself in world space, not one relative to the parent,
    // which stands turned by 90 degrees.
    ExpectFrameNear(child->GetLocalToWorld(), there, 1e-5f);
}

TEST_F(gcEntityAttachNodesTest, AParentThatDoesNotResolveChangesNothingAndAnswersOne) {
    gcEntity* child = Spawn();
    AttachData d;
    d.entity = P(0);
    // Only one participant is passed, so P(2) finds nothing. A missing parent still answers 1,
    // while a missing entity, as with P(3) below, answers 0.
    d.parent = P(2);
    EXPECT_EQ(Run({Return(EntityAttach(d))}, {child}), 1.0f);
    EXPECT_FALSE(child->IsAttached());
    d.entity = P(3);
    EXPECT_EQ(Run({Return(EntityAttach(d))}, {child}), 0.0f) << "no entity";
}

TEST_F(gcEntityAttachNodesTest, DetachingThrowsAlongTheFrameTheAnglesMake) {
    // The parent's heading of 10 must not enter the throw: the expected velocity has exactly the
    // action's own heading of 90.
    gcEntity* parent = Spawn(At(0, 0, 0, 10.0f));
    gcEntity* child = Spawn();
    ASSERT_TRUE(child->AttachToParent(parent, -1, mOCS::Identity(), false));

    AttachData d;
    d.operation = 1;
    d.entity = P(0);
    d.speed = Num(5.0f);
    d.heading = Num(90.0f);
    EXPECT_EQ(Run({Return(EntityAttach(d))}, {child}), 1.0f);
    EXPECT_FALSE(child->IsAttached());
    mVec3 v;
    child->GetVelocity(&v);
    // Heading 90 turns forward (+Y) to -X.
    EXPECT_NEAR(v.x, -5.0f, 1e-5f);
    EXPECT_NEAR(v.y, 0.0f, 1e-5f);
    EXPECT_NEAR(v.z, 0.0f, 1e-5f);

    // Without a speed only the detach happens: the velocity stays.
    ASSERT_TRUE(child->AttachToParent(parent, -1, mOCS::Identity(), false));
    // Set after the attach, so the values checked below are the ones present when the detach runs.
    child->SetVelocity(mVec3(1.0f, 2.0f, 3.0f));
    d.speed = nullptr;
    EXPECT_EQ(Run({Return(EntityAttach(d))}, {child}), 1.0f);
    EXPECT_FALSE(child->IsAttached());
    child->GetVelocity(&v);
    EXPECT_EQ(v, mVec3(1.0f, 2.0f, 3.0f));
}

// --- The attached-entity walks ---------------------------------------------------------------

TEST_F(gcEntityAttachNodesTest, ForEachAttachedRunsEveryChildAlsoWhenABodyDetachesTheNext) {
    gcEntity* parent = Spawn();
    std::vector<gcEntity*> children;
    // Fills the parent to its limit, so the walk is also tested with a full list.
    for (int i = 0; i < gcEntity::kMaxChildren; ++i) {
        children.push_back(Spawn());
        ASSERT_TRUE(children.back()->AttachToParent(parent, -1, mOCS::Identity(), false)) << i;
    }
    FindAttachedData d;
    d.entity = P(0);
    Run({EntityForEachAttached(d, {Probe(7)})}, {parent});
    EXPECT_EQ(Visited(), std::vector<cBase*>(children.begin(), children.end()));

    // A return in the body ends the walk and the event with its value.
    tLoopProbe::s_log.clear();
    // The first child runs probe 1 and then the return, so neither the other children nor probe 9
    // run, and 7 becomes the event's result.
    EXPECT_EQ(Run({EntityForEachAttached(d, {Probe(1), Return(Num(7.0f))}), Probe(9)}, {parent}), 7.0f);
    EXPECT_EQ(Tags(), std::vector<int>{1});

    // The list is made before the first body: a child the body lets go still runs.
    tLoopProbe::s_log.clear();
    // Each child's body detaches the child after it. A walk that followed the live links would
    // lose its way here; one entry for every child shows it does not.
    tLoopProbe::s_onRun = [&](cBase* object) {
        for (size_t i = 0; i + 1 < children.size(); ++i)
            if (children[i] == object) children[i + 1]->Detach(false);
    };
    Run({EntityForEachAttached(d, {Probe(1)})}, {parent});
    EXPECT_EQ(tLoopProbe::s_log.size(), children.size());
}

TEST_F(gcEntityAttachNodesTest, ForEachAttachedFiltersByActivityTemplateAndDirection) {
    gcEntity* parent = Spawn();
    gcEntity* a = Spawn();
    gcEntity* b = Spawn(mOCS::Identity(), other);
    gcEntity* c = Spawn();
    for (gcEntity* e : {a, b, c}) ASSERT_TRUE(e->AttachToParent(parent, -1, mOCS::Identity(), false));
    // Deactivated only after the attach, so c stays a child and just the activity filter can tell
    // it apart.
    c->Activate(false, false);
    ASSERT_FALSE(c->IsActive());

    // As the rows show, activity 0 takes active, 1 inactive and 2 both; category mode 2 compares
    // the template and 3 does not filter. The children form a ring: going backwards still begins
    // at a and then wraps to c and b, and starting at b gives b, c, a.
    const struct {
        const char* what;
        int activity, categoryMode, direction, startKind;
        bool otherTemplate;
        std::vector<gcEntity*> expected;
    } cases[] = {
        {"all, forwards", 2, 3, 0, 0, false, {a, b, c}},
        {"active only", 0, 3, 0, 0, false, {a, b}},
        {"inactive only", 1, 3, 0, 0, false, {c}},
        {"backwards", 2, 3, 1, 0, false, {a, c, b}},
        {"the other template", 2, 2, 0, 0, true, {b}},
        {"siblings of b", 2, 3, 0, 1, false, {b, c, a}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        tLoopProbe::s_log.clear();
        FindAttachedData d;
        // Start kind 1 begins at a child and walks its siblings, so the selector must give b and
        // not the parent.
        d.entity = k.startKind == 1 ? P(1) : P(0);
        d.startKind = k.startKind;
        d.activity = k.activity;
        d.categoryMode = k.categoryMode;
        d.direction = k.direction;
        if (k.otherTemplate) d.tmpl = TemplateSel(ObjRef{gcEntityTemplate::Type()->GetTypeId(), kGuid, 11});
        Run({EntityForEachAttached(d, {Probe(1)})}, {parent, b});
        EXPECT_EQ(Visited(), std::vector<cBase*>(k.expected.begin(), k.expected.end()));
    }
}

TEST_F(gcEntityAttachNodesTest, FindAttachedStoresTheFirstMatchButNeverTheStart) {
    gcEntity* parent = Spawn();
    gcEntity* a = Spawn();
    gcEntity* b = Spawn(mOCS::Identity(), other);
    for (gcEntity* e : {a, b}) ASSERT_TRUE(e->AttachToParent(parent, -1, mOCS::Identity(), false));
    gcEntity* lone = Spawn();

    FindAttachedData d;
    d.entity = P(0);
    // The probe after it sees the stored entity in the slot.
    EXPECT_EQ(Run({Set(0, Local(0), EntityFindAttached(d, 0)), Probe(2), Return(Local(0))}, {parent}), 0.0f);
    EXPECT_EQ(Temps(), std::vector<cBase*>{a});
    EXPECT_EQ(Run({Return(EntityFindAttached(d, 0))}, {lone}), 1.0f) << "no children";

    // Siblings of a: a itself is passed over, b is found.
    tLoopProbe::s_log.clear();
    d.startKind = 1;
    EXPECT_EQ(Run({Set(0, Local(0), EntityFindAttached(d, 0)), Probe(2), Return(Local(0))}, {a}), 0.0f);
    // The start entity comes first in the ring but is skipped, so the result is b. For the lone
    // entity below nothing is left and the answer is 1.
    EXPECT_EQ(Temps(), std::vector<cBase*>{b});
    EXPECT_EQ(Run({Return(EntityFindAttached(d, 0))}, {lone}), 1.0f) << "a lone entity is only itself";
}

TEST_F(gcEntityAttachNodesTest, ASlotOutsideTheFiveStoresNothingAndFindsNothing) {
    gcEntity* parent = Spawn();
    gcEntity* a = Spawn();
    ASSERT_TRUE(a->AttachToParent(parent, -1, mOCS::Identity(), false));
    FindAttachedData d;
    d.entity = P(0);
    // Covers one below the range, one past its end and a far larger index. Each must answer 1, as
    // if nothing matched, though the parent has a child, and temp slot 0 must stay null.
    for (int slot : {-1, 5, 1 << 20}) {
        SCOPED_TRACE(slot);
        tLoopProbe::s_log.clear();
        EXPECT_EQ(Run({Set(0, Local(0), EntityFindAttached(d, slot)), Probe(2), Return(Local(0))}, {parent}), 1.0f);
        EXPECT_EQ(Temps(), std::vector<cBase*>{nullptr});
    }
    EXPECT_EQ(Run({Return(EntityFindAttached(d, 4))}, {parent}), 0.0f) << "the last slot is one";
}

TEST_F(gcEntityAttachNodesTest, ABreakEndsTheLoopAndTheActionsAfterItStillRun) {
    gcEntity* parent = Spawn();
    std::vector<gcEntity*> children;
    for (int i = 0; i < 3; ++i) {
        children.push_back(Spawn());
        ASSERT_TRUE(children.back()->AttachToParent(parent, -1, mOCS::Identity(), false));
    }
    FindAttachedData d;
    d.entity = P(0);
    // With three children, a break that only skipped to the next one would log tag 1 three times.
    // Probe 9 stands after the break and never runs; probe 3 stands after the loop and does.
    Run({EntityForEachAttached(d, {Probe(1), Break(), Probe(9)}), Probe(3)}, {parent});
    EXPECT_EQ(Tags(), (std::vector<int>{1, 3}));
    // Entry 1 belongs to probe 3, which runs outside the loop.
    EXPECT_EQ(tLoopProbe::s_log[1].object, nullptr) << "the loop object is put back";

    tLoopProbe::s_log.clear();
    ForEachData f;
    f.body = {Probe(1), Break()};
    Run({EntityForEach(f), Probe(3)}, {parent});
    EXPECT_EQ(Tags(), (std::vector<int>{1, 3}));
}

// --- For each --------------------------------------------------------------------------------

TEST_F(gcEntityAttachNodesTest, ForEachVisitsTheActiveEntitiesOrTheWholeRing) {
    gcEntity* a = Spawn();
    gcEntity* b = Spawn();
    gcEntity* c = Spawn();
    c->Activate(false, false);
    gcEntity::RemoveAllInactive();
    ForEachData f;
    f.body = {Probe(1)};
    Run({EntityForEach(f)});
    EXPECT_EQ(Visited(), (std::vector<cBase*>{a, b}));

    tLoopProbe::s_log.clear();
    // Set 2 also reaches the inactive c. The order in this set is not relied on, so only the count
    // and the members are checked.
    f.set = 2;
    Run({EntityForEach(f)});
    std::vector<cBase*> seen = Visited();
    EXPECT_EQ(seen.size(), 3u);
    for (gcEntity* e : {a, b, c}) EXPECT_NE(std::find(seen.begin(), seen.end(), e), seen.end());
}

TEST_F(gcEntityAttachNodesTest, GroupBitFiltersCountFromOne) {
    gcEntity* a = Spawn();
    gcEntity* b = Spawn();
    gcEntity* c = Spawn();
    // Counted from one, 0x4 is bit 3, 0x3 is bits 1 and 2, and 0x80000004 is bits 3 and 32.
    a->SetActivationGroups(0x4);
    b->SetActivationGroups(0x3);
    c->SetActivationGroups(0x80000004u);
    // Filter 6 tests one bit by number: 3.9 is cut to 3, and 0, 33 and -1 name no bit, so nothing
    // matches. Filter 5 tests a mask, where one shared bit is enough: 0x80000001 meets b in bit 1
    // and c in bit 32. An empty mask matches nothing.
    const struct {
        int filter;
        float bit;
        uint32_t mask;
        std::vector<gcEntity*> expected;
    } cases[] = {
        {6, 3.0f, 0, {a, c}},
        {6, 3.9f, 0, {a, c}},
        {6, 32.0f, 0, {c}},
        {6, 1.0f, 0, {b}},
        {6, 0.0f, 0, {}},
        {6, 33.0f, 0, {}},
        {6, -1.0f, 0, {}},
        {5, 0.0f, 0x2, {b}},
        {5, 0.0f, 0x80000001u, {b, c}},
        {5, 0.0f, 0x0, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "filter " << k.filter << " bit " << k.bit << " mask " << k.mask);
        tLoopProbe::s_log.clear();
        ForEachData f;
        f.filter = k.filter;
        f.bitNumber = Num(k.bit);
        f.mask = k.mask;
        f.body = {Probe(1)};
        Run({EntityForEach(f)});
        EXPECT_EQ(Visited(), std::vector<cBase*>(k.expected.begin(), k.expected.end()));
    }
}

TEST_F(gcEntityAttachNodesTest, TheRangeTestKeepsEntitiesWithinTheRadiusOfTheCentre) {
    gcEntity* centre = Spawn(At(1, 1, 1));
    // The offset is (3, 4, 0), so the distance is exactly 5 and the radius 5 case proves that the
    // border counts.
    gcEntity* near = Spawn(At(4, 5, 1));  // 5 away
    Spawn(At(1, 1, 6.5f));                // 5.5 away
    // A missing radius acts like 0, which leaves just the centre entity itself, at distance 0.
    const struct {
        Node radius;
        std::vector<gcEntity*> expected;
    } cases[] = {
        {Num(5.0f), {centre, near}},
        {Num(0.0f), {centre}},
        {nullptr, {centre}},
    };
    for (const auto& k : cases) {
        tLoopProbe::s_log.clear();
        ForEachData f;
        f.centre = P(0);
        f.radius = k.radius;
        f.body = {Probe(1)};
        Run({EntityForEach(f)}, {centre});
        EXPECT_EQ(Visited(), std::vector<cBase*>(k.expected.begin(), k.expected.end()));
    }
    // A negative radius or a centre that does not resolve tests nothing.
    tLoopProbe::s_log.clear();
    ForEachData f;
    f.centre = P(0);
    f.radius = Num(-1.0f);
    f.body = {Probe(1)};
    Run({EntityForEach(f)}, {centre});
    EXPECT_EQ(tLoopProbe::s_log.size(), 3u);
    // Version 8 data forget their centre.
    tLoopProbe::s_log.clear();
    f.version = 8;
    // With its centre kept, a radius of 0 would leave one entity; all three being visited shows
    // the centre was dropped.
    f.radius = Num(0.0f);
    Run({EntityForEach(f)}, {centre});
    EXPECT_EQ(tLoopProbe::s_log.size(), 3u);
}

TEST_F(gcEntityAttachNodesTest, PlayersSetsAndTheOldPlayersFilter) {
    gcEntity* a = Spawn();
    gcEntity* b = Spawn();
    Spawn();
    // Player 3 is set before player 1, yet the cases expect a before b, so the order follows the
    // player index and not the order of assignment.
    gcPlayer::Get(3)->SetEntity(b);
    gcPlayer::Get(1)->SetEntity(a);
    // The inactive a separates the sets: 3 and 5 still list it, 4 leaves it out.
    a->Activate(false, false);
    const struct {
        uint32_t version;
        int filter, set;
        std::vector<gcEntity*> expected;
    } cases[] = {
        {9, 0, 3, {a, b}},
        {9, 0, 4, {b}},
        {9, 0, 5, {a, b}},
        {6, 4, 0, {a, b}},
        {7, 4, 0, {}},  // from version 7 kind 4 is no filter at all: every active entity but a
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "version " << k.version << " filter " << k.filter << " set " << k.set);
        tLoopProbe::s_log.clear();
        ForEachData f;
        f.version = k.version;
        f.filter = k.filter;
        f.set = k.set;
        f.body = {Probe(1)};
        Run({EntityForEach(f)});
        // The third entity is not held in a variable, so this case checks the count: b and that
        // one are active, which makes 2.
        if (k.version == 7)
            EXPECT_EQ(tLoopProbe::s_log.size(), 2u);
        else
            EXPECT_EQ(Visited(), std::vector<cBase*>(k.expected.begin(), k.expected.end()));
    }
}

TEST_F(gcEntityAttachNodesTest, ADragSelectsWhatViewportZerosCameraShowsInsideTheBox) {
    bool own = false;
    // The viewports are created only if there are none yet, and the flag makes sure that only a
    // test that created them takes them down.
    if (!gcViewport::Get(0)) {
        ASSERT_TRUE(gcViewport::Initialize());
        own = true;
    }
    // 90 degrees across 640 units from the origin along +Y: a point 5 ahead and 4 to
    // the side lands 4 / 5 * 320 = 256 units right of the centre.
    eCamera& camera = gcViewport::Get(0)->GetCamera().GetUpdateCamera();
    const eViewport whole(0, 0, 640, 480);
    camera.SetViewport(&whole, false);
    camera.SetFOV(90.0f, 0.5f, 100.0f);
    camera.SetCameraToWorld(mOCS::Identity(), false, false);
    gcEntity* ahead = Spawn(At(0, 5, 0));
    Spawn(At(0, -5, 0));  // behind
    Spawn(At(4, 5, 0));   // aside
    ForEachData f;
    f.set = 1;
    f.body = {Probe(1)};
    Run({EntityForEach(f)});
    EXPECT_TRUE(tLoopProbe::s_log.empty()) << "no drag";

    eInputMouse::BeginDrag(0, mVec2(-10.0f, -10.0f), eColor(), cHandleT<eMaterial>());
    // Box coordinates count from the centre of the view, so the entity straight ahead lands at 0,
    // 0, inside the box from -10 to 10.
    eInputMouse::UpdateDrag(0, mVec2(10.0f, 10.0f));
    Run({EntityForEach(f)});
    EXPECT_EQ(Visited(), std::vector<cBase*>{ahead});

    // The box's right edge does not count, its left does: the one aside is 256 right
    // of the centre; the one behind never counts.
    tLoopProbe::s_log.clear();
    eInputMouse::UpdateDrag(0, mVec2(256.0f, 10.0f));
    Run({EntityForEach(f)});
    EXPECT_EQ(Visited(), std::vector<cBase*>{ahead});
    tLoopProbe::s_log.clear();
    // Half a unit more puts 256 inside the box, so the one aside joins the one ahead and the count
    // is 2.
    eInputMouse::UpdateDrag(0, mVec2(256.5f, 10.0f));
    Run({EntityForEach(f)});
    EXPECT_EQ(tLoopProbe::s_log.size(), 2u);
    tLoopProbe::s_log.clear();
    // The box now starts at 256: the one aside sits on the left edge and counts, while the one
    // ahead, at 0, is outside.
    eInputMouse::BeginDrag(0, mVec2(256.0f, -10.0f), eColor(), cHandleT<eMaterial>());
    eInputMouse::UpdateDrag(0, mVec2(300.0f, 10.0f));
    Run({EntityForEach(f)});
    EXPECT_EQ(tLoopProbe::s_log.size(), 1u);
    eInputMouse::EndDrag(0);
    if (own) gcViewport::UninitializeViewports();
}

// The skin actions on an entity of the map: a skin of three material sets written
// into the map, applied by selector (and by the old bare handle), then the entity's
// own skin (none for an entity spawned at run time) applied again.
using gcEntitySkinInMapTest = gcEntityAttachNodesTest;

TEST_F(gcEntitySkinInMapTest, SkinModesApplyTheSelectedTheSourcesAndTheOwnSkin) {
    // The sets are made before the skin is read, since the skin's file refers to them by these
    // ids.
    for (uint32_t b : {21u, 22u, 23u}) ASSERT_NE(Create(eMaterialSet::Type(), b), nullptr);
    auto* skin = static_cast<eSkin*>(Create(eSkin::Type(), 20));
    ASSERT_NE(skin, nullptr);
    DataFileWriter w;
    WriteSkin(w, 2, "skin", {{kGuid, 21}, {kGuid, 22}, {kGuid, 23}}, {}, {});
    ASSERT_TRUE(ReadInto(skin, w.Finish()));
    const ObjRef skinRef{eSkin::Type()->GetTypeId(), kGuid, 20};
    gcEntity* e = Spawn();
    gcEntity* source = Spawn();
    // The later checks for index -1 rest on this: an entity spawned at run time has no skin of its
    // own to go back to.
    ASSERT_EQ(e->GetSkin().Get(), nullptr);

    SkinData d;
    d.entity = P(0);
    d.source = P(1);
    // The fraction is cut off, not rounded: 2.9 selects set 2, the last of the three.
    d.material = Num(2.9f);
    d.mode = 2;
    d.skinPrimary = gcDesiredObjectHelper::kNamed;
    d.skinNamed = skinRef;
    EXPECT_EQ(Run({Return(EntitySetSkin(d))}, {e, source}), 1.0f);
    EXPECT_EQ(e->GetModel().GetMaterialSetIndex(), 2);

    // Mode 0 with a negative index: the entity's own skin again, here none.
    SkinData own = d;
    own.mode = 0;
    // The index was 2 just before, so the -1 expected next shows that the earlier choice is really
    // cleared.
    own.skin = Num(-1);
    EXPECT_EQ(Run({Return(EntitySetSkin(own))}, {e, source}), 1.0f);
    EXPECT_EQ(e->GetModel().GetMaterialSetIndex(), -1);

    // Version 6 names the skin by a bare handle.
    SkinData old = d;
    old.version = 6;
    // Differs from the 2 applied at first and the -1 left by the last step, so only a successful
    // read of the old form can give 1.
    old.material = Num(1.0f);
    EXPECT_EQ(Run({Return(EntitySetSkin(old))}, {e, source}), 1.0f);
    EXPECT_EQ(e->GetModel().GetMaterialSetIndex(), 1);

    // Without an expression a set index stays the model's current one.
    SkinData keep = d;
    keep.material = nullptr;
    EXPECT_EQ(Run({Return(EntitySetSkin(keep))}, {e, source}), 1.0f);
    EXPECT_EQ(e->GetModel().GetMaterialSetIndex(), 1);

    // Mode 1 needs a source.
    SkinData copy = d;
    copy.mode = 1;
    // P(2) is not among the two participants. The action answers 0 and the index stays 1, so a
    // failed copy changes nothing.
    copy.source = P(2);
    EXPECT_EQ(Run({Return(EntitySetSkin(copy))}, {e, source}), 0.0f);
    EXPECT_EQ(e->GetModel().GetMaterialSetIndex(), 1);
    copy.source = P(1);
    EXPECT_EQ(Run({Return(EntitySetSkin(copy))}, {e, source}), 1.0f);
    EXPECT_EQ(e->GetModel().GetMaterialSetIndex(), -1) << "the source's own skin is none";
}

}  // namespace
}  // namespace attachtest
