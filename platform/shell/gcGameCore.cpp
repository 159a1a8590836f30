// The program's shell: start-up in order, the game, shut-down in order, and the
// Home Button menu notification and per-frame hook.
#include "platform/shell/gcGameCore.h"

#include "core/cApp.h"
#include "core/cFileSystem.h"
#include "core/cString.h"
#include "game/gcGame.h"
#include "platform/shell/eHomeButton.h"
#include "platform/shell/gcGameCoreSteps.h"
#include "script/gcEvent.h"

namespace {

// The command line reader works on copies of at most 255 characters: longer
// argument lists are cut there.
constexpr int kCommandLineCapacity = 256;
constexpr int kCommandLineBufferSize = 260;

}  // namespace

bool gcGameCore::Run(int argc, char** argv) {
    gcGameCoreSteps::StartControllerLibrary();
    gcGameCoreSteps::ReportStep("controller library");

    cSetResetPowerCallbacks();
    cSetResetNotify(&gcGameCore::ResetNotify);
    gcGameCoreSteps::ReportStep("reset handling");

    // The file system keeps a pointer to this text, not a copy: it has to outlive
    // every reader, including any left after a failed start-up.
    static char s_commandLine[kCommandLineBufferSize];
    for (char& c : s_commandLine) c = 0;
    for (int i = 1; i < argc; ++i)
        if (argv[i]) cStrAppend(s_commandLine, kCommandLineCapacity, "%s ", argv[i]);
    gcGameCoreSteps::ReportStep("command line");

    cFileSystem::s_errorDisplay = &gcGameCore::DisplayFileError;
    cFileSystem::s_errorBegin = &gcGameCore::BeginFileError;
    cFileSystem::s_errorEnd = &gcGameCore::EndFileError;
    cFileSystem::s_errorNotify = &gcGame::OnFileSystemError;
    gcGameCoreSteps::ReportStep("disc-error hooks");

    // The first step that fails ends start-up; what is up stays up.
    for (const gcGameCoreSteps::gcStartStep& step : gcGameCoreSteps::s_start) {
        const bool ok = step.run(s_commandLine);
        gcGameCoreSteps::ReportStep(step, ok);
        if (!ok) {
            gcGameCoreSteps::ReportExit();
            return false;
        }
    }

    // Only now can a controller update open the menu.
    eHomeButton::s_uiCallback = &gcGameCore::OnHomeButtonMenu;
    gcGameCoreSteps::ReportStep("Home Button callback");

    // Reported before it runs: the game returns only when the program ends.
    gcGameCoreSteps::ReportStep("gcGame::Run");
    gcGameCoreSteps::s_runGame();

    for (const gcGameCoreSteps::gcStopStep& step : gcGameCoreSteps::s_stop) step.run();
    gcGameCoreSteps::ReportExit();
    return true;
}

void gcGameCore::OnHomeButtonMenu(int shown) {
    // The menu opens only from a frame of the game loop, but a game may be missing
    // (between runs, or while one is being built): then there is no one to tell.
    gcGame* game = gcGame::s_pGame;
    if (!game) return;
    gcEventParams params;
    gcEventStackData stack(static_cast<float>(shown));
    game->GetEvent(gcGame::kOnConsoleUI).Apply(params, stack);
}

void gcGameCore::Update(cTimeValue, bool) {
    // The console needs nothing from the shell once a frame.
}
