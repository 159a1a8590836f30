// Interface layers: the draw-list command queue and its fixed pool, the dialog
// rings (update, focus, draw, destroyed), the 200-dialog limit, the system-modal
// focus rule, placement with the safe frame, and the world-to-layer transform.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/cManager.h"
#include "platform/eConfigBase.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "render/eMaterial.h"
#include "ui/gcUI.h"
#include "ui/gcUIDialogRing.h"
#include "ui/gcUITemplateInstance.h"

namespace {

// Opens dialogs on one layer and reads its rings back as plain vectors. The update and focus rings
// change at once, but changes to the draw list wait in a queue of commands until
// HandleDrawListCmds or CopyUpdateToDrawState applies them, so a test calls one of these before it
// reads the draw order. Closed dialogs likewise wait in a ring of their own until a freeing call.
// The command pool and the count of system-modal dialogs are static, shared by all layers, so no
// test may leave commands or modal dialogs behind. The later tests need no dialogs and check
// rectangles, scales and projected points against hand-worked numbers.
class gcUILayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        plain = static_cast<gcUIDialog*>(gcUIDialog::New(nullptr, nullptr));
        modal = static_cast<gcUIDialog*>(gcUIDialog::New(nullptr, nullptr));
        modal->SetDialogFlags(gcUIDialog::kSystemModal);
        // Dialogs reach their templates by handle, as loaded templates are reached.
        plain->SetGUID(cGUID(0x7E85, 1));
        modal->SetGUID(cGUID(0x7E85, 2));
        cManager::Add(plain);
        cManager::Add(modal);
    }
    void TearDown() override {
        ui.CloseAllDialogs(true);
        // Applies what is still queued, so that its commands go back to the shared pool before the
        // next test.
        ui.HandleDrawListCmds();
        // The count is static: a modal dialog left open here would change the focus order in later
        // tests.
        EXPECT_EQ(gcUI::s_nSystemModalDialogs, 0);
        delete plain;
        delete modal;
    }

    gcUIDialogInstance* Open(gcUIDialog* t, gcUIDialogInstance* parent = nullptr) {
        gcEventParams params;
        return ui.OpenDialog(t, parent, nullptr, params, gcEventStackData());
    }
    // Lists the dialogs in the order they are drawn, so the last one lies on top. Next is given
    // the head as well and returns null once it has gone round the ring, which ends the loop.
    std::vector<gcUIDialogInstance*> DrawOrder() const {
        std::vector<gcUIDialogInstance*> out;
        for (gcUIDialogInstance* d = ui.GetFirstDrawn(); d; d = gcDrawRing::Next(ui.GetFirstDrawn(), d))
            out.push_back(d);
        return out;
    }
    std::vector<gcUIDialogInstance*> FocusOrder() const {
        std::vector<gcUIDialogInstance*> out;
        for (gcUIDialogInstance* d = ui.GetFirstFocus(); d; d = gcFocusRing::Next(ui.GetFirstFocus(), d))
            out.push_back(d);
        return out;
    }
    // The queue is a ring without a null end: an empty one has a null head, and any other is
    // counted until the walk is back at the head.
    int QueueLength() const {
        int n = 0;
        if (const gcUI::gcDrawCmd* c = ui.GetFirstCmd()) do {
                ++n;
                c = c->next;
            } while (c != ui.GetFirstCmd());
        return n;
    }

    // Destroyed only after TearDown has deleted the templates, which is why TearDown closes the
    // dialogs first.
    gcUI ui{nullptr, 0};
    gcUIDialog* plain = nullptr;
    gcUIDialog* modal = nullptr;
};

