// The steps the program's shell takes, each a named entry that can be replaced:
// the defaults are the real services. The shell walks the tables in order, so the
// order of start-up and shut-down lives here in one place.
#pragma once

class gcGameCoreSteps {
public:
    // A start-up step answers success; the command line is the one the shell joined.
    // A step that lasts a number of presented frames (the safety screen) tells how
    // many for the development report; null for the others.
    struct gcStartStep {
        const char* name;
        bool (*run)(const char* commandLine);
        int (*frames)() = nullptr;
    };
    struct gcStopStep {
        const char* name;
        void (*run)();
    };

    static constexpr int kNumStartSteps = 9;
    static constexpr int kNumStopSteps = 7;

    // Video pre-initialisation, file system, configuration, language, video and
    // engine modules, Home Button, safety screen, audio, network.
    static gcStartStep s_start[kNumStartSteps];
    // The game, run once everything is up.
    static void (*s_runGame)();
    // Network, audio, Home Button, video, language, configuration, file system.
    static gcStopStep s_stop[kNumStopSteps];

    // Puts every entry back to the real service.
    static void RestoreDefaults();

    // Registers the shell's memory functions with the controller library, then
    // starts it.
    static void StartControllerLibrary();

    // The development build reports each start-up step once it has run, one line
    // each: "Start-up [name]", with " ok" or " failed" for the steps that answer and
    // the frame count for those that have one. The release build reports nothing.
    static void ReportStep(const char* name);
    static void ReportStep(const gcStartStep& step, bool ok);

    // The development build's exit report, printed on each way out of the program:
    // the map frames' update and draw times (average and peak), every living pool's
    // size, peak and refusals, and the refusals of all allocators. The release build
    // reports nothing.
    static void ReportExit();
    // The console half's lines of the exit report: how the sound output kept up.
    static void ReportPlatformExit();
};
