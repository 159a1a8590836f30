// Tone measurement for the sound tests.
#include "tests/support/SoundAnalysis.h"

#include <cmath>

namespace fixture {

std::vector<double> Channel(const std::vector<int16_t>& stereo, int channel, size_t first, size_t count) {
    const size_t frames = stereo.size() / 2;
    // A range past the end is cut short: with 100 frames, first 90 and count 20 give 10 samples. A
    // start past the end gives none.
    const size_t end = count == 0 || first + count > frames ? frames : first + count;
    std::vector<double> out;
    for (size_t i = first; i < end; ++i) out.push_back(stereo[i * 2 + static_cast<size_t>(channel)]);
    return out;
}

std::vector<double> ToDouble(const std::vector<int16_t>& mono) { return std::vector<double>(mono.begin(), mono.end()); }

double ToneFrequency(const std::vector<double>& x, double rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        // Zero counts as positive, so a sample exactly on zero makes one crossing, not two. From
        // -1 to 3 the crossing lies a quarter of a sample after i - 1.
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = (i - 1) + (-x[i - 1]) / (x[i] - x[i - 1]);
            if (crossings == 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    // N crossings span N - 1 periods: 11 crossings over 480 samples at 48000 Hz give 1000 Hz.
    return (crossings - 1) * rate / (last - first);
}

SineFit FitSine(const std::vector<double>& x, double rate, double frequency) {
    // Normal equations of [sin, cos, 1] solved by Cramer's rule.
    double m[3][3] = {}, v[3] = {};
    const double w = 2 * M_PI * frequency / rate;
    for (size_t i = 0; i < x.size(); ++i) {
        const double b[3] = {std::sin(w * i), std::cos(w * i), 1.0};
        for (int r = 0; r < 3; ++r) {
            v[r] += b[r] * x[i];
            for (int c = 0; c < 3; ++c) m[r][c] += b[r] * b[c];
        }
    }
    auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    double coef[3] = {};
    for (int k = 0; k < 3; ++k) {
        double mk[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) mk[r][c] = c == k ? v[r] : m[r][c];
        // A zero determinant, as with no samples or frequency 0, leaves all coefficients at 0
        // instead of dividing by it.
        coef[k] = d != 0 ? det(mk) / d : 0;
    }
    SineFit fit;
    fit.amplitude = std::hypot(coef[0], coef[1]);
    fit.offset = coef[2];
    double signal = 0, noise = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double s = coef[0] * std::sin(w * i) + coef[1] * std::cos(w * i);
        signal += s * s;
        // The offset is taken out too, so a constant shift does not count as noise.
        const double e = x[i] - s - coef[2];
        noise += e * e;
    }
    // The limits of 300 and -300 keep the logarithm away from zero; no residual is tested first,
    // so empty input gives 300.
    fit.snrDb = noise <= 0 ? 300 : signal <= 0 ? -300 : 10 * std::log10(signal / noise);
    return fit;
}

size_t LongestQuietRun(const std::vector<double>& x, double threshold) {
    size_t best = 0, run = 0;
    for (double s : x) {
        // A sample equal to the threshold is still quiet.
        run = std::fabs(s) <= threshold ? run + 1 : 0;
        if (run > best) best = run;
    }
    return best;
}

}  // namespace fixture
