// Checks what a run of the demo leaves behind (tests/game/demo-two-runs.sh): a
// dumped frame that shows more than one colour, a recording that is not silent, and
// two files whose bytes agree over a range, and a window's screenshot (xwd) that shows
// a dumped frame (tests/game/demo-window.sh); a frame of light text alone, centred on
// black, as the disc-error screen shows it (tests/game/demo-unreadable.sh). Exit 0
// when the check holds, 1 when it does not, 2 when the arguments or a file cannot be
// read; one line says which. And what an audio device played against the recording
// (tests/game/demo-sound.sh).
//
//   demo_run_check picture FRAME.png
//   demo_run_check text FRAME.png                 grey only, its light pixels centred
//   demo_run_check sound RECORDING.wav
//   demo_run_check same FILE1 FILE2 FROM [TO]   bytes FROM up to TO (or the end)
//   demo_run_check window GRAB.xwd FRAME.png     every pixel within one step of the
//                                                display's channel depth
//   demo_run_check played DEVICE.raw RECORDING.wav UNDERRUNS DROPPED TAIL
//                                                the device got the recording's samples
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A sample this close to zero is the mixer's silence, not sound.
constexpr int kSilence = 64;

int Usage() {
    std::fprintf(stderr,
                 "usage: demo_run_check picture FRAME.png | text FRAME.png | sound RECORDING.wav | same FILE1 FILE2 FROM [TO] | "
                 "window GRAB.xwd FRAME.png | played DEVICE.raw RECORDING.wav UNDERRUNS DROPPED TAIL\n");
    return 2;
}

bool ReadFile(const char* path, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::printf("%s: cannot open (%s)\n", path, std::strerror(errno));
        return false;
    }
    out->clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) std::printf("%s: read error\n", path);
    return ok;
}

bool Offset(const char* text, uint64_t* out) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (errno || !end || end == text || *end || text[0] == '-') {
        std::fprintf(stderr, "demo_run_check: '%s' is no offset\n", text);
        return false;
    }
    *out = v;
    return true;
}

// A PNG picture as RGB bytes; false (said) when it cannot be read.
bool ReadRgb(const char* path, std::vector<uint8_t>* rgb, uint32_t* width, uint32_t* height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        std::printf("%s: not a PNG picture (%s)\n", path, image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb->resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
        std::printf("%s: unreadable PNG picture (%s)\n", path, image.message);
        png_image_free(&image);
        return false;
    }
    *width = image.width;
    *height = image.height;
    return true;
}

int Picture(const char* path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        std::printf("%s: not a PNG picture (%s)\n", path, image.message);
        return 2;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        std::printf("%s: unreadable PNG picture (%s)\n", path, image.message);
        png_image_free(&image);
        return 2;
    }
    if (pixels.size() < 4) {
        std::printf("%s: an empty picture\n", path);
        return 1;
    }
    for (size_t i = 4; i < pixels.size(); i += 4) {
        if (std::memcmp(&pixels[i], &pixels[0], 4) != 0) {
            std::printf("%s: more than one colour (pixel %zu differs from the first)\n", path, i / 4);
            return 0;
        }
    }
    std::printf("%s: one colour, %02X%02X%02X alpha %02X, over %u x %u\n", path, pixels[0], pixels[1], pixels[2],
                pixels[3], image.width, image.height);
    return 1;
}

