// Dialog and viewport actions read from their writers' data: the harness rows of the
// four classes, then opening and closing dialogs in the layers, the system dialog and
// the viewport set-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cManager.h"
#include "game/gcGameGlobals.h"
#include "platform/eConfigBase.h"
#include "platform/eVideoPlatform.h"
#include "render/eOffscreenTexture.h"
#include "script-nodes/ui/gcUIDialogNodes.h"
#include "script/gcStateInfo.h"
#include "tests/script-nodes/NodeSceneFixture.h"
#include "tools/lib/UIDialogNodeWriter.h"
#include "tools/lib/UIWriter.h"
#include "ui/gcSystemUI.h"
#include "ui/gcUI.h"
#include "ui/gcUIDialogRing.h"
#include "ui/gcViewport.h"

namespace uinodetest {

// A string value that counts how often its text is formed, per tag.
class tCountString : public gcStringValue {
    cDECLARE_TYPE(tCountString)
    explicit tCountString(cBase* owner) : gcStringValue(owner) {}
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        // A block of another version is skipped whole, so that the file stands behind it for
        // whatever is read next.
        if (block.GetVersion() != 1) {
            block.Skip();
            return false;
        }
        // The base comes before the tag, in the order CountString writes them. Its result is kept
        // rather than returned at once, so the tag is read and the damage check made in either
        // case.
        const bool base = gcStringValue::Read(file, pool);
        block.Read(m_nTag);
        return base && !block.IsDamaged();
    }
    void AssignCopy(const cBase* source) override {
        // Only the tag is copied: the counters are static, so a copy goes on counting under the
        // same tag as its source.
        if (const tCountString* o = dcast<const tCountString*>(source)) m_nTag = o->m_nTag;
    }
    void Get(wchar_t* out, int size) const override {
        // A tag outside 0 to 3 is simply not counted, which keeps the index inside the array.
        if (m_nTag >= 0 && m_nTag < 4) ++s_gets[m_nTag];
        // The text formed is empty; a buffer of size 0 has no room even for the terminator.
        if (size > 0) out[0] = L'\0';
    }
    int m_nTag = 0;
    // The system dialog test gives tag 0 to the title and 1 to 3 to the options. SetUp zeroes the
    // counts, since they outlive a test.
    static int s_gets[4];
};
int tCountString::s_gets[4] = {};
constexpr uint32_t kCountString = 0x7E5A0B01u;
// The id registered here is the one CountString writes in front of its block, so both must use the
// same constant.
cDEFINE_TYPE(tCountString, gcStringValue, kCountString, "Test Count String", nullptr, nullptr, 4, 0);

// An action that keeps what its run was given: the first two participants and the
// stack's first two numbers; it yields 1.
struct Seen {
    int runs = 0;
    cBase* participants[2] = {};
    float params[2] = {};
};
class tSeeClose : public gcAction {
    cDECLARE_TYPE(tSeeClose)
    explicit tSeeClose(cBase* owner) : gcAction(owner) {}
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        return gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool) && !block.IsDamaged();
    }
    void AssignCopy(const cBase* source) override {
        if (const tSeeClose* o = dcast<const tSeeClose*>(source)) AssignAction(*o);
    }
    float Evaluate() const override {
        // No stack item means no running event: nothing is recorded, and the result is the same 1.
        const gcEvent::gcStack* s = gcEvent::gcStack::s_pCurStackItem;
        if (!s) return 1.0f;
        ++s_seen.runs;
        // Participants are taken from the event's parameters and numbers from its stack data. The
        // two can come from different places: a version 1 close passes on the running participants
        // but an empty number record.
        for (int i = 0; i < 2; ++i) {
            s_seen.participants[i] = s->m_pParams->m_pParticipants[i];
            s_seen.params[i] = s->m_pStackData->m_fParams[i];
        }
        return 1.0f;
    }
    // Static because the action sits inside a handler that is created by reading, where the test
    // has no pointer to it.
    static Seen s_seen;
};
Seen tSeeClose::s_seen;
constexpr uint32_t kSeeClose = 0x7E5A0B02u;
cDEFINE_TYPE(tSeeClose, gcAction, kSeeClose, "Test See Close", nullptr, nullptr, 4, 0);

