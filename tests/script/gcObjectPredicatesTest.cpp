// Object predicates and relationship actions, run as scripts.
#include "entity/gcEntityRelationship.h"
#include "navigation/ePath.h"
#include "script/gcObjectPredicates.h"
#include "tests/script/SelectionFixture.h"

namespace selecttest {
namespace {

namespace id = fixture::select_id;

// Records the loop object of each pass, sets the run's return value to 10 times the
// pass number and breaks in the pass its block names (0: never).
std::vector<cBase*>& Passes() {
    // One list serves every tPass node, so pass numbers run on across nodes and runs until
    // somebody clears it. A test that runs a second loop and wants numbers from 1 again has to
    // clear it first.
    static std::vector<cBase*> passes;
    return passes;
}
class tPass : public gcAction {
    cDECLARE_TYPE(tPass)
    explicit tPass(cBase* owner) : gcAction(owner) {}
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        // The base goes first and the break number second, the order in which Pass() writes them.
        // Swapping the two reads would take the number from the base's data.
        if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
        block.Read(m_nBreakIn);
        // The result is the state of the block after the last field, so damage met while reading
        // the number still makes the node fail.
        return !block.IsDamaged();
    }
    float Evaluate() const override {
        // Loop and action talk through the current run's record: the loop object comes in by it,
        // the return value and the break request go out by it. The node itself stays unchanged, as
        // Evaluate() is const.
        gcEventStackData* data = gcEvent::GetCurStackData();
        Passes().push_back(data->m_pLoopObject);
        // Taken after the push, so the first pass is 1. That is why a break number of 0 matches no
        // pass.
        const int pass = static_cast<int>(Passes().size());
        data->m_fReturnValue = 10.0f * static_cast<float>(pass);
        // The return value is already set at this point, so a loop broken in pass 2 still yields
        // 20.0. The flag is or-ed in to keep the other flags of the record.
        if (pass == m_nBreakIn) data->m_nFlags |= gcEventStackData::kBreak;
        return 1.0f;
    }
    void AssignCopy(const cBase* source) override {
        // A source of another type makes the cast null and leaves the break number as it was.
        if (const tPass* other = dcast<const tPass*>(source)) m_nBreakIn = other->m_nBreakIn;
    }
    int m_nBreakIn = 0;
};
// Pass() writes this id in front of its block and the type is registered under it below; the two
// have to agree for the reader to build a tPass.
constexpr uint32_t kPassId = 0x7E5A0483u;
cDEFINE_TYPE(tPass, gcAction, kPassId, "Test Pass", nullptr, nullptr, 4, 0);

// Returns a writer that is run later, so breakIn is captured by value. The layout (version 1,
// action base, one signed number) has to stay in step with tPass::Read().
Node Pass(int breakIn) {
    return [=](fixture::DataFileWriter& w) {
        w.Object(kPassId).Begin(1);
        fixture::ActionBase(w);
        w.S32(breakIn).End();
    };
}

class gcObjectPredicatesTest : public SelectionTest {
protected:
    void SetUp() override {
        SelectionTest::SetUp();
        // The list is static and outlives the fixture object. Without this, pointers recorded by
        // an earlier test would remain and the pass numbers would start too high.
        Passes().clear();
    }
    // Small numbers pick a participant, counted from 1: with {a, b}, Entity(1) gives a, Entity(2)
    // gives b and Entity(3) finds nothing.
    static Node Entity(int primary) { return fixture::DesiredEntity(primary); }
};

TEST_F(gcObjectPredicatesTest, CompareTreatsNothingAsAnObject) {
    gcEntity* a = MakeEntity(1);
    gcEntity* b = MakeEntity(2);
    // An absent selector and one that finds nothing both count as no object, and two of those are
    // equal. The last row sets b against a path selector while both participants are entities, so
    // the sides must differ.
    const struct {
        Node first, second;
        float expect;
    } cases[] = {
        {nullptr, nullptr, 1.0f},           {Entity(3), Entity(4), 1.0f},  // both find nothing
        {nullptr, Entity(1), 0.0f},         {Entity(1), nullptr, 0.0f},
        {Entity(1), Entity(1), 1.0f},       {Entity(1), Entity(2), 0.0f},
        {Entity(2), fixture::Desired(id::kDesiredPath, 1, 2), 0.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(EvalWith(fixture::ObjectCompare(c.first, c.second), {a, b}), c.expect);
}

TEST_F(gcObjectPredicatesTest, IsValidResolvesThroughTheSource) {
    gcEntity* a = MakeEntity(1);
    EXPECT_EQ(EvalWith(fixture::ObjectIsValid(Entity(1)), {a}), 1.0f);
    // There is one participant, so the second place is empty: a selector that is present but finds
    // nothing is as invalid as no selector at all.
    EXPECT_EQ(EvalWith(fixture::ObjectIsValid(Entity(2)), {a}), 0.0f);
    EXPECT_EQ(EvalWith(fixture::ObjectIsValid(nullptr), {a}), 0.0f);
    // With a source that finds nothing the primary is never asked.
    gcValObjectIsValid* node = ReadAs<gcValObjectIsValid>(fixture::ObjectIsValid(Entity(1)));
    // The source is left without a relationship to follow, so it has nothing to give to the
    // selector that depends on it.
    auto* source = static_cast<gcEntityRelationship*>(gcEntityRelationship::New(&pool, nullptr));
    node->m_object->SetSource(source);
    // Evaluate() is called directly here, so the frame has to supply the participants that
    // EvalWith() otherwise takes as an argument.
    Frame frame({a});
    // The same selector found a in the first check above, so 0.0 can come only from the source.
    EXPECT_EQ(node->Evaluate(), 0.0f);
}

TEST_F(gcObjectPredicatesTest, RelationAndCategoryQuestions) {
    cEnumeration* set = MakeEnum(1, 2);
    cEnumeration* categories = MakeEnum(2, 2);
    gcEntity* friendly = MakeEntity(3);
    // Slot 0 holds friendly while slot 1 exists but is empty. That separates the two forms of the
    // relation question: with the flag false the slot is enough, with true it must also hold an
    // object.
    gcEntityTemplate* t = MakeTemplate(4, set, {friendly});
    t->AddCategory(categories->Get(1));
    gcEntity* e = MakeEntity(5, t);
    ePath* path = Make<ePath>(6);
    // The number n must be the one en was made with, since the reference is built from n and the
    // sub-handle from en. A mixed pair would look for an entry in the wrong enumeration.
    auto entry = [&](unsigned int n, const cEnumeration* en, int i) {
        return EntrySel{1, 0, R<cEnumeration>(n), en->Get(i).GetSubHandle().GetValue()};
    };
    const Node pathSelector = fixture::Desired(id::kDesiredPath, 1, 2);
    const struct {
        Node value;
        float expect;
    } cases[] = {
        {fixture::ObjectHasRelation(Entity(1), entry(1, set, 1), false), 1.0f},
        {fixture::ObjectHasRelation(Entity(1), entry(1, set, 1), true), 0.0f},
        {fixture::ObjectHasRelation(Entity(1), entry(1, set, 0), true), 1.0f},
        {fixture::ObjectHasRelation(nullptr, entry(1, set, 0), false), 0.0f},
        {fixture::ObjectHasRelation(pathSelector, entry(1, set, 0), false), 0.0f},
        {fixture::ObjectHasCategory(Entity(1), entry(2, categories, 1)), 1.0f},
        {fixture::ObjectHasCategory(Entity(1), entry(2, categories, 0)), 0.0f},
        {fixture::ObjectHasCategory(pathSelector, entry(2, categories, 1)), 0.0f},
        {fixture::ObjectHasCategory(nullptr, entry(2, categories, 1)), 0.0f},
    };
    // The rows have no names, so the index is added to the failure text to tell which one broke.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_EQ(EvalWith(cases[i].value, {e, path}), cases[i].expect) << i;
}

TEST_F(gcObjectPredicatesTest, SetObjectRelationshipBindsDataObjectsAndUnbindsTheRest) {
    cEnumeration* set = MakeEnum(1, 2);
    gcEntityTemplate* t = MakeTemplate(2, set);
    gcEntity* e = MakeEntity(3, t);
    gcEntity* target = MakeEntity(4);
    auto* node = static_cast<gcDoSetObjectRelationship*>(gcDoSetObjectRelationship::New(&pool, nullptr));
    read.push_back(node);
    // The node is its own third participant. It serves further down as an object that exists but
    // cannot be bound.
    Frame frame({e, target, node});
    EXPECT_EQ(node->Evaluate(), 0.0f) << "no relationship";
    auto* relationship = static_cast<gcEntityRelationship*>(gcEntityRelationship::New(&pool, node));
    relationship->m_relationship.m_helper.m_primary = gcDesiredEnumerationEntryHelper::kEntry;
    // With the primary set to kEntry the entry is named directly, here slot 1, which the template
    // left empty.
    relationship->m_relationship.m_helper.m_entry = set->Get(1);
    node->m_relationship = relationship;
    // The selector that was read is copied with the node as the owner, so the node gets one of its
    // own. Number 2 selects target.
    node->m_object = static_cast<gcDesiredObject*>(ReadAs<gcDesiredEntity>(fixture::DesiredEntity(2))->Copy(&pool, node));
    EXPECT_EQ(node->Evaluate(), 1.0f);
    // No entity was chosen for the relationship above, and the binding lands on e, the first
    // participant.
    EXPECT_EQ(e->GetRelationship(set->Get(1)), target);
    // A participant that is no data object (the node itself) unbinds.
    auto* third = static_cast<gcDesiredEntity*>(gcDesiredEntity::New(&pool, node));
    node->m_object = third;
    third->m_selection.m_primary = 3;
    // Unbinding counts as success too: 1.0 here, against 0.0 when the node had no relationship at
    // all.
    EXPECT_EQ(node->Evaluate(), 1.0f);
    EXPECT_EQ(e->GetRelationship(set->Get(1)), nullptr);
}

TEST_F(gcObjectPredicatesTest, ForEachRunsOncePerSlotWithNullsForEmptySlots) {
    cEnumeration* set = MakeEnum(1, 3);
    gcEntity* a = MakeEntity(2);
    gcEntity* c = MakeEntity(3);
    gcEntityTemplate* t = MakeTemplate(4, set, {a, nullptr, c});
    gcEntity* e = MakeEntity(5, t);
    gcEntity* outerLoop = MakeEntity(6);
    // The last field is 0 and so names no entry, which makes the loop walk the whole set instead
    // of a single slot.
    const EntrySel whole{1, 0, R<cEnumeration>(1), 0};
    gcEventStackData data;
    data.m_pLoopObject = outerLoop;
    // Three passes, one with a null loop object; the value is the last pass's.
    EXPECT_EQ(RunWith({Return(fixture::ObjectForEach(Entity(1), whole, {Pass(0)}))}, {e}, data), 30.0f);
    EXPECT_EQ(Passes(), (std::vector<cBase*>{a, nullptr, c}));
    // A break in pass 2 ends the loop there with that pass's value, and the outer
    // loop object is back afterwards.
    Passes().clear();
    // The loop's value goes into a local, and the second action then compares the current loop
    // object (selector 10) with participant 2, outerLoop. The result is 1.0 only if the loop put
    // the old object back despite the break.
    EXPECT_EQ(RunWith({Set(0, Local(0), fixture::ObjectForEach(Entity(1), whole, {Pass(2)})),
                       Return(fixture::ObjectCompare(fixture::DesiredEntity(10), Entity(2)))},
                      {e, outerLoop}, data),
              1.0f);
    // The pass that breaks is recorded, but c in the third slot is not reached.
    EXPECT_EQ(Passes(), (std::vector<cBase*>{a, nullptr}));
    Passes().clear();
    EXPECT_EQ(RunWith({Return(fixture::ObjectForEach(Entity(1), whole, {Pass(2)}))}, {e}, data), 20.0f);
    // Version 1 names the set by its enumeration and still takes every slot.
    Passes().clear();
    EXPECT_EQ(RunWith({Return(fixture::ObjectForEachV1(Entity(1), R<cEnumeration>(1), {Pass(0)}))}, {e}), 30.0f);
    EXPECT_EQ(Passes().size(), 3u);
    // Nothing to walk: no pass and 0.0.
    Passes().clear();
    EXPECT_EQ(RunWith({Return(fixture::ObjectForEach(Entity(2), whole, {Pass(0)}))}, {e}), 0.0f);
    EXPECT_EQ(RunWith({Return(fixture::ObjectForEach(nullptr, whole, {Pass(0)}))}, {e}), 0.0f);
    // The list was not cleared between the two runs above, so this covers the selector that finds
    // nothing and the absent one together.
    EXPECT_TRUE(Passes().empty());
}

TEST_F(gcObjectPredicatesTest, ForEachTakesAtMost512Objects) {
    cEnumeration* set = MakeEnum(1, 600);
    gcEntityTemplate* t = MakeTemplate(2, set);
    gcEntity* e = MakeEntity(3, t);
    const EntrySel whole{1, 0, R<cEnumeration>(1), 0};
    RunWith({Return(fixture::ObjectForEach(Entity(1), whole, {Pass(0)}))}, {e});
    // All 600 slots are empty, so the limit counts slots walked, not objects found: 512 passes
    // with a null loop object and the last 88 slots left out.
    EXPECT_EQ(Passes().size(), 512u);
}

TEST_F(gcObjectPredicatesTest, BlocksOfAnotherVersionFail) {
    const struct {
        uint32_t type, version;
        bool action;
    } cases[] = {{id::kValObjectIsValid, 2, false},       {id::kValObjectHasRelation, 2, false},
                 {id::kValObjectHasCategory, 4, false},   {id::kValObjectCompare, 1, false},
                 {id::kDoSetObjectRelationship, 3, true}, {id::kDoObjectForEachRelationship, 3, true}};
    for (const auto& c : cases) {
        // Starts as true so that a reader which fails to report the refusal is caught.
        bool ok = true;
        ReadRecord(fixture::Versioned(c.type, c.version, c.action), gcExpression::Type(), &ok);
        EXPECT_FALSE(ok) << c.type;
    }
}

}  // namespace
}  // namespace selecttest

namespace selecttest {
namespace {

TEST_F(gcObjectPredicatesTest, TruncatedAndBitFlippedSelectionBlocksFailOrReadNodesThatRun) {
    cEnumeration* set = MakeEnum(1, 3);
    gcEntity* friendly = MakeEntity(2);
    gcEntityTemplate* t = MakeTemplate(3, set, {friendly});
    gcEntity* e = MakeEntity(4, t);
    // Entry 0 of the set, the slot that holds friendly. The same selection is used as a relation
    // slot, as a category and inside other selectors, so damage to it reaches many readers.
    const EntrySel slot{1, 0, R<cEnumeration>(1), set->Get(0).GetSubHandle().GetValue(), Num(0.5f)};
    const EntrySel whole{1, 0, R<cEnumeration>(1), 0, nullptr, 4};
    const Nodes actions = {
        fixture::SetEventEnumParam(slot, 1),
        Set(0, Local(0), fixture::ValEnumerationEntry({3, 2, {}, 0, Num(-1.0f)})),
        Set(1, Local(0), fixture::ObjectHasRelation(fixture::DesiredEntityTemplate(7, R<gcEntityTemplate>(3),
                                                                                   Entity(1)),
                                                    slot, true)),
        Set(1, Local(0), fixture::ObjectHasCategory(fixture::DesiredEntity(1, 1, 2, R<gcEntity>(4), slot), slot)),
        Set(1, Local(0), fixture::ObjectIsValid(fixture::DesiredWidget(7, 0, {}, 5))),
        fixture::ObjectForEach(Entity(1), whole, {Set(1, Local(1), Num(1))}),
        fixture::ObjectForEachV1(fixture::DesiredTemplateInstance(1, 1, {}, slot), R<cEnumeration>(1), {}),
        Return(fixture::ObjectCompare(fixture::Desired(fixture::select_id::kDesiredTimer, 2, 1),
                                      fixture::DesiredEntity(9, 0, 0, R<gcEntity>(4)))),
    };
    const std::vector<uint8_t> good = EventFile(2, actions);
    bool ok = false;
    gcEventStackData data;
    // The entity is the first participant of the intact run and of the damaged ones, so Entity(1)
    // has something to find whenever its bytes survive.
    gcEventParams params(e, nullptr, nullptr);
    Load(good, &ok)->Apply(params, data);
    EXPECT_TRUE(ok);
    // Local 0: parameter 1 holds entry 0 (0.5 truncated); its last entry stepped back
    // is entry 1 (1.0); the template's slot 0 holds an object (+1); the unattached
    // entity's parent and the unnamed widget add nothing. Local 1 counts three passes.
    EXPECT_EQ(data.m_fLocals[0], 2.0f);
    // The version 1 loop has no actions, so its walk over the set adds nothing here; the three
    // come from the loop before it.
    EXPECT_EQ(data.m_fLocals[1], 3.0f);
    const auto check = [&](const std::vector<uint8_t>& bytes) {
        gcEvent* event = Load(bytes, &ok);
        // The copy is run, not the event that was read, so nodes built from damaged bytes have to
        // survive AssignCopy() as well as Apply().
        gcEvent* copy = new (&pool, __FILE__, __LINE__) gcEvent(nullptr);
        copy->AssignCopy(event);
        {
            // A flipped bit can turn a stored number into NaN or a huge value. The traps are off
            // just for this block, around the run.
            FloatTrapsOff off;
            gcEventStackData scratch;
            copy->Apply(params, scratch);
        }
        delete copy;
        delete event;
        // Load() left the event at the back of events and it has just been deleted, so its entry
        // must go too. No other Load() may come between, or the wrong entry would be dropped.
        events.pop_back();
        // Reports whether the bytes were read, not whether they were right: a flipped bit may
        // still give a readable event, which then merely has to run.
        return ok;
    };
    ReadDamagedCopies(good, 3, check);
}

}  // namespace
}  // namespace selecttest
