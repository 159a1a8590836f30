// Writes sound data as the engine reads it: ADPCM waves coded by the encoder of
// this folder, sound data map files with their versioned fields and platform wave
// block, stream files with their header and 32-byte interleaved channels, and the
// sound assets (effects with their tracks and graph configurations, graphs, groups,
// reverbs and filters).
#pragma once
#include <cstdint>
#include <functional>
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

// --- Sound assets ---------------------------------------------------------------------------

// The engine's type ids of the sound assets and their parts.
constexpr uint32_t kSoundDataMapId = 42;
constexpr uint32_t kSoundTrackDataId = 773;
constexpr uint32_t kSoundTrackEffectId = 774;
constexpr uint32_t kSoundEffectId = 776;
constexpr uint32_t kSoundGraphId = 777;
constexpr uint32_t kSoundGraphConfigId = 779;
constexpr uint32_t kSoundDSPReverbId = 782;
constexpr uint32_t kSoundDSPFilterId = 783;
constexpr uint32_t kSoundGroupId = 0xA41FB74Fu;
constexpr uint32_t kDataGraphObjectId = 13;

// A reference to an object by type id and GUID; type 0 is no object.
struct Ref {
    uint32_t type = 0;
    uint32_t a = 0, b = 0;
};

// One track record of an effect: its type id and blocks. The fields of both kinds
// are here; each kind writes its own.
struct SoundTrack {
    uint32_t typeId = kSoundTrackDataId;  // or kSoundTrackEffectId, or any id for a foreign record
    uint32_t baseVersion = 3;             // of the eSoundTrack block: 2 (ticks) or 3 (seconds)
    int32_t delayTicks = 0;               // version 2
    float delayMin = 0.0f, delayMax = 0.0f;  // version 3
    float volume = 1.0f;
    uint32_t version = 11;  // of the kind's block: a data track 10 or 11, an effect track 1
    Ref target;             // the sound data or the nested effect
    // A data track's own fields.
    uint32_t flags = 0;
    int32_t oldWord = 0;  // version 10 only
    int32_t routing = 0;
    float centreMix = 0.0f, lfeLevel = 0.0f, inner = 5.0f, outer = 50.0f;
    int32_t curve = 1;
    std::vector<float> pan, dist;
    int32_t distUnit = 1;
};

struct SoundGraphConfig {
    uint32_t version = 1;
    uint32_t trackMask = 0xFFFFFFFFu;
    Ref graph;
};

struct SoundEffect {
    uint32_t version = 14;
    std::string name = "Effect";
    uint32_t flags = 0;
    std::vector<SoundTrack> tracks;
    int32_t playMode = 1, priority = 1;
    std::vector<float> paramDefaults;
    std::vector<int32_t> paramTimes;  // ticks
    std::vector<SoundGraphConfig> configs;
    float inner = 5.0f, outer = 50.0f, centreMix = 0.0f;
    int32_t curve = 1;
    Ref group;
    std::vector<float> pan, dist;
    int32_t distUnit = 1;
};

struct SoundGraph {
    uint32_t version = 5;
    std::string name = "Graph";
    uint32_t flags = 0;
    int32_t input = 3, output = 0;
    int32_t param = 0;      // before version 5
    uint32_t oldWord = 0;   // before version 3
    Ref curve;              // from version 4
};

struct SoundGroup {
    uint32_t version = 4;
    std::string name = "Group";
    std::vector<Ref> parents;  // version 2 writes the first (or no object)
    float volume = 1.0f, reverbLevel = 1.0f;
    int32_t maxPlaying = 0;
    int32_t oldWord = 0;  // versions 1 to 3
};

struct SoundDSPReverb {
    uint32_t version = 2;
    uint32_t dspVersion = 1;
    std::string name = "Reverb";
    float params[12] = {0.0f, -100.0f, 0.0f, 1.0f, 0.5f, -100.0f, 0.02f, -100.0f, 0.04f, 100.0f, 100.0f, 5000.0f};
};

struct SoundDSPFilter {
    uint32_t version = 1;
    uint32_t dspVersion = 1;
    std::string name = "Filter";
    float gain = 0.0f;
    int32_t type = 0;
    float frequency = 5000.0f, q = 1.0f;
};

// Each asset's block (with the names of references in unpacked files only).
void WriteRef(fixture::DataFileWriter& w, const Ref& ref, bool packed = false);
void WriteSoundTrack(fixture::DataFileWriter& w, const SoundTrack& t, bool packed = false);
void WriteSoundEffectBlock(fixture::DataFileWriter& w, const SoundEffect& e, bool packed = false);
void WriteSoundGraphBlock(fixture::DataFileWriter& w, const SoundGraph& g, bool packed = false);
void WriteSoundGroupBlock(fixture::DataFileWriter& w, const SoundGroup& g, bool packed = false);
void WriteSoundDSPReverbBlock(fixture::DataFileWriter& w, const SoundDSPReverb& r);
void WriteSoundDSPFilterBlock(fixture::DataFileWriter& w, const SoundDSPFilter& f);
// A whole file (plain or packed frame) around what `body` writes.
std::vector<uint8_t> AssetFile(const std::function<void(fixture::DataFileWriter&)>& body, bool packed = false);

}  // namespace sound