namespace {

using namespace fixture;
using nodetest::NodeSceneTest;

Node CountString(int tag) {
    // The tag is captured by value because the writer runs only after CountString has returned.
    return [=](DataFileWriter& w) {
        w.Object(kCountString).Begin(1);
        StringValueBase(w);
        w.S32(tag);
        w.End();
    };
}

Node SeeClose() {
    return [](DataFileWriter& w) {
        w.Object(kSeeClose).Begin(1);
        ActionBase(w);
        w.End();
    };
}

// SetUp replaces the engine's global state and reads one plain dialog template, from which Open
// makes each dialog used here. Restore and Digest serve the harness rows; the other tests open and
// close dialogs themselves.
class gcUIDialogNodesTest : public NodeSceneTest {
protected:
    void SetUp() override {
        NodeSceneTest::SetUp();
        // Reached from here on through gcGameGlobals::s_pInstance, which TearDown deletes.
        // Messages() needs it to find the system messages.
        new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
        gcUITemplate::s_pDynamicInstancePool = &instances;
        savedCurrent = gcUI::s_pCurrent;
        gcUI::s_pCurrent = nullptr;
        savedConfig = eConfigBase::s_pInstance;
        eConfigBase::s_pInstance = &config;
        fbWidth = eVideoPlatform::s_nFBWidth;
        fbHeight = eVideoPlatform::s_nFBHeight;
        eVideoPlatform::s_nFBWidth = 640;
        eVideoPlatform::s_nFBHeight = 480;
        // No buffer has a size of -1, so the size an earlier test left behind cannot be taken for
        // the current one.
        gcViewport::s_nPrevBufferWidth = gcViewport::s_nPrevBufferHeight = -1;
        ASSERT_TRUE(gcViewport::Initialize());
        gcUI::s_fullscreenUI.SetViewport(eRect(-320.0f, -240.0f, 640.0f, 480.0f));
        // Made after the pools and viewports are in place. The next line makes the template itself
        // the first participant, not an open instance of it.
        dialog = MakeDialog("Plain");
        participants = {dialog};
        tSeeClose::s_seen = Seen();
        for (int& n : tCountString::s_gets) n = 0;
    }
    void TearDown() override {
        // A system dialog shown here waits for an answer: it is closed so its thread ends.
        gcSystemUI::s_instance.CloseDialog();
        // Waits until the system dialog has really finished before the viewports and globals are
        // taken down.
        gcSystemUI::s_instance.WaitForFinish();
        CloseEverything();
        gcViewport::UninitializeViewports();
        // The tests request configurations 2 and 3; the values are static and would otherwise
        // reach the next test.
        gcViewport::s_curConfig = gcViewport::s_nextConfig = gcViewport::kConfigSingle;
        gcViewport::s_nPrevBufferWidth = gcViewport::s_nPrevBufferHeight = -1;
        eVideoPlatform::s_nFBWidth = fbWidth;
        eVideoPlatform::s_nFBHeight = fbHeight;
        eConfigBase::s_pInstance = savedConfig;
        gcUI::s_pCurrent = savedCurrent;
        gcSystemUI::s_instance.WaitForFinish();
        // These templates were registered with cManager and not put in a data set, so the fixture
        // deletes them itself. That must come after CloseEverything, when no open dialog is based
        // on them any more.
        for (gcUIDialog* t : templates) delete t;
        templates.clear();
        // The pool is a member of the fixture, so the static pointer must not outlive it.
        gcUITemplate::s_pDynamicInstancePool = nullptr;
        delete gcGameGlobals::s_pInstance;
        NodeSceneTest::TearDown();
    }

    // Closes the dialogs of the viewports and the full-screen layer, then lets each layer handle
    // its draw list commands. A viewport that does not exist is skipped.
    static void CloseEverything() {
        gcViewport::CloseAllDialogs(true);
        gcUI::s_fullscreenUI.CloseAllDialogs(true);
        for (int i = 0; i < gcViewport::kNumViewports; ++i)
            if (gcViewport* v = gcViewport::Get(i)) v->GetUI().HandleDrawListCmds();
        gcUI::s_fullscreenUI.HandleDrawListCmds();
    }

    // Every probe starts with one dialog open in the full-screen layer, the
    // configuration as first set and the system dialog idle.
    void Restore() override {
        CloseEverything();
        // Drops a configuration that was requested but not yet copied, which is all a viewport
        // action leaves behind until CopyUpdateToDrawState runs.
        gcViewport::s_nextConfig = gcViewport::s_curConfig;
        gcSystemUI::s_instance.CloseDialog();
        gcSystemUI::s_instance.WaitForFinish();
        Open(gcUI::s_fullscreenUI);
    }
    // What the actions here leave: a dialog in the full-screen layer, one in viewport
    // 1's layer, the requested configuration.
    double Digest() override {
        // The dialogs take the values 1 and 2 and the configuration counts in fours, so the parts
        // cannot mix. With only the full-screen dialog open and configuration 2 requested the sum
        // is 1 + 0 + 8 = 9. A second dialog in the same layer does not change it.
        return (gcUI::s_fullscreenUI.GetNumUpdate() > 0 ? 1 : 0) +
               (gcViewport::Get(1)->GetUI().GetNumUpdate() > 0 ? 2 : 0) + 4 * gcViewport::s_nextConfig;
    }

