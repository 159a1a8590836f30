// Encoder for the console's 4-bit ADPCM: picks eight second-order predictors for
// a signal, then codes it in 8-byte frames of 14 samples, choosing for each frame
// the predictor and scale that reproduce it best.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace adpcm {

constexpr int kFrameBytes = 8;
constexpr int kFrameSamples = 14;

// Decoder history carried from frame to frame: the two latest decoded samples.
struct History {
    int16_t yn1 = 0;
    int16_t yn2 = 0;
};

// Eight predictor pairs in 4.11 fixed point, chosen for the whole signal.
void ChooseCoefficients(const int16_t* pcm, size_t count, int16_t coefs[16]);

// Codes `count` samples (padded with silence to whole frames) and appends the
// frames to `out`; `history` is the decoder's state before and after.
void Encode(const int16_t* pcm, size_t count, const int16_t coefs[16], History& history, std::vector<uint8_t>& out);

// Decodes whole frames the way the console does, for checking an encoding.
void Decode(const uint8_t* frames, size_t count, const int16_t coefs[16], History& history, int16_t* out);

}  // namespace adpcm
