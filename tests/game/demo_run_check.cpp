// Checks what a run of the demo leaves behind (tests/game/demo-two-runs.sh): a
// dumped frame that shows more than one colour, a recording that is not silent, and
// two files whose bytes agree over a range. Exit 0 when the check holds, 1 when it
// does not, 2 when the arguments or a file cannot be read; one line says which.
//
//   demo_run_check picture FRAME.png
//   demo_run_check sound RECORDING.wav
//   demo_run_check same FILE1 FILE2 FROM [TO]   bytes FROM up to TO (or the end)
#include <png.h>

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
                 "usage: demo_run_check picture FRAME.png | sound RECORDING.wav | same FILE1 FILE2 FROM [TO]\n");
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

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

int Sound(const char* path) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, &bytes)) return 2;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4)) {
        std::printf("%s: not a WAV file\n", path);
        return 2;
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
        return 2;
    }
    int loudest = 0;
    for (size_t i = 0; i + 1 < dataBytes; i += 2) {
        const int s = static_cast<int16_t>(Le16(data + i));
        const int a = s < 0 ? -s : s;
        if (a > loudest) loudest = a;
    }
    if (loudest < kSilence) {
        std::printf("%s: silent, %zu samples all within %d of zero (loudest %d)\n", path, dataBytes / 2, kSilence - 1,
                    loudest);
        return 1;
    }
    std::printf("%s: sound, loudest sample %d\n", path, loudest);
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string what = argv[1];
    if (what == "picture" && argc == 3) return Picture(argv[2]);
    if (what == "sound" && argc == 3) return Sound(argv[2]);
    if (what == "same" && (argc == 5 || argc == 6)) {
        uint64_t from = 0, to = UINT64_MAX;
        if (!Offset(argv[4], &from) || (argc == 6 && !Offset(argv[5], &to))) return 2;
        if (to < from) return Usage();
        return Same(argv[2], argv[3], from, to);
    }
    return Usage();
}
