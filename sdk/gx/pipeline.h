// What the units of the graphics-processor stand-in hand each other: vertices
// after transform and lighting, the draw state taken from the GX state once a
// primitive (with its combiner stages compiled), primitives after set-up, the 2 x 2
// pixel quads they are shaded in, and the entry points of each step.
#pragma once
#include "sdk/gx/pixel_loop.h"
#include "sdk/gx/texture.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"

namespace gxsw {

// A vertex in clip space (x, y, z, w; the visible depth is -w <= z <= 0) with its
// two channel colours (0..255 a component) and its generated coordinates.
struct ClipVertex {
    float pos[4];
    float color[2][4];
    float tex[GX_MAX_TEXCOORD][2];
};

// Draws one primitive of `count` vertices with the present state (vertex.cpp).
// Vertex i of the primitive is vertices[slotOf[i]]: the `distinct` vertices are
// numbered in the order the primitive first names them (so a vertex's slot is at
// most one past every slot before it), and each is transformed once. The caller
// has checked that every float of them is finite and in range.
void DrawPrimitive(GXPrimitive primitive, const host::GXDecodedVertex* vertices, const u32* slotOf, u32 count,
                   u32 distinct);

// Points this close to w = 0 are clipped away: nothing divides by a vanishing w.
constexpr float kMinW = 1.0e-6f;

// Clipping (clip.cpp): a triangle against the depth range, w > 0 and a guard band
// of `guard` times w in x and y; answers the vertices of the clipped polygon
// (at most kMaxClipped), 0 when nothing is left.
constexpr int kMaxClipped = 12;
int ClipPolygon(const ClipVertex* in, int count, float guardX, float guardY, ClipVertex* out);
// A line against the same planes; false when nothing is left.
bool ClipLine(ClipVertex& a, ClipVertex& b, float guardX, float guardY);

// --- The draw state ------------------------------------------------------------------------

// A pixel's combiner values sit in numbered slots, four components each (red,
// green, blue, alpha), so that a compiled stage names its inputs by slot and runs
// without a decision on the state.
enum : u8 {
    kSlotPrev = 0,    // the four output registers: previous, 0, 1, 2
    kSlotTex = 16,    // this stage's texel after its swap
    kSlotRas = 20,    // this stage's channel colour after its swap
    kSlotKonst = 24,  // this stage's konst selection
    kSlotZero = 28,
    kSlotOne = 29,
    kSlotHalf = 30,
    kSlots = 32,
};

// One combiner stage as a pixel runs it.
struct TevStage {
    u8 colorIn[4][3];  // slot of a, b, c and d for red, green and blue
    u8 alphaIn[4];
    u8 colorOut, alphaOut;  // slot of the output register's red and of its alpha
    bool colorSub, alphaSub;
    bool colorClamp, alphaClamp;
    u8 colorShift, alphaShift;  // scale 1 or 2
    s8 channel;                 // 0 or 1; -1 reads zero
    u8 rasSwap[4], texSwap[4];
    u8 konst[4];
    bool readsKonst;
    bool product;  // a and d zero, added, not scaled: the output is b times c
};

// The texture a stage samples, held while its draw waits to be drawn.
struct StageTexture {
    GXTexObj obj;     // wrap, filters and level-of-detail settings as loaded
    Texture decoded;  // null: the stage reads zero
    int coord;
    bool lodMatters;
};

struct DrawSetup {
    // Transform side.
    float viewport[6];  // left, top, width, height, near, far (after jitter)
    float guardX, guardY;
    GXCullMode cull;
    int numChans;
    int numTexGens;
    // Scissor in screen pixels and the offset to the frame buffer.
    int scissor[4];  // x0, y0, x1, y1 (exclusive)
    int offsetX, offsetY;
    // Combiner.
    int numStages;
    TevStage tev[GX_MAX_TEVSTAGE];
    StageTexture texture[GX_MAX_TEVSTAGE];
    s16 tevStart[kSlots];  // the slots before the first stage: registers and constants
    u16 tevRegsRead;       // register slots read before a stage writes them
    bool needsTexture;
    u8 texCoords, lodCoords;  // the coordinates stages sample, and those whose level of detail matters
    // One stage that gives its texel times its channel colour, component by
    // component (the usual modulate): worked from the texels as they come.
    bool texelTimesColour;
    // Pixel operations.
    GXPixelFmt format;
    bool zCompare, zUpdate, zEarly;
    GXCompare zFunc;
    GXCompare alphaComp[2];
    u8 alphaRef[2];
    GXAlphaOp alphaOp;
    bool alphaAlways;
    GXBlendMode blend;
    int srcFactor, dstFactor;
    bool colorUpdate, alphaUpdate;
    bool dstAlpha;
    u8 dstAlphaValue;
    GXZTexOp zTexOp;
    u32 zTexBias;
    u32 serial;  // a new number each draw
    // Fog: 0 none, 1 perspective, 2 orthographic.
    int fog;
    float fogStart, fogEnd, fogNear, fogFar;
    u8 fogColor[3];
};

// Stops the program: the stand-in does not draw with this feature (setup.cpp).
[[noreturn]] void Unsupported(const char* what, long value);

// Reads the present state into a draw state, compiling the combiner stages and
// holding their textures; panics on features the stand-in does not draw, naming
// them (setup.cpp).
void BuildSetup(DrawSetup& s);

// --- Primitives after set-up ------------------------------------------------------------------

// An attribute as a plane over the screen: value = a + bx x + by y at pixel centres.
struct Plane {
    float a, bx, by;
};
struct PlaneD {
    double a, bx, by;
};

struct TriangleSetup {
    // Edge functions in 1/16-pixel units at the centre of pixel (x, y):
    // c + ax x + ay y; a pixel is covered when all three are above zero (the
    // top-left rule is folded into c).
    long long c[3], ax[3], ay[3];
    PlaneD z;  // depth in 24-bit units
    Plane q;   // 1 / w
    float qFloor;
    Plane color[2][4];
    u8 sloped;  // bit 4 c + i: color[c][i] changes over the triangle (c below numChans)
    Plane sq[GX_MAX_TEXCOORD], tq[GX_MAX_TEXCOORD];  // coordinates times q
};

struct LineSetup {
    float ax, ay, bx, by;  // snapped ends in pixels
    double az, bz;         // depth
    float aq, bq;          // 1 / w
    float color[2][2][4];  // end, channel, component
    float tex[2][GX_MAX_TEXCOORD][2];
};

struct Prim {
    u32 state;  // which draw state of its batch it is drawn with
    bool line;
    int x0, y0, x1, y1;  // the pixels it may touch, within the scissor (exclusive ends)
    union {
        TriangleSetup tri;
        LineSetup seg;
    };
};

// A clipped vertex on screen: its position snapped to 1/16 pixel (X, Y) and in
// pixels (x, y), depth in 24-bit units and 1/w.
struct ScreenVertex {
    long long X, Y;
    float x, y;
    double z;
    float q;
};
// False when the vertex lands nowhere usable (raster.cpp).
bool Project(const DrawSetup& s, const ClipVertex& v, ScreenVertex& out);

// Set-up (raster.cpp) of a clipped triangle or line; false when it draws nothing.
bool SetupTriangle(const DrawSetup& s, const ClipVertex* const v[3], const ScreenVertex* const sv[3], Prim& out);
bool SetupLine(const DrawSetup& s, const ClipVertex& a, const ClipVertex& b, Prim& out);
// Draws the part of a primitive on screen rows [y0, y1).
void DrawRows(const DrawSetup& s, const Prim& p, int y0, int y1);
// Draws a primitive at once, or queues it for the drawing threads (bands.h).
void Submit(const DrawSetup& s, const Prim& p);

// --- Shading --------------------------------------------------------------------------------

// Pixels shaded together, whole 2 x 2 quads at a time, each value in an array over
// the pixels so that a step runs as one loop over them all. Pixel 4 j + k is pixel
// (x[j] + (k & 1), y[j] + (k >> 1)) of quad j. Pixels a quad has beyond the
// frame buffer are read (never written) in its margin; those beyond a thread's
// rows are not read, as no quad spans two threads' rows. A batch's fixed costs
// are paid once for 256 pixels.
constexpr int kBatchQuads = 64;
constexpr int kBatchPixels = 4 * kBatchQuads;

struct Pixels {
    int quads;
    bool single;  // a line's: each quad is one pixel, its other lanes that pixel again
    bool flatFilled;  // a triangle's flat planes are in the arrays already (raster.cpp)
    bool shared;      // quads of several triangles (SharedBatch)
    u8 coordForm;     // how a triangle's coordinates are worked out, once it has been (raster.cpp)
    // Arrays start on cache lines: the vector loops over them never split a load.
    // The row walk stores eight quads at a time and counts those the batch has
    // room for: the positions and flags have room for eight past its end.
    alignas(64) int x[kBatchQuads + 8];
    alignas(64) int y[kBatchQuads + 8];         // screen position of each quad's first pixel
    alignas(64) u8 live[kBatchPixels + 32];     // covered, and not yet killed
    alignas(64) u32 depth[kBatchPixels];
    alignas(64) s16 ras[2][4][kBatchPixels];  // channel, component
    alignas(64) float s[GX_MAX_TEXCOORD][kBatchPixels];
    alignas(64) float t[GX_MAX_TEXCOORD][kBatchPixels];
    // Per-pixel derivatives of each coordinate over each quad, for the level of detail.
    float dsdx[GX_MAX_TEXCOORD][kBatchQuads], dtdx[GX_MAX_TEXCOORD][kBatchQuads];
    float dsdy[GX_MAX_TEXCOORD][kBatchQuads], dtdy[GX_MAX_TEXCOORD][kBatchQuads];
};

// Texturing, the combiner and the pixel operations of a batch's live pixels (pixel.cpp).
void ShadeBatch(const DrawSetup& s, Pixels& px);

// The combiner (tev.cpp): compiles a stage from the state; runs the stages over a
// batch's pixels with the texels each stage read (stage, component, pixel), giving
// the colour and alpha of the last stage clamped to 8 bits (component, pixel).
using StageTexels = s16[4][kBatchPixels];
void CompileStage(const host::GXPixelState& p, const host::GXTevStageState& t, int numChans, TevStage& out);
// The register slots the stages read before they write them.
u16 RegistersRead(const TevStage* stages, int count);
void Combine(const DrawSetup& s, const Pixels& px, const StageTexels* tex, u8 out[4][kBatchPixels]);

// The triangles of one draw drawn alone share batches of quads, so that small
// triangles pay a batch's fixed costs together; a quad that shares a pixel with
// an earlier triangle's in the batch has the batch shaded first. Add draws (or
// queues, when the drawing threads draw) a primitive set up with s; Finish
// shades what is left, and is called before the draw state changes and before
// anything else reaches the frame buffer or the queue.
class SharedBatch {
public:
    SharedBatch();
    ~SharedBatch();
    SharedBatch(const SharedBatch&) = delete;
    SharedBatch& operator=(const SharedBatch&) = delete;
    void Add(const DrawSetup& s, const Prim& p);
    // Draws the primitive's part on rows [y0, y1) in the batch (the drawing threads' strips).
    void AddRows(const DrawSetup& s, const Prim& p, int y0, int y1);
    // Draws two large triangles of one quad together when no pixel is in both and
    // their planes give each pixel the same values whichever it is in: a quad on
    // the edge they share is shaded once. False, drawing nothing, when they cannot
    // be (they are then added one after the other).
    bool AddPair(const DrawSetup& s, const Prim& a, const Prim& b);
    void Finish();

private:
    const DrawSetup* m_setup = nullptr;
    int m_start = 0;  // the quads of earlier triangles, interpolated already
    u8* m_taken;      // their live lanes by position (raster.cpp)
    Pixels m_px;
};

}  // namespace gxsw
