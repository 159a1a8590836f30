// ROM font and the disc-error screen: message choice by console, measuring, the
// glyph quads of a printed message, and the error frame with its reset polling.
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <string>
#include <vector>

#include "core/cApp.h"
#include "platform/eROMFont.h"
#include "platform/shell/eSafetyScreen.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "platform/shell/gcGameCore.h"
#include "render/eDrawContext.h"
#include "sdk/dvd.h"
#include "sdk/hostcontrol.h"
#include "sdk/hostcontrol_dvd.h"
#include "sdk/hostcontrol_font.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"
#include "sdk/hostcontrol_sc.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/os_font.h"
#include "sdk/sc.h"
#include "tests/support/PlatformFixture.h"

namespace {

// One glyph quad as the graphics processor received it: pixels from the screen
// centre and the texel corners of its cell.
struct Quad {
    // Screen y grows upward, so bottom is the smaller value: a quad for a line at y runs from y -
    // ascent up to y + descent.
    float left, bottom, right, top;
    // Texel t grows downward in the sheet, the opposite of screen y, so tBottom is the larger
    // value, 24 more than tTop for one cell.
    float sLeft, tBottom, sRight, tTop;
};

// Keeps only four-vertex quads sent in vertex format 4, the one text uses, so other geometry in
// the same frame does not disturb the count or order of the glyphs.
std::vector<Quad> TakeGlyphQuads() {
    std::vector<Quad> quads;
    for (const host::GXDecodedPrimitive& p : host::TakeGXPrimitives()) {
        if (p.primitive != GX_QUADS || p.format != GX_VTXFMT4 || p.vertices.size() != 4) continue;
        // Vertices 0 and 2 are opposite corners, so these two give the whole rectangle and its
        // texel area. Vertices 1 and 3 are not looked at.
        const host::GXDecodedVertex* v = p.vertices.data();
        // Lower edge first: lower left, lower right, upper right, upper left.
        quads.push_back({v[0].position[0], v[0].position[1], v[2].position[0], v[2].position[1], v[0].texCoord[0][0],
                         v[0].texCoord[0][1], v[2].texCoord[0][0], v[2].texCoord[0][1]});
    }
    return quads;
}

// Starts with one empty line, so the result always holds one more line than there are newlines: ""
// gives one line and "a\n" gives "a" and "". The height of a text counts its lines the same way.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

// Advance of one character in pixels. The font call takes a string, hence the terminated two-byte
// array.
s32 Width(char c) {
    const char s[2] = {c, 0};
    s32 w = 0;
    OSGetFontWidth(s, &w);
    return w;
}

// The quads a centred print of `text` must produce with the loaded font: each line
// centred at -(width / 2) pixels, the first line's y at half the text height
// (lines x 24), the next 24 lower; a quad spans y - ascent to y + descent.
std::vector<Quad> ExpectedQuads(const std::string& text) {
    // Ascent and descent are read through this pointer, so the font must be loaded: callers build
    // the expected quads between BeginFileError and EndFileError.
    const OSFontHeader* f = eROMFont::s_pFontData;
    const std::vector<std::string> lines = Lines(text);
    std::vector<Quad> quads;
    // Three lines give 3 x 24 / 2 = 36, so the lines stand at y = 36, 12 and -12.
    int y = static_cast<int>(lines.size()) * 24 / 2;
    for (const std::string& line : lines) {
        int width = 0;
        for (char c : line) width += Width(c);
        int x = -(width / 2);
        for (char c : line) {
            const char s[2] = {c, 0};
            void* image = nullptr;
            s32 cs = 0, ct = 0, w = 0;
            OSGetFontTexture(s, &image, &cs, &ct, &w);
            // The quad covers the whole 24 x 24 cell whatever the glyph's width. Only the advance
            // w moves the next glyph, so neighbouring quads overlap where w is below 24.
            quads.push_back({float(x), float(y - f->ascent), float(x + 24), float(y + f->descent), float(cs),
                             float(ct + 24), float(cs + 24), float(ct)});
            x += w;
        }
        y -= 24;
    }
    return quads;
}

// The values are whole pixels and texels, which floats hold exactly, so they are compared without
// a tolerance.
void ExpectSameQuads(const std::vector<Quad>& got, const std::vector<Quad>& want) {
    // Guards the indexing below. A failed ASSERT returns from this helper only, and the calling
    // test carries on to its EndFileError.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].left, want[i].left);
        EXPECT_EQ(got[i].bottom, want[i].bottom);
        EXPECT_EQ(got[i].right, want[i].right);
        EXPECT_EQ(got[i].top, want[i].top);
        EXPECT_EQ(got[i].sLeft, want[i].sLeft);
        EXPECT_EQ(got[i].tBottom, want[i].tBottom);
        EXPECT_EQ(got[i].sRight, want[i].sRight);
        EXPECT_EQ(got[i].tTop, want[i].tTop);
    }
}