// Light text alone on black, centred: no pixel has a colour (the channels within
// kGrey of each other: black, white and the grey of the glyphs' edges), at least one
// pixel in a thousand is light, and the box round the light ones is centred on the
// frame's middle (within a twentieth of its size) and lies within its middle half
// from top to bottom.
int Text(const char* path) {
    constexpr int kGrey = 2;
    constexpr int kLight = 160;
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!ReadRgb(path, &rgb, &w, &h)) return 2;
    uint32_t left = w, right = 0, top = h, bottom = 0;
    uint64_t light = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
            if (hi - lo > kGrey) {
                std::printf("%s: pixel (%u, %u) has a colour, %02X%02X%02X\n", path, x, y, p[0], p[1], p[2]);
                return 1;
            }
            if (lo < kLight) continue;
            ++light;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    if (light * 1000 < uint64_t(w) * h) {
        std::printf("%s: %llu light pixels of %u x %u, too few for text\n", path, static_cast<unsigned long long>(light),
                    w, h);
        return 1;
    }
    const auto off = [](uint32_t a, uint32_t b, uint32_t size) {
        const long twice = long(a) + long(b) - long(size - 1);
        return (twice < 0 ? -twice : twice) * 20 > long(2 * size);
    };
    if (off(left, right, w) || off(top, bottom, h) || top < h / 4 || bottom >= h - h / 4) {
        std::printf("%s: its light pixels span columns %u to %u and rows %u to %u of %u x %u, not the middle\n", path,
                    left, right, top, bottom, w, h);
        return 1;
    }
    std::printf("%s: grey text alone, %llu light pixels in columns %u to %u and rows %u to %u of %u x %u\n", path,
                static_cast<unsigned long long>(light), left, right, top, bottom, w, h);
    return 0;
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

int Loudest(const std::vector<int16_t>& samples) {
    int loudest = 0;
    for (const int16_t s : samples) loudest = std::max(loudest, s < 0 ? -int(s) : int(s));
    return loudest;
}

// The samples of a 16-bit PCM WAV file; false (said) when it is not one.
bool ReadWav(const char* path, std::vector<int16_t>* samples) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, &bytes)) return false;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4)) {
        std::printf("%s: not a WAV file\n", path);
        return false;
    }
    bool pcm16 = false;
    const uint8_t* data = nullptr;
    size_t dataBytes = 0;
    // Chunks are walked by their sizes, each checked against what the file holds.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint8_t* chunk = bytes.data() + at;
        const size_t left = bytes.size() - at - 8;
        const size_t size = Le32(chunk + 4);
        if (!std::memcmp(chunk, "fmt ", 4)) {
            pcm16 = size >= 16 && left >= 16 && Le16(chunk + 8) == 1 && Le16(chunk + 22) == 16;
        } else if (!std::memcmp(chunk, "data", 4)) {
            data = chunk + 8;
            dataBytes = size < left ? size : left;  // a cut file plays as far as it goes
            break;
        }
        if (size >= left) break;
        at += 8 + size + (size & 1);
    }
    if (!pcm16 || !data) {
        std::printf("%s: not a 16-bit PCM WAV file with samples\n", path);
        return false;
    }
    samples->clear();
    for (size_t i = 0; i + 1 < dataBytes; i += 2) samples->push_back(static_cast<int16_t>(Le16(data + i)));
    return true;
}

int Sound(const char* path) {
    std::vector<int16_t> samples;
    if (!ReadWav(path, &samples)) return 2;
    const int loudest = Loudest(samples);
    if (loudest < kSilence) {
        std::printf("%s: silent, %zu samples all within %d of zero (loudest %d)\n", path, samples.size(), kSilence - 1,
                    loudest);
        return 1;
    }
    std::printf("%s: sound, loudest sample %d\n", path, loudest);
    return 0;
}

