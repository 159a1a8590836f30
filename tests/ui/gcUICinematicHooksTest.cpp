// Cinematics and movies over the real interface: subtitles in dialogs of the default
// layer with a live text box, the skip's stack dialog in a layer of its own, a movie
// overlay's layer, the pausing count the movie watches, and a streamed cinematic's
// removal taking the dialogs of its templates with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/cManager.h"
#include "game/gcCinematic.h"
#include "game/gcCinematicInstance.h"
#include "game/gcCinematicUIHooks.h"
#include "game/gcStreamedCinematic.h"
#include "platform/eVideoPlatform.h"
#include "sdk/hostcontrol_vi.h"
#include "tests/game/CinematicFixture.h"
#include "tests/support/PlatformFixture.h"
#include "tests/ui/UIFixture.h"
#include "tools/lib/CinematicWriter.h"
#include "ui/gcUI.h"
#include "ui/gcUIStackDialog.h"
#include "ui/gcUITextBoxInstance.h"

namespace uitest {

// A sprite kind whose live widget is a text box: the box's own data kind is not
// there yet, and the box instance needs nothing of its data.
class tSubtitleBox : public gcUISprite {
    cDECLARE_TYPE(tSubtitleBox)
    explicit tSubtitleBox(cBase* owner) : gcUISprite(owner) {}
    // Reads a sprite's block and nothing more, so an ordinary sprite record serves as data for
    // this type.
    bool Read(cFile& file, cMemPool* pool) override { return ReadSpriteBlock(file, pool); }
    void AssignCopy(const cBase* source) override { gcUISprite::AssignCopy(source); }
    // This is what makes the live widget a text box while its data stays a sprite's.
    const cType* GetInstanceType() const override { return gcUITextBoxInstance::Type(); }
};
// SubtitleDialog writes this id as the record type, and the reader uses it to find the type
// registered below; the two must agree.
constexpr uint32_t kSubtitleBox = 0x7E5A0C01u;
cDEFINE_TYPE(tSubtitleBox, gcUISprite, kSubtitleBox, "Test Subtitle Box", nullptr, nullptr, 4, 0);

namespace {

using cinematictest::CinematicSet;
using WidgetPair = gcCinematic::WidgetPair;

class gcUICinematicHooksTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // No current layer: cinematics open their dialogs in the default one.
        gcUI::s_pCurrent = nullptr;
        // Built after the base SetUp, since it works on the fixture's disc.
        cin = std::make_unique<CinematicSet>(&disc);
    }
    // Live dialogs go first, then the templates they were opened from, then the cinematics. The
    // full-screen layer is static and outlives the test, so whatever stayed open in it would reach
    // the next one with its template deleted.
    void TearDown() override {
        gcUI& full = gcUI::s_fullscreenUI;
        full.CloseAllDialogs(true);
        full.HandleDrawListCmds();
        full.FreeDynamicInstances();
        // The fixture owns these templates. A test that deletes one itself must take it out of the
        // list first, or it is deleted twice here.
        for (gcUIDialog* d : dialogs) delete d;
        dialogs.clear();
        cin.reset();
        UITest::TearDown();
    }
    // A dialog whose widget 1 is a text box, made in the pool given.
    gcUIDialog* SubtitleDialog(cMemPool* in = nullptr) {
        WidgetData box = W(ui_id::kSprite, "Subtitle", 1);
        // W builds a sprite record; changing its type turns widget 1 into the test box on reading.
        box.recordType = kSubtitleBox;
        Sprite(100.0f, 20.0f, &box.sprite);
        auto* t = static_cast<gcUIDialog*>(gcUIDialog::New(in ? in : &pool, nullptr));
        // Each template gets a GUID of its own, so several dialogs in one test stay distinct in
        // the manager.
        t->SetGUID(cGUID(kGuid, nextGuid++));
        cManager::Add(t);
        // Listed before it is read, so TearDown deletes it even when the read fails.
        dialogs.push_back(t);
        bool ok = false;
        // Given a target, ReadTemplate fills it and returns it instead of making a new template.
        EXPECT_EQ(ReadTemplate(Root({box}), &ok, t), t);
        EXPECT_TRUE(ok);
        return t;
    }
    // A cinematic of one event showing `text`.
    gcCinematic* Cinematic(const wchar_t* text) {
        fixture::CinematicData cd;
        cd.events.push_back(fixture::CinematicEventData{});
        gcCinematic* c = cin->Make<gcCinematic>();
        fixture::DataFileWriter w;
        fixture::WriteCinematicBlock(w, cd);
        EXPECT_TRUE(cin->ReadInto(c, w.Finish()));
        // The event is written blank and gets its text here, as a handle into a string table.
        // EXPECT does not stop a failed read, hence the test for the event.
        if (c->GetEvent(0)) c->GetEvent(0)->m_displayText = cin->Table({text})->GetStringHandle(0);
        return c;
    }
    static gcUIDialogInstance* OpenIn(gcUI& ui, gcUITemplate* t) {
        gcEventParams params;
        return ui.OpenDialog(t, nullptr, nullptr, params, gcEventStackData());
    }

