// Engine module registry: the ring of records in construction order, the fixed
// order of the engine's 17 modules, and the three walks over them.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/cMemPool.h"
#include "platform/eEngine.h"
#include "platform/eVideoPlatform.h"

namespace {

// The module functions are plain function pointers without a context argument, so the recorders
// have to share this global log.
std::vector<int> g_calls;
// A zero-based module index, while the log holds one-based numbers. -1 matches no module, so
// nothing fails by default.
int g_failAtModule = -1;

template <int I>
bool RecordInit() {
    // Logged before the result is decided, so a failing module still appears in the log as its
    // last entry.
    g_calls.push_back(I + 1);
    return I != g_failAtModule;
}
template <int I>
void RecordCall() {
    // Serves as both uninitialize and flip. The log can't tell the two apart, so a test has to
    // know them by the order of the walks it starts.
    g_calls.push_back(I + 1);
}

// One function of each kind per module, indexed by module number. Each entry is its own template
// instance, which is how a call without arguments knows its module.
struct Recorders {
    bool (*init[eEngine::kNumModules])();
    void (*call[eEngine::kNumModules])();
};

template <int... I>
constexpr Recorders MakeRecorders(std::integer_sequence<int, I...>) {
    // The pack expansion writes out both arrays, from RecordInit<0> and RecordCall<0> up to the
    // last module, so they grow with kNumModules.
    return {{&RecordInit<I>...}, {&RecordCall<I>...}};
}
constexpr Recorders kRecorders = MakeRecorders(std::make_integer_sequence<int, eEngine::kNumModules>());

// Gives every engine module test functions and puts the installed ones back afterwards.
class EngineModules : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_failAtModule = -1;
        for (int i = 0; i < eEngine::kNumModules; ++i) {
            // The installed functions must be read before the next lines replace them, or TearDown
            // would have nothing to put back.
            saved[i] = eEngine::GetModuleFunctions(Module(i));
            // Flip is left unset, because SetModuleFunctions refuses a flip for most modules and
            // the assertion below would fail.
            eEngine::eModuleFunctions f;
            f.initialize = kRecorders.init[i];
            f.uninitialize = kRecorders.call[i];
            ASSERT_TRUE(eEngine::SetModuleFunctions(Module(i), f));
        }
    }
    void TearDown() override {
        // Runs over the same indices as SetUp, so later tests find the engine's own functions in
        // place.
        for (int i = 0; i < eEngine::kNumModules; ++i) eEngine::SetModuleFunctions(Module(i), saved[i]);
    }
    static eEngine::eModule Module(int i) { return static_cast<eEngine::eModule>(i); }

    eEngine::eModuleFunctions saved[eEngine::kNumModules];
};

