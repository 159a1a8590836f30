// The software occlusion buffer: before a view is culled, the occluders are drawn on
// the central processor into a depth buffer of one eighth of the view's width and
// height, a pyramid of minimum and maximum depths is built from it, and culling
// asks whether the screen box of a geom lies wholly behind the occluders.
// IsOccluded answers 0 hidden, 1 partly hidden, 2 in front of everything under it.
//
// Drawing goes through a command buffer (chunks of 16 KB quad words from "Geom
// Manager") that the occluder walk fills and the reference rasterizer then runs.
#pragma once
#include <cstdint>

#include "math/mMatrix4.h"
#include "math/mVec.h"

class cMemPool;
class eCamera;
struct eOcclusionAABBObject;
struct eOcclusionMesh;
struct mBox;
struct mOCS;
struct mSphere;
class eGeomAllocator;
template <typename Object, int N>
struct eDynamicAABBTreeDefaultNode;
template <typename Object, typename NodePolicy, typename Allocator>
class eDynamicAABBTree;
using eOcclusionAABBTree =
    eDynamicAABBTree<eOcclusionAABBObject, eDynamicAABBTreeDefaultNode<eOcclusionAABBObject, 4>, eGeomAllocator>;

// One level of the pyramid: its minimum and maximum images inside the buffer's
// pyramid memory.
struct eOcclusionMinMaxBuffer {
    int width = 0;
    int height = 0;
    float* minimum = nullptr;
    float* maximum = nullptr;

    // w * h floats, rounded up to 16 bytes.
    static int GetImageSize(int w, int h) { return (w * h * 4 + 15) & ~15; }
    // Places both images at `memory` and answers the memory after them.
    unsigned char* Initialize(int w, int h, unsigned char* memory);
};

class eOcclusionBuffer {
public:
    // Sizes up to 2^31 halve to 1 in at most 32 levels.
    static constexpr int kMaxLevels = 32;

    eOcclusionBuffer() = default;
    ~eOcclusionBuffer() { Free(); }
    eOcclusionBuffer(const eOcclusionBuffer&) = delete;
    eOcclusionBuffer& operator=(const eOcclusionBuffer&) = delete;

    // Sized for the camera's viewport (a view under 8 pixels either way gets no
    // texels) with its depth array and pyramid memory from the pool that holds the
    // buffer ("Geom Manager" for the module's sixteen). False
    // when the buffer has no texels or its memory cannot be had.
    bool Initialize(const eCamera& camera);
    void Free();
    // Builds the pyramid from the depth array.
    void GenerateHierarchalDepthMaps();

    int IsOccluded(const eCamera& camera, const mOCS& frame, const mBox& box) const;
    int IsOccluded(const eCamera& camera, const mOCS& frame, const mSphere& sphere) const;
    int IsOccluded(const eCamera& camera, const mOCS& frame, int count, const mVec3* points) const;
    // A box in normalised device coordinates.
    int IsOccluded(const mVec3& screenMin, const mVec3& screenMax) const;

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    float* GetDepth() const { return m_pDepth; }
    int GetNumLevels() const { return m_nLevels; }
    const eOcclusionMinMaxBuffer& GetLevel(int i) const { return m_levels[i]; }
    eOcclusionMinMaxBuffer& GetLevel(int i) { return m_levels[i]; }
    int GetPyramidBytes() const { return m_nPyramidBytes; }
    bool IsInUse() const { return m_bInUse; }
    void SetInUse(bool inUse) { m_bInUse = inUse; }

    // The level the test of a screen box of this size in 0..1 units starts at.
    int GetStartLevel(float size) const;

private:
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nPyramidBytes = 0;
    float* m_pDepth = nullptr;
    unsigned char* m_pPyramid = nullptr;
    bool m_bInUse = false;
    int m_nLevels = 0;
    eOcclusionMinMaxBuffer m_levels[kMaxLevels];
};

// Where the buffers' memory comes from, installed by the scene
// (scene/eOcclusion.cpp): "Geom Manager". While it is not installed there is no
// memory and no buffer, so every view goes without occlusion.
struct eOcclusionBufferPool {
    static cMemPool* (*s_pool)();
};

// The sixteen buffers of the engine module "eOcclusionBufferMgr". The scene fills
// one for a view from its occluders (eOcclusion::RenderOcclusion).
class eOcclusionBufferMgr {
public:
    static constexpr int kNumBuffers = 16;

    // Allocates the buffers from the buffer pool.
    static bool Initialize();
    static void Uninitialize();
    // The first free buffer, now in use, or null when all sixteen are taken.
    static eOcclusionBuffer* AllocateBuffer();
    static void FreeBuffer(eOcclusionBuffer* buffer);

    static eOcclusionBuffer* s_pBuffers[kNumBuffers];
};

