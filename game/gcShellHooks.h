// What the game asks of the program shell above it, installed by the shell at
// start-up: the shell's own step once a frame of the map update (and once when a
// game starts). Nothing runs while it is not installed.
#pragma once
#include "core/cTimeValue.h"

struct gcShellHooks {
    static void (*s_update)(cTimeValue step, bool paused);

    static void Update(cTimeValue step, bool paused) {
        if (s_update) s_update(step, paused);
    }
};