// The reset callback receives nothing but the code, so it leaves its results in file-level
// variables. SetUp clears both; a test that counts from a later point must clear the counter
// itself.
int s_nResetNotifies = 0;
int s_nLastResetCode = -1;
void CountResetNotify(int code) {
    ++s_nResetNotifies;
    s_nLastResetCode = code;
}

// --- Message choice -----------------------------------------------------------------------

class eROMFontMessages : public ::testing::Test {
protected:
    void SetUp() override { host::ResetSC(); }
    void TearDown() override {
        // The video mode is a static that outlives the test, so it is put back here, where a
        // failed assertion in the test body cannot skip it.
        eVideo::s_videoMode = m_mode;
        host::ResetSC();
    }
    // Initialised while the fixture is constructed, before the test body changes the mode.
    eVideo::eVideoMode m_mode = eVideo::s_videoMode;
};

// Three inputs choose a text: the video mode picks the table, the console language the row and the
// status the column. PAL and EURGB60 share one table, NTSC has the other. A %s in the result is
// still unfilled, since FormatDriveError puts the title in.
TEST_F(eROMFontMessages, TableByVideoModeAndRowByConsoleLanguage) {
    const eVideo::eVideoMode ntsc = eVideo::kVideoModeNTSC, pal = eVideo::kVideoModePAL,
                             eu60 = eVideo::kVideoModeEURGB60;
    struct Case {
        eVideo::eVideoMode mode;
        u8 language;
        int status;
        // Accented letters are single bytes written as hex escapes. An escape swallows every hex
        // digit that follows it, so the German literal is split after \xF6 and \xDF: the next
        // letters, f and e, would otherwise be read as part of the number.
        const char* text;
    } cases[] = {
        {pal, SC_LANG_DUTCH, 2, "De disc-deksel is open.\nSluit de disc-deksel als je\nverder wilt spelen."},
        {pal, SC_LANG_GERMAN, 2,
         "Der Disc-Deckel ist ge\xF6" "ffnet.\nBitte den Disc-Deckel schlie\xDF" "en,\num mit dem Spiel fortzufahren."},
        {eu60, SC_LANG_ITALIAN, 0,
         "Impossibile leggere il disco.\nPer maggiori informazioni,\nconsulta il manuale di istruzioni\ndella console Wii."},
        {pal, SC_LANG_SPANISH, 3, "Inserta el disco de\n%s."},
        {eu60, SC_LANG_FRENCH, 2, "Le couvercle est ouvert.\nPour continuer \xE0 jouer,\nveuillez fermer le couvercle."},
        {pal, SC_LANG_ENGLISH, 2, "The disc Cover is open.\nIf you want to continue the game,\nplease close the Disc Cover."},
        {pal, SC_LANG_JAPANESE, 0, "The disc could not be read.\nRefer to the\nWii Operations Manual\nfor details."},
        // The three-language table: German, Italian and Dutch read English.
        {ntsc, SC_LANG_GERMAN, 2, "The Disc Cover is open.\nIf you want to continue the game,\nplease close the Disc Cover."},
        {ntsc, SC_LANG_ITALIAN, 1, "Please insert the\n%s\ndisc."},
        {ntsc, SC_LANG_DUTCH, 0, "The disc could not be read.\nRefer to the Wii Operations Manual\nfor details."},
        {ntsc, SC_LANG_SPANISH, 4,
         "Ocurri\xF3 un Error.\n\nOprime el Bot\xF3n EJECT,\nsaca el disco y apaga la consola.\nConsulta el manual de "
         "operaciones\nde la consola Wii para obtener\nm\xE1s informaci\xF3n."},
        {ntsc, SC_LANG_FRENCH, 3, "Veuillez ins\xE9rer le disque\n%s."},
        {ntsc, SC_LANG_KOREAN, 2, "The Disc Cover is open.\nIf you want to continue the game,\nplease close the Disc Cover."},
        // Ready, and statuses outside the table, have no text.
        {pal, SC_LANG_DUTCH, 5, ""},
        {ntsc, SC_LANG_ENGLISH, 5, ""},
        {ntsc, SC_LANG_ENGLISH, 6, ""},
        {pal, SC_LANG_ENGLISH, -1, ""},
    };
    for (const Case& c : cases) {
        // The language is a u8, which a stream would print as a character, so it is converted to
        // int for the message.
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " language " << int(c.language) << " status " << c.status);
        eVideo::s_videoMode = c.mode;
        host::SetSCLanguage(c.language);
        EXPECT_STREQ(eROMFont::GetDriveErrorText(c.status), c.text);
    }
}

