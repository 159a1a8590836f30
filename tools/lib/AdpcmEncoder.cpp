// ADPCM encoder: least-squares predictors per frame, clustered into eight, then
// an exhaustive search of predictor and scale for each frame.
#include "tools/lib/AdpcmEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace adpcm {
namespace {

// Saturates before narrowing, so 40000 becomes 32767 instead of wrapping to a negative sample.
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::min<int64_t>(32767, std::max<int64_t>(-32768, v))); }

// The console's reconstruction of one sample.
int16_t Reconstruct(int nibble, int scale, int c1, int c2, const History& h) {
    // Coefficients have 11 fraction bits, so 2048 means 1.0; the nibble is raised to the same
    // scale and 1024 rounds to nearest. With c1 = 2048, c2 = 0, yn1 = 100, nibble 3 and scale 2
    // the sum is 204800 + 24576 + 1024, and shifting by 11 gives 112.
    int64_t acc = int64_t(c1) * h.yn1 + int64_t(c2) * h.yn2 + (int64_t(nibble) << scale) * 2048 + 1024;
    return Clamp16(acc >> 11);
}

// Codes one frame with one predictor and scale; answers the squared error over
// the first `real` samples (the rest pad a short last frame and do not count).
double TryFrame(const int16_t* x, int real, int c1, int c2, int scale, History h, int nibbles[kFrameSamples],
                History* after) {
    // h is a copy, so every trial starts from the same history and the caller's stays unchanged.
    double err = 0;
    for (int i = 0; i < kFrameSamples; ++i) {
        double predicted = (double(c1) * h.yn1 + double(c2) * h.yn2) / 2048.0;
        double step = std::ldexp(1.0, scale);
        int n = static_cast<int>(std::lround((x[i] - predicted) / step));
        // A code is a signed 4-bit value. What the clamp cuts off remains as error, which makes a
        // larger scale win.
        n = std::min(7, std::max(-8, n));
        int16_t s = Reconstruct(n, scale, c1, c2, h);
        // Rounding the prediction may leave a neighbouring code closer.
        for (int alt : {n - 1, n + 1}) {
            // The two candidates are fixed before the loop starts, so changing n below does not
            // shift the second one.
            if (alt < -8 || alt > 7) continue;
            int16_t sa = Reconstruct(alt, scale, c1, c2, h);
            if (std::abs(sa - x[i]) < std::abs(s - x[i])) {
                s = sa;
                n = alt;
            }
        }
        nibbles[i] = n;
        double d = double(s) - x[i];
        if (i < real) err += d * d;
        // The history takes the reconstructed sample, not the input, so the encoder predicts from
        // the same values as the decoder. yn2 must be moved first.
        h.yn2 = h.yn1;
        h.yn1 = s;
    }
    *after = h;
    return err;
}

}  // namespace

void ChooseCoefficients(const int16_t* pcm, size_t count, int16_t coefs[16]) {
    // Start from predictors that suit silence, noise and smooth signals.
    double centre[8][2] = {{0, 0},       {1.0, 0},     {2.0, -1.0},   {1.5, -0.5},
                           {1.9, -0.95}, {1.7, -0.85}, {1.95, -0.99}, {0.5, 0}};
    struct Pair {
        double a1, a2, weight;
    };
    std::vector<Pair> pairs;
    for (size_t f = 0; f * kFrameSamples < count; ++f) {
        double r11 = 0, r12 = 0, r22 = 0, p1 = 0, p2 = 0;
        size_t end = std::min(count, (f + 1) * kFrameSamples);
        for (size_t i = f * kFrameSamples; i < end; ++i) {
            double x = pcm[i];
            // Samples before the start of the signal count as zero; later frames look back into
            // the previous one.
            double x1 = i >= 1 ? pcm[i - 1] : 0, x2 = i >= 2 ? pcm[i - 2] : 0;
            r11 += x1 * x1;
            r12 += x1 * x2;
            r22 += x2 * x2;
            p1 += x * x1;
            p2 += x * x2;
        }
        double det = r11 * r22 - r12 * r12;
        // Without energy in the preceding samples there is nothing to predict from, and the
        // divisions below would fail.
        if (r11 <= 0) continue;
        double a1, a2;
        // Solves the 2 x 2 normal equations unless they are nearly singular, as for a constant
        // signal, where one coefficient is enough.
        if (std::fabs(det) > 1e-9 * r11 * r22 && det != 0) {
            a1 = (p1 * r22 - p2 * r12) / det;
            a2 = (p2 * r11 - p1 * r12) / det;
        } else {
            a1 = p1 / r11;
            a2 = 0;
        }
        // Keeps the value within 16 bits after scaling by 2048: -16 gives -32768 and 15.9 about
        // 32563.
        a1 = std::min(15.9, std::max(-16.0, a1));
        a2 = std::min(15.9, std::max(-16.0, a2));
        // Weighted by energy, so loud frames pull the centres harder than quiet ones.
        pairs.push_back({a1, a2, r11});
    }
    // A few rounds of weighted k-means; the silent predictor 0 stays fixed.
    for (int round = 0; round < 8 && !pairs.empty(); ++round) {
        double sum[8][3] = {};
        for (const Pair& p : pairs) {
            int best = 0;
            double bestD = 1e300;
            for (int c = 0; c < 8; ++c) {
                double d = (p.a1 - centre[c][0]) * (p.a1 - centre[c][0]) + (p.a2 - centre[c][1]) * (p.a2 - centre[c][1]);
                if (d < bestD) {
                    bestD = d;
                    best = c;
                }
            }
            sum[best][0] += p.a1 * p.weight;
            sum[best][1] += p.a2 * p.weight;
            sum[best][2] += p.weight;
        }
        // A centre that attracted no pairs keeps its place, which also avoids dividing by zero.
        for (int c = 1; c < 8; ++c)
            if (sum[c][2] > 0) {
                centre[c][0] = sum[c][0] / sum[c][2];
                centre[c][1] = sum[c][1] / sum[c][2];
            }
    }
    for (int c = 0; c < 8; ++c) {
        coefs[c * 2] = Clamp16(std::lround(centre[c][0] * 2048));
        coefs[c * 2 + 1] = Clamp16(std::lround(centre[c][1] * 2048));
    }
}

