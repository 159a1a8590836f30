// The scene of the widget action tests: one dialog read from a written template and
// opened in the full-screen layer, holding a text box, a sprite, a list box, an edit
// box, a group of three, a spare group and two geom widgets; the objects the actions
// name (a message enumeration, a string table, a font style, a sprite, a material,
// an animation) live in the selection tests' data set.
#pragma once
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cManager.h"
#include "game/gcGameGlobals.h"
#include "platform/eConfigBase.h"
#include "platform/eVideoPlatform.h"
#include "render/eFontStyle.h"
#include "render/eMaterial.h"
#include "render/eSpriteSimple.h"
#include "script/gcStringTable.h"
#include "tests/script-nodes/NodeSceneFixture.h"
#include "tests/support/TestGeoms.h"
#include "tools/lib/UIEmbedWriter.h"
#include "tools/lib/StringSelectorWriter.h"
#include "tools/lib/UIPropertyWriter.h"
#include "tools/lib/UIWidgetNodeWriter.h"
#include "tools/lib/UIWriter.h"
#include "ui/gcUI.h"
#include "ui/gcUIAnimation.h"
#include "ui/gcUIEditBox.h"
#include "ui/gcUIGeomWidget.h"
#include "ui/gcUIListBox.h"
#include "ui/gcUITextBoxInstance.h"
#include "ui/gcViewport.h"

namespace uiwidgetnodes {

// What the runs of tWidgetSee saw: how many, the first participant, the first two
// numbers of the run's record.
struct SeenRun {
    int runs = 0;
    cBase* first = nullptr;
    // The participants are kept as plain pointers that own nothing: compare them with objects the
    // test still holds, and do not follow them after the dialog has been closed.
    cBase* second = nullptr;
    float params[2] = {};
    int textLength = -1;  // -1: no text
};

// An action that keeps what its run was given; it yields 1.
class tWidgetSee : public gcAction {
    cDECLARE_TYPE(tWidgetSee)
    explicit tWidgetSee(cBase* owner) : gcAction(owner) {}
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        // The record is just the action base, so nothing else is read here; the damage check comes
        // last so that it also covers what the base has read.
        return gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool) && !block.IsDamaged();
    }
    void AssignCopy(const cBase* source) override {
        if (const tWidgetSee* o = dcast<const tWidgetSee*>(source)) AssignAction(*o);
    }
    // Participants and text come from the event's parameters, the numbers from its stack data.
    // Outside an event there is no stack item, so the run is not counted and s_seen keeps its
    // former contents.
    float Evaluate() const override {
        const gcEvent::gcStack* s = gcEvent::gcStack::s_pCurStackItem;
        if (!s) return 1.0f;
        ++s_seen.runs;
        s_seen.first = s->m_pParams->m_pParticipants[0];
        s_seen.second = s->m_pParams->m_pParticipants[1];
        // The length excludes the terminator, so L"abc" gives 3 and an empty text gives 0, which
        // stays distinct from the -1 for a null text.
        s_seen.textLength = s->m_pParams->m_pText ? static_cast<int>(wcslen(s->m_pParams->m_pText)) : -1;
        for (int i = 0; i < 2; ++i) s_seen.params[i] = s->m_pStackData->m_fParams[i];
        return 1.0f;
    }
    // Static because the actions are created while a template is read and the tests hold no
    // pointer to them. The text box's handler and the template's handler therefore write to the
    // same record, and the later run overwrites all but the count.
    static SeenRun s_seen;
};
// Inline, so that several source files can include this header and still share one record.
inline SeenRun tWidgetSee::s_seen;
constexpr uint32_t kWidgetSee = 0x7E5A0D01u;

inline fixture::Node WidgetSee() {
    return [](fixture::DataFileWriter& w) {
        // Begin(1) pairs with the version 1 that tWidgetSee::Read passes to its block; change the
        // two together.
        w.Object(kWidgetSee).Begin(1);
        fixture::ActionBase(w);
        w.End();
    };
}

// Widget indices in the template (sub-handle salt 1).
enum WidgetIndex : int {
    // Digest walks from kText to kStaticGeom and dereferences each widget, so the numbers must
    // stay without gaps and each must name a widget in MainTree.
    kText = 1,
    kSprite = 2,
    kList = 3,
    kEdit = 4,
    kGroup = 5,
    kChildA = 6,
    kChildB = 7,
    kChildC = 8,
    kOther = 9,
    kGeom = 10,
    kStaticGeom = 11,
};
// The salt sits in the upper 16 bits and the index in the lower ones: Sub(kList) is 0x10003. An
// index above 0xFFFF would run into the salt.
constexpr uint32_t Sub(int index) { return (1u << 16) | static_cast<uint32_t>(index); }

