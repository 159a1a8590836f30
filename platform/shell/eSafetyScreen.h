// The health-and-safety warning shown once at start-up: one or two picture pages
// faded in from black, held, alternated and faded out, in a frame loop of its own.
#pragma once
#include "core/cBuild.h"
#include "sdk/gx.h"

class cFileHandle;
class eDrawContext;
class eColor;

class eSafetyScreen {
public:
    // Animation states.
    enum {
        kStateFadeIn = 0,
        kStateMinimum = 1,
        kStateWaiting = 2,
        kStateSwitch = 3,
        kStateFadeOut = 4,
        kStateDone = 5,
    };

    // The whole screen with its own frame loop; skipped when the pictures are
    // missing or malformed.
    static void Show();
    // Loads the first page and, when the configuration asks for it, the second.
    static bool Initialize();
    static void AnimTick();
    static void Draw(eDrawContext& dc);
    static void DrawWarning(float halfWidth, float halfHeight);
    static void DrawQuad(float halfWidth, float halfHeight, eColor colour);

    static void* s_pWarningTexData;
    static void* s_pWarningExtTexData;
    static GXTexObj s_warningTexObj;
    static GXTexObj s_warningExtTexObj;
    static int s_nWidth;
    static int s_nHeight;
    static int s_state;
    static int s_totalFrame;
    static int s_fadeFrame;
    static unsigned char s_fadeAlpha;
    static bool s_bShowExtScreen;
    // Set by the disc-error screen so that pages read during a drive error are read again.
    static bool s_bLoad;

    // Where a single-picture TPL container keeps its picture. The Home Button icon
    // is read the same way.
    struct ePictureInfo {
        int width = 0;
        int height = 0;
        unsigned int pixelOffset = 0;
        unsigned int pixelBytes = 0;  // the file size less its 64-byte header area
    };
    // Reads and checks the header of an open picture file: one image, RGB5A3, a
    // size the graphics processor takes, and pixel bytes that cover width x height
    // texels. False for anything else.
    static bool ReadPictureInfo(cFileHandle& file, ePictureInfo* info);
    // Bytes of a width x height picture's texels: RGB5A3 lies in whole 4x4 tiles.
    static unsigned int PictureTexelBytes(int width, int height);
    // A clamped, linearly filtered texture object over a picture's RGB5A3 texels.
    static void InitPictureTexObj(GXTexObj* obj, void* texels, int width, int height);
    // One quad of the picture in texture map 0 from (left, top) to (right, bottom),
    // its upper left corner at the top left; vertex format slot 7 carries direct
    // float positions and texture coordinates.
    static void DrawPictureQuad(float left, float top, float right, float bottom);

    // Tests only (development builds): the state at program start, with no pages held.
    static void ResetForTest();

private:
    static void FreePages();
};
