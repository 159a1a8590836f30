// The value tests' scene: one dialog opened in the full-screen layer from a written
// template that holds a widget of every kind the values read (sprite, check box, text
// box, list box, a group with a child, template widgets with and without a nested
// template, a scroll box), a timer set, a time-since set and a variable set, with a handler that
// counts each timer's firing.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cManager.h"
#include "game/gcGameGlobals.h"
#include "platform/eConfigBase.h"
#include "platform/eVideoPlatform.h"
#include "tests/script-nodes/NodeSceneFixture.h"
#include "tools/lib/NamedSetWriter.h"
#include "tools/lib/UIEmbedWriter.h"
#include "tools/lib/UIPropertyWriter.h"
#include "tools/lib/UIValueNodeWriter.h"
#include "tools/lib/UIWriter.h"
#include "ui/gcUI.h"
#include "ui/gcUIListBox.h"
#include "ui/gcUISprite.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcUITextBoxInstance.h"
#include "ui/gcViewport.h"

namespace uivaluetest {

// An action that counts its runs under its tag and yields 1.
class tCountRun : public gcAction {
    cDECLARE_TYPE(tCountRun)
    explicit tCountRun(cBase* owner) : gcAction(owner) {}
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
        block.Read(m_nTag);
        return !block.IsDamaged();
    }
    void AssignCopy(const cBase* source) override {
        if (const tCountRun* o = dcast<const tCountRun*>(source)) {
            AssignAction(*o);
            m_nTag = o->m_nTag;
        }
    }
    float Evaluate() const override {
        if (m_nTag >= 0 && m_nTag < 4) ++s_runs[m_nTag];
        return 1.0f;
    }
    int m_nTag = 0;
    static int s_runs[4];
};
constexpr uint32_t kCountRun = 0x7E91B001u;

inline fixture::Node CountRun(int tag) {
    return [=](fixture::DataFileWriter& w) {
        w.Object(kCountRun).Begin(1);
        fixture::ActionBase(w);
        w.S32(tag);
        w.End();
    };
}

using namespace fixture;

class UIValueTest : public nodetest::NodeSceneTest {
protected:
    // Sub-handles of the dialog's widgets.
    enum : int { kSprite = 1, kCheck = 2, kText = 3, kList = 4, kGroup = 5, kChild = 6, kHost = 7, kEmptyHost = 8, kScroll = 9 };
    static uint32_t Sub(int index) { return (1u << 16) | static_cast<uint32_t>(index); }

    void SetUp() override {
        NodeSceneTest::SetUp();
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
        gcViewport::s_nPrevBufferWidth = gcViewport::s_nPrevBufferHeight = -1;
        ASSERT_TRUE(gcViewport::Initialize());
        gcUI::s_fullscreenUI.SetViewport(eRect(-320.0f, -240.0f, 640.0f, 480.0f));
        for (int& n : tCountRun::s_runs) n = 0;

        timers = MakeEnum(1, 2);
        clocks = MakeEnum(2, 2);
        vars = MakeEnum(3, 2);
        props = MakeEnum(4, 2);
        stray = MakeEnum(5, 1);
        inner = ReadTemplate(InnerData(), false);
        dialogTemplate = static_cast<gcUIDialog*>(ReadTemplate(DialogTemplate(), true));
        ASSERT_NE(dialogTemplate, nullptr);
        dialog = Open();
        ASSERT_NE(dialog, nullptr);
        participants = {dialog};
    }
    void TearDown() override {
        CloseEverything();
        gcViewport::UninitializeViewports();
        gcViewport::s_nPrevBufferWidth = gcViewport::s_nPrevBufferHeight = -1;
        eVideoPlatform::s_nFBWidth = fbWidth;
        eVideoPlatform::s_nFBHeight = fbHeight;
        eConfigBase::s_pInstance = savedConfig;
        gcUI::s_pCurrent = savedCurrent;
        gcUITemplate::s_pDynamicInstancePool = nullptr;
        delete gcGameGlobals::s_pInstance;
        NodeSceneTest::TearDown();
    }

