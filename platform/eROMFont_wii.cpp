// The console's ROM font, drawn straight through the graphics library for the
// disc-error screen, and the drive-error messages it shows.
#include "platform/eROMFont.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/cMem.h"
#include "platform/eVideo.h"
#include "platform/eVideoHooks.h"
#include "platform/eVideoPlatform.h"
#include "sdk/gx.h"
#include "sdk/gx_vertex.h"
#include "sdk/mtx.h"
#include "sdk/os_font.h"
#include "sdk/sc.h"

// Loads the console's built-in font once and draws centred text with it through direct
// graphics-library calls; it also picks the drive-error texts. Initialize has to succeed before
// anything can be measured or drawn, and until then the measuring methods return 0 and Print does
// nothing. Print formats its text, BeginPrint sets up the pipeline, and PrintString walks each
// line, with LoadSheet binding a glyph's sheet and DrawFontChar sending its quad. The error texts
// need no font: FormatDriveError takes one from GetDriveErrorText and puts the title in.
static_assert(eROMFont::kFontBufferAnsi == OS_FONT_BUFFER_SIZE_ANSI, "the Western font buffer");
static_assert(eROMFont::kFontBufferSjis == OS_FONT_BUFFER_SIZE_SJIS, "the Shift-JIS font buffer");

// Non-null means a fully loaded font. It is also the start of the allocation, so Uninitialize
// frees through it.
OSFontHeader* eROMFont::s_pFontData = nullptr;
int eROMFont::s_nFontSize = 0;
// Factor from PrintString's whole units to the units sent as vertex positions: x = -100 starts at
// -1600.
int eROMFont::s_nFontSpace = 16;
// The sheet LoadSheet bound last, or null to force the next glyph to load its own.
void* eROMFont::s_pLastSheet = nullptr;

namespace {

const char kPoolName[] = "ROMFont";
// Room for the longest message with the title; nothing near it is expected.
constexpr int kPrintBuffer = 1024;

// Glyph positions go to the graphics processor as 16-bit values.
s16 Clamp16(int v) {
    // A plain cast would wrap: 40000 would come out as -25536 and throw the corner to the other
    // side of the screen.
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<s16>(v);
}

}  // namespace

// --- Loading ---------------------------------------------------------------------------------

bool eROMFont::Initialize() {
    // A repeated call keeps the loaded font and allocates nothing.
    if (s_pFontData) return true;
    const unsigned int size = OSGetFontEncode() == OS_FONT_ENCODE_SJIS ? kFontBufferSjis : kFontBufferAnsi;
    // The glyph sheets lie inside this buffer and the graphics processor reads textures from
    // 32-byte boundaries, hence the alignment.
    void* buffer = cPlatformMalloc(size, 32, true, kPoolName);
    if (!buffer) return false;
    memset(buffer, 0, size);
    OSFontHeader* font = static_cast<OSFontHeader*>(buffer);
    if (!OSInitFont(font)) {
        // Nothing half-loaded stays behind: the error screen then draws black frames.
        cPlatformFree(buffer, true, kPoolName);
        return false;
    }
    // Set only after OSInitFont has succeeded, since the other methods take a non-null pointer as
    // a usable font.
    s_pFontData = font;
    // One cell in vertex units: a cellWidth of 24 gives 384. Later scaling by s_nFontSize /
    // cellWidth is therefore a factor of 16.
    s_nFontSize = font->cellWidth * 16;
    s_nFontSpace = 16;
    s_pLastSheet = nullptr;
    return true;
}

void eROMFont::Uninitialize() {
    if (s_pFontData) cPlatformFree(s_pFontData, true, kPoolName);
    // Clearing the pointer makes a second call harmless and lets Initialize load the font again.
    s_pFontData = nullptr;
    s_pLastSheet = nullptr;
}

// --- Measuring -------------------------------------------------------------------------------

