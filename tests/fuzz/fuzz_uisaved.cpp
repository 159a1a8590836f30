// libFuzzer target for the interface's saved-game forms: the input is read as a
// layer's dynamic forms (pass 0 recreating dialogs of two known templates, pass 1
// restoring their states) and then as the layer's own form (focus order, counts,
// faders), over a layer that held a dialog and its child before.
// Whatever the bits: reading stays inside them, the focus list holds each live dialog
// of the layer at most once, the pausing count is what the open dialogs say, a
// restored layer writes a form that reads back, and every byte goes back to the pools.
//
// Not part of the CMake build. scripts/fuzz-uisaved.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_uisaved.cpp <every engine unit>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few real captures are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cGroup.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcGameGlobals.h"
#include "script/gcEvent.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/UIWriter.h"
#include "ui/gcUI.h"
#include "ui/gcUIDialogRing.h"
#include "ui/gcUITemplate.h"
#include "ui/gcUITemplateInstance.h"

namespace {

using namespace fixture;

class tFuzzSavedSet : public cFactory {
    cDECLARE_TYPE(tFuzzSavedSet)
    explicit tFuzzSavedSet(cBase* owner) : cFactory(owner) {}
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(tFuzzSavedSet, cFactory, 0xF0500201u, "Fuzz UI Saved Set", nullptr, nullptr, 4, 0);

WidgetData SavedWidget(uint32_t kind, const char* name, int index, std::vector<WidgetData> children = {}) {
    WidgetData d;
    d.kind = kind;
    d.name = name;
    d.sub = (1u << 16) | static_cast<uint32_t>(index);
    d.flags = 7;
    d.children = std::move(children);
    return d;
}

std::vector<uint8_t> DialogFile(int variant) {
    DialogData d;
    d.flags = variant ? 0x2u : 0x400u;
    d.firstFocus = 0x10001;
    d.base.name = variant ? "Pausing" : "Modal";
    d.base.timerSets.push_back({171, 1, 2});
    d.base.root = SavedWidget(ui_id::kGroup, "Main", 0,
                              {SavedWidget(ui_id::kSprite, "a", 1),
                               SavedWidget(ui_id::kGroup, "g", 2, {SavedWidget(ui_id::kCheckBox, "b", 3)})});
    d.base.root.sub = ui_id::kRootHandle;
    DataFileWriter w;
    WriteDialog(w, d);
    return w.Finish();
}

struct Saved {
    cDynamicMemPool globalsPool{"FuzzSavedGlobals", 1u << 18, 0, 1.0f};
    cDynamicMemPool pool{"FuzzSaved", 1u << 21, cMemAllocator::kTolerateFailure, 1.0f};
    cDynamicMemPool instances{"FuzzSavedInstances", 1u << 22, cMemAllocator::kTolerateFailure, 1.0f};
    DiscFolder disc;
    gcGameGlobals* globals = nullptr;
    tFuzzSavedSet* set = nullptr;
    gcUIDialog* templates[2] = {};
    gcUI layer{nullptr, 0};

    Saved() {
        globals = new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
        set = new (&pool, __FILE__, __LINE__) tFuzzSavedSet(globals);
        pool.SetFactory(set);
        set->CreateGroups(false, true, true, nullptr);
        layer.SetViewport(eRect(-320.0f, -240.0f, 640.0f, 480.0f));
        for (int i = 0; i < 2; ++i) {
            const std::string name = "d" + std::to_string(i) + ".ui";
            disc.Write(name, DialogFile(i));
            templates[i] = static_cast<gcUIDialog*>(
                set->CreateObject(gcUIDialog::Type(), cGUID(0xF0500202u, static_cast<unsigned int>(i + 1)), false,
                                  0, false));
            if (!templates[i]) abort();
            cFile f;
            if (!f.Open(name.c_str()) || !templates[i]->Read(f, &pool)) abort();
            templates[i]->SetFlags(cObject::kLoaded);
        }
    }

