// Vertex chunks and the per-frame display lists: block layout, reservations,
// flips, and the geometry the graphics stand-in decodes from a recorded chunk.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "math/mVec.h"
#include "platform/eConfigBase.h"
#include "platform/eDisplayList.h"
#include "core/cMem.h"
#include "platform/eEngine.h"
#include "platform/eSkinnedVertexCache.h"
#include "platform/eVertChunk.h"
#include "platform/eVideoPlatform.h"
#include "render/eDrawContext.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"

namespace {

// Lists of a given configured size, set up and torn down around each test.
class eVertChunkTest : public ::testing::Test {
protected:
    // The size has to be in place before SetUp runs, because Initialize takes no argument and
    // sizes the lists from the configuration.
    explicit eVertChunkTest(int listBytes = 1024) : m_config(nullptr) {
        m_config.nDynamicDisplayListSize = listBytes;
    }
    void SetUp() override { ASSERT_TRUE(eDisplayList::Initialize()); }
    void TearDown() override { eDisplayList::Uninitialize(); }

    // Looked up on each call, since Flip changes which list is current.
    static eDisplayList& Current() { return *eDisplayList::s_pCurDisplayList; }
    // Copies the whole list and not just the part up to the cursor, so a stray write into padding
    // or unreserved space shows up in a comparison.
    static std::vector<unsigned char> Snapshot() {
        const eDisplayList& l = Current();
        return std::vector<unsigned char>(l.GetBegin(), l.GetBegin() + l.GetSize());
    }
    // Changes only the bytes; the cursor stays where it was.
    static void Fill(unsigned char value) {
        std::memset(Current().GetBegin(), value, static_cast<size_t>(Current().GetSize()));
    }