TEST_F(gcUILayersTest, OpeningQueuesTheDrawListEntryForTheCopy) {
    gcUIDialogInstance* a = Open(plain);
    gcUIDialogInstance* b = Open(plain);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetUI(), &ui);
    EXPECT_EQ(ui.GetFirstUpdate(), a);
    EXPECT_TRUE(DrawOrder().empty()) << "the draw list changes only at the copy";
    EXPECT_FALSE(ui.WillDraw());
    ui.CopyUpdateToDrawState();
    // Drawn in the order of opening, so b lies over a.
    EXPECT_EQ(DrawOrder(), (std::vector<gcUIDialogInstance*>{a, b}));
    EXPECT_TRUE(ui.WillDraw());
    EXPECT_EQ(QueueLength(), 0);
    // Both dialogs come from this template; the one opened first is found.
    EXPECT_EQ(ui.FindDialog(plain), a);
    EXPECT_EQ(ui.FindDialog(modal), nullptr);
    EXPECT_EQ(ui.FindDialog(nullptr), nullptr);

    // Refusals: no template, a template that is no dialog, a refused child.
    gcEventParams params;
    EXPECT_EQ(ui.OpenDialog(nullptr, nullptr, nullptr, params, gcEventStackData()), nullptr);
    gcUITemplate* bare = static_cast<gcUITemplate*>(gcUITemplate::New(nullptr, nullptr));
    EXPECT_EQ(ui.OpenDialog(bare, nullptr, nullptr, params, gcEventStackData()), nullptr);
    delete bare;
    gcUIDialog* only = static_cast<gcUIDialog*>(gcUIDialog::New(nullptr, nullptr));
    only->SetDialogFlags(gcUIDialog::kOnlyChild);
    // The first child of this template opens; the second is refused while the first is still
    // there.
    EXPECT_NE(Open(only, a), nullptr);
    EXPECT_EQ(ui.OpenDialog(only, a, nullptr, params, gcEventStackData()), nullptr);
    EXPECT_EQ(params.m_pParticipants[0], nullptr) << "nothing opened, nothing written";
    // The open child was made from this template, so it is closed before the template is deleted.
    ui.CloseAllDialogs(true);
    delete only;
}

TEST_F(gcUILayersTest, TheSameCommandTwiceInARowIsStoredOnce) {
    gcUIDialogInstance* a = Open(plain);
    // Applies the entry queued by the opening, so that the counts below start from an empty queue.
    ui.HandleDrawListCmds();
    ui.AddDrawListCmd(gcUI::kCmdHide, a, nullptr);
    ui.AddDrawListCmd(gcUI::kCmdHide, a, nullptr);
    EXPECT_EQ(QueueLength(), 1);
    ui.AddDrawListCmd(gcUI::kCmdShow, a, nullptr);
    ui.AddDrawListCmd(gcUI::kCmdHide, a, nullptr);
    // A new command is compared only with the last one in the queue: hide merges with hide, but
    // the hide after the show is stored again, which makes 1, 2, 3.
    EXPECT_EQ(QueueLength(), 3);
    ui.HandleDrawListCmds();
    EXPECT_FALSE(a->IsDrawVisible()) << "applied in order: hide, show, hide";
    EXPECT_EQ(QueueLength(), 0);
}

TEST_F(gcUILayersTest, AFullPoolDropsTheCommandAndKeepsTheOrder) {
    gcUIDialogInstance* a = Open(plain);
    gcUIDialogInstance* b = Open(plain);
    ui.HandleDrawListCmds();
    // Alternating kinds, so that none is merged with the one before it.
    int queued = 0;
    // Commands come from two places, the free list and the part of the pool not yet handed out;
    // the pool is full only when both are used up. Earlier tests may have left commands in the
    // free list, so the allocated count alone would not tell.
    while (gcUI::s_pFirstFreeDrawCmd || gcUI::s_nAllocatedDrawCmds < gcUI::kNumDrawCmds) {
        ui.AddDrawListCmd(queued % 2 ? gcUI::kCmdShow : gcUI::kCmdHide, a, nullptr);
        ++queued;
        // Ends the loop with a failure if the pool ever hands out more than it holds.
        ASSERT_LE(queued, gcUI::kNumDrawCmds);
    }
    EXPECT_EQ(gcUI::s_nAllocatedDrawCmds, gcUI::kNumDrawCmds);
    EXPECT_EQ(QueueLength(), queued);
    ui.AddDrawListCmd(gcUI::kCmdInsertBefore, b, a);
    EXPECT_EQ(QueueLength(), queued) << "dropped";
    ui.HandleDrawListCmds();
    // The queued hides and shows of a leave the order alone, and the dropped insert never moved b.
    EXPECT_EQ(DrawOrder(), (std::vector<gcUIDialogInstance*>{a, b}));
    // Every command is back in the free list and serves again.
    ui.AddDrawListCmd(gcUI::kCmdInsertBefore, b, a);
    ui.HandleDrawListCmds();
    EXPECT_EQ(DrawOrder(), (std::vector<gcUIDialogInstance*>{b, a}));
}