    std::unique_ptr<CinematicSet> cin;
    std::vector<gcUIDialog*> dialogs;
};

TEST_F(gcUICinematicHooksTest, ASubtitleOpensItsDialogInTheDefaultLayerAndFillsItsTextBox) {
    gcUIDialog* t = SubtitleDialog();
    ASSERT_NE(t, nullptr);
    gcCinematic* c = Cinematic(L"Run!");
    ASSERT_NE(c->GetEvent(0), nullptr);
    // A box naming no widget of its template does not resolve (no game default here).
    c->m_voTextBox = WidgetPair(t, cSubHandleT<gcUIWidget>(Sub(5)));
    // Widget 5 does not exist in the template, which holds widget 1, so the pair comes back empty.
    EXPECT_TRUE(c->GetVOTextBox().IsEmpty());
    c->m_voTextBox = WidgetPair(t, cSubHandleT<gcUIWidget>(Sub(1)));
    EXPECT_EQ(c->GetVOTextBox(), c->m_voTextBox);
    gcUI& full = gcUI::s_fullscreenUI;
    {
        // Scoped so that the end of the play can be observed: its destructor has to close the
        // dialog opened last.
        gcCinematicInstance play(c);
        EXPECT_EQ(play.GetUI(), &full);
        ASSERT_TRUE(play.UpdateText(c->GetEvent(0)));
        gcUIDialogInstance* d = full.FindDialog(t);
        ASSERT_NE(d, nullptr);
        auto* box = dcast<gcUITextBoxInstance*>(d->GetWidget(cSubHandleT<gcUIWidget>(Sub(1))));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(std::wstring(box->GetText()), L"Run!");
        // The next text goes into the dialog already open.
        ASSERT_TRUE(play.UpdateText(c->GetEvent(0)));
        // Still one dialog to update: the second text did not open another.
        EXPECT_EQ(full.GetNumUpdate(), 1);
        // The subtitle's end empties the box and leaves the dialog open.
        EXPECT_FALSE(play.UpdateText(nullptr));
        EXPECT_EQ(std::wstring(box->GetText()), L"");
        EXPECT_EQ(full.FindDialog(t), d);
        play.CloseDialogs();
        EXPECT_EQ(full.FindDialog(t), nullptr);
        // Reopened by the next text, and closed with the play.
        ASSERT_TRUE(play.UpdateText(c->GetEvent(0)));
        EXPECT_NE(full.FindDialog(t), nullptr);
    }
    EXPECT_EQ(full.FindDialog(t), nullptr);
}

