// The text printer: the markup parser, the measuring pass (wrapping, breaks,
// ellipsis, line limits) and the glyph quads the drawing pass records, read back
// from the display list.
#include "render/eFontPrinter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "platform/eDisplayList.h"
#include "render/eMaterial.h"
#include "render/eSpriteSimple.h"
#include "tests/support/RecordedQuads.h"

namespace {

using fixture::RecordedQuad;

// The markup font: every character of kChars has its own width (its index + 1),
// so a drawn quad names its character; the advance is one more, a blank advances 4.
const std::wstring kChars = L"*.-0123456789:(){},ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Fixture for the printer tests: a test builds a font with one of the font helpers, sends a
// request through Run or Print, and checks the printer's state, the request's info and the quads
// read back from the display list. Y grows upward in these quads, so a text's last line has the
// lowest coordinates.
class eFontPrinterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(eDisplayList::Initialize()); }
    void TearDown() override {
        // MakeFont stores a font before its page materials, so this order deletes the font ahead
        // of the materials it refers to. It must happen here, while the pool the objects came from
        // still exists.
        for (cBase* o : m_objects) delete o;
        eDisplayList::Uninitialize();
    }

    // Makes an object from the pool, gives it a GUID of its own and adds it to the manager. The
    // fixture keeps it for deletion, so callers must not delete it.
    template <typename T>
    T* Registered() {
        T* o = static_cast<T*>(T::New(&pool, nullptr));
        // The counter goes up before use, so the second GUID word starts at 1 and no two objects
        // of one test share it.
        o->SetGUID(cGUID(0x7E25F000u, ++m_guids));
        EXPECT_TRUE(cManager::Add(o));
        m_objects.push_back(o);
        return o;
    }

    // A font of `pages` registered page materials (no textures) and the glyphs.
    eFont* MakeFont(const std::vector<eFontCharKern>& glyphs, int pages = 1, float lineHeight = 10.0f) {
        // The font itself is not added to the manager, unlike its page materials; it is only kept
        // for TearDown.
        eFont* f = static_cast<eFont*>(eFont::New(&pool, nullptr));
        m_objects.push_back(f);
        cArray<cHandleT<eMaterial>> materials;
        // The index in this array is the page number a glyph's page field refers to, so a font
        // made with 2 pages has pages 0 and 1.
        for (int i = 0; i < pages; ++i) materials.InsertAt(i, cHandleT<eMaterial>(Registered<eMaterial>()));
        f->SetPageMaterials(materials);
        // Tests may list glyphs in any order; the table passed to the font ascends by character
        // code. The casts compare the codes as unsigned 16-bit values.
        std::vector<eFontCharKern> sorted = glyphs;
        std::sort(sorted.begin(), sorted.end(), [](const eFontCharKern& a, const eFontCharKern& b) {
            return static_cast<unsigned short>(a.character) < static_cast<unsigned short>(b.character);
        });
        cArray<eFontCharKern> table;
        for (size_t i = 0; i < sorted.size(); ++i) table.InsertAt(static_cast<int>(i), sorted[i]);
        f->SetGlyphs(table);
        f->SetLineHeight(lineHeight);
        f->Reset(&pool, false);
        return f;
    }
    // Builds one glyph, always 8 high, so that on an unscaled 10-high line its quad's top lies 8
    // above the line's bottom. Width, advance and page are stored as bytes and must stay within 0
    // to 255.
    static eFontCharKern Kern(wchar_t c, int width, int advance, int page = 0) {
        eFontCharKern k;
        k.character = c;
        k.width = static_cast<unsigned char>(width);
        k.height = 8;
        k.advance = static_cast<unsigned char>(advance);
        k.page = static_cast<unsigned char>(page);
        return k;
    }
    eFont* MarkupFont() {
        std::vector<eFontCharKern> g;
        // Index i gives width i + 1 and advance i + 2: 'A' at index 19 is 20 wide and advances 21.
        // The widths must stay distinct, since Drawn tells characters apart by nothing else.
        for (size_t i = 0; i < kChars.size(); ++i)
            g.push_back(Kern(kChars[i], static_cast<int>(i) + 1, static_cast<int>(i) + 2));
        g.push_back(Kern(L' ', 0, 4));
        return MakeFont(g);
    }
    // The layout font: 'a' 10 wide, 'W' 30, '.' 2 wide advancing 3 (an ellipsis of
    // 8), a blank advancing 5; lines 10 high.
    eFont* LayoutFont() {
        return MakeFont({Kern(L'a', 10, 10), Kern(L'W', 30, 30), Kern(L'.', 2, 3), Kern(L' ', 0, 5)});
    }

    // Measures, then draws the request with a fresh display list.
    void Run(eFont::ePrinter& printer, const eFont* font, eFontDraw& r) {
        // The flags are saved because the measuring pass needs kMeasureOnly and the drawing pass
        // must not have it. Tests then see the request with the flags they set.
        const unsigned int flags = r.flags;
        r.flags = flags | eFontDraw::kMeasureOnly;
        font->Print(nullptr, nullptr, r);
        r.flags = flags;
        eDisplayList::Flip();
        eDisplayList::Flip();
        // The measuring call above never sees this printer, so the lines, breaks, sprites and
        // chunks a test reads from it come from this call alone.
        printer.Print(nullptr, nullptr, font, &r);
    }
    // Returns the quads of one font page, in recording order. A page whose chunk was never opened
    // gives an empty list, and its block is not read.
    static std::vector<RecordedQuad> Quads(const eFont::ePrinter& p, int page = 0) {
        const eVertChunk& c = p.GetChunk(page);
        return p.IsChunkOpen(page) ? fixture::ReadQuads(c.GetBlock(), c.GetVertexCount())
                                   : std::vector<RecordedQuad>();
    }
    // The characters of the markup font's quads, in drawing order.
    static std::wstring Drawn(const eFont::ePrinter& p) {
        std::wstring s;
        for (const RecordedQuad& q : Quads(p)) {
            // Adding a half before the cut rounds to the nearest whole width, so float error in
            // the quad's edges cannot pick the neighbouring character. Width 20 gives kChars[19],
            // 'A'. This works only for glyphs drawn at scale 1.
            const int width = static_cast<int>(q.Right() - q.Left() + 0.5f);
            // A width outside the table becomes '?', which is not in kChars and so cannot match an
            // expected character of the font.
            s += width >= 1 && width <= static_cast<int>(kChars.size()) ? kChars[width - 1] : L'?';
        }
        return s;
    }
    // Runs a request with default layout and returns the characters drawn. The optional chars
    // receives the printer's character index, which also counts blanks and line-break characters
    // that leave no quad.
    std::wstring Print(const eFont* font, const wchar_t* text, const cArray<float>* numbers = nullptr,
                       const cArray<cArray<wchar_t>>* strings = nullptr, int* chars = nullptr) {
        eFontDraw r;
        r.text = text;
        r.numbers = numbers;
        r.strings = strings;
        eFont::ePrinter p;
        Run(p, font, r);
        if (chars) *chars = p.GetCharIndex();
        return Drawn(p);
    }

    // Objects made by the fixture live in this pool. It is declared before the other members and
    // so destroyed after them, and TearDown has deleted the objects by then.
    cDynamicMemPool pool{"FontPrinterTest", 1u << 18, cMemAllocator::kTolerateFailure, 1.0f};