    static void CloseEverything() {
        gcViewport::CloseAllDialogs(true);
        gcUI::s_fullscreenUI.CloseAllDialogs(true);
        for (int i = 0; i < gcViewport::kNumViewports; ++i)
            if (gcViewport* v = gcViewport::Get(i)) v->GetUI().HandleDrawListCmds();
        gcUI::s_fullscreenUI.HandleDrawListCmds();
    }

    static ObjRef Ref(const cObject* o) { return {o->GetType()->GetTypeId(), o->GetGUID().a, o->GetGUID().b}; }
    static uint32_t EntrySub(const cEnumeration* e, int i) { return e->GetEntry(i)->GetHandle().GetValue(); }
    static EntrySel Entry(const cEnumeration* e, int i) { return {1, 0, Ref(e), EntrySub(e, i)}; }

    static WidgetData W(uint32_t kind, const char* name, int index, std::vector<WidgetData> children = {}) {
        WidgetData d;
        d.kind = kind;
        d.name = name;
        d.sub = Sub(index);
        d.children = std::move(children);
        return d;
    }
    // The nested template: a variable set of two and a property over its first entry.
    TemplateData InnerData() const {
        TemplateData d;
        d.name = "Inner";
        d.root = W(ui_id::kGroup, "InnerMain", 0);
        d.root.sub = ui_id::kRootHandle;
        d.variableSets = {FloatSet(Ref(vars), {3.5f, 0.0f})};
        d.properties = {PropVariable({Ref(props), EntrySub(props, 0)}, {Ref(vars), EntrySub(vars, 0)})};
        return d;
    }
    // The dialog's template: the widgets, the three sets, a handler per timer entry.
    TemplateData DialogTemplate() const {
        WidgetData sprite = W(ui_id::kSprite, "Sprite", kSprite);
        sprite.position = {10.0f, 4.0f, 20.0f};
        sprite.size = {30.0f, 16.0f};
        sprite.flags = 3 | gcUIWidget::kWantsMouse;
        WidgetData check = W(ui_id::kCheckBox, "Check", kCheck);
        check.size = {8.0f, 8.0f};
        WidgetData text = W(ui_id::kTextBox, "Text", kText);
        text.paramCount = 3;
        text.bufferLength = 32;
        text.minSize = {40.0f, 12.0f};
        text.maxSize = {200.0f, 50.0f};
        WidgetData list = W(ui_id::kListBox, "List", kList);
        list.listSource = GenericSubscriber(4);
        WidgetData child = W(ui_id::kSprite, "Child", kChild);
        child.position = {2.0f, 0.0f, 3.0f};
        child.size = {6.0f, 6.0f};
        child.pivotOrigin = 1;
        WidgetData group = W(ui_id::kGroup, "Group", kGroup, {child});
        group.position = {-50.0f, 0.0f, 40.0f};
        group.pivotOrigin = 0;
        WidgetData host = TemplateWidget(W(0, "Host", kHost), Ref(inner));
        host.handlers.push_back(UIHandler(Ref(props), EntrySub(props, 0), {CountRun(2)}));
        WidgetData emptyHost = TemplateWidget(W(0, "EmptyHost", kEmptyHost), ObjRef{});
        WidgetData scroll = W(ui_id::kScrollBox, "Scroll", kScroll);
        scroll.canvas = {100.0f, 80.0f};
        TemplateData d;
        d.name = "Values";
        d.root = W(ui_id::kGroup, "Main", 0, {sprite, check, text, list, group, host, emptyHost, scroll});
        d.root.sub = ui_id::kRootHandle;
        d.timerSets = {Ref(timers)};
        d.timeSinceSets = {Ref(clocks)};
        d.variableSets = {FloatSet(Ref(vars), {1.5f, 2.5f})};
        d.handlers = {UIHandler(Ref(timers), EntrySub(timers, 0), {CountRun(0)}),
                      UIHandler(Ref(timers), EntrySub(timers, 1), {CountRun(1)})};
        return d;
    }

