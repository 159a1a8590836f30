// Texture maps drawn: the texture object a map reads from its file samples the
// texels the file holds, each where the hand-worked coordinates put it.
#include <gtest/gtest.h>

#include "render/eTexture.h"
#include "tests/sdk/GXDrawFixture.h"
#include "tests/support/TextureFiles.h"
#include "tools/lib/TextureEncoder.h"

namespace {

class eTexturePixelTest : public fixture::GXDraw {
protected:
    fixture::TextureFiles files;
};

TEST_F(eTexturePixelTest, A2x2ColourMapShowsItsFourTexelsInTheFourQuadrants) {
    const std::vector<texenc::Rgba> texels = {
        {200, 10, 20, 255}, {30, 180, 40, 255},  // top row
        {50, 60, 170, 255}, {250, 240, 5, 255},  // bottom row
    };
    render::TextureMapDesc d;
    d.texture.filter = 0;  // nearest
    d.format = 3;
    d.mipMapped = false;
    d.width = d.height = 2;
    d.image = texenc::EncodeRGBA8(2, 2, texels);
    bool ok = false;
    const eTextureMap* map = files.Map(d, &ok);
    ASSERT_TRUE(ok);
    ASSERT_NE(map->GetTexObj(0), nullptr);
    Fill(GXColor{128, 128, 128, 255});
    // 64 pixels from (100, 100): each texel covers a 32-pixel quadrant.
    DrawTexture(*map->GetTexObj(0), 100, 100, 64, 64);
    const struct {
        u32 x, y;
        int texel;
    } probes[] = {{116, 116, 0}, {148, 116, 1}, {116, 148, 2}, {148, 148, 3}, {101, 163, 2}, {163, 101, 1}};
    for (const auto& p : probes) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        const texenc::Rgba& t = texels[p.texel];
        ExpectNear(At(p.x, p.y), GXColor{t.r, t.g, t.b, 255}, 0);
    }
    // Outside the quad the grey stays.
    ExpectNear(At(98, 98), GXColor{128, 128, 128, 255}, 0);
}

}  // namespace