// The status is the column index: 1 and 3 must read alike and 5 must be empty. Looping over the
// tables themselves covers each row, including languages the cases above leave out.
TEST_F(eROMFontMessages, NoDiscAndWrongDiscShareOneTextInEveryRow) {
    for (const auto& row : eROMFont::s_sDriveErrorsEUR) {
        EXPECT_STREQ(row[1], row[3]);
        EXPECT_STREQ(row[5], "");
    }
    for (const auto& row : eROMFont::s_sDriveErrors) {
        EXPECT_STREQ(row[1], row[3]);
        EXPECT_STREQ(row[5], "");
    }
}

// The status 2 text has no placeholder and must come through unchanged, and status 5 must give an
// empty string. In the expected texts the space after \x99 also ends the hex escape.
TEST_F(eROMFontMessages, TitleReplacesThePlaceholderWithTheTradeMarkByte) {
    struct Case {
        eVideo::eVideoMode mode;
        u8 language;
        int status;
        const char* text;
    } cases[] = {
        {eVideo::kVideoModePAL, SC_LANG_ENGLISH, 1, "Please insert the\nVOLTARIX\x99 2\ndisc."},
        {eVideo::kVideoModePAL, SC_LANG_GERMAN, 3, "Bitte schiebe die\nVOLTARIX\x99 2-\nDisc ein."},
        {eVideo::kVideoModeNTSC, SC_LANG_SPANISH, 1, "Por favor, inserta el disco\nVOLTARIX\x99 2."},
        {eVideo::kVideoModePAL, SC_LANG_DUTCH, 2, "De disc-deksel is open.\nSluit de disc-deksel als je\nverder wilt spelen."},
        {eVideo::kVideoModePAL, SC_LANG_DUTCH, 5, ""},
    };
    for (const Case& c : cases) {
        eVideo::s_videoMode = c.mode;
        host::SetSCLanguage(c.language);
        char text[512];
        eROMFont::FormatDriveError(c.status, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    // A short buffer is cut, never overrun.
    eVideo::s_videoMode = eVideo::kVideoModePAL;
    host::SetSCLanguage(SC_LANG_ENGLISH);
    // Two bytes longer than the size passed below, so a write past the limit lands in the array
    // and can be seen.
    char small[24];
    memset(small, 'x', sizeof small);
    // A size of 22 leaves room for 21 characters and the terminator: "Please insert the" and its
    // newline take 18, and "VOL" the other 3. Index 22 must keep its 'x'.
    eROMFont::FormatDriveError(1, small, 22);
    EXPECT_STREQ(small, "Please insert the\nVOL");
    EXPECT_EQ(small[22], 'x');
}

// --- The font -----------------------------------------------------------------------------

class eROMFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetFont();
        host::ResetSC();
        host::ResetDVD();
        fixture::ResetVideoHost();
        cAppResetStateForTest();
        s_nResetNotifies = 0;
        s_nLastResetCode = -1;
    }
    // Runs after each test, also one that stopped at a failed ASSERT, so a test that did not reach
    // its own EndFileError still gives up its font here. Uninitialize may therefore be called when
    // no font is loaded.
    void TearDown() override {
        eROMFont::Uninitialize();
        // The flag is set only after a successful bring-up, so tests that never started video free
        // no buffers.
        if (m_bVideoUp) eVideoPlatform::FreeBuffers();
        m_savedVideo.Restore();
        eVideo::s_bPresentTimeSet = false;
        eSafetyScreen::s_bLoad = m_safetyLoad;
        cAppResetStateForTest();
        host::ResetFont();
        host::ResetDVD();
        host::ResetGX();
        host::ResetVI();
        host::ResetSC();
    }

    // The graphics layer on a television of the format, without its black frames,
    // with the render state and vertex formats as at start-up.
    void BringUp(u32 format) {
        // A failure returns from BringUp alone, not from the test. The flag below then stays false
        // and TearDown skips the buffers.
        ASSERT_TRUE(fixture::BringUpVideo(format));
        m_bVideoUp = true;
        eVideo::s_bPresentTimeSet = false;
        eVideoPlatform::ResetState();
        eVideoPlatform::ConfigureVertexFormats();
        // The result is dropped on purpose: it discards geometry recorded during start-up, so that
        // TakeGlyphQuads finds only what the test draws.
        host::TakeGXPrimitives();
    }

    // This member and the next take their values when the fixture is constructed, before SetUp
    // resets the host, so TearDown can put back what was there before the test.
    fixture::SavedVideo m_savedVideo;
    bool m_safetyLoad = eSafetyScreen::s_bLoad;
    bool m_bVideoUp = false;
};