    gcUITemplate* ReadTemplate(const TemplateData& base, bool asDialog) {
        if (asDialog) {
            DialogData d;
            d.base = base;
            return ReadDialog(d);
        }
        DataFileWriter w;
        WriteTemplate(w, base);
        return Load(w, gcUITemplate::Type(), base.name);
    }
    gcUIDialog* ReadDialog(const DialogData& d) {
        DataFileWriter w;
        WriteDialog(w, d);
        return static_cast<gcUIDialog*>(Load(w, gcUIDialog::Type(), d.base.name));
    }
    // A template of the data set (so that records find it) read from what was written.
    gcUITemplate* Load(DataFileWriter& w, const cType* type, const std::string& name) {
        const cGUID guid(0x7E91B100u, ++templates);
        // Made in the pool whose factory is the data set, so that its own records resolve.
        cGroup* group = set->FindGroup(type);
        EXPECT_NE(group, nullptr);
        if (!group) return nullptr;
        auto* t = static_cast<gcUITemplate*>(type->New(&pool, group));
        EXPECT_TRUE(group->AddObject(t, guid, false, false));
        const std::string file = name + std::to_string(templates) + ".ui";
        disc.Write(file, w.Finish());
        cFile f;
        EXPECT_TRUE(f.Open(file.c_str()) && t->Read(f, &pool));
        t->SetFlags(cObject::kLoaded);
        return t;
    }
    gcUIDialogInstance* Open() {
        gcEventParams params;
        return gcUI::s_fullscreenUI.OpenDialog(dialogTemplate, nullptr, nullptr, params, gcEventStackData());
    }
    gcUIWidgetInstance* Widget(int index) const {
        return dialog->GetWidget(cSubHandleT<gcUIWidget>(Sub(index)));
    }
    template <typename T>
    T* WidgetAs(int index) const {
        return dcast<T*>(Widget(index));
    }

    // The node read from its writer's record, evaluated and set in a frame whose
    // first participant is `who`.
    template <typename T = gcLValue>
    T* Read(const fixture::Node& record) {
        bool ok = false;
        T* node = Node<T>(record, &ok);
        EXPECT_TRUE(ok);
        return node;
    }
    // Reads a record into the node already there, as a reader reuses a node of the
    // same type.
    template <typename T>
    void ReadAgain(T* node, const fixture::Node& record) {
        disc.Write("again.dat", RecordFile(record));
        cFile file;
        ASSERT_TRUE(file.Open("again.dat"));
        cBase* object = node;
        {
            cReadBlock outer(file, 1);
            ASSERT_TRUE(outer.CreateBase(&pool, nullptr, object, T::Type()));
            ASSERT_EQ(object, node);
            EXPECT_TRUE(object->Read(file, &pool));
            outer.Skip();
        }
        file.Close(true);
    }
    float Get(const gcExpression* node, cBase* who) {
        participants = {who};
        return Eval(node);
    }
    void Put(gcLValue* node, cBase* who, float value) {
        participants = {who};
        SetValue(node, value);
    }
    // The widget selection of the widget itself as the first participant.
    static ValueWidget Self() { return ValueWidget{}; }
    // A named widget of the dialog's template, found in the first participant.
    ValueWidget Named(int index) const {
        ValueWidget v;
        v.primary = 7;
        v.widgetTemplate = Ref(dialogTemplate);
        v.widgetSub = Sub(index);
        return v;
    }

    cDynamicMemPool globalsPool{"UIValueGlobals", 1u << 18, 0, 1.0f};
    cDynamicMemPool instances{"UIValueInstances", 1u << 21, cMemAllocator::kTolerateFailure, 1.0f};
    eConfigBase config{nullptr};
    eConfigBase* savedConfig = nullptr;
    gcUI* savedCurrent = nullptr;
    int fbWidth = 0, fbHeight = 0;
    // Templates made so far; the data set deletes them.
    unsigned int templates = 0;
    cEnumeration* timers = nullptr;
    cEnumeration* clocks = nullptr;
    cEnumeration* vars = nullptr;
    cEnumeration* props = nullptr;
    cEnumeration* stray = nullptr;
    gcUITemplate* inner = nullptr;
    gcUIDialog* dialogTemplate = nullptr;
    gcUIDialogInstance* dialog = nullptr;
};

}  // namespace uivaluetest