private:
    // Owns every object the fixture makes, in order of creation.
    std::vector<cBase*> m_objects;
    uint32_t m_guids = 0;
};

// Copies a string into an array without its terminator, so the array's size is the text's length.
cArray<wchar_t> Text(const wchar_t* s) {
    cArray<wchar_t> a;
    for (int i = 0; s[i]; ++i) a.InsertAt(i, s[i]);
    return a;
}

// A format is an optional width, then an optional dot and decimals. The cases put the limits at 64
// for the width and 20 for the decimals: 64 and .20 pass, 65 and .21 do not. Leading zeros are
// allowed; signs, letters, a second dot and an empty string are not.
TEST(eFontMarkup, NumberFormatsAreDigitsWithOneDotAndBoundedSizes) {
    struct Case {
        const wchar_t* format;
        bool valid;
    } cases[] = {
        {L".2", true},   {L"8.2", true},    {L"64", true},    {L"064.20", true}, {L".20", true},
        {L"", false},    {L"x", false},     {L"1.2.3", false}, {L"65", false},   {L".21", false},
        {L"99999", false}, {L"-5", false},  {L"2f", false},
    };
    for (const Case& c : cases) EXPECT_EQ(eFont::IsValidNumberFormat(c.format), c.valid) << c.format;
    EXPECT_FALSE(eFont::IsValidNumberFormat(nullptr));
}

