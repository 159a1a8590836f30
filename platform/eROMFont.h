// The console's built-in ROM font: loaded only while a disc error is shown, it
// measures and prints centred lines of Windows-1252 text straight through the
// graphics library, in 1/16-pixel units. Also the localised drive-error messages.
#pragma once
#include "sdk/gx.h"

class eDrawContext;
struct OSFontHeader;

class eROMFont {
public:
    // Buffer sizes of the two encodings of the console's font.
    static constexpr unsigned int kFontBufferAnsi = 0x20120;
    static constexpr unsigned int kFontBufferSjis = 0x120F00;

    // Allocates the font buffer ("ROMFont", auxiliary heap) and loads the font;
    // false when either fails, and then nothing is held.
    static bool Initialize();
    static void Uninitialize();
    static bool IsLoaded() { return s_pFontData != nullptr; }

    // Widest line in pixels; a newline's own width counts in the line after it.
    static int GetStringWidth(const char* text);
    // (1 + newlines) cell widths.
    static int GetStringHeight(const char* text);

    // Saves the render state and sets up unlit, depth-free drawing of textured glyph
    // quads in pixels from the screen centre, y up.
    static void BeginPrint(eDrawContext& dc);
    // Binds a glyph sheet unless it is the one bound last.
    static void LoadSheet(void* sheet, GXTexMapID map);
    // One glyph cell at (x, y) in 1/16 pixels from texel (s, t) of the bound sheet.
    static void DrawFontChar(int x, int y, int s, int t);
    // Prints from (x, y) in pixels; answers the advance in whole pixels.
    static int PrintString(int x, int y, const char* text);
    // Formats and prints each line centred on the screen, then restores the state.
    static void Print(eDrawContext& dc, const char* format, ...) __attribute__((format(printf, 2, 3)));

    static OSFontHeader* s_pFontData;
    static int s_nFontSize;   // cell width in 1/16 pixels
    static int s_nFontSpace;  // 1/16 pixels a pixel
    static void* s_pLastSheet;

    // --- Drive-error messages ------------------------------------------------------------
    // Rows by language, columns by file status (cannot read, no disc, cover open,
    // wrong disc, fatal, ready). "%s" stands for the product title.
    static constexpr int kNumFileStatus = 6;
    enum { kEurEnglish, kEurSpanish, kEurFrench, kEurGerman, kEurDutch, kEurItalian, kNumEurLanguages };
    enum { kEnglish, kSpanish, kFrench, kNumLanguages };
    static const char* const s_sDriveErrorsEUR[kNumEurLanguages][kNumFileStatus];
    static const char* const s_sDriveErrors[kNumLanguages][kNumFileStatus];
    // Windows-1252: the byte 0x99 is the trade-mark sign.
    static constexpr const char* kProductTitle = "VOLTARIX\x99 2";

    // The message for a file status on this console (table by video mode, row by
    // the language setting); empty for an unknown status.
    static const char* GetDriveErrorText(int status);
    // That message with "%s" replaced by the product title, into a buffer of `size` bytes.
    static void FormatDriveError(int status, char* out, int size);
};
