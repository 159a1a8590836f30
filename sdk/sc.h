// Console settings of the SDK (system configuration): language, aspect ratio,
// progressive scan, the 60 Hz mode of PAL consoles and the sound mode.
#pragma once
#include "sdk/types.h"

// Languages of the console setting.
enum {
    SC_LANG_JAPANESE = 0,
    SC_LANG_ENGLISH = 1,
    SC_LANG_GERMAN = 2,
    SC_LANG_FRENCH = 3,
    SC_LANG_SPANISH = 4,
    SC_LANG_ITALIAN = 5,
    SC_LANG_DUTCH = 6,
    SC_LANG_SIMP_CHINESE = 7,
    SC_LANG_TRAD_CHINESE = 8,
    SC_LANG_KOREAN = 9,
};

enum {
    SC_ASPECT_RATIO_4x3 = 0,
    SC_ASPECT_RATIO_16x9 = 1,
};

enum {
    SC_PROGRESSIVE_MODE_OFF = 0,
    SC_PROGRESSIVE_MODE_ON = 1,
};

enum {
    SC_EURGB60_MODE_OFF = 0,
    SC_EURGB60_MODE_ON = 1,
};

enum {
    SC_SOUND_MODE_MONO = 0,
    SC_SOUND_MODE_STEREO = 1,
    SC_SOUND_MODE_SURROUND = 2,
};

u8 SCGetLanguage();
u8 SCGetAspectRatio();
u8 SCGetProgressiveMode();
u8 SCGetEuRgb60Mode();
u8 SCGetSoundMode();
