// What the units below the program shell ask of its Home Button menu, installed by
// the shell at start-up: whether the menu is up (the sound stays as it is under it,
// the controllers above the limit stay connected), and turning the button on or off
// (a movie holds it off while it plays; a script may too); and, from when the menu
// starts, its once-an-update check for a press of a Home button. While nothing is
// installed the menu is never up, the button stays as it is and no press is looked
// for.
#pragma once

struct eHomeButtonHooks {
    static bool (*s_menuShown)();
    static void (*s_enableHomeButton)(bool enable, bool showIcon);
    static void (*s_checkButtonPressed)();

    static bool MenuShown() { return s_menuShown && s_menuShown(); }
    static void EnableHomeButton(bool enable, bool showIcon) {
        if (s_enableHomeButton) s_enableHomeButton(enable, showIcon);
    }
    static void CheckButtonPressed() {
        if (s_checkButtonPressed) s_checkButtonPressed();
    }
};
