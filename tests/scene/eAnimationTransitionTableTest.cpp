// Transition tables: categories and transitions read from data, the lookup of the
// transition for a playing category, display names, sub-handle checks, copies,
// reference visits and damaged files.
#include "scene/eAnimationTransitionTable.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "core/cReferenceVisitor.h"
#include "tests/scene/AnimationFixture.h"

namespace {

using animtest::AnimationTest;
using animtest::Bytes;
using animtest::DataFileWriter;
using fixture::TransitionCategoryData;
using fixture::TransitionData;
using fixture::TransitionTableData;

using Pair = eAnimationTransitionCategoryHandle;
using CategorySub = cSubHandleT<eAnimationTransitionCategory>;

// The three ids share their first half and differ in the second, so three tables can stand
// registered side by side in one test.
const cGUID kMoves(0x7A, 1);
const cGUID kJumps(0x7A, 2);
const cGUID kOther(0x7A, 3);

// A table is named by its type id and both halves of its GUID, so the reference finds a table only
// if ReadTable was given the same GUID.
fixture::AnimRef TableRef(const cGUID& guid) { return {fixture::kTransitionTableTypeId, {guid.a, guid.b}}; }

// A category of 0 names no category and makes the transition apply to the whole table. Fields not
// set here keep the fixture's defaults.
TransitionData To(const fixture::AnimRef& table, uint32_t category, int32_t blendTime) {
    TransitionData t;
    t.table = table;
    t.category = category;
    t.blendTime = blendTime;
    return t;
}

TransitionCategoryData Category(const char* name, uint32_t subHandle) {
    TransitionCategoryData c;
    c.name = name;
    c.subHandle = subHandle;
    return c;
}

// "Moves": Idle, Walk and Run at places 0 to 2.
TransitionTableData Moves() {
    TransitionTableData t;
    t.name = "Moves";
    // The low 16 bits of a sub-handle are the place in the list and the high 16 bits a salt:
    // 0x00130001 is place 1 with salt 0x13. When adding a category, keep the low half equal to its
    // place, since the lookups in the tests below rely on it.
    t.categories = {Category("Idle", 0x00110000u), Category("Walk", 0x00130001u), Category("Run", 0x00150002u)};
    return t;
}

class eAnimationTransitionTableTest : public AnimationTest {
protected:
    // Reads a table and registers it under the GUID, so that transitions can refer to it. The
    // check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value; a failed read is therefore recorded and the test goes on.
    eAnimationTransitionTable* ReadTable(const cGUID& guid, const TransitionTableData& t) {
        bool ok = false;
        eAnimationTransitionTable* table = ReadRegistered<eAnimationTransitionTable>(
            guid, [&](DataFileWriter& w) { fixture::WriteTransitionTable(w, t); }, &ok);
        EXPECT_TRUE(ok);
        return table;
    }
    // Reads one category by itself, outside any table. The result goes back through ok instead of
    // being checked here, because some tests want the read to fail.
    eAnimationTransitionCategory* ReadCategory(const TransitionCategoryData& c, bool* ok) {
        return ReadBlock<eAnimationTransitionCategory>(
            [&](DataFileWriter& w) { fixture::WriteTransitionCategory(w, c); }, ok);
    }
};

TEST_F(eAnimationTransitionTableTest, FindTransitionPrefersTheExactCategoryThenTheLastTableWideOne) {
    eAnimationTransitionTable* moves = ReadTable(kMoves, Moves());
    eAnimationTransitionTable* jumps = ReadTable(kJumps, Moves());
    eAnimationTransitionTable* other = ReadTable(kOther, Moves());
    TransitionCategoryData c = Category("Attack", 0x00170000u);
    // Each blend time is unique, so it tells which entry a lookup returned. The order matters: the
    // table-wide entry for Moves precedes the exact one, and Jumps has two table-wide entries to
    // tell first from last.
    c.transitions = {
        To(TableRef(kMoves), 0, 1),                // every category of Moves
        To(TableRef(kMoves), 0x00130001u, 2),      // Moves.Walk
        To(TableRef(kJumps), 0, 3),                // every category of Jumps
        std::nullopt,
        To(TableRef(kJumps), 0, 4),                // every category of Jumps, later
        To(fixture::AnimRef(), 0x00130001u, 5),    // no table, a category
        To(fixture::AnimRef(), 0, 6),              // the null pair
    };
    bool ok = false;
    eAnimationTransitionCategory* category = ReadCategory(c, &ok);
    ASSERT_TRUE(ok);
    // The empty entry counts too and keeps its place, so seven entries give seven transitions.
    ASSERT_EQ(category->GetNumTransitions(), 7);

    // An exact match wins wherever it stands; otherwise the last table-wide entry is taken. For
    // Jumps with Idle, entries 3 and 4 both fit and 4 is expected. For Jumps without a category,
    // entry 3 is itself an exact match, so 3 is expected.
    const struct {
        const char* what;
        Pair playing;
        int blendTime;  // of the transition found, 0 for none
    } cases[] = {
        {"exact beats an earlier table-wide one", Pair(moves, CategorySub(0x00130001u)), 2},
        {"table-wide for another category", Pair(moves, CategorySub(0x00150002u)), 1},
        {"the later of two table-wide ones", Pair(jumps, CategorySub(0x00110000u)), 4},
        {"the table alone matches its table-wide one exactly", Pair(jumps, CategorySub()), 3},
        {"a table with none", Pair(other, CategorySub(0x00110000u)), 0},
        {"the null pair matches only the null pair", Pair(), 6},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const eAnimationTransition* found = category->FindTransition(k.playing);
        // Zero is free to mean "none" because the blend times in the list start at 1.
        if (k.blendTime == 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            // An ASSERT, since the next check dereferences the pointer.
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(static_cast<int>(found->GetBlendTime()), k.blendTime);
        }
    }
    // Without the null pair's own transition nothing table-wide stands in for it.
    c.transitions.pop_back();
    // The entry with a category but no table is now the last one, and it must not match the null
    // pair either.
    category = ReadCategory(c, &ok);
    EXPECT_EQ(category->FindTransition(Pair()), nullptr);
}

TEST_F(eAnimationTransitionTableTest, TransitionAndCategoryFieldsRead) {
    eAnimationTransitionTable* moves = ReadTable(kMoves, Moves());
    TransitionCategoryData c = Category("Attack", 0x00170004u);
    c.stateTime = 250;
    TransitionData t = To(TableRef(kMoves), 0x00150002u, 30);
    // One flag bit is set and the other left clear, so the two checks below would notice swapped
    // or merged flags.
    t.flags = 0x2;
    t.startPosition = 0.75f;
    c.transitions = {t};
    bool ok = false;
    eAnimationTransitionCategory* category = ReadCategory(c, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);
    EXPECT_EQ(static_cast<int>(category->GetStateTime()), 250);
    EXPECT_EQ(category->GetSubHandle().GetValue(), 0x00170004u);
    const eAnimationTransition* transition = category->GetTransition(0);
    ASSERT_NE(transition, nullptr);
    EXPECT_FALSE(transition->GetFlag(eAnimationTransition::kKeepLoopPosition));
    EXPECT_TRUE(transition->GetFlag(eAnimationTransition::kPrimaryPosition));
    EXPECT_EQ(static_cast<int>(transition->GetBlendTime()), 30);
    // 0.75 has an exact binary form, so comparing with plain equality is sound.
    EXPECT_EQ(transition->GetStartPosition(), 0.75f);
    // The stored pair must resolve to the registered table's own object: 0x00150002 is place 2,
    // Run.
    EXPECT_EQ(transition->GetOtherCategory().GetSubObject(0), moves->GetCategory(2));
}

TEST_F(eAnimationTransitionTableTest, TransitionNamesShowTableAndCategory) {
    // The returned pointer is not needed; the table only has to be registered for its name to be
    // found.
    ReadTable(kMoves, Moves());
    TransitionCategoryData c = Category("Attack", 0x00170000u);
    c.transitions = {To(TableRef(kMoves), 0x00130001u, 0), To(TableRef(kMoves), 0, 0),
                     To(TableRef(kMoves), 0x00190003u, 0), To(TableRef(kMoves), 0x00990001u, 0),
                     To(fixture::AnimRef(), 0x00130001u, 0)};
    bool ok = false;
    eAnimationTransitionCategory* category = ReadCategory(c, &ok);
    ASSERT_TRUE(ok);
    const char* expected[] = {"Moves.Walk", "Moves.<none>", "Moves.???", "Moves.???", "<none>"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        char name[Pair::kNameSize];
        category->GetTransition(i)->GetName(name);
        EXPECT_STREQ(name, expected[i]);
    }
}

TEST_F(eAnimationTransitionTableTest, SubHandlesAreCheckedWithTheirSaltAndTakeNoNegativeOffset) {
    TransitionTableData t;
    // Place 2 is left empty on purpose, so that the shared cases meet a gap between valid
    // categories.
    t.categories = {Category("A", 0x00030000u), Category("B", 0x00050001u), std::nullopt, Category("D", 0x00070003u)};
    eAnimationTransitionTable* table = ReadTable(kMoves, t);
    ASSERT_EQ(table->GetNumCategories(), 4);
    // The expected results come from the fixture's shared list and depend on exactly these places
    // and salts. A negative object means that no category may be returned.
    for (const animtest::SubHandleCase& c : animtest::kSubHandleCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(table->IsValid(CategorySub(c.sub), c.offset), c.tableValid);
        EXPECT_EQ(table->GetSubObject(CategorySub(c.sub), c.offset),
                  c.object < 0 ? nullptr : table->GetCategory(c.object));
    }
}

TEST_F(eAnimationTransitionTableTest, CopyHoldsItsOwnCategoriesAndTransitions) {
    TransitionTableData t = Moves();
    // Walk gets a transition back to Idle of its own table, which shows below whether copying
    // redirects such references.
    t.categories[1]->transitions = {To(TableRef(kMoves), 0x00110000u, 12)};
    eAnimationTransitionTable* source = ReadTable(kMoves, t);
    eAnimationTransitionTable* copy =
        static_cast<eAnimationTransitionTable*>(eAnimationTransitionTable::New(&pool, nullptr));
    // This table comes straight from the pool and not from a read helper, so it is entered in the
    // fixture's list by hand, before an ASSERT can leave the test.
    made.push_back(copy);
    copy->AssignCopy(source);
    ASSERT_EQ(copy->GetNumCategories(), 3);
    const eAnimationTransitionCategory* walk = copy->GetCategory(1);
    EXPECT_NE(walk, source->GetCategory(1));
    // Owners must point into the copy at each level: the category to the copied table, the
    // transition to the copied category.
    EXPECT_EQ(walk->GetOwner(), copy);
    ASSERT_EQ(walk->GetNumTransitions(), 1);
    EXPECT_NE(walk->GetTransition(0), source->GetCategory(1)->GetTransition(0));
    EXPECT_EQ(walk->GetTransition(0)->GetOwner(), walk);
    // The copy's transitions still name the source table's categories.
    EXPECT_EQ(walk->FindTransition(Pair(source, CategorySub(0x00110000u))), walk->GetTransition(0));
}

TEST_F(eAnimationTransitionTableTest, VisitReachesTheTablesTransitionsName) {
    // Jumps is read first, so it is already registered when the transition in Moves refers to it.
    eAnimationTransitionTable* jumps = ReadTable(kJumps, Moves());
    TransitionTableData t = Moves();
    t.categories[2]->transitions = {To(TableRef(kJumps), 0, 1)};
    eAnimationTransitionTable* moves = ReadTable(kMoves, t);
    std::vector<cBase*> reached;
    // The callback captures nothing; the vector reaches it through the user pointer.
    moves->VisitReferences(
        0x00040000u, nullptr, [](cBase*, cBase* to, void* user) { static_cast<std::vector<cBase*>*>(user)->push_back(to); },
        &reached, 0);
    // Only presence is checked, so the order of visits and further objects reached do not matter.
    EXPECT_NE(std::find(reached.begin(), reached.end(), jumps), reached.end());
    EXPECT_NE(std::find(reached.begin(), reached.end(), moves->GetCategory(2)->GetTransition(0)), reached.end());
}

TEST_F(eAnimationTransitionTableTest, OtherVersionsFail) {
    TransitionTableData t = Moves();
    t.version = 2;
    // Starts as true, so the first check fails if the read leaves the flag untouched.
    bool ok = true;
    ReadBlock<eAnimationTransitionTable>([&](DataFileWriter& w) { fixture::WriteTransitionTable(w, t); }, &ok);
    EXPECT_FALSE(ok);
    // A refused version must still leave the reader at the data behind the block.
    EXPECT_TRUE(sentinelFollows);
    TransitionCategoryData c = Category("Attack", 1);
    c.version = 0;
    ReadCategory(c, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(sentinelFollows);
    TransitionData tr;
    tr.version = 2;
    ReadBlock<eAnimationTransition>([&](DataFileWriter& w) { fixture::WriteTransition(w, tr); }, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(sentinelFollows);
}

TEST_F(eAnimationTransitionTableTest, TruncatedAndBitFlippedFilesReadSafely) {
    ReadTable(kJumps, Moves());
    TransitionTableData t = Moves();
    // An exact, an empty and a table-wide entry give the damage different kinds of data to hit.
    t.categories[0]->transitions = {To(TableRef(kJumps), 0x00130001u, 1), std::nullopt, To(TableRef(kJumps), 0, 2)};
    DataFileWriter w;
    fixture::WriteTransitionTable(w, t);
    const Bytes whole = w.Finish();
    // No values are expected, because damage may change any of them. The callback merely walks
    // whatever was read and calls the lookups with the handles found there. Null categories and
    // transitions are skipped, as even the undamaged data holds an empty entry.
    ReadDamaged<eAnimationTransitionTable>(whole, [](const eAnimationTransitionTable* table) {
        for (int i = 0; i < table->GetNumCategories(); ++i) {
            const eAnimationTransitionCategory* category = table->GetCategory(i);
            if (!category) continue;
            for (int k = 0; k < category->GetNumTransitions(); ++k) {
                const eAnimationTransition* transition = category->GetTransition(k);
                if (!transition) continue;
                char name[Pair::kNameSize];
                transition->GetName(name);
                (void)category->FindTransition(transition->GetOtherCategory());
            }
            (void)table->GetSubObject(category->GetSubHandle(), 1);
        }
    });
}

}  // namespace
