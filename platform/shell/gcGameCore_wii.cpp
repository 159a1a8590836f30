// The program's shell on the console: the disc-error hooks the file system calls
// while the drive is not ready (ROM font up, one message frame at a time, font down).
#include "platform/shell/gcGameCore.h"

#include "core/cApp.h"
#include "core/cFileSystem.h"
#include "platform/eROMFont.h"
#include "platform/shell/eSafetyScreen.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eDrawContext.h"

void gcGameCore::BeginFileError() { eROMFont::Initialize(); }

void gcGameCore::EndFileError() { eROMFont::Uninitialize(); }

void gcGameCore::DisplayFileError() {
    // The error may have cut a warning page's read short.
    eSafetyScreen::s_bLoad = true;

    const cFileSystem::cFileStatus status = cFileSystem::GetFileStatus();
    char text[512];
    eROMFont::FormatDriveError(status, text, sizeof text);

    eDrawContext dc;
    if (dc.BeginFrame()) {
        eVideoPlatform::ResetState();
        // Colour word 1: black (blue 1 of 255 is not seen).
        dc.Clear(eDrawContext::kClearColor, 1, 1.0f, 0, nullptr);
        // A font that failed to load leaves the frame black.
        if (eROMFont::IsLoaded()) eROMFont::Print(dc, "%s", text);
        dc.EndFrame();
    }
    eVideo::Flip();

    // After a fatal error the message stays until the console is switched off.
    if (status != cFileSystem::kFatalError) cCheckResetState();
}
