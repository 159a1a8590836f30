// Run-time textures: procedural textures and cubes read in every block version,
// their target sizes by size mode, the generation of their contents into a target
// of their own (on this console only the clear reaches it), copies, and the
// reflection and off-screen textures with the off-screen texture's view.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/cManager.h"
#include "platform/eDisplayList.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "render/eOffscreenTexture.h"
#include "render/eProceduralTexture.h"
#include "render/eRenderer.h"
#include "tests/support/OneBinRenderer.h"
#include "tests/support/PlatformFixture.h"
#include "tests/support/RecordedQuads.h"
#include "tests/support/RenderStateFixture.h"
#include "tests/support/TextureFiles.h"

namespace {

using render::ProceduralDesc;
using Kind = eProceduralContent::Kind;
using F = eRenderSurface::eFormat;

// Shared ground for the texture tests: a registered material with a template, one without, and a
// count of free render targets taken before the test body runs. Tests compare against that count
// to show that a target was taken, kept or given back.
class eProceduralTextureTest : public RenderStateFixture {
protected:
    // The free-target count and Mark() come last, after the objects are made. No test here calls
    // Mark() again, so what Since() reports adds up over a whole test body.
    void SetUp() override {
        RenderStateFixture::SetUp();
        ASSERT_TRUE(eDisplayList::Initialize());
        tmpl = Registered<eMaterialTemplate>(1);
        material = Registered<eMaterial>(2);
        material->m_template = cHandleT<eMaterialTemplate>(tmpl);
        bare = Registered<eMaterial>(3);
        free0 = eRenderTargetMgr::GetNumFree();
        Mark();
    }
    // Undoes SetUp in reverse. The textures read from files go first, because their contents can
    // hold handles to the materials and source textures in m_made, which are deleted next. The
    // instance output is a static and would otherwise carry over into the next test.
    void TearDown() override {
        files.Drop();
        for (cBase* o : m_made) delete o;
        eInstanceTexture::SetInstanceOutput(nullptr, nullptr);
        eDisplayList::Uninitialize();
        RenderStateFixture::TearDown();
    }
    // Makes an object, gives it a GUID ending in n and adds it to the manager so that handles can
    // resolve to it. Numbers must differ within a test: SetUp takes 1 to 3, so the tests start at
    // 10. The fixture owns the result and deletes it in TearDown.
    template <typename T>
    T* Registered(uint32_t n) {
        T* o = static_cast<T*>(T::New(&files.pool, nullptr));
        o->SetGUID(cGUID(0x7E32A000u, n));
        EXPECT_TRUE(cManager::Add(o));
        m_made.push_back(o);
        return o;
    }
    // Writes a description as a block of the given version and reads it back as a texture. The
    // texture belongs to files and ends at files.Drop(), so callers must not delete it or use it
    // after that. Pass ok when a failed read is an expected outcome.
    eProceduralTexture* Texture(const ProceduralDesc& d, uint32_t version = 6, bool* ok = nullptr) {
        return files.Read<eProceduralTexture>(
            [&](fixture::DataFileWriter& w) { render::WriteProceduralTexture(w, d, version); }, ok);
    }
    eProceduralCube* Cube(const ProceduralDesc& d, uint32_t version = 6, bool* ok = nullptr) {
        return files.Read<eProceduralCube>(
            [&](fixture::DataFileWriter& w) { render::WriteProceduralCube(w, d, version); }, ok);
    }
    // One frame's use by a queued draw: referenced, generated, unreferenced.
    void UseInFrame(eTexture* t) {
        // The order matters: without a reference GenerateTexture makes nothing, and the closing
        // Unref is what gives back the target of a texture that is not persistent.
        t->Ref(dc);
        t->GenerateTexture(dc, camera);
        t->Unref();
    }
    // Parses the current display list, so it shows that no quad was drawn even where a clear has
    // been issued.
    static bool NoVerticesRecorded() { return fixture::ReadListQuads(*eDisplayList::s_pCurDisplayList).empty(); }