TEST_F(gcUICinematicHooksTest, TheSkipDialogOpensInTheDefaultLayerWithoutFocusAndDrawsWholeFrames) {
    gcUIDialog* t = SubtitleDialog();
    ASSERT_NE(t, nullptr);
    // A template that is not a dialog, and below it an empty handle: both must give null and open
    // nothing.
    gcUITemplate* plain = ReadTemplate(Root({}));
    EXPECT_EQ(gcCinematicUIHooks::s_openStackDialog(cHandle(plain)), nullptr) << "not a dialog";
    EXPECT_EQ(gcCinematicUIHooks::s_openStackDialog(cHandle()), nullptr);
    eVideoPlatform::eFrontEnd saved;
    // Comes before anything is opened, so the early return leaves nothing to clean up. The front
    // end saved here is given back to StopFrames at the end.
    if (!fixture::StartFrames(&saved)) {
        ADD_FAILURE() << "no video";
        return;
    }
    gcUI& full = gcUI::s_fullscreenUI;
    // Opening draws by itself: the count must rise by two before any explicit draw call.
    const u32 before = host::VIFramesShown();
    gcUIStackDialog* s = gcCinematicUIHooks::s_openStackDialog(cHandle(t));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(host::VIFramesShown(), before + 2) << "both frame buffers show it";
    gcUIDialogInstance* d = s->GetDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetUI(), &full);
    EXPECT_FALSE(d->IsFocused());
    EXPECT_TRUE(d->NoMemCardReplicate());
    const u32 shown = host::VIFramesShown();
    gcCinematicUIHooks::s_drawStackDialog(s);
    EXPECT_EQ(host::VIFramesShown(), shown + 1) << "one whole frame, shown";
    // Closed while frames are still running, and before the front end is restored. The dialog
    // pointer is not used after this.
    gcCinematicUIHooks::s_closeStackDialog(s);
    fixture::StopFrames(saved);
    EXPECT_EQ(full.FindDialog(t), nullptr) << "closed with the stack dialog";
    full.FreeDynamicInstances();
}

TEST_F(gcUICinematicHooksTest, AMovieOverlaysLayerTakesTheDefaultViewportAndRunsItsDialogs) {
    gcUIDialog* t = SubtitleDialog();
    ASSERT_NE(t, nullptr);
    gcUI& full = gcUI::s_fullscreenUI;
    // The viewport belongs to the static layer, so it is put back at the end for the tests that
    // follow.
    const eRect saved = full.GetViewportRect();
    // Set before the local layer is created, because that layer takes its size from here; 300 by
    // 200 is expected of it below.
    full.SetViewport(eRect(-150.0f, -100.0f, 300.0f, 200.0f));
    gcUI* local = gcCinematicUIHooks::s_createLocalUI();
    ASSERT_NE(local, nullptr);
    EXPECT_NE(local, &full);
    gcCinematic* c = Cinematic(L"Overlay");
    {
        // The play ends with this block, before the layer it was pointed at is destroyed.
        gcCinematicInstance play(c);
        play.SetUI(local);
        EXPECT_EQ(play.GetUI(), local);
        EXPECT_EQ(local->GetViewportRect().size.x, 300.0f);
        EXPECT_EQ(local->GetViewportRect().size.y, 200.0f);
        // 300 units wide at the default 75 degrees: 2 tan(37.5) / 150 world units each.
        EXPECT_NEAR(local->GetLocalToWorld().basis.X.x, 2.0f * std::tan(37.5f * 3.14159265f / 180.0f) / 150.0f,
                    1e-6f);
        gcUIDialogInstance* d = OpenIn(*local, t);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(local->WillDraw()) << "drawn only once copied to the draw state";
        // One call does both jobs: it advances the layer's dialogs by 20 ticks and hands them to
        // the draw state, after which WillDraw turns true.
        play.UpdateUI(20);
        EXPECT_EQ(d->GetTimeOpen(), 20);
        EXPECT_TRUE(local->WillDraw());
        EXPECT_EQ(full.FindDialog(t), nullptr);
    }
    gcCinematicUIHooks::s_destroyLocalUI(local);
    full.SetViewport(saved);
}