TEST_F(gcUILayersTest, InsertsPlaceBeforeAndAfterAndBesideAnUnlistedDialogAppend) {
    gcUIDialogInstance* a = Open(plain);
    gcUIDialogInstance* b = Open(plain);
    gcUIDialogInstance* c = Open(plain);
    ui.HandleDrawListCmds();
    ASSERT_EQ(DrawOrder(), (std::vector<gcUIDialogInstance*>{a, b, c}));
    ui.AddDrawListCmd(gcUI::kCmdInsertBefore, c, a);  // before the head: a new head
    ui.HandleDrawListCmds();
    EXPECT_EQ(ui.GetFirstDrawn(), c);
    EXPECT_EQ(DrawOrder(), (std::vector<gcUIDialogInstance*>{c, a, b}));
    // Inserting a dialog that is already drawn moves it: c leaves the head, a becomes the new
    // head, and c goes in behind b.
    ui.AddDrawListCmd(gcUI::kCmdInsertAfter, c, b);
    ui.HandleDrawListCmds();
    EXPECT_EQ(DrawOrder(), (std::vector<gcUIDialogInstance*>{a, b, c}));
    ui.AddDrawListCmd(gcUI::kCmdInsertBefore, a, nullptr);  // no other dialog: to the end
    ui.HandleDrawListCmds();
    EXPECT_EQ(DrawOrder(), (std::vector<gcUIDialogInstance*>{b, c, a}));

    // d's own entry is cleared before it was applied, so d is not drawn: inserting
    // beside it appends rather than linking into nothing.
    gcUIDialogInstance* d = Open(plain);
    // Clears the insert that the opening of d queued, so d never reaches the draw ring.
    ui.RemoveFromDrawListCmd(d);
    ui.AddDrawListCmd(gcUI::kCmdInsertBefore, b, d);
    ui.AddDrawListCmd(gcUI::kCmdInsertAfter, c, d);
    ui.HandleDrawListCmds();
    // Both inserts append: from b, c, a the move of b gives c, a, b, and the move of c then gives
    // a, b, c.
    EXPECT_EQ(DrawOrder(), (std::vector<gcUIDialogInstance*>{a, b, c}));
    // The ring is whole both ways.
    EXPECT_EQ(gcDrawRing::Last(ui.GetFirstDrawn()), c);
    EXPECT_EQ(c->m_drawLink.prev, b);
    // The head's prev is the last dialog, which closes the ring.
    EXPECT_EQ(a->m_drawLink.prev, c);
}

TEST_F(gcUILayersTest, FreeingADialogClearsItsCommandsAndNullsItAsTheOtherDialog) {
    gcUIDialogInstance* a = Open(plain);
    gcUIDialogInstance* b = Open(plain);
    // Empties the queue, so that the two commands below are its first and second.
    ui.HandleDrawListCmds();
    ui.AddDrawListCmd(gcUI::kCmdHide, a, nullptr);
    ui.AddDrawListCmd(gcUI::kCmdInsertBefore, b, a);
    // Only moves a to the ring of destroyed dialogs; its commands are dealt with when it is freed.
    a->Destroy();
    EXPECT_TRUE(a->NeedsDestroy());
    EXPECT_EQ(ui.GetFirstDestroyed(), a);
    ui.FreeDynamicInstances();
    EXPECT_EQ(ui.GetFirstDestroyed(), nullptr);
    const gcUI::gcDrawCmd* first = ui.GetFirstCmd();
    ASSERT_NE(first, nullptr);
    // The command keeps its place in the queue and becomes one that does nothing, so the links and
    // the order of the others stay as they were.
    EXPECT_EQ(first->kind, gcUI::kCmdNone);
    EXPECT_EQ(first->dialog, nullptr);
    EXPECT_EQ(first->next->kind, gcUI::kCmdInsertBefore);
    EXPECT_EQ(first->next->dialog, b);
    // The insert loses its neighbour but not its dialog, and applying it puts b at the end of the
    // list.
    EXPECT_EQ(first->next->other, nullptr);
    ui.HandleDrawListCmds();
    EXPECT_EQ(DrawOrder(), (std::vector<gcUIDialogInstance*>{b}));
    EXPECT_EQ(ui.GetFirstUpdate(), b);
    EXPECT_EQ(gcUpdateRing::Next(ui.GetFirstUpdate(), b), nullptr);
}