// The commands of one buffer fill: a chain of 16 KB chunks of quad words, each
// command a header quad word (code and up to three words) and its payload.
class eOcclusionCmdBuffer {
public:
    enum eCode : unsigned int {
        kNop = 0,
        kNextChunk = 1,     // the next chunk and its size
        kJump = 2,          // continue at the remembered chunk
        kEnd = 3,
        kDepthTarget = 4,   // width, height; payload: the depth array's address
        kClear = 5,         // the fill value
        kViewProj = 6,      // payload: a matrix
        kModel = 7,         // payload: a matrix
        kViewport = 8,      // payload: scale and offset
        kStrip = 9,         // vertex count, clip mask; payload: the vertices
    };

    struct eQuad {
        unsigned int word[4];
    };

    static constexpr int kChunkQuads = 1024;
    static constexpr int kChunkBytes = kChunkQuads * 16;
    // Vertices in one strip command.
    static constexpr int kMaxStripVertices = 252;

    // One chunk, from the pool, with a no-op command in its first quad word.
    explicit eOcclusionCmdBuffer(cMemPool* pool);
    ~eOcclusionCmdBuffer() { Free(); }
    eOcclusionCmdBuffer(const eOcclusionCmdBuffer&) = delete;
    eOcclusionCmdBuffer& operator=(const eOcclusionCmdBuffer&) = delete;

    bool IsValid() const { return m_pFirst != nullptr; }
    // n quad words for one command; with check, a command that would not leave room
    // for a chunk's closing command moves on to a new chunk. Null when no chunk
    // can be had (the command is dropped).
    eQuad* AllocCommand(int n, bool check);
    void Free();

    void SetDepthTarget(float* depth, int width, int height);
    void Clear(float value);
    void SetViewport(const mVec4& scale, const mVec4& offset);
    void SetViewProjection(const mMatrix4& m);
    // The model matrix becomes the transform's.
    void SetModel(const mOCS& transform);
    // The strip in commands of at most 252 vertices.
    void DrawStrip(const mVec4* vertices, int count, unsigned int clipMask);
    // The transform, then the strip.
    void CullOcclusionMesh(const eOcclusionMesh& mesh, const mOCS& transform, unsigned int clipMask);
    // Closes the buffer; it always fits, a chunk keeps room for it.
    void End();

    eQuad* GetFirstChunk() const { return m_pFirst; }
    int GetNumChunks() const;
    const mMatrix4& GetModel() const { return m_model; }

private:
    eQuad* NewChunk();

    cMemPool* m_pPool;
    eQuad* m_pFirst = nullptr;
    eQuad* m_pCurrent = nullptr;
    int m_nUsed = 0;  // quad words used in the current chunk
    mMatrix4 m_model;
};

// Runs a command buffer into its depth target.
class eOcclusionRasterizerRef {
public:
    eOcclusionRasterizerRef();

    void RunCmdBuffer(const eOcclusionCmdBuffer& commands);
    // Three screen vertices (x, y, depth) with an orientation: a triangle whose
    // area expression times the orientation is positive faces away.
    void RasterizeTriangle(const mVec4& v0, const mVec4& v1, const mVec4& v2, int orientation);
    // Three clip-space vertices: clipped to the view, then drawn as a fan.
    void ClipAndRasterizeTriangle(const mVec4& v0, const mVec4& v1, const mVec4& v2, int orientation);
    void SetDepthTarget(float* depth, int width, int height) {
        m_pDepth = depth;
        m_nWidth = width;
        m_nHeight = height;
    }
    void SetViewport(const mVec4& scale, const mVec4& offset) {
        m_scale = scale;
        m_offset = offset;
    }
    void SetClipMask(unsigned int mask) { m_nClipMask = mask; }

    // Triangles rasterised since the last run.
    static int s_nOccTris;

private:
    // A strip vertex in clip coordinates and, for strips wholly inside the view,
    // on the screen.
    struct Vertex {
        mVec4 clip{0.0f, 0.0f, 0.0f, 1.0f};
        mVec4 screen{0.0f, 0.0f, 0.0f, 1.0f};
        bool projected = false;
    };

    void DrawStripVertex(const mVec4& vertex);
    void ToScreen(const mVec4& clip, mVec4* screen) const;
    // Pixels from left >> 12 up to right >> 12 (12-bit fixed point) of row y.
    void ScanLine(int y, int64_t left, int64_t right, const mVec4& first, float dzdx, float dzdy);

    mMatrix4 m_viewProj;
    mMatrix4 m_modelViewProj;
    mVec4 m_scale;
    mVec4 m_offset;
    float* m_pDepth = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    unsigned int m_nClipMask = 0;
    Vertex m_last[3];
};
