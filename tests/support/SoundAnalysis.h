// Measuring captured sound against the arithmetic: the frequency of a tone, and a
// least-squares sine fit at a given frequency for its amplitude and the signal-to-
// noise ratio of what is left over.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fixture {

// Channel `channel` (0 left, 1 right) of interleaved stereo samples, from frame
// `first` on, `count` frames (0: to the end).
std::vector<double> Channel(const std::vector<int16_t>& stereo, int channel, size_t first = 0, size_t count = 0);
std::vector<double> ToDouble(const std::vector<int16_t>& mono);

// The frequency of a tone from its rising zero crossings (interpolated between
// samples), in Hz at the given sample rate; 0 with fewer than two crossings.
double ToneFrequency(const std::vector<double>& x, double rate);

struct SineFit {
    double amplitude = 0;  // of the fitted sine
    double offset = 0;     // the constant term
    double snrDb = 0;      // fitted sine's power over the residual's, in dB
};
// Fits a sin + b cos + c at `frequency` to the samples.
SineFit FitSine(const std::vector<double>& x, double rate, double frequency);

// The longest run of consecutive samples whose magnitude is at most `threshold`.
size_t LongestQuietRun(const std::vector<double>& x, double threshold);

}  // namespace fixture