TEST_F(gcUILayersTest, TwoHundredTopLevelDialogsAreTheMost) {
    gcUIDialogInstance* first = nullptr;
    for (int i = 0; i < gcUI::kMaxSnapshot; ++i) {
        gcUIDialogInstance* d = Open(plain);
        ASSERT_NE(d, nullptr) << i;
        if (!first) first = d;
    }
    gcEventParams params;
    // The layer is full, so the opening is refused and params stays untouched, as with the other
    // refusals.
    EXPECT_EQ(ui.OpenDialog(plain, nullptr, nullptr, params, gcEventStackData()), nullptr);
    EXPECT_EQ(params.m_pParticipants[0], nullptr);
    EXPECT_EQ(ui.GetNumUpdate(), gcUI::kMaxSnapshot);
    // A child hangs from its parent, not from the layer.
    gcUIDialogInstance* child = Open(plain, first);
    // The layer already holds its most, yet the child opens, since only top-level dialogs count
    // towards the limit.
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetParentDialog(), first);
    EXPECT_EQ(first->GetFirstChild(), child);
    // Every top-level dialog and the child are updated once.
    ui.Update(20, false);
    // A time of exactly 20 also shows that no dialog was updated twice in the one call.
    EXPECT_EQ(first->GetTimeOpen(), 20);
    EXPECT_EQ(child->GetTimeOpen(), 20);
    EXPECT_EQ(gcUpdateRing::Last(ui.GetFirstUpdate())->GetTimeOpen(), 20);
    // Closing all of them (without destroy) frees them at the next freeing point.
    ui.CloseAllDialogs(false);
    // The dialogs leave the update ring as they close; they themselves wait for the freeing call.
    EXPECT_EQ(ui.GetFirstUpdate(), nullptr);
    gcUI::FreeAllDestroyed();
    EXPECT_EQ(ui.GetFirstDestroyed(), nullptr);
    // The removals from the draw list were queued too, so they are applied before the order is
    // read.
    ui.HandleDrawListCmds();
    EXPECT_TRUE(DrawOrder().empty());
}

TEST_F(gcUILayersTest, AFocusedDialogQueuesBehindTheSystemModalOnes) {
    // Opening focuses: n2, opened under two modal dialogs, already queues behind them.
    gcUIDialogInstance* n1 = Open(plain);
    gcUIDialogInstance* m1 = Open(modal);
    gcUIDialogInstance* m2 = Open(modal);
    gcUIDialogInstance* n2 = Open(plain);
    EXPECT_EQ(gcUI::s_nSystemModalDialogs, 2);
    // Step by step: n1; then m1, n1; then m2, m1, n1; and n2 goes in behind the last modal one,
    // m1, which leaves it ahead of n1.
    EXPECT_EQ(FocusOrder(), (std::vector<gcUIDialogInstance*>{m2, m1, n2, n1}));
    ui.HandleDrawListCmds();

    ui.FocusDialog(n1);
    EXPECT_EQ(ui.GetFirstFocus(), m2) << "the modal head keeps focus";
    // n1 passes n2 but stops behind m1: the modal dialogs always stay at the front of the focus
    // order.
    EXPECT_EQ(FocusOrder(), (std::vector<gcUIDialogInstance*>{m2, m1, n1, n2}));
    ASSERT_EQ(QueueLength(), 1);
    EXPECT_EQ(ui.GetFirstCmd()->kind, gcUI::kCmdInsertBefore);
    EXPECT_EQ(ui.GetFirstCmd()->dialog, n1);
    // m1 is the last modal dialog in focus order. Going in before it in the draw list puts n1
    // beneath it on the screen.
    EXPECT_EQ(ui.GetFirstCmd()->other, m1);
    ui.FocusDialog(n2);
    ui.HandleDrawListCmds();
    const std::vector<gcUIDialogInstance*> order = DrawOrder();
    // Only the neighbour drawn directly after n2 matters; the bound keeps order[i + 1] inside the
    // vector.
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        if (order[i] != n2) continue;
        EXPECT_EQ(order[i + 1], m1) << "drawn directly below the last modal one";
    }

    // A modal dialog takes focus as usual.
    gcUIDialogInstance* m3 = Open(modal);
    ui.FocusDialog(m3);
    EXPECT_EQ(ui.GetFirstFocus(), m3);
    // Closing the modal ones lowers the count; the plain one then takes focus.
    for (gcUIDialogInstance* m : {m1, m2, m3}) m->OnClosed(nullptr, gcEventParams(), gcEventStackData());
    // Each close takes one off the static count, from 3 down to 0; with none left, the rule that
    // holds plain dialogs back no longer applies.
    EXPECT_EQ(gcUI::s_nSystemModalDialogs, 0);
    EXPECT_FALSE(m1->IsFocusable());
    ui.FocusDialog(n2);
    EXPECT_EQ(ui.GetFirstFocus(), n2);
    EXPECT_EQ(gcUpdateRing::Last(ui.GetFirstUpdate()), n2) << "focus moves the dialog to the end of the updates";
}

