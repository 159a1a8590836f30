// Running events: empty and disabled events, the enable counter and its scopes, the
// stop rules of an action list and the frame chain; the event block, the slot names,
// copies and reference visits, the nesting limit and the two records' stream forms.
#include <gtest/gtest.h>

#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "math/mOCS.h"
#include "script/gcEvent.h"
#include "script/gcValNumber.h"
#include "tests/script/ScriptFixture.h"

namespace {

// The first tests build events in memory from logging actions and compare g_ran with the order in
// which the actions should run. Each action reaches its run's record and parameters through
// gcEvent's static frame chain, so it needs a run in progress, and a run starts only while the
// static enable counter is one. The middle group reads events from file bytes instead, then
// copies, visits, nests and damages them. The last group writes the two run records to bit streams
// and reads them back, comparing offsets as well as values.
std::vector<std::string> g_ran;

// An action that logs its tag and may set stop flags and a return value.
class tStep : public gcAction {
    cDECLARE_TYPE(tStep)
    explicit tStep(cBase* owner) : gcAction(owner) {}
    // The record is used without a null check, so a step may only be evaluated inside a run. The
    // 5.0 returned here matches none of the answers the tests expect: an event's answer comes from
    // the record, not from its last action.
    float Evaluate() const override {
        g_ran.push_back(m_tag);
        gcEventStackData* data = gcEvent::GetCurStackData();
        data->m_nFlags |= m_setFlags;
        // The return value is written only together with the return flag, so any other step leaves
        // the record's value as it was.
        if (m_setFlags & gcEventStackData::kReturn) data->m_fReturnValue = m_returnValue;
        // The nested run gets the current parameters but a fresh record. That temporary lives
        // until the end of this statement, which covers the whole inner run.
        if (m_nested) m_nested->Apply(*gcEvent::GetCurParams(), gcEventStackData(9.0f));
        return 5.0f;
    }
    // m_nested is not copied, so a copied step starts no inner run. A source of another class
    // leaves this step unchanged.
    void AssignCopy(const cBase* source) override {
        if (const tStep* other = dcast<const tStep*>(source)) {
            AssignAction(*other);
            m_tag = other->m_tag;
            m_setFlags = other->m_setFlags;
            m_returnValue = other->m_returnValue;
        }
    }
    std::string m_tag;
    unsigned int m_setFlags = 0;
    float m_returnValue = 0.0f;
    // Not owned: the pointed-to event must outlive every run of this step. Null means that no
    // inner run is started.
    const gcEvent* m_nested = nullptr;
};
cDEFINE_TYPE(tStep, gcAction, 0x7E5A0201u, "Test Step", nullptr, nullptr, 4, 0);

class gcEventTest : public ::testing::Test {
protected:
    // Both the log and the counter are static and shared by all tests here, so each test starts
    // from an empty log and a counter of one.
    void SetUp() override {
        g_ran.clear();
        gcEvent::SetEventsEnabled(1);
    }
    // Some tests end with another counter value, for example -1 after
    // RunsOnlyWhileTheCounterIsExactlyOne. Left like that, it would silence events in whatever
    // runs next in the same process.
    void TearDown() override { gcEvent::SetEventsEnabled(1); }

    // Inserting at the current size appends, so the order of the Add calls is the order of the
    // list. The step is returned so that a test can still set fields that have no argument here,
    // such as m_nested.
    tStep* Add(gcEvent& event, const char* tag, unsigned int flags = 0, float value = 0.0f, bool commented = false) {
        tStep* step = new (&pool, __FILE__, __LINE__) tStep(nullptr);
        step->m_tag = tag;
        step->m_setFlags = flags;
        step->m_returnValue = value;
        step->CommentOut(commented);
        event.GetActions().Insert(event.GetActions().GetSize(), step);
        return step;
    }

