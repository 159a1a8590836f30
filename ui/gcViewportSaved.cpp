// The viewports' part of a saved game: the full-screen layer's form and the cameras'
// (each carrying its viewport's layer form), and every layer's dialogs in the two
// dynamic passes.
#include "core/cStream.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcInterfaceHooks.h"
#include "ui/gcViewport.h"

namespace {

gcUI* LayerOfCamera(const gcCamera* camera) {
    for (int i = 0; i < gcViewport::kNumViewports; ++i)
        if (gcViewport* v = gcViewport::Get(i); v && &v->GetCamera() == camera) return &v->GetUI();
    return nullptr;
}

// A camera outside the viewports still carries a layer form, an empty one, so the
// stream reads the same whatever the viewports are at either end.
void WriteCameraUI(const gcCamera* camera, cOutStream& out) {
    if (const gcUI* ui = LayerOfCamera(camera)) {
        ui->Write(out);
        return;
    }
    gcUI empty(nullptr);
    empty.Write(out);
}

void ReadCameraUI(gcCamera* camera, cInStream& in) {
    if (gcUI* ui = LayerOfCamera(camera)) {
        ui->Read(in);
        return;
    }
    gcUI scratch(nullptr);
    scratch.Read(in);
}

}  // namespace

void gcViewport::MemCardReplicate(gcReplicationVisitor& visitor) {
    if (visitor.IsWriteOp()) {
        cOutStream* out = visitor.GetOutStream();
        if (!out) return;
        gcUI::s_fullscreenUI.Write(*out);
        for (int i = 0; i < kNumViewports; ++i) {
            if (gcViewport* v = Get(i))
                v->GetCamera().Write(*out);
            else
                gcCamera().Write(*out);
        }
        return;
    }
    cInStream* in = visitor.GetInStream();
    if (!in) return;
    if (!gcUI::s_fullscreenUI.Read(*in)) return;
    for (int i = 0; i < kNumViewports; ++i) {
        if (gcViewport* v = Get(i)) {
            v->GetCamera().Read(*in);
        } else {
            gcCamera scratch;
            scratch.Read(*in);
        }
    }
}

void gcViewport::MemoryCardReplicateDynamic(gcReplicationVisitor& visitor, int pass) {
    gcUI::s_fullscreenUI.MemoryCardReplicateDynamic(visitor, pass);
    for (int i = 0; i < kNumViewports; ++i) {
        if (gcViewport* v = Get(i)) {
            v->GetUI().MemoryCardReplicateDynamic(visitor, pass);
            continue;
        }
        // Without the viewport its list can only be empty.
        if (visitor.IsWriteOp()) {
            if (cOutStream* out = visitor.GetOutStream()) out->Write(false);
        } else if (cInStream* in = visitor.GetInStream()) {
            bool dialog = false;
            in->Read(dialog);
            if (dialog) in->SetUnderflow(true);
        }
    }
}

namespace {

struct gcViewportSavedHooks {
    gcViewportSavedHooks() {
        gcInterfaceHooks::s_viewportsMemCardReplicate = &gcViewport::MemCardReplicate;
        gcInterfaceHooks::s_viewportsMemCardDynamic = &gcViewport::MemoryCardReplicateDynamic;
        gcCamera::s_writeUI = &WriteCameraUI;
        gcCamera::s_readUI = &ReadCameraUI;
    }
};
const gcViewportSavedHooks s_viewportSavedHooks;

}  // namespace