TEST_F(gcUILayersTest, UnfocusingAParentUnfocusesItsFocusedChild) {
    gcUIDialogInstance* other = Open(plain);
    gcUIDialogInstance* parent = Open(plain);
    ui.FocusDialog(other);
    ui.FocusDialog(parent);
    gcUIDialogInstance* child = Open(plain, parent);
    EXPECT_FALSE(parent->IsFocusable()) << "a focusable child is open";
    ui.FocusDialog(child);
    // The child goes in front of its parent, and the dialog focused before them stays behind both.
    EXPECT_EQ(FocusOrder(), (std::vector<gcUIDialogInstance*>{child, parent, other}));
    // Both leave the list; focus goes back along it to the next dialog.
    ui.UnfocusDialog(parent);
    // Taking out the parent takes its focused child along, so two entries leave the list in one
    // call.
    EXPECT_EQ(FocusOrder(), (std::vector<gcUIDialogInstance*>{other}));
    ui.UnfocusDialog(parent);
    EXPECT_EQ(FocusOrder(), (std::vector<gcUIDialogInstance*>{other})) << "not in the list: nothing";
    ui.UnfocusDialog(other);
    EXPECT_EQ(ui.GetFirstFocus(), nullptr);
}

TEST_F(gcUILayersTest, PausingDialogsCountInTheirLayer) {
    // Built by hand instead of through OpenDialog, because the pause flag has to be set before
    // OnOpened, where the layer counts it.
    gcUIDialogInstance* d = static_cast<gcUIDialogInstance*>(gcUIDialogInstance::New(nullptr, nullptr));
    d->SetTemplate(plain);
    d->SetDialogFlag(gcUIDialogInstance::kPausesGame, true);
    EXPECT_FALSE(ui.PausesGame());
    d->OnOpened(&ui, nullptr, nullptr, gcEventParams(), gcEventStackData());
    EXPECT_EQ(ui.GetPausingCount(), 1);
    EXPECT_TRUE(ui.PausesGame());
    EXPECT_TRUE(d->GetDialogFlags() & gcUIDialogInstance::kSkipInput) << "opened outside the layer's update";
    d->Destroy();
    ui.FreeDynamicInstances();
    // The count goes down again by the time the dialog is freed, so a destroyed dialog cannot keep
    // the game paused.
    EXPECT_EQ(ui.GetPausingCount(), 0);
    EXPECT_FALSE(ui.PausesGame());
}

TEST_F(gcUILayersTest, EveryLayerIsInTheRingOfLayers) {
    // Walks the ring once from the static first layer. The test comes at the end of the loop,
    // because the walk starts on the very layer that ends it.
    auto inRing = [](const gcUI* layer) {
        const gcUI* l = gcUI::s_pFirst;
        do {
            if (l == layer) return true;
            l = l->GetNextLayer();
        } while (l != gcUI::s_pFirst);
        return false;
    };
    EXPECT_TRUE(inRing(&gcUI::s_fullscreenUI));
    EXPECT_TRUE(inRing(&ui));
    // Keeps the address past the layer's life; after the block it is only compared, never
    // followed.
    const gcUI* held;
    {
        // The constructor links a layer into the ring and the destructor takes it out, so the
        // inner block is the whole stay of this one.
        gcUI geom(nullptr, gcUI::kGeom);
        held = &geom;
        EXPECT_TRUE(inRing(held));
        EXPECT_TRUE(geom.IsGeom());
        char name[8];
        geom.GetName(name);
        EXPECT_STREQ(name, "UI");
        EXPECT_EQ(geom.GetType()->GetTypeId(), 237u);
    }
    EXPECT_FALSE(inRing(held));
    EXPECT_TRUE(inRing(&ui));
}

