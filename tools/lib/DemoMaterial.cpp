// The demo's colour textures and textured materials.
#include "tools/lib/DemoMaterial.h"

#include <vector>

#include "tools/lib/TextureEncoder.h"

namespace demo {

// Works out the two shades once, lays the texels out in memory and encodes them at the end. The
// loading screen asks for the checker, the player for the plain colour.
render::TextureMapDesc ColourTexture(const std::string& name, uint32_t rgb, bool plain) {
    const uint8_t r = static_cast<uint8_t>(rgb >> 16), g = static_cast<uint8_t>(rgb >> 8), b = static_cast<uint8_t>(rgb);
    const texenc::Rgba light{r, g, b, 255};
    // The product is worked out as an int, so 255 * 3 does not wrap, and the division rounds down:
    // 255 gives 153 and 128 gives 76.
    const texenc::Rgba dark = plain ? light
                                    : texenc::Rgba{static_cast<uint8_t>(r * 3 / 5), static_cast<uint8_t>(g * 3 / 5),
                                                   static_cast<uint8_t>(b * 3 / 5), 255};
    std::vector<texenc::Rgba> texels;
    for (int y = 0; y < kColourTexels; ++y)
        for (int x = 0; x < kColourTexels; ++x) {
            // Squares are 4 texels wide: x = 5, y = 2 gives 1 + 0, odd, so dark; x = 5, y = 6
            // gives 1 + 1, even, so light. A side under 2 would divide by zero.
            const bool first = ((x / (kColourTexels / 2)) + (y / (kColourTexels / 2))) % 2 == 0;
            texels.push_back(first ? light : dark);
        }
    render::TextureMapDesc tex;
    tex.texture.name = name;
    tex.texture.width = tex.texture.height = kColourTexels;
    tex.format = 3;  // 32-bit colour
    tex.mipMapped = false;
    // Faces take coordinates in metres, so the checker repeats over them; with
    // sharp edges between its squares.
    tex.texture.wrap = 0;
    tex.texture.filter = 0;
    tex.width = tex.height = kColourTexels;
    tex.image = texenc::EncodeRGBA8(kColourTexels, kColourTexels, texels);
    return tex;
}

render::MaterialDesc TexturedMaterial(const std::string& name, const render::Ref& materialTemplate,
                                      const render::Ref& texture) {
    render::MaterialDesc m;
    m.name = name;
    m.materialTemplate = materialTemplate;
    // Only stage 0 is set; the other fields keep MaterialDesc's defaults.
    m.stages[0].texture = texture;
    return m;
}

}  // namespace demo