int eROMFont::GetStringWidth(const char* text) {
    if (!s_pFontData || !text) return 0;
    int widest = 0;
    int line = 0;
    for (const char* p = text; *p;) {
        if (*p == '\n') {
            if (line > widest) widest = line;
            line = 0;
        }
        s32 w = 0;
        // Returns the position after the character, so a two-byte Shift-JIS character is measured
        // as one.
        p = OSGetFontWidth(p, &w);
        line += w;
    }
    // The last line has no newline to trigger the comparison above, so it is compared here.
    return line > widest ? line : widest;
}

int eROMFont::GetStringHeight(const char* text) {
    if (!s_pFontData || !text) return 0;
    // Starts at one, so even an empty string is one line high. Scanning bytes is enough for
    // Shift-JIS too, as a newline value never occurs as a second byte.
    int lines = 1;
    for (const char* p = text; *p; ++p)
        if (*p == '\n') ++lines;
    // The line pitch is cellWidth, the same step Print takes per line; change both together or the
    // block is no longer centred.
    return lines * s_pFontData->cellWidth;
}

// --- Drawing ---------------------------------------------------------------------------------

void eROMFont::BeginPrint(eDrawContext& dc) {
    // Paired with the RestoreState at the end of Print.
    eVideoPlatform::SaveState();
    eVideoPlatform::SetCullMode(GX_CULL_NONE, false);
    eVideoPlatform::SetZMode(false, false, GX_ALWAYS);
    eVideoPlatform::EnableLighting(false);

    // One stage: the sheet's intensity as colour and alpha.
    GXSetNumTevStages(1);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    // GX_REPLACE uses the texel alone, so no colour channel is routed to the stage.
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    // Coordinates pass through GX_TEXMTX0, which LoadSheet fills; DrawFontChar can then send plain
    // texel positions.
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
    GXSetNumTexGens(1);
    // Has to agree with what DrawFontChar sends for each vertex: three 16-bit position values,
    // then two 16-bit texture coordinates.
    eVideoPlatform::SetVertexFormat(eVideoPlatform::kVertexDirectPosTex);

    eVideoHooks::SetViewport(dc, nullptr, true);
    eVideoPlatform::SetOrtho();

    // Pixels from the screen centre, y up.
    int width = 0, height = 0;
    eVideo::GetBufferWidthHeight(&width, &height);
    // With a 640 by 480 buffer and a pixel aspect of 1, x runs from -320 to 320 and y from -240 to
    // 240.
    const float hw = 0.5f * static_cast<float>(width) * eVideo::GetPixelAspect();
    const float hh = 0.5f * static_cast<float>(height);
    Mtx44 projection;
    MTXOrtho(projection, hh, -hh, -hw, hw, 0.0f, 1.0f);
    GXSetProjection(projection, GX_ORTHOGRAPHIC);

    // The vertices are already placed relative to the screen centre, so the position matrix
    // changes nothing.
    f32 identity[3][4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
}

void eROMFont::LoadSheet(void* sheet, GXTexMapID map) {
    // Neighbouring glyphs often share a sheet, and this skips the reload. The font must be loaded,
    // which PrintString checks before calling.
    if (sheet == s_pLastSheet) return;
    s_pLastSheet = sheet;
    const OSFontHeader& f = *s_pFontData;
    GXTexObj obj;
    GXInitTexObj(&obj, sheet, f.sheetWidth, f.sheetHeight, static_cast<GXTexFmt>(f.sheetFormat), GX_CLAMP, GX_CLAMP,
                 GX_FALSE);
    // The sheet has a single level, so the detail range is 0 to 0 with plain linear filtering.
    GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&obj, map);

    // Texel coordinates address the sheet.
    f32 scale[2][4] = {{1.0f / static_cast<f32>(f.sheetWidth), 0.0f, 0.0f, 0.0f},
                       {0.0f, 1.0f / static_cast<f32>(f.sheetHeight), 0.0f, 0.0f}};
    // In a sheet 512 texels wide, s = 256 becomes 0.5. The size comes from the font header, not
    // from the sheet, so one matrix suits all its sheets.
    GXLoadTexMtxImm(scale, GX_TEXMTX0, GX_MTX2x4);
}