    // The events are locals of the test bodies and are destroyed before this fixture member, so
    // their steps never outlive the pool they were allocated from.
    cDynamicMemPool pool{"gcEventTest", 1u << 16, 0, 1.0f};
};

// An empty event is not the same as a list that ends without a return: it answers 0.0 even though
// the record holds 3.0, and it does not clear the stop flag that a real run would clear at its
// start.
TEST_F(gcEventTest, EmptyEventAnswersZeroAndLeavesTheRecordAlone) {
    gcEvent event(nullptr, "OnTest");
    gcEventStackData data(1.0f);
    data.m_nFlags = gcEventStackData::kBreak;
    data.m_fReturnValue = 3.0f;
    EXPECT_EQ(event.Apply(gcEventParams(), data), 0.0f);
    EXPECT_EQ(data.m_nFlags, gcEventStackData::kBreak);
    EXPECT_EQ(gcEvent::gcStack::s_pCurStackItem, nullptr);
}

// The counter is compared with exactly one, not tested for being positive: 2 blocks a run just as
// 0 and -1 do. An extra enable therefore silences events too.
TEST_F(gcEventTest, RunsOnlyWhileTheCounterIsExactlyOne) {
    gcEvent event(nullptr, "OnTest");
    Add(event, "a");
    const struct {
        int counter;
        bool runs;
    } cases[] = {{0, false}, {1, true}, {2, false}, {-1, false}};
    for (const auto& c : cases) {
        g_ran.clear();
        gcEvent::SetEventsEnabled(c.counter);
        event.Apply(gcEventParams(), gcEventStackData());
        EXPECT_EQ(!g_ran.empty(), c.runs) << "counter " << c.counter;
    }
}

// Starting from one, the four calls take the counter to 0, -1, 0 and 1, so each disable needs its
// own enable before events run again.
TEST_F(gcEventTest, DisablingNestsAndForceEnableRestoresTheCounter) {
    gcEvent::EnableEvents(false);
    gcEvent::EnableEvents(false);
    gcEvent::EnableEvents(true);
    EXPECT_FALSE(gcEvent::IsEventEnabled());
    gcEvent::EnableEvents(true);
    EXPECT_TRUE(gcEvent::IsEventEnabled());
    {
        gcEventDisable off;
        EXPECT_FALSE(gcEvent::IsEventEnabled());
        {
            // The forced scope enables events whatever the counter was, and its end restores the
            // earlier value instead of counting down: the counter is 0 before the scope and 0
            // again after it.
            gcEventForceEnable on;
            EXPECT_TRUE(gcEvent::IsEventEnabled());
        }
        EXPECT_EQ(gcEvent::s_nEnableEvents, 0);
    }
    EXPECT_EQ(gcEvent::s_nEnableEvents, 1);
}

// "b" raises the return flag and stores 7.5, so the list ends before "c" and the event answers
// 7.5.
TEST_F(gcEventTest, ListStopsAfterAReturnAndAnswersTheReturnedValue) {
    gcEvent event(nullptr, "OnTest");
    Add(event, "a");
    Add(event, "b", gcEventStackData::kReturn, 7.5f);
    Add(event, "c");
    gcEventStackData data;
    EXPECT_EQ(event.Apply(gcEventParams(), data), 7.5f);
    EXPECT_EQ(g_ran, (std::vector<std::string>{"a", "b"}));
    // The flag that stopped the list stays for the caller; the next run clears it.
    EXPECT_EQ(data.m_nFlags & gcEventStackData::kReturn, gcEventStackData::kReturn);
    g_ran.clear();
    event.Apply(gcEventParams(), data);
    EXPECT_EQ(g_ran, (std::vector<std::string>{"a", "b"}));
}

// Without a return the record's own value passes through: 4.0 stays 4.0, and a fresh record gives
// 0.0. The 5.0 that the step itself returns is ignored.
TEST_F(gcEventTest, ListWithoutAReturnAnswersTheRecordsValue) {
    gcEvent event(nullptr, "OnTest");
    Add(event, "a");
    gcEventStackData data;
    data.m_fReturnValue = 4.0f;
    EXPECT_EQ(event.Apply(gcEventParams(), data), 4.0f);
    EXPECT_EQ(event.Apply(gcEventParams(), gcEventStackData()), 0.0f);
}

// A commented-out action is not skipped but ends the list, so "b" does not run either. Lists read
// from data have such actions moved to the end, while Insert leaves this one in the middle.
TEST_F(gcEventTest, CommentedOutActionStopsTheList) {
    gcEvent event(nullptr, "OnTest");
    Add(event, "a");
    Add(event, "off", 0, 0.0f, true);
    Add(event, "b");
    event.Apply(gcEventParams(), gcEventStackData());
    EXPECT_EQ(g_ran, (std::vector<std::string>{"a"}));
}

// Each Apply pushes a frame of its own. The inner break is raised in the temporary record that
// tStep::Evaluate creates, so the outer record ends with no flags and "after" still runs. Once
// both runs are over the chain is empty, and the current parameters are null again.
TEST_F(gcEventTest, NestedRunGetsItsOwnFrameAndTheChainUnwinds) {
    gcEvent inner(nullptr, "OnInner");
    Add(inner, "inner", gcEventStackData::kBreak);
    gcEvent outer(nullptr, "OnOuter");
    Add(outer, "outer")->m_nested = &inner;
    Add(outer, "after");
    gcEventStackData data;
    outer.Apply(gcEventParams(), data);
    // The inner run's break stays in its own record: the outer list goes on.
    EXPECT_EQ(g_ran, (std::vector<std::string>{"outer", "inner", "after"}));
    EXPECT_EQ(data.m_nFlags, 0u);
    EXPECT_EQ(gcEvent::gcStack::s_pCurStackItem, nullptr);
    EXPECT_EQ(gcEvent::GetCurParams(), nullptr);
}

}  // namespace