// What an audio device wrote (SDL's disk driver: raw 16-bit samples) against the
// recording of the same run: the recording's samples in order, with silence before
// them, after them and in at most `underruns` gaps between them, less at most
// `dropped` stereo frames left out (each run of them where the device went on next),
// reaching at least to `tail` stereo frames before the recording's end (what was
// still queued when the device closed); the recording must not be silent.
int Played(const char* devicePath, const char* wavPath, uint64_t underruns, uint64_t dropped, uint64_t tail) {
    std::vector<uint8_t> bytes;
    std::vector<int16_t> wav;
    if (!ReadFile(devicePath, &bytes) || !ReadWav(wavPath, &wav)) return 2;
    const int loudest = Loudest(wav);
    if (loudest < kSilence) {
        std::printf("%s: silent (loudest %d): nothing to tell the device's silence from\n", wavPath, loudest);
        return 1;
    }
    std::vector<int16_t> device;
    for (size_t d = 0; d + 1 < bytes.size(); d += 2) device.push_back(static_cast<int16_t>(Le16(bytes.data() + d)));
    size_t w = 0, gaps = 0, left = 0;  // left out, in samples
    bool inGap = false;
    for (size_t d = 0; d < device.size(); ++d) {
        const int16_t v = device[d];
        if (w < wav.size() && v == wav[w]) {
            if (inGap && w > 0) ++gaps;
            inGap = false;
            ++w;
            continue;
        }
        if (v == 0) {
            inGap = true;
            continue;
        }
        // Frames left out: the device goes on further in the recording, where the next
        // samples (up to 32) agree, within what was dropped.
        size_t found = 0;
        for (size_t k = w + 2; !found && k < wav.size() && (k - w) / 2 + left / 2 <= dropped; k += 2) {
            const size_t n = std::min<size_t>({32, wav.size() - k, device.size() - d});
            if (std::equal(device.begin() + d, device.begin() + d + n, wav.begin() + k)) found = k;
        }
        if (!found) {
            std::printf("%s: sample %zu is %d, neither silence nor the recording's sample %zu (%d) or one after the "
                        "frames dropped\n",
                        devicePath, d, v, w, w < wav.size() ? wav[w] : 0);
            return 1;
        }
        left += found - w;
        w = found;
        --d;  // matched again from here
    }
    if (gaps > underruns) {
        std::printf("%s: %zu gaps of silence, more than the %llu underruns counted\n", devicePath, gaps,
                    static_cast<unsigned long long>(underruns));
        return 1;
    }
    const uint64_t missing = (wav.size() - w) / 2;
    if (missing > tail) {
        std::printf("%s: stops %llu frames before the end of %s, more than %llu\n", devicePath,
                    static_cast<unsigned long long>(missing), wavPath, static_cast<unsigned long long>(tail));
        return 1;
    }
    std::printf("%s played %s: %zu of %zu frames, %zu gaps, %zu frames left out\n", devicePath, wavPath, w / 2,
                wav.size() / 2, gaps, left / 2);
    return 0;
}

int Same(const char* pathA, const char* pathB, uint64_t from, uint64_t to) {
    std::vector<uint8_t> a, b;
    if (!ReadFile(pathA, &a) || !ReadFile(pathB, &b)) return 2;
    for (const auto* f : {&a, &b}) {
        if (f->size() < from) {
            std::printf("%s holds %zu bytes, fewer than the offset %llu\n", f == &a ? pathA : pathB, f->size(),
                        static_cast<unsigned long long>(from));
            return 1;
        }
    }
    const uint64_t endA = a.size() < to ? a.size() : to;
    const uint64_t endB = b.size() < to ? b.size() : to;
    const uint64_t common = endA < endB ? endA : endB;
    for (uint64_t i = from; i < common; ++i) {
        if (a[i] != b[i]) {
            std::printf("%s and %s differ first at offset %llu (0x%llx): %02X against %02X\n", pathA, pathB,
                        static_cast<unsigned long long>(i), static_cast<unsigned long long>(i), a[i], b[i]);
            return 1;
        }
    }
    if (endA != endB) {
        // One file ends inside the range: the first byte only the other holds.
        std::printf("%s and %s differ first at offset %llu (0x%llx): %s ends there (%zu against %zu bytes)\n", pathA,
                    pathB, static_cast<unsigned long long>(common), static_cast<unsigned long long>(common),
                    endA < endB ? pathA : pathB, a.size(), b.size());
        return 1;
    }
    std::printf("%s and %s agree from offset %llu to %llu\n", pathA, pathB, static_cast<unsigned long long>(from),
                static_cast<unsigned long long>(common));
    return 0;
}

uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// A colour mask's lowest bit and width.
int MaskShift(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
}
int MaskBits(uint32_t mask) {
    int n = 0;
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

// A window dump as xwd writes it (version 7, a true-colour picture of 16 or 32 bits a
// pixel) against a dumped frame: each channel scaled to 8 bits must lie within one
// step of the display's depth for that channel of the frame's.
int Window(const char* grabPath, const char* framePath) {
    std::vector<uint8_t> b, frame;
    uint32_t width = 0, height = 0;
    if (!ReadFile(grabPath, &b) || !ReadRgb(framePath, &frame, &width, &height)) return 2;
    if (b.size() < 100 || Be32(&b[4]) != 7 || Be32(&b[8]) != 2) {
        std::printf("%s: not a window dump of xwd's version 7 in pixels\n", grabPath);
        return 2;
    }
    const uint32_t headerSize = Be32(&b[0]), w = Be32(&b[16]), h = Be32(&b[20]), byteOrder = Be32(&b[28]);
    const uint32_t bpp = Be32(&b[44]), bytesPerLine = Be32(&b[48]), colours = Be32(&b[76]);
    const uint32_t masks[3] = {Be32(&b[56]), Be32(&b[60]), Be32(&b[64])};
    if ((bpp != 16 && bpp != 32) || !masks[0] || !masks[1] || !masks[2] || headerSize < 100 || colours > 65536 ||
        w > 8192 || h > 8192 || bytesPerLine < w * (bpp / 8) ||
        b.size() < size_t(headerSize) + size_t(colours) * 12 + size_t(bytesPerLine) * h) {
        std::printf("%s: not a true-colour window dump of 16 or 32 bits a pixel that holds its rows\n", grabPath);
        return 2;
    }
    if (w != width || h != height) {
        std::printf("%s: the window is %u x %u, the frame %u x %u\n", grabPath, w, h, width, height);
        return 1;
    }
    const uint8_t* rows = &b[size_t(headerSize) + size_t(colours) * 12];
    uint64_t wrong = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = rows + size_t(y) * bytesPerLine + size_t(x) * (bpp / 8);
            uint32_t v = 0;
            for (uint32_t k = 0; k < bpp / 8; ++k)
                v |= static_cast<uint32_t>(p[k]) << (byteOrder == 0 ? 8 * k : bpp - 8 - 8 * k);
            const uint8_t* want = &frame[(size_t(y) * w + x) * 3];
            int got[3];
            bool same = true;
            for (int c = 0; c < 3; ++c) {
                const int top = (1 << MaskBits(masks[c])) - 1;
                got[c] = static_cast<int>(((v & masks[c]) >> MaskShift(masks[c])) * 255 / top);
                const int step = (255 + top - 1) / top;
                same = same && got[c] - want[c] <= step && want[c] - got[c] <= step;
            }
            if (!same && wrong++ == 0)
                std::printf("%s: pixel (%u, %u) shows %02X%02X%02X where %s has %02X%02X%02X\n", grabPath, x, y, got[0],
                            got[1], got[2], framePath, want[0], want[1], want[2]);
        }
    if (wrong) {
        std::printf("%s: %llu of %u pixels differ from %s\n", grabPath, static_cast<unsigned long long>(wrong), w * h,
                    framePath);
        return 1;
    }
    std::printf("%s shows %s: %u x %u pixels at %u bits a pixel\n", grabPath, framePath, w, h, bpp);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string what = argv[1];
    if (what == "picture" && argc == 3) return Picture(argv[2]);
    if (what == "text" && argc == 3) return Text(argv[2]);
    if (what == "sound" && argc == 3) return Sound(argv[2]);
    if (what == "window" && argc == 4) return Window(argv[2], argv[3]);
    if (what == "played" && argc == 7) {
        uint64_t underruns = 0, dropped = 0, tail = 0;
        if (!Offset(argv[4], &underruns) || !Offset(argv[5], &dropped) || !Offset(argv[6], &tail)) return 2;
        return Played(argv[2], argv[3], underruns, dropped, tail);
    }
    if (what == "same" && (argc == 5 || argc == 6)) {
        uint64_t from = 0, to = UINT64_MAX;
        if (!Offset(argv[4], &from) || (argc == 6 && !Offset(argv[5], &to))) return 2;
        if (to < from) return Usage();
        return Same(argv[2], argv[3], from, to);
    }
    return Usage();
}
