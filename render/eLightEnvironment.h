// The light environment: a per-frame table of cells in a 512 by 512 target into
// which each requesting model's diffuse lighting is drawn from the level's probes,
// and the plain ambient colour those probes give at a point.
#pragma once
#include "math/mVec.h"

class eCamera;
class eDrawContext;
class eRenderTarget;
class eWorld;

class eLightEnvironment {
public:
    static constexpr int kMaxRequests = 1024;
    static constexpr int kCellsPerRow = 32;
    static constexpr int kCellSize = 16;
    static constexpr int kTargetSize = kCellsPerRow * kCellSize;

    // One request cell.
    struct eIBLInfo {
        mVec3 position;
        // u and v of the cell's centre, half width and half height, in target
        // texture coordinates.
        mVec4 rect;
        // In target pixels: top-left, top-right, bottom-left, bottom-right.
        mVec3 corners[4];
    };

    // The module's entries. Initialize lays out the cells and empties the table;
    // Flip empties it once per presented frame (record 0 is the default cell).
    static bool Initialize();
    static void Uninitialize();
    static void Flip();

    // The texture rectangle of a cell for p: the next free record's, or cell 0's
    // when the default is asked for, there is no light-probe material or every
    // record is taken. Always true.
    static bool RequestDiffuseEnv(const mVec3& p, bool useDefault, mVec4* rect);
    // The ambient colour at p: the weighted probe colours (grey 0.5 without any),
    // doubled and clamped to 0..1; alpha stays as weighed.
    static void GetAmbientColor(const eWorld* world, const mVec3& p, mVec4* out);
    // Draws one quad per request of this frame into its cell with the renderer
    // configuration's light-probe material. Without a target to draw into (this
    // platform provides none) there is nothing to fill and it returns at once.
    static void Render(eDrawContext& dc, const eCamera& camera, const eWorld* world);

    static eIBLInfo s_pEnv[kMaxRequests];
    static int s_nEnv;
    // This platform provides none.
    static eRenderTarget* s_pRenderTarget;

private:
    static bool PlatformInitialize();
};