// The log expected when the first n modules ran in order: OneTo(5) is 1, 2, 3, 4, 5.
std::vector<int> OneTo(int n) {
    std::vector<int> v;
    for (int i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

// Uses no fixture, so it sees the ring exactly as static construction left it.
TEST(EngineRing, HoldsTheSeventeenModulesInRegistrationOrder) {
    const char* expected[] = {"eSkinnedVertexCache", "eDisplayList", "eVertChunk", "eDrawContext", "eInput",
                              "eMemCard", "eMovie", "eNavMesh", "eOcclusionBufferMgr", "eUser", "ePhysics",
                              "eAnimation", "eGeom", "eParticleSystemTemplate", "eEnvironmentMapCache",
                              "eLightEnvironment", "eRenderTargetCache"};
    // Breaks the build if a module is added without extending this list, instead of letting the
    // loop read past its end.
    static_assert(sizeof expected / sizeof expected[0] == eEngine::kNumModules);
    eEngine::eInitializer* record = eEngine::s_pFirst;
    ASSERT_NE(record, nullptr);
    for (int i = 0; i < eEngine::kNumModules; ++i) {
        // Fatal on a mismatch: once one position is wrong, the names after it would only repeat
        // the same failure.
        ASSERT_STREQ(record->GetName(), expected[i]) << "position " << i + 1;
        EXPECT_EQ(record, &eEngine::GetModule(static_cast<eEngine::eModule>(i)));
        // Stepping forward and then back must return to the same record, which checks both link
        // directions at every position.
        EXPECT_EQ(record->GetNext()->GetPrev(), record);
        record = record->GetNext();
    }
    EXPECT_EQ(record, eEngine::s_pFirst) << "the ring closes after the seventeenth module";
}

TEST_F(EngineModules, InitializeRunsEveryModuleInOrder) {
    EXPECT_TRUE(eEngine::Initialize());
    EXPECT_EQ(g_calls, OneTo(17));
}

TEST_F(EngineModules, AFailingInputModuleStopsInitializeBeforeTheRest) {
    // kInput is the fifth module, so the walk logs 1 to 5 and stops. The failing module itself is
    // in the log because it was called.
    g_failAtModule = eEngine::kInput;
    EXPECT_FALSE(eEngine::Initialize());
    EXPECT_EQ(g_calls, OneTo(5));
}

TEST_F(EngineModules, UninitializeRunsInRegistrationOrderNotReverse) {
    eEngine::Uninitialize();
    EXPECT_EQ(g_calls, OneTo(17));
}

TEST_F(EngineModules, ModulesWithoutAFunctionAreSkipped) {
    eEngine::eModuleFunctions none;
    eEngine::SetModuleFunctions(eEngine::kDisplayList, none);
    eEngine::SetModuleFunctions(eEngine::kRenderTargetCache, none);
    EXPECT_TRUE(eEngine::Initialize());
    // Module 17 is left out by counting only to 16, and module 2 by the erase at index 1. That
    // leaves 1 and 3 to 16.
    std::vector<int> expected = OneTo(16);
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(g_calls, expected);
}

TEST_F(EngineModules, FlipCallsOnlyTheSixFlippedModulesInOrder) {
    // Offer every module a flip: only 1, 2, 3, 15, 16 and 17 have one.
    for (int i = 0; i < eEngine::kNumModules; ++i) {
        // Starts from the functions already installed, so that only the flip changes.
        eEngine::eModuleFunctions f = eEngine::GetModuleFunctions(Module(i));
        f.flip = kRecorders.call[i];
        // Zero-based, so indices 0 to 2 and 14 to 16 are modules 1 to 3 and 15 to 17.
        bool flipped = i < 3 || i >= 14;
        EXPECT_EQ(eEngine::SetModuleFunctions(Module(i), f), flipped) << "module " << i + 1;
        EXPECT_EQ(eEngine::HasFlip(Module(i)), flipped) << "module " << i + 1;
    }
    eEngine::Flip();
    EXPECT_EQ(g_calls, (std::vector<int>{1, 2, 3, 15, 16, 17}));
}

TEST_F(EngineModules, ARefusedFlipLeavesTheModuleAsItWas) {
    // Initialize and uninitialize are empty here. Had the refused call stored even part of this
    // set, the checks below would find the recorders gone.
    eEngine::eModuleFunctions f;
    f.flip = kRecorders.call[0];
    EXPECT_FALSE(eEngine::SetModuleFunctions(eEngine::kDrawContext, f));
    eEngine::eModuleFunctions kept = eEngine::GetModuleFunctions(eEngine::kDrawContext);
    EXPECT_EQ(kept.initialize, kRecorders.init[eEngine::kDrawContext]);
    EXPECT_EQ(kept.uninitialize, kRecorders.call[eEngine::kDrawContext]);
    EXPECT_EQ(kept.flip, nullptr);
}

// Records of its own on an empty ring; the engine's ring is put back afterwards.
class PrivateRing : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_failAtModule = -1;
        saved = eEngine::s_pFirst;
        // Clearing the head pointer is enough to start an empty ring. The engine's records stay
        // linked to one another, so putting the pointer back restores their ring whole.
        eEngine::s_pFirst = nullptr;
    }
    // The test's local records are destroyed when its body ends, before this runs, so they leave
    // the private ring and never touch the engine's.
    void TearDown() override { eEngine::s_pFirst = saved; }

    eEngine::eInitializer* saved = nullptr;
};

