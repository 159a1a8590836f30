// Widget actions: a Set Text whose widget is named in the dialog it runs for (the
// dialog is the event's first participant), taking a table string into a text box
// with its own buffer; once with the same string every time (the compare finds no
// change) and once alternating between two strings (a copy and a dirty mark each
// time). A Send Message to a widget whose handler returns a number, for scale. No
// peer library: nanoseconds per Evaluate.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/NodeRecord.h"
#include "core/cFile.h"
#include "game/gcGameGlobals.h"
#include "script-nodes/ui/gcUIWidgetBehaviourNodes.h"
#include "script-nodes/ui/gcUIWidgetContentNodes.h"
#include "script/gcStringTable.h"
#include "tools/lib/UIWidgetNodeWriter.h"
#include "tools/lib/UIWriter.h"
#include "ui/gcUI.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcUITextBoxInstance.h"

namespace {

using namespace fixture;

// Sets up a small dialog by writing it to a disc fixture, reading it back and opening it on the
// full-screen interface, then times nodes that act on its text box. The fixture's constructor
// builds everything, Ready evaluates the nodes once to prove that they work, and only then does a
// benchmark loop over Evaluate inside a NodeBenchRun of its own. The fixture points static
// interface state at its own members, so its destructor has to close the dialog and undo that
// before the members go.
constexpr uint32_t kGuid = 0xBE4D0000u;
// The template writes this handle, the nodes name it and Ready looks it up, so all three must use
// the same value.
constexpr uint32_t kTextSub = (1u << 16) | 1u;

struct WidgetActions {
    WidgetActions() {
        // No member keeps this object; the destructor reaches it through
        // gcGameGlobals::s_pInstance.
        new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
        gcUITemplate::s_pDynamicInstancePool = &instances;
        gcUI::s_pCurrent = nullptr;
        gcUI::s_fullscreenUI.SetViewport(eRect(-320.0f, -240.0f, 640.0f, 480.0f));
        // The number given to Add has to match the one in Ref: 1 for the messages, 2 for the
        // table, 3 for the dialog, under the kGuid the scene was made with.
        messages = scene.Add<cEnumeration>(1);
        messages->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        table = scene.Add<gcStringTable>(2);
        table->SetSize(2);
        table->Set(0, L"The first string of the table");
        table->Set(1, L"And the second one");

        DialogData d;
        d.base.root.kind = ui_id::kGroup;
        d.base.root.name = "Main";
        d.base.root.sub = ui_id::kRootHandle;
        WidgetData text;
        text.kind = ui_id::kTextBox;
        text.name = "Text";
        text.sub = kTextSub;
        text.bufferLength = 64;
        // The handler's 2 is the number Ready expects back from the Send Message.
        text.handlers.push_back(UIHandler(Ref<cEnumeration>(1), messages->Get(0).GetSubHandle().GetValue(),
                                          {Return(Num(2))}));
        d.base.root.children = {text};
        DataFileWriter w;
        WriteDialog(w, d);
        scene.disc.Write("dialog.ui", w.Finish());
        dialog = scene.Add<gcUIDialog>(3);
        cFile f;
        // A constructor returns nothing, so a dialog file that cannot be opened is left unread
        // here and it is up to Ready to stop the run.
        if (f.Open("dialog.ui")) dialog->Read(f, &scene.pool);
        gcEventParams params;
        instance = gcUI::s_fullscreenUI.OpenDialog(dialog, nullptr, nullptr, params, gcEventStackData());
        scene.params.m_pParticipants[0] = instance;

        UIWidgetRef named;
        named.primary = 7;
        named.widgetTemplate = Ref<gcUIDialog>(3);
        named.widgetSub = kTextSub;
        for (int i = 0; i < 2; ++i) {
            SetTextData s;
            s.widget = named;
            s.string = {Ref<gcStringTable>(2), table->GetStringHandle(i).GetSubHandle().GetValue()};
            setText[i] = scene.Read<gcDoUISetText>(UISetText(s));
        }
        SendMessageData m;
        m.widget = named;
        m.message = EntrySel{1, 0, Ref<cEnumeration>(1), messages->Get(0).GetSubHandle().GetValue()};
        send = scene.Read<gcDoUISendMessage>(UISendMessage(m));
    }
    ~WidgetActions() {
        // Draw-list commands and destroyed instances are worked off while the instance pool is
        // still set, and only then is its pointer cleared. The pools are members, so they outlive
        // this whole body.
        gcUI::s_fullscreenUI.CloseAllDialogs(true);
        gcUI::s_fullscreenUI.HandleDrawListCmds();
        gcUI::FreeAllDestroyed();
        gcUITemplate::s_pDynamicInstancePool = nullptr;
        delete gcGameGlobals::s_pInstance;
    }
    template <typename T>
    static ObjRef Ref(unsigned int n) {
        return {T::Type()->GetTypeId(), kGuid, n};
    }
    // Whether the nodes read and act on the named widget.
    bool Ready() {
        if (!instance || !setText[0] || !setText[1] || !send) return false;
        NodeBenchRun run(scene);
        // Leaves the second string in the box, which both Set Text benchmarks build on: setText[0]
        // then meets a different text on its first timed call.
        if (setText[1]->Evaluate() != 1.0f) return false;
        // dcast gives null for a widget of another type, so box is tested before its text is read.
        const auto* box = dcast<gcUITextBoxInstance*>(instance->GetWidget(cSubHandleT<gcUIWidget>(kTextSub)));
        return box && std::wstring(box->GetText()) == L"And the second one" && send->Evaluate() == 2.0f;
    }

