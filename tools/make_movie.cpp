// Writes a small test movie: generated pictures (colour gradients with a moving
// square) and a sine tone as ADPCM audio.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/lib/ThpWriter.h"

namespace {

// Builds a movie in memory from command-line options and has thp::WriteFile put it on disk. main
// checks the options first, then draws the pictures one by one as RGB bytes, then computes the
// sine tracks, moving each finished buffer into the thp::Movie. A rejected command line prints the
// usage text and returns 2, a failed write returns 1 with the writer's message, and success
// returns 0 with a summary line.
void Usage() {
    fprintf(stderr,
            "usage: make_movie OUT.thp [--frames N] [--size WxH] [--fps F] [--tone HZ] [--channels 0|1|2]\n"
            "                  [--tracks N] [--rate HZ]\n"
            "  Pictures are gradients with a square that moves each frame; the tone is a sine\n"
            "  (channels 0 writes no audio).\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage();
        return 2;
    }
    std::string out = argv[1];
    int frames = 30;
    unsigned width = 64, height = 48, channels = 2, tracks = 1, rate = 32000;
    double fps = 30, tone = 440;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // Every option takes a value, so an option at the end of the line is refused before its
        // name is looked at.
        if (!v) {
            Usage();
            return 2;
        }
        ++i;
        if (a == "--frames")
            frames = atoi(v);
        else if (a == "--size") {
            if (sscanf(v, "%ux%u", &width, &height) != 2) {
                Usage();
                return 2;
            }
        } else if (a == "--fps")
            fps = atof(v);
        else if (a == "--tone")
            tone = atof(v);
        else if (a == "--channels")
            channels = static_cast<unsigned>(atoi(v));
        else if (a == "--tracks")
            tracks = static_cast<unsigned>(atoi(v));
        else if (a == "--rate")
            rate = static_cast<unsigned>(atoi(v));
        else {
            Usage();
            return 2;
        }
    }
    // A negative --channels has become a huge unsigned number by now, so the upper bound rejects
    // it as well.
    if (frames <= 0 || fps <= 0 || channels > 2 || tracks == 0 || rate == 0) {
        Usage();
        return 2;
    }

    thp::Movie m;
    m.width = width;
    m.height = height;
    m.frameRate = static_cast<float>(fps);
    unsigned side = std::max(2u, std::min(width, height) / 4);
    for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t> rgb(size_t(width) * height * 3);
        // The square steps 3 pixels a frame and wraps while still wholly inside: at 64x48 side is
        // 12, leaving starts 0 to 52, so frame 17 draws at 51 and frame 18 at 1.
        unsigned sx = (static_cast<unsigned>(f) * 3) % (width - side + 1), sy = height / 2 - side / 2;
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) {
                uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
                bool in = x >= sx && x < sx + side && y >= sy && y < sy + side;
                p[0] = in ? 255 : static_cast<uint8_t>(x * 255 / width);
                p[1] = in ? 255 : static_cast<uint8_t>(y * 255 / height);
                p[2] = in ? 255 : static_cast<uint8_t>((f * 8) & 255);
            }
        m.pictures.push_back(std::move(rgb));
    }
    if (channels) {
        m.audioChannels = channels;
        m.audioFrequency = rate;
        // fps is a double, so the division keeps fractions; 30 frames at 30 fps and 32000 Hz give
        // 32000 samples per channel.
        size_t samples = static_cast<size_t>(std::lround(frames / fps * rate));
        for (unsigned t = 0; t < tracks; ++t) {
            std::vector<int16_t> pcm(samples * channels);
            for (size_t i = 0; i < samples; ++i)
                for (unsigned c = 0; c < channels; ++c) {
                    // Each track and side a different pitch, so they can be told apart.
                    double hz = tone * (1 + 0.25 * t) * (c ? 1.5 : 1.0);
                    // Samples interleave by channel. With the default tone, track 0 has 440 and
                    // 660 Hz, track 1 550 and 825 Hz; the amplitude of 8000 stays well inside
                    // int16_t.
                    pcm[i * channels + c] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * hz * i / rate)));
                }
            m.tracks.push_back(std::move(pcm));
        }
    }
    std::string error;
    thp::Layout layout;
    if (!thp::WriteFile(m, out, &layout, &error)) {
        fprintf(stderr, "make_movie: %s\n", error.c_str());
        return 1;
    }
    printf("%s: %d frames %ux%u, largest frame %u bytes\n", out.c_str(), frames, width, height, layout.maxFrameSize);
    return 0;
}
