// Textures: texture maps read with their images into video memory and their texture
// objects' sampler state, the stage set-up by format, level names and source file
// names, reference counting, the size answers of every kind, and blocks that claim
// more than they hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cFileSystem.h"
#include "core/cObject.h"
#include "math/mBasis.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eTexture.h"
#include "sdk/hostcontrol_gx.h"
#include "tests/support/RenderStateFixture.h"
#include "tests/support/TextureFiles.h"

namespace {

using render::TextureMapDesc;

// Each test describes a map, has it written and read back through files, then checks the object
// that comes out. RenderStateFixture supplies the recorded graphics state that S(), P() and the
// command count look at.
class eTextureTest : public RenderStateFixture {
protected:
    void SetUp() override {
        RenderStateFixture::SetUp();
        // Throws away the cache stores recorded so far. The alpha image test expects exactly two,
        // so stores left over from earlier work would break its count.
        host::TakeCacheStores();
    }
    // A 16x16 compressed map with a full chain of 5 levels: 128 bytes, then 32 for
    // each smaller level (a level takes at least one 8x8 tile).
    static TextureMapDesc Chain() {
        // The 256 image bytes are 128 + 4 * 32, which is exactly what the chain needs. A test that
        // changes the format or size must change the image too, or the read fails.
        TextureMapDesc d;
        d.texture.name = "Rock";
        d.width = d.height = 16;
        d.levels = 5;
        d.image.assign(256, 0x5A);
        return d;
    }
    // Dereferences without a null check, so the map must have an object in that slot. Read
    // successfully first, and check slot 1 before using it, since only a format with two images
    // fills it.
    const GXTexObj& Obj(const eTextureMap* map, int i = 0) const { return *map->GetTexObj(i); }