    fixture::TextureFiles files;
    eDrawContext dc;
    eCamera camera{0};
    eMaterialTemplate* tmpl = nullptr;
    eMaterial* material = nullptr;
    eMaterial* bare = nullptr;  // no template
    // Free render targets at the end of SetUp. A test that ends with fewer has leaked one, unless
    // a persistent texture still holds it.
    int free0 = 0;

private:
    // Owns what Registered() made. Deleted in TearDown, after the textures that may refer to these
    // objects.
    std::vector<cBase*> m_made;
};

// --- Reading -------------------------------------------------------------------------------------

TEST_F(eProceduralTextureTest, EveryVersionReadsItsFields) {
    // The fields up to clearFlags are written to the file, apart from sizeMode, which is the
    // expected result, as are depthFormat and wantClear. The depth code changes meaning: rows up
    // to version 4 use 1 and 2 for the two depth formats, while the rows for 5 and 6 use the
    // format's own number, 7 or 8. Two booleans combine to 0x1 | 0x2 = 0x3 in version 5, but the
    // version 6 row sets both and still expects 0x2 from its flags word.
    struct Case {
        uint32_t version;
        int32_t depth;
        bool instanceOutput, clearColour, clearDepth;
        uint32_t clearFlags;
        int sizeMode;
        F depthFormat;
        unsigned int wantClear;
    } cases[] = {
        {1, 1, false, false, false, 0, 4, eRenderSurface::kFormatDepth, 0},
        {2, 0, true, false, false, 0, 3, eRenderSurface::kFormatNone, 0},
        {2, 0, false, false, false, 0, 4, eRenderSurface::kFormatNone, 0},
        {3, 2, false, false, false, 0, 4, eRenderSurface::kFormatDepth2, 0},
        {3, 9, false, false, false, 0, 4, eRenderSurface::kFormatNone, 0},  // unknown code: the default
        {4, 1, false, true, false, 0, 4, eRenderSurface::kFormatDepth, 0x1},
        {4, 1, false, false, true, 0, 4, eRenderSurface::kFormatDepth, 0x2},
        {5, 8, false, true, true, 0, 4, eRenderSurface::kFormatDepth2, 0x3},
        {6, 7, false, true, true, 0x2, 4, eRenderSurface::kFormatDepth, 0x2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version << " depth " << c.depth);
        ProceduralDesc d;
        d.texture.width = 64;
        d.texture.height = 32;
        d.persistent = true;
        // Written the same for each row, yet the version 2 row with instanceOutput expects 3:
        // there the old flag overrides the stored mode.
        d.sizeMode = 4;
        d.shift = 3;
        d.colorFormat = 0;
        d.depth = c.depth;
        d.clearColor = 0xFF102030u;
        d.instanceOutput = c.instanceOutput;
        d.clearColour = c.clearColour;
        d.clearDepth = c.clearDepth;
        d.clearFlags = c.clearFlags;
        // Starts false so that a read which never reports success fails the assertion below.
        bool ok = false;
        const eProceduralTexture* t = Texture(d, c.version, &ok);
        ASSERT_TRUE(ok);
        const eProceduralContent& p = t->GetContent();
        EXPECT_EQ(p.sizeMode, c.sizeMode);
        EXPECT_EQ(p.depthFormat, c.depthFormat);
        EXPECT_EQ(p.clearFlags, c.wantClear);
        EXPECT_TRUE(p.persistent);
        EXPECT_EQ(p.shift, 3);
        EXPECT_EQ(p.colorFormat, eRenderSurface::kFormatNone);
        EXPECT_EQ(p.clearColor, 0xFF102030u);
        EXPECT_EQ(t->GetWidth(), 64);
        EXPECT_NE(t->GetStateFlags() & eTexture::kProcedural, 0u);
        // Reading only fills in the description; a target is first taken when the texture is
        // generated.
        EXPECT_EQ(t->GetRenderTarget(), nullptr);
    }
}

// The instance output flag selects a cube's own mode number, which is not the one a flat texture
// uses. The stored height of 8 is replaced by the width, hence the expected 32.
TEST_F(eProceduralTextureTest, ACubeReadsWithoutTheShiftAndTakesItsOldByteInVersionOne) {
    ProceduralDesc d;
    d.texture.width = 32;
    d.texture.height = 8;
    d.instanceOutput = true;
    d.depth = 1;
    bool ok = false;
    const eProceduralCube* one = Cube(d, 1, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(one->GetContent().sizeMode, eProceduralCube::kSizeInstanceOutput);
    EXPECT_EQ(one->GetContent().depthFormat, eRenderSurface::kFormatDepth);
    EXPECT_EQ(one->GetHeight(), 32);
    // The same byte means nothing to a version-2 cube.
    const eProceduralCube* two = Cube(d, 2, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(two->GetContent().sizeMode, 0);
    d.clearFlags = 0x3;
    const eProceduralCube* six = Cube(d, 6, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(six->GetContent().clearFlags, 0x3u);
}

// Versions 0 and 7 lie just outside the accepted range of 1 to 6. After that, valid files are cut
// short and altered bit by bit, and none of it may cost a render target.
TEST_F(eProceduralTextureTest, OtherVersionsAndDamagedFilesFail) {
    ProceduralDesc d;
    // A material reference gives the damaged files one more structure to break than plain numbers
    // would.
    d.material = {render::kMaterialTypeId, 1, 2, true};
    bool ok = true;
    Texture(d, 0, &ok);
    EXPECT_FALSE(ok);
    Texture(d, 7, &ok);
    EXPECT_FALSE(ok);
    Cube(d, 7, &ok);
    EXPECT_FALSE(ok);

    // Takes the bytes of a valid file and a function that reads them and reports success. The
    // intact file must read first, otherwise the failures expected afterwards would prove nothing.
    // ASSERT_TRUE leaves just this lambda, so the calls after it still run.
    auto damage = [&](const std::vector<uint8_t>& good, auto read) {
        ASSERT_TRUE(read(good));
        // Cuts the file at 0, 3, 6 and so on, stopping while more than four bytes are still
        // missing. For a 40-byte file the last cut is at 33, since 36 + 4 is not below 40. Each of
        // these must be refused.
        for (size_t size = 0; size + 4 < good.size(); size += 3) {
            files.Drop();
            EXPECT_FALSE(read(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)))) << size;
        }
        // Flips one bit in every second byte: 0x80 at offset 0, 0x20 at 2, 0x08 at 4, 0x02 at 6,
        // then again from 0x80. The result is not checked, because a changed value may still be a
        // readable one; the read just has to come back.
        for (size_t at = 0; at < good.size(); at += 2) {
            files.Drop();
            // A fresh copy each time, so that one flip is tested alone and they do not pile up.
            std::vector<uint8_t> bad = good;
            bad[at] ^= static_cast<uint8_t>(0x80u >> (at % 8));
            read(bad);
        }
        files.Drop();
    };
    for (uint32_t version : {2u, 6u}) {
        SCOPED_TRACE(version);
        damage(fixture::TextureFiles::Bytes(
                   [&](fixture::DataFileWriter& w) { render::WriteProceduralTexture(w, d, version); }),
               [&](const std::vector<uint8_t>& b) {
                   bool read = false;
                   files.Read<eProceduralTexture>(b, &read);
                   return read;
               });
        damage(fixture::TextureFiles::Bytes(
                   [&](fixture::DataFileWriter& w) { render::WriteProceduralCube(w, d, version); }),
               [&](const std::vector<uint8_t>& b) {
                   bool read = false;
                   files.Read<eProceduralCube>(b, &read);
                   return read;
               });
    }
    damage(fixture::TextureFiles::Bytes(
               [](fixture::DataFileWriter& w) { render::WriteReflectionTexture(w, {}, 0, 1, 0, 2); }),
           [&](const std::vector<uint8_t>& b) {
               bool read = false;
               files.Read<eReflectionTexture>(b, &read);
               return read;
           });
    damage(fixture::TextureFiles::Bytes([](fixture::DataFileWriter& w) { render::WriteOffscreenTexture(w, {}); }),
           [&](const std::vector<uint8_t>& b) {
               bool read = false;
               files.Read<eOffscreenTexture>(b, &read);
               return read;
           });
    // Covers the partly read objects too: whatever a failed read left behind must not hold a
    // target.
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free0);
}

// --- Sizes ---------------------------------------------------------------------------------------

struct Size {
    // What GetSizeFormat answers, as one value: width, height, colour format and depth format.
    // This lets a table row be compared in a single expectation.
    int w, h;
    F c, d;
    bool operator==(const Size& o) const { return w == o.w && h == o.h && c == o.c && d == o.d; }
};
// Used by gtest to print both sides when a comparison fails; it has to be in the same namespace as
// Size to be found.
std::ostream& operator<<(std::ostream& os, const Size& s) {
    return os << s.w << "x" << s.h << " formats " << s.c << "," << s.d;
}
Size Ask(const eTexture& t, eDrawContext& dc) {
    // Starts from -1 because zero is a real answer here, meaning no size. An output the call
    // leaves untouched then shows up as a mismatch.
    Size s{-1, -1, F(-1), F(-1)};
    t.GetSizeFormat(dc, &s.w, &s.h, &s.c, &s.d);
    return s;
}

TEST_F(eProceduralTextureTest, SizeModesGiveTheTargetsSizeAndFormats) {
    dc.SetMainViewport(eViewport(0, 0, 640, 448));
    // Its size and both formats differ from those of the texture under test, so a result tells
    // which of the two each value came from.
    eProceduralTexture* source = Registered<eProceduralTexture>(10);
    source->GetContent().colorFormat = eRenderSurface::kFormatNone;
    source->GetContent().depthFormat = eRenderSurface::kFormatDepth2;
    source->SetSize(96, 48);
    // A target with no surfaces, which is why the instance output rows expect format 0 twice. The
    // test owns it and must free it.
    eRenderTarget* output = eRenderTargetMgr::Create(nullptr, nullptr);
    output->width = 200;
    output->height = 100;

    // Mode 0 is the texture's own size, 1 the source's size and formats, 2 the main viewport
    // shifted down, 3 the instance output, and 4 the source's size with the texture's own formats.
    // Other modes, and modes whose source or output is absent, give zeros. Mode 2 with shift 1
    // gives 640 >> 1 = 320 by 448 >> 1 = 224; shift 40 becomes 31, which leaves 0 by 0 but keeps
    // the formats.
    struct Case {
        int mode, shift;
        bool withSource, withOutput;
        Size want;
    } cases[] = {
        {0, 0, false, false, {64, 32, F(1), F(7)}},
        {1, 0, true, false, {96, 48, F(0), F(8)}},
        {1, 0, false, false, {0, 0, F(0), F(0)}},
        {4, 0, true, false, {96, 48, F(1), F(7)}},
        {2, 1, false, false, {320, 224, F(1), F(7)}},
        {2, 0, false, false, {640, 448, F(1), F(7)}},
        {2, 40, false, false, {0, 0, F(1), F(7)}},   // shifts past 31 are 31
        {2, -3, false, false, {640, 448, F(1), F(7)}},  // and below 0 are 0
        {3, 0, false, true, {200, 100, F(0), F(0)}},
        {3, 0, false, false, {0, 0, F(0), F(0)}},
        {5, 0, true, true, {0, 0, F(0), F(0)}},
        {-1, 0, true, true, {0, 0, F(0), F(0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " shift " << c.shift);
        // A new texture for each row, so a source set by one row cannot reach the next.
        eProceduralTexture t(nullptr);
        t.SetSize(64, 32);
        eProceduralContent& p = t.GetContent();
        p.sizeMode = c.mode;
        p.shift = c.shift;
        p.colorFormat = eRenderSurface::kFormatBackBuffer;
        p.depthFormat = eRenderSurface::kFormatDepth;
        if (c.withSource) p.source = cHandleT<eTexture>(source);
        eInstanceTexture::SetInstanceOutput(c.withOutput ? output : nullptr, nullptr);
        EXPECT_EQ(Ask(t, dc), c.want);
    }
    // Cleared before the target is freed, since the static would otherwise point at a target that
    // has gone back to the manager.
    eInstanceTexture::SetInstanceOutput(nullptr, nullptr);
    eRenderTargetMgr::Free(output);
}

TEST_F(eProceduralTextureTest, CubeSizeModesAreNumberedApart) {
    eProceduralTexture* source = Registered<eProceduralTexture>(10);  // formats 1 and 0
    source->SetSize(16, 8);
    eRenderTarget* output = eRenderTargetMgr::Create(nullptr, nullptr);
    output->width = 24;
    output->height = 12;
    eInstanceTexture::SetInstanceOutput(output, nullptr);
    // Cubes have no viewport mode, so the numbers after 0 do not line up with a flat texture's:
    // instance output is 2 here instead of 3, and the source's size with the cube's own formats is
    // 3 instead of 4. Mode 4, valid for a flat texture, gives zeros.
    struct Case {
        int mode;
        Size want;
    } cases[] = {{0, {40, 40, F(0), F(7)}}, {1, {16, 8, F(1), F(0)}}, {2, {24, 12, F(0), F(0)}},
                 {3, {16, 8, F(0), F(7)}},  {4, {0, 0, F(0), F(0)}}};
    // Reading makes a cube square.
    ProceduralDesc d;
    // The height of 10 is dropped on reading, so mode 0 answers 40 by 40.
    d.texture.width = 40;
    d.texture.height = 10;
    d.colorFormat = 0;
    d.depth = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        d.sizeMode = c.mode;
        eProceduralCube* cube = Cube(d);
        cube->GetContent().source = cHandleT<eTexture>(source);
        EXPECT_EQ(Ask(*cube, dc), c.want);
    }
    eInstanceTexture::SetInstanceOutput(nullptr, nullptr);
    eRenderTargetMgr::Free(output);
}

// Asking a for its size leads to b and from there back to a. The query has to end and answer zeros
// rather than follow the handles forever.
TEST_F(eProceduralTextureTest, SourcesNamingEachOtherGiveNoSize) {
    eProceduralTexture* a = Registered<eProceduralTexture>(10);
    eProceduralTexture* b = Registered<eProceduralTexture>(11);
    a->GetContent().sizeMode = b->GetContent().sizeMode = eProceduralTexture::kSizeSource;
    a->GetContent().source = cHandleT<eTexture>(b);
    b->GetContent().source = cHandleT<eTexture>(a);
    EXPECT_EQ(Ask(*a, dc), (Size{0, 0, F(0), F(0)}));
}

// --- Generation ----------------------------------------------------------------------------------

TEST_F(eProceduralTextureTest, APersistentTextureIsClearedOnceAndKeepsItsTarget) {
    ProceduralDesc d;
    d.texture.width = d.texture.height = 32;
    d.persistent = true;
    d.colorFormat = 0;
    d.clearFlags = 0x1;
    d.clearColor = 0xFF112233u;
    eProceduralTexture* t = Texture(d);
    // The description names no material, so the handle is set after reading. Generation needs a
    // material that has a template.
    t->GetContent().material = cHandleT<eMaterial>(material);
    // Two frames, because the point is what the second one does: it finds the kept target and must
    // not clear it again.
    UseInFrame(t);
    UseInFrame(t);
    // Selected with its clear once; the chunk of format word 3 is refused; unselected.
    EXPECT_EQ(Since(host::GXCall::kSetCopyClear), 1u);
    // The clear colour is packed with alpha in the top byte: 0xFF112233 gives red 0x11, green 0x22
    // and blue 0x33.
    const GXColor clear = host::GXState().copyClearColor;
    EXPECT_EQ(clear.r, 0x11);
    EXPECT_EQ(clear.g, 0x22);
    EXPECT_EQ(clear.b, 0x33);
    EXPECT_TRUE(NoVerticesRecorded());
    ASSERT_NE(t->GetRenderTarget(), nullptr);
    EXPECT_FALSE(t->GetRenderTarget()->IsSelected());
    // One target stays taken although the reference count is back at zero; that is what persistent
    // means here.
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free0 - 1);
    // The texture's end gives it back.
    files.Drop();
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free0);
}