// The kinds expected are 0 for no valid tag, 1 number, 2 string, 3 sprite, 4 nbsp, 5 colour and 6
// scale. For kinds 1 to 3 the value is the index to insert; for a colour it is 1 when the tag sets
// one and 0 when it does not.
TEST(eFontMarkup, TagsParseByKindWithTheirArguments) {
    struct Case {
        const wchar_t* text;
        int kind, value;
        unsigned int color;
        float scale;
        const wchar_t* format;
        int after;  // characters consumed
    } cases[] = {
        {L"{COLOR:RGB(1,2,3)}x", 5, 1, 0xFF010203u, 0.0f, L"", 18},
        {L"{color:rgb(300, 2 ,3)}", 5, 1, 0xFF2C0203u, 0.0f, L"", 22},  // channels cut to 8 bits
        {L"{color:rgb(1,2)}", 5, 0, 0, 0.0f, L"", 16},                 // green ends at ')': not set
        {L"{color:rgb(1)}", 5, 0, 0, 0.0f, L"", 14},                   // green missing: not set
        {L"{color:hsv(1,2,3)}", 5, 0, 0, 0.0f, L"", 18},
        {L"{color}", 5, 0, 0, 0.0f, L"", 7},
        {L"ab{ nbsp}", 4, 0, 0, 0.0f, L"", 9},
        {L"{NbSp:whatever}z", 4, 0, 0, 0.0f, L"", 15},
        {L"{nbsp }", 0, 0, 0, 0.0f, L"", 7},
        {L"{number :0}", 0, 0, 0, 0.0f, L"", 11},
        {L"{number:3:.2}", 1, 3, 0, 0.0f, L".2", 13},
        {L"{number:3}", 1, 3, 0, 0.0f, L"", 10},
        {L"{number:0:x}", 0, 0, 0, 0.0f, L"x", 12},
        {L"{string: 12}", 2, 12, 0, 0.0f, L"", 12},
        {L"{sprite:4}", 3, 4, 0, 0.0f, L"", 10},
        {L"{scale:1.5}", 6, 1, 0, 1.5f, L"", 11},
        {L"{scale}", 6, 0, 0, 0.0f, L"", 7},
        {L"{foo}bar", 0, 0, 0, 0.0f, L"", 5},
        {L"plain", 0, 0, 0, 0.0f, L"", 5},
        {L"{nbsp", 4, 0, 0, 0.0f, L"", 5},
        {L"{", 0, 0, 0, 0.0f, L"", 1},
    };
    for (const Case& c : cases) {
        eFont::eTag tag;
        // The result points just past the tag, so the distance from the start includes any text
        // before it: "ab{ nbsp}" gives 9. Without a closing brace, or without a tag at all, it
        // points to the end of the text.
        const wchar_t* after = eFont::ParseNextTag(c.text, &tag);
        SCOPED_TRACE(::testing::Message() << std::wstring(c.text).size() << " chars: " << c.after);
        EXPECT_EQ(tag.kind, c.kind);
        // nbsp ignores its argument; a refused tag keeps nothing worth checking.
        if (c.kind != 0 && c.kind != 4) {
            EXPECT_EQ(tag.value, c.value);
        }
        // The colour is 0xAARRGGBB with alpha always FF. A channel keeps its low 8 bits: 300 is
        // 0x12C and becomes 0x2C.
        if (c.kind == 5 && c.value) {
            EXPECT_EQ(tag.color, c.color);
        }
        if (c.kind == 6) {
            EXPECT_FLOAT_EQ(tag.scale, c.scale);
        }
        if (c.kind == 1) {
            EXPECT_EQ(std::wstring(tag.format.Get()), std::wstring(c.format));
        }
        EXPECT_EQ(after - c.text, c.after);
    }
    eFont::eTag tag;
    // Null and empty text both give a null result, unlike text without a tag, which gives a
    // pointer to its end.
    EXPECT_EQ(eFont::ParseNextTag(nullptr, &tag), nullptr);
    EXPECT_EQ(eFont::ParseNextTag(L"", &tag), nullptr);
    EXPECT_TRUE(eFont::HasTags(L"say {nbsp} hi"));
    // The first tag decides: {foo} is unknown, so the answer is false although a valid tag follows
    // it.
    EXPECT_FALSE(eFont::HasTags(L"{foo}{nbsp}"));
    EXPECT_FALSE(eFont::HasTags(L"no tags"));
}

