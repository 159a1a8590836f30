// The normal table: 256 unit directions as signed bytes with 6 fraction bits,
// addressed by the 8-bit normal indices of indexed models.
#pragma once

class eNormalTable {
public:
    // Fills the table; run once before main.
    static bool Initialize();

    static constexpr int kNumNormals = 256;
    static signed char s_normalTable[kNumNormals][3];
    static bool s_bInitialized;
};