// Objects of the data set, by test GUID.
enum ObjectNumber : unsigned int {
    // G() turns these numbers into GUIDs within one data set, so they must stay distinct.
    // ReadDialog also builds the dialog's name and its file name from them.
    kMessages = 50,
    kTable = 51,
    kStyle = 52,
    kSpriteObject = 53,
    kMaterial = 54,
    kAnimation = 55,
    kDynamicGeomTemplate = 56,
    kStaticGeomTemplate = 57,
    kDialogTemplate = 60,
    kOtherTemplate = 61,
};

// SetUp swaps the engine's global state for the fixture's own, fills the data set and reads the
// templates once. Restore then reopens the dialog before each probe, and Digest condenses its
// state so that two moments can be compared. TearDown puts back what SetUp replaced.
class WidgetNodeScene : public nodetest::NodeSceneTest {
protected:
    using WidgetData = fixture::WidgetData;
    using UIWidgetRef = fixture::UIWidgetRef;

    void SetUp() override {
        NodeSceneTest::SetUp();
        // The pointer is not kept: the object is reached through gcGameGlobals::s_pInstance, which
        // is also what TearDown deletes.
        new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
        // Dialog instances are made in a pool that is a member of this fixture, so this has to be
        // set before the first dialog is opened and cleared before the fixture goes away.
        gcUITemplate::s_pDynamicInstancePool = &instances;
        savedCurrent = gcUI::s_pCurrent;
        gcUI::s_pCurrent = nullptr;
        savedConfig = eConfigBase::s_pInstance;
        eConfigBase::s_pInstance = &config;
        savedUpdate = eConfigBase::s_updateTime;
        eConfigBase::s_updateTime = cTimeValue(20);
        fbWidth = eVideoPlatform::s_nFBWidth;
        fbHeight = eVideoPlatform::s_nFBHeight;
        eVideoPlatform::s_nFBWidth = 640;
        eVideoPlatform::s_nFBHeight = 480;
        // No real buffer is -1 wide or high, so a size remembered from an earlier test cannot pass
        // for the present 640 by 480.
        gcViewport::s_nPrevBufferWidth = gcViewport::s_nPrevBufferHeight = -1;
        // A failed assertion leaves SetUp at once. TearDown still runs then, with the template and
        // dialog pointers below still null.
        ASSERT_TRUE(gcViewport::Initialize());
        // The origin lies in the middle of the screen: x runs from -320 to 320 and y from -240 to
        // 240, matching the buffer size set above.
        gcUI::s_fullscreenUI.SetViewport(eRect(-320.0f, -240.0f, 640.0f, 480.0f));

        // The enumeration must exist before MainTree and ReadDialog run, since both ask it for
        // sub-handles. Entry 0 is answered by the text box and entry 1 by the template; entry 2
        // has no handler in this scene.
        messages = MakeEnum(kMessages, 3);
        table = Make<gcStringTable>(kTable);
        table->SetSize(4);
        table->Set(0, L"zero");
        table->Set(1, L"one");
        table->Set(2, L"two");
        // At 200 characters this is longer than the text box's buffer of 64 and its parameter
        // buffers of 32, which gives the tests an overlong text.
        table->Set(3, std::wstring(200, L'x').c_str());
        style = Make<eFontStyle>(kStyle);
        sprite = Created<eSpriteSimple>(kSpriteObject);
        material = Make<eMaterial>(kMaterial);
        animation = Make<gcUIAnimation>(kAnimation);
        // The geom templates are made before the dialog is read, because its two geom widgets
        // refer to them.
        Created<tDynamicGeomTemplate>(kDynamicGeomTemplate);
        Created<tStaticGeomTemplate>(kStaticGeomTemplate);
        dialogTemplate = ReadDialog(kDialogTemplate, MainTree());
        // "Lone" has index 1 and so the same sub-handle as the text box of the main template; the
        // two differ only by the template they belong to.
        otherTemplate = ReadDialog(kOtherTemplate, {W(fixture::ui_id::kGroup, "Lone", 1)});
        tWidgetSee::s_seen = SeenRun();
        // Comes last because it opens the dialog from the template read above.
        Restore();
    }
    void TearDown() override {
        // The dialogs go first, while the viewports, the instance pool and the globals they use
        // still exist. The base class comes last because the data set it tears down holds the
        // templates.
        CloseEverything();
        gcViewport::UninitializeViewports();
        // A test may have requested or applied another configuration; both values are static and
        // would carry over into the next test.
        gcViewport::s_curConfig = gcViewport::s_nextConfig = gcViewport::kConfigSingle;
        gcViewport::s_nPrevBufferWidth = gcViewport::s_nPrevBufferHeight = -1;
        eVideoPlatform::s_nFBWidth = fbWidth;
        eVideoPlatform::s_nFBHeight = fbHeight;
        eConfigBase::s_updateTime = savedUpdate;
        eConfigBase::s_pInstance = savedConfig;
        gcUI::s_pCurrent = savedCurrent;
        gcUITemplate::s_pDynamicInstancePool = nullptr;
        delete gcGameGlobals::s_pInstance;
        NodeSceneTest::TearDown();
    }

