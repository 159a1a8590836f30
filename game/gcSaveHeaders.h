// The headers in front of profile and saved-game payloads. They are kept as values
// and turned into their big-endian file form only where bytes are read or written.
#pragma once
#include <cstdint>

#include "core/cGUID.h"

// 24 bytes: corrupt flag, padding, profile id, three values, time played in ticks.
struct gcProfileHeader {
    enum { kSize = 24 };

    // Bytes 1 to 3 of the file form are padding and read as nothing.
    void Write(uint8_t* out) const;
    void Read(const uint8_t* in);

    uint8_t m_bCorrupt = 0;
    int m_nId = 0;
    float m_values[3] = {};
    int m_nTimePlayed = 0;
};

// 72 bytes: capture and corrupt flags, padding, save id, map, time played, loading
// screen, the two loaded and the two target regions, three values.
struct gcSaveGameHeader {
    enum { kSize = 72 };

    void Write(uint8_t* out) const;
    void Read(const uint8_t* in);

    uint8_t m_bCapture = 0;
    uint8_t m_bCorrupt = 0;
    int m_nId = 0;
    cGUID m_map;
    int m_nTimePlayed = 0;
    cGUID m_loadingScreen;
    cGUID m_loadedRegions[2];
    cGUID m_targetRegions[2];
    float m_values[3] = {};
};

// Subscribers of profile and save-game lists know an entry by its id, carried as
// the item pointer.
inline void* gcSaveListItem(int id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }
inline int gcSaveListId(const void* item) { return static_cast<int>(reinterpret_cast<intptr_t>(item)); }
