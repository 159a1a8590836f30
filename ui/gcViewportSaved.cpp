// The viewports' part of a saved game: their cameras, and each interface layer's list
// of saved dialogs in the two dynamic passes.
#include "core/cStream.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcInterfaceHooks.h"
#include "ui/gcViewport.h"

void gcViewport::MemCardReplicate(gcReplicationVisitor& visitor) {
    for (int i = 0; i < kNumViewports; ++i) {
        gcViewport* v = Get(i);
        if (visitor.IsWriteOp()) {
            cOutStream* out = visitor.GetOutStream();
            if (!out) return;
            if (v)
                v->GetCamera().Write(*out);
            else
                gcCamera().Write(*out);
        } else {
            cInStream* in = visitor.GetInStream();
            if (!in) return;
            if (v) {
                v->GetCamera().Read(*in);
            } else {
                gcCamera scratch;
                scratch.Read(*in);
            }
        }
    }
}

void gcViewport::MemoryCardReplicateDynamic(gcReplicationVisitor& visitor, int) {
    // The full-screen layer, then the six viewport layers: no dialog is saved yet, so
    // each list is its closing 0 bit.
    constexpr int kLayers = 1 + kNumViewports;
    if (visitor.IsWriteOp()) {
        if (cOutStream* out = visitor.GetOutStream())
            for (int i = 0; i < kLayers; ++i) out->Write(false);
        return;
    }
    cInStream* in = visitor.GetInStream();
    if (!in) return;
    for (int i = 0; i < kLayers; ++i) {
        bool dialog = false;
        in->Read(dialog);
        // A saved dialog has no form to read here, and nothing says how long it is.
        if (dialog) {
            in->SetUnderflow(true);
            return;
        }
    }
}

namespace {

struct gcViewportSavedHooks {
    gcViewportSavedHooks() {
        gcInterfaceHooks::s_viewportsMemCardReplicate = &gcViewport::MemCardReplicate;
        gcInterfaceHooks::s_viewportsMemCardDynamic = &gcViewport::MemoryCardReplicateDynamic;
    }
};
const gcViewportSavedHooks s_viewportSavedHooks;

}  // namespace
