// What the units below the program shell ask of its Home Button menu, installed by
// the shell at start-up: whether the menu is up (the sound stays as it is under it),
// and turning the button on or off (a movie holds it off while it plays; a script
// may too). While nothing is installed the menu is never up and the button stays as
// it is.
#pragma once

struct eHomeButtonHooks {
    static bool (*s_menuShown)();
    static void (*s_enableHomeButton)(bool enable, bool showIcon);

    static bool MenuShown() { return s_menuShown && s_menuShown(); }
    static void EnableHomeButton(bool enable, bool showIcon) {
        if (s_enableHomeButton) s_enableHomeButton(enable, showIcon);
    }
};