TEST_F(eROMFontTest, InitializeTakesTheBufferOfTheEncodingFromTheAuxHeap) {
    struct Case {
        u16 encode;
        const char* size;
    } cases[] = {{OS_FONT_ENCODE_ANSI, "[  131360]"}, {OS_FONT_ENCODE_SJIS, "[ 1183488]"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encode);
        // The encoding has to be set before Initialize, which chooses the buffer size from it:
        // 131360 bytes for ANSI, 1183488 for SJIS.
        host::SetFontEncode(c.encode);
        // Empties the report log, so that the searches below match lines of this load and not of
        // an earlier one.
        host::TakeReportLog();
        ASSERT_TRUE(eROMFont::Initialize());
        ASSERT_TRUE(eROMFont::IsLoaded());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(eROMFont::s_pFontData) % 32, 0u);
        // 24 x 16 = 384 is the 24-pixel cell in sixteenths of a pixel, the step of the positions
        // in vertex format 4.
        EXPECT_EQ(eROMFont::s_nFontSize, 24 * 16);
        EXPECT_EQ(eROMFont::s_nFontSpace, 16);
        // Allocation lines are expected in the log of a development build only; the other checks
        // hold in any build.
        if (kDevBuild) {
            const std::string log = host::TakeReportLog();
            EXPECT_NE(log.find(std::string("Alloc ") + c.size + " bytes from   Aux."), std::string::npos) << log;
            EXPECT_NE(log.find("Pool ROMFont."), std::string::npos) << log;
        }
        // Freed inside the loop, so the second encoding starts without a font and the freed size
        // can be matched to its own allocation.
        eROMFont::Uninitialize();
        EXPECT_FALSE(eROMFont::IsLoaded());
        if (kDevBuild) {
            const std::string log = host::TakeReportLog();
            EXPECT_NE(log.find(std::string("Freed ") + c.size + " bytes from   Aux."), std::string::npos) << log;
        }
    }
}

// The buffer is allocated before the font is read into it, so a failed read must give it back. The
// "Freed" line with the ANSI size is the evidence that it does.
TEST_F(eROMFontTest, FailedLoadAnswersFalseAndKeepsNothing) {
    host::SetFontInitFails(true);
    host::TakeReportLog();
    EXPECT_FALSE(eROMFont::Initialize());
    EXPECT_FALSE(eROMFont::IsLoaded());
    EXPECT_EQ(eROMFont::s_pFontData, nullptr);
    if (kDevBuild) {
        const std::string log = host::TakeReportLog();
        EXPECT_NE(log.find("Freed [  131360] bytes from   Aux."), std::string::npos) << log;
    }
    // Measuring without a font gives nothing rather than reading a missing header.
    EXPECT_EQ(eROMFont::GetStringWidth("abc"), 0);
    EXPECT_EQ(eROMFont::GetStringHeight("a\nb"), 0);
    // Must be accepted although no font is loaded.
    eROMFont::Uninitialize();
}

// Height is (newlines + 1) x 24. Empty lines count, also a last one: "\n\n" is three lines, 72,
// and the empty string is still one line, 24.
TEST_F(eROMFontTest, HeightCountsOneCellWidthPerLine) {
    ASSERT_TRUE(eROMFont::Initialize());
    struct Case {
        const char* text;
        int height;
    } cases[] = {{"", 24}, {"abc", 24}, {"a\nb\nc", 72}, {"\n\n", 72}, {"one\ntwo", 48}};
    for (const Case& c : cases) EXPECT_EQ(eROMFont::GetStringHeight(c.text), c.height) << c.text;
}

