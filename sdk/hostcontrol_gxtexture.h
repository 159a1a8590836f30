// Host controls of the graphics stand-in's texture unit, for tests.
#pragma once
#include <cstddef>

#include "sdk/types.h"

namespace host {

// Textures decoded into the cache since start (a repeat draw of a cached texture
// decodes nothing).
u32 GXTextureDecodes();
// Samples refused for a null image or an impossible size.
u32 GXTextureRefusals();
// Bytes of decoded texels the cache keeps before it drops the least recently found
// textures (0: the default, 128 MB).
void SetGXTextureCacheLimit(size_t bytes);

}  // namespace host