// A tag that cannot be carried out, through an unknown name, a bad format or an index with nothing
// behind it, is printed as written and counts each of its characters. Colour and scale tags count
// none, an nbsp tag one, and an inserted number as many as it has characters.
TEST_F(eFontPrinterTest, MarkupPrintsInsertsOrTheTagTextLiterally) {
    const eFont* font = MarkupFont();
    cArray<float> numbers;
    numbers.InsertAt(0, 3.14159f);
    // Without a format the fraction is cut off, not rounded, so -2.7 prints as -2. With decimals
    // the number is rounded: 3.14159 to three places is 3.142.
    numbers.InsertAt(1, -2.7f);
    struct Case {
        const wchar_t* text;
        const wchar_t* drawn;
        int chars;
    } cases[] = {
        {L"A{nbsp}B", L"AB", 3},
        {L"{number:0:.2}", L"3.14", 4},
        {L"{number:0}", L"3", 1},
        {L"{number:1}", L"-2", 2},
        {L"{number:0:8.3}", L"3.142", 8},  // right-aligned in 8: three blanks first
        {L"{number:0:x}", L"{number:0:x}", 12},
        {L"{number:5}", L"{number:5}", 10},
        {L"{number:0:1.2.3}", L"{number:0:1.2.3}", 16},
        {L"{number:0:99999}", L"{number:0:99999}", 16},
        {L"{foo}", L"{foo}", 5},
        {L"{nbsp }", L"{nbsp}", 7},
        {L"{number :0}", L"{number:0}", 11},
        {L"{ nbsp}X", L"X", 2},
        {L"{string:0}", L"{string:0}", 10},  // no strings given
        {L"{sprite:0}", L"{sprite:0}", 10},
        {L"AB{", L"AB{", 3},
        {L"A{color:rgb(1,2,3)}B{scale}C", L"ABC", 3},
        {L"A\r\nB", L"AB", 4},
    };
    for (const Case& c : cases) {
        int chars = -1;
        // Blanks leave no quad, so "{nbsp }" reads back as "{nbsp}" while its count is still 7.
        EXPECT_EQ(Print(font, c.text, &numbers, nullptr, &chars), std::wstring(c.drawn)) << c.text;
        EXPECT_EQ(chars, c.chars) << c.text;
    }
}

TEST_F(eFontPrinterTest, InsertedStringsExpandOneLevelOfTags) {
    const eFont* font = MarkupFont();
    cArray<cArray<wchar_t>> strings;
    // The text inserts string 0, whose tag inserts string 1; the tag in string 1 is no longer
    // expanded and prints literally. That makes 1 + 10 = 11 characters, and the "Z" of string 2
    // never appears.
    strings.InsertAt(0, Text(L"{string:1}"));
    strings.InsertAt(1, Text(L"x{string:2}"));  // its tag is two insertions deep
    strings.InsertAt(2, Text(L"Z"));
    strings.InsertAt(3, Text(L"a{nbsp}b"));
    int chars = 0;
    EXPECT_EQ(Print(font, L"{string:0}", nullptr, &strings, &chars), L"x{string:2}");
    EXPECT_EQ(chars, 11);
    // The font has no '<' or '>', and both are drawn as '*'. The count is 5: the two of them, a,
    // the nbsp and b.
    EXPECT_EQ(Print(font, L"<{string:3}>", nullptr, &strings, &chars), L"*ab*");
    EXPECT_EQ(chars, 5);
}