// A newline's own width is added to the line it opens. "MM\nMM" therefore measures 2m + nl, while
// in "MM\n" the second line is just nl wide and the first one wins.
TEST_F(eROMFontTest, WidthIsTheWidestLineWithTheNewlineCountedInTheLineAfterIt) {
    ASSERT_TRUE(eROMFont::Initialize());
    const int m = Width('M'), w = Width('W'), nl = Width('\n');
    // These two conditions keep the cases meaningful: with a zero-width newline the two readings
    // could not be told apart, and WWWW has to be clearly wider than the short line after it.
    ASSERT_GT(nl, 0);
    ASSERT_GT(4 * w, 2 * m + nl);
    struct Case {
        const char* text;
        int width;
    } cases[] = {
        {"MM", 2 * m},
        {"MM\nMM", 2 * m + nl},  // equal lines: the newline tips the second
        {"WWWW\ni", 4 * w},
        {"i\nMM", 2 * m + nl},
        {"MM\n", 2 * m},
        {"\n\nM", nl + m},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(eROMFont::GetStringWidth(c.text), c.width) << c.text;
}

TEST_F(eROMFontTest, BeginPrintSetsPixelUnitsFromTheScreenCentre) {
    BringUp(VI_NTSC);
    ASSERT_TRUE(eROMFont::Initialize());
    eDrawContext dc;
    ASSERT_TRUE(dc.BeginFrame());
    eROMFont::BeginPrint(dc);
    const host::GXPixelState& g = host::GXPixel();
    // NTSC 4:3: half width 0.5 x 640 x 0.95 = 304, half height 240.
    EXPECT_EQ(g.projection[0], float(GX_ORTHOGRAPHIC));
    // Elements 1 and 3 scale x and y, and the zero offsets in 2 and 4 put the origin at the screen
    // centre. An x of 304 maps to 304 / 304 = 1, the right edge.
    EXPECT_FLOAT_EQ(g.projection[1], 1.0f / 304.0f);
    EXPECT_FLOAT_EQ(g.projection[2], 0.0f);
    EXPECT_FLOAT_EQ(g.projection[3], 1.0f / 240.0f);
    EXPECT_FLOAT_EQ(g.projection[4], 0.0f);
    EXPECT_FLOAT_EQ(g.projection[5], -1.0f);
    EXPECT_FLOAT_EQ(g.projection[6], -1.0f);
    const host::GXMatrixSlot* pos = host::GXPosMtxSlot(GX_PNMTX0);
    ASSERT_NE(pos, nullptr);
    // An identity matrix means the coordinates given to PrintString reach the projection
    // unchanged.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(pos->m[r][c], r == c ? 1.0f : 0.0f) << r << c;
    EXPECT_EQ(g.cullMode, GX_CULL_NONE);
    // With depth compare and update both off, text covers whatever was drawn before it and leaves
    // the depth buffer alone.
    EXPECT_EQ(g.zCompare, GX_FALSE);
    EXPECT_EQ(g.zUpdate, GX_FALSE);
    EXPECT_EQ(g.numTevStages, 1);
    EXPECT_EQ(g.tev[0].coord, GX_TEXCOORD0);
    EXPECT_EQ(g.tev[0].map, u32(GX_TEXMAP0));
    // Input 3 is the combiner's d term, which is added unscaled, so colour and alpha come from the
    // glyph texture.
    EXPECT_EQ(g.tev[0].colorIn[3], GX_CC_TEXC);
    EXPECT_EQ(g.tev[0].alphaIn[3], GX_CA_TEXA);
    EXPECT_EQ(g.numTexGens, 1);
    EXPECT_EQ(g.texGen[0].func, GX_TG_MTX2x4);
    EXPECT_EQ(g.texGen[0].src, GX_TG_TEX0);
    EXPECT_EQ(g.texGen[0].mtx, u32(GX_TEXMTX0));
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_POS), GX_DIRECT);
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_TEX0), GX_DIRECT);
    // The description must match what PrintString writes for each vertex, position and texture
    // coordinate. An extra attribute here would make the graphics processor misread the stream.
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_NRM), GX_NONE);
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_CLR0), GX_NONE);
    eVideoPlatform::RestoreState(dc);
    dc.EndFrame();
}