    // Members are destroyed in reverse order, so both pools go after the scene. The raw pointers
    // below own nothing; the destructor does not delete them.
    cDynamicMemPool globalsPool{"BenchWidgetGlobals", 1u << 18, 0, 1.0f};
    cDynamicMemPool instances{"BenchWidgetInstances", 1u << 20, 0, 1.0f};
    NodeBenchSet scene{"BenchWidgetActions", 4u << 20, kGuid};
    cEnumeration* messages = nullptr;
    gcStringTable* table = nullptr;
    gcUIDialog* dialog = nullptr;
    gcUIDialogInstance* instance = nullptr;
    gcDoUISetText* setText[2] = {};
    gcDoUISendMessage* send = nullptr;
};

void BM_SetTextNamedSame(benchmark::State& state) {
    WidgetActions w;
    if (!w.Ready()) {
        state.SkipWithError("the nodes did not read or act");
        return;
    }
    // Ready's run ended when it returned, so the loop needs another; made before the loop, it is
    // not timed.
    NodeBenchRun run(w.scene);
    // Only the first pass replaces the string Ready left; the later ones find the text unchanged.
    for (auto _ : state) benchmark::DoNotOptimize(w.setText[0]->Evaluate());
}
BENCHMARK(BM_SetTextNamedSame);

void BM_SetTextNamedAlternating(benchmark::State& state) {
    WidgetActions w;
    if (!w.Ready()) {
        state.SkipWithError("the nodes did not read or act");
        return;
    }
    NodeBenchRun run(w.scene);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.setText[i]->Evaluate());
        // Flips between 0 and 1. Starting at 0 against the second string left by Ready, every pass
        // changes the text, the first included.
        i ^= 1;
    }
}
BENCHMARK(BM_SetTextNamedAlternating);

void BM_SendMessageNamed(benchmark::State& state) {
    WidgetActions w;
    if (!w.Ready()) {
        state.SkipWithError("the nodes did not read or act");
        return;
    }
    NodeBenchRun run(w.scene);
    for (auto _ : state) benchmark::DoNotOptimize(w.send->Evaluate());
}
BENCHMARK(BM_SendMessageNamed);

}  // namespace