    fixture::TextureFiles files;
    eDrawContext dc;
};

// Both LOD fields are fixed point. Five levels make the last one number 4, stored as 4 * 16 = 64
// sixteenths, and a bias of -32 thirty-seconds is one level towards the sharper images. The
// maximum LOD stays 64 without mip mapping; there the plain minifying filter keeps sampling on the
// top level.
TEST_F(eTextureTest, SamplerStateFollowsMipMappingAndFilterMode) {
    struct Case {
        bool mip;
        int8_t filter;
        u8 min, mag;
        s16 maxLod16, bias32;
        u8 edge, aniso;
    } cases[] = {
        {true, 0, GX_NEAR_MIP_LIN, GX_NEAR, 4 * 16, -32, GX_TRUE, GX_ANISO_4},
        {true, 1, GX_LIN_MIP_LIN, GX_LINEAR, 4 * 16, -32, GX_TRUE, GX_ANISO_4},
        {false, 0, GX_NEAR, GX_NEAR, 4 * 16, 0, GX_FALSE, GX_ANISO_1},
        {false, 1, GX_LINEAR, GX_LINEAR, 4 * 16, 0, GX_FALSE, GX_ANISO_1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mip << " " << int(c.filter));
        // The sampler state is set up while the map is read, so each case needs a fresh map rather
        // than a change to an existing one.
        TextureMapDesc d = Chain();
        d.mipMapped = c.mip;
        d.texture.filter = c.filter;
        bool ok = false;
        const eTextureMap* map = files.Map(d, &ok);
        ASSERT_TRUE(ok);
        const GXTexObj& o = Obj(map);
        EXPECT_EQ(o.format, GX_TF_CMPR);
        EXPECT_EQ(o.width, 16);
        EXPECT_EQ(o.mipmap, c.mip ? GX_TRUE : GX_FALSE);
        EXPECT_EQ(o.minFilter, c.min);
        EXPECT_EQ(o.magFilter, c.mag);
        EXPECT_EQ(o.minLOD, 0);
        EXPECT_EQ(o.maxLOD, c.maxLod16);
        EXPECT_EQ(o.lodBias, c.bias32);
        EXPECT_EQ(o.biasClamp, GX_FALSE);
        EXPECT_EQ(o.edgeLOD, c.edge);
        EXPECT_EQ(o.maxAniso, c.aniso);
        // A format with a single image leaves the second slot null, and callers use that to tell
        // one image from two.
        EXPECT_EQ(map->GetTexObj(1), nullptr);
    }
}

// Modes 0 to 3 cover the four pairings: 2 clamps S and repeats T, 3 does the reverse. Values
// outside that range, such as 7 and -1, fall back to clamping both axes instead of failing the
// read.
TEST_F(eTextureTest, WrapModeGivesTheWrapOfEachAxis) {
    struct Case {
        int8_t mode;
        u8 s, t;
    } cases[] = {
        {0, GX_REPEAT, GX_REPEAT}, {1, GX_CLAMP, GX_CLAMP}, {2, GX_CLAMP, GX_REPEAT},
        {3, GX_REPEAT, GX_CLAMP},  {7, GX_CLAMP, GX_CLAMP}, {-1, GX_CLAMP, GX_CLAMP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        TextureMapDesc d = Chain();
        d.texture.wrap = c.mode;
        const eTextureMap* map = files.Map(d);
        ASSERT_NE(map->GetTexObj(0), nullptr);
        EXPECT_EQ(Obj(map).wrapS, c.s);
        EXPECT_EQ(Obj(map).wrapT, c.t);
    }
}

// Format 1 is left out because it holds two images and has its own test. The sizes follow from 64
// texels: 4 bits each give 32 bytes, 8 bits give 64 and 32 bits give 256.
TEST_F(eTextureTest, FormatsMapToTheirGraphicsFormats) {
    struct Case {
        int32_t format;
        u8 gx;
        size_t bytes;  // one 8x8 level
    } cases[] = {{0, GX_TF_CMPR, 32}, {2, GX_TF_CMPR, 32}, {3, GX_TF_RGBA8, 256},
                 {4, GX_TF_I8, 64},   {5, GX_TF_I8, 64},   {6, GX_TF_CMPR, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        TextureMapDesc d;
        d.format = c.format;
        d.width = d.height = 8;
        d.image.assign(c.bytes, 1);
        bool ok = false;
        const eTextureMap* map = files.Map(d, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(Obj(map).format, c.gx);
        // The map keeps the number from the file. Formats 4 and 5 both become GX_TF_I8, so the
        // texture object alone could not tell an alpha-only map from the other.
        EXPECT_EQ(map->GetFormat(), c.format);
    }
}

// The block holds one run of 64 bytes: the first 32 are the colour image, the last 32 the alpha
// image. Both are compressed 8x8 images of one tile.
TEST_F(eTextureTest, AlphaImageFormatReadsTwoHalvesAndFlushesEach) {
    TextureMapDesc d;
    d.format = 1;
    d.width = d.height = 8;
    // Different fill bytes let the checks on the first and last byte of each half catch a split at
    // the wrong offset.
    d.image.assign(32, 0x11);
    d.image.insert(d.image.end(), 32, 0x22);
    bool ok = false;
    const eTextureMap* map = files.Map(d, &ok);
    ASSERT_TRUE(ok);
    ASSERT_NE(map->GetTexObj(1), nullptr);
    const auto* colour = static_cast<const uint8_t*>(Obj(map, 0).image);
    const auto* alpha = static_cast<const uint8_t*>(Obj(map, 1).image);
    EXPECT_EQ(colour[0], 0x11);
    EXPECT_EQ(colour[31], 0x11);
    EXPECT_EQ(alpha[0], 0x22);
    EXPECT_EQ(alpha[31], 0x22);
    EXPECT_EQ(Obj(map, 1).format, GX_TF_CMPR);
    // The graphics chip reads main memory and does not see the processor's data cache, so each
    // image has to be stored back after loading. The order is colour, then alpha, with 32 bytes
    // each and no wait for completion.
    const std::vector<host::CacheStore> stores = host::TakeCacheStores();
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores[0].start, colour);
    EXPECT_EQ(stores[0].size, 32u);
    EXPECT_FALSE(stores[0].sync);
    EXPECT_EQ(stores[1].start, alpha);
    EXPECT_EQ(stores[1].size, 32u);
}

// The meaning of format 3 depends on the file version: here it is the compressed format with an
// alpha image, while the current layout uses 3 for RGBA8. The mip flag is false in the
// description, yet the map comes out mip mapped.
TEST_F(eTextureTest, Version4ReadsFormat3AsTheAlphaImageFormatAndAlwaysMipMapped) {
    TextureMapDesc d = Chain();
    d.format = 3;
    d.mipMapped = false;
    d.image.insert(d.image.end(), d.image.begin(), d.image.end());
    bool ok = false;
    // Calls WriteTextureMap directly so that the version can be given as 4.
    const eTextureMap* map = files.Read<eTextureMap>([&](fixture::DataFileWriter& w) { WriteTextureMap(w, d, 4); }, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(map->GetFormat(), eTexture::kFormatCompressedWithAlphaImage);
    EXPECT_TRUE(map->IsMipMapped());
    EXPECT_NE(map->GetTexObj(1), nullptr);
    EXPECT_EQ(Obj(map).minFilter, GX_LIN_MIP_LIN);
}

// Each expected total is the layer's own stages plus the closing one, so format 1 ends at 2 + 1 =
// 3. Alpha-only layers take the constant one as colour, which leaves the colour of the texture out
// of the result.
TEST_F(eTextureTest, ApplyUsesTheStageFormByFormat) {
    struct Case {
        int32_t format;
        bool alphaOnlyStage;
        int stages;        // combiner stages of the layer (before the closing one)
        GXTevColorArg colourD;  // the layer's first stage
        GXTevAlphaArg alphaD;
    } cases[] = {
        {3, false, 1, GX_CC_TEXC, GX_CA_TEXA},  // colour and its own alpha
        {5, false, 1, GX_CC_ONE, GX_CA_TEXA},   // alpha only
        {0, true, 1, GX_CC_ONE, GX_CA_TEXA},    // a stage marked alpha-only
        {1, false, 2, GX_CC_TEXC, GX_CA_TEXA},  // colour, then the alpha image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        TextureMapDesc d;
        d.format = c.format;
        d.width = d.height = 8;
        // Sizes for one 8x8 level: 256 for RGBA8, 64 for the 8-bit format, 64 for two compressed
        // images of 32, and 32 for a single compressed one.
        d.image.assign(c.format == 3 ? 256 : c.format == 5 ? 64 : c.format == 1 ? 64 : 32, 0);
        const eTextureMap* map = files.Map(d);
        // The reset comes first so that no stage from the previous case is counted, and the
        // alpha-only mark is set before SetTextures because the stages are chosen during that
        // call.
        eVideoPlatform::ResetState();
        S().alphaAsColour[0] = c.alphaOnlyStage;
        eVideoPlatform::SetTextures(dc, map, nullptr, nullptr, false);
        EXPECT_EQ(P().numTevStages, c.stages + 1);
        // Index 3 is the D input, which a combiner stage adds to its blend of A, B and C.
        EXPECT_EQ(P().tev[0].colorIn[3], c.colourD);
        EXPECT_EQ(P().tev[0].alphaIn[3], c.alphaD);
        EXPECT_EQ(P().texMap[0].obj.image, Obj(map).image);
        if (c.stages == 2) {
            // The second image takes the next texture map slot, so a layer with an alpha image
            // uses up two.
            EXPECT_EQ(P().texMap[1].obj.image, Obj(map, 1).image);
        }
    }
}

// Platform versions -1 and 0 are valid files without an image: the read succeeds and the platform
// pointer stays null. Size queries then fall back to the map's own fields, here 32 by 8.
TEST_F(eTextureTest, AMapWithoutPlatformDataAppliesNothingAndKeepsItsFieldSize) {
    for (int version : {-1, 0}) {
        TextureMapDesc d;
        d.texture.width = 32;
        d.texture.height = 8;
        d.platformVersion = version;
        bool ok = false;
        eTextureMap* map = files.Map(d, &ok);
        ASSERT_TRUE(ok) << version;
        EXPECT_EQ(map->GetPlatformData(), nullptr);
        int w = 0, h = 0;
        // The start values differ from the expected answers, so an output that was never written
        // would show.
        eRenderSurface::eFormat cf = eRenderSurface::kFormatNone, df = eRenderSurface::kFormatDepth;
        map->GetSizeFormat(dc, &w, &h, &cf, &df);
        EXPECT_EQ(w, 32);
        EXPECT_EQ(h, 8);
        EXPECT_EQ(cf, eRenderSurface::kFormatBackBuffer);
        EXPECT_EQ(df, eRenderSurface::kFormatNone);
        // Commands() is measured from this mark, so zero means that Apply returned without sending
        // anything.
        Mark();
        map->Apply(dc, 0);
        EXPECT_EQ(Commands(), 0u);
    }
    // A block that is missing altogether is also a successful read, not an error.
    TextureMapDesc absent;
    absent.present = false;
    bool ok = false;
    EXPECT_EQ(files.Map(absent, &ok)->GetPlatformData(), nullptr);
    EXPECT_TRUE(ok);
}

// The fields say 2x2 and the platform block says 16x16; the getters must answer with the size of
// the image really loaded.
TEST_F(eTextureTest, PlatformSizesReplaceTheFieldSize) {
    TextureMapDesc d = Chain();
    d.texture.width = 2;
    d.texture.height = 2;
    const eTextureMap* map = files.Map(d);
    EXPECT_EQ(map->GetWidth(), 16);
    EXPECT_EQ(map->GetHeight(), 16);
}

// Every claim of the platform block is checked before anything is allocated.
TEST_F(eTextureTest, APlatformBlockThatClaimsTooMuchFailsTheReadAndKeepsNoMemory) {
    // Each row breaks one rule. An 8x8 image has 4 levels (8, 4, 2, 1), so 5 is too many. The
    // 16x16 chain needs 256 bytes and gets 128, as does the RGBA8 image. 65 bytes cannot be
    // halved. 0x80000001 is negative when taken as signed, so it would slip under a signed upper
    // limit.
    struct Case {
        const char* what;
        uint32_t width, height, levels;
        int32_t format;
        size_t bytes;
        int64_t dataSize;
    } cases[] = {
        {"zero width", 0, 8, 1, 0, 32, -1},
        {"too wide", 2048, 8, 1, 0, 32, -1},
        {"no levels", 8, 8, 0, 0, 32, -1},
        {"more levels than the size has", 8, 8, 5, 0, 128, -1},
        {"levels with the sign bit", 8, 8, 0x80000001u, 0, 128, -1},
        {"data past the block", 8, 8, 1, 0, 32, 0x7FFFFFF0},
        {"data short of the format's size", 8, 8, 1, 3, 128, -1},
        {"data short of the chain", 16, 16, 5, 0, 128, -1},
        {"odd size of two images", 8, 8, 1, 1, 65, -1},
        {"unknown format", 8, 8, 1, 9, 32, -1},
    };
    // Taken once, before the loop. A case that kept memory would fail its own check and also those
    // of the cases after it.
    const unsigned int before = files.video.GetAllocator()->GetUsedSize();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextureMapDesc d;
        d.width = c.width;
        d.height = c.height;
        d.levels = c.levels;
        d.format = c.format;
        d.image.assign(c.bytes, 0);
        d.dataSize = c.dataSize;
        // Starts as true, so the check proves that the read reported the failure itself.
        bool ok = true;
        const eTextureMap* map = files.Map(d, &ok);
        EXPECT_FALSE(ok);
        // A failed read still hands back a map object, only without platform data, so callers must
        // look at ok or at the pointer.
        EXPECT_EQ(map->GetPlatformData(), nullptr);
        EXPECT_EQ(files.video.GetAllocator()->GetUsedSize(), before);
    }
}

TEST_F(eTextureTest, AReadingPoolWithoutAVideoPoolFailsTheRead) {
    // A separate set of files, because taking the video pool away would spoil the shared one.
    fixture::TextureFiles bare;
    bare.pool.SetValue(eVideo::GetVideoPoolId(), nullptr);
    bool ok = true;
    EXPECT_EQ(bare.Map(Chain(), &ok)->GetPlatformData(), nullptr);
    EXPECT_FALSE(ok);
}

// Version 3 is just below version 4, which an earlier test reads, and 8 lies above the accepted
// window.
TEST_F(eTextureTest, VersionsOutsideTheWindowFail) {
    for (uint32_t version : {3u, 8u}) {
        bool ok = true;
        files.Read<eTextureMap>([&](fixture::DataFileWriter& w) { WriteTextureMap(w, Chain(), version); }, &ok);
        EXPECT_FALSE(ok) << version;
    }
}

// In these rows the count is log2 of the width less one, and not below zero: 256 gives 8 - 1 = 7,
// 8 gives 2, 4 gives 1, while 2 and 1 give none. The mark can stay set with no names at all, as
// for 1x1 and 2x2. An empty map name or no mip mapping clears it.
TEST_F(eTextureTest, LevelNamesAreKeptForANamedMipMappedMapOnly) {
    struct Case {
        const char* name;
        uint32_t width, height;
        bool mip, inUse;
        int names;
    } cases[] = {
        {"Rock", 256, 64, true, true, 7},
        {"", 256, 64, true, false, 0},
        {"Rock", 256, 64, false, false, 0},
        {"Rock", 1, 1, true, true, 0},
        {"Rock", 2, 2, true, true, 0},
        {"Rock", 4, 4, true, true, 1},
        {"Rock", 8, 4, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " " << c.width);
        TextureMapDesc d;
        d.texture.name = c.name;
        d.mipMapped = c.mip;
        d.levelNamesInUse = true;
        // Two names are listed in every row, yet the expected counts run from 0 to 7, so the count
        // comes from the map's size.
        d.levelNames = {"L1", "L2"};
        d.width = c.width;
        d.height = c.height;
        // Asks for one level without mip mapping, which also rounds small sizes up to a whole
        // tile: 1x1 still needs 32 bytes.
        d.image.assign(GXGetTexBufferSize(static_cast<u16>(c.width), static_cast<u16>(c.height), GX_TF_CMPR, GX_FALSE, 1), 0);
        bool ok = false;
        const eTextureMap* map = files.Map(d, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(map->AreLevelNamesInUse(), c.inUse);
        EXPECT_EQ(map->GetLevelNames().GetSize(), c.names);
    }
}

TEST_F(eTextureTest, SourceFilesNameTheMapAndEachNamedLevel) {
    TextureMapDesc d = Chain();
    // Clears the object flags in the file so that the folder in the path depends only on the flags
    // set below.
    d.texture.objectFlags = 0;
    d.levelNamesInUse = true;
    eTextureMap* map = files.Map(d);
    map->SetFlags(cObject::kPlatformSpecific);
    cVector<cFilename> names;
    map->GetExternalDependencies(names);
    ASSERT_EQ(names.GetSize(), 1);  // its three level names are empty
    EXPECT_STREQ(names[0].Get(), "???s/wii/Rock.???");

    // The first flag is cleared before the second is set, so each path shows the effect of one
    // flag alone: the platform folder first, then the generation folder.
    map->ClearFlags(cObject::kPlatformSpecific);
    map->SetFlags(cObject::kGenerationSpecific);
    cVector<cFilename> generation;
    map->GetExternalDependencies(generation);
    ASSERT_EQ(generation.GetSize(), 1);
    EXPECT_STREQ(generation[0].Get(), "???s/gen1/Rock.???");

    // Without a name there is no path to build, so the list stays empty even though the
    // description still asks for level names.
    d.texture.name = "";
    cVector<cFilename> none;
    files.Map(d)->GetExternalDependencies(none);
    EXPECT_EQ(none.GetSize(), 0);
}

TEST_F(eTextureTest, CopiesTakeTheFieldsButNeitherLevelNamesNorImages) {
    TextureMapDesc d = Chain();
    d.format = 6;
    d.texture.wrap = 3;
    d.levelNamesInUse = true;
    const eTextureMap* source = files.Map(d);
    // Makes sure the source has names to lose: log2(16) - 1 = 3. Otherwise the empty list in the
    // copy would prove nothing.
    ASSERT_EQ(source->GetLevelNames().GetSize(), 3);
    eTextureMap copy;
    copy.AssignCopy(source);
    EXPECT_EQ(copy.GetFormat(), 6);
    EXPECT_EQ(copy.GetWrapMode(), 3);
    // The copy has no platform data to ask, so 16 must come from its own width field.
    EXPECT_EQ(copy.GetWidth(), 16);
    // The copy says that level names are in use but holds none. Code that walks them must go by
    // the size of the list, not by this mark.
    EXPECT_TRUE(copy.AreLevelNamesInUse());
    EXPECT_EQ(copy.GetLevelNames().GetSize(), 0);
    EXPECT_EQ(copy.GetPlatformData(), nullptr);
}

// --- References and generation ---------------------------------------------------------------

class tCountedTexture : public eTexture {
public:
    // The flag is set here because the per-view choice belongs to the texture's state flags, which
    // GenerateTexture consults.
    explicit tCountedTexture(bool perView) {
        if (perView) m_nStateFlags |= kRegeneratePerView;
    }
    void AssignCopy(const cBase*) override {}
    void GetSizeFormat(eDrawContext&, int*, int*, eRenderSurface::eFormat*, eRenderSurface::eFormat*) const override {}
    void Apply(eDrawContext&, int) const override {}
    // AllocTexture and FreeTexture only count, so the tests see exactly when the base class asks
    // for contents to be made or released.
    void AllocTexture(eDrawContext&, const eCamera&) override { ++allocs; }
    void FreeTexture() override { ++frees; }
    int allocs = 0;
    int frees = 0;
};

// The count starts at zero. Ref answers true only for the step from 0 to 1, and Unref only for the
// step from 1 to 0. That last Unref releases the contents but not the object, which lives on the
// stack here and is still queried afterwards.
TEST(eTextureRef, TheLastUnrefReleasesTheContents) {
    tCountedTexture t(false);
    EXPECT_TRUE(t.Ref());
    EXPECT_FALSE(t.Ref());
    EXPECT_FALSE(t.Unref());
    EXPECT_EQ(t.frees, 0);
    EXPECT_TRUE(t.Unref());
    EXPECT_EQ(t.frees, 1);
    // Both the view and the generated mark are reset, so the next GenerateTexture makes the
    // contents again.
    EXPECT_EQ(t.GetGeneratedView(), nullptr);
    EXPECT_EQ(t.GetStateFlags() & eTexture::kGenerated, 0u);
}

TEST(eTextureRef, ContentsAreMadeOnceUnlessMarkedPerView) {
    // Outside a frame the context has no view: generation still happens once.
    eDrawContext dc;
    eCamera camera;
    tCountedTexture once(false), perView(true);
    for (int i = 0; i < 3; ++i) {
        once.GenerateTexture(dc, camera);
        perView.GenerateTexture(dc, camera);
    }
    EXPECT_EQ(once.allocs, 1);
    EXPECT_EQ(perView.allocs, 1);  // the same (null) view
    // The mark is needed besides the view: with a null view in the context, comparing views could
    // not tell contents already made from none made yet.
    EXPECT_NE(once.GetStateFlags() & eTexture::kGenerated, 0u);
    // Released, it is made again.
    once.Ref();
    // Generating takes no reference of its own, so this single pair brings the count back to zero
    // and releases the contents.
    once.Unref();
    once.GenerateTexture(dc, camera);
    EXPECT_EQ(once.allocs, 2);
}

// --- The other kinds ---------------------------------------------------------------------------

TEST_F(eTextureTest, InstanceTexturesAnswerTheSelectedTarget) {
    eRenderSurface colour, depth;
    colour.format = eRenderSurface::kFormatBackBuffer;
    depth.format = eRenderSurface::kFormatDepth;
    eRenderTarget input;
    input.width = 64;
    input.height = 32;
    input.surfaces[0] = &colour;
    input.surfaces[eRenderTarget::kDepthSurface] = &depth;
    eViewport viewport(0, 0, 64, 32);
    // Input and output are static and shared by all instance textures, so they are set once and
    // every texture read below answers from them.
    eInstanceTexture::SetInstanceInput(&input, &viewport);
    eInstanceTexture::SetInstanceOutput(nullptr, &viewport);

    struct Case {
        int selector, w, h;
        eRenderSurface::eFormat cf, df;
    } cases[] = {
        {0, 64, 32, eRenderSurface::kFormatBackBuffer, eRenderSurface::kFormatDepth},
        {1, 0, 0, eRenderSurface::kFormatNone, eRenderSurface::kFormatNone},
        {2, 0, 0, eRenderSurface::kFormatNone, eRenderSurface::kFormatNone},
    };
    // Selector 0 answers from the input target. Selector 1 finds the null output and selector 2
    // has no target either; both must write zero sizes and no format rather than leave the start
    // values of -1 and kFormatDepth2.
    for (const Case& c : cases) {
        bool ok = false;
        render::TextureDesc t;
        eInstanceTexture* tex = files.Read<eInstanceTexture>(
            [&](fixture::DataFileWriter& w) { render::WriteInstanceTexture(w, t, c.selector); }, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(tex->IsProcedural());
        int w = -1, h = -1;
        eRenderSurface::eFormat cf = eRenderSurface::kFormatDepth2, df = eRenderSurface::kFormatDepth2;
        tex->GetSizeFormat(dc, &w, &h, &cf, &df);
        EXPECT_EQ(w, c.w) << c.selector;
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(cf, c.cf);
        EXPECT_EQ(df, c.df);
    }
    // The input points to objects on this test's stack, so it is cleared before they go away.
    eInstanceTexture::SetInstanceInput(nullptr, nullptr);
}

TEST_F(eTextureTest, FrameBufferTexturesAreMainViewportSizedAndRemadePerView) {
    bool ok = false;
    render::TextureDesc t;
    eFrameBufferTexture* tex =
        files.Read<eFrameBufferTexture>([&](fixture::DataFileWriter& w) { render::WriteFrameBufferTexture(w, t); }, &ok);
    ASSERT_TRUE(ok);
    // Compares the whole flag word, so a freshly read texture must not be marked as generated yet.
    EXPECT_EQ(tex->GetStateFlags(), unsigned(eTexture::kProcedural | eTexture::kRegeneratePerView));
    dc.SetMainViewport(eViewport(0, 0, 640, 448));
    int w = 0, h = 0;
    // The size comes from the context's main viewport, which has to be set first. Null is accepted
    // for the two formats when the caller wants only the size.
    tex->GetSizeFormat(dc, &w, &h, nullptr, nullptr);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 448);
}

TEST_F(eTextureTest, CubeMapsAreSquareAndNameOnlyThemselves) {
    render::CubeMapDesc d;
    d.texture.name = "Sky";
    d.texture.width = 64;
    // A height that disagrees with the width on purpose: the cube ignores it and answers 64 for
    // both.
    d.texture.height = 7;
    d.format = 2;
    bool ok = false;
    eCubeMap* cube = files.Read<eCubeMap>([&](fixture::DataFileWriter& w) { render::WriteCubeMap(w, d); }, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(cube->GetHeight(), 64);
    EXPECT_EQ(cube->GetFormat(), 2);
    cVector<cFilename> names;
    cube->GetExternalDependencies(names);
    ASSERT_EQ(names.GetSize(), 1);
    EXPECT_STREQ(names[0].Get(), "???s/Sky.???");

    mBasis basis;
    // Puts values in the basis and position that the call must overwrite: X.z goes from 5 to 0 and
    // position.x from 1 to 0.
    basis.X = mVec3(0, 0, 5);
    mVec3 position(1, 2, 3);
    eTextureCube::GetFaceBasis(3, &basis, &position, 64);
    EXPECT_EQ(basis.X.x, 1.0f);
    EXPECT_EQ(basis.X.z, 0.0f);
    EXPECT_EQ(basis.Z.z, 1.0f);
    EXPECT_EQ(position.x, 0.0f);
}

// The same values are written both times and only the version, the last argument, differs. From
// version 2 the count of 6 is read; version 1 gives a count of 1, and the height still comes out
// as 32.
TEST_F(eTextureTest, InternalTexturesReadTheCountFromVersion2) {
    bool ok = false;
    eInternalTexture* a = files.Read<eInternalTexture>(
        [&](fixture::DataFileWriter& w) { render::WriteInternalTexture(w, 64, 32, 4, 6, 2); }, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(a->m_nCount, 6);
    EXPECT_EQ(a->m_nFormat, 4);
    eInternalTexture* b = files.Read<eInternalTexture>(
        [&](fixture::DataFileWriter& w) { render::WriteInternalTexture(w, 64, 32, 4, 6, 1); }, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(b->m_nCount, 1);
    EXPECT_EQ(b->m_nHeight, 32);
}

// Cut short or with a flipped bit, a texture map's file reads or fails without an
// overrun, and never asks for more video memory than the file holds.
TEST_F(eTextureTest, TruncatedAndBitFlippedMapsFailSafely) {
    TextureMapDesc d = Chain();
    d.format = 1;
    d.image.insert(d.image.end(), d.image.begin(), d.image.end());
    d.levelNamesInUse = true;
    // One good file in memory serves as the source for all the damaged copies, and it is never
    // changed itself.
    const std::vector<uint8_t> good = fixture::TextureFiles::Bytes([&](fixture::DataFileWriter& w) { WriteTextureMap(w, d); });
    const unsigned int before = files.video.GetAllocator()->GetUsedSize();
    // Steps of 7 do not line up with 4-byte fields (8, 15, 22, 29), so the cuts land inside fields
    // as well as between them.
    for (size_t n = 8; n < good.size(); n += 7) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        bool ok = true;
        files.Read<eTextureMap>(cut, &ok);
        EXPECT_FALSE(ok) << n;
        // Releases what this read left behind, so thousands of bytes do not pile up and each round
        // starts from the same level.
        files.Drop();
    }
    // Every header and field byte, and a few of the image bytes.
    for (size_t i = 8; i < good.size(); i += i < 260 ? 1 : 61) {
        // The lowest and highest bit of each byte: one changes a value slightly, the other makes
        // it very large or, in a top byte, negative.
        for (int bit : {0, 7}) {
            std::vector<uint8_t> flipped = good;
            flipped[i] ^= static_cast<uint8_t>(1u << bit);
            // The result is not checked, because a flipped image bit still makes a valid file.
            // Only the memory use is bounded.
            files.Read<eTextureMap>(flipped);
            // The subtraction relies on use never dropping below the level taken at the start;
            // Drop brings it back there after each round.
            EXPECT_LE(files.video.GetAllocator()->GetUsedSize() - before, good.size() + 256) << i;
            files.Drop();
        }
    }
}

}  // namespace