TEST_F(eROMFontTest, SheetsBindOnceAndTexelCoordinatesAddressThem) {
    BringUp(VI_NTSC);
    ASSERT_TRUE(eROMFont::Initialize());
    eDrawContext dc;
    ASSERT_TRUE(dc.BeginFrame());
    eROMFont::BeginPrint(dc);
    const OSFontHeader* f = eROMFont::s_pFontData;
    // The sheets follow one another in the font data: the first lies sheetImage bytes from the
    // header, the next sheetSize bytes further.
    const u8* sheet0 = reinterpret_cast<const u8*>(f) + f->sheetImage;
    const u8* sheet1 = sheet0 + f->sheetSize;

    // Three glyphs of sheet 0, the trade-mark sign of sheet 1, one of sheet 0.
    const u32 loads = host::GXCalls(host::GXCall::kLoadTexObj);
    // The return value is the sum of the advances. The three glyphs share a sheet, so the texture
    // is loaded once and not once per glyph.
    EXPECT_EQ(eROMFont::PrintString(0, 0, "abc"), Width('a') + Width('b') + Width('c'));
    EXPECT_EQ(host::GXCalls(host::GXCall::kLoadTexObj) - loads, 1u);
    EXPECT_EQ(host::GXPixel().texMap[GX_TEXMAP0].obj.image, sheet0);
    eROMFont::PrintString(0, 0, "\x99");
    const GXTexObj& obj = host::GXPixel().texMap[GX_TEXMAP0].obj;
    EXPECT_EQ(obj.image, sheet1);
    // A sheet is 16 cells across and 7 down: 16 x 24 = 384 and 7 x 24 = 168, which gives the 112
    // cells used below.
    EXPECT_EQ(obj.width, 384);
    EXPECT_EQ(obj.height, 168);
    EXPECT_EQ(obj.format, GX_TF_I4);
    EXPECT_EQ(obj.wrapS, GX_CLAMP);
    EXPECT_EQ(obj.wrapT, GX_CLAMP);
    EXPECT_EQ(obj.mipmap, GX_FALSE);
    EXPECT_EQ(obj.minFilter, GX_LINEAR);
    EXPECT_EQ(obj.magFilter, GX_LINEAR);
    EXPECT_EQ(host::GXCalls(host::GXCall::kLoadTexObj) - loads, 2u);
    const host::GXMatrixSlot* tex = host::GXTexMtxSlot(GX_TEXMTX0);
    ASSERT_NE(tex, nullptr);
    // Glyph texture coordinates are sent as whole texels, and this matrix brings them to the 0 to
    // 1 range: texel 216 becomes 216 / 384 = 0.5625.
    EXPECT_FLOAT_EQ(tex->m[0][0], 1.0f / 384.0f);
    EXPECT_FLOAT_EQ(tex->m[1][1], 1.0f / 168.0f);
    EXPECT_EQ(tex->m[0][1], 0.0f);
    EXPECT_EQ(tex->m[1][0], 0.0f);

    // 0x99 is cell 121: sheet 1 (112 cells a sheet), row 0, column 9.
    std::vector<Quad> quads = TakeGlyphQuads();
    // Three quads from "abc" and one from the second print, so the trade-mark sign is quad 3. Its
    // column 9 starts at 9 x 24 = 216.
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_EQ(quads[3].sLeft, 216.0f);
    EXPECT_EQ(quads[3].tTop, 0.0f);
    EXPECT_EQ(quads[3].sRight, 240.0f);
    EXPECT_EQ(quads[3].tBottom, 24.0f);
    eVideoPlatform::RestoreState(dc);
    dc.EndFrame();
}

TEST_F(eROMFontTest, PrintStringStepsDownByTheLeadingAndBackToTheLineStart) {
    BringUp(VI_NTSC);
    ASSERT_TRUE(eROMFont::Initialize());
    eDrawContext dc;
    ASSERT_TRUE(dc.BeginFrame());
    eROMFont::BeginPrint(dc);
    const OSFontHeader* f = eROMFont::s_pFontData;
    eROMFont::PrintString(10, 20, "AB\nC");
    std::vector<Quad> quads = TakeGlyphQuads();
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[0].left, 10.0f);
    EXPECT_EQ(quads[0].bottom, 20.0f - f->ascent);
    EXPECT_EQ(quads[0].top, 20.0f + f->descent);
    // B starts exactly one advance after A, with no added spacing, yet its quad is still a full 24
    // wide.
    EXPECT_EQ(quads[1].left, 10.0f + Width('A'));
    EXPECT_EQ(quads[1].right, 10.0f + Width('A') + 24.0f);
    // The newline returns x to the 10 passed in, not to 0, and lowers y from 20 to -4.
    EXPECT_EQ(quads[2].left, 10.0f);
    EXPECT_EQ(quads[2].bottom, 20.0f - 24.0f - f->ascent);
    eVideoPlatform::RestoreState(dc);
    dc.EndFrame();
}

