// The temp-object actions and the event-params selector read from their blocks: the
// slots they fill, the returned object of a call, the older selector forms, what Get
// overrides, and damaged blocks.
#include "script/gcEventContext.h"

#include <gtest/gtest.h>

#include "script/gcFunction.h"
#include "tests/script/MachineFixture.h"

namespace machinetest {
namespace {

using namespace fixture::machine_id;

// The tests run small events and look at the temp objects through Captured, the record that the
// Capture action fills. Pick(n) in a node selects the nth entity of Picks, so a stored pointer can
// be compared with Picks()[n].
class gcEventContextTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Captured outlives a single test, so it is emptied here, and again by the tests that loop
        // over several runs.
        Captured() = Seen();
        for (unsigned int i = 0; i < 4; ++i) Picks().push_back(MakeLive<gcEntity>(50 + i));
    }
    void TearDown() override {
        // Emptied before the base TearDown, so the list doesn't keep pointers to the entities
        // across it.
        Picks().clear();
        MachineTest::TearDown();
    }
    // A record whose temp objects all hold `fill`.
    static gcEventStackData Filled(cBase* fill) {
        gcEventStackData data;
        for (cBase*& t : data.m_pTempObjects) t = fill;
        return data;
    }
};

TEST_F(gcEventContextTest, ArrayIndexIsTruncatedTowardZeroAndChecked) {
    cBase* before = MakeLive<gcEntity>(60);
    const struct {
        float index;
        float result;
        int picked;  // -1: the slot keeps what it held
    } cases[] = {{2.9f, 1.0f, 2}, {-0.5f, 1.0f, 0}, {0.0f, 1.0f, 0}, {3.0f, 0.0f, -1}, {-1.0f, 0.0f, -1}};
    for (const auto& c : cases) {
        Captured() = Seen();
        // The action's answer goes to a local first, so that Capture can record the slots before
        // the event returns that answer.
        const float result = Run({Set(0, Local(0), SetEventObjectArray(3, {Pick(0), Pick(1), Pick(2)}, Num(c.index))),
                                  Capture(), Return(Local(0))},
                                 Filled(before));
        EXPECT_EQ(result, c.result) << c.index;
        EXPECT_EQ(Captured().temps[3], c.picked < 0 ? before : Picks()[c.picked]) << c.index;
        // The neighbouring slot must stay as it was, whether the store succeeded or not.
        EXPECT_EQ(Captured().temps[2], before);
    }
    // An empty selector slot stores null.
    Run({SetEventObjectArray(1, {Pick(0), None()}, Num(1)), Capture()}, Filled(before));
    // Index 1 is within the two selectors, so this counts as a store: null replaces the old
    // object, unlike an index out of range, which leaves it.
    EXPECT_EQ(Captured().temps[1], nullptr);
}

TEST_F(gcEventContextTest, SlotsOutsideTheFiveStoreNothing) {
    cBase* before = MakeLive<gcEntity>(60);
    // The valid slots are 0 to 4, so 5 and -1 are the nearest ones outside. A slot of -1 in this
    // table means that no temp object may change. The answer tells whether a slot was written, so
    // storing null in slot 2 still gives 1.
    const struct {
        Node action;
        int slot;
        float result;
        cBase* stored;
    } cases[] = {
        {SetEventObject(2, None()), 2, 1.0f, nullptr},
        {SetEventObject(4, Pick(1)), 4, 1.0f, Picks()[1]},
        {SetEventObject(5, Pick(1)), -1, 0.0f, nullptr},
        {SetEventObject(-1, Pick(1)), -1, 0.0f, nullptr},
        {SetEventObjectArray(5, {Pick(0)}, Num(0)), -1, 0.0f, nullptr},
        {SetEventObjectFromReturn(7, None()), -1, 0.0f, nullptr},
    };
    for (const auto& c : cases) {
        Captured() = Seen();
        EXPECT_EQ(Run({Set(0, Local(0), c.action), Capture(), Return(Local(0))}, Filled(before)), c.result);
        // Looks at all the slots, so a write that landed in the wrong place is caught as well as a
        // missing one.
        for (int i = 0; i < gcEventStackData::kNumTempObjects; ++i)
            EXPECT_EQ(Captured().temps[i], i == c.slot ? c.stored : before) << c.slot << " " << i;
    }
}

