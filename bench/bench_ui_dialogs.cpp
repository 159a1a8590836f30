// Dialogs: the update of a 200-widget dialog in the full-screen layer with its
// pointer pass (controller 0's pointer over one of them) and its input steps (a
// navigation press every frame, moving the focus along a row); the focus walk along
// a chain of 100 widgets of which only the last can take focus; and one pass of a
// full-screen loop showing a dialog (update, copy, draw, present); and the saved-game
// form of a layer holding a dialog of 100 widgets, written, then read back (the dialog
// recreated and its state restored). No peer library.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcGameGlobals.h"
#include "game/gcPlayer.h"
#include "platform/eDisplayList.h"
#include "platform/eInputJoystick.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eDrawContext.h"
#include "sdk/hostcontrol_vi.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/UIWriter.h"
#include "ui/gcUI.h"
#include "ui/gcUIFullscreenRenderLoop.h"
#include "ui/gcUITemplate.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcViewport.h"

namespace {

using fixture::DialogData;
using fixture::WidgetData;
namespace ui_id = fixture::ui_id;

// The upper half is 1 and the lower 16 bits hold i, so Sub(5) is 0x10005; i has to stay below
// 65536 or it would spill into the upper half.
constexpr uint32_t Sub(int i) { return (1u << 16) | static_cast<uint32_t>(i); }

// One fixture serves every benchmark in the file: it points the interface globals at its own
// pools, so it has to outlive each dialog opened through it.
struct Dialogs {
    Dialogs() {
        new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
        // Dialog instances are allocated through this static pointer, so it has to be set before
        // the first Open.
        gcUITemplate::s_pDynamicInstancePool = &instances;
        gcUI::s_pCurrent = nullptr;
        gcUI& full = gcUI::s_fullscreenUI;
        full.SetViewport(eRect(-320.0f, -240.0f, 640.0f, 480.0f));
        gcPlayer::s_nLocalControllerId[0] = 0;
    }
    // n focusable pointer-wanting widgets 10 x 10 in rows of 20, each the right
    // neighbour of the one before; `live` says which can take focus.
    gcUIDialog* Template(int n, bool (*live)(int)) {
        DialogData d;
        d.base.instanceSize = 1u << 20;
        d.base.root.kind = ui_id::kGroup;
        d.base.root.name = "Main";
        d.base.root.sub = ui_id::kRootHandle;
        // Widget 1 gets the first focus, and it can take it under each `live` test used below.
        d.firstFocus = Sub(1);
        for (int i = 1; i <= n; ++i) {
            WidgetData w;
            w.kind = ui_id::kGroup;
            w.name = "w";
            w.sub = Sub(i);
            // Only bit 0x4 varies between widgets; it follows `live`.
            w.flags = 3 | 0x8 | (live(i) ? 0x4 : 0);
            w.size = {10, 10};
            // A step of 12 leaves a gap of 2 between widgets 10 wide. Widget 1 lies at x -120, z
            // -60; widget 21 starts the second row at x -120, z -48; widget 200 ends the tenth at
            // x 108, z 48.
            w.position = {static_cast<float>((i - 1) % 20 * 12 - 120), 0, static_cast<float>((i - 1) / 20 * 12 - 60)};
            // The last widget leads back to the first, so the chain is a ring and a walk to the
            // right does not run out, however many frames press the button.
            w.neighbors[1] = i < n ? Sub(i + 1) : Sub(1);
            d.base.root.children.push_back(w);
        }
        fixture::DataFileWriter writer;
        fixture::WriteDialog(writer, d);
        // The counter goes into both the file name and the GUID below, so templates stay distinct
        // even when the benchmark library calls one function several times.
        const std::string name = "dialog" + std::to_string(++files) + ".ui";
        disc.Write(name, writer.Finish());
        auto* t = static_cast<gcUIDialog*>(gcUIDialog::New(&pool, nullptr));
        t->SetGUID(cGUID(0xBE7D0000u, static_cast<unsigned int>(files)));
        cManager::Add(t);
        cFile f;
        // The read is tried only if the open succeeded; either failure aborts, since there would
        // be nothing valid to time.
        if (!f.Open(name.c_str()) || !t->Read(f, &pool)) abort();
        t->SetFlags(cObject::kLoaded);
        return t;
    }
    // The dialog goes into the shared full-screen layer and stays there until the caller closes it
    // with CloseAllDialogs.
    gcUIDialogInstance* Open(gcUIDialog* t) {
        gcEventParams params;
        gcUIDialogInstance* d = gcUI::s_fullscreenUI.OpenDialog(t, nullptr, nullptr, params, gcEventStackData());
        if (!d) abort();
        return d;
    }