    // Closes the dialogs of all layers, lets each layer work through its draw list commands, and
    // only then frees the destroyed instances. The faders are reset as well, since Digest reads
    // whether they are active. A viewport that does not exist is skipped.
    static void CloseEverything() {
        gcViewport::CloseAllDialogs(true);
        gcUI::s_fullscreenUI.CloseAllDialogs(true);
        for (int i = 0; i < gcViewport::kNumViewports; ++i)
            if (gcViewport* v = gcViewport::Get(i)) {
                v->GetUI().HandleDrawListCmds();
                v->GetUI().GetScreenFader().Reset();
                v->GetUI().GetLetterboxFader().Reset();
            }
        gcUI::s_fullscreenUI.HandleDrawListCmds();
        gcUI::s_fullscreenUI.GetScreenFader().Reset();
        gcUI::s_fullscreenUI.GetLetterboxFader().Reset();
        gcUI::FreeAllDestroyed();
    }

    // Every probe starts from a freshly opened dialog and still faders; the
    // participants are the dialog, the text box, the group and the edit box.
    void Restore() override {
        // The old dialog dies here, so pointers to it or its widgets must be fetched again after
        // each Restore.
        CloseEverything();
        gcEventParams params;
        dialog = gcUI::s_fullscreenUI.OpenDialog(dialogTemplate, nullptr, nullptr, params, gcEventStackData());
        ASSERT_NE(dialog, nullptr);
        edit()->AppendString(L"abc");
        // Position 3 is just behind the "c" of "abc", so text and cursor start the same in each
        // probe.
        edit()->SetCursorPos(3);
        // The order matters to ByParticipant: 1 is the dialog, 2 the text box, 3 the group and 4
        // the edit box.
        participants = {dialog, text(), At(kGroup), edit()};
    }

    // Everything the actions here change, as one number.
    double Digest() override {
        // Without an open dialog there is nothing to walk, for instance when SetUp stopped early.
        if (!dialog) return 0.0;
        std::string s;
        // std::to_string writes six decimals, so 3 becomes "3.000000," and a change below a
        // millionth does not show. The comma keeps neighbouring numbers apart.
        auto add = [&](double v) { s += std::to_string(v) + ","; };
        auto addText = [&](const wchar_t* t) {
            // Each character is folded to one letter: 'a' is 97, 97 % 26 is 19, which gives 't'.
            // Characters 26 apart look alike, and null and empty text both add just ";".
            for (; t && *t; ++t) s += static_cast<char>('a' + (*t % 26));
            s += ";";
        };
        gcUITextBoxInstance* box = text();
        addText(box->GetText());
        for (int i = 0; i < box->GetNumParamStrings(); ++i) addText(box->GetParamString(i));
        for (int i = 0; i < gcUITextBoxInstance::kNumColors; ++i) add(box->GetTextColor(i).GetARGB());
        // Only whether a style is set is added, not its address, so exchanging one style for
        // another does not change the digest.
        add(box->GetFontStyle().Get() != nullptr);
        for (int i = 0; i < box->GetNumTextSprites(); ++i) add(box->GetTextSprite(i).Get() != nullptr);
        add(At(kSprite)->GetSprite() != nullptr);
        // A list without a source gives -1, which keeps it apart from a source with 0 items.
        add(list()->GetSource() ? list()->GetSource()->GetNumItems() : -1);
        add(list()->GetSource() ? list()->GetSource()->GetSelected() : -1);
        addText(edit()->GetText());
        add(edit()->GetCursorPos());
        for (int i = kText; i <= kStaticGeom; ++i) {
            gcUIWidgetInstance* w = At(i);
            add(w->m_nPivotOrigin);
            for (int axis = 0; axis < 2; ++axis) {
                // One is added to the anchor's index so that an anchor with index 0 gives 1 and
                // differs from having no anchor, which gives 0.
                add(w->GetAnchor(axis) ? 1 + w->GetAnchor(axis)->GetHandle().GetIndex() : 0);
                add(w->m_ownEdges[axis]);
                add(w->m_targetEdges[axis]);
            }
        }
        // If the widget holds no dynamic geom, these four numbers are left out rather than
        // replaced by zeros.
        if (const eDynamicGeom* g = dcast<eDynamicGeom*>(geom()->GetGeom()))
            for (int i = 0; i < 4; ++i) add(g->GetMaterialVariableTargets()[i]);
        add(gcUI::s_fullscreenUI.GetScreenFader().IsActive());
        add(gcUI::s_fullscreenUI.GetLetterboxFader().IsActive());
        add(dialog->GetAnimationHandler().IsPlaying(dialog, -1));
        // The remainder is small enough for a double to hold exactly. std::hash promises equal
        // results only within one run of the program, so never store a digest or compare it with a
        // written constant.
        return static_cast<double>(std::hash<std::string>{}(s) % 1000000007u);
    }