TEST_F(PrivateRing, AnEmptyRingInitializesAndDoesNothingElse) {
    // With no record there is nothing that can fail, so the walk succeeds.
    EXPECT_TRUE(eEngine::Initialize());
    eEngine::Flip();
    eEngine::Uninitialize();
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(PrivateRing, RecordsJoinAtTheEndInConstructionOrder) {
    // The functions are given in the order initialize, uninitialize, flip. Each record lacks a
    // different one, to show that every walk skips the gaps.
    eEngine::eInitializer a("a", &RecordInit<0>, nullptr, &RecordCall<0>, false);
    eEngine::eInitializer b("b", &RecordInit<1>, nullptr, nullptr, true);
    eEngine::eInitializer c("c", nullptr, &RecordCall<2>, &RecordCall<2>, false);
    EXPECT_EQ(eEngine::s_pFirst, &a);
    EXPECT_EQ(a.GetNext(), &b);
    EXPECT_EQ(b.GetNext(), &c);
    EXPECT_EQ(c.GetNext(), &a);
    // The first record's previous link leads to the last one, which closes the ring in both
    // directions.
    EXPECT_EQ(a.GetPrev(), &c);
    EXPECT_TRUE(eEngine::Initialize());
    eEngine::Flip();
    eEngine::Uninitialize();
    // Initialize logs 1 and 2, since c has no such function. Flip logs 1 and 3, and Uninitialize
    // logs only c's 3.
    EXPECT_EQ(g_calls, (std::vector<int>{1, 2, 1, 3, 3}));
}

TEST_F(PrivateRing, DestroyingTheOnlyRecordEmptiesTheRing) {
    {
        // The inner scope makes the destructor run before the last check. A single record is its
        // own neighbour.
        eEngine::eInitializer only("only", nullptr, nullptr, nullptr, false);
        EXPECT_EQ(eEngine::s_pFirst, &only);
        EXPECT_EQ(only.GetNext(), &only);
    }
    EXPECT_EQ(eEngine::s_pFirst, nullptr);
}

TEST_F(PrivateRing, DestroyingTheFirstMakesItsSuccessorFirst) {
    // Allocated with new so that it can be destroyed while the two later records still exist.
    auto* first = new eEngine::eInitializer("first", nullptr, nullptr, nullptr, false);
    eEngine::eInitializer second("second", nullptr, nullptr, nullptr, false);
    eEngine::eInitializer third("third", nullptr, nullptr, nullptr, false);
    delete first;
    EXPECT_EQ(eEngine::s_pFirst, &second);
    // The two records left must point at each other both ways, with no link to the deleted one.
    EXPECT_EQ(second.GetPrev(), &third);
    EXPECT_EQ(third.GetNext(), &second);
}

TEST_F(PrivateRing, DestroyingAMiddleRecordJoinsItsNeighbours) {
    eEngine::eInitializer first("first", &RecordInit<0>, nullptr, nullptr, false);
    auto* middle = new eEngine::eInitializer("middle", &RecordInit<1>, nullptr, nullptr, false);
    eEngine::eInitializer last("last", &RecordInit<2>, nullptr, nullptr, false);
    delete middle;
    EXPECT_EQ(first.GetNext(), &last);
    EXPECT_EQ(last.GetPrev(), &first);
    EXPECT_TRUE(eEngine::Initialize());
    // The walk goes from the first record straight to the last, so the deleted record's 2 is
    // missing.
    EXPECT_EQ(g_calls, (std::vector<int>{1, 3}));
}

// Finds a pool by name in the circular pool list. The head is tested before the loop condition
// compares against it, so a list of one pool works too. Returns null for an empty list or after a
// full turn without a match.
cMemPool* FindPool(const char* name) {
    cMemPool* pool = cMemPool::s_pPoolList;
    if (!pool) return nullptr;
    do {
        if (strcmp(pool->GetName(), name) == 0) return pool;
        pool = pool->Next();
    } while (pool != cMemPool::s_pPoolList);
    return nullptr;
}

TEST(StaticStartUp, TheVideoLayersPoolAndVideoMemoryAllocatorExistEmptyBeforeMain) {
    cMemPool* pool = FindPool("Fifo/FrameBuffers");
    // Fatal because FindPool may return null, and the lines below use the pointer.
    ASSERT_EQ(pool, &eVideoPlatform::s_pool);
    // Never scaled (0x10), from the aux heap (0x100); no memory until the video mode is known.
    EXPECT_EQ(pool->GetAllocator()->GetFlags(), 0x110u);
    EXPECT_EQ(pool->GetAllocator()->GetStart(), nullptr);
    EXPECT_STREQ(eVideoPlatform::s_vramAllocator.GetName(), "VRAM");
    EXPECT_EQ(eVideoPlatform::s_vramAllocator.GetTagCount(), 64);
}

}  // namespace