TEST_F(eProceduralTextureTest, ATextureThatIsNotPersistentIsMadeAgainEachFrame) {
    ProceduralDesc d;
    d.texture.width = d.texture.height = 32;
    d.colorFormat = 0;
    d.clearFlags = 0x2;
    eProceduralTexture* t = Texture(d);
    t->GetContent().material = cHandleT<eMaterial>(material);
    // The clear count runs on from SetUp, so it should equal the frame number. A total of 2 after
    // the first frame would mean the second GenerateTexture call had drawn again.
    for (int frame = 1; frame <= 2; ++frame) {
        t->Ref(dc);
        t->GenerateTexture(dc, camera);
        // Made once per view however often it is asked for.
        t->GenerateTexture(dc, camera);
        EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free0 - 1);
        t->Unref();
        EXPECT_EQ(t->GetRenderTarget(), nullptr);
        EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free0);
        EXPECT_EQ(Since(host::GXCall::kSetCopyClear), static_cast<u32>(frame));
    }
}

TEST_F(eProceduralTextureTest, NothingIsMadeWithoutAMaterialATemplateOrAReference) {
    ProceduralDesc d;
    d.texture.width = d.texture.height = 32;
    d.colorFormat = 0;
    d.clearFlags = 0x1;
    eProceduralTexture* t = Texture(d);
    // No material: no target, the default texture applies.
    UseInFrame(t);
    EXPECT_EQ(t->GetRenderTarget(), nullptr);
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free0);
    // Not referenced.
    t->GetContent().material = cHandleT<eMaterial>(material);
    t->GenerateTexture(dc, camera);
    EXPECT_EQ(t->GetRenderTarget(), nullptr);
    t->ReleaseTexture();
    // A material without a template: the target is had, nothing drawn, given back.
    t->GetContent().material = cHandleT<eMaterial>(bare);
    t->Ref(dc);
    t->GenerateTexture(dc, camera);
    EXPECT_NE(t->GetRenderTarget(), nullptr);
    t->Unref();
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free0);
    // Counted since SetUp, so this also confirms that the two earlier attempts, without a material
    // and without a reference, cleared nothing.
    EXPECT_EQ(Since(host::GXCall::kSetCopyClear), 0u);
    // Formats no surface can be had for: nothing.
    t->GetContent().material = cHandleT<eMaterial>(material);
    t->GetContent().colorFormat = eRenderSurface::kFormatBackBuffer;
    UseInFrame(t);
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free0);
    EXPECT_EQ(Since(host::GXCall::kSetCopyClear), 0u);
}