// --- The disc-error screen ------------------------------------------------------------------

TEST_F(eROMFontTest, PalDutchCoverOpenShowsTheDutchTextCentred) {
    BringUp(VI_PAL);
    // The mode decides which message table is used, so a wrong one here would make the text
    // comparison below misleading.
    ASSERT_EQ(eVideo::s_videoMode, eVideo::kVideoModePAL);
    host::SetSCLanguage(SC_LANG_DUTCH);
    host::SetDriveStatus(DVD_STATE_COVER_OPEN);
    // Loads the font; EndFileError frees it again. Each DisplayFileError in between draws one
    // complete frame and copies it to the display once.
    gcGameCore::BeginFileError();
    ASSERT_TRUE(eROMFont::IsLoaded());
    const u32 copies = host::GXCalls(host::GXCall::kCopyDisp);
    gcGameCore::DisplayFileError();
    ExpectSameQuads(TakeGlyphQuads(),
                    ExpectedQuads("De disc-deksel is open.\nSluit de disc-deksel als je\nverder wilt spelen."));
    EXPECT_EQ(host::GXCalls(host::GXCall::kCopyDisp) - copies, 1u);
    gcGameCore::EndFileError();
    EXPECT_FALSE(eROMFont::IsLoaded());
}

TEST_F(eROMFontTest, NtscGermanShowsTheEnglishText) {
    BringUp(VI_NTSC);
    host::SetSCLanguage(SC_LANG_GERMAN);
    host::SetDriveStatus(DVD_STATE_COVER_OPEN);
    gcGameCore::BeginFileError();
    gcGameCore::DisplayFileError();
    // The capital in "Disc Cover" matters: the PAL table's English text has "disc Cover", whose
    // different glyph cells would fail the comparison.
    ExpectSameQuads(TakeGlyphQuads(),
                    ExpectedQuads("The Disc Cover is open.\nIf you want to continue the game,\nplease close the Disc Cover."));
    gcGameCore::EndFileError();
}

TEST_F(eROMFontTest, NoDiscMessageDrawsTheTitleWithTheTradeMarkGlyph) {
    BringUp(VI_NTSC);
    host::SetSCLanguage(SC_LANG_ENGLISH);
    host::SetDriveStatus(DVD_STATE_NO_DISK);
    gcGameCore::BeginFileError();
    gcGameCore::DisplayFileError();
    const std::vector<Quad> quads = TakeGlyphQuads();
    // The trade-mark glyph lies on the second sheet, but a Quad holds cell corners and no sheet.
    // The change of texture is covered by SheetsBindOnceAndTexelCoordinatesAddressThem.
    ExpectSameQuads(quads, ExpectedQuads("Please insert the\nVOLTARIX\x99 2\ndisc."));
    gcGameCore::EndFileError();
}

TEST_F(eROMFontTest, ReadyStatusDrawsAnEmptyBlackFrame) {
    BringUp(VI_NTSC);
    host::SetDriveStatus(DVD_STATE_END);
    gcGameCore::BeginFileError();
    const u32 copies = host::GXCalls(host::GXCall::kCopyDisp);
    const int frame = eVideo::s_nCurFrame;
    gcGameCore::DisplayFileError();
    EXPECT_TRUE(TakeGlyphQuads().empty());
    EXPECT_EQ(host::GXCalls(host::GXCall::kCopyDisp) - copies, 1u);
    EXPECT_NE(eVideo::s_nCurFrame, frame);  // presented
    gcGameCore::EndFileError();
}

TEST_F(eROMFontTest, FailedFontLoadDrawsBlackFramesInsteadOfText) {
    BringUp(VI_NTSC);
    host::SetFontInitFails(true);
    host::SetDriveStatus(DVD_STATE_COVER_OPEN);
    gcGameCore::BeginFileError();
    EXPECT_FALSE(eROMFont::IsLoaded());
    const u32 copies = host::GXCalls(host::GXCall::kCopyDisp);
    // Several frames in a row, since the screen has to keep presenting without a font: three
    // copies, no glyph quads and no refused geometry.
    for (int i = 0; i < 3; ++i) gcGameCore::DisplayFileError();
    EXPECT_TRUE(TakeGlyphQuads().empty());
    EXPECT_EQ(host::GXCalls(host::GXCall::kCopyDisp) - copies, 3u);
    EXPECT_EQ(host::GXRefusedGeometry(), 0u);
    gcGameCore::EndFileError();
}

