// The script tests' harness: loading events from data and the marking action.
#include "tests/script/ScriptFixture.h"

#include "script/gcValOperators.h"

namespace scripttest {

// Loads events from bytes, runs them and records which marking actions ran. A test's nodes are
// written to a numbered file on the test disc, read back into an event in the fixture's pool, and
// applied; each mark that is evaluated appends its tag to one static list. SetUp empties that
// list, and TearDown deletes the events before it checks that the pool is empty.
std::vector<int>& Ran() {
    static std::vector<int> ran;
    return ran;
}

cDEFINE_TYPE(tMark, gcAction, kMarkId, "Test Mark", nullptr, nullptr, 4, 0);

bool tMark::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The action block comes before the tag, the order in which Mark() writes them.
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_nTag);
    return !block.IsDamaged();
}

float tMark::Evaluate() const {
    Ran().push_back(m_nTag);
    return 1.0f;
}

void tMark::AssignCopy(const cBase* source) {
    if (const tMark* other = dcast<const tMark*>(source)) {
        AssignAction(*other);
        m_nTag = other->m_nTag;
    }
}

Node Mark(int tag, bool commentedOut) {
    return [=](DataFileWriter& w) {
        w.Object(kMarkId).Begin(1);
        ActionBase(w, commentedOut);
        w.S32(tag).End();
    };
}

// Pass 4 goes from 11 to 21, then the clamp of 7 to 0..2 gives the 2 that makes it 42. Array index
// 1 picks the negated 1000. A change to the script must be matched in kEveryNodeAnswer.
Nodes EveryNode() {
    using U = gcValUnaryOp;
    using B = gcValBinaryOp;
    using T = gcValTrinaryOp;
    // Passes of the While: 1 default (+1), 2 continue, 3 range (+10), 4 range (+10)
    // then doubled, 5 default (+1): local 0 is 43; the answer 43 + -1000.
    return {
        Set(0, Local(0), Num(0)),
        While(Binary(B::kLess, Local(1), Num(5)),
              {Set(1, Local(1), Num(1)),
               Switch(Local(1),
                      {Case({Num(2)}, {Continue()}), Case({Range(Num(3), Num(4))}, {Set(1, Local(0), Num(10))})},
                      {Set(1, Local(0), Num(1))}),
               If(Binary(B::kEqual, Local(1), Num(4)), {Set(3, Local(0), Trinary(T::kClamp, Num(7), Num(0), Num(2)))}),
               Comment("the pass ends here")}),
        Set(0, Param(5), Random(3, false, Num(1), Num(2))),
        Break(true),
        Return(Binary(B::kAdd, Local(0), NumberArray(Num(1), {Num(100), Unary(U::kNegate, Num(1000))}))),
    };
}

void ReadDamagedCopies(const std::vector<uint8_t>& good, size_t step,
                       const std::function<bool(const std::vector<uint8_t>&)>& read) {
    // For 100 bytes and a step of 8 the cuts fall at 8, 16 and so on up to 88.
    for (size_t n = 8; n + 4 < good.size(); n += step)
        EXPECT_FALSE(read(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)))) << "cut at " << n;
    for (size_t i = 8; i < good.size(); ++i) {
        std::vector<uint8_t> flipped = good;
        // The flipped bit moves with the position: bit 0 at byte 8, bit 7 at byte 15, bit 0 again
        // at byte 16.
        flipped[i] ^= static_cast<uint8_t>(1u << (i % 8));
        read(flipped);
    }
}

void ScriptTest::SetUp() {
    host::ResetDVD();
    Ran().clear();
    gcEvent::SetEventsEnabled(1);
}

void ScriptTest::TearDown() {
    for (gcEvent* e : events) delete e;
    events.clear();
    gcEvent::SetEventsEnabled(1);
    // Each run must have popped its frame by now, so an unbalanced stack shows up in the test that
    // caused it.
    EXPECT_EQ(gcEvent::gcStack::s_pCurStackItem, nullptr);
    EXPECT_EQ(gcEvent::gcStack::s_nDepth, 0);
    EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), 0u) << "nodes left behind in the pool";
}

gcEvent* ScriptTest::Load(const std::vector<uint8_t>& bytes, bool* ok) {
    const std::string name = "event" + std::to_string(files++) + ".dat";
    disc.Write(name, bytes);
    gcEvent* event = new (&pool, __FILE__, __LINE__) gcEvent(nullptr);
    // Listed before it is read, so that an event whose Read fails is still deleted in TearDown.
    events.push_back(event);
    cFile file;
    EXPECT_TRUE(file.Open(name.c_str()));
    const bool read = event->Read(file, &pool);
    if (ok) *ok = read;
    file.Close(true);
    return event;
}

float ScriptTest::Run(const Nodes& actions, const gcEventStackData& data) {
    return Load(2, actions)->Apply(gcEventParams(), data);
}

float ScriptTest::Eval(const Node& value, const gcEventStackData& data) { return Run({Return(value)}, data); }

}  // namespace scripttest
