// Sprites: the files of both kinds in every version, anchoring boxes in rectangles,
// oriented texture coordinates, the border sizes of simple sprites and grids, and
// files cut short or damaged.
#include "render/eSprite.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/cManager.h"
#include "math/eRect.h"
#include "render/eSpriteGrid.h"
#include "render/eSpriteSimple.h"
#include "tests/support/TextureFiles.h"
#include "tools/lib/FontWriter.h"

namespace {

using render::SpriteGridDesc;
using render::SpriteSimpleDesc;

// Origins 1 to 9 run in three rows, from the high-y side of the rectangle to the low-y side, and
// from low x to high x inside a row. The box stays inside the rectangle: for origin 2, x is (100 -
// 10) / 2 = 45 and y is 50 - 10 = 40. Origins 0 and 10 lie outside that range and fall back to the
// rectangle's own corner.
TEST(eSpriteAnchor, PositionsPlaceTheBoxInTheRectangle) {
    const eRect rect(0.0f, 0.0f, 100.0f, 50.0f);
    const mVec2 size(10.0f, 10.0f);
    const float expected[11][2] = {
        {0, 0},  {0, 40}, {45, 40}, {90, 40}, {0, 20}, {45, 20}, {90, 20}, {0, 0}, {45, 0}, {90, 0}, {0, 0},
    };
    for (int origin = 0; origin <= 10; ++origin) {
        mVec2 p;
        eSprite::CalcAnchoredPos(origin, size, rect, &p);
        EXPECT_FLOAT_EQ(p.x, expected[origin][0]) << origin;
        EXPECT_FLOAT_EQ(p.y, expected[origin][1]) << origin;
    }
    mVec2 p;
    // A rectangle away from zero shows that its corner is added to the centring: -20 + (100 - 10)
    // / 2 = 25 and 5 + (50 - 10) / 2 = 25.
    eSprite::CalcAnchoredPos(5, size, eRect(-20.0f, 5.0f, 100.0f, 50.0f), &p);
    EXPECT_FLOAT_EQ(p.x, 25.0f);
    EXPECT_FLOAT_EQ(p.y, 25.0f);
    // A negative origin takes the same fallback as 0 and 10. The box is larger than this 1 x 1
    // rectangle, so centring it or aligning it to the far side would give something other than 7,
    // 8.
    eSprite::CalcAnchoredPos(-1, size, eRect(7.0f, 8.0f, 1.0f, 1.0f), &p);
    EXPECT_FLOAT_EQ(p.x, 7.0f);
    EXPECT_FLOAT_EQ(p.y, 8.0f);
}

// The offset is half the size on each axis, signed towards the centre. Origin 1 anchors at low x
// and high y, so the centre lies 5 to the right and 2 down. Origin 5 is the centre already, and
// the out-of-range 0 and 10 give no offset.
TEST(eSpriteAnchor, OffsetsLeadFromTheAnchorToTheCentre) {
    const mVec2 size(10.0f, 4.0f);
    const float expected[11][2] = {
        {0, 0}, {5, -2}, {0, -2}, {-5, -2}, {5, 0}, {0, 0}, {-5, 0}, {5, 2}, {0, 2}, {-5, 2}, {0, 0},
    };
    for (int origin = 0; origin <= 10; ++origin) {
        mVec2 o;
        eSprite::CalcAnchoredOffset(origin, size, &o);
        EXPECT_FLOAT_EQ(o.x, expected[origin][0]) << origin;
        EXPECT_FLOAT_EQ(o.y, expected[origin][1]) << origin;
    }
}

class eSpriteTest : public ::testing::Test {
protected:
    // The objects come from files.pool, so they have to be deleted here, while the fixture's
    // members still exist. gtest calls TearDown before it destroys the fixture.
    void TearDown() override {
        for (cBase* o : m_objects) delete o;
    }
    // Writes the fields one by one instead of calling WriteSpriteSimple, so that the version of
    // the file and the version of the nested sprite block can be chosen independently. The tiling
    // word goes in from version 6 on; a version 5 file ends after the orientation.
    eSpriteSimple* ReadSimple(const SpriteSimpleDesc& d, uint32_t version = 6, bool* ok = nullptr,
                              uint32_t spriteVersion = 2) {
        return files.Read<eSpriteSimple>(
            [&](fixture::DataFileWriter& w) {
                w.Begin(version);
                render::WriteSpriteBlock(w, d.sprite, spriteVersion);
                render::WriteRef(w, d.material);
                w.F32(d.texCoord1[0]).F32(d.texCoord1[1]).F32(d.texCoord2[0]).F32(d.texCoord2[1]);
                w.S32(d.orientation);
                if (version >= 6) w.U32(d.tiling);
                w.End();
            },
            ok);
    }
    eSpriteGrid* ReadGrid(const SpriteGridDesc& d, uint32_t version = 4, bool* ok = nullptr) {
        return files.Read<eSpriteGrid>([&](fixture::DataFileWriter& w) { render::WriteSpriteGrid(w, d, version); },
                                       ok);
    }
    template <typename T>
    T* Registered() {
        // The result is owned by the fixture through m_objects, so a test must not delete it. The
        // check is an EXPECT because gtest's ASSERT macros return without a value and cannot be
        // used in a function that returns a pointer.
        T* o = static_cast<T*>(T::New(&files.pool, nullptr));
        o->SetGUID(cGUID(0x7E25E000u, ++m_guids));
        EXPECT_TRUE(cManager::Add(o));
        m_objects.push_back(o);
        return o;
    }
    eSpriteSimple* Piece(float w, float h, unsigned char tiling = 0) {
        eSpriteSimple* s = Registered<eSpriteSimple>();
        s->SetSize(mVec2(w, h));
        s->SetTiling(tiling);
        return s;
    }
    // A grid with a piece of the size at every cell (w x h given per column and row).
    eSpriteGrid* Grid(const std::vector<float>& widths, const std::vector<float>& heights, bool border = true) {
        eSpriteGrid* g = Registered<eSpriteGrid>();
        const int rows = static_cast<int>(heights.size()), columns = static_cast<int>(widths.size());
        g->SetGrid(rows, columns, border ? eSpriteGrid::kBorderMode : 0);
        g->Reset(&files.pool, false);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) g->SetPiece(r, c, Piece(widths[c], heights[r]));
        return g;
    }