    // A member, so that the configuration lives as long as the lists made from it.
    eConfigBase m_config;
};

// With D = 1024 each list is 1024 / 2 + 512 = 1024 bytes.
TEST_F(eVertChunkTest, OneQuadIsAHundredByteBlockPaddedTo128) {
    // A nonzero pattern, so that zeroed padding can be told from bytes nobody touched.
    Fill(0xAA);
    unsigned char* begin = Current().GetBegin();
    eVertChunk chunk;
    // Components 7 asks for position, colour and texture coordinate: 12 + 4 + 8 = 24 bytes a
    // vertex. Four vertices and the 4-byte header make 100 bytes, which round up to 128.
    ASSERT_TRUE(chunk.Begin(eVertChunk::kQuads, 1, 0, 7, 0));
    EXPECT_EQ(chunk.GetVertexCount(), 4);
    EXPECT_EQ(chunk.GetBlock(), begin);
    EXPECT_EQ(Current().GetCursor(), begin + 128);
    // A zero byte, the primitive code 0x80 with vertex format 2 in its low bits, then the vertex
    // count with its high byte first.
    const unsigned char header[4] = {0x00, 0x82, 0x00, 0x04};
    EXPECT_EQ(std::memcmp(begin, header, 4), 0);
    // Vertices untouched until written; the tail after them is zeroed.
    EXPECT_EQ(begin[4], 0xAA);
    EXPECT_EQ(begin[99], 0xAA);
    for (int i = 100; i < 128; ++i) EXPECT_EQ(begin[i], 0) << i;
    EXPECT_EQ(begin[128], 0xAA);
}

TEST_F(eVertChunkTest, EachTypeReservesItsVertexCount) {
    struct Case {
        eVertChunk::eVertChunkType type;
        int n;
        int vertices;
        unsigned char code;
    };
    const Case cases[] = {
        {eVertChunk::kQuads, 3, 12, 0x82},         {eVertChunk::kTriangleStrip, 3, 5, 0x9A},
        {eVertChunk::kTriangleFan, 3, 5, 0xA2},    {eVertChunk::kTriangles, 3, 9, 0x92},
        {eVertChunk::kLines, 3, 6, 0xAA},          {eVertChunk::kTriangleStrip, 0, 2, 0x9A},
    };
    for (const Case& c : cases) {
        // Two flips come back to the same list with its cursor rewound. The size check below
        // measures from the start of the list, so each block has to be the first one in it.
        eDisplayList::Flip();
        eDisplayList::Flip();
        eVertChunk chunk;
        ASSERT_TRUE(chunk.Begin(c.type, c.n, 0, 7, 0)) << c.type;
        EXPECT_EQ(chunk.GetVertexCount(), c.vertices) << c.type;
        const unsigned char* b = chunk.GetBlock();
        EXPECT_EQ(b[1], c.code) << c.type;
        // The count is big-endian. For three quads the bytes are 0x00 and 0x0C, giving 12.
        EXPECT_EQ(b[2] << 8 | b[3], c.vertices) << c.type;
        // 4 + 24 v rounded up to 32.
        EXPECT_EQ(Current().GetCursor() - Current().GetBegin(), (4 + 24 * c.vertices + 31) / 32 * 32) << c.type;
    }
}

TEST_F(eVertChunkTest, RefusedBeginsReserveNothing) {
    struct Case {
        // Plain integers, so that the table can hold types outside the enumeration, such as 5 and
        // -1.
        int type, n, components, flags;
    };
    // The count in the header has 16 bits, and 16384 quads need 65,536 vertices, one more than it
    // can hold. 0x40000000 quads would need 2^32, which wraps to 0 in 32 bits and would look like
    // a small request.
    const Case cases[] = {
        {3, 2, 6, 0},        // component mask other than 7 or 3
        {0, 1, 5, 0},        // position and colour only
        {0, 1, 1, 0},        // position only
        {3, 2, 1, 4},        // a stencil volume: position only, flags 4
        {0, 1, 3, 4},
        {0, 1, 7, 1},        // flags
        {5, 1, 7, 0},        // no such type
        {-1, 1, 7, 0},
        {0, -1, 7, 0},       // negative count
        {0, 16384, 7, 0},    // 65,536 vertices
        {0, 0x40000000, 7, 0},
    };
    for (const Case& c : cases) {
        eVertChunk chunk;
        EXPECT_FALSE(chunk.Begin(static_cast<eVertChunk::eVertChunkType>(c.type), c.n, 0, c.components, c.flags))
            << c.type << " " << c.n << " " << c.components << " " << c.flags;
        EXPECT_EQ(chunk.GetBlock(), nullptr);
        // The cursor still at the start shows that no part of a refused block was reserved.
        EXPECT_EQ(Current().GetCursor(), Current().GetBegin());
    }
}

TEST_F(eVertChunkTest, AFullListMakesBeginAnswerFalse) {
    // Seven blocks of 128 fill 896 bytes; an eighth would end exactly at 1024,
    // and a block must end strictly before the end.
    eVertChunk chunk;
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(chunk.Begin(eVertChunk::kQuads, 1, 0, 7, 0)) << i;
    EXPECT_FALSE(chunk.Begin(eVertChunk::kQuads, 1, 0, 7, 0));
    // The chunk held the seventh block until now. A failed Begin drops it, so later writes cannot
    // land in the earlier block.
    EXPECT_EQ(chunk.GetBlock(), nullptr);
    // A smaller block still fits: 4 + 24 = 28, rounded to 32.
    EXPECT_TRUE(chunk.Begin(eVertChunk::kLines, 0, 0, 7, 0));
    // The refusal left the cursor at 896, and the small block starts there and ends at 928, short
    // of 1024.
    EXPECT_EQ(Current().GetCursor() - Current().GetBegin(), 896 + 32);
}

TEST_F(eVertChunkTest, TwoFlipsBringTheSameListBackRewound) {
    // Kept as a pointer, because Current() names the other list after the flip.
    eDisplayList* first = eDisplayList::s_pCurDisplayList;
    eVertChunk chunk;
    ASSERT_TRUE(chunk.Begin(eVertChunk::kQuads, 1, 0, 7, 0));
    // Taken after Begin, so it holds the block's header and zeroed tail as well.
    const std::vector<unsigned char> recorded = Snapshot();

    eDisplayList::Flip();
    EXPECT_NE(eDisplayList::s_pCurDisplayList, first);
    EXPECT_EQ(Current().GetCursor(), Current().GetBegin());
    // Filling the other list leaves the one the graphics processor runs alone.
    ASSERT_TRUE(chunk.Begin(eVertChunk::kTriangles, 5, 0, 7, 0));
    // Compares through the kept pointer. The fifteen vertices just reserved went into the other
    // list, so the first must still match byte for byte.
    EXPECT_EQ(std::memcmp(first->GetBegin(), recorded.data(), recorded.size()), 0);

    eDisplayList::Flip();
    EXPECT_EQ(eDisplayList::s_pCurDisplayList, first);
    // The rewind belongs to the flip: the list can be recorded into again from its start without a
    // separate reset.
    EXPECT_EQ(first->GetCursor(), first->GetBegin());
}

TEST_F(eVertChunkTest, WritesBeyondTheReservationAreDropped) {
    Fill(0x5C);
    eVertChunk a;
    ASSERT_TRUE(a.Begin(eVertChunk::kQuads, 1, 0, 7, 0));
    // Uses up exactly the four vertices reserved, for each of the three attributes.
    for (int i = 0; i < 4; ++i) {
        a.AddPosition(mVec3(1, 2, 3));
        a.AddColor(0x01020304);
        a.AddTexCoord(mVec2(0.5f, 0.5f));
    }
    eVertChunk b;
    ASSERT_TRUE(b.Begin(eVertChunk::kQuads, 1, 0, 7, 0));
    // Taken once the second block exists, so its header is part of the comparison.
    const std::vector<unsigned char> before = Snapshot();

    // Six more of each: past the first block's vertices lie its padding and then
    // the second block's header.
    for (int i = 0; i < 6; ++i) {
        // A fifth vertex would start at 4 + 4 x 24 = 100, in the padding, and a sixth at 124,
        // running over the second block's header at 128. A damaged header would make the graphics
        // processor misread everything after it.
        a.AddPosition(mVec3(-9, -9, -9));
        a.AddColor(0xDEADBEEF);
        a.AddTexCoord(mVec2(-9, -9));
    }
    EXPECT_EQ(Snapshot(), before);
    const unsigned char* blockA = a.GetBlock();
    for (int i = 100; i < 128; ++i) EXPECT_EQ(blockA[i], 0) << i;
    EXPECT_EQ(b.GetBlock()[1], 0x82);
}

TEST_F(eVertChunkTest, ARefusedChunkWritesNothing) {
    Fill(0x5C);
    const std::vector<unsigned char> before = Snapshot();
    eVertChunk chunk;
    // Type 9 does not exist, so the chunk is left without a block. Each call that follows must
    // cope with that by itself, as callers may ignore the answer of Begin.
    EXPECT_FALSE(chunk.Begin(static_cast<eVertChunk::eVertChunkType>(9), 1, 0, 7, 0));
    chunk.AddPosition(mVec3(1, 1, 1));
    chunk.AddColor(0xFFFFFFFF);
    chunk.AddTexCoord(mVec2(1, 1));
    chunk.End();
    eDrawContext dc;
    // Clears the count of display-list calls, so that the zero below speaks for this Draw alone.
    host::ResetGXVertex();
    chunk.Draw(dc);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(host::GXDisplayListCalls(), 0u);
}

TEST_F(eVertChunkTest, AQuadWithoutColoursReachesTheGraphicsProcessorWhite) {
    eVertChunk chunk;
    // Positions and texture coordinates without colours, mask 3, the other accepted combination
    // besides 7.
    ASSERT_TRUE(chunk.Begin(eVertChunk::kQuads, 1, 0, eVertChunk::kPosition | eVertChunk::kTexCoord, 0));
    const float xs[4] = {2.0f, 3.0f, 3.0f, 2.0f};
    // All positions go in before the first texture coordinate. Each attribute keeps its own place
    // in the block, so they need not be added vertex by vertex.
    for (int i = 0; i < 4; ++i) chunk.AddPosition(mVec3(xs[i], 0.0f, static_cast<float>(i)));
    for (int i = 0; i < 4; ++i) chunk.AddTexCoord(mVec2(0.25f * static_cast<float>(i), 0.5f));
    chunk.End();

    // The vertex format has to be described before Draw, since the decoder reads the block by that
    // description.
    eVideoPlatform::ConfigureVertexFormats();
    eDrawContext dc;
    // Empties the list of decoded primitives, so that what is taken after Draw comes from this
    // chunk.
    host::TakeGXPrimitives();
    chunk.Draw(dc);
    const auto prims = host::TakeGXPrimitives();
    ASSERT_EQ(prims.size(), 1u);
    ASSERT_EQ(prims[0].vertices.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const host::GXDecodedVertex& v = prims[0].vertices[i];
        EXPECT_EQ(v.position[0], xs[i]) << i;
        EXPECT_EQ(v.position[2], static_cast<float>(i)) << i;
        // AddColor was never called. The vertex still carries a colour, and it has to be opaque
        // white so that it leaves a texture it is multiplied with unchanged.
        EXPECT_EQ(v.color[0].r, 0xFF) << i;
        EXPECT_EQ(v.color[0].g, 0xFF) << i;
        EXPECT_EQ(v.color[0].b, 0xFF) << i;
        EXPECT_EQ(v.color[0].a, 0xFF) << i;
        EXPECT_EQ(v.texCoord[0][0], 0.25f * static_cast<float>(i)) << i;
        EXPECT_EQ(v.texCoord[0][1], 0.5f) << i;
    }
}

TEST_F(eVertChunkTest, ARecordedQuadReachesTheGraphicsProcessorAsWritten) {
    eVertChunk chunk;
    ASSERT_TRUE(chunk.Begin(eVertChunk::kQuads, 1, 0, 7, 0));
    const float xs[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    const float ys[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    // Red, green, blue, alpha from the high byte down. The four values differ in every channel
    // position, so swapped bytes or swapped vertices would be noticed.
    const unsigned int colours[4] = {0xFF000080u, 0x00FF00FFu, 0x0000FF40u, 0x11223344u};
    for (int i = 0; i < 4; ++i) {
        chunk.AddPosition(mVec3(xs[i], ys[i], 0.25f * static_cast<float>(i)));
        chunk.AddColor(colours[i]);
        chunk.AddTexCoord(mVec2(xs[i] > 0 ? 1.0f : 0.0f, ys[i] > 0 ? 0.0f : 1.0f));
    }
    // Discards earlier cache stores, so that the one counted below is End's own.
    host::TakeCacheStores();
    chunk.End();
    const std::vector<host::CacheStore> stores = host::TakeCacheStores();
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0].start, chunk.GetBlock());
    // The whole padded block is written back, header and tail included, and not just the 100 bytes
    // in use. The graphics processor reads main memory and would otherwise see stale data.
    EXPECT_EQ(stores[0].size, 128u);
    // End does not wait for the write-back to finish.
    EXPECT_FALSE(stores[0].sync);

    // The colour word is stored high byte first: red, green, blue, alpha.
    const unsigned char* colour = chunk.GetBlock() + 4 + 24 * 3 + 12;
    EXPECT_EQ(colour[0], 0x11);
    EXPECT_EQ(colour[3], 0x44);

    // Leave the shadowed vertex format elsewhere, so that Draw has to select its own.
    eVideoPlatform::SetVertexFormat(eVideoPlatform::kVertexIndexed);
    host::ResetGXVertex();
    eVideoPlatform::ConfigureVertexFormats();
    eDrawContext dc;
    chunk.Draw(dc);
    const auto prims = host::TakeGXPrimitives();
    // Nothing was turned down by the decoder, so the single primitive below is all that Draw sent.
    EXPECT_EQ(host::GXRefusedGeometry(), 0u);
    ASSERT_EQ(prims.size(), 1u);
    EXPECT_EQ(prims[0].primitive, GX_QUADS);
    // The same 2 that sits in the low bits of the block's 0x82 code.
    EXPECT_EQ(prims[0].format, 2);
    ASSERT_EQ(prims[0].vertices.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const host::GXDecodedVertex& v = prims[0].vertices[i];
        EXPECT_EQ(v.position[0], xs[i]) << i;
        EXPECT_EQ(v.position[1], ys[i]) << i;
        EXPECT_EQ(v.position[2], 0.25f * static_cast<float>(i)) << i;
        EXPECT_EQ(v.color[0].r, colours[i] >> 24) << i;
        // The shift binds tighter than the mask, so this picks the second byte from the top.
        EXPECT_EQ(v.color[0].g, colours[i] >> 16 & 0xFF) << i;
        EXPECT_EQ(v.color[0].b, colours[i] >> 8 & 0xFF) << i;
        EXPECT_EQ(v.color[0].a, colours[i] & 0xFF) << i;
        EXPECT_EQ(v.texCoord[0][0], xs[i] > 0 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(v.texCoord[0][1], ys[i] > 0 ? 0.0f : 1.0f) << i;
    }
}

TEST_F(eVertChunkTest, AllocateVerticesRefusesMoreThan65535) {
    // A bogus address that is not null, so that finding null afterwards proves the refusal itself
    // wrote the out parameter.
    unsigned char* block = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(Current().AllocateVertices(0x80, 2, 65536, &block), nullptr);
    EXPECT_EQ(block, nullptr);
    block = reinterpret_cast<unsigned char*>(1);
    // A negative count is turned down like one above 65535, with the cursor unmoved in both cases.
    EXPECT_EQ(Current().AllocateVertices(0x80, 2, -1, &block), nullptr);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(Current().GetCursor(), Current().GetBegin());
}

class eVertChunkLargeList : public eVertChunkTest {
protected:
    // Gives lists of 0x200000 + 512 = 2,097,664 bytes, enough for the largest block, which takes
    // 1,572,864.
    eVertChunkLargeList() : eVertChunkTest(0x400000) {}
};

TEST_F(eVertChunkLargeList, The65535VertexBlockFits) {
    unsigned char* block = nullptr;
    // The return value points at the first vertex and the out parameter at the header, 4 bytes
    // before it. The primitive code 0x90 and the format 2 combine to 0x92.
    unsigned char* first = Current().AllocateVertices(0x90, 2, 65535, &block);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, block + 4);
    EXPECT_EQ(block[1], 0x92);
    EXPECT_EQ(block[2], 0xFF);
    EXPECT_EQ(block[3], 0xFF);
    // 4 + 24 x 65535 = 1,572,844, rounded to 1,572,864.
    EXPECT_EQ(Current().GetCursor() - block, 1572864);
}

TEST(eDisplayList, ListSizeFollowsTheConfiguration) {
    struct Case {
        int configured;
        int listBytes;  // (D / 2 + 512) rounded up to 32
    };
    // 1001 halves to 500, and 1012 rounds up to 1024. 1090 gives 1057, which rounds up to 1088. A
    // negative size counts as 0 and leaves the fixed 512 bytes.
    const Case cases[] = {{1024, 1024}, {1000, 1024}, {1001, 1024}, {1090, 1088}, {0, 512}, {-4096, 512},
                          {0x400000, 0x200200}};
    for (const Case& c : cases) {
        eConfigBase config(nullptr);
        config.nDynamicDisplayListSize = c.configured;
        ASSERT_TRUE(eDisplayList::Initialize());
        for (const eDisplayList& l : eDisplayList::s_displayList) {
            EXPECT_EQ(l.GetSize(), c.listBytes) << c.configured;
            // Display lists and cache lines both work in units of 32 bytes, so each list has to
            // start on such a boundary.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(l.GetBegin()) % 32, 0u) << c.configured;
            // Tests the last byte and not the end address, which may lie just outside the pool.
            EXPECT_TRUE(eDisplayList::s_pool.GetAllocator()->Contains(l.GetBegin() + l.GetSize() - 1));
        }
        EXPECT_EQ(eDisplayList::s_pCurDisplayList, &eDisplayList::s_displayList[0]);
        eDisplayList::Uninitialize();
        // The static lists must not keep pointers into the pool that has been given back.
        EXPECT_EQ(eDisplayList::s_displayList[0].GetBegin(), nullptr);
        EXPECT_EQ(eDisplayList::s_pool.GetAllocator()->GetStart(), nullptr);
    }
}

// The engine modules start again when the video layer is brought up again: the second
// Initialize gives the first one's buffers back and starts from the first buffer.
TEST(eGraphicsBuffers, ASecondInitializeGivesTheFirstBuffersBack) {
    eConfigBase config(nullptr);
    config.nDynamicDisplayListSize = 4096;
    config.nSkinnedVertexCacheSize = 200;
    struct Module {
        const char* name;
        bool (*initialize)();
        void (*uninitialize)();
        void (*flip)();
        // Tells whether the module stands at its first buffer, the state that Initialize has to
        // produce.
        bool (*fresh)();
    };
    const Module modules[] = {
        {"display lists", &eDisplayList::Initialize, &eDisplayList::Uninitialize, &eDisplayList::Flip,
         [] {
             const eDisplayList* l = eDisplayList::s_pCurDisplayList;
             return l == &eDisplayList::s_displayList[0] && l->GetCursor() == l->GetBegin();
         }},
        {"skinned-vertex cache", &eSkinnedVertexCache::Initialize, &eSkinnedVertexCache::Uninitialize,
         &eSkinnedVertexCache::Flip, [] { return eSkinnedVertexCache::s_nCurBuffer == 0; }},
    };
    // Adds both platform heaps, so the check holds whichever one a module allocates from.
    auto heapFree = [] { return cPlatformHeapFree(false) + cPlatformHeapFree(true); };
    for (const Module& m : modules) {
        SCOPED_TRACE(m.name);
        const unsigned int before = heapFree();
        ASSERT_TRUE(m.initialize());
        const unsigned int once = heapFree();
#if !ENGINE_HOST_ALLOC
        EXPECT_LT(once, before);
#endif
        // Moves the module off its first buffer. Without this step the second Initialize could
        // leave the position alone and still look fresh.
        m.flip();
        EXPECT_FALSE(m.fresh());
        ASSERT_TRUE(m.initialize());
        EXPECT_TRUE(m.fresh());
        // Had the first set been kept, the free space would be smaller by a second set of buffers.
        EXPECT_EQ(heapFree(), once) << "the first buffers were kept";
        m.uninitialize();
        EXPECT_EQ(heapFree(), before);
    }
}

TEST(eDisplayList, NothingIsReservedWithoutBuffers) {
    eVertChunk chunk;
    // No fixture here, so no list has been set up. Begin has to answer false instead of reaching
    // through a missing list.
    EXPECT_FALSE(chunk.Begin(eVertChunk::kQuads, 1, 0, 7, 0));
    EXPECT_STREQ(eDisplayList::s_pool.GetName(), "Dynamic Display List");
}

TEST(eVertChunkModules, InstalledInTheirEngineSlots) {
    // The engine starts, stops and flips modules through this table, so a module absent from its
    // slot would not run.
    const auto list = eEngine::GetModuleFunctions(eEngine::kDisplayList);
    EXPECT_EQ(list.initialize, &eDisplayList::Initialize);
    EXPECT_EQ(list.uninitialize, &eDisplayList::Uninitialize);
    EXPECT_EQ(list.flip, &eDisplayList::Flip);
    const auto chunk = eEngine::GetModuleFunctions(eEngine::kVertChunk);
    EXPECT_EQ(chunk.initialize, &eVertChunk::Initialize);
    EXPECT_EQ(chunk.uninitialize, &eVertChunk::Uninitialize);
    EXPECT_EQ(chunk.flip, &eVertChunk::Flip);
}

}  // namespace