    // The data is taken by value; name and root are overwritten, while other settings of the
    // caller are kept.
    gcUIDialog* MakeDialog(const std::string& name, DialogData d = {}) {
        d.base.name = name;
        d.base.root.kind = ui_id::kGroup;
        d.base.root.name = "Main";
        d.base.root.sub = ui_id::kRootHandle;
        DataFileWriter w;
        WriteDialog(w, d);
        auto* t = static_cast<gcUIDialog*>(gcUIDialog::New(&pool, nullptr));
        // The number is taken before the push and the file name after it, so both agree: the first
        // template gets 1 and the file "Plain1.ui".
        t->SetGUID(cGUID(0x7E5A0C00u, static_cast<unsigned int>(templates.size() + 1)));
        // Registered by GUID, so the GUID has to be set first.
        cManager::Add(t);
        templates.push_back(t);
        const std::string file = name + std::to_string(templates.size()) + ".ui";
        disc.Write(file, w.Finish());
        cFile f;
        // The data must be on the disc before Open. If opening fails, Read is skipped, the failure
        // is recorded, and the unread template is still returned.
        EXPECT_TRUE(f.Open(file.c_str()) && t->Read(f, &pool));
        t->SetFlags(cObject::kLoaded);
        return t;
    }
    gcUIDialogInstance* Open(gcUI& ui, gcUIDialogInstance* parent = nullptr) {
        gcEventParams params;
        return ui.OpenDialog(dialog, parent, nullptr, params, gcEventStackData());
    }
    // Gives the sub-handle of one of the game's own system messages, to be paired with the
    // reference from Messages().
    static uint32_t MsgSub(int index) {
        return gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(index))
            .GetSubHandle()
            .GetValue();
    }
    static ObjRef Messages() {
        const cEnumeration* e = gcGameGlobals::s_pInstance->GetSystemMessages().Get();
        return {cEnumeration::Type()->GetTypeId(), e->GetGUID().a, e->GetGUID().b};
    }
    // The action evaluated in a frame with the scene's participants and a record whose
    // five temp slots hold a marker; the frame's record is handed to `check`.
    template <typename Check>
    float EvalInFrame(const gcExpression* node, Check check) {
        selecttest::Frame frame(participants);
        // Filling the slots with an address that is neither null nor an object tells three
        // outcomes apart: untouched, set to null, and set to the new dialog.
        for (cBase*& slot : frame.data.m_pTempObjects) slot = marker;
        const float r = node->Evaluate();
        // The record belongs to the frame, which ends with this method, so the check has to look
        // at it or copy it now.
        check(frame.data);
        return r;
    }
    // The viewport must exist, which holds once SetUp has initialized them.
    static gcUI& Layer(int viewport) { return gcViewport::Get(viewport)->GetUI(); }

    cDynamicMemPool globalsPool{"UINodeGlobals", 1u << 18, 0, 1.0f};
    cDynamicMemPool instances{"UINodeInstances", 1u << 21, cMemAllocator::kTolerateFailure, 1.0f};
    eConfigBase config{nullptr};
    eConfigBase* savedConfig = nullptr;
    gcUI* savedCurrent = nullptr;
    int fbWidth = 0, fbHeight = 0;
    // Owned here and deleted in TearDown.
    std::vector<gcUIDialog*> templates;
    gcUIDialog* dialog = nullptr;
    // Only its address is stored in the slots.
    alignas(8) unsigned char markerStorage[16] = {};
    cBase* const marker = reinterpret_cast<cBase*>(markerStorage);
};