TEST_F(gcEventContextTest, FromReturnStoresWhatTheCallHandedBack) {
    // Both functions have to exist in the set before their blocks are read into them. Give hands
    // back an object and Count only a number, which is the difference the table relies on.
    Make<gcFunction>(1);
    Make<gcFunction>(2);
    fixture::DataFileWriter a;
    fixture::WriteFunction(a, "Give", {ReturnObject(Pick(2))});
    ASSERT_TRUE(ReadInto(set->FindGroup(gcFunction::Type())->FindObject(G(1)), a.Finish()));
    fixture::DataFileWriter b;
    fixture::WriteFunction(b, "Count", {Return(Num(3))});
    ASSERT_TRUE(ReadInto(set->FindGroup(gcFunction::Type())->FindObject(G(2)), b.Finish()));
    cBase* before = MakeLive<gcEntity>(60);
    const struct {
        Node call;
        cBase* stored;
    } cases[] = {
        {CallFunction(R<gcFunction>(1), {}), Picks()[2]},
        {CallFunction(R<gcFunction>(2), {}), nullptr},
        // No call, and a call that starts no run, after a run that handed back an
        // object: nothing of it is left to store.
        {None(), nullptr},
        {Num(1), nullptr},
        {CallFunction(R<gcFunction>(80), {}), nullptr},
    };
    // Every run begins by storing Give's object in slot 0, so a returned object has just been
    // around when slot 4 is filled. If the action didn't clear it, the cases without an object
    // would find Picks()[2] in slot 4 instead of null.
    for (const auto& c : cases) {
        Captured() = Seen();
        // The 2 returned at the end shows that the event carried on after the call, also when
        // function 80 doesn't exist.
        EXPECT_EQ(Run({SetEventObjectFromReturn(0, CallFunction(R<gcFunction>(1), {})),
                       SetEventObjectFromReturn(4, c.call), Capture(), Return(Num(2))},
                      Filled(before)),
                  2.0f);
        EXPECT_EQ(Captured().temps[0], Picks()[2]);
        EXPECT_EQ(Captured().temps[4], c.stored);
    }
}

TEST_F(gcEventContextTest, OlderParamsBlocksGiveTheSelectorAsEnumerationParameterZero) {
    cEnumeration* e = MakeEnum(5, 3);
    EntrySel entry;
    entry.primary = 1;
    entry.enumeration = R<cEnumeration>(5);
    entry.sub = e->Get(2).GetSubHandle().GetValue();
    // The entry the selector should produce, taken straight from the enumeration; entry 2 is the
    // last of its three.
    const gcEventStackData::gcEnumParam expected = e->Get(2);
    for (uint32_t version : {1u, 2u, 3u}) {
        std::vector<std::optional<EntrySel>> enums = {entry};
        // Version 3 is given a second, empty selector; versions 1 and 2 are written with one. All
        // three must come out with two slots.
        if (version == 3) enums.push_back(std::nullopt);
        const gcDesiredEventParams* p = ReadAs<gcDesiredEventParams>(
            fixture::EventParams({Pick(0), Pick(1), Pick(2), Pick(3), Pick(0), Pick(1)}, enums, Text(), version));
        ASSERT_NE(p, nullptr);
        // Always four and two slots: surplus participants go.
        ASSERT_EQ(p->m_participants.GetSize(), 4);
        ASSERT_EQ(p->m_enumParams.GetSize(), 2);
        EXPECT_EQ(p->m_enumParams.Get(1), nullptr);
        // The text came with version 2, so a version 1 block leaves it null even though the test
        // hands one to the writer.
        EXPECT_EQ(p->m_text.Get() != nullptr, version >= 2) << version;
        gcEventParams params;
        gcEventStackData data;
        // With a null buffer the text is left out, and only participants and enumeration
        // parameters are filled in.
        p->Get(&params, &data, nullptr, 0);
        EXPECT_EQ(data.m_enumParams[0], expected) << version;
        EXPECT_TRUE(data.m_enumParams[1].IsEmpty());
        // Six participants were written. Finding the fourth in the last slot shows that the first
        // four are kept and the surplus is cut from the end.
        EXPECT_EQ(params.m_pParticipants[3], Picks()[3]);
    }
}

TEST_F(gcEventContextTest, GetOverridesOnlyFilledSlotsAndTheTextOnlyWithABuffer) {
    // One object per participant slot, so it is clear which ones survive. The block names slots 0
    // and 2, leaves slot 1 empty and ends before slot 3, so slots 1 and 3 must keep the caller's.
    cBase* caller[4] = {MakeLive<gcEntity>(61), MakeLive<gcEntity>(62), MakeLive<gcEntity>(63), MakeLive<gcEntity>(64)};
    const gcDesiredEventParams* p =
        ReadAs<gcDesiredEventParams>(fixture::EventParams({Pick(0), None(), Pick(2)}, {}, Text()));
    ASSERT_NE(p, nullptr);
    wchar_t own[] = L"caller's";
    gcEventParams params(caller[0], caller[1], nullptr);
    params.m_pParticipants[2] = caller[2];
    params.m_pParticipants[3] = caller[3];
    params.m_pText = own;
    gcEventStackData data;
    data.m_fParams[0] = 4.0f;
    p->Get(&params, &data, nullptr, 0);
    EXPECT_EQ(params.m_pParticipants[0], Picks()[0]);
    EXPECT_EQ(params.m_pParticipants[1], caller[1]);
    EXPECT_EQ(params.m_pParticipants[2], Picks()[2]);
    EXPECT_EQ(params.m_pParticipants[3], caller[3]);
    // The block does hold a text, but without a buffer there is nowhere to put it, so the caller's
    // pointer stays.
    EXPECT_EQ(params.m_pText, own);
    // Get was given no number to pass on, so the caller's first float parameter must come through
    // unchanged.
    EXPECT_EQ(data.m_fParams[0], 4.0f);

    // Six wide characters leave room for five and the terminator, so the text is cut to "Open "
    // with its trailing space.
    wchar_t buffer[6];
    p->Get(&params, &data, buffer, 6);
    // The params point at the buffer itself, so whoever calls Get must keep that buffer alive for
    // as long as the params are used.
    EXPECT_EQ(params.m_pText, buffer);
    EXPECT_STREQ(buffer, L"Open ");
}