TEST_F(eFontPrinterTest, ColourTagsColourTheGlyphsUntilReset) {
    const eFont* font = MarkupFont();
    eFontDraw r;
    r.text = L"{color:rgb(255,0,0)}red{color}white";
    // eColor takes alpha first, while the recorded vertex colour has it last: (200, 10, 20, 30)
    // reads back as 0x0A141EC8. The red tag brings its own full alpha and does not take the text's
    // 200.
    r.textColor = eColor(200, 10, 20, 30);
    eFont::ePrinter p;
    Run(p, font, r);
    const std::vector<RecordedQuad> quads = Quads(p);
    ASSERT_EQ(quads.size(), 8u);
    for (size_t i = 0; i < quads.size(); ++i)
        for (const fixture::RecordedVertex& v : quads[i].v)
            EXPECT_EQ(v.colour, i < 3 ? 0xFF0000FFu : 0x0A141EC8u) << i;
}

TEST_F(eFontPrinterTest, CursorSitsBeforeTheCharacterOfItsIndex) {
    const eFont* font = MarkupFont();
    eSpriteSimple* cursor = Registered<eSpriteSimple>();
    cursor->SetSize(mVec2(2.0f, 6.0f));
    eFontDraw r;
    r.text = L"A{nbsp}B";
    // The nbsp tag counts as one character, so index 2 is B. B still starts at 21 + 4 = 25, which
    // shows that the cursor takes no room in the line.
    r.cursorIndex = 2;
    r.cursorSprite = cursor;
    eFont::ePrinter p;
    Run(p, font, r);
    ASSERT_EQ(p.GetNumSprites(), 1);
    // 'A' is index 19 of the characters: it advances 21; the blank 4.
    const std::vector<RecordedQuad> quads = Quads(p);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[1].Left(), 25.0f);
    const eFont::ePrinter::eQueuedSprite& s = p.GetSprite(0);
    EXPECT_EQ(s.sprite, cursor);
    // Centred on the pen before B: x + width / 2, and half the line's height up.
    EXPECT_FLOAT_EQ(s.position.x, 25.0f + 1.0f);
    EXPECT_FLOAT_EQ(s.position.y, 5.0f);
    EXPECT_FLOAT_EQ(s.size.x, 2.0f);
}

// W is 30 wide on a 25-wide line and has no earlier blank to break at, so it stays and is drawn in
// full, while the measured width is held to 25.
TEST_F(eFontPrinterTest, AnOverlongWordOverflowsItsLineAndTheNextWordStartsANewOne) {
    const eFont* font = LayoutFont();
    eFontDraw r;
    r.text = L"W aa";
    r.flags = eFontDraw::kWrap;
    r.maxWidth = 25.0f;
    eFont::ePrinter p;
    Run(p, font, r);
    EXPECT_EQ(r.info.lineCount, 2);
    EXPECT_FLOAT_EQ(r.info.size.x, 25.0f);  // a wrapped line is limited to the width
    EXPECT_FLOAT_EQ(r.info.size.y, 20.0f);
    ASSERT_EQ(p.GetNumBreaks(), 1);
    EXPECT_EQ(p.GetBreak(0), 1);  // at the blank
    const std::vector<RecordedQuad> q = Quads(p);
    ASSERT_EQ(q.size(), 3u);
    // Line 0 at the top of the 20-high block, line 1 below; the blank at the wrap
    // point neither draws nor indents the next line.
    EXPECT_FLOAT_EQ(q[0].Left(), 0.0f);
    EXPECT_FLOAT_EQ(q[0].Right(), 30.0f);
    EXPECT_FLOAT_EQ(q[0].Bottom(), 10.0f);
    EXPECT_FLOAT_EQ(q[1].Left(), 0.0f);
    EXPECT_FLOAT_EQ(q[1].Bottom(), 0.0f);
    EXPECT_FLOAT_EQ(q[1].Top(), 8.0f);
    EXPECT_FLOAT_EQ(q[2].Left(), 10.0f);
}