TEST_F(gcUIDialogNodesTest, HarnessRows) {
    // Each lambda writes the record for the version the harness asks for. Three rows cause a
    // change that Digest sees: the show row opens a dialog in viewport 1's layer, the hide row
    // closes the one Restore opened, and the viewport row requests configuration 2.
    const nodeharness::NodeRow rows[] = {
        {"gcDoUIShowDialog", "UI Show Dialog", 138, 107, 4, 0, 14, 14,
         [](uint32_t v) {
             ShowDialogData d;
             d.version = v;
             d.placement = gcDoUIShowDialog::kCamera;
             d.camera = CameraSel(3, EntitySel(0));  // viewport 1's camera
             d.params = {Num(2)};
             return UIShowDialog(d);
         },
         4},
        {"gcDoUIHideDialog", "UI Hide Dialog", 3381222895u, 107, 4, 0, 1, 2,
         [](uint32_t v) {
             HideDialogData d;
             d.version = v;
             d.target = gcDoUIHideDialog::kEverything;
             d.params = {Num(1)};
             return UIHideDialog(d);
         },
         3},
        {"gcDoSystemUI", "System UI", 2535442477u, 107, 4, 0, 2, 6,
         [](uint32_t v) {
             SystemUIData d;
             d.version = v;
             // With close set, the row does not put a system dialog on screen.
             d.close = true;
             d.title = CountString(0);
             d.user = Num(0);
             return SystemUI(d);
         },
         4},
        {"gcDoViewportSetConfig", "Viewport Set Config", 169, 107, 4, 0, 3, 3,
         [](uint32_t v) { return ViewportSetConfig(gcDoViewportSetConfig::kSetConfig, 2, {}, Num(1), v); }, 1},
    };
    // The fixture is handed over because the harness works through its Restore and Digest.
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

// --- Show -------------------------------------------------------------------------------------

TEST_F(gcUIDialogNodesTest, ShowGivesZeroAlsoWhenItOpensAndFillsTheSlotItNames) {
    // Each case gives the layer expected to hold the new dialog and the slot the node names. The
    // return value is 0 whether or not a dialog opens, so success is read from the layer's count,
    // or the parent's, and from the slots.
    gcUIDialogInstance* parent = Open(Layer(2));
    ASSERT_NE(parent, nullptr);
    participants = {dialog, parent};
    struct Case {
        const char* what;
        uint32_t options;
        int placement;
        Embed dialogTemplate;
        int slot;
        gcUI* layer;        // where a dialog opens; null: none
        bool slotGetsNull;  // else the slot keeps the marker or gets the new dialog
    };
    // The layer addresses are taken once, which works because CloseEverything empties the layers
    // but leaves the viewports standing.
    const Case cases[] = {
        {"full screen, kept in slot 3", 1, gcDoUIShowDialog::kFullscreen, nullptr, 3, &gcUI::s_fullscreenUI, false},
        {"default layer", 1, gcDoUIShowDialog::kDefault, nullptr, 0, &gcUI::s_fullscreenUI, false},
        {"viewport 2's camera", 1, gcDoUIShowDialog::kCamera, nullptr, 4, &Layer(2), false},
        {"under the parent, in its layer", 1, gcDoUIShowDialog::kParentDialog, nullptr, 1, &Layer(2), false},
        {"not asked to keep it", 0, gcDoUIShowDialog::kFullscreen, nullptr, 2, &gcUI::s_fullscreenUI, false},
        {"no template, kept", 1, gcDoUIShowDialog::kFullscreen, UITemplateSel(0), 2, nullptr, true},
        {"no layer", 1, 4, nullptr, 2, nullptr, false},
        {"a slot past the five", 1, gcDoUIShowDialog::kFullscreen, nullptr, 5, &gcUI::s_fullscreenUI, false},
        {"a slot below them", 1, gcDoUIShowDialog::kFullscreen, nullptr, -1, &gcUI::s_fullscreenUI, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's dialogs are closed, the parent among them, so it is opened again and
        // the participants are renewed before the node is evaluated.
        CloseEverything();
        parent = Open(Layer(2));
        participants = {dialog, parent};
        ShowDialogData d;
        d.options = c.options;
        d.placement = c.placement;
        d.camera = CameraSel(4, EntitySel(0));  // viewport 2's camera
        d.dialogTemplate = c.dialogTemplate;
        // Selectors count participants from 1, so this names the parent.
        d.parent = InstanceSel(2);
        d.tempSlot = c.slot;
        auto* node = Node<gcDoUIShowDialog>(UIShowDialog(d));
        ASSERT_NE(node, nullptr);
        // Viewport 2's layer already holds the parent, so the count there goes from 1 to 2, while
        // the full-screen layer goes from 0 to 1.
        const int before = c.layer ? c.layer->GetNumUpdate() : 0;
        const int childrenBefore = parent->GetNumChildren();
        gcEventStackData after;
        // The record is copied out because the frame it lives in is gone when EvalInFrame returns.
        EXPECT_EQ(EvalInFrame(node, [&](const gcEventStackData& data) { after = data; }), 0.0f);
        gcUIDialogInstance* made = nullptr;
        if (c.placement == gcDoUIShowDialog::kParentDialog) {
            // A dialog placed under a parent is looked for in the parent's ring of children, where
            // it goes from 0 to 1, and not in the layer's own ring.
            ASSERT_EQ(parent->GetNumChildren(), childrenBefore + 1);
            made = gcUpdateRing::Last(parent->GetFirstChild());
            EXPECT_EQ(made->GetParentDialog(), parent);
        } else if (c.layer) {
            ASSERT_EQ(c.layer->GetNumUpdate(), before + 1);
            // New dialogs join at the end of the ring, so the last one is the one just made.
            made = gcUpdateRing::Last(c.layer->GetFirstUpdate());
        }
        if (made) {
            EXPECT_EQ(made->GetUI(), c.layer);
        }
        for (int s = 0; s < gcEventStackData::kNumTempObjects; ++s) {
            // True for at most one slot, and for none if keeping was not asked for or the slot is
            // 5 or -1. In the first case slot 3 expects the new dialog and slots 0, 1, 2 and 4 the
            // marker. With no layer the named slot expects the marker too; with no template it
            // expects null.
            const bool named = s == c.slot && c.options == 1;
            cBase* expect = marker;
            if (named && c.slotGetsNull) expect = nullptr;
            if (named && made) expect = made;
            EXPECT_EQ(after.m_pTempObjects[s], expect) << s;
        }
    }
}

TEST_F(gcUIDialogNodesTest, AParentSelectorNamingNothingOpensNothingAndLeavesTheSlot) {
    participants = {dialog};
    ShowDialogData d;
    d.options = 1;
    d.placement = gcDoUIShowDialog::kParentDialog;
    d.parent = InstanceSel(2);  // participant 2: none
    d.tempSlot = 1;
    auto* node = Node<gcDoUIShowDialog>(UIShowDialog(d));
    // Unlike the case without a template, where the slot is set to null, a parent that is not
    // found leaves the slot as it was.
    EvalInFrame(node, [&](const gcEventStackData& data) { EXPECT_EQ(data.m_pTempObjects[1], marker); });
    // Nor does the dialog fall back to the full-screen layer.
    EXPECT_EQ(gcUI::s_fullscreenUI.GetNumUpdate(), 0);
}

TEST_F(gcUIDialogNodesTest, OnlySixParameterExpressionsAreEvaluated) {
    ShowDialogData d;
    d.placement = gcDoUIShowDialog::kFullscreen;
    d.params = {scripttest::Mark(1), scripttest::Mark(2), scripttest::Mark(3), scripttest::Mark(4),
                scripttest::Mark(5), scripttest::Mark(6), scripttest::Mark(7), scripttest::Mark(8)};
    auto* node = Node<gcDoUIShowDialog>(UIShowDialog(d));
    ASSERT_NE(node, nullptr);
    // All eight expressions are read and kept, so the limit of six applies on evaluation and not
    // on reading.
    ASSERT_EQ(node->m_params.GetSize(), 8);
    // The list of marks is shared, so it is emptied just before the evaluation that is to be
    // checked.
    scripttest::Ran().clear();
    Eval(node);
    EXPECT_EQ(scripttest::Ran(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // The two surplus expressions are ignored and do not stop the dialog from opening.
    EXPECT_EQ(gcUI::s_fullscreenUI.GetNumUpdate(), 1);
}

// --- Hide -------------------------------------------------------------------------------------

TEST_F(gcUIDialogNodesTest, AVersionOneCloseRunsTheHandlersWithAnEmptyRecordAndTheRunningParameters) {
    // The dialog to close is the first participant and an entity the second, so the handler's
    // record shows whether both are passed on.
    gcUIDialogInstance* open = Open(Layer(0));
    ASSERT_NE(open, nullptr);
    gcEntity* other = MakeEntity(41);
    participants = {open, other};
    HideDialogData d;
    d.version = 1;
    d.dialog = InstanceSel(1);
    d.handlers = {UIHandler(Messages(), MsgSub(23), {SeeClose()})};
    auto* node = Node<gcDoUIHideDialog>(UIHideDialog(d));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->m_handlers.GetSize(), 1);
    ASSERT_NE(node->m_handlers.Get(0), nullptr);
    // The scene's data set cannot name the game's own message enumeration.
    node->m_handlers.Get(0)->m_message = gcStateInfo::GetSystemMessage(gcStateMessages::gcSystemMessage(23));
    // The running event carries 5 and 6. If the close handed that record to its handlers, the zero
    // checks below would fail.
    selecttest::Frame frame(participants, gcEventStackData(5.0f, 6.0f));
    EXPECT_EQ(node->Evaluate(), 0.0f);
    // The dialog has left the layer's update ring as soon as the action returns.
    EXPECT_EQ(Layer(0).GetNumUpdate(), 0);
    ASSERT_EQ(tSeeClose::s_seen.runs, 1);
    EXPECT_EQ(tSeeClose::s_seen.participants[0], open);
    EXPECT_EQ(tSeeClose::s_seen.participants[1], other) << "the running event's second participant";
    EXPECT_EQ(tSeeClose::s_seen.params[0], 0.0f);
    EXPECT_EQ(tSeeClose::s_seen.params[1], 0.0f);

    // Version 2 hands its parameter expressions over.
    gcUIDialogInstance* again = Open(Layer(0));
    participants = {again, other};
    d.version = 2;
    d.params = {Num(2.5f)};
    auto* v2 = Node<gcDoUIHideDialog>(UIHideDialog(d));
    ASSERT_EQ(v2->m_handlers.GetSize(), 1);
    v2->m_handlers.Get(0)->m_message = gcStateInfo::GetSystemMessage(gcStateMessages::gcSystemMessage(23));
    selecttest::Frame frame2(participants);
    v2->Evaluate();
    // The record is not reset between the two halves, so the second close brings the count from 1
    // to 2.
    ASSERT_EQ(tSeeClose::s_seen.runs, 2);
    EXPECT_EQ(tSeeClose::s_seen.params[0], 2.5f);
}

TEST_F(gcUIDialogNodesTest, CloseTargetsReachTheirLayers) {
    // Viewport 3 is switched off but still gets a dialog in its layer, to show that closing
    // everything passes over it.
    for (int v = 0; v < 4; ++v) gcViewport::Get(v)->SetActive(v != 3);
    // Puts exactly one dialog in each of the five layers. CloseEverything must empty the inactive
    // viewport too: the case after "everything" expects 1 there, and a leftover would make it 2.
    auto openAll = [&] {
        CloseEverything();
        for (int v = 0; v < 4; ++v) Open(Layer(v));
        Open(gcUI::s_fullscreenUI);
    };
    // Viewports 0 to 3 come first and the full-screen layer last, the same order as in each case's
    // expected list.
    auto openCounts = [&] {
        std::vector<int> n;
        for (int v = 0; v < 4; ++v) n.push_back(Layer(v).GetNumUpdate());
        n.push_back(gcUI::s_fullscreenUI.GetNumUpdate());
        return n;
    };
    struct Case {
        const char* what;
        int target;
        gcUI* current;
        std::vector<int> left;
    };
    // Each list holds what remains open: closing by viewport 2's camera turns {1, 1, 1, 1, 1} into
    // {1, 1, 0, 1, 1}.
    const Case cases[] = {
        {"current layer, none set", gcDoUIHideDialog::kCurrentLayer, nullptr, {1, 1, 1, 1, 1}},
        {"current layer", gcDoUIHideDialog::kCurrentLayer, &Layer(1), {1, 0, 1, 1, 1}},
        {"viewport 2's camera", gcDoUIHideDialog::kCameraLayer, nullptr, {1, 1, 0, 1, 1}},
        {"everything but the inactive viewport", gcDoUIHideDialog::kEverything, nullptr, {0, 0, 0, 1, 0}},
        {"an unknown target", 4, nullptr, {1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openAll();
        HideDialogData d;
        d.target = c.target;
        d.camera = CameraSel(4, EntitySel(0));  // viewport 2
        auto* node = Node<gcDoUIHideDialog>(UIHideDialog(d));
        // Set only around the evaluation and cleared at once, so that the next case opens its
        // dialogs with no current layer.
        gcUI::s_pCurrent = c.current;
        EXPECT_EQ(Eval(node), 0.0f);
        gcUI::s_pCurrent = nullptr;
        EXPECT_EQ(openCounts(), c.left);
    }
}

// --- System dialog ----------------------------------------------------------------------------

TEST_F(gcUIDialogNodesTest, TheSystemDialogClosesRefusesOrIsSetUpAndShown) {
    gcSystemUI& ui = gcSystemUI::s_instance;
    // Every node gets tag 0 for its title and 1 to 3 for its options, so the counters show which
    // texts were formed. The data is copied, so the caller's stays as it was.
    auto node = [&](SystemUIData d) {
        d.title = CountString(0);
        d.options = {CountString(1), CountString(2), CountString(3)};
        return Node<gcDoSystemUI>(SystemUI(d));
    };
    SystemUIData close;
    close.close = true;
    // Closing is the request that yields 1; a refused one and one that is shown both yield 0, so
    // those are told apart by the counters.
    EXPECT_EQ(Eval(node(close)), 1.0f);
    EXPECT_EQ(tCountString::s_gets[0], 0) << "closing forms no text";

    SystemUIData user16;
    user16.user = Num(16);
    EXPECT_EQ(Eval(node(user16)), 0.0f);
    EXPECT_FALSE(ui.IsShown() && tCountString::s_gets[0] > 0) << "refused: nothing set up";
    EXPECT_EQ(tCountString::s_gets[0], 0);

    SystemUIData busy;
    busy.user = Num(-1);
    // Marks the system dialog as busy without starting one, and is taken back right after the
    // evaluation so that the later steps are not refused.
    ui.SetRunning(true);
    EXPECT_EQ(Eval(node(busy)), 0.0f);
    ui.SetRunning(false);
    EXPECT_EQ(tCountString::s_gets[0], 0);

    // Type 2 with three options: set up with none, yet texts 2 and 3 are handed over.
    SystemUIData typed;
    typed.type = 2;
    typed.optionCount = 3;
    // The user number is cut off, not rounded: 3.7 becomes 3.
    typed.user = Num(3.7f);
    EXPECT_EQ(Eval(node(typed)), 0.0f);
    // The dialog is closed and waited for before its state is read; type, user and the shown flag
    // keep their values after that.
    ui.CloseDialog();
    ui.WaitForFinish();
    EXPECT_EQ(ui.GetUIType(), gcSystemUI::gcUIType(2));
    EXPECT_EQ(ui.GetUser(), 3);
    EXPECT_TRUE(ui.IsShown());
    EXPECT_EQ(tCountString::s_gets[0], 1);
    EXPECT_EQ(tCountString::s_gets[1], 1);
    EXPECT_EQ(tCountString::s_gets[2], 1);
    EXPECT_EQ(tCountString::s_gets[3], 1);

    // One option: only the first option text.
    SystemUIData one;
    one.optionCount = 1;
    Eval(node(one));
    ui.CloseDialog();
    ui.WaitForFinish();
    // The counters run on from the step above: the first option goes from 1 to 2, while the other
    // two stay at 1 because their texts are not formed.
    EXPECT_EQ(tCountString::s_gets[1], 2);
    EXPECT_EQ(tCountString::s_gets[2], 1);
    EXPECT_EQ(tCountString::s_gets[3], 1);
}

TEST_F(gcUIDialogNodesTest, OlderSystemDialogBlocksReadTheTypeAsABool) {
    for (uint32_t v : {2u, 5u}) {
        SystemUIData d;
        d.version = v;
        // The value 1 can be stored as a bool without loss, so the type read back is the same
        // number.
        d.type = 1;
        auto* node = Node<gcDoSystemUI>(SystemUI(d));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->m_nType, 1) << v;
        // Blocks of these two versions yield no user expression.
        EXPECT_TRUE(node->m_user.IsEmpty()) << v;
    }
}

// --- Viewports --------------------------------------------------------------------------------

TEST_F(gcUIDialogNodesTest, ConfigurationThreeGivesFourQuartersAtTheNextCopy) {
    auto* node = Node<gcDoViewportSetConfig>(ViewportSetConfig(gcDoViewportSetConfig::kSetConfig, 3));
    EXPECT_EQ(Eval(node), 1.0f);
    EXPECT_EQ(gcViewport::GetConfiguration(), gcViewport::kConfigSingle) << "only requested";
    // The action only stores the request; this copy applies it and lays out the viewports.
    gcViewport::CopyUpdateToDrawState();
    // The 640 by 480 buffer is halved both ways into parts of 320 by 240, numbered row by row:
    // viewport 1 starts at (320, 0), viewport 2 at (0, 240).
    const int quarters[4][2] = {{0, 0}, {320, 0}, {0, 240}, {320, 240}};
    for (int i = 0; i < 4; ++i) {
        const eViewport& v = gcViewport::Get(i)->GetCamera().GetUpdateCamera().GetViewport();
        EXPECT_TRUE(gcViewport::Get(i)->IsActive()) << i;
        EXPECT_EQ(v.x, quarters[i][0]) << i;
        EXPECT_EQ(v.y, quarters[i][1]) << i;
        EXPECT_EQ(v.width, 320) << i;
        EXPECT_EQ(v.height, 240) << i;
    }
}

TEST_F(gcUIDialogNodesTest, ViewportFourRendersIntoAnOffscreenTextureOnly) {
    auto* offscreen = Make<eOffscreenTexture>(60);
    auto* plain = Make<eTextureMap>(61);
    gcViewport* four = gcViewport::Get(4);
    ASSERT_TRUE(offscreen && plain);
    // The result is 1 in each of the three calls, also when the texture is turned down, so the
    // test has to look at the viewport and the texture.
    auto run = [&](int operation, const ObjRef& ref) {
        return Eval(Node<gcDoViewportSetConfig>(ViewportSetConfig(operation, 0, ref)));
    };
    const ObjRef plainRef = R<eTextureMap>(61), offscreenRef = R<eOffscreenTexture>(60);
    // The plain texture is tried first, while viewport 4 is still inactive, so that any activation
    // by it would show.
    EXPECT_EQ(run(gcDoViewportSetConfig::kSetOffscreen, plainRef), 1.0f);
    EXPECT_FALSE(four->IsActive());
    EXPECT_EQ(run(gcDoViewportSetConfig::kSetOffscreen, offscreenRef), 1.0f);
    EXPECT_TRUE(four->IsActive());
    // The texture points at the camera inside viewport 4, so clearing has to undo both sides: the
    // viewport's active state and this pointer.
    EXPECT_EQ(offscreen->GetCamera(), &four->GetCamera().GetUpdateCamera());
    EXPECT_EQ(run(gcDoViewportSetConfig::kClearOffscreen, offscreenRef), 1.0f);
    EXPECT_FALSE(four->IsActive());
    EXPECT_EQ(offscreen->GetCamera(), nullptr);
}

TEST_F(gcUIDialogNodesTest, ThreeDimensionalAndOrthographicSwitchesTakeViewportsZeroToFiveOnly) {
    auto run = [&](int operation, float viewport) {
        return Eval(Node<gcDoViewportSetConfig>(ViewportSetConfig(operation, 0, {}, Num(viewport))));
    };
    // The viewport number is cut off, not rounded: 2.9 means viewport 2, and viewport 3 is checked
    // to have stayed as it was.
    EXPECT_EQ(run(gcDoViewportSetConfig::kDisable3D, 2.9f), 1.0f);
    EXPECT_FALSE(gcViewport::Get(2)->IsEnabled3D());
    EXPECT_TRUE(gcViewport::Get(3)->IsEnabled3D());
    EXPECT_EQ(run(gcDoViewportSetConfig::kEnable3D, 2), 1.0f);
    EXPECT_TRUE(gcViewport::Get(2)->IsEnabled3D());
    // Viewport 5 is the highest number accepted, so this tests the upper end of the range.
    EXPECT_EQ(run(gcDoViewportSetConfig::kEnableOrtho, 5), 1.0f);
    EXPECT_TRUE(gcViewport::Get(5)->GetCamera().IsOrtho());
    EXPECT_EQ(run(gcDoViewportSetConfig::kDisableOrtho, 5), 1.0f);
    EXPECT_FALSE(gcViewport::Get(5)->GetCamera().IsOrtho());
    // Viewport 5 starts without a 3-D view; nothing outside 0 to 5 changes any of them.
    std::vector<bool> enabled;
    for (int i = 0; i < gcViewport::kNumViewports; ++i) enabled.push_back(gcViewport::Get(i)->IsEnabled3D());
    // The snapshot is compared with six entries, so this check also fails if the number of
    // viewports changes.
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, true, true, true, false}));
    // 6 is the first number past the end, -1 the first below the range, and 100 lies far outside.
    // The result is 1 even so, which is why the state of all viewports is compared afterwards.
    for (float outside : {6.0f, -1.0f, 100.0f}) {
        for (int op : {gcDoViewportSetConfig::kDisable3D, gcDoViewportSetConfig::kEnable3D,
                       gcDoViewportSetConfig::kEnableOrtho})
            EXPECT_EQ(run(op, outside), 1.0f) << outside;
        for (int i = 0; i < gcViewport::kNumViewports; ++i) {
            EXPECT_EQ(gcViewport::Get(i)->IsEnabled3D(), enabled[i]) << i;
            EXPECT_FALSE(gcViewport::Get(i)->GetCamera().IsOrtho()) << i;
        }
    }
    EXPECT_EQ(run(1, 0), 1.0f) << "an operation that does nothing";
    EXPECT_EQ(run(9, 0), 1.0f) << "nor one outside the table";
}

}  // namespace
}  // namespace uinodetest