TEST_F(eProceduralTextureTest, TheInstanceOutputIsDrawnIntoButNeverTakenOrGivenBack) {
    eRenderTarget* output = eRenderTargetMgr::Create(nullptr, nullptr);
    output->width = 64;
    output->height = 32;
    eInstanceTexture::SetInstanceOutput(output, nullptr);
    // Taken after the output was created, so the output itself already counts as used and any
    // further change would come from the texture.
    const int free1 = eRenderTargetMgr::GetNumFree();
    ProceduralDesc d;
    d.instanceOutput = true;
    // In version 2 the instanceOutput flag turns into the instance output size mode, so no mode
    // has to be set.
    eProceduralTexture* t = Texture(d, 2);
    t->GetContent().material = cHandleT<eMaterial>(material);
    EXPECT_EQ(Ask(*t, dc), (Size{64, 32, F(0), F(0)}));
    t->Ref(dc);
    t->GenerateTexture(dc, camera);
    EXPECT_EQ(t->GetRenderTarget(), output);
    EXPECT_FALSE(output->IsSelected());
    // The texture forgets the pointer, but the free count must not move: giving the output back
    // here would free a target that the test still owns.
    t->Unref();
    EXPECT_EQ(t->GetRenderTarget(), nullptr);
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free1);
    // Destroying the texture is the second point at which it could wrongly return the borrowed
    // target.
    files.Drop();
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free1);
    eRenderTargetMgr::Free(output);
}

