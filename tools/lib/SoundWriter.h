// Writes sound data as the engine reads it: ADPCM waves coded by the encoder of
// this folder, sound data map files with their versioned fields and platform wave
// block, and stream files with their header and 32-byte interleaved channels.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/lib/AdpcmEncoder.h"
#include "tools/lib/DataFileWriter.h"

namespace sound {

// One channel of 4-bit ADPCM with its decoder record.
struct Wave {
    int16_t coefs[16] = {};
    uint16_t gain = 0;
    uint16_t predScale = 0;  // the first frame's header, as the record carries it
    int16_t yn1 = 0, yn2 = 0;
    std::vector<uint8_t> frames;  // whole 8-byte frames
    size_t samples = 0;           // samples coded (the last frame may be padded)
};

// Codes samples with predictors chosen for them, history starting at 0.
Wave Encode(const std::vector<int16_t>& pcm);
// The samples a wave decodes to, as the console's decoder makes them.
std::vector<int16_t> Decode(const Wave& wave);
// The 40-byte decoder record, big-endian.
void WriteAdpcmRecord(fixture::DataFileWriter& w, const Wave& wave);
// The sample address of a wave's last sample relative to its data (4-bit units;
// each frame's first two nibbles are its header).
uint32_t EndOffset(const Wave& wave);

// A sound data object's fields and wave, written in the form of the given version.
struct SoundData {
    uint32_t version = 7;    // of the eSoundData block (2 to 7 are read)
    uint32_t mapVersion = 2; // of the enclosing map block
    std::string name = "Sound";
    uint16_t objectFlags = 0;
    int32_t lengthTicks = 0;
    int32_t reserved[2] = {0, 0};
    int32_t channels = 1;   // written from version 6 on
    float volume = 1.0f;
    bool loop = false;
    bool sw = false;        // version 5 on
    bool streamed = false;
    // Fields of old versions, read and dropped: two bools (6), a float (< 6), a
    // second float (4, 5), a byte (3 to 5).
    bool oldBools[2] = {false, false};
    float oldFloats[2] = {0.0f, 0.0f};
    uint8_t oldByte = 0;
    // The platform block.
    uint32_t platformVersion = 1;
    bool hasWave = true;
    std::vector<Wave> waves;  // one (mono) or two (stereo)
    std::optional<int32_t> dataSize;    // the size field; unset: the waves' size
    std::optional<uint32_t> endOffset;  // the end field; unset: the first wave's EndOffset
};

// The eSoundData block alone (with its cObject block and platform block).
void WriteSoundDataBlock(fixture::DataFileWriter& w, const SoundData& s);
// A whole file: the frame, then the sound data map block around the eSoundData block.
std::vector<uint8_t> SoundDataMapFile(const SoundData& s);

// A stream file: the data size, one decoder record per channel, then the samples
// (stereo interleaved in 32-byte units, 16 bytes of each channel; both channels
// must be the same length). `sizeField` overrides the size word.
std::vector<uint8_t> StreamFile(const std::vector<Wave>& channels, std::optional<uint32_t> sizeField = {});
// The stream header before any sample data.
size_t StreamHeaderBytes(size_t channels);

}  // namespace sound