TEST_F(gcUILayersTest, ScopedCurrentAndTheDefaultLayer) {
    // With no current layer set, the default falls back to the full-screen one.
    EXPECT_EQ(gcUI::GetDefaultUI(), &gcUI::s_fullscreenUI);
    {
        gcUI::gcSetCurrent current(&ui);
        EXPECT_EQ(gcUI::GetDefaultUI(), &ui);
        {
            gcUI::gcSetCurrent inner(&gcUI::s_fullscreenUI);
            EXPECT_EQ(gcUI::s_pCurrent, &gcUI::s_fullscreenUI);
        }
        // The end of the inner scope puts back the layer that was current before it, not null, so
        // scopes can be nested.
        EXPECT_EQ(gcUI::s_pCurrent, &ui);
    }
    EXPECT_EQ(gcUI::s_pCurrent, nullptr);
}

// --- Placement -----------------------------------------------------------------------------

class gcUIPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration is reached through a global pointer; TearDown must put the old one
        // back, as config dies with the fixture.
        saved = eConfigBase::s_pInstance;
        config.safeFrame.Set(90.0f, 90.0f);
        eConfigBase::s_pInstance = &config;
        eVideoPlatform::s_nFBWidth = 640;
        eVideoPlatform::s_nFBHeight = 480;
    }
    void TearDown() override {
        eConfigBase::s_pInstance = saved;
        eVideoPlatform::s_nFBWidth = width;
        eVideoPlatform::s_nFBHeight = height;
    }
    static void ExpectRect(const eRect& r, float x, float y, float w, float h) {
        EXPECT_FLOAT_EQ(r.position.x, x);
        EXPECT_FLOAT_EQ(r.position.y, y);
        EXPECT_FLOAT_EQ(r.size.x, w);
        EXPECT_FLOAT_EQ(r.size.y, h);
    }

    eConfigBase config{nullptr};
    eConfigBase* saved = nullptr;
    // Filled when the fixture is constructed, before SetUp writes 640 x 480, so they hold the
    // sizes TearDown restores.
    int width = eVideoPlatform::s_nFBWidth, height = eVideoPlatform::s_nFBHeight;
};

TEST_F(gcUIPlacementTest, HalfScreenViewportsMeetTheSafeFrame) {
    gcUI top(nullptr, 0), bottom(nullptr, 0), full(nullptr, 0);
    const eViewport upper(0, 0, 640, 240), lower(0, 240, 640, 240);
    top.SetViewport(&upper);
    bottom.SetViewport(&lower);
    // A null viewport stands for the whole frame buffer. The cast picks the viewport overload over
    // the one that takes a rectangle.
    full.SetViewport(static_cast<const eViewport*>(nullptr));
    // Screen safe rectangle (-288, -216, 576, 432); the upper half in screen space
    // (-320, -240, 640, 240) meets it in (-288, -216, 576, 216).
    ExpectRect(top.GetViewportRect(), -320.0f, -120.0f, 640.0f, 240.0f);
    ExpectRect(top.GetSafeRect(), -288.0f, -216.0f, 576.0f, 216.0f);
    EXPECT_FLOAT_EQ(top.GetSafeOffset().x, 0.0f);
    // The offset is the viewport's centre less the centre of its safe rectangle: -120 - (-216 +
    // 108) = -12. For the lower half it is 120 - 108 = 12.
    EXPECT_FLOAT_EQ(top.GetSafeOffset().y, -12.0f);
    ExpectRect(bottom.GetSafeRect(), -288.0f, 0.0f, 576.0f, 216.0f);
    EXPECT_FLOAT_EQ(bottom.GetSafeOffset().y, 12.0f);
    ExpectRect(full.GetSafeRect(), -288.0f, -216.0f, 576.0f, 432.0f);
    EXPECT_FLOAT_EQ(full.GetSafeOffset().x, 0.0f);
    EXPECT_FLOAT_EQ(full.GetSafeOffset().y, 0.0f);

    // A geom layer keeps its whole rectangle.
    gcUI geom(nullptr, gcUI::kGeom);
    geom.SetViewport(&upper);
    ExpectRect(geom.GetSafeRect(), -320.0f, -120.0f, 640.0f, 240.0f);
}