TEST_F(gcEventContextTest, UnacceptedParamsVersionLeavesTheNodeEmpty) {
    bool ok = true;
    const gcDesiredEventParams* p =
        ReadAs<gcDesiredEventParams>(fixture::EventParams({Pick(0)}, {}, Text(), 4), &ok);
    EXPECT_FALSE(ok);
    // A refused block still gives a node, and Get must work on it: its slots exist but are empty,
    // so the caller's participant stays.
    ASSERT_NE(p, nullptr);
    gcEventParams params(Picks()[3], nullptr, nullptr);
    // An empty node has no enumeration parameter to store, so Get must manage without stack data
    // too.
    p->Get(&params, nullptr, nullptr, 0);
    EXPECT_EQ(params.m_pParticipants[0], Picks()[3]);
    EXPECT_EQ(p->m_participants.GetSize(), 4);
    // The other three actions refuse their unaccepted versions as well: 3 for the single store, 2
    // for the array and the return forms.
    for (const auto& [node, type] : {std::pair{fixture::Versioned(kDoSetEventObject, 3, true), gcDoSetEventObject::Type()},
                                     std::pair{fixture::Versioned(kDoSetEventObjectArray, 2, true),
                                               gcDoSetEventObjectArray::Type()},
                                     std::pair{fixture::Versioned(kDoSetEventObjectFromReturn, 2, true),
                                               gcDoSetEventObjectFromReturn::Type()}}) {
        ReadRecordFile(RecordFile(node), type, &ok);
        EXPECT_FALSE(ok) << type->GetTypeId();
    }
}

TEST_F(gcEventContextTest, CopiesAreDeep) {
    gcDoSetEventObjectArray* node =
        ReadAs<gcDoSetEventObjectArray>(SetEventObjectArray(2, {Pick(0), Pick(1)}, Num(1)));
    ASSERT_NE(node, nullptr);
    gcDoSetEventObjectArray* copy = static_cast<gcDoSetEventObjectArray*>(node->Copy(&pool, nullptr));
    read.push_back(copy);
    ASSERT_EQ(copy->m_selectors.GetSize(), 2);
    // Separate selector nodes, so the copy doesn't depend on the original's.
    EXPECT_NE(copy->m_selectors.Get(1), node->m_selectors.Get(1));
    gcEventStackData data;
    gcEventParams params;
    // Evaluate stores into the stack data of the current frame. Called outside an event, it needs
    // this one in place first.
    gcEvent::gcStack frame(params, data, nullptr);
    EXPECT_EQ(copy->Evaluate(), 1.0f);
    // The copied selectors must still work: index 1 picks the second entity, and it lands in slot
    // 2 as in the original.
    EXPECT_EQ(frame.m_pStackData->m_pTempObjects[2], Picks()[1]);
}

TEST_F(gcEventContextTest, DamagedNodesFailOrStaySafe) {
    // One node of each action, and the selector in its current form and as version 1, with some
    // empty slots so that damage also reaches the flags of missing parts.
    const Node nodes[] = {
        SetEventObject(1, Pick(0)),
        SetEventObjectFromReturn(2, Num(1)),
        SetEventObjectArray(3, {Pick(0), None(), Pick(2)}, Num(1)),
        fixture::EventParams({Pick(0), None()}, {EntrySel{}, std::nullopt}, Text()),
        fixture::EventParams({Pick(1)}, {EntrySel{}}, Text(), 1),
    };
    for (const Node& node : nodes) {
        ReadDamagedCopies(RecordFile(node), 1, [&](const std::vector<uint8_t>& bytes) {
            bool ok = false;
            // Asked for as the base type, because a damaged type number may read as another class.
            // The casts below then decide what can be done with the object.
            cBase* object = ReadRecordFile(bytes, cBase::Type(), &ok);
            gcEventStackData data;
            gcEventParams params;
            gcEvent::gcStack frame(params, data, nullptr);
            if (const gcExpression* e = dcast<const gcExpression*>(object)) e->Evaluate();
            if (const gcDesiredEventParams* p = dcast<const gcDesiredEventParams*>(object)) {
                wchar_t buffer[gcDesiredEventParams::kTextBufferSize];
                p->Get(&params, &data, buffer, gcDesiredEventParams::kTextBufferSize);
                // The four and two slots must be there even when the read failed, since the node's
                // users index them without first asking for the size.
                EXPECT_EQ(p->m_participants.GetSize(), 4);
                EXPECT_EQ(p->m_enumParams.GetSize(), 2);
            }
            return ok;
        });
    }
}

}  // namespace
}  // namespace machinetest