TEST_F(eFontPrinterTest, AWordThatDoesNotFitMovesDownWhole) {
    const eFont* font = LayoutFont();
    eFontDraw r;
    r.text = L"aa aa a";
    r.flags = eFontDraw::kWrap;
    r.maxWidth = 40.0f;
    r.origin = 9;  // right-aligned lines
    r.rect = eRect(0.0f, 0.0f, 60.0f, 30.0f);
    eFont::ePrinter p;
    Run(p, font, r);
    // "aa aa" is 45 wide: the second word goes down with the last one.
    ASSERT_EQ(r.info.lineCount, 2);
    EXPECT_FLOAT_EQ(p.GetLine(0).width, 20.0f);
    EXPECT_FLOAT_EQ(p.GetLine(1).width, 35.0f);
    EXPECT_FLOAT_EQ(r.info.size.x, 35.0f);
    const std::vector<RecordedQuad> q = Quads(p);
    ASSERT_EQ(q.size(), 5u);
    // Block 35 wide at the rectangle's right: x from 25; line 0 right-aligned in it.
    EXPECT_FLOAT_EQ(q[0].Left(), 25.0f + 15.0f);
    EXPECT_FLOAT_EQ(q[2].Left(), 25.0f);
    EXPECT_FLOAT_EQ(q[4].Left(), 25.0f + 25.0f);
    EXPECT_FLOAT_EQ(q[4].Bottom(), 0.0f);
}

TEST_F(eFontPrinterTest, EllipsisReplacesTheTailWithThreeDots) {
    const eFont* font = LayoutFont();
    eFontDraw r;
    r.text = L"aaaaa a";
    r.flags = eFontDraw::kEllipsis;
    r.maxWidth = 35.0f;
    eFont::ePrinter p;
    Run(p, font, r);
    // Two 'a' (20) and the ellipsis (2 + 2 x 3) fit; a third 'a' would not.
    EXPECT_EQ(p.GetEllipsisIndex(), 2);
    EXPECT_EQ(r.info.lineCount, 1);
    // The last dot counts by its width of 2, not its advance of 3, so the line is 20 + 3 + 3 + 2 =
    // 28 wide, just where the last quad ends.
    EXPECT_FLOAT_EQ(r.info.size.x, 28.0f);
    EXPECT_EQ(r.info.quads[0], 5);
    const std::vector<RecordedQuad> q = Quads(p);
    ASSERT_EQ(q.size(), 5u);
    const float lefts[5] = {0, 10, 20, 23, 26};
    const float widths[5] = {10, 10, 2, 2, 2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(q[i].Left(), lefts[i]) << i;
        EXPECT_FLOAT_EQ(q[i].Right() - q[i].Left(), widths[i]) << i;
    }
}

// Null and empty text measure alike: no width, but one line of the font's height times the
// vertical scale, 10 x 2 = 20. The horizontal scale has nothing to act on.
TEST_F(eFontPrinterTest, AnEmptyTextMeasuresOneLineOfTheFontsHeight) {
    const eFont* font = LayoutFont();
    for (const wchar_t* text : {static_cast<const wchar_t*>(nullptr), L""}) {
        eFontDraw r;
        r.text = text;
        r.flags = eFontDraw::kMeasureOnly;
        r.scale.Set(3.0f, 2.0f);
        font->Print(nullptr, nullptr, r);
        EXPECT_EQ(r.info.lineCount, 1);
        EXPECT_FLOAT_EQ(r.info.size.x, 0.0f);
        EXPECT_FLOAT_EQ(r.info.size.y, 20.0f);
    }
}

TEST_F(eFontPrinterTest, MeasurementScalesAndTakesTheWidestLine) {
    const eFont* font = LayoutFont();
    eFontDraw r;
    r.text = L"aaa\na\n\naa";
    r.flags = eFontDraw::kMeasureOnly;
    r.scale.Set(2.0f, 0.5f);
    font->Print(nullptr, nullptr, r);
    // The empty third line counts and takes its full height. The widest line is "aaa", 3 x 10 x 2
    // = 60.
    EXPECT_EQ(r.info.lineCount, 4);
    EXPECT_FLOAT_EQ(r.info.size.x, 60.0f);
    EXPECT_FLOAT_EQ(r.info.size.y, 4 * 5.0f);
    // The first line's height is reported before scaling: 10, although each line takes 5 in the
    // total.
    EXPECT_FLOAT_EQ(r.info.firstLineHeight, 10.0f);
    EXPECT_EQ(r.info.quads[0], 6);
}

