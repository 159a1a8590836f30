// The real start-up, game and shut-down steps of the program's shell.
#include "platform/shell/gcGameCoreSteps.h"

#include "audio/eAudio.h"
#include "core/cFileSystem.h"
#include "core/cLanguage.h"
#include "game/gcConfiguration.h"
#include "game/gcGame.h"
#include "network/nwNetworkManager.h"
#include "platform/shell/eHomeButton.h"
#include "platform/shell/eSafetyScreen.h"
#include "platform/eVideoPlatform.h"

namespace {

// Each start-up service gets a small adapter, since gcStartStep::run passes a command line and
// answers a bool. Only the file system's adapter hands the command line on; the others ignore it.
bool VideoPreinitialize(const char*) { return eVideoPlatform::Preinitialize(); }
bool FileSystemInitialize(const char* commandLine) { return cFileSystem::Initialize(commandLine); }
bool ConfigurationInitialize(const char*) { return gcConfiguration::Initialize(); }
bool LanguageInitialize(const char*) { return cLanguage::Initialize(); }
bool VideoInitialize(const char*) { return eVideoPlatform::Initialize(); }
bool HomeButtonInitialize(const char*) { return eHomeButton::Initialize(); }
// The warning screen has no result: it shows, or is skipped without its pictures.
bool SafetyScreenShow(const char*) {
    eSafetyScreen::Show();
    return true;
}
// The table stores this function, not the number, so the frame count is read when the report asks
// for it, after the step has run.
int SafetyScreenFrames() { return eSafetyScreen::s_totalFrame; }
bool AudioInitialize(const char*) { return eAudioPlatform::Initialize(); }
bool NetworkInitialize(const char*) { return nwNetworkManager::Initialize(); }

// Entries that give no third value get a null frames pointer from the struct's default. A table
// shorter than kNumStartSteps still compiles and leaves null run pointers at its end.
constexpr gcGameCoreSteps::gcStartStep kStart[gcGameCoreSteps::kNumStartSteps] = {
    {"eVideoPlatform::Preinitialize", &VideoPreinitialize},
    {"cFileSystem::Initialize", &FileSystemInitialize},
    {"gcConfiguration::Initialize", &ConfigurationInitialize},
    {"cLanguage::Initialize", &LanguageInitialize},
    {"eVideoPlatform::Initialize", &VideoInitialize},
    {"eHomeButton::Initialize", &HomeButtonInitialize},
    {"eSafetyScreen::Show", &SafetyScreenShow, &SafetyScreenFrames},
    {"eAudioPlatform::Initialize", &AudioInitialize},
    {"nwNetworkManager::Initialize", &NetworkInitialize},
};

// The start order reversed, so what came up last goes down first. Video pre-initialisation and the
// safety screen have no counterpart here: 9 start steps less 2 make 7.
constexpr gcGameCoreSteps::gcStopStep kStop[gcGameCoreSteps::kNumStopSteps] = {
    {"nwNetworkManager::Uninitialize", &nwNetworkManager::Uninitialize},
    {"eAudioPlatform::Uninitialize", &eAudioPlatform::Uninitialize},
    {"eHomeButton::Uninitialize", &eHomeButton::Uninitialize},
    {"eVideoPlatform::Uninitialize", &eVideoPlatform::Uninitialize},
    {"cLanguage::Uninitialize", &cLanguage::Uninitialize},
    {"gcConfiguration::Uninitialize", &gcConfiguration::Uninitialize},
    {"cFileSystem::Uninitialize", &cFileSystem::Uninitialize},
};

}  // namespace

// The replaceable copies. An array cannot be initialised from another array, so entries are listed
// singly; a new step needs its index here as well as its row in kStart.
gcGameCoreSteps::gcStartStep gcGameCoreSteps::s_start[kNumStartSteps] = {
    kStart[0], kStart[1], kStart[2], kStart[3], kStart[4], kStart[5], kStart[6], kStart[7], kStart[8],
};
void (*gcGameCoreSteps::s_runGame)() = &gcGame::Run;
gcGameCoreSteps::gcStopStep gcGameCoreSteps::s_stop[kNumStopSteps] = {
    kStop[0], kStop[1], kStop[2], kStop[3], kStop[4], kStop[5], kStop[6],
};

// Whole entries are copied, so a replaced name or frame function is put back along with the run
// pointer.
void gcGameCoreSteps::RestoreDefaults() {
    for (int i = 0; i < kNumStartSteps; ++i) s_start[i] = kStart[i];
    s_runGame = &gcGame::Run;
    for (int i = 0; i < kNumStopSteps; ++i) s_stop[i] = kStop[i];
}