TEST_F(eProceduralTextureTest, ACubeClearsFaceFiveAndStopsAtItsRefusedChunk) {
    ProceduralDesc d;
    d.colorFormat = 0;
    d.clearFlags = 0x1;
    d.texture.width = 16;
    eProceduralCube* cube = Cube(d);
    cube->GetContent().material = cHandleT<eMaterial>(material);
    // Remembered because drawing cube faces can change this mode on the shared context. It must be
    // restored even though generation stops early.
    const bool flipped = dc.IsFlippedBFCMode();
    UseInFrame(cube);
    // One clear, not six: the refused chunk ends the work at the first face drawn, so the
    // remaining faces are never started.
    EXPECT_EQ(Since(host::GXCall::kSetCopyClear), 1u);
    EXPECT_TRUE(NoVerticesRecorded());
    EXPECT_EQ(dc.IsFlippedBFCMode(), flipped);
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free0);
    // Kept by a persistent cube, and not selected.
    cube->GetContent().persistent = true;
    UseInFrame(cube);
    ASSERT_NE(cube->GetRenderTarget(), nullptr);
    EXPECT_FALSE(cube->GetRenderTarget()->IsSelected());
    // Two in total, one from each use. The first use kept no target, so making the cube persistent
    // still required a new one to be generated.
    EXPECT_EQ(Since(host::GXCall::kSetCopyClear), 2u);
}