    // The main template: root group "Main" holding the widgets of WidgetIndex; the
    // text box answers message 0 with 7.5, the template message 1 with 4.
    std::vector<WidgetData> MainTree() {
        WidgetData textBox = W(fixture::ui_id::kTextBox, "Text", kText);
        textBox.bufferLength = 64;
        textBox.paramCount = 2;
        // One length for each of the two parameter strings; keep the list in step with paramCount.
        textBox.paramLengths = {32, 32};
        // Two empty references give the box two sprite slots to fill, and Digest reports for each
        // whether it is set.
        textBox.textSprites = {fixture::ObjRef{}, fixture::ObjRef{}};
        textBox.handlers.push_back(fixture::UIHandler(R<cEnumeration>(kMessages), MessageSub(0),
                                                      {WidgetSee(), fixture::Return(fixture::Num(7.5f))}));
        WidgetData listBox = W(fixture::ui_id::kListBox, "List", kList);
        listBox.listSource = fixture::GenericSubscriber(8);
        WidgetData editBox = W(fixture::ui_id::kEditBox, "Edit", kEdit);
        editBox.bufferLength = 64;
        // A, B and C are nested in the group, yet At finds them through the dialog like the
        // others, so an index must be unique in the whole tree and not just among siblings.
        return {textBox,
                W(fixture::ui_id::kSprite, "Sprite", kSprite),
                listBox,
                editBox,
                W(fixture::ui_id::kGroup, "Group", kGroup,
                  {W(fixture::ui_id::kGroup, "A", kChildA), W(fixture::ui_id::kGroup, "B", kChildB), W(fixture::ui_id::kGroup, "C", kChildC)}),
                W(fixture::ui_id::kGroup, "Other", kOther),
                fixture::GeomWidget(W(0, "Geom", kGeom), R<tDynamicGeomTemplate>(kDynamicGeomTemplate)),
                fixture::GeomWidget(W(0, "Static", kStaticGeom), R<tStaticGeomTemplate>(kStaticGeomTemplate))};
    }

    static WidgetData W(uint32_t kind, const char* name, int index, std::vector<WidgetData> children = {}) {
        WidgetData d;
        d.kind = kind;
        d.name = name;
        d.sub = Sub(index);
        d.children = std::move(children);
        return d;
    }

    // A dialog template in the data set, read from its written file.
    gcUIDialog* ReadDialog(unsigned int n, std::vector<WidgetData> children) {
        fixture::DialogData d;
        d.base.name = "Widgets" + std::to_string(n);
        d.base.root.kind = fixture::ui_id::kGroup;
        d.base.root.name = "Main";
        // The root takes the reserved root handle instead of a Sub() value, which leaves the
        // indices to its descendants.
        d.base.root.sub = fixture::ui_id::kRootHandle;
        d.base.root.children = std::move(children);
        // Added to each template made here, so a dialog opened from otherTemplate answers message
        // 1 with 4 as well.
        d.base.handlers.push_back(
            fixture::UIHandler(R<cEnumeration>(kMessages), MessageSub(1), {WidgetSee(), fixture::Return(fixture::Num(4.0f))}));
        fixture::DataFileWriter w;
        fixture::WriteDialog(w, d);
        // Made in the pool the reads resolve through, kept in the data set's group.
        cGroup* group = set->FindGroup(gcUIDialog::Type());
        auto* t = static_cast<gcUIDialog*>(gcUIDialog::New(&pool, group));
        EXPECT_TRUE(group && group->AddObject(t, G(n), false, false));
        const std::string file = "widgets" + std::to_string(n) + ".ui";
        disc.Write(file, w.Finish());
        cFile f;
        // Read is skipped if the file does not open. The failure is only recorded, and the caller
        // still gets the unread template.
        EXPECT_TRUE(f.Open(file.c_str()) && t->Read(f, &pool));
        t->SetFlags(cObject::kLoaded);
        return t;
    }

