// What the widgets need of the layer that shows them, in its least form until the
// layer host hands it over itself: the safe and viewport rectangles that size
// sources 1 and 2 read, the texture-reference flag, and the pointers of one frame's
// pointer pass with the records of what they hit.
#pragma once
#include "math/mVec.h"

class gcUIWidgetInstance;

struct gcUIWidgetLayer {
    static constexpr unsigned int kRefsTextures = 0x4;

    mVec2 safeSize{0.0f, 0.0f};
    mVec2 safeOffset{0.0f, 0.0f};
    mVec2 viewportSize{0.0f, 0.0f};
    unsigned int flags = 0;

    // The layer widgets are sized and drawn for now; null outside one.
    static gcUIWidgetLayer* s_pCurrent;
};

// One pointer as the layer gives it: a point in the layer's space that the ray from
// the eye at the origin passes through.
struct gcUIPointerInfo {
    bool valid = false;
    mVec3 position{0.0f, 0.0f, 0.0f};
};

// The widget a pointer hit last and where, in the widget's own space.
struct gcUIMouseOverRecord {
    gcUIWidgetInstance* widget = nullptr;
    mVec3 hit{0.0f, 0.0f, 0.0f};
};

// The pointers of one dialog's pointer pass: slot 0 the mouse, slots 1 to 4 the
// pointers of controllers 0 to 3.
struct gcUIPointerPass {
    static constexpr int kNumSlots = 5;
    static constexpr int kNumPlayers = 8;

    gcUIPointerInfo pointers[kNumSlots];
    gcUIMouseOverRecord records[kNumSlots];
    // 0 to 3 one controller, -1 any of them, -2 those of the players.
    int controllerId = -1;
    int playerControllers[kNumPlayers] = {-1, -1, -1, -1, -1, -1, -1, -1};

    // Pointer index -1 the mouse, 0 to 3 a controller; null outside them.
    static int SlotOf(int pointer) { return pointer >= -1 && pointer <= 3 ? pointer + 1 : -1; }

    // The pass running now; null outside one.
    static gcUIPointerPass* s_pCurrent;
};