TEST_F(eProceduralTextureTest, ACopyStartsWithoutTheTarget) {
    ProceduralDesc d;
    d.persistent = true;
    d.colorFormat = 0;
    d.sizeMode = 2;
    d.shift = 2;
    eProceduralTexture* t = Texture(d);
    t->GetContent().material = cHandleT<eMaterial>(material);
    // Must precede generation, as size mode 2 takes the viewport: 64 >> 2 gives a 16 by 16 target.
    dc.SetMainViewport(eViewport(0, 0, 64, 64));
    UseInFrame(t);
    ASSERT_NE(t->GetRenderTarget(), nullptr);
    // Made directly and not through files, so the test deletes it itself.
    eProceduralTexture* copy = static_cast<eProceduralTexture*>(eProceduralTexture::New(&files.pool, nullptr));
    copy->AssignCopy(t);
    EXPECT_EQ(copy->GetRenderTarget(), nullptr);
    EXPECT_EQ(copy->GetContent().shift, 2);
    EXPECT_EQ(copy->GetContent().material.Get(), material);
    EXPECT_TRUE(copy->GetContent().persistent);
    delete copy;
    // Deleting the copy leaves the original's target alone. Had the copy shared the pointer, the
    // target would have been given back here and again when the original ended.
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free0 - 1);
    files.Drop();
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free0);
}