void eROMFont::DrawFontChar(int x, int y, int s, int t) {
    const OSFontHeader& f = *s_pFontData;
    // The quad is always a full cell wide; the glyph's own width only moves the pen in
    // PrintString.
    const int right = x + s_nFontSize;
    // y grows upwards, so the quad reaches down by the ascent and up by the descent. Multiplying
    // first keeps the fraction: an ascent of 20 with a cellWidth of 24 gives 20 * 384 / 24 = 320,
    // where 20 / 24 would be 0.
    const int bottom = y - f.ascent * s_nFontSize / f.cellWidth;
    const int top = y + f.descent * s_nFontSize / f.cellWidth;
    const int sRight = s + f.cellWidth;
    const int tBottom = t + f.cellHeight;

    // Exactly four vertices must follow, each a position and then its texture coordinate. They go
    // round the quad from the lower left corner.
    GXBegin(GX_QUADS, GX_VTXFMT4, 4);
    GXPosition3s16(Clamp16(x), Clamp16(bottom), 0);
    GXTexCoord2s16(Clamp16(s), Clamp16(tBottom));
    GXPosition3s16(Clamp16(right), Clamp16(bottom), 0);
    GXTexCoord2s16(Clamp16(sRight), Clamp16(tBottom));
    GXPosition3s16(Clamp16(right), Clamp16(top), 0);
    GXTexCoord2s16(Clamp16(sRight), Clamp16(t));
    GXPosition3s16(Clamp16(x), Clamp16(top), 0);
    GXTexCoord2s16(Clamp16(s), Clamp16(t));
    GXEnd();
}

int eROMFont::PrintString(int x, int y, const char* text) {
    // Other drawing may have replaced the texture since the last call, so the first glyph loads
    // its sheet again.
    s_pLastSheet = nullptr;
    if (!s_pFontData || !text) return 0;
    const OSFontHeader& f = *s_pFontData;
    const int start = x * s_nFontSpace;
    int px = start;
    int py = y * s_nFontSpace;
    for (const char* p = text; *p;) {
        if (*p == '\n') {
            // Moves down by the font's leading in vertex units. Print splits its text beforehand,
            // so only text passed in directly gets here.
            py -= f.leading * s_nFontSize / f.cellWidth;
            px = start;
            ++p;
            continue;
        }
        void* image = nullptr;
        s32 s = 0, t = 0, w = 0;
        // Gives the sheet, the glyph's texel corner in it and its advance in font pixels, and
        // returns the next character.
        p = OSGetFontTexture(p, &image, &s, &t, &w);
        if (image) {
            LoadSheet(image, GX_TEXMAP0);
            DrawFontChar(px, py, s, t);
        }
        // Done even without an image, so a character that draws nothing still takes up its width.
        px += w * s_nFontSpace;
    }
    const int advance = px - start;
    // Back to the units of x: 192 gives (192 + 15) / 16 = 12. After a newline px restarts, so only
    // the last line is counted.
    return advance > 0 ? (advance + s_nFontSpace - 1) / s_nFontSpace : advance / s_nFontSpace;
}

void eROMFont::Print(eDrawContext& dc, const char* format, ...) {
    // Without a font there is nothing to draw: the frame stays as cleared.
    if (!s_pFontData || !format) return;
    char text[kPrintBuffer];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters and still terminated.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);

    BeginPrint(dc);
    // Measured before the loop overwrites the newlines. Three lines with a cellWidth of 24 are 72
    // high, so they are drawn at 36, 12 and -12.
    int y = GetStringHeight(text) / 2;
    for (char* line = text;;) {
        char* end = strchr(line, '\n');
        if (end) *end = 0;
        PrintString(-GetStringWidth(line) / 2, y, line);
        // An empty line, as between two newlines, draws nothing but still moves down.
        y -= s_pFontData->cellWidth;
        if (!end) break;
        line = end + 1;
    }
    eVideoPlatform::RestoreState(dc);
}

// --- Drive-error messages --------------------------------------------------------------------