TEST_F(eFontPrinterTest, AnExplicitBreakMeasuresTheLineAtItsLastBlank) {
    const eFont* font = LayoutFont();
    eFontDraw r;
    r.text = L"aa aaa\naaaa";
    r.flags = eFontDraw::kMeasureOnly;
    eFont::ePrinter p;
    p.Print(nullptr, nullptr, font, &r);
    ASSERT_EQ(p.GetNumLines(), 2);
    EXPECT_FLOAT_EQ(p.GetLine(0).width, 20.0f);
    EXPECT_FLOAT_EQ(p.GetLine(1).width, 40.0f);
}

TEST_F(eFontPrinterTest, TheHundredAndTwentyEighthLineEndsBothPasses) {
    const eFont* font = LayoutFont();
    std::wstring explicitLines, wrappedLines;
    // Both texts would fill 200 lines. In the wrapped one a second 'a' would need 10 + 5 + 10 = 25
    // of the 15 allowed, so each 'a' gets a line of its own.
    for (int i = 0; i < 200; ++i) explicitLines += L"a\n", wrappedLines += L"a ";
    for (const std::wstring* text : {&explicitLines, &wrappedLines}) {
        eFontDraw r;
        r.text = text->c_str();
        r.flags = text == &wrappedLines ? eFontDraw::kWrap : 0u;
        r.maxWidth = 15.0f;
        eFont::ePrinter p;
        Run(p, font, r);
        EXPECT_EQ(r.info.lineCount, 128);
        EXPECT_EQ(r.info.quads[0], 128);
        const std::vector<RecordedQuad> q = Quads(p);
        ASSERT_EQ(q.size(), 128u);
        // The last line drawn is the 128th, ten units below each one above.
        EXPECT_FLOAT_EQ(q[0].Bottom() - q[127].Bottom(), 1270.0f);
    }
}

TEST_F(eFontPrinterTest, AGlyphOnAPageTheFontLacksTakesItsRoomAndDrawsNothing) {
    // The font has pages 0 and 1, so X on page 2 has no material. The pen still moves by X's 7:
    // the second A starts at 12 + 7 = 19 and Y at 19 + 12 = 31.
    const eFont* font = MakeFont({Kern(L'A', 10, 12, 0), Kern(L'X', 5, 7, 2), Kern(L'Y', 5, 9, 1)}, 2);
    eFontDraw r;
    r.text = L"AXAY";
    eFont::ePrinter p;
    Run(p, font, r);
    EXPECT_EQ(r.info.quads[0], 2);
    EXPECT_EQ(r.info.quads[1], 1);
    EXPECT_EQ(r.info.quads[2], 0);
    EXPECT_FALSE(p.IsChunkOpen(2));
    const std::vector<RecordedQuad> q = Quads(p);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_FLOAT_EQ(q[1].Left(), 19.0f);
    // Each page records into a chunk of its own, so Y is the first quad of page 1 although it is
    // the text's last character.
    ASSERT_EQ(Quads(p, 1).size(), 1u);
    EXPECT_FLOAT_EQ(Quads(p, 1)[0].Left(), 31.0f);
}

// Masked text is not parsed for tags: "{nbsp}" gives six mask characters, not one blank, which
// makes seven with the W. Each takes the dot's advance of 3.
TEST_F(eFontPrinterTest, MaskedTextPrintsTheMaskCharacterForEachCharacter) {
    eFont* font = LayoutFont();
    font->SetMaskChar(L'.');
    eFontDraw r;
    r.text = L"W{nbsp}";
    r.flags = eFontDraw::kMasked;
    eFont::ePrinter p;
    Run(p, font, r);
    EXPECT_EQ(p.GetCharIndex(), 7);
    EXPECT_EQ(Quads(p).size(), 7u);
    EXPECT_FLOAT_EQ(r.info.size.x, 7 * 3.0f);
}

}  // namespace

