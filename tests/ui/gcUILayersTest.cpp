// Interface layers: the dialogs that pause the game, counted over the full-screen
// layer and the active viewports' layers; and the freeing of destroyed instances.
#include <gtest/gtest.h>

#include "core/cBase.h"
#include "ui/gcUI.h"
#include "ui/gcViewport.h"

namespace {

class tDestroyedInstance : public cBase {
    cDECLARE_TYPE(tDestroyedInstance)
public:
    explicit tDestroyedInstance(cBase* owner) : cBase(owner) { ++s_nLive; }
    ~tDestroyedInstance() override { --s_nLive; }
    void AssignCopy(const cBase*) override {}
    static int s_nLive;
};
int tDestroyedInstance::s_nLive = 0;
cDEFINE_TYPE(tDestroyedInstance, cBase, 0x7E5A0501u, "Test Destroyed Instance", nullptr, nullptr, 4, 0);

class gcUILayersTest : public ::testing::Test {
protected:
    void SetUp() override { gcViewport::InitializeViewports(); }
    void TearDown() override {
        gcViewport::ResetAll();
        gcViewport::UninitializeViewports();
    }
};

TEST_F(gcUILayersTest, OnlyPausingDialogsOfShownLayersPauseTheGame) {
    EXPECT_FALSE(gcViewport::PausesGame());
    gcViewport* second = gcViewport::Get(1);
    ASSERT_NE(second, nullptr);
    second->GetUI().OnDialogOpened(true);
    EXPECT_FALSE(gcViewport::PausesGame()) << "an inactive viewport shows nothing";
    EXPECT_FALSE(gcViewport::HasOpenUIDialogs());
    second->SetActive(true);
    EXPECT_TRUE(gcViewport::PausesGame());
    second->GetUI().OnDialogClosed(true);
    EXPECT_FALSE(gcViewport::PausesGame());

    gcUI::s_fullscreenUI.OnDialogOpened(false);
    EXPECT_TRUE(gcViewport::HasOpenUIDialogs());
    EXPECT_FALSE(gcViewport::PausesGame()) << "a dialog that does not pause";
    gcUI::s_fullscreenUI.OnDialogOpened(true);
    EXPECT_TRUE(gcViewport::PausesGame());
    // Closing more than was opened leaves the counts at zero, not below.
    gcUI::s_fullscreenUI.OnDialogClosed(true);
    gcUI::s_fullscreenUI.OnDialogClosed(true);
    gcUI::s_fullscreenUI.OnDialogClosed(false);
    EXPECT_EQ(gcUI::s_fullscreenUI.GetNumOpenDialogs(), 0);
    gcUI::s_fullscreenUI.OnDialogOpened(true);
    EXPECT_TRUE(gcViewport::PausesGame());

    second->GetUI().OnDialogOpened(false);
    gcViewport::CopyUpdateToDrawState();
    EXPECT_EQ(second->GetUI().GetNumDrawnDialogs(), 1);
    gcViewport::CloseAllDialogs(false);
    EXPECT_FALSE(gcViewport::PausesGame());
    EXPECT_FALSE(gcViewport::HasOpenUIDialogs());
}

TEST_F(gcUILayersTest, DestroyedInstancesAreFreedOnce) {
    gcUI::AddDestroyed(new (nullptr, __FILE__, __LINE__) tDestroyedInstance(nullptr));
    gcUI::AddDestroyed(new (nullptr, __FILE__, __LINE__) tDestroyedInstance(nullptr));
    gcUI::AddDestroyed(nullptr);
    EXPECT_EQ(tDestroyedInstance::s_nLive, 2);
    EXPECT_EQ(gcUI::FreeAllDestroyed(), 2);
    EXPECT_EQ(tDestroyedInstance::s_nLive, 0);
    EXPECT_EQ(gcUI::FreeAllDestroyed(), 0);
}

}  // namespace