const char* const eROMFont::s_sDriveErrorsEUR[kNumEurLanguages][kNumFileStatus] = {
    // English
    {
        "The disc could not be read.\nRefer to the\nWii Operations Manual\nfor details.",
        "Please insert the\n%s\ndisc.",
        "The disc Cover is open.\nIf you want to continue the game,\nplease close the Disc Cover.",
        "Please insert the\n%s\ndisc.",
        "An error has occurred.\n\nPress the EJECT Button, remove the\ndisc, and turn off the power to\nthe console. Please read\nthe Wii Operations Manual\nfor further instructions.",
        "",
    },
    // Spanish
    {
        "No se puede leer el disco.\nConsulta el manual de\ninstrucciones de la consola Wii\npara obtener m\xE1s informaci\xF3n.",
        "Inserta el disco de\n%s.",
        "La tapa est\xE1 abierta.\nSi quieres seguir jugando,\ndebes cerrar la tapa.",
        "Inserta el disco de\n%s.",
        "Se ha producido un error.\n\nPulsa el Bot\xF3n EJECT,\nextrae el disco y apaga la consola.\nConsulta el manual de instrucciones\nde la consola Wii para obtener\nm\xE1s informaci\xF3n.",
        "",
    },
    // French
    {
        "Impossible de lire le disque.\nVeuillez vous r\xE9" "f\xE9rer au\nmode d'emploi Wii pour\nplus de d\xE9tails.",
        "Veuillez ins\xE9rer le disque\n%s.",
        "Le couvercle est ouvert.\nPour continuer \xE0 jouer,\nveuillez fermer le couvercle.",
        "Veuillez ins\xE9rer le disque\n%s.",
        "Une erreur est survenue.\n\nAppuyez sur le bouton EJECT,\nretirez le disque et \xE9teignez la console.\nVeuillez vous r\xE9" "f\xE9rer au\nmode d'emploi Wii pour\nplus de d\xE9tails.",
        "",
    },
    // German
    {
        "Diese Disc kann nicht gelesen werden.\nBitte lies die Wii-Bedienungsanleitung,\num weitere Informationen zu erhalten.",
        "Bitte schiebe die\n%s-\nDisc ein.",
        "Der Disc-Deckel ist ge\xF6" "ffnet.\nBitte den Disc-Deckel schlie\xDF" "en,\num mit dem Spiel fortzufahren.",
        "Bitte schiebe die\n%s-\nDisc ein.",
        "Ein Fehler ist aufgetreten.\n\nDr\xFC" "cke den Ausgabeknopf, entnimm\ndie Disc und schalte die Wii-Konsole aus.\nBitte lies die Wii-Bedienungsanleitung,\num weitere Informationen zu erhalten.",
        "",
    },
    // Dutch
    {
        "De disk kan niet worden gelezen.\nLees de Wii-handleiding\nvoor meer informatie.",
        "Voer de disk van\n%s\nin.",
        "De disc-deksel is open.\nSluit de disc-deksel als je\nverder wilt spelen.",
        "Voer de disk van\n%s\nin.",
        "Er is een fout opgetreden.\n\nDruk op de EJECT-knop,\nverwijder de disk en zet het\nWii-systeem uit. Lees de\nWii-handleiding voor meer informatie.",
        "",
    },
    // Italian
    {
        "Impossibile leggere il disco.\nPer maggiori informazioni,\nconsulta il manuale di istruzioni\ndella console Wii.",
        "Inserisci il disco di\n%s.",
        "Il coperchio del disco \xE8 aperto.\nSe vuoi proseguire nel gioco, chiudi\nil coperchio del disco.",
        "Inserisci il disco di\n%s.",
        "Si \xE8 verificato un errore.\n\nPremi il pulsante EJECT,\nestrai il disco e spegni la console.\nPer maggiori informazioni,\nconsulta il manuale di istruzioni\ndella console Wii.",
        "",
    },
};

