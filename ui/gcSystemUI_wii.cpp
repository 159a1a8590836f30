// The platform half of the system dialog: this console's message box is a plain
// box over the frame, its texts in the ROM font, answered with the confirm button of
// the dialog's controller (any controller for user -1), left and right choosing among
// the options. A box without options waits for the game to close it.
#include "ui/gcSystemUI.h"

#include "platform/eInputJoystick.h"
#include "platform/eROMFont.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "sdk/os_font.h"

namespace {

// What the ROM font prints: Windows-1252, anything else as '?'.
void CopyText(char* out, int size, const wchar_t* text) {
    int n = 0;
    if (text)
        for (; text[n] && n < size - 1; ++n) out[n] = text[n] <= 0xFF ? static_cast<char>(text[n]) : '?';
    out[n] = 0;
}

// Pixels from the screen centre, y up, as BeginPrint leaves the projection. The
// colour channels stay the unlit ones BeginPrint leaves (the vertex colour times the
// material register, white here): the platform's state keeps them as set, and what
// is drawn after the box relies on that.
void FlatQuad(int left, int bottom, int right, int top, GXColor c) {
    eVideoPlatform::SetMaterialColor(eColor(0xFF, 0xFF, 0xFF, 0xFF));
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    // A description of our own: the cached format is forgotten so the glyphs set theirs again.
    eVideoPlatform::SetVertexFormat(eVideoPlatform::kVertexFormatUnknown);
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    const float xs[4] = {float(left), float(right), float(right), float(left)};
    const float ys[4] = {float(top), float(top), float(bottom), float(bottom)};
    GXBegin(GX_QUADS, GX_VTXFMT7, 4);
    for (int i = 0; i < 4; ++i) {
        GXPosition3f32(xs[i], ys[i], 0.0f);
        GXColor4u8(c.r, c.g, c.b, c.a);
    }
    GXEnd();
}

constexpr GXColor kBox{24, 40, 96, 255};
constexpr GXColor kCursor{72, 112, 184, 255};
constexpr int kBoxWidth = 440;
constexpr int kPad = 16;

}  // namespace

void gcSystemUI::GetMinMaxOptions(int* min, int* max) {
    *min = 0;
    *max = kMaxOptions;
}

void gcSystemUI::SetTitle(const wchar_t* text) { CopyText(m_sTitle, kTitleSize, text); }
void gcSystemUI::SetMessage(const wchar_t* text) { CopyText(m_sMessage, kMessageSize, text); }
void gcSystemUI::SetOption(int index, const wchar_t* text) {
    if (index >= 0 && index < kMaxOptions) CopyText(m_sOptions[index], kOptionSize, text);
}

void gcSystemUI::Answer(int result) {
    // One answer a box: the first one wins, later presses or closes find none pending.
    int none = -2;
    if (m_nAnswer.compare_exchange_strong(none, result, std::memory_order_acq_rel)) OSSignalSemaphore(&m_answered);
}

void gcSystemUI::CloseDialog() {
    // A box just shown may not be up yet: its thread is about to raise it.
    while (IsRunning() && !IsBoxUp()) cThread::Yield();
    if (m_bBoxUp.load(std::memory_order_acquire)) Answer(-1);
}

void gcSystemUI::Run() {
    // Ready before the box is up: nothing answers a box that is not up.
    OSInitSemaphore(&m_answered, 0);
    m_nSelected = 0;
    m_nAnswer.store(-2, std::memory_order_release);
    m_bBoxUp.store(true, std::memory_order_release);
    OSWaitSemaphore(&m_answered);
    m_bBoxUp.store(false, std::memory_order_release);
    Complete(m_nAnswer.load(std::memory_order_acquire));
}

void gcSystemUI::PlatformUpdate() {
    if (!m_bBoxUp.load(std::memory_order_acquire) || m_nOptions <= 0) return;
    using J = eInputJoystick;
    for (int c = 0; c < J::kMaxControllers; ++c) {
        if (m_nUser >= 0 && c != m_nUser) continue;
        const J::eInputState& s = J::s_state[c];
        if (!s.present) continue;
        if (s.buttons[J::kNavigateLeft].m_bPressed && m_nSelected > 0) --m_nSelected;
        if (s.buttons[J::kNavigateRight].m_bPressed && m_nSelected < m_nOptions - 1) ++m_nSelected;
        if (s.buttons[J::kConfirm].m_bPressed) {
            Answer(m_nSelected);
            return;
        }
    }
}

void gcSystemUI::Prepare() {
    if (!eROMFont::IsLoaded()) m_bHoldsFont = eROMFont::Initialize();
}

void gcSystemUI::Release() {
    if (m_bHoldsFont) eROMFont::Uninitialize();
    m_bHoldsFont = false;
    m_bDrawBox = false;
}

void gcSystemUI::CopyUpdateToDrawState() {
    m_bDrawBox = m_bBoxUp.load(std::memory_order_acquire) && eROMFont::IsLoaded();
}

void gcSystemUI::Draw(eDrawContext& dc) const {
    if (!m_bDrawBox || !eROMFont::IsLoaded()) return;
    const int line = eROMFont::s_pFontData->cellWidth;
    int lines = 1 + (m_sMessage[0] ? 1 : 0);
    for (const char* p = m_sMessage; *p; ++p) lines += *p == '\n';
    if (m_nOptions > 0) ++lines;
    const int top = (lines * line + 2 * kPad) / 2, bottom = top - lines * line - 2 * kPad;

    eROMFont::BeginPrint(dc);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    FlatQuad(-kBoxWidth / 2, bottom, kBoxWidth / 2, top, kBox);
    const int slot = m_nOptions > 0 ? kBoxWidth / m_nOptions : 0;
    const int optionsTop = bottom + kPad + line;
    if (m_nOptions > 0) {
        const int left = -kBoxWidth / 2 + m_nSelected * slot;
        FlatQuad(left + 4, optionsTop - line, left + slot - 4, optionsTop, kCursor);
    }

    // The glyph stage again, as BeginPrint sets it: the sheet's intensity as colour and alpha.
    GXSetNumTevStages(1);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
    GXSetNumTexGens(1);
    eVideoPlatform::SetVertexFormat(eVideoPlatform::kVertexDirectPosTex);
    int y = top - kPad;
    eROMFont::PrintString(-eROMFont::GetStringWidth(m_sTitle) / 2, y, m_sTitle);
    y -= line;
    if (m_sMessage[0]) eROMFont::PrintString(-eROMFont::GetStringWidth(m_sMessage) / 2, y, m_sMessage);
    for (int i = 0; i < m_nOptions; ++i) {
        const int centre = -kBoxWidth / 2 + i * slot + slot / 2;
        eROMFont::PrintString(centre - eROMFont::GetStringWidth(m_sOptions[i]) / 2, optionsTop, m_sOptions[i]);
    }
    eVideoPlatform::RestoreState(dc);
}