    fixture::TextureFiles files;

private:
    std::vector<cBase*> m_objects;
    // Incremented before use, so the first object gets 1. gtest builds a new fixture for each
    // test, so the same GUIDs come round again, after TearDown has deleted the objects that held
    // them.
    uint32_t m_guids = 0;
};

TEST_F(eSpriteTest, SimpleSpritesReadBothVersions) {
    SpriteSimpleDesc d;
    d.sprite.size[0] = 12.0f, d.sprite.size[1] = 7.0f;
    d.sprite.offset[0] = -1.0f, d.sprite.offset[1] = 2.0f;
    d.sprite.colour = 0x80112233u;
    d.texCoord1[0] = 0.25f, d.texCoord1[1] = 0.5f;
    d.texCoord2[0] = 0.75f, d.texCoord2[1] = 1.0f;
    d.orientation = 2;
    d.tiling = 3;
    bool ok = false;
    const eSpriteSimple* s = ReadSimple(d, 6, &ok);
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(s->GetSize().y, 7.0f);
    EXPECT_FLOAT_EQ(s->GetOffset().x, -1.0f);
    EXPECT_EQ(s->GetColor().GetARGB(), 0x80112233u);
    EXPECT_FLOAT_EQ(s->GetRawTexCoord1().x, 0.25f);
    EXPECT_FLOAT_EQ(s->GetRawTexCoord2().y, 1.0f);
    EXPECT_EQ(s->GetOrientation(), 2);
    EXPECT_TRUE(s->IsTiledH());
    EXPECT_TRUE(s->IsTiledV());
    // Without a texture the coordinates are answered as stored.
    EXPECT_FLOAT_EQ(s->GetTexCoord2().x, 0.75f);

    // Version 5 has no tiling; a version-1 sprite block no colour.
    const eSpriteSimple* old = ReadSimple(d, 5, &ok, 1);
    ASSERT_TRUE(ok);
    EXPECT_EQ(old->GetTiling(), 0);
    EXPECT_EQ(old->GetColor().GetARGB(), 0xFFFFFFFFu);
    // The orientation is written behind the sprite block, so a correct value here also shows that
    // the reader stayed in step with the stream although the colour was absent.
    EXPECT_EQ(old->GetOrientation(), 2);

    // These are the neighbours of the accepted versions 5 and 6. A refused file still yields an
    // object, and its size is the default 32 and not the 12 of the descriptor, so nothing was
    // taken from the file.
    for (uint32_t version : {4u, 7u}) {
        const eSpriteSimple* refused = ReadSimple(d, version, &ok);
        EXPECT_FALSE(ok) << version;
        EXPECT_FLOAT_EQ(refused->GetSize().x, 32.0f) << version;
    }
    // The outer version is valid here; an unknown version of the nested sprite block is enough to
    // make the whole read fail.
    ReadSimple(d, 6, &ok, 3);
    EXPECT_FALSE(ok);
}