TEST_F(gcUIPlacementTest, ARectangleIsShrunkAroundItsCentreWithoutDirtyingDialogs) {
    gcUI layer(nullptr, 0);
    layer.SetViewport(eRect(0.0f, 0.0f, 200.0f, 100.0f));
    ExpectRect(layer.GetViewportRect(), 0.0f, 0.0f, 200.0f, 100.0f);
    // 90 percent of 200 x 100 is 180 x 90, so half of what is lost, 10 and 5, goes to each side.
    // The centre does not move, which is why the offset is 0.
    ExpectRect(layer.GetSafeRect(), 10.0f, 5.0f, 180.0f, 90.0f);
    EXPECT_FLOAT_EQ(layer.GetSafeOffset().y, 0.0f);
    // Without a configuration there is no safe frame, and the rectangle is kept whole.
    eConfigBase::s_pInstance = nullptr;
    layer.SetViewport(eRect(0.0f, 0.0f, 200.0f, 100.0f));
    ExpectRect(layer.GetSafeRect(), 0.0f, 0.0f, 200.0f, 100.0f);  // without a configuration
}

TEST(gcUIScale, ScaleAndLocalToWorld) {
    // The layer stands two units ahead, where half the view at 90 degrees is 2 tan 45 = 2 units
    // wide; 320 layer units over 2 give 160.
    EXPECT_FLOAT_EQ(gcUI::GetWorldUIScale(640.0f, 90.0f), 160.0f);
    mOCS f;
    gcUI::ComputeScaledLocalToWorld(640.0f, 90.0f, &f);
    EXPECT_FLOAT_EQ(f.position.x, 0.0f);
    EXPECT_FLOAT_EQ(f.position.y, 2.0f);
    EXPECT_FLOAT_EQ(f.position.z, 0.0f);
    // The frame leads from the layer to the world, so its basis holds the inverse of the scale.
    EXPECT_FLOAT_EQ(f.basis.X.x, 1.0f / 160.0f);
    EXPECT_FLOAT_EQ(f.basis.Y.y, 1.0f / 160.0f);
    EXPECT_FLOAT_EQ(f.basis.Z.z, 1.0f / 160.0f);
    EXPECT_FLOAT_EQ(f.basis.X.y, 0.0f);
    // A field of view outside (0, 180) counts as 75: 320 / (2 tan 37.5) = 208.5.
    const float at75 = 320.0f / (2.0f * std::tan(37.5f * 3.14159265f / 180.0f));
    // The limits 0 and 180 count as outside too: the tangent of half the angle would be zero at
    // one and without bound at the other.
    for (float bad : {0.0f, -10.0f, 180.0f, 270.0f})
        EXPECT_NEAR(gcUI::GetWorldUIScale(640.0f, bad), at75, 1e-3f) << bad;
}

