// The save headers' file form: big-endian fields at fixed places.
#include "game/gcSaveHeaders.h"

#include <cstring>

#include "core/cEndian.h"

namespace {

// Converts the two header structs to and from byte buffers supplied by the caller. Each Write
// clears the buffer and then stores every field at a hard-coded offset, and the matching Read
// takes it from the same offset, so a layout change has to be made in both. Floats travel as their
// raw bits and a GUID as two 32-bit words.
void PutFloat(uint8_t* p, float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    cPutU32BE(p, bits);
}

float GetFloat(const uint8_t* p) {
    const uint32_t bits = cGetU32BE(p);
    float v;
    memcpy(&v, &bits, 4);
    return v;
}

void PutGUID(uint8_t* p, const cGUID& g) {
    cPutU32BE(p, g.a);
    cPutU32BE(p + 4, g.b);
}

cGUID GetGUID(const uint8_t* p) { return cGUID(cGetU32BE(p), cGetU32BE(p + 4)); }

}  // namespace

void gcProfileHeader::Write(uint8_t* out) const {
    memset(out, 0, kSize);
    out[0] = m_bCorrupt;
    cPutU32BE(out + 4, static_cast<uint32_t>(m_nId));
    // The values land at 8, 12 and 16, ending where the time played starts at 20.
    for (int k = 0; k < 3; ++k) PutFloat(out + 8 + 4 * k, m_values[k]);
    cPutU32BE(out + 20, static_cast<uint32_t>(m_nTimePlayed));
}

void gcProfileHeader::Read(const uint8_t* in) {
    m_bCorrupt = in[0];
    m_nId = static_cast<int>(cGetU32BE(in + 4));
    for (int k = 0; k < 3; ++k) m_values[k] = GetFloat(in + 8 + 4 * k);
    m_nTimePlayed = static_cast<int>(cGetU32BE(in + 20));
}

void gcSaveGameHeader::Write(uint8_t* out) const {
    // Bytes 2 and 3 belong to no field, so this is what gives them a fixed value.
    memset(out, 0, kSize);
    out[0] = m_bCapture;
    out[1] = m_bCorrupt;
    cPutU32BE(out + 4, static_cast<uint32_t>(m_nId));
    PutGUID(out + 8, m_map);
    cPutU32BE(out + 16, static_cast<uint32_t>(m_nTimePlayed));
    PutGUID(out + 20, m_loadingScreen);
    // The pairs are not interleaved in the file: loaded regions take 28 and 36, target regions 44
    // and 52.
    for (int s = 0; s < 2; ++s) {
        PutGUID(out + 28 + 8 * s, m_loadedRegions[s]);
        PutGUID(out + 44 + 8 * s, m_targetRegions[s]);
    }
    for (int k = 0; k < 3; ++k) PutFloat(out + 60 + 4 * k, m_values[k]);
}

// The flags are taken as raw bytes, so a value other than 0 or 1 survives a read and a write.
void gcSaveGameHeader::Read(const uint8_t* in) {
    m_bCapture = in[0];
    m_bCorrupt = in[1];
    m_nId = static_cast<int>(cGetU32BE(in + 4));
    m_map = GetGUID(in + 8);
    m_nTimePlayed = static_cast<int>(cGetU32BE(in + 16));
    m_loadingScreen = GetGUID(in + 20);
    for (int s = 0; s < 2; ++s) {
        m_loadedRegions[s] = GetGUID(in + 28 + 8 * s);
        m_targetRegions[s] = GetGUID(in + 44 + 8 * s);
    }
    for (int k = 0; k < 3; ++k) m_values[k] = GetFloat(in + 60 + 4 * k);
}
