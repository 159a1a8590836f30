// A game made in its pool with whole frames drawable, for maps and the loader: map and
// region files written to the disc folder, a marking action for script events, and
// the map statics put back after each test.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/cApp.h"
#include "core/cMemPool.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcGame.h"
#include "game/gcMap.h"
#include "script/gcExpression.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/game/GameFixture.h"
#include "tests/support/ObjectFiles.h"
#include "tests/support/PlatformFixture.h"
#include "tools/lib/MapWriter.h"

namespace maptest {

constexpr uint32_t kGameMarkId = 0x7E5A0401u;

// Appends its tag to the log when run.
class tGameMark : public gcAction {
    cDECLARE_TYPE(tGameMark)
public:
    explicit tGameMark(cBase* owner) : gcAction(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    int m_nTag = 0;
    // Run after the tag is logged, when set.
    static std::function<void()> s_onRun;
    // When set, every mark makes its event answer this.
    static bool s_bReturn;
    static float s_fResult;
};
std::vector<int>& MarkLog();
// An event of one marking action.
void MarkEvent(fixture::DataFileWriter& w, int tag);

// The game globals and the physics that entities in a map need: made when nobody has
// made them, and put away again by whoever made them.
class EntityServices {
public:
    bool Start();
    void Stop();

private:
    cDynamicMemPool m_globalsPool{"EntityWorldGlobals", 1u << 18, 0, 1.0f};
    bool m_ownGlobals = false;
    bool m_ownPhysics = false;
};

inline void ResetMapStatics() {
    gcMap::s_initialRegionsToLoad[0] = gcMap::s_initialRegionsToLoad[1] = cGUIDT<gcRegion>();
    gcMap::s_nInitialRegionSetGroup = gcMap::s_nInitialRegionSetIndex = -1;
    gcMap::s_nObjectsToLoad = 0;
}

class MapTest : public gamefixture::GameTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture::StartFrames(&m_frontEnd));
        GameTest::SetUp();
        ResetMapStatics();
        MarkLog().clear();
        tGameMark::s_onRun = nullptr;
        tGameMark::s_bReturn = false;
        game = gcGame::Create();
        ASSERT_NE(game, nullptr);
    }
    void TearDown() override {
        host::HoldDVDReads(false);
        cSetFileStatusCheck(nullptr);
        tGameMark::s_onRun = nullptr;
        gcBackgroundLoader::Get().OnExit();
        game->DeleteMap();
        ResetMapStatics();
        GameTest::TearDown();
        fixture::StopFrames(m_frontEnd);
    }
    void WriteMap(uint32_t a, uint32_t b, const fixture::MapBlock& m, uint32_t preset = 0) {
        disc.Write(fixture::DiscName(gcMap::Type(), cGUID(a, b)), fixture::MapFile(a, b, m, preset));
    }
    void WriteRegion(uint32_t a, uint32_t b) {
        disc.Write(fixture::DiscName(gcRegion::Type(), cGUID(a, b)), fixture::RegionFile(a, b));
    }

    gcGame* game = nullptr;

private:
    eVideoPlatform::eFrontEnd m_frontEnd;
};

}  // namespace maptest