namespace {

// A sprite tag counts as one character and moves the pen by the sprite's width: 10 + 20 + 10 = 40.
// It is queued apart from the glyphs, so the page's quad count stays 2.
TEST_F(eFontPrinterTest, InlineSpritesTakeTheirRoomAndCentreOnTheirLine) {
    const eFont* font = LayoutFont();
    eSpriteSimple* sprite = Registered<eSpriteSimple>();
    sprite->SetSize(mVec2(20.0f, 30.0f));
    cArray<cHandleT<eSprite>> sprites;
    sprites.InsertAt(0, cHandleT<eSprite>(sprite));
    eFontDraw r;
    r.text = L"a{sprite:0}a";
    r.sprites = &sprites;
    eFont::ePrinter p;
    Run(p, font, r);
    EXPECT_EQ(p.GetCharIndex(), 3);
    EXPECT_FLOAT_EQ(r.info.size.x, 40.0f);
    EXPECT_FLOAT_EQ(r.info.size.y, 30.0f);
    EXPECT_EQ(r.info.quads[0], 2);
    // The line is as high as the sprite: the glyphs sit in its middle.
    const std::vector<RecordedQuad> q = Quads(p);
    ASSERT_EQ(q.size(), 2u);
    // The 10-high glyph line is centred in the 30-high line: (30 - 10) / 2 = 10.
    EXPECT_FLOAT_EQ(q[0].Bottom(), 10.0f);
    EXPECT_FLOAT_EQ(q[1].Left(), 30.0f);
    ASSERT_EQ(p.GetNumSprites(), 1);
    // A queued sprite's position is its centre: it starts at 10, after the first 'a', and half its
    // width of 20 is added.
    EXPECT_FLOAT_EQ(p.GetSprite(0).position.x, 20.0f);
    EXPECT_FLOAT_EQ(p.GetSprite(0).position.y, 15.0f);
    EXPECT_FLOAT_EQ(p.GetSprite(0).size.y, 30.0f);
}

// Sprites past kMaxSprites are not queued, but all 130 move the pen, so the 'a' after them starts
// at 650. Layout therefore does not depend on how many sprites fit in the queue.
TEST_F(eFontPrinterTest, SpritesBeyondTheQueueStillTakeTheirRoom) {
    const eFont* font = LayoutFont();
    eSpriteSimple* sprite = Registered<eSpriteSimple>();
    sprite->SetSize(mVec2(5.0f, 5.0f));
    cArray<cHandleT<eSprite>> sprites;
    sprites.InsertAt(0, cHandleT<eSprite>(sprite));
    std::wstring text;
    for (int i = 0; i < 130; ++i) text += L"{sprite:0}";
    text += L"a";
    eFontDraw r;
    r.text = text.c_str();
    r.sprites = &sprites;
    eFont::ePrinter p;
    Run(p, font, r);
    EXPECT_EQ(p.GetNumSprites(), eFont::ePrinter::kMaxSprites);
    const std::vector<RecordedQuad> q = Quads(p);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_FLOAT_EQ(q[0].Left(), 130 * 5.0f);
}

// The scale tag doubles the glyph's width, height and advance, and raises the whole line to 10 x 2
// = 20. The bare tag returns to normal size, so the second 'a' starts at 20 and the line ends at
// 30.
TEST_F(eFontPrinterTest, ScaleTagsScaleGlyphsAndTheirAdvance) {
    const eFont* font = LayoutFont();
    eFontDraw r;
    r.text = L"{scale:2}a{scale}a";
    eFont::ePrinter p;
    Run(p, font, r);
    EXPECT_FLOAT_EQ(r.info.size.x, 30.0f);
    EXPECT_FLOAT_EQ(r.info.size.y, 20.0f);
    const std::vector<RecordedQuad> q = Quads(p);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_FLOAT_EQ(q[0].Right() - q[0].Left(), 20.0f);
    EXPECT_FLOAT_EQ(q[0].Top() - q[0].Bottom(), 16.0f);
    EXPECT_FLOAT_EQ(q[1].Left(), 20.0f);
    EXPECT_FLOAT_EQ(q[1].Right() - q[1].Left(), 10.0f);
}

}  // namespace
