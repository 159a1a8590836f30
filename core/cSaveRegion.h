// 128 bytes kept across a soft restart in the console's save region.
#pragma once

class cSaveRegion {
public:
    static constexpr int kSize = 128;

    // Copies the platform's save region into s_resetSaveRegion (before the heaps exist).
    static void HandleRestoreSaveRegion();
    // Copies s_resetSaveRegion back and declares the range to the platform.
    static void HandleSaveSaveRegion();

    static unsigned char s_resetSaveRegion[kSize];
};