    fixture::DiscFolder disc;
    cDynamicMemPool globalsPool{"BenchDialogGlobals", 1u << 18, 0, 1.0f};
    cDynamicMemPool pool{"BenchDialogs", 1u << 22, 0, 1.0f};
    cDynamicMemPool instances{"BenchDialogInstances", 1u << 23, 0, 1.0f};
    int files = 0;
};

// The fixture is built on the first call, not during static initialisation, and later calls share
// it.
Dialogs& Set() {
    static Dialogs d;
    return d;
}

void BM_DialogUpdateWithInputAndPointer(benchmark::State& state) {
    Dialogs& s = Set();
    gcUIDialogInstance* d = s.Open(s.Template(200, [](int) { return true; }));
    // Controller 0 is the one whose pad and pointer state are filled in below.
    d->SetControllerId(0);
    gcUI& full = gcUI::s_fullscreenUI;
    eInputJoystick::eInputState& pad = eInputJoystick::s_state[0];
    pad.present = true;
    pad.pointerEnabled = true;
    gcViewport::s_bMouseAvailable = true;
    gcViewport::s_mouseInfoJoystick[0].fullscreenValid = true;
    // At x -118, z -58 the pointer is 2 units from widget 1's position (-120, -60) on both axes,
    // so it falls within that 10 x 10 widget.
    gcViewport::s_mouseInfoJoystick[0].fullscreenPosition.Set(-118.0f, 100.0f, -58.0f);
    // One untimed update lets the newly opened dialog settle before measuring.
    full.Update(20, false);
    for (auto _ : state) {
        // The repeat flag is set again before each update so that no timed frame goes without its
        // navigation press.
        pad.buttons[37].m_bRepeat = true;
        full.Update(20, false);
    }
    // The pad and mouse records are globals, so they go back to their default state here;
    // otherwise later benchmarks would inherit this input.
    pad = eInputJoystick::eInputState();
    gcViewport::s_bMouseAvailable = false;
    gcViewport::s_mouseInfoJoystick[0] = gcViewport::gcMouseInfo();
    full.CloseAllDialogs(true);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DialogUpdateWithInputAndPointer);

void BM_FocusNextWidgetAlongAChain(benchmark::State& state) {
    Dialogs& s = Set();
    // Widgets 2 to 99 cannot take focus, so a step from widget 1 has to pass 98 of them before it
    // lands on widget 100.
    gcUIDialogInstance* d = s.Open(s.Template(100, [](int i) { return i == 1 || i == 100; }));
    gcUIWidgetInstance* first = d->GetWidget(cSubHandleT<gcUIWidget>(Sub(1)));
    for (auto _ : state) {
        // The previous pass left the focus on widget 100, whose right neighbour is widget 1.
        // Without this reset the next walk would be one step long.
        d->FocusWidget(first);
        if (!d->FocusNextWidget(1, nullptr)) abort();
    }
    gcUI::s_fullscreenUI.CloseAllDialogs(true);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FocusNextWidgetAlongAChain);

void BM_FullscreenLoopPassWithADialog(benchmark::State& state) {
    Dialogs& s = Set();
    gcUIDialog* t = s.Template(200, [](int) { return true; });
    // Presenting a frame must not wait for a real-time retrace, or the wait would hide the cost of
    // the pass.
    host::SetRetraceClock(host::RetraceClock::kUnthrottled);
    eVideoPlatform::s_frontEnd.flush = nullptr;
    if (!eVideoPlatform::Preinitialize() || !eDisplayList::Initialize()) {
        state.SkipWithError("no video");
        return;
    }
    {
        // The loop opens the dialog from the template itself. The inner scope destroys it before
        // the clean-up below.
        gcUIFullscreenRenderLoop loop(t);
        for (auto _ : state) {
            loop.Update(20);
            loop.PostUpdate();
            eDrawContext dc;
            // A frame is presented only when Draw reports that it drew one.
            if (loop.Draw(dc)) eVideo::Flip();
        }
    }
    // Dialogs that were destroyed but not yet freed are released here, before video is shut down.
    gcUI::FreeAllDestroyed();
    // Submitted work has to finish before the display lists it may read are taken away.
    eVideo::WaitForFinish();
    eDisplayList::Uninitialize();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FullscreenLoopPassWithADialog);

// What a capture writes of the layer: both dynamic passes, then the layer's form.
int WriteSavedLayer(gcUI& ui, std::vector<uint8_t>& bytes) {
    // The stream writes straight into the caller's vector, whose size, not its capacity, is the
    // limit.
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    gcReplicationVisitor v(gcReplicationVisitor::kMemCardWrite);
    v.SetMemCardStream(&out);
    // Pass 0, pass 1 and the layer's form follow one another in a single stream, so a reader has
    // to take them in this same order.
    ui.MemoryCardReplicateDynamic(v, 0);
    ui.MemoryCardReplicateDynamic(v, 1);
    ui.Write(out);
    if (out.IsOverflow()) abort();
    return out.NumBytesWritten();
}

void BM_SavedDialogOf100WidgetsWrite(benchmark::State& state) {
    Dialogs& s = Set();
    gcUI& full = gcUI::s_fullscreenUI;
    s.Open(s.Template(100, [](int) { return true; }));
    std::vector<uint8_t> bytes(1 << 16);
    int size = 0;
    for (auto _ : state) {
        size = WriteSavedLayer(full, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    full.CloseAllDialogs(true);
    state.counters["bytes"] = size;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SavedDialogOf100WidgetsWrite);

void BM_SavedDialogOf100WidgetsRead(benchmark::State& state) {
    Dialogs& s = Set();
    gcUI& full = gcUI::s_fullscreenUI;
    s.Open(s.Template(100, [](int) { return true; }));
    std::vector<uint8_t> bytes(1 << 16);
    // The layer is captured once, with its dialog open, and every pass below reads the same bytes.
    const int size = WriteSavedLayer(full, bytes);
    for (auto _ : state) {
        // A new stream starts each pass at the first byte.
        cInStream in(bytes.data(), size);
        gcReplicationVisitor v(gcReplicationVisitor::kMemCardRead);
        v.SetMemCardStream(&in);
        full.MemoryCardReplicateDynamic(v, 0);
        full.MemoryCardReplicateDynamic(v, 1);
        // Exactly one dialog must remain after each read: none would mean it was not recreated,
        // and more would mean that repeated reads pile up.
        if (!full.Read(in) || full.GetNumUpdate() != 1) abort();
    }
    full.CloseAllDialogs(true);
    state.counters["bytes"] = size;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SavedDialogOf100WidgetsRead);

}  // namespace
