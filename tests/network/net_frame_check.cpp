// Counts the demo's player boxes in a dumped frame (tests/network/two-programs.sh):
// the separate patches of the players' orange, each of at least MIN pixels, the
// largest first with their centres. Exit 0 when the picture was read, 2 otherwise.
//
//   net_frame_check boxes FRAME.png [MIN]
//
// Prints "boxes N" and then one line "box X Y PIXELS" per patch.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The players' orange (FF8000) under the demo's sun and shade: red leads, green is
// about half of it, little blue. The red floor (C03020) and the yellow marker
// (FFE000) are well outside.
bool Orange(const uint8_t* p) {
    const int r = p[0], g = p[1], b = p[2];
    return r >= 96 && g * 10 >= r * 3 && g * 10 <= r * 7 && b * 4 <= r;
}

struct Patch {
    long pixels = 0;
    double x = 0, y = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || std::strcmp(argv[1], "boxes") != 0) {
        std::fprintf(stderr, "usage: net_frame_check boxes FRAME.png [MIN]\n");
        return 2;
    }
    const long min = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 40;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[2])) {
        std::printf("%s: not a PNG picture (%s)\n", argv[2], image.message);
        return 2;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        std::printf("%s: unreadable PNG picture (%s)\n", argv[2], image.message);
        png_image_free(&image);
        return 2;
    }
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    std::vector<uint8_t> seen(static_cast<size_t>(w) * h, 0);
    std::vector<Patch> patches;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (seen[start] || !Orange(&rgb[3 * static_cast<size_t>(start)])) continue;
        Patch patch;
        seen[start] = 1;
        stack.assign(1, start);
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w, y = at / w;
            ++patch.pixels;
            patch.x += x;
            patch.y += y;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h) continue;
                const int i = n[1] * w + n[0];
                if (seen[i] || !Orange(&rgb[3 * static_cast<size_t>(i)])) continue;
                seen[i] = 1;
                stack.push_back(i);
            }
        }
        if (patch.pixels < min) continue;
        patch.x /= static_cast<double>(patch.pixels);
        patch.y /= static_cast<double>(patch.pixels);
        patches.push_back(patch);
    }
    std::sort(patches.begin(), patches.end(), [](const Patch& a, const Patch& b) { return a.pixels > b.pixels; });
    std::printf("boxes %zu\n", patches.size());
    for (const Patch& p : patches) std::printf("box %.0f %.0f %ld\n", p.x, p.y, p.pixels);
    return 0;
}