TEST_F(gcUICinematicHooksTest, TheMovieWatchesTheFullScreenLayersPausingDialogs) {
    gcUIDialog* t = SubtitleDialog();
    ASSERT_NE(t, nullptr);
    gcUI& full = gcUI::s_fullscreenUI;
    EXPECT_EQ(gcCinematicUIHooks::PausingDialogCount(), 0);
    // Opened without the flag, it must leave the count at 0.
    gcUIDialogInstance* plain = OpenIn(full, t);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(gcCinematicUIHooks::PausingDialogCount(), 0);
    gcUIDialogInstance* pausing = OpenIn(full, t);
    ASSERT_NE(pausing, nullptr);
    // Dialog data do not say yet which dialogs pause: the flag is set on the live one.
    pausing->Detach();
    // Set between Detach and AttachTo, so that the dialog already carries the flag when it is
    // attached and counted.
    pausing->SetDialogFlag(gcUIDialogInstance::kPausesGame, true);
    pausing->AttachTo(nullptr);
    EXPECT_EQ(gcCinematicUIHooks::PausingDialogCount(), 1);
    gcUI local(nullptr, 0);
    gcUIDialogInstance* elsewhere = OpenIn(local, t);
    ASSERT_NE(elsewhere, nullptr);
    elsewhere->Detach();
    elsewhere->SetDialogFlag(gcUIDialogInstance::kPausesGame, true);
    elsewhere->AttachTo(nullptr);
    EXPECT_EQ(gcCinematicUIHooks::PausingDialogCount(), 1) << "only the full-screen layer counts";
    gcEventParams params;
    // Closing the flagged dialog brings the count back to 0 while the plain one stays open.
    full.CloseDialog(pausing, nullptr, params, gcEventStackData());
    EXPECT_EQ(gcCinematicUIHooks::PausingDialogCount(), 0);
    // TearDown cleans up the full-screen layer alone. This layer lives on the stack, so its
    // dialogs must be closed and freed before it goes out of scope.
    local.CloseAllDialogs(true);
    local.HandleDrawListCmds();
    local.FreeDynamicInstances();
}

TEST_F(gcUICinematicHooksTest, RemovingAStreamedCinematicDestroysTheDialogsOfItsTemplates) {
    // The two templates below are built alike except for their pool. The one made in this pool
    // must lose its dialog with the cinematic, and the one in the fixture's pool must keep it.
    cDynamicMemPool streamedPool{"Streamed", 1u << 20, 0, 1.0f};
    // The current slot is static; it is saved here and restored once the deletion is through.
    const int current = gcStreamedCinematic::s_nStreamedCinematic;
    auto* s = static_cast<gcStreamedCinematic*>(gcStreamedCinematic::New(&streamedPool, nullptr));
    ASSERT_NE(s, nullptr);
    gcUIDialog* own = SubtitleDialog(&streamedPool);
    ASSERT_NE(own, nullptr);
    gcUIDialog* kept = SubtitleDialog();
    ASSERT_NE(kept, nullptr);
    gcUI& full = gcUI::s_fullscreenUI;
    ASSERT_NE(OpenIn(full, own), nullptr);
    ASSERT_NE(OpenIn(full, kept), nullptr);
    // Makes this cinematic the current one, the one HandleDeletion works on.
    gcStreamedCinematic::s_nStreamedCinematic = s->GetSlot();
    s->NeedsDelete();
    // Deletion takes two calls. The first destroys and frees the dialogs and returns false; the
    // second returns true, and from then on Get gives null.
    EXPECT_FALSE(gcStreamedCinematic::HandleDeletion());
    EXPECT_EQ(full.FindDialog(own), nullptr) << "its template's dialog is destroyed";
    EXPECT_NE(full.FindDialog(kept), nullptr);
    EXPECT_EQ(full.GetFirstDestroyed(), nullptr) << "and freed";
    EXPECT_TRUE(gcStreamedCinematic::HandleDeletion());
    EXPECT_EQ(gcStreamedCinematic::Get(), nullptr);
    EXPECT_NE(full.FindDialog(kept), nullptr);
    gcStreamedCinematic::s_nStreamedCinematic = current;
    // The template lives in streamedPool, which is gone by the time TearDown runs, so it is taken
    // off the list and deleted while the pool still exists.
    dialogs.erase(std::find(dialogs.begin(), dialogs.end(), own));
    delete own;
}

}  // namespace
}  // namespace uitest
