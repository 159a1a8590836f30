// Writes small movies in the console's THP layout for host tools and test
// fixtures: JPEG frames (baseline, 4:2:0) and ADPCM audio tracks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace thp {

constexpr uint32_t kVersion = 0x11000;
constexpr uint32_t kHeaderSize = 48;
constexpr uint32_t kComponentInfoOffset = 48;
constexpr uint32_t kAudioBlockHeader = 96;

struct Movie {
    uint32_t width = 32;
    uint32_t height = 32;
    float frameRate = 30.0f;
    // Pictures as RGB rows, width x height x 3 bytes each; one per frame.
    std::vector<std::vector<uint8_t>> pictures;
    // Audio: 0 channels means no audio component. Each track holds the whole
    // movie's samples, interleaved when there are two channels.
    uint32_t audioChannels = 0;
    uint32_t audioFrequency = 32000;
    std::vector<std::vector<int16_t>> tracks;
    int jpegQuality = 95;
};

// Where things ended up, so that tests can find and damage fields.
struct Layout {
    uint32_t movieDataOffset = 0;
    uint32_t frameOffsetsOffset = 0;
    uint32_t maxFrameSize = 0;
    uint32_t maxAudioSamples = 0;
    std::vector<uint32_t> frameOffsets;
    std::vector<uint32_t> frameSizes;
    // Audio samples (per channel) carried by each frame.
    std::vector<uint32_t> frameSamples;
};

// Encodes one RGB picture as a baseline 4:2:0 JPEG; empty on failure.
std::vector<uint8_t> EncodeJpeg(const uint8_t* rgb, uint32_t width, uint32_t height, int quality);

// The whole file; false (with a reason) when the movie description is unusable.
bool Write(const Movie& movie, std::vector<uint8_t>& out, Layout* layout = nullptr, std::string* error = nullptr);
bool WriteFile(const Movie& movie, const std::string& path, Layout* layout = nullptr, std::string* error = nullptr);

}  // namespace thp