TEST(gcUIScale, WorldPointsMapIntoTheLayer) {
    // A camera at the identity, 90 degrees across 640 pixels: 160 layer units per
    // world unit on the plane two units ahead.
    eCamera camera(0);
    const eViewport vp(0, 0, 640, 480);
    camera.SetViewport(&vp, false);
    camera.SetFOV(90.0f, 0.5f, 100.0f);
    camera.SetCameraToWorld(mOCS::Identity(), false, false);
    gcUI layer(nullptr, 0);
    mVec3 out;
    EXPECT_TRUE(layer.XformWorldToUI(camera, mVec3(1.0f, 2.0f, 0.5f), &out, false, false));
    // x is 1 x 160 and z is 0.5 x 160 = 80; y is measured from the layer's plane, so (2 - 2) x 160
    // = 0.
    EXPECT_NEAR(out.x, 160.0f, 1e-3f);
    EXPECT_NEAR(out.y, 0.0f, 1e-3f);
    EXPECT_NEAR(out.z, 80.0f, 1e-3f);
    // Clamped, a point inside stays where it is.
    EXPECT_TRUE(layer.XformWorldToUI(camera, mVec3(1.0f, 2.0f, 0.5f), &out, true, false));
    EXPECT_NEAR(out.x, 160.0f, 1e-2f);
    EXPECT_NEAR(out.z, 80.0f, 1e-2f);
    // The clamp ray starts at (0, 0.5 (far - near), 0); a point exactly there has no
    // direction and keeps its place: (0, (49.75 - 2) x 160, 0).
    EXPECT_TRUE(layer.XformWorldToUI(camera, mVec3(0.0f, 49.75f, 0.0f), &out, true, false));
    EXPECT_FLOAT_EQ(out.x, 0.0f);
    EXPECT_NEAR(out.y, 47.75f * 160.0f, 1e-2f);
    EXPECT_FLOAT_EQ(out.z, 0.0f);
    // Outside the frustum: not visible unclamped; clamped it is pulled onto the side
    // plane x = y (the ray from (0, 49.75, 0) to (100, 49.75, 0) meets it at x = 49.75).
    EXPECT_FALSE(layer.XformWorldToUI(camera, mVec3(100.0f, 49.75f, 0.0f), &out, false, false));
    EXPECT_TRUE(layer.XformWorldToUI(camera, mVec3(100.0f, 49.75f, 0.0f), &out, true, false));
    // About 7960 and 7640 layer units. The clamp moved the point only sideways, so y is that of
    // the point before.
    EXPECT_NEAR(out.x, 49.75f * 160.0f, 0.5f);
    EXPECT_NEAR(out.y, 47.75f * 160.0f, 0.5f);
}

TEST(gcUIScale, ScreenSpacePointsClampToTheEdges) {
    eCamera camera(0);
    const eViewport vp(0, 0, 640, 480);
    camera.SetViewport(&vp, false);
    camera.SetFOV(90.0f, 0.5f, 100.0f);
    camera.SetCameraToWorld(mOCS::Identity(), false, false);
    gcUI layer(nullptr, 0);
    mVec3 out;
    // 90 degrees both ways: (1, 2, 0.5) lies at x 0.5 and z 0.25 of the half sizes.
    EXPECT_TRUE(layer.XformWorldToUI(camera, mVec3(1.0f, 2.0f, 0.5f), &out, true, true));
    // 0.5 x 320 = 160 and 0.25 x 240 = 60. Height is measured against half the screen here, so z
    // differs from the 80 of the world-space test.
    EXPECT_NEAR(out.x, 160.0f, 1e-3f);
    EXPECT_NEAR(out.z, 60.0f, 1e-3f);
    // Off to the side: held at the edge.
    EXPECT_FALSE(layer.XformWorldToUI(camera, mVec3(10.0f, 2.0f, 0.0f), &out, true, true));
    // 10 / 2 is 5 half widths, held at 1, which is 320. The result is false even though the point
    // was clamped, unlike the clamp in world space.
    EXPECT_NEAR(out.x, 320.0f, 1e-3f);
    EXPECT_NEAR(out.z, 0.0f, 1e-3f);
    EXPECT_FALSE(layer.XformWorldToUI(camera, mVec3(10.0f, 2.0f, 0.0f), &out, false, true));
    // Unclamped, the 5 half widths come through whole: 5 x 320 = 1600.
    EXPECT_NEAR(out.x, 1600.0f, 1e-2f);
    // Behind the camera the projection turns over, to (-160, -60): mirrored
    // across, and put on the top edge because it came out below the centre.
    EXPECT_FALSE(layer.XformWorldToUI(camera, mVec3(1.0f, -2.0f, 0.5f), &out, true, true));
    EXPECT_NEAR(out.x, 160.0f, 1e-3f);
    EXPECT_NEAR(out.z, 240.0f, 1e-3f);
    EXPECT_FALSE(layer.XformWorldToUI(camera, mVec3(1.0f, -2.0f, -0.5f), &out, true, true));
    // With z at -0.5 the projection comes out at +60, above the centre, so the point goes to the
    // bottom edge instead.
    EXPECT_NEAR(out.z, -240.0f, 1e-3f);
}

}  // namespace