// Zero rows are raised to one, so the grid becomes 1 x 2 and keeps two of the three pieces listed
// in the file.
TEST_F(eSpriteTest, GridsReadEachVersionsFieldsAndRaiseEmptyDimensions) {
    SpriteGridDesc d;
    d.rows = 0;
    d.columns = 2;
    d.pieces = {render::Ref(), render::Ref(), render::Ref()};
    d.flags = 1;
    d.marginLow[0] = 2, d.marginHigh[1] = 6;
    d.extensionLow[0] = 1, d.extensionHigh[1] = 3;
    // One descriptor is written in every version, and the table says which values must survive:
    // flags from version 2, inner margins from 3, centre extensions from 4. A field the version
    // lacks has to read as 0, although the descriptor holds something else.
    struct Case {
        uint32_t version;
        unsigned char flags;
        float marginLowX, extensionHighY;
    } cases[] = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 2, 0}, {4, 1, 2, 3}};
    for (const Case& c : cases) {
        bool ok = false;
        const eSpriteGrid* g = ReadGrid(d, c.version, &ok);
        ASSERT_TRUE(ok) << c.version;
        EXPECT_EQ(g->GetRows(), 1) << c.version;
        EXPECT_EQ(g->GetColumns(), 2);
        EXPECT_EQ(g->GetPieces().GetSize(), 2);  // rows x columns; the third dropped
        EXPECT_EQ(g->GetFlags(), c.flags);
        EXPECT_FLOAT_EQ(g->GetInnerMarginLow().x, c.marginLowX);
        EXPECT_FLOAT_EQ(g->GetCentreExtensionHigh().y, c.extensionHighY);
    }
    // Starts as true, the opposite of what is expected, so a read that never set it would be
    // noticed.
    bool ok = true;
    ReadGrid(d, 5, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(eSpriteTest, OrientationTurnsTheTextureCoordinates) {
    eSpriteSimple* s = Registered<eSpriteSimple>();
    // Default coordinates, orientation 0: the whole texture upright.
    mVec2 o[4];
    s->GetTexCoordsOriented(o);
    // The corners go in zigzag order: low u and high v first, then high u and high v, then the
    // same pair at low v.
    const float upright[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(o[i].x, upright[i][0]) << i;
        EXPECT_FLOAT_EQ(o[i].y, upright[i][1]) << i;
    }
    s->SetTexCoords(mVec2(0.1f, 0.2f), mVec2(0.3f, 0.4f));
    // Orientations 1 and 2 are quarter turns in opposite directions. Value 3 is no known
    // orientation and must write zeros; the array still holds the corners of orientation 2 at that
    // point, so leaving it untouched would fail.
    const float expected[4][4][2] = {
        {{0.1f, 0.4f}, {0.3f, 0.4f}, {0.1f, 0.2f}, {0.3f, 0.2f}},
        {{0.3f, 0.4f}, {0.3f, 0.2f}, {0.1f, 0.4f}, {0.1f, 0.2f}},
        {{0.1f, 0.2f}, {0.1f, 0.4f}, {0.3f, 0.2f}, {0.3f, 0.4f}},
        {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
    };
    for (int orientation = 0; orientation < 4; ++orientation) {
        s->SetOrientation(static_cast<unsigned char>(orientation));
        s->GetTexCoordsOriented(o);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(o[i].x, expected[orientation][i][0]) << orientation << " " << i;
            EXPECT_FLOAT_EQ(o[i].y, expected[orientation][i][1]) << orientation << " " << i;
        }
    }
}

TEST_F(eSpriteTest, SimpleBorderSizesRoundTiledAxesToWholeTiles) {
    eSpriteSimple* s = Piece(16.0f, 10.0f, eSpriteSimple::kTileH);
    mVec2 content, outer, low, high;
    // Three tiles of 16 are needed to cover 40, which makes the outer width 48, while the content
    // keeps the requested 40. The y axis is not tiled, so its request of 4 is simply raised to the
    // sprite's 10.
    s->GetBorderSize(mVec2(40.0f, 4.0f), &content, &outer, &low, &high);
    EXPECT_FLOAT_EQ(content.x, 40.0f);
    EXPECT_FLOAT_EQ(outer.x, 48.0f);
    EXPECT_FLOAT_EQ(content.y, 10.0f);  // never below the sprite's own extent
    EXPECT_FLOAT_EQ(outer.y, 10.0f);
    EXPECT_FLOAT_EQ(low.x, 0.0f);
    EXPECT_FLOAT_EQ(high.y, 0.0f);
    // Without texture the display radius is half the size's diagonal.
    EXPECT_FLOAT_EQ(Piece(6.0f, 8.0f)->GetDisplayRadius(), 5.0f);
}

TEST_F(eSpriteTest, GridBorderSizesSplitTheSlackByTheMargins) {
    // 3 x 3 with 8-wide sides: request 84, margins 2 and 6.
    eSpriteGrid* g = Grid({8, 30, 8}, {8, 30, 8});
    g->SetInnerMargins(mVec2(2.0f, 0.0f), mVec2(6.0f, 0.0f));
    mVec2 content, outer, low, high;
    // The outer width is the request plus both margins plus both sides: 84 + 2 + 6 + 8 + 8 = 108.
    // Without the sides 92 remain as content. Each border is its side plus its share of the slack,
    // 8 + 2 and 8 + 6. The 30-wide middle piece plays no part.
    g->GetBorderSize(mVec2(84.0f, 20.0f), &content, &outer, &low, &high);
    EXPECT_FLOAT_EQ(outer.x, 108.0f);
    EXPECT_FLOAT_EQ(content.x, 92.0f);
    EXPECT_FLOAT_EQ(low.x, 10.0f);
    EXPECT_FLOAT_EQ(high.x, 14.0f);
    // No margins on y: the (zero) slack is shared in halves.
    EXPECT_FLOAT_EQ(outer.y, 36.0f);
    EXPECT_FLOAT_EQ(low.y, 8.0f);
    EXPECT_FLOAT_EQ(high.y, 8.0f);

    // A tiled top edge sizes the middle in whole tiles: 84 + 8 = 92 -> 100.
    g->SetPiece(0, 1, Piece(25.0f, 8.0f, eSpriteSimple::kTileH));
    g->GetBorderSize(mVec2(84.0f, 20.0f), &content, &outer, &low, &high);
    EXPECT_FLOAT_EQ(content.x, 100.0f);
    // The middle is now four tiles of 25, which leaves 100 - 84 = 16 of slack. It is divided in
    // the ratio of the margins, 2 to 6, so a quarter goes to the low side and three quarters to
    // the high side.
    EXPECT_FLOAT_EQ(low.x, 8.0f + 16.0f * 0.25f);
    EXPECT_FLOAT_EQ(high.x, 8.0f + 16.0f * 0.75f);
}

// With one, two or four columns the 8-wide pieces are ignored: the width is the larger of the
// grid's own size and the request, 50 against 30 giving 50 and 50 against 70 giving 70. The
// margins are returned as they were set, with no slack to divide.
TEST_F(eSpriteTest, GridsOfOneTwoAndMoreThanThreeMeasureByTheirOwnSize) {
    struct Case {
        std::vector<float> widths;
        float own, requested, expected;
    } cases[] = {
        {{8}, 50, 30, 50},       {{8}, 20, 30, 30},          {{8, 8}, 50, 70, 70},
        {{8, 8}, 50, 30, 50},    {{8, 8, 8, 8}, 50, 30, 50},  // beyond three: one piece
    };
    for (const Case& c : cases) {
        eSpriteGrid* g = Grid(c.widths, {8});
        g->SetSize(mVec2(c.own, 8.0f));
        g->SetInnerMargins(mVec2(3.0f, 0.0f), mVec2(4.0f, 0.0f));
        mVec2 content, outer, low, high;
        g->GetBorderSize(mVec2(c.requested, 0.0f), &content, &outer, &low, &high);
        EXPECT_FLOAT_EQ(outer.x, c.expected) << c.widths.size();
        EXPECT_FLOAT_EQ(content.x, c.expected) << c.widths.size();
        EXPECT_FLOAT_EQ(low.x, 3.0f);
        EXPECT_FLOAT_EQ(high.x, 4.0f);
    }
}

TEST_F(eSpriteTest, BorderSizesLeaveOutTheMiddleRowAndColumn) {
    eSpriteGrid* g = Grid({5, 40, 7}, {3, 50, 9});
    // The middle pieces are large; the corners decide.
    g->SetPiece(1, 0, Piece(6.0f, 50.0f));
    g->SetPiece(0, 1, Piece(40.0f, 4.0f));
    float widths[3], heights[3];
    g->GetBorderSizes(widths, heights);
    EXPECT_FLOAT_EQ(widths[0], 5.0f);
    EXPECT_FLOAT_EQ(widths[2], 7.0f);
    EXPECT_FLOAT_EQ(heights[0], 3.0f);
    EXPECT_FLOAT_EQ(heights[2], 9.0f);
    EXPECT_TRUE(g->IsBorderMode());
    // The border flag is set on this grid as well; four rows and columns alone are enough to rule
    // border mode out.
    EXPECT_FALSE(Grid({1, 1, 1, 1}, {1, 1, 1, 1})->IsBorderMode());
}

TEST_F(eSpriteTest, CutAndDamagedFilesReadSafely) {
    SpriteSimpleDesc simple;
    SpriteGridDesc grid;
    grid.rows = 2, grid.columns = 2;
    grid.pieces = {render::Ref(), render::Ref(), render::Ref(), render::Ref()};
    const std::vector<uint8_t> simpleBytes =
        fixture::TextureFiles::Bytes([&](fixture::DataFileWriter& w) { render::WriteSpriteSimple(w, simple); });
    const std::vector<uint8_t> gridBytes =
        fixture::TextureFiles::Bytes([&](fixture::DataFileWriter& w) { render::WriteSpriteGrid(w, grid); });
    // The cuts start with an empty file and go up in steps of 3 bytes. At least five bytes are
    // missing from the longest one tried.
    for (size_t n = 0; n + 4 < simpleBytes.size(); n += 3) {
        bool ok = true;
        files.Read<eSpriteSimple>(std::vector<uint8_t>(simpleBytes.begin(), simpleBytes.begin() + long(n)), &ok);
        EXPECT_FALSE(ok) << n;
        files.Drop();
    }
    for (size_t n = 0; n + 4 < gridBytes.size(); n += 3) {
        bool ok = true;
        const eSpriteGrid* g =
            files.Read<eSpriteGrid>(std::vector<uint8_t>(gridBytes.begin(), gridBytes.begin() + long(n)), &ok);
        EXPECT_FALSE(ok) << n;
        // A failed read must still leave a grid that can be measured, so GetBorderSize is called
        // on it; the results themselves do not matter.
        mVec2 a, b, c, d;
        g->GetBorderSize(mVec2(10.0f, 10.0f), &a, &b, &c, &d);
        files.Drop();
    }
    // A step of 13 is coprime to 8, so the flipped bit moves through all eight positions while the
    // bytes advance by one or two: bit 13 is bit 5 of byte 1.
    for (size_t bit = 0; bit < gridBytes.size() * 8; bit += 13) {
        std::vector<uint8_t> b = gridBytes;
        b[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        bool ok = false;
        const eSpriteGrid* g = files.Read<eSpriteGrid>(b, &ok);
        // A flipped bit may just alter a value, and the file then reads well, so success is not
        // demanded either way. What has to hold after a good read is that the number of pieces
        // matches rows times columns.
        if (ok) {
            EXPECT_EQ(g->GetPieces().GetSize(), g->GetRows() * g->GetColumns());
        }
        mVec2 a, c, d, e;
        g->GetBorderSize(mVec2(10.0f, 10.0f), &a, &c, &d, &e);
        files.Drop();
    }
}

}  // namespace