// Appends whole frames and leaves history ready for a following call. Only the last call should
// have a count that is not a multiple of kFrameSamples, because padding enters the history too.
void Encode(const int16_t* pcm, size_t count, const int16_t coefs[16], History& history, std::vector<uint8_t>& out) {
    for (size_t f = 0; f * kFrameSamples < count; ++f) {
        int16_t x[kFrameSamples] = {};
        size_t n = std::min<size_t>(kFrameSamples, count - f * kFrameSamples);
        memcpy(x, pcm + f * kFrameSamples, n * sizeof(int16_t));
        double bestErr = 1e300;
        int bestPred = 0, bestScale = 0;
        int bestNibbles[kFrameSamples] = {};
        History bestAfter = history;
        for (int pred = 0; pred < 8; ++pred) {
            for (int scale = 0; scale <= 12; ++scale) {
                int nibbles[kFrameSamples];
                History after;
                double err = TryFrame(x, static_cast<int>(n), coefs[pred * 2], coefs[pred * 2 + 1], scale, history, nibbles, &after);
                // On a tie the earlier predictor and smaller scale stay.
                if (err < bestErr) {
                    bestErr = err;
                    bestPred = pred;
                    bestScale = scale;
                    memcpy(bestNibbles, nibbles, sizeof nibbles);
                    bestAfter = after;
                }
            }
        }
        // Predictor 2 with scale 5 is stored as 0x25. The codes follow, earlier sample in the high
        // half: 3 and -1 give 0x3F.
        out.push_back(static_cast<uint8_t>(bestPred << 4 | bestScale));
        for (int i = 0; i < kFrameSamples; i += 2)
            out.push_back(static_cast<uint8_t>((bestNibbles[i] & 0xF) << 4 | (bestNibbles[i + 1] & 0xF)));
        history = bestAfter;
    }
}

// count is in samples, so padding need not be decoded. history must start as it did for Encode.
void Decode(const uint8_t* frames, size_t count, const int16_t coefs[16], History& history, int16_t* out) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* f = frames + (i / kFrameSamples) * kFrameBytes;
        int k = static_cast<int>(i % kFrameSamples);
        // The mask keeps the predictor within the eight pairs for any header byte.
        int pred = f[0] >> 4 & 7, scale = f[0] & 0xF;
        int nib = k % 2 == 0 ? f[1 + k / 2] >> 4 : f[1 + k / 2] & 0xF;
        // Restores the sign of the 4-bit code: 15 becomes 7 - 8 = -1, and 3 becomes 11 - 8 = 3.
        int16_t s = Reconstruct((nib ^ 8) - 8, scale, coefs[pred * 2], coefs[pred * 2 + 1], history);
        history.yn2 = history.yn1;
        history.yn1 = s;
        out[i] = s;
    }
}

}  // namespace adpcm
