// The health-and-safety screen: loads its one or two RGB5A3 pages from the disc,
// runs the fade and page-switch animation in its own frame loop and draws straight
// through the graphics library.
#include "platform/shell/eSafetyScreen.h"

#include <cstdint>

#include "core/cApp.h"
#include "core/cConfigBase.h"
#include "core/cFileHandle.h"
#include "core/cLanguage.h"
#include "core/cMem.h"
#include "core/cStr.h"
#include "math/eColor.h"
#include "platform/eConfigWii.h"
#include "platform/shell/eHomeButton.h"
#include "platform/eInput.h"
#include "platform/eInputJoystick.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "sdk/cache.h"
#include "sdk/gx_vertex.h"
#include "sdk/mtx.h"

// Plays a start-up picture sequence and does not return until it has ended. Show loads the pages
// through Initialize and LoadPage, then repeats Draw and AnimTick until the state is done, and
// finally hands the graphics settings back and frees the pages. AnimTick alone moves the state,
// the frame counters and the fade alpha; Draw only reads them. Everything lives in statics, so the
// page buffers must stay allocated while the texture objects that point into them are drawn.
void* eSafetyScreen::s_pWarningTexData = nullptr;
void* eSafetyScreen::s_pWarningExtTexData = nullptr;
GXTexObj eSafetyScreen::s_warningTexObj;
GXTexObj eSafetyScreen::s_warningExtTexObj;
int eSafetyScreen::s_nWidth = 0;
int eSafetyScreen::s_nHeight = 0;
int eSafetyScreen::s_state = eSafetyScreen::kStateFadeIn;
// Counts every tick from the first, whatever the state; s_fadeFrame counts only within a fade.
int eSafetyScreen::s_totalFrame = 0;
int eSafetyScreen::s_fadeFrame = 0;
// Starts opaque because Show draws the first frame before any tick has set the alpha.
unsigned char eSafetyScreen::s_fadeAlpha = 255;
bool eSafetyScreen::s_bShowExtScreen = false;
bool eSafetyScreen::s_bLoad = true;

namespace {

const char kWarningTag[] = "SafetyWarningTexture";
const char kWarningExtTag[] = "SafetyWarningExtTexture";

constexpr int kFadeFrames = 15;
constexpr int kMinimumEnd = 45;
// Counted from the first tick, not from the start of waiting. Without a press the fade-out begins
// after tick 615 and finishes at tick 630.
constexpr int kTimeOut = 615;
// Odd-numbered switches bring up the second page: it shows after tick 166, the first returns after
// 316, and the second is back after 466.
constexpr int kSwitchFrames[] = {165, 315, 465};

// Bytes before the pixels that every picture of ours carries.
constexpr unsigned int kHeaderArea = 64;
// The graphics processor takes textures of at most 1024 texels a side; a page's
// pixel area beyond that is damage, not a picture.
constexpr int kMaxTextureSide = 1024;
constexpr unsigned int kMaxPixelBytes = kMaxTextureSide * kMaxTextureSide * 2;
constexpr uint32_t kFormatRGB5A3 = 5;

// The casts come before the shifts: a byte of 128 or more shifted by 24 as a plain int would run
// into the sign bit. Bytes 0, 0, 1, 2 give 258.
uint32_t Be32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint16_t Be16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Fails when the position is at or past the end, and also when fewer than count bytes arrive, so
// true means dst is full.
bool ReadAt(cFileHandle& file, unsigned int position, void* dst, unsigned int count) {
    if (position >= file.GetSize()) return false;
    file.SetCurrentPos(position);
    return file.Read(dst, count) == count;
}

// Asked both when loading and on waiting ticks. The answer must not change in between, or the
// animation could switch to a second page that was never loaded.
bool SafetyScreenExtra() {
    const eConfigWii* wii = dcast<const eConfigWii*>(eConfigBase::s_pInstance);
    return wii && wii->bSafetyScreenExtra;
}

// Loads one page into a fresh buffer and texture object; the first page fixes the
// size the second must have.
bool LoadPage(const char* path, bool first, void** data, GXTexObj* texObj, const char* tag) {
    cFileHandle file;
    if (!file.Open(path, 0)) return false;
    eSafetyScreen::ePictureInfo info;
    // Fills info only on success, so the size is not used unless ok holds.
    bool ok = eSafetyScreen::ReadPictureInfo(file, &info);
    if (ok && first) {
        eSafetyScreen::s_nWidth = info.width;
        eSafetyScreen::s_nHeight = info.height;
    } else if (ok) {
        // Both pages are drawn with the first one's size: a second page of another
        // size would be sampled outside its pixels.
        ok = info.width == eSafetyScreen::s_nWidth && info.height == eSafetyScreen::s_nHeight;
    }
    if (ok) {
        *data = cPlatformMalloc(info.pixelBytes, 32, false, tag);
        // The byte count is the file size less 64, so an offset above 64 comes up short and fails.
        // In a 1000-byte file 936 bytes are wanted: from 64 they end exactly at 1000, from 96 only
        // 904 are left.
        ok = ReadAt(file, info.pixelOffset, *data, info.pixelBytes);
    }
    file.Close();
    // On failure the buffer may already be in *data; the caller releases it through FreePages.
    if (!ok) return false;
    // The graphics processor reads main memory, not the processor's cache, so the texels must be
    // written back before they are drawn.
    DCStoreRange(*data, info.pixelBytes);
    eSafetyScreen::InitPictureTexObj(texObj, *data, info.width, info.height);
    return true;
}

}  // namespace