// Each case draws two frames, so 2 polls means one per frame, and the fatal error must give 0.
TEST_F(eROMFontTest, EveryStatusButFatalPollsTheResetStateOncePerFrame) {
    BringUp(VI_NTSC);
    struct Case {
        s32 drive;
        int polls;
    } cases[] = {
        {DVD_STATE_RETRY, 2},  {DVD_STATE_NO_DISK, 2},    {DVD_STATE_COVER_OPEN, 2},
        {DVD_STATE_WRONG_DISK, 2}, {DVD_STATE_END, 2}, {DVD_STATE_FATAL_ERROR, 0},
    };
    gcGameCore::BeginFileError();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive);
        cAppResetStateForTest();
        cSetResetNotify(CountResetNotify);
        // A pending request is delivered by each poll (requests are never cleared).
        cForceSysMenu();
        // Cleared after the request is made, so that only deliveries from the two frames below are
        // counted.
        s_nResetNotifies = 0;
        host::SetDriveStatus(c.drive);
        gcGameCore::DisplayFileError();
        gcGameCore::DisplayFileError();
        EXPECT_EQ(s_nResetNotifies, c.polls);
        // Without a poll the last code is left over from an earlier case, so it says nothing and
        // is not checked.
        if (c.polls) {
            EXPECT_EQ(s_nLastResetCode, kResetCodeSysMenu);
        }
    }
    gcGameCore::EndFileError();
}

TEST_F(eROMFontTest, DisplayAsksTheSafetyScreenToReloadItsPages) {
    BringUp(VI_NTSC);
    eSafetyScreen::s_bLoad = false;
    host::SetDriveStatus(DVD_STATE_COVER_OPEN);
    // Called without BeginFileError, so no font is loaded: the reload request must not depend on
    // having text to draw.
    gcGameCore::DisplayFileError();
    EXPECT_TRUE(eSafetyScreen::s_bLoad);
}

TEST_F(eROMFontTest, TheErrorScreenShowsGlyphPixelsInsideItsTextBoxAndBlackOutside) {
    BringUp(VI_NTSC);
    host::SetSCLanguage(SC_LANG_ENGLISH);
    host::SetDriveStatus(DVD_STATE_COVER_OPEN);
    gcGameCore::BeginFileError();
    // The display shows each frame one flip later: draw two.
    gcGameCore::DisplayFileError();
    gcGameCore::DisplayFileError();
    std::vector<u8> rgb;
    u32 width = 0, height = 0;
    ASSERT_TRUE(host::VIPresentedFrame(&rgb, &width, &height));
    // The centre of 320 used below relies on this width.
    ASSERT_EQ(width, 640u);
    // Text units are pixels from the centre, y up, x scaled by the pixel aspect 0.95.
    const char* text = "The Disc Cover is open.\nIf you want to continue the game,\nplease close the Disc Cover.";
    // The projection maps 304 units to 320 pixels, so widths in units are divided by 0.95: a text
    // 100 wide covers about 105 pixels. Heights need no such step.
    const float halfWidth = 0.5f * static_cast<float>(eROMFont::GetStringWidth(text)) / 0.95f;
    const float halfHeight = 0.5f * static_cast<float>(eROMFont::GetStringHeight(text));
    const float margin = 24;  // a glyph cell around the box
    int inside = 0, outside = 0;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            const u8* p = &rgb[(y * width + x) * 3];
            const bool lit = p[0] + p[1] + p[2] > 3 * 64;
            // Adding 0.5 measures from the middle of the pixel, so the distances are symmetric
            // about the centre.
            const float dx = std::fabs(static_cast<float>(x) + 0.5f - 320), dy = std::fabs(static_cast<float>(y) + 0.5f - 240);
            if (dx <= halfWidth && dy <= halfHeight) inside += lit;
            // The limit is lower than for lit pixels, a sum of 48 against 192, so even a faint
            // trace outside counts. Pixels in the margin band enter neither total.
            if (dx > halfWidth + margin || dy > halfHeight + margin) outside += p[0] + p[1] + p[2] > 3 * 16;
        }
    EXPECT_GT(inside, 500);
    EXPECT_EQ(outside, 0);
    gcGameCore::EndFileError();
}

}  // namespace