// --- Reflection and off-screen textures ----------------------------------------------------------

TEST_F(eProceduralTextureTest, AReflectionTextureIsHalfTheMainViewportAndNeverMade) {
    bool ok = false;
    eReflectionTexture* r = files.Read<eReflectionTexture>(
        [](fixture::DataFileWriter& w) { render::WriteReflectionTexture(w, {}, 0.0f, 1.0f, 0.0f, -2.5f); }, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(r->GetPlaneNormal().y, 1.0f);
    EXPECT_EQ(r->GetPlaneOffset(), -2.5f);
    dc.SetMainViewport(eViewport(0, 0, 641, 481));
    EXPECT_EQ(Ask(*r, dc), (Size{320, 240, F(1), F(0)}));
    EXPECT_TRUE(r->Ref(dc));
    EXPECT_FALSE(r->Ref(dc));
    r->GenerateTexture(dc, camera);
    EXPECT_EQ(r->GetRenderTarget(), nullptr);
    EXPECT_FALSE(r->Unref());
    EXPECT_TRUE(r->Unref());
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free0);
}

// Adds what an off-screen texture needs to ask for a view: an initialized draw context, a current
// renderer and a camera to look through. The texture read in SetUp is shared by the tests of this
// class.
class eOffscreenTextureTest : public eProceduralTextureTest {
protected:
    void SetUp() override {
        eProceduralTextureTest::SetUp();
        ASSERT_TRUE(eDrawContext::Initialize());
        // Held in an optional so that it is built after eDrawContext::Initialize() and can be
        // destroyed before Uninitialize(). A plain member would live outside that span at both
        // ends.
        context.emplace();
        bin = std::make_unique<fixture::OneBinRenderer>(&files.pool, 0x7E32B000u);
        savedRenderer = eDrawContext::s_hCurrentRenderer;
        eDrawContext::s_hCurrentRenderer = cHandleT<eRenderer>(bin->renderer);
        // Smaller than the 1024 by 1024 the texture asks for, so its size has to be limited to the
        // frame buffer.
        eVideoPlatform::s_nFBWidth = 640;
        eVideoPlatform::s_nFBHeight = 480;
        offscreen = files.Read<eOffscreenTexture>(
            [](fixture::DataFileWriter& w) { render::WriteOffscreenTexture(w, {"Screen", 0, 1, 1, 1024, 1024}); });
        watched.SetViewport(nullptr, true);
        // The texture uses this camera by pointer. It is a member of the fixture, so it outlives
        // the texture, which ends in the base TearDown.
        offscreen->SetCamera(&watched);
    }
    void TearDown() override {
        // The previous renderer handle is put back before the test's renderer is destroyed, so the
        // static does not go on naming it. The context and renderer then go before the draw
        // context system shuts down.
        eDrawContext::s_hCurrentRenderer = savedRenderer;
        context.reset();
        bin.reset();
        eDrawContext::Uninitialize();
        video.Restore();
        eProceduralTextureTest::TearDown();
    }