// Follows offsets through the file: the head names the table, the table names the image record,
// and that record names the pixels. ReadAt checks each hop, and info stays untouched unless
// everything passes.
bool eSafetyScreen::ReadPictureInfo(cFileHandle& file, ePictureInfo* info) {
    const unsigned int size = file.GetSize();
    // Also keeps the unsigned subtraction of the header area below from wrapping round.
    if (size <= kHeaderArea) return false;

    unsigned char head[12];
    if (!ReadAt(file, 0, head, sizeof head) || Be32(head + 4) != 1) return false;
    unsigned char table[8];
    if (!ReadAt(file, Be32(head + 8), table, sizeof table)) return false;
    unsigned char image[36];
    if (!ReadAt(file, Be32(table), image, sizeof image)) return false;

    // The record holds height before width.
    const int height = Be16(image);
    const int width = Be16(image + 2);
    if (Be32(image + 4) != kFormatRGB5A3) return false;
    // Has to precede the texel count: with both sides at most 1024 the product is at most 2097152
    // and cannot overflow an int.
    if (width < 1 || height < 1 || width > kMaxTextureSide || height > kMaxTextureSide) return false;
    const unsigned int pixelBytes = size - kHeaderArea;
    // The pixel bytes must hold every whole tile the graphics processor samples, and
    // no more than its largest texture.
    if (PictureTexelBytes(width, height) > pixelBytes || pixelBytes > kMaxPixelBytes) return false;

    info->width = width;
    info->height = height;
    // Passed on unchecked against the pixel count; whoever reads the pixels must refuse a short
    // read, as LoadPage does.
    info->pixelOffset = Be32(image + 8);
    info->pixelBytes = pixelBytes;
    return true;
}

unsigned int eSafetyScreen::PictureTexelBytes(int width, int height) {
    // Rounds each side up to a multiple of 4, at two bytes a texel: 5 x 3 becomes 8 x 4, which is
    // 64 bytes.
    return static_cast<unsigned int>(((width + 3) & ~3) * ((height + 3) & ~3) * 2);
}

void eSafetyScreen::InitPictureTexObj(GXTexObj* obj, void* texels, int width, int height) {
    GXInitTexObj(obj, texels, static_cast<u16>(width), static_cast<u16>(height), GX_TF_RGB5A3, GX_CLAMP, GX_CLAMP,
                 GX_FALSE);
    // Must follow GXInitTexObj, which sets the whole object up. All level-of-detail values are
    // zero as there is a single level and no mipmaps.
    GXInitTexObjLOD(obj, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
}

void eSafetyScreen::DrawPictureQuad(float left, float top, float right, float bottom) {
    // Drops whatever attributes the previous draw enabled; the vertices below must supply exactly
    // position, then texture coordinate.
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);

    GXBegin(GX_QUADS, GX_VTXFMT7, 4);
    GXPosition3f32(left, top, 0.0f);
    GXTexCoord2f32(0.0f, 0.0f);
    GXPosition3f32(right, top, 0.0f);
    GXTexCoord2f32(1.0f, 0.0f);
    GXPosition3f32(right, bottom, 0.0f);
    GXTexCoord2f32(1.0f, 1.0f);
    GXPosition3f32(left, bottom, 0.0f);
    GXTexCoord2f32(0.0f, 1.0f);
    GXEnd();
}

