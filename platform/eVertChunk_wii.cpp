// Vertex chunks: immediate-mode primitives written vertex by vertex into a command
// block of the current display list, then run in place by the graphics processor.
#include "platform/eVertChunk.h"

#include <cstdint>
#include <cstring>

#include "math/mVec.h"
#include "platform/eDisplayList.h"
#include "platform/eEngine.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "sdk/cache.h"
#include "sdk/gx_vertex.h"

namespace {

const bool s_vertChunkModule = eEngine::SetModuleFunctions(
    eEngine::kVertChunk, {&eVertChunk::Initialize, &eVertChunk::Uninitialize, &eVertChunk::Flip});

constexpr int kStride = eDisplayList::kVertexSize;
constexpr int kColorOffset = 12;
constexpr int kTexCoordOffset = 16;
constexpr int kFullLayout = eVertChunk::kPosition | eVertChunk::kColor | eVertChunk::kTexCoord;
// Without colours the vertex keeps its layout and its colour is white.
constexpr int kNoColorLayout = eVertChunk::kPosition | eVertChunk::kTexCoord;

// The graphics processor reads big-endian words.
void PutWord(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

void PutFloat(unsigned char* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    PutWord(p, bits);
}

}  // namespace

eVertChunk::eVertChunk()
    : m_pBlock(nullptr),
      m_pPositionStart(nullptr),
      m_pTexCoordStart(nullptr),
      m_pColorStart(nullptr),
      m_pPositionCursor(nullptr),
      m_pTexCoordCursor(nullptr),
      m_pColorCursor(nullptr),
      m_nVertexCount(0),
      m_nPrimitive(0),
      m_nFrame(0) {}

bool eVertChunk::Begin(eVertChunkType type, int count, int, int components, int flags) {
    *this = eVertChunk();
    if ((components != kFullLayout && components != kNoColorLayout) || flags != 0) return false;

    // Worked out wide: a count from a caller's arithmetic may be anything.
    const int64_t n = count;
    int64_t vertices = 0;
    int primitive = 0;
    switch (type) {
        case kQuads: primitive = GX_QUADS; vertices = 4 * n; break;
        case kTriangleStrip: primitive = GX_TRIANGLESTRIP; vertices = n + 2; break;
        case kTriangleFan: primitive = GX_TRIANGLEFAN; vertices = n + 2; break;
        case kTriangles: primitive = GX_TRIANGLES; vertices = 3 * n; break;
        case kLines: primitive = GX_LINES; vertices = 2 * n; break;
        // No primitive to record: a block without one would be a command the
        // graphics processor does not know.
        default: return false;
    }
    if (vertices < 0 || vertices > eDisplayList::kMaxVertices) return false;

    unsigned char* block = nullptr;
    unsigned char* first = eDisplayList::s_pCurDisplayList->AllocateVertices(
        primitive, eVideoPlatform::kVertexDirect, static_cast<int>(vertices), &block);
    if (!first) return false;

    m_pBlock = block;
    m_pPositionStart = m_pPositionCursor = first;
    m_pColorStart = m_pColorCursor = first + kColorOffset;
    m_pTexCoordStart = m_pTexCoordCursor = first + kTexCoordOffset;
    m_nVertexCount = static_cast<int>(vertices);
    m_nPrimitive = primitive;
    m_nFrame = eVideo::s_nCurFrame & 0xFFFF;
    if (components == kNoColorLayout)
        for (int i = 0; i < m_nVertexCount; ++i) PutWord(m_pColorStart + static_cast<ptrdiff_t>(i) * kStride, 0xFFFFFFFFu);
    return true;
}

unsigned char* eVertChunk::Next(unsigned char*& cursor, unsigned char* start) {
    // Past the reservation lies the next block (or the end of the list): drop the write.
    if (!start || cursor >= start + static_cast<ptrdiff_t>(m_nVertexCount) * kStride) return nullptr;
    unsigned char* p = cursor;
    cursor += kStride;
    return p;
}

void eVertChunk::AddPosition(const mVec3& position) {
    if (unsigned char* p = Next(m_pPositionCursor, m_pPositionStart)) {
        PutFloat(p, position.x);
        PutFloat(p + 4, position.y);
        PutFloat(p + 8, position.z);
    }
}

void eVertChunk::AddColor(unsigned int color) {
    if (unsigned char* p = Next(m_pColorCursor, m_pColorStart)) PutWord(p, color);
}

void eVertChunk::AddTexCoord(const mVec2& texCoord) {
    if (unsigned char* p = Next(m_pTexCoordCursor, m_pTexCoordStart)) {
        PutFloat(p, texCoord.x);
        PutFloat(p + 4, texCoord.y);
    }
}

void eVertChunk::End() {
    if (m_pBlock) DCStoreRangeNoSync(m_pBlock, static_cast<u32>(eDisplayList::GetPaddedSize(m_nVertexCount)));
}

void eVertChunk::Draw(eDrawContext&) {
    if (!m_pBlock) return;
    eVideoPlatform::SetVertexFormat(eVideoPlatform::kVertexDirect);
    GXCallDisplayList(m_pBlock, static_cast<u32>(eDisplayList::GetPaddedSize(m_nVertexCount)));
}

bool eVertChunk::Initialize() {
    (void)s_vertChunkModule;
    return true;
}

void eVertChunk::Uninitialize() {}

void eVertChunk::Flip() {}