    // A dialog of each template, the second a child of the first, opened with events off.
    void OpenBoth() {
        gcEventDisable quiet;
        gcEventParams params;
        gcUIDialogInstance* d = layer.OpenDialog(templates[1], nullptr, nullptr, params, gcEventStackData());
        if (d) layer.OpenDialog(templates[0], d, nullptr, params, gcEventStackData());
    }

    int Write(std::vector<uint8_t>& bytes) {
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        gcReplicationVisitor v(gcReplicationVisitor::kMemCardWrite);
        v.SetMemCardStream(&out);
        layer.MemoryCardReplicateDynamic(v, 0);
        layer.MemoryCardReplicateDynamic(v, 1);
        layer.Write(out);
        if (out.IsOverflow()) abort();
        return out.NumBytesWritten();
    }

    bool Read(const uint8_t* data, int size) {
        cInStream in(data, size);
        gcReplicationVisitor v(gcReplicationVisitor::kMemCardRead);
        v.SetMemCardStream(&in);
        layer.MemoryCardReplicateDynamic(v, 0);
        layer.MemoryCardReplicateDynamic(v, 1);
        const bool read = layer.Read(in);
        return read && !in.IsUnderflow();
    }
};

Saved& State() {
    static Saved* s = new Saved;
    return *s;
}

int CountPausing(gcUIDialogInstance* first, int depth) {
    if (depth > gcUIDialogInstance::kMaxSavedDepth) abort();
    int n = 0;
    for (gcUIDialogInstance* d = first; d; d = gcUpdateRing::Next(first, d))
        n += (d->PausesGame() ? 1 : 0) + CountPausing(d->GetFirstChild(), depth + 1);
    return n;
}

void Check(Saved& s) {
    gcUI& ui = s.layer;
    int n = 0;
    for (gcUIDialogInstance* d = ui.GetFirstFocus(); d; d = gcFocusRing::Next(ui.GetFirstFocus(), d)) {
        if (d->GetUI() != &ui || ++n > 4096) abort();
        for (gcUIDialogInstance* e = gcFocusRing::Next(ui.GetFirstFocus(), d); e; e = gcFocusRing::Next(ui.GetFirstFocus(), e))
            if (e == d) abort();
    }
    if (ui.GetNumUpdate() > gcUI::kMaxSnapshot) abort();
    if (ui.GetPausingCount() != CountPausing(ui.GetFirstUpdate(), 0)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) {
        Saved& s = State();
        gcUITemplate::s_pDynamicInstancePool = &s.instances;
        s.OpenBoth();
        std::vector<uint8_t> bytes(1 << 14);
        bytes.resize(static_cast<size_t>(s.Write(bytes)));
        fuzzseed::Write(seeds, "layer", bytes);
        s.layer.CloseAllDialogs(true);
        bytes.assign(1 << 14, 0);
        bytes.resize(static_cast<size_t>(s.Write(bytes)));
        fuzzseed::Write(seeds, "empty", bytes);
        gcUITemplate::s_pDynamicInstancePool = nullptr;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Saved& s = State();
    static const unsigned int baseline = s.instances.GetAllocator()->GetUsedSize();
    gcUITemplate::s_pDynamicInstancePool = &s.instances;
    gcUI::s_pCurrent = &s.layer;
    s.OpenBoth();
    const int n = static_cast<int>(size > 8192 ? 8192 : size);
    const bool read = s.Read(data, n);
    Check(s);
    if (read) {
        // What was restored writes a form that reads back whole.
        std::vector<uint8_t> again(1 << 16);
        const int written = s.Write(again);
        if (!s.Read(again.data(), written)) abort();
        Check(s);
    }
    s.layer.CloseAllDialogs(true);
    s.layer.HandleDrawListCmds();
    gcUI::s_pCurrent = nullptr;
    gcUITemplate::s_pDynamicInstancePool = nullptr;
    if (s.layer.GetPausingCount() != 0) abort();
    if (s.instances.GetAllocator()->GetUsedSize() != baseline) abort();
    return 0;
}