// Clearing the pointers makes repeated calls harmless, which Show relies on. The texture objects
// still hold the old addresses, so nothing may draw a page until Initialize succeeds again.
void eSafetyScreen::FreePages() {
    if (s_pWarningTexData) cPlatformFree(s_pWarningTexData, false, kWarningTag);
    if (s_pWarningExtTexData) cPlatformFree(s_pWarningExtTexData, false, kWarningExtTag);
    s_pWarningTexData = nullptr;
    s_pWarningExtTexData = nullptr;
}

bool eSafetyScreen::Initialize() {
    const char* language = cLanguage::GetLanguageShortName(cLanguage::GetSystemLanguage());
    const bool eu = cConfigBase::GetCurrentRegion() == cConfigBase::kRegionEurope;
    const char* suffix = eu ? "EU" : "";

    cStr path;
    // With a short name of "en", Europe gives warning_enEU.tpl and other regions warning_en.tpl.
    path.Set("Warning/warning_%s%s.tpl", language, suffix);
    bool ok = LoadPage(path, true, &s_pWarningTexData, &s_warningTexObj, kWarningTag);
    if (ok && SafetyScreenExtra()) {
        path.Set("Warning/warningExt_%s%s.tpl", language, suffix);
        ok = LoadPage(path, false, &s_pWarningExtTexData, &s_warningExtTexObj, kWarningExtTag);
    }
    // A failed second page discards the first as well: the screen appears complete or not at all.
    if (!ok) FreePages();
    return ok;
}

void eSafetyScreen::Show() {
    eHomeButton::EnableHomeButton(false, false);
    while (s_bLoad) {
        // A drive error while the pages load sets the flag again: load them anew.
        FreePages();
        // Cleared before loading, not after, so that a request raised during Initialize survives
        // and causes another pass.
        s_bLoad = false;
        if (!Initialize()) {
            eHomeButton::EnableHomeButton(true, true);
            return;
        }
    }

    {
        // The inner scope ends the draw context before the video state is reset below.
        eDrawContext dc;
        while (s_state != kStateDone) {
            cUpdateOS();
            dc.SetDefaults();
            dc.BeginFrame();
            Draw(dc);
            dc.EndFrame();
            eVideo::Flip();
            // Ticking after the flip means the frame just shown used the state from the previous
            // tick.
            AnimTick();
        }
    }

    // The drawing here set vertex formats 0 and 7 and other registers directly, so the shared
    // video state has to be set up again for later users.
    eVideoPlatform::ResetState();
    eVideoPlatform::ConfigureVertexFormats();
    eVideo::Flush();
    eVideoPlatform::ConfigureVertexFormats();
    FreePages();
    eHomeButton::EnableHomeButton(true, true);
}

void eSafetyScreen::AnimTick() {
    eInput::Update(cTimeValue(0), true, true);
    const eInput::eButtonState* any = eInputJoystick::GetButtonState(0, eInputJoystick::kAnyButton);
    // Read on every tick but acted on only while waiting, so presses during the fades, the minimum
    // time or a switch have no effect.
    const bool pressed = any && any->m_bPressed;
    ++s_totalFrame;

    switch (s_state) {
    case kStateFadeIn:
        ++s_fadeFrame;
        // Runs from 238 on the first tick down to 0 on the fifteenth.
        s_fadeAlpha = static_cast<unsigned char>((kFadeFrames - s_fadeFrame) * 255 / kFadeFrames);
        if (s_fadeFrame == kFadeFrames) {
            s_state = kStateMinimum;
            // The fade-out shares this counter and needs it to start from zero.
            s_fadeFrame = 0;
        }
        break;
    case kStateMinimum:
        if (s_totalFrame >= kMinimumEnd) s_state = kStateWaiting;
        break;
    case kStateWaiting: {
        if (pressed) s_state = kStateFadeOut;
        bool switchPage = false;
        // Testing for equality is enough, as the total rises by one per tick and the state is back
        // to waiting long before the next switch frame.
        if (SafetyScreenExtra())
            for (int frame : kSwitchFrames) switchPage = switchPage || s_totalFrame == frame;
        // On a switch frame the switch wins over a press.
        if (switchPage)
            s_state = kStateSwitch;
        else if (s_totalFrame == kTimeOut)
            s_state = kStateFadeOut;
        break;
    }
    case kStateSwitch:
        s_bShowExtScreen = !s_bShowExtScreen;
        s_state = kStateWaiting;
        break;
    case kStateFadeOut:
        ++s_fadeFrame;
        // Runs from 17 up to 255, taking over from the 0 that the fade-in left behind.
        s_fadeAlpha = static_cast<unsigned char>(s_fadeFrame * 255 / kFadeFrames);
        if (s_fadeFrame == kFadeFrames) s_state = kStateDone;
        break;
    default:
        break;
    }
}