    // An object of a class the data set keeps under its parent's group.
    template <typename T>
    T* Created(unsigned int n) {
        auto* object = static_cast<T*>(set->CreateObject(T::Type(), G(n), false, 0, false));
        EXPECT_NE(object, nullptr);
        // EXPECT_NE does not stop the function, so a null object has to be guarded against here;
        // it is then returned as null.
        if (object) object->SetFlags(cObject::kLoaded);
        return object;
    }

    uint32_t MessageSub(int entry) const { return messages->Get(entry).GetSubHandle().GetValue(); }
    fixture::EntrySel Message(int entry) const {
        return fixture::EntrySel{1, 0, R<cEnumeration>(kMessages), MessageSub(entry)};
    }
    fixture::StringRef TableString(int i) const {
        return {R<gcStringTable>(kTable), table->GetStringHandle(i).GetSubHandle().GetValue()};
    }
    // A string value naming the table's string i.
    fixture::Node TextOf(int i) const { return fixture::StringTableValueV2(TableString(i)); }

    // Widget selectors: by participant, or by name in the dialog (participant 1).
    static UIWidgetRef ByParticipant(int participant) {
        UIWidgetRef r;
        r.primary = participant;
        return r;
    }
    // The template reference is fixed to the main dialog, so this cannot name the widget of
    // otherTemplate.
    UIWidgetRef Named(int index) const {
        UIWidgetRef r;
        r.primary = 7;
        r.widgetTemplate = R<gcUIDialog>(kDialogTemplate);
        r.widgetSub = Sub(index);
        return r;
    }

    gcUIWidgetInstance* At(int index) const { return dialog->GetWidget(cSubHandleT<gcUIWidget>(Sub(index))); }
    // This cast and those below give null if the widget is of another class. Restore and Digest
    // use several of the results unchecked, so the kinds in MainTree must agree with the casts.
    gcUITextBoxInstance* text() const { return dcast<gcUITextBoxInstance*>(At(kText)); }
    gcUIListBoxInstance* list() const { return dcast<gcUIListBoxInstance*>(At(kList)); }
    gcUIEditBoxInstance* edit() const { return dcast<gcUIEditBoxInstance*>(At(kEdit)); }
    gcUIGeomWidgetInstance* geom() const { return dcast<gcUIGeomWidgetInstance*>(At(kGeom)); }
    // Building a std::wstring from a null pointer is undefined, so null becomes a visible marker
    // text that also differs from an empty string.
    static std::wstring Str(const wchar_t* t) { return t ? std::wstring(t) : std::wstring(L"<null>"); }

    // Both pools are members and so outlive TearDown, which still deletes the globals and closes
    // the dialogs made in them.
    cDynamicMemPool globalsPool{"WidgetNodeGlobals", 1u << 18, 0, 1.0f};
    cDynamicMemPool instances{"WidgetNodeInstances", 1u << 21, cMemAllocator::kTolerateFailure, 1.0f};
    eConfigBase config{nullptr};
    eConfigBase* savedConfig = nullptr;
    cTimeValue savedUpdate;
    gcUI* savedCurrent = nullptr;
    int fbWidth = 0, fbHeight = 0;
    cEnumeration* messages = nullptr;
    gcStringTable* table = nullptr;
    eFontStyle* style = nullptr;
    eSpriteSimple* sprite = nullptr;
    eMaterial* material = nullptr;
    gcUIAnimation* animation = nullptr;
    gcUIDialog* dialogTemplate = nullptr;
    gcUIDialog* otherTemplate = nullptr;
    // Replaced by each Restore; the layer that opened it closes it, so it is not deleted here.
    gcUIDialogInstance* dialog = nullptr;
};

}  // namespace uiwidgetnodes