// --- Events read from data ---------------------------------------------------------------------

namespace scripttest {
namespace {

// Events are held as raw pointers in the fixture's events list. A test that deletes one itself
// also takes its entry out, so that no dangling pointer stays behind.
class gcEventDataTest : public ScriptTest {};

TEST_F(gcEventDataTest, VersionThreeReadsLikeVersionTwoAndKeepsNoNames) {
    const Nodes actions = {Mark(1), Mark(2, true), Mark(3)};
    bool ok2 = false, ok3 = false;
    gcEvent* two = Load(EventFile(2, actions, 0x12345678, 0x9ABCDEF0), &ok2);
    // This event is built by hand rather than through Load, because it needs names before the read
    // and the file position after it.
    gcEvent* three = events.emplace_back(new (&pool, __FILE__, __LINE__) gcEvent(nullptr, "OnEnter"));
    // Names an editor set beforehand do not survive a read.
    three->SetEnableVarNames(true);
    for (char c : std::string("Player")) three->GetVarNames()->m_names[0].Add(c);
    // Names are plain character arrays read back as C strings, so the closing zero has to be added
    // by hand.
    three->GetVarNames()->m_names[0].Add('\0');
    ASSERT_STREQ(three->GetParticipantName(0), "Player");
    disc.Write("v3.dat", EventFile(3, actions, 0x12345678, 0x9ABCDEF0));
    cFile file;
    ASSERT_TRUE(file.Open("v3.dat"));
    ok3 = three->Read(file, &pool);
    // The file ends right after the event block: the name block was stepped over.
    EXPECT_EQ(file.GetCurrentPos() + 4, file.GetSize());
    file.Close(true);

    EXPECT_TRUE(ok2);
    EXPECT_TRUE(ok3);
    // Both versions must give the same event. Mark 2 is stored commented out and does not run,
    // which leaves 1 and 3 in the log.
    for (gcEvent* e : {two, three}) {
        EXPECT_EQ(e->GetGUID(), cGUID(0x12345678, 0x9ABCDEF0));
        EXPECT_EQ(e->GetVarNames(), nullptr);
        EXPECT_STREQ(e->GetParticipantName(0), "???");
        Ran().clear();
        e->Apply(gcEventParams(), gcEventStackData());
        EXPECT_EQ(Ran(), (std::vector<int>{1, 3}));
    }
    char name[16];
    three->GetName(name);
    EXPECT_STREQ(name, "OnEnter") << "the name is the owner's, not data";
}

// Versions just below and just above the accepted 2 and 3 are refused, as is a very large one.
// Nothing of the block is kept: the GUID stays invalid although the file stores 1 and 2, and Mark
// 1 is not in the list.
TEST_F(gcEventDataTest, UnknownVersionFailsAndLeavesTheEventEmpty) {
    for (uint32_t version : {1u, 4u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(version);
        bool ok = true;
        gcEvent* e = Load(EventFile(version, {Mark(1)}, 1, 2), &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(e->IsEmpty());
        EXPECT_FALSE(e->GetGUID().IsValid());
        EXPECT_EQ(e->Apply(gcEventParams(), gcEventStackData()), 0.0f);
    }
}

TEST_F(gcEventDataTest, SlotNamesComeFromTheNameBlockInTheirGroupsOrder) {
    gcEvent* e = events.emplace_back(new (&pool, __FILE__, __LINE__) gcEvent(nullptr));
    EXPECT_STREQ(e->GetTempObjectName(0), "???") << "no name block";
    e->SetEnableVarNames(true);
    // 4 participants, 6 parameters, 2 enumeration parameters, 9 locals, 5 temp objects.
    const struct {
        // The slots of all groups lie one after another: participants 0 to 3, parameters 4 to 9,
        // enumeration parameters 10 and 11, locals 12 to 20, temp objects 21 to 25. So slot 11 is
        // enumeration parameter 1 (10 + 1) and slot 25 is temp object 4 (21 + 4).
        int slot;
        const char* name;
    } stored[] = {{1, "Trigger"}, {11, "Colour"}, {25, "Target"}};
    for (const auto& s : stored) {
        for (const char* c = s.name; *c; ++c) e->GetVarNames()->m_names[s.slot].Add(*c);
        e->GetVarNames()->m_names[s.slot].Add('\0');
    }
    EXPECT_STREQ(e->GetParticipantName(1), "Trigger");
    EXPECT_STREQ(e->GetEnumParamName(1), "Colour");
    EXPECT_STREQ(e->GetTempObjectName(4), "Target");
    EXPECT_STREQ(e->GetParticipantName(0), "???") << "an empty name";
    // Indices count within a group. Participant 4 and enumeration parameter -1 lie outside their
    // groups and give the placeholder text, not the name of a neighbouring slot.
    EXPECT_STREQ(e->GetParticipantName(4), "???") << "past the group";
    EXPECT_STREQ(e->GetEnumParamName(-1), "???");
    e->SetEnableVarNames(true);
    EXPECT_STREQ(e->GetParticipantName(1), "Trigger") << "asking again keeps the block";
    // Switching the names off drops the whole block, so a name stored earlier falls back to the
    // placeholder.
    e->SetEnableVarNames(false);
    EXPECT_EQ(e->GetVarNames(), nullptr);
    EXPECT_STREQ(e->GetParticipantName(1), "???");
}

// The copy first reads an event of its own, with GUID 1, 1 and Mark 9. AssignCopy must replace its
// nodes, names and name pointer but leave that GUID alone, so that two events never share one
// identity.
TEST_F(gcEventDataTest, CopyIsDeepKeepsItsOwnGuidAndTakesNamesAndTheNamePointer) {
    gcEvent* source = Load(EventFile(2, {Set(0, Local(0), Num(4)), Return(Local(0))}, 7, 8));
    source->SetEnableVarNames(true);
    source->GetVarNames()->m_names[0].Add('P');
    source->GetVarNames()->m_names[0].Add('\0');
    gcEvent* copy = events.emplace_back(new (&pool, __FILE__, __LINE__) gcEvent(nullptr, "OnCopy"));
    disc.Write("own.dat", EventFile(2, {Mark(9)}, 1, 1));
    {
        cFile file;
        ASSERT_TRUE(file.Open("own.dat"));
        copy->Read(file, &pool);
    }
    copy->AssignCopy(source);
    EXPECT_EQ(copy->GetGUID(), cGUID(1, 1));
    EXPECT_STREQ(copy->GetParticipantName(0), "P");
    // The buffer starts with a letter so that a GetName that wrote nothing would be noticed.
    char name[16] = "x";
    copy->GetName(name);
    EXPECT_STREQ(name, "") << "the source had no name";
    // The copy owns its nodes: it still runs once the source is gone.
    events.erase(events.begin());
    // Load added the source before the copy was added, so the entry just erased was the source's,
    // and this delete leaves no stale pointer in the list.
    delete source;
    // The copied script sets local 0 to 4 and returns it. The empty log checked next shows that
    // the copy's former Mark 9 is gone.
    EXPECT_EQ(copy->Apply(gcEventParams(), gcEventStackData()), 4.0f);
    EXPECT_TRUE(Ran().empty());
}

// The visit goes depth first: a node's whole subtree is reported before its next sibling. The
// None() entry is null and produces no edge, but it keeps index 1 in the list, which is why Mark 3
// is fetched from index 2.
TEST_F(gcEventDataTest, VisitingReportsTheEventThenEveryNodeDownTheTree) {
    gcEvent* e = Load(2, {If(Num(1), {Mark(1)}, {Return(Num(2))}), None(), Mark(3)});
    struct Seen {
        std::vector<std::pair<const cBase*, const cBase*>> edges;
    } seen;
    // The callback captures nothing, so its collected edges travel through the user pointer.
    e->VisitReferences(1, nullptr, [](cBase* from, cBase* to, void* user) {
        static_cast<Seen*>(user)->edges.emplace_back(from, to);
    }, &seen, 0);
    // event, If, condition, Mark 1, Return, its number, Mark 3.
    ASSERT_EQ(seen.edges.size(), 7u);
    EXPECT_EQ(seen.edges[0], std::make_pair(static_cast<const cBase*>(nullptr), static_cast<const cBase*>(e)));
    const cBase* ifNode = e->GetActions().Get(0);
    EXPECT_EQ(seen.edges[1], std::make_pair(static_cast<const cBase*>(e), ifNode));
    for (int i = 2; i < 5; ++i) EXPECT_EQ(seen.edges[i].first, ifNode) << i;
    EXPECT_EQ(seen.edges[5].first, seen.edges[4].second) << "the return's number";
    EXPECT_EQ(seen.edges[6], std::make_pair(static_cast<const cBase*>(e),
                                            static_cast<const cBase*>(e->GetActions().Get(2))));
}

// An action that runs the event it belongs to again, noting each run's depth and
// the answer of the run it started.
int s_runs = 0;
std::vector<float> s_answers;
class tRecurse : public gcAction {
    cDECLARE_TYPE(tRecurse)
    explicit tRecurse(cBase* owner) : gcAction(owner) {}
    // Every evaluation starts one more run of the same event with a fresh record, so the recursion
    // ends only when Apply refuses a run and answers 0.0 without evaluating anything.
    float Evaluate() const override {
        ++s_runs;
        gcEventStackData fresh;
        const float answer = gcEvent::gcStack::GetCurEvent()->Apply(*gcEvent::GetCurParams(), fresh);
        // Answers are stored after the nested run has come back, so the deepest one is stored
        // first.
        s_answers.push_back(answer);
        // The nested frame has been removed by now, so this is the record of the run that this
        // action belongs to.
        gcEventStackData* data = gcEvent::GetCurStackData();
        // Each level adds one to the answer below it: the deepest run that is let in answers 1.0 +
        // 0.0, the next 2.0, and so on. The outermost answer is thus the number of nested runs.
        data->m_fReturnValue = 1.0f + answer;
        return 1.0f;
    }
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(tRecurse, gcAction, 0x7E5A0302u, "Test Recurse", nullptr, nullptr, 4, 0);

// The event evaluates its only action once per run, so s_runs counts the runs let in. The depth
// counter and the chain must both be back at their start afterwards, or the second Apply would be
// refused too early and answer less.
TEST_F(gcEventDataTest, RunsNestAtMostTwoHundredFiftySixDeep) {
    s_runs = 0;
    s_answers.clear();
    gcEvent* e = Load(EventFile(2, {[](DataFileWriter& w) { w.Object(0x7E5A0302u).Begin(1).End(); }}));
    // Its action block is refused (version 1): the list keeps it with its defaults.
    ASSERT_EQ(e->GetActions().GetSize(), 1);
    const float answer = e->Apply(gcEventParams(), gcEventStackData());
    EXPECT_EQ(s_runs, gcEvent::kMaxDepth);
    ASSERT_FALSE(s_answers.empty());
    EXPECT_EQ(s_answers.front(), 0.0f) << "the 257th run is refused";
    EXPECT_EQ(answer, static_cast<float>(gcEvent::kMaxDepth));
    EXPECT_EQ(gcEvent::gcStack::s_nDepth, 0);
    EXPECT_EQ(gcEvent::gcStack::s_pCurStackItem, nullptr);
    // A run after the refusal is not refused.
    EXPECT_EQ(e->Apply(gcEventParams(), gcEventStackData()), static_cast<float>(gcEvent::kMaxDepth));
}

TEST_F(gcEventDataTest, TruncatedAndBitFlippedBlocksFailOrReadAnEventThatRuns) {
    const std::vector<uint8_t> good = EventFile(3, EveryNode(), 1, 2);
    bool ok = false;
    EXPECT_EQ(Load(good, &ok)->Apply(gcEventParams(), gcEventStackData()), kEveryNodeAnswer);
    EXPECT_TRUE(ok);
    // Load hands back an event even when the read fails. Whatever tree came out of the damaged
    // bytes is copied, run and destroyed, so the copy code and the destructors are exercised along
    // with the reader.
    const auto check = [&](const std::vector<uint8_t>& bytes) {
        gcEvent* e = Load(bytes, &ok);
        gcEvent* copy = new (&pool, __FILE__, __LINE__) gcEvent(nullptr);
        copy->AssignCopy(e);
        {
            // Flipped bits can turn stored numbers into NaN or infinity, so arithmetic on them
            // must not trap during this run.
            FloatTrapsOff off;
            copy->Apply(gcEventParams(), gcEventStackData());
        }
        delete copy;
        delete e;
        // Takes out the entry that Load appended for the event just deleted.
        events.pop_back();
        return ok;
    };
    // Cut anywhere before the trailer word, the event block cannot close.
    ReadDamagedCopies(good, 3, check);
}

// --- Stream forms ------------------------------------------------------------------------------

class gcEventStreamTest : public ScriptTest {
protected:
    // A loaded, registered data object: one the streams can name.
    cEnumeration* Loaded(uint32_t a, uint32_t b) {
        cEnumeration* e = new (&pool, __FILE__, __LINE__) cEnumeration(nullptr);
        // The GUID has to be in place before the object is registered, because the streams later
        // look it up by that key.
        e->SetGUID(cGUID(a, b));
        e->SetFlags(cObject::kLoaded);
        EXPECT_TRUE(cManager::Add(e));
        objects.push_back(e);
        return e;
    }
    // The objects were allocated from the base fixture's pool, so they go before the base tears
    // down.
    void TearDown() override {
        for (cBase* o : objects) delete o;
        ScriptTest::TearDown();
    }
    std::vector<cBase*> objects;
    // Readers are given the whole buffer, not only the bits written. Comparing the two offsets is
    // what shows that a reader stopped where the writer did.
    unsigned char buffer[256] = {};
};

TEST_F(gcEventStreamTest, EmptyRecordsTakeTwentyAndElevenBits) {
    cOutStream out(buffer, sizeof buffer, false);
    gcEventStackData().Write(out);
    // Six compact zeros, then two pairs of a null key and a null sub-handle, each a
    // two-bit short form.
    EXPECT_EQ(out.GetCurrentOffset(), 6 * 2 + 2 * (2 + 2));
    cOutStream out2(buffer, sizeof buffer, false);
    gcEventParams().Write(out2);
    // Four null keys, the transform bit and a zero text length in short form.
    EXPECT_EQ(out2.GetCurrentOffset(), 4 * 2 + 1 + 2);
}

TEST_F(gcEventStreamTest, StackDataTravelsParametersAndEnumerationsOnlyAndReadEmptiesTheRest) {
    cEnumeration* colours = Loaded(0x100, 0x7);
    gcEventStackData::gcEnumParam red(colours, cSubHandleT<cEnumerationEntry>(0x00010002u));
    gcEventStackData sent(0.5f, 1.0f, -3.25f, 0.0f, red, gcEventStackData::gcEnumParam());
    sent.m_fParams[5] = 1e30f;
    cOutStream out(buffer, sizeof buffer, false);
    sent.Write(out);

    gcEventStackData got;
    // Each field that does not travel is filled with a leftover first, so the zeros and nulls
    // checked below must come from Read itself. Parameter 4 does travel: its 9.0 is replaced by
    // the 0.0 that was sent.
    got.m_nFlags = gcEventStackData::kStopFlags;
    got.m_fReturnValue = 9.0f;
    got.m_fLocals[8] = 9.0f;
    got.m_pLoopObject = colours;
    for (cBase*& t : got.m_pTempObjects) t = colours;
    got.m_fParams[4] = 9.0f;
    cInStream in(buffer, sizeof buffer);
    got.Read(in);
    EXPECT_EQ(in.GetCurrentOffset(), out.GetCurrentOffset());
    const float params[6] = {0.5f, 1.0f, -3.25f, 0.0f, 0.0f, 1e30f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got.m_fParams[i], params[i]) << i;
    EXPECT_EQ(got.m_nFlags, 0u);
    EXPECT_EQ(got.m_fReturnValue, 0.0f);
    for (float l : got.m_fLocals) EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(got.m_pLoopObject, nullptr);
    for (cBase* t : got.m_pTempObjects) EXPECT_EQ(t, nullptr);
    EXPECT_EQ(got.m_enumParams[0], red);
    EXPECT_TRUE(got.m_enumParams[1].IsEmpty());
    EXPECT_FALSE(in.HasUnresolvedReference());
}

TEST_F(gcEventStreamTest, UnknownKeysArriveNullAndMarkTheStream) {
    cEnumeration* gone = Loaded(0x200, 0x1);
    gcEventStackData data(0.0f, 0.0f, 0.0f, 0.0f, gcEventStackData::gcEnumParam(gone, cSubHandleT<cEnumerationEntry>(3)),
                          gcEventStackData::gcEnumParam());
    gcEventParams params(gone, nullptr, nullptr);
    cOutStream out(buffer, sizeof buffer, false);
    data.Write(out);
    params.Write(out);
    // The list is emptied first so that TearDown does not delete the object a second time. After
    // the delete, both written records still point at it and must not be used again.
    objects.clear();
    delete gone;  // the reader does not know it

    gcEventStackData gotData;
    gcEventParams gotParams;
    cInStream in(buffer, sizeof buffer);
    // The two records share one stream without a separator, so they must be read in the order in
    // which they were written.
    gotData.Read(in);
    EXPECT_TRUE(in.HasUnresolvedReference());
    EXPECT_EQ(gotData.m_enumParams[0].Get(), nullptr);
    EXPECT_EQ(gotData.m_enumParams[0].GetSubHandle().GetValue(), 3u) << "the sub-handle still arrives";
    // The mark stays set until it is cleared. Without this reset, the later check could not tell
    // whether reading the parameters had marked the stream too.
    in.SetUnresolvedReference(false);
    gcValNumber before(nullptr);
    // A leftover pointer shows that an unknown key overwrites the slot with null and does not
    // merely leave it alone.
    gotParams.m_pParticipants[0] = &before;
    gotParams.Read(in);
    EXPECT_TRUE(in.HasUnresolvedReference());
    EXPECT_EQ(gotParams.m_pParticipants[0], nullptr);
    EXPECT_FALSE(in.IsUnderflow());
}

TEST_F(gcEventStreamTest, ParamsSendDataObjectsTheQuantisedTransformAndTheText) {
    cEnumeration* door = Loaded(0x300, 0x5);
    gcValNumber notData(nullptr);
    mOCS frame;
    frame.basis.SetHPR(30.3f, -10.0f, 5.0f);
    frame.position.Set(1.2345f, -7.5f, 0.0f);
    wchar_t text[201];
    for (int i = 0; i < 200; ++i) text[i] = static_cast<wchar_t>('a' + i % 26);
    text[200] = 0;
    gcEventParams sent(&notData, door, &frame);
    sent.m_pParticipants[3] = door;
    sent.m_pText = text;
    unsigned char big[1024] = {};
    // Quantised, as the network sends them (a full-precision stream sends raw floats).
    cOutStream out(big, sizeof big, false);
    out.SetFullPrecision(false);
    sent.Write(out);
    ASSERT_FALSE(out.IsOverflow());

    mOCS got;
    got.MakeIdentity();
    wchar_t gotText[gcEventParams::kTextSize];
    gcEventParams params;
    // The reader owns the storage: Read fills the frame and the text buffer that these pointers
    // name, so both must be set before the call.
    params.m_pTransform = &got;
    params.m_pText = gotText;
    cInStream in(big, sizeof big);
    // Writer and reader must agree on the precision mode, since it decides how many bits each
    // number takes.
    in.SetFullPrecision(false);
    params.Read(in);
    EXPECT_EQ(params.m_pParticipants[0], nullptr) << "not a data object: the null key";
    EXPECT_EQ(params.m_pParticipants[1], door);
    EXPECT_EQ(params.m_pParticipants[2], nullptr);
    EXPECT_EQ(params.m_pParticipants[3], door);
    EXPECT_EQ(params.m_pTransform, &got);
    // 2528.256 / 2048 rounds to 2528 / 2048; 121.2 quarter degrees to 121.
    EXPECT_EQ(got.position.x, 1.234375f);
    EXPECT_EQ(got.position.y, -7.5f);
    float h, p, r;
    got.basis.GetHPR(&h, &p, &r);
    EXPECT_NEAR(h, 30.25f, 1e-4f);
    EXPECT_NEAR(p, -10.0f, 1e-4f);
    EXPECT_NEAR(r, 5.0f, 1e-4f);
    // 200 characters were sent, but the buffer receives 127 and a closing zero. The rest must
    // still be read, or anything that follows in the stream would be misread.
    ASSERT_EQ(wcslen(gotText), 127u);
    EXPECT_EQ(std::wstring(gotText), std::wstring(text, 127));
    EXPECT_EQ(in.GetCurrentOffset(), out.GetCurrentOffset()) << "the whole text is consumed";

    // A reader without storage drops the frame and the text but reads past them.
    gcEventParams bare;
    cInStream again(big, sizeof big);
    again.SetFullPrecision(false);
    bare.Read(again);
    EXPECT_EQ(bare.m_pTransform, nullptr);
    EXPECT_EQ(bare.m_pText, nullptr);
    EXPECT_EQ(again.GetCurrentOffset(), out.GetCurrentOffset());
}

TEST_F(gcEventStreamTest, RandomBitsReadIntoBoundedRecords) {
    // The fixed seed gives the same bytes on every run, so a round number that fails can be
    // reproduced.
    std::mt19937 random(47);
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        // Lengths run from 0 to 95 bytes, so many streams end in the middle of a record.
        std::vector<uint8_t> bytes(random() % 96);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        cInStream in(bytes.data(), static_cast<int>(bytes.size()));
        // The three low bits of the round choose markers, precision and whether there is storage
        // for a frame, which covers all eight combinations.
        in.SetMarkers(round & 1);
        in.SetFullPrecision(round & 2);
        gcEventStackData data;
        gcEventParams params;
        mOCS frame;
        // Four extra characters behind the size the reader may use act as a guard: they are filled
        // with '#' and must still hold it after the read.
        wchar_t text[gcEventParams::kTextSize + 4];
        for (wchar_t& c : text) c = L'#';
        if (round & 4) params.m_pTransform = &frame;
        params.m_pText = text;
        {
            FloatTrapsOff off;
            data.Read(in);
            params.Read(in);
        }
        EXPECT_LT(wcslen(text), static_cast<size_t>(gcEventParams::kTextSize));
        for (int i = gcEventParams::kTextSize; i < gcEventParams::kTextSize + 4; ++i) EXPECT_EQ(text[i], L'#');
        // Read may clear the frame pointer, but it must not point it anywhere else.
        EXPECT_TRUE(params.m_pTransform == nullptr || params.m_pTransform == &frame);
    }
}

// The null transform is sent as such, so the receiver can tell that no frame came. Only the
// pointer is cleared; the storage it named keeps its contents.
TEST_F(gcEventStreamTest, NoTransformSentClearsTheReadersPointer) {
    gcEventParams sent;
    cOutStream out(buffer, sizeof buffer, false);
    sent.Write(out);
    mOCS mine;
    mine.MakeIdentity();
    gcEventParams got;
    got.m_pTransform = &mine;
    cInStream in(buffer, sizeof buffer);
    got.Read(in);
    EXPECT_EQ(got.m_pTransform, nullptr);
    EXPECT_EQ(mine, mOCS::Identity());
}

}  // namespace
}  // namespace scripttest