void eSafetyScreen::Draw(eDrawContext& dc) {
    eCamera camera(0);
    float w = 0.0f, h = 0.0f;
    camera.MakeOrtho(&w, &h);
    dc.SetCamera(camera);
    dc.SetViewport(nullptr, false);
    dc.SetScissor(nullptr, false);

    Mtx identity;
    MTXIdentity(identity);
    // With identity matrices the quads' coordinates are used as camera space directly and texture
    // coordinates pass through unchanged.
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXLoadTexMtxImm(identity, GX_TEXMTX0, GX_MTX2x4);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
    GXSetChanMatColor(GX_COLOR0A0, GXColor{0, 0, 0, 255});
    GXSetTevColor(GX_TEVREG0, GXColor{0, 0, 0, 255});
    GXSetTevColor(GX_TEVREG1, GXColor{255, 255, 255, 0});

    // White fills the parts of the screen the page does not cover; the fade quad goes last so that
    // it darkens both.
    DrawQuad(w, h, eColor(255, 255, 255, 255));
    DrawWarning(w, h);
    if (s_state == kStateFadeIn || s_state == kStateFadeOut) DrawQuad(w, h, eColor(s_fadeAlpha, 0, 0, 0));
}

void eSafetyScreen::DrawWarning(float halfWidth, float halfHeight) {
    GXLoadTexObj(s_bShowExtScreen ? &s_warningExtTexObj : &s_warningTexObj, GX_TEXMAP0);
    GXSetNumChans(0);
    GXSetNumTexGens(1);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    // One and zero factors overwrite the background, ignoring any alpha in the texels.
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);

    // The page keeps its shape, as large as the screen allows.
    float width = 0.0f, height = 0.0f;
    // The height test avoids dividing by zero. A 640 x 480 page gives about 1.33, and the second
    // page shares it because LoadPage insists on equal sizes.
    const float aspect = s_nHeight > 0 ? static_cast<float>(s_nWidth) / static_cast<float>(s_nHeight) : 1.0f;
    eVideo::GetAspectWidthHeight(2.0f * halfWidth, 2.0f * halfHeight, aspect, &width, &height, false);
    const float x = 0.5f * width, y = 0.5f * height;
    DrawPictureQuad(-x, y, x, -y);
}

void eSafetyScreen::DrawQuad(float halfWidth, float halfHeight, eColor colour) {
    GXSetNumChans(1);
    // Lighting is off and the material colour comes from the vertices, so the quad shows exactly
    // the colour passed in.
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    // Alpha 255 covers what is beneath and 0 leaves it as it was; at 17 the picture keeps 238/255
    // of its brightness under black.
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);

    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);

    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition3f32(-halfWidth, halfHeight, 0.0f);
    GXColor4u8(colour.r, colour.g, colour.b, colour.a);
    GXPosition3f32(halfWidth, halfHeight, 0.0f);
    GXColor4u8(colour.r, colour.g, colour.b, colour.a);
    GXPosition3f32(halfWidth, -halfHeight, 0.0f);
    GXColor4u8(colour.r, colour.g, colour.b, colour.a);
    GXPosition3f32(-halfWidth, -halfHeight, 0.0f);
    GXColor4u8(colour.r, colour.g, colour.b, colour.a);
    GXEnd();
}

#if ENGINE_DEV
void eSafetyScreen::ResetForTest() {
    // Goes first, while the pointers still say which buffers are held; the rest repeats the
    // initial values above.
    FreePages();
    s_nWidth = s_nHeight = 0;
    s_state = kStateFadeIn;
    s_totalFrame = 0;
    s_fadeFrame = 0;
    s_fadeAlpha = 255;
    s_bShowExtScreen = false;
    s_bLoad = true;
}
#endif