// The row constants and the status index straight into this table, so its order is fixed. Accented
// letters are single bytes written as hex escapes. Some literals are split after an escape because
// a following letter such as f would be read as another hex digit.
const char* const eROMFont::s_sDriveErrors[kNumLanguages][kNumFileStatus] = {
    // English
    {
        "The disc could not be read.\nRefer to the Wii Operations Manual\nfor details.",
        "Please insert the\n%s\ndisc.",
        "The Disc Cover is open.\nIf you want to continue the game,\nplease close the Disc Cover.",
        "Please insert the\n%s\ndisc.",
        "An error has occurred.\n\nPress the Eject Button, remove the\ndisc, and turn off the power\nto the console.\nPlease read the Wii Operations Manual\nfor further instructions.",
        "",
    },
    // Spanish
    {
        "No se puede leer el disco.\nConsulta el manual de\noperaciones de la consola Wii\npara obtener m\xE1s informaci\xF3n.",
        "Por favor, inserta el disco\n%s.",
        "La tapa est\xE1 abierta.\nSi quieres seguir jugando,\ndebes cerrar la tapa.",
        "Por favor, inserta el disco\n%s.",
        "Ocurri\xF3 un Error.\n\nOprime el Bot\xF3n EJECT,\nsaca el disco y apaga la consola.\nConsulta el manual de operaciones\nde la consola Wii para obtener\nm\xE1s informaci\xF3n.",
        "",
    },
    // French
    {
        "Impossible de lire le disque.\nVeuillez vous r\xE9" "f\xE9rer au\nmode d'emploi de la Wii\npour plus de d\xE9tails.",
        "Veuillez ins\xE9rer le disque\n%s.",
        "Le couvercle est ouvert.\nPour continuer \xE0 jouer,\nveuillez fermer le couvercle.",
        "Veuillez ins\xE9rer le disque\n%s.",
        "Une erreur est survenue.\n\nAppuyez sur le bouton EJECT,\nretirez le disque et \xE9teignez la console.\nVeuillez vous r\xE9" "f\xE9rer au\nmode d'emploi de la Wii\npour plus de d\xE9tails.",
        "",
    },
};

const char* eROMFont::GetDriveErrorText(int status) {
    // An empty string rather than null, so FormatDriveError can walk the result without a check.
    if (status < 0 || status >= kNumFileStatus) return "";
    const u8 language = SCGetLanguage();
    const eVideo::eVideoMode mode = eVideo::s_videoMode;
    // These two modes use the European table with its six languages; other modes use the
    // three-language one.
    if (mode == eVideo::kVideoModePAL || mode == eVideo::kVideoModeEURGB60) {
        int row = kEurEnglish;
        switch (language) {
            case SC_LANG_GERMAN: row = kEurGerman; break;
            case SC_LANG_FRENCH: row = kEurFrench; break;
            case SC_LANG_SPANISH: row = kEurSpanish; break;
            case SC_LANG_ITALIAN: row = kEurItalian; break;
            case SC_LANG_DUTCH: row = kEurDutch; break;
            default: break;
        }
        return s_sDriveErrorsEUR[row][status];
    }
    // German, Italian, Dutch and other languages without a row here get English.
    int row = kEnglish;
    if (language == SC_LANG_FRENCH) row = kFrench;
    else if (language == SC_LANG_SPANISH) row = kSpanish;
    return s_sDriveErrors[row][status];
}

void eROMFont::FormatDriveError(int status, char* out, int size) {
    if (!out || size <= 0) return;
    // The title goes in by hand: the message is never used as a format.
    const char* text = GetDriveErrorText(status);
    int n = 0;
    // Stops one short of size to keep room for the terminator; a size of 1 yields an empty string.
    for (const char* p = text; *p && n < size - 1;) {
        // Reading p[1] stays inside the text, since p[0] is not the terminator. A percent sign
        // without an s is copied as it stands.
        if (p[0] == '%' && p[1] == 's') {
            // A title that does not fit is cut, which also ends the outer loop.
            for (const char* q = kProductTitle; *q && n < size - 1; ++q) out[n++] = *q;
            p += 2;
        } else {
            out[n++] = *p++;
        }
    }
    out[n] = 0;
}
