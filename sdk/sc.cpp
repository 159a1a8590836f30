// Console-settings stand-in: the values come from the environment once and can
// be changed by the host at any time.
#include "sdk/sc.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "sdk/host_env.h"
#include "sdk/hostcontrol_sc.h"

namespace {

// A small number from the environment (its range is the settings table's), or
// `fallback` when unset or unusable.
u8 EnvSetting(const char* name, u8 fallback) {
    long v = 0;
    return host::SettingNumber(name, &v) ? static_cast<u8>(v) : fallback;
}

// Starts from the defaults SCSettings gives itself and passes each one as the fallback, so an
// unset variable leaves its field as it was.
host::SCSettings FromEnvironment() {
    host::SCSettings s;
    s.language = EnvSetting("ENGINE_SC_LANGUAGE", s.language);
    // The table's words: "4:3", "16:9", "0", "1".
    const int aspect = host::SettingChoice("ENGINE_SC_ASPECT");
    // The choice is a position in that list, not the number typed: "16:9" is 1 and the word "1" is
    // 3. The other answers keep the default.
    if (aspect == 1 || aspect == 3) s.aspectRatio = SC_ASPECT_RATIO_16x9;
    s.progressiveMode = EnvSetting("ENGINE_SC_PROGRESSIVE", s.progressiveMode);
    s.euRgb60Mode = EnvSetting("ENGINE_SC_EURGB60", s.euRgb60Mode);
    s.soundMode = EnvSetting("ENGINE_SC_SOUND", s.soundMode);
    return s;
}

// The lock guards `values`, which are filled while the object is built.
struct Settings {
    std::mutex lock;
    host::SCSettings values = FromEnvironment();
};

// Built on the first call, which is when the environment is read. Later changes to the environment
// are picked up by ResetSC alone.
Settings& S() {
    static Settings s;
    return s;
}

// Runs `field` with the lock held and returns its result by value, so no reference to the shared
// record gets out.
template <typename F>
u8 Read(F field) {
    Settings& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return field(s.values);
}

}  // namespace

u8 SCGetLanguage() { return Read([](const host::SCSettings& v) { return v.language; }); }
u8 SCGetAspectRatio() { return Read([](const host::SCSettings& v) { return v.aspectRatio; }); }
u8 SCGetProgressiveMode() { return Read([](const host::SCSettings& v) { return v.progressiveMode; }); }
u8 SCGetEuRgb60Mode() { return Read([](const host::SCSettings& v) { return v.euRgb60Mode; }); }
u8 SCGetSoundMode() { return Read([](const host::SCSettings& v) { return v.soundMode; }); }

namespace host {

SCSettings GetSCSettings() {
    Settings& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.values;
}

void SetSCSettings(const SCSettings& settings) {
    Settings& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.values = settings;
}

// Copies the record, changes one field and stores it back. Both calls take the lock themselves and
// it is not recursive, so this function must not hold it. The setters below work the same way.
void SetSCLanguage(u8 language) {
    SCSettings v = GetSCSettings();
    v.language = language;
    SetSCSettings(v);
}

void SetSCAspectRatio(u8 aspect) {
    SCSettings v = GetSCSettings();
    v.aspectRatio = aspect;
    SetSCSettings(v);
}

void SetSCProgressiveMode(u8 mode) {
    SCSettings v = GetSCSettings();
    v.progressiveMode = mode;
    SetSCSettings(v);
}

void SetSCEuRgb60Mode(u8 mode) {
    SCSettings v = GetSCSettings();
    v.euRgb60Mode = mode;
    SetSCSettings(v);
}

void SetSCSoundMode(u8 mode) {
    SCSettings v = GetSCSettings();
    v.soundMode = mode;
    SetSCSettings(v);
}

void ResetSC() { SetSCSettings(FromEnvironment()); }

}  // namespace host
