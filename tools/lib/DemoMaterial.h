// What the demo's coloured things are made of: a small texture map in a colour (a
// checker of the colour and a darker shade, or the colour alone) and a material that
// puts a texture on stage 0 of a material template. The world's boxes and the player
// share them.
#pragma once
#include <cstdint>
#include <string>

#include "tools/lib/MaterialWriter.h"
#include "tools/lib/TextureWriter.h"

namespace demo {

// Texels a side of the colour textures: two checker squares a side.
constexpr int kColourTexels = 8;

// A 32-bit texture map of kColourTexels a side, unmipped, in the colour (0xRRGGBB):
// two squares a side of the colour and three fifths of it, or one colour when `plain`.
render::TextureMapDesc ColourTexture(const std::string& name, uint32_t rgb, bool plain);

// A material of the template with the texture on stage 0.
render::MaterialDesc TexturedMaterial(const std::string& name, const render::Ref& materialTemplate,
                                      const render::Ref& texture);

}  // namespace demo
