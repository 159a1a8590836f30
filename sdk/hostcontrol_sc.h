// Host-side controls of the console-settings stand-in. The settings start from
// the environment (ENGINE_SC_LANGUAGE 0-9, ENGINE_SC_ASPECT "16:9" or "4:3",
// ENGINE_SC_PROGRESSIVE, ENGINE_SC_EURGB60 0/1, ENGINE_SC_SOUND 0-2); unset or
// unreadable values give English, 4:3, interlaced, 50 Hz and stereo.
// Engine code never includes this header.
#pragma once
#include "sdk/sc.h"

namespace host {

struct SCSettings {
    u8 language = SC_LANG_ENGLISH;
    u8 aspectRatio = SC_ASPECT_RATIO_4x3;
    u8 progressiveMode = SC_PROGRESSIVE_MODE_OFF;
    u8 euRgb60Mode = SC_EURGB60_MODE_OFF;
    u8 soundMode = SC_SOUND_MODE_STEREO;
};

// The settings the SC getters answer.
SCSettings GetSCSettings();
void SetSCSettings(const SCSettings& settings);
void SetSCLanguage(u8 language);
void SetSCAspectRatio(u8 aspect);
void SetSCProgressiveMode(u8 mode);
void SetSCEuRgb60Mode(u8 mode);
void SetSCSoundMode(u8 mode);

// Back to the settings the environment gives (read again).
void ResetSC();

}  // namespace host