    fixture::SavedVideo video;
    std::optional<eDrawContext> context;
    std::unique_ptr<fixture::OneBinRenderer> bin;
    cHandleT<eRenderer> savedRenderer;
    eOffscreenTexture* offscreen = nullptr;
    eCamera watched{0};
};

TEST_F(eOffscreenTextureTest, ATooLargeTextureIsTheFrameBuffersSizeAndItsTargetCannotBeHad) {
    // Hides the fixture's plain dc; these tests need the context built after Initialize().
    eDrawContext& dc = *context;
    EXPECT_EQ(Ask(*offscreen, dc), (Size{640, 480, F(1), F(7)}));
    dc.Reset(1, 0x3000);
    EXPECT_TRUE(offscreen->Ref(dc));
    // Back-buffer colour and depth: no surface can be allocated here, so no view.
    EXPECT_EQ(dc.GetNumPrimaryCulls(), 0);
    EXPECT_EQ(offscreen->GetRenderTarget(), nullptr);
    // The request flag must stay clear when no target could be had, as no view was added that
    // would fill the texture.
    EXPECT_EQ(offscreen->GetStateFlags() & eTexture::kViewRequested, 0u);
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), free0);
    // Later references only count.
    EXPECT_FALSE(offscreen->Ref(dc));
    EXPECT_EQ(offscreen->GetRefCount(), 2);
    offscreen->Unref();
    EXPECT_TRUE(offscreen->Unref());
}

TEST_F(eOffscreenTextureTest, AReferenceWhileAShadowOrOffscreenViewDrawsOnlyCounts) {
    eDrawContext& dc = *context;
    // The draw callback captures nothing, so it reaches the texture and reports its findings
    // through statics. They outlast the test, so each is set again before it is used.
    static eOffscreenTexture* s_texture;
    static int s_views;
    static bool s_first;
    s_texture = offscreen;
    for (unsigned int cullType : {2u, 0x80u}) {
        SCOPED_TRACE(cullType);
        dc.Reset(1, 0x3000);
        // Queues one view of the given cull type. Its callback runs inside dc.Draw() and takes the
        // reference from there, while that view is the current one.
        dc.AddPrimaryCull(cHandleT<eRenderer>(bin->renderer), watched, watched.GetViewport(),
                          watched.GetWorldFrustum(), watched.GetPosition(), false, 1, cullType, nullptr, 0,
                          [](eDrawContext& c, const eCamera& camera, const eViewport&, int, unsigned int, unsigned int) {
                              s_first = s_texture->Ref(c);
                              s_views = c.GetNumPrimaryCulls();
                              EXPECT_EQ(c.GetCurrentPrimaryCull()->camera.GetCullType(), camera.GetCullType());
                          },
                          nullptr, 0, 0);
        // Values the callback would not leave behind, so the expectations after Draw() also fail
        // if it never ran.
        s_first = false;
        s_views = -1;
        dc.Draw();
        EXPECT_TRUE(s_first);
        // The one view is the one queued above; a second would mean that the reference had asked
        // for a view of its own.
        EXPECT_EQ(s_views, 1);
        EXPECT_EQ(offscreen->GetRefCount(), 1);
        // Brings the count back to zero, so the next cull type again starts with a first
        // reference.
        EXPECT_TRUE(offscreen->Unref());
    }
    // Without a camera the reference only counts too.
    offscreen->SetCamera(nullptr);
    dc.Reset(1, 0x3000);
    EXPECT_TRUE(offscreen->Ref(dc));
    EXPECT_EQ(dc.GetNumPrimaryCulls(), 0);
    offscreen->Unref();
}

}  // namespace
