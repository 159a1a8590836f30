// The text printer and its markup: the tag parser, the measuring pass and the drawing
// pass of eFont::ePrinter, and eFont::Print.
#include "render/eFontPrinter.h"

#include <cmath>
#include <cwchar>

#include "core/cFloatBits.h"
#include "render/eFlatDraw.h"
#include "render/eMaterial.h"
#include "render/eSprite.h"

// --- Markup -------------------------------------------------------------------------------------

namespace {

// A cursor over text that ends at a zero or at `end` (null: at the zero only), so
// inserted strings need no terminator.
struct Cursor {
    const wchar_t* p;
    const wchar_t* end;

    // The bound is tested before the character is read, so nothing at or beyond the end is
    // touched. A zero inside bounded text ends it early.
    wchar_t Peek() const { return (end && p >= end) ? 0 : *p; }
    // At the end this does nothing, so the cursor cannot step over the terminator.
    void Next() {
        if (Peek()) ++p;
    }
    void SkipBlanks() {
        for (wchar_t c = Peek(); c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; c = Peek()) ++p;
    }
    // Skips blanks, then copies up to the next stop character (returned, not
    // consumed; 0 at the end). At most max - 1 characters are kept; the rest are
    // passed over. `out` is terminated.
    wchar_t Value(wchar_t* out, int max, const wchar_t* stops) {
        SkipBlanks();
        int n = 0;
        for (wchar_t c = Peek(); c; c = Peek()) {
            if (std::wcschr(stops, c)) break;
            // Characters over the limit are dropped but still consumed, so the cursor reaches the
            // stop character either way. With a limit of 8, "123456789" is kept as "1234567".
            if (n < max - 1) out[n++] = c;
            ++p;
        }
        out[n] = 0;
        return Peek();
    }
    // To after the next '}' (or the end).
    void SkipPastBrace() {
        for (wchar_t c = Peek(); c; c = Peek()) {
            ++p;
            if (c == L'}') return;
        }
    }
};

wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Both words must end together, so a keyword cut short, such as "num", does not match "number".
bool SameWord(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b)
        if (Lower(*a) != Lower(*b)) return false;
    return *a == *b;
}

// Decimal integer: an optional sign and digits, up to the first other character.
// At most seven characters are ever kept, so it cannot overflow.
int ToInt(const wchar_t* s) {
    bool negative = false;
    if (*s == L'-' || *s == L'+') negative = *s++ == L'-';
    int v = 0;
    // "-12" gives -12 and "7x" gives 7. Text without digits gives 0, so a tag with an empty
    // argument names the first entry.
    for (; *s >= L'0' && *s <= L'9'; ++s) v = v * 10 + (*s - L'0');
    return negative ? -v : v;
}

// Decimal float of digits with an optional sign and point; finite by construction.
float ToFloat(const wchar_t* s) {
    bool negative = false;
    if (*s == L'-' || *s == L'+') negative = *s++ == L'-';
    double v = 0.0, unit = 1.0;
    bool fraction = false;
    // A second point ends the number. "1.25" is built as 1, then 0.2, then 0.05.
    for (; (*s >= L'0' && *s <= L'9') || (*s == L'.' && !fraction); ++s) {
        if (*s == L'.') {
            fraction = true;
            continue;
        }
        if (fraction) {
            unit /= 10.0;
            v += (*s - L'0') * unit;
        } else {
            v = v * 10.0 + (*s - L'0');
        }
    }
    return static_cast<float>(negative ? -v : v);
}

// The order must match eTag::eKind, because the kind is the index plus one: "nbsp" at index 3
// becomes kNbsp, 4.
const wchar_t* const kKeywords[] = {L"number", L"string", L"sprite", L"nbsp", L"color", L"scale"};

// The parser behind ParseNextTag, over bounded text.
const wchar_t* ParseTag(const wchar_t* text, const wchar_t* end, eFont::eTag* tag) {
    *tag = eFont::eTag();
    Cursor c{text, end};
    while (c.Peek() && c.Peek() != L'{') c.Next();
    // No brace was found, so the tag keeps kind 0 and the position is the end of the text.
    if (!c.Peek()) return c.p;
    c.Next();

    wchar_t keyword[16];
    wchar_t stop = c.Value(keyword, 16, L":}");
    int kind = eFont::eTag::kNone;
    for (int i = 0; i < 6; ++i)
        if (SameWord(keyword, kKeywords[i])) kind = i + 1;
    // An unknown keyword still moves past its '}' for callers that step from tag to tag. AddCode
    // ignores that position and prints the brace as text.
    if (kind == eFont::eTag::kNone) {
        c.SkipPastBrace();
        return c.p;
    }
    tag->kind = kind;
    // Whatever stands between the keyword and its ':' or '}' is passed over.
    while (stop && stop != L':' && stop != L'}') {
        c.Next();
        stop = c.Peek();
    }
    // A tag without an argument is complete with value 0: the first number, string or sprite, or a
    // return to the request's colour or to scale 1.
    if (stop != L':') {
        c.SkipPastBrace();
        return c.p;
    }
    c.Next();

    wchar_t value[256];
    switch (kind) {
        case eFont::eTag::kString:
        case eFont::eTag::kSprite:
            c.Value(value, 8, L"}");
            tag->value = ToInt(value);
            break;
        case eFont::eTag::kNumber:
            // A second ':' introduces the format, as in "{number:1:5.2}", which is argument 1 with
            // width 5 and two decimals.
            if (c.Value(value, 8, L":}") == L':') {
                tag->value = ToInt(value);
                c.Next();
                c.Value(value, 256, L"}");
                tag->format.SetText(value, 255);
                // A rejected format makes the whole tag unknown, so it shows up as written; an
                // empty format after the ':' counts as rejected.
                if (!eFont::IsValidNumberFormat(tag->format)) tag->kind = eFont::eTag::kNone;
            } else {
                tag->value = ToInt(value);
            }
            break;
        case eFont::eTag::kColor: {
            // Anything but "rgb(" leaves value at 0, which AddCode treats as a return to the
            // request's text colour.
            if (c.Value(value, 16, L"(}") != L'(' || !SameWord(value, L"rgb")) break;
            c.Next();
            wchar_t r[8], g[8], b[8];
            // Each component is read only if a comma ended the one before it, so with fewer than
            // three the colour is not set.
            const bool haveRed = c.Value(r, 8, L",)}") == L',';
            if (haveRed) c.Next();
            const bool haveGreen = haveRed && c.Value(g, 8, L",)}") == L',';
            if (haveGreen) {
                c.Next();
                c.Value(b, 8, L")}");
                // Alpha is forced to full and each component keeps its low eight bits:
                // rgb(255,128,0) gives 0xFFFF8000, while 256 becomes 0.
                tag->color = 0xFF000000u | (ToInt(r) & 0xFFu) << 16 | (ToInt(g) & 0xFFu) << 8 | (ToInt(b) & 0xFFu);
                tag->value = 1;
            }
            break;
        }
        case eFont::eTag::kScale:
            c.Value(value, 8, L"}");
            tag->scale = ToFloat(value);
            tag->value = 1;
            break;
        default:  // nbsp: an argument changes nothing
            break;
    }
    c.SkipPastBrace();
    return c.p;
}

}  // namespace

const wchar_t* eFont::ParseNextTag(const wchar_t* text, eTag* tag) {
    *tag = eTag();
    if (!text || !*text) return nullptr;
    return ParseTag(text, nullptr, tag);
}

bool eFont::HasTags(const wchar_t* text) {
    eTag tag;
    return ParseNextTag(text, &tag) && tag.kind != eTag::kNone;
}

bool eFont::IsValidNumberFormat(const wchar_t* format) {
    if (!format || !*format) return false;
    // Width and precision are kept within what a 256-character buffer can hold.
    int dots = 0, width = 0, precision = 0;
    // Only digits and one point pass, so the text cannot bring a flag or a conversion of its own
    // into the printf format that AddCode builds.
    for (const wchar_t* p = format; *p; ++p) {
        if (*p == L'.') {
            if (++dots > 1) return false;
        } else if (*p >= L'0' && *p <= L'9') {
            int& v = dots ? precision : width;
            // Capped at 1000, so a long run of digits cannot overflow and is still far above both
            // limits.
            v = mMin(v * 10 + (*p - L'0'), 1000);
        } else {
            return false;
        }
    }
    return width <= 64 && precision <= 20;
}

// --- Entry --------------------------------------------------------------------------------------

void eFont::Print(eDrawContext* dc, const eCamera* camera, eFontDraw& request) const {
    // The printer lives for one call, so no layout state passes from one request to the next. What
    // must survive between measuring and drawing is kept in the request's info.
    ePrinter printer;
    printer.Print(dc, camera, this, &request);
}

void eFont::ePrinter::Print(eDrawContext* dc, const eCamera* camera, const eFont* font, eFontDraw* request) {
    if (font->GetNumPages() == 0) return;
    m_pDC = dc;
    m_pCamera = camera;
    m_pFont = font;
    m_pRequest = request;
    const unsigned int flags = request->flags;
    m_bWrap = (flags & eFontDraw::kWrap) != 0;
    m_bEllipsis = (flags & eFontDraw::kEllipsis) != 0;
    const int origin = request->origin;
    // The origin also aligns lines inside the block: 2, 5 and 8 centre them, 3, 6 and 9 push them
    // right, and the rest start at the left.
    m_bCentred = origin == 2 || origin == 5 || origin == 8;
    m_bRightAligned = origin == 3 || origin == 6 || origin == 9;
    // Layout is done in unscaled units, and sizes given in scaled units are multiplied by this. A
    // zero scale gives zero here and avoids a division by zero.
    m_invScale.Set(request->scale.x != 0.0f ? 1.0f / request->scale.x : 0.0f,
                   request->scale.y != 0.0f ? 1.0f / request->scale.y : 0.0f);
    eFontTextInfo& info = request->info;

    // Measuring ends before anything that needs the context or the camera, so both may be null for
    // it.
    if (flags & eFontDraw::kMeasureOnly) {
        CalcRect();
        info.lineCount = m_nLines;
        info.firstLineHeight = m_lines[0].textHeight;
        float width = 0.0f, height = 0.0f;
        for (int i = 0; i < m_nLines; ++i) {
            width = mMax(width, request->scale.x * m_lines[i].width);
            height += mMax(font->GetLineHeight() * request->scale.y, request->scale.y * m_lines[i].height);
        }
        info.size.Set(width, height);
        // The info holds 16-bit counts, so larger ones are held at 65535 and do not wrap round.
        for (int p = 0; p < kNumPages; ++p) info.quads[p] = static_cast<unsigned short>(mMin(m_quads[p], 0xFFFF));
        return;
    }

    // A single line without wrap or ellipsis is drawn as the caller measured it.
    if (!m_bWrap && !m_bEllipsis && info.lineCount <= 1) {
        // A request that was never measured has zero quads here, so no page is opened and no glyph
        // is drawn.
        m_nLines = info.lineCount;
        m_lines[0].width = info.size.x * m_invScale.x;
        m_lines[0].height = info.size.y * m_invScale.y;
        m_lines[0].textHeight = info.firstLineHeight;
        for (int p = 0; p < kNumPages; ++p) m_quads[p] = info.quads[p];
    } else {
        // The break positions and the ellipsis position are not kept in the info, so a wrapped or
        // shortened text is measured again to find them.
        CalcRect();
    }
    m_bMeasuring = false;

    // Text space: the request's scale, then its transform.
    mOCS scaleFrame = mOCS::Identity();
    // Text lies in the X-Z plane, so the vertical scale goes to Z.
    scaleFrame.basis.X.Scale(request->scale.x);
    scaleFrame.basis.Z.Scale(request->scale.y);
    m_textFrame.Xform(scaleFrame, request->transform);
    // The block size comes from the caller's info even when the lines were just measured again, so
    // the request has to be measured before it is drawn.
    m_blockSize.Set(info.size.x * m_invScale.x, info.size.y * m_invScale.y);
    const eRect rect(request->rect.position.x * m_invScale.x, request->rect.position.y * m_invScale.y,
                     request->rect.size.x * m_invScale.x, request->rect.size.y * m_invScale.y);
    eSprite::CalcAnchoredPos(origin, m_blockSize, rect, &m_start);

    m_nCurLine = 0;
    // Counting starts from zero as it did in measuring. The breaks and the ellipsis are stored as
    // character indices, so both passes must count every character alike.
    m_nCharIndex = 0;
    m_bLineStart = true;
    m_nNextBreak = 0;
    m_fTextHeight = 0.0f;
    m_fPrevSpacing = m_fPrevOverhang = 0.0f;
    m_nSprites = 0;
    m_nTagDepth = 0;
    m_nColor = request->textColor.GetABGR();
    m_fScale = 1.0f;
    m_pen = m_start;
    m_pen.x += AlignX(m_lines[0].width);
    // The pen sits at the bottom of its line and the first line is the topmost: in a block 48 high
    // with a first line of 16, it starts 32 above the block's start.
    m_pen.y += m_blockSize.y - m_lines[0].height;
    m_fLineOffset = LineOffset(m_lines[0]);

    for (int p = 0; p < kNumPages; ++p) {
        m_chunkOpen[p] = false;
        // The chunk is opened for the number of quads measured, so the two passes must agree on
        // which glyphs produce one.
        if (m_quads[p] == 0 || !IsDrawnPage(p) || !font->GetPageMaterial(p).Get()) continue;
        // A page that cannot begin keeps its glyphs laid out but undrawn.
        m_chunkOpen[p] = m_chunks[p].Begin(eVertChunk::kQuads, m_quads[p], 0, eFlatDraw::kVertexFormat, 0);
    }

    if (flags & eFontDraw::kMasked)
        AddMasked(request->text);
    else if (request->text)
        PrintString(request->text, nullptr);

    const eSprite* cursor = request->cursorSprite.Get();
    // The index equals the character count once the text is done, so in "abc" a cursor index of 3
    // puts the cursor behind the last letter.
    if (request->cursorIndex == m_nCharIndex && cursor) PrintSprite(cursor, false);

    for (int p = 0; p < kNumPages; ++p)
        if (m_chunkOpen[p]) m_chunks[p].End();
    // Nothing can be drawn without a context to draw into.
    if (!m_pDC || !m_pCamera) return;
    // The shadow is the same chunks drawn first, moved right and down by the offset, so the text
    // covers it.
    if (flags & eFontDraw::kShadow)
        PrintChunk(mVec2(request->shadowOffset, -request->shadowOffset), request->shadowColor, request->opacity);
    // White, because each vertex already carries its text colour.
    PrintChunk(mVec2(0.0f, 0.0f), eColor(255, 255, 255, 255), request->opacity);
    if (m_nSprites > 0) PrintSprites();
}

// --- Shared steps -------------------------------------------------------------------------------

bool eFont::ePrinter::AddString(const wchar_t* text, const wchar_t* end) {
    // Both passes walk the text here, and inserted numbers and strings come through here again.
    // False means that the layout has ended, and it is passed up through every nested call.
    Cursor c{text, end};
    for (wchar_t ch = c.Peek(); ch; ch = c.Peek()) {
        bool ok = true;
        if (ch == L'\n') {
            ok = AddNewline();
            c.Next();
        } else if (ch == L'\r') {
            // A carriage return takes no space but is counted below, so indices still match the
            // caller's text.
            c.Next();
        } else if (ch == L'{') {
            // The cursor's own pointer is passed by reference; AddCode moves it past the tag, or
            // past the brace alone.
            ok = AddCode(c.p, end);
        } else {
            ok = AddChar(ch, nullptr);
            c.Next();
        }
        ++m_nCharIndex;
        if (!ok) return false;
    }
    return true;
}

bool eFont::ePrinter::AddMasked(const wchar_t* text) {
    if (!text) return true;
    for (const wchar_t* p = text; *p; ++p) {
        // One mask character stands for each character of the source, line breaks and braces
        // included, so markup is not interpreted in masked text.
        const bool ok = AddChar(m_pFont->GetMaskChar(), nullptr);
        ++m_nCharIndex;
        if (!ok) return false;
    }
    return true;
}

bool eFont::ePrinter::AddCode(const wchar_t*& text, const wchar_t* end) {
    eCodeRecurse guard(*this);
    // The '{' alone, as an ordinary character; the rest of the tag follows as text.
    auto literal = [&]() {
        ++text;
        return AddChar(L'{', nullptr);
    };
    // An inserted string may hold tags, even one that names itself; past the depth limit the brace
    // is printed and no further tag is followed.
    if (m_nTagDepth > kMaxTagDepth) return literal();

    eTag tag;
    const wchar_t* after = ParseTag(text, end, &tag);
    const eFontDraw& r = *m_pRequest;
    bool ok = true;
    switch (tag.kind) {
        case eTag::kNumber: {
            // A missing list or an index outside it prints the tag as written, so the mistake is
            // visible in the text. Strings and sprites follow the same rule.
            if (!r.numbers || tag.value < 0 || tag.value >= r.numbers->GetSize()) return literal();
            const float v = (*r.numbers)[tag.value];
            wchar_t digits[cStrW::kSize];
            int written;
            if (tag.format.IsEmpty()) {
                // Without a format the fraction is cut off, not rounded: 2.9 prints as 2. Values
                // that are not finite print as 0, and the test below turns the negative zero left
                // by -0.4 into a plain 0.
                const double whole = cIsFinite(v) ? std::trunc(static_cast<double>(v)) : 0.0;
                written = std::swprintf(digits, cStrW::kSize, L"%.0f", whole == 0.0 ? 0.0 : whole);
            } else {
                wchar_t format[cStrW::kSize + 2];
                // The tag's format goes between '%' and 'f', so "5.2" becomes "%5.2f".
                std::swprintf(format, cStrW::kSize + 2, L"%%%lsf", tag.format.Get());
                written = std::swprintf(digits, cStrW::kSize, format, static_cast<double>(v));
            }
            // A conversion that does not fit the buffer is not printed as a number.
            if (written < 0) return literal();
            ok = AddString(digits, nullptr);
            break;
        }
        case eTag::kString: {
            if (!r.strings || tag.value < 0 || tag.value >= r.strings->GetSize()) return literal();
            const cArray<wchar_t>& s = (*r.strings)[tag.value];
            // The end is given by the array's size, so the string needs no terminator; an empty
            // array adds nothing.
            if (s.GetSize() > 0) ok = AddString(&s[0], &s[0] + s.GetSize());
            break;
        }
        case eTag::kSprite: {
            if (!r.sprites || tag.value < 0 || tag.value >= r.sprites->GetSize()) return literal();
            // An empty sprite handle takes no space but still counts as one character, in both
            // passes.
            if (const eSprite* sprite = (*r.sprites)[tag.value].Get()) ok = AddChar(0, sprite);
            ++m_nCharIndex;
            break;
        }
        case eTag::kNbsp:
            ok = AddChar(kNbsp, nullptr);
            ++m_nCharIndex;
            break;
        case eTag::kColor:
            // Colour does not affect the layout, so measuring leaves it alone; the scale below
            // changes sizes and applies to both passes.
            if (!m_bMeasuring) {
                eColor colour = r.textColor;
                if (tag.value) colour.SetARGB(tag.color);
                m_nColor = colour.GetABGR();
            }
            break;
        case eTag::kScale:
            m_fScale = tag.value ? tag.scale : 1.0f;
            break;
        default:
            return literal();
    }
    text = after;
    // The string step counts one for the '{'; the tag's own characters do not count.
    --m_nCharIndex;
    return ok;
}

bool eFont::ePrinter::IsDrawnPage(int page) const {
    // A page byte beyond the font's pages is treated like a page above 3.
    return page >= 0 && page < kNumPages && page < m_pFont->GetNumPages();
}

void eFont::ePrinter::CountQuad(int page) {
    if (IsDrawnPage(page)) ++m_quads[page];
}

float eFont::ePrinter::AlignX(float lineWidth) const {
    // In a block 100 wide, a line of 60 starts at 20 when centred and at 40 when right-aligned.
    if (m_bCentred) return (m_blockSize.x - lineWidth) / 2.0f;
    if (m_bRightAligned) return m_blockSize.x - lineWidth;
    return 0.0f;
}

float eFont::ePrinter::LineOffset(const eLine& line) const {
    // A sprite can make a line taller than its text: with a line of 32 and text of 16, the glyphs
    // are raised by 8 to the middle.
    return line.height > line.textHeight ? (line.height - line.textHeight) / 2.0f : 0.0f;
}

// --- Measuring ----------------------------------------------------------------------------------

bool eFont::ePrinter::CalcRectAddString(const wchar_t* text, const wchar_t* end) {
    m_bMeasuring = true;
    return AddString(text, end);
}

bool eFont::ePrinter::CalcRectAddCode(const wchar_t*& text, const wchar_t* end) {
    m_bMeasuring = true;
    return AddCode(text, end);
}

void eFont::ePrinter::CalcRect() {
    m_bMeasuring = true;
    for (int& q : m_quads) q = 0;
    m_nLines = 0;
    m_nBreaks = 0;
    const wchar_t* text = m_pRequest->text;
    if (!text || !*text) {
        // An empty text still has one line, of no width and the font's line height, so a cursor
        // has a place to stand.
        CalcRectAddLine(mVec2(0.0f, 0.0f), 0.0f, 0.0f, 0.0f);
        return;
    }
    m_nWrapIndex = -1;
    m_nEllipsisIndex = -1;
    m_wordSize.Set(0.0f, 0.0f);
    m_bWordStarted = false;
    m_lineAtWrap.Set(0.0f, 0.0f);
    m_fWrapTextHeight = m_fWrapSpacing = m_fWrapOverhang = 0.0f;
    m_fPrevSpacing = m_fPrevOverhang = 0.0f;
    m_fTextHeight = 0.0f;
    // The limit is given in scaled units and the pen moves in unscaled ones: 200 at scale 2 leaves
    // 100 for the line.
    m_fMaxWidth = m_pRequest->scale.x != 0.0f ? m_pRequest->maxWidth / m_pRequest->scale.x : m_pRequest->maxWidth;
    m_bLineStart = true;
    m_nCharIndex = 0;
    m_pen.Set(0.0f, 0.0f);
    m_fScale = 1.0f;
    m_nTagDepth = 0;
    m_pEllipsis = nullptr;
    m_fEllipsisWidth = 0.0f;
    if (m_bEllipsis) {
        // Three dots take two advances and the last dot's width, with a left spacing before each
        // and a right spacing between them. With width 2, advance 3, left 1 and right 0 that is
        // 11.
        m_pEllipsis = m_pFont->GetKern(L'.');
        if (const eFontCharKern* e = m_pEllipsis)
            m_fEllipsisWidth = static_cast<float>(e->width + 2 * e->advance + 3 * e->leftSpacing + 2 * e->rightSpacing);
    }
    if (m_pRequest->flags & eFontDraw::kMasked)
        AddMasked(text);
    else
        AddString(text, nullptr);
    // The last line has no break to close it, so it is added here, also when the text was cut
    // short.
    CalcRectAddLine(m_pen, m_fTextHeight, m_fPrevSpacing, m_fPrevOverhang);
}

void eFont::ePrinter::SaveWrapPoint() {
    // Called before the current character is added, so the saved size covers the line up to that
    // character and leaves it out.
    m_nWrapIndex = m_nCharIndex;
    m_lineAtWrap = m_pen;
    m_fWrapTextHeight = m_fTextHeight;
    m_fWrapSpacing = m_fPrevSpacing;
    m_fWrapOverhang = m_fPrevOverhang;
}

bool eFont::ePrinter::CalcRectAddChar(wchar_t c, const eSprite* sprite) {
    const float s = m_fScale;
    const bool blank = !sprite && (c == L' ' || c == L'\t');
    float advance, width, height, left = 0.0f, right = 0.0f;
    int page = -1;
    if (sprite) {
        const mVec2& size = sprite->GetSize();
        const mVec2& offset = sprite->GetOffset();
        // The box also covers the sprite's offset in either direction: size 20 with offset -4
        // takes 24.
        advance = width = size.x * s + std::fabs(offset.x * s);
        height = size.y * s + std::fabs(offset.y * s);
    } else {
        const eFontCharKern* kern = m_pFont->GetKern(c == kNbsp ? L' ' : c);
        // With neither a glyph nor a fallback the character takes no room, and the drawing pass
        // skips it in the same way.
        if (!kern) return true;
        left = kern->leftSpacing * s;
        advance = kern->advance * s;
        right = kern->rightSpacing * s;
        width = kern->width * s;
        height = m_pFont->GetLineHeight() * s;
        // A non-breaking space keeps page -1, so no quad is counted for it; the drawing pass emits
        // none either.
        if (c != kNbsp) page = kern->page;
        // Sprites do not raise the text height, so a line can tell how far it has grown beyond its
        // text.
        m_fTextHeight = mMax(m_fTextHeight, height);
    }

    if (blank) {
        SaveWrapPoint();
        m_wordSize.Set(0.0f, 0.0f);
        m_bWordStarted = false;
    } else if (m_nWrapIndex >= 0) {
        // The word since the last blank is measured as if it began a line, so its first character
        // brings no spacing. It includes the current character, ready to become the new line's
        // pen.
        m_wordSize.x += m_bWordStarted ? m_fPrevSpacing + left + advance : advance;
        m_wordSize.y = mMax(m_wordSize.y, height);
        m_bWordStarted = true;
    }

    const bool lineStart = m_bLineStart;
    const float spacing = lineStart ? 0.0f : m_fPrevSpacing + left;
    const float increment = advance + spacing;
    m_bLineStart = false;

    if (m_bWrap && !blank) {
        // Example with a limit of 60 and advances of 10: in "aaa bbb" the last b would reach 70,
        // so the line ends at the blank with width 30 and the pen becomes 30, the whole second
        // word.
        if (m_pen.x + increment > m_fMaxWidth) {
            bool broke = true;
            if (m_nWrapIndex >= 0) {
                // The word after the last blank moves down whole.
                m_pen = m_wordSize;
            } else if (m_pen.x > 0.0f) {
                // No blank to go back to, so the line breaks in front of this character, which
                // opens the next line.
                SaveWrapPoint();
                m_pen.Set(advance, height);
            } else {
                // Alone on its line: the character overflows it.
                m_pen.x += advance;
                m_pen.y = mMax(m_pen.y, height);
                broke = false;
            }
            if (broke) {
                m_breaks[m_nBreaks++] = m_nWrapIndex;
                // The blank has been used up; until another one comes, a further overflow breaks
                // inside the word.
                m_nWrapIndex = -1;
                if (m_nBreaks >= kMaxBreaks) return false;
                if (!CalcRectAddLine(m_lineAtWrap, m_fWrapTextHeight, m_fWrapSpacing, m_fWrapOverhang) ||
                    m_nLines >= kMaxLines)
                    return false;
            }
        } else {
            m_pen.x += increment;
            m_pen.y = mMax(m_pen.y, height);
        }
    } else if (m_bEllipsis && m_pen.x + increment + m_fEllipsisWidth > m_fMaxWidth) {
        // Room for the dots is kept free at each step, so the character that would eat into it is
        // replaced by them and the text ends there.
        m_nEllipsisIndex = m_nCharIndex;
        m_pen.x += m_fPrevSpacing + m_fEllipsisWidth;
        m_pen.y = mMax(m_pen.y, m_pFont->GetLineHeight());
        if (m_pEllipsis)
            for (int i = 0; i < 3; ++i) CountQuad(m_pEllipsis->page);
        // A line's first glyph has no left spacing, so the dots are that much narrower when
        // nothing stands before them.
        if (lineStart && m_pEllipsis) m_pen.x -= m_pEllipsis->leftSpacing;
        m_fPrevSpacing = m_fPrevOverhang = 0.0f;
        return false;
    } else {
        m_pen.x += increment;
        m_pen.y = mMax(m_pen.y, height);
    }

    m_fPrevSpacing = right;
    // What the glyph reaches beyond its advance and spacing matters only if it ends the line. With
    // width 10, advance 8 and spacing 1 it is 1.
    m_fPrevOverhang = width - (advance + right);
    if (!blank) CountQuad(page);
    return true;
}

bool eFont::ePrinter::CalcRectAddNewline() {
    // The line ends at its last blank when it had one since the last break.
    const bool ok = m_nWrapIndex >= 0
                        ? CalcRectAddLine(m_lineAtWrap, m_fWrapTextHeight, m_fWrapSpacing, m_fWrapOverhang)
                        : CalcRectAddLine(m_pen, m_fTextHeight, m_fPrevSpacing, m_fPrevOverhang);
    // Also false when the line just added was the last there is room for, which ends the text.
    if (!ok || m_nLines >= kMaxLines) return false;
    m_bLineStart = true;
    m_nWrapIndex = -1;
    m_fPrevSpacing = m_fPrevOverhang = 0.0f;
    m_pen.Set(0.0f, 0.0f);
    m_fTextHeight = 0.0f;
    m_wordSize.Set(0.0f, 0.0f);
    m_bWordStarted = false;
    m_lineAtWrap.Set(0.0f, 0.0f);
    return true;
}

bool eFont::ePrinter::CalcRectAddLine(const mVec2& size, float textHeight, float spacing, float overhang) {
    if (m_nLines >= kMaxLines) return false;
    eLine& line = m_lines[m_nLines++];
    // The pen stops at the last advance, so a positive spacing and overhang are added to cover the
    // last glyph's full width. Negative ones are ignored and cannot cut it.
    line.width = size.x + (spacing > 0.0f ? spacing : 0.0f) + (overhang > 0.0f ? overhang : 0.0f);
    // Blanks may run past the limit because they do not cause a break, so a wrapped line is held
    // to the limit here.
    if (m_bWrap && m_fMaxWidth > 0.0f) line.width = mMin(line.width, m_fMaxWidth);
    // A line with nothing on it still takes up the font's line height.
    line.height = size.y != 0.0f ? size.y : m_pFont->GetLineHeight();
    line.textHeight = textHeight;
    return true;
}

// --- Drawing ------------------------------------------------------------------------------------

bool eFont::ePrinter::PrintString(const wchar_t* text, const wchar_t* end) {
    m_bMeasuring = false;
    return AddString(text, end);
}

bool eFont::ePrinter::PrintCode(const wchar_t*& text, const wchar_t* end) {
    m_bMeasuring = false;
    return AddCode(text, end);
}

bool eFont::ePrinter::PrintChar(wchar_t c, const eSprite* sprite) {
    const eFontDraw& r = *m_pRequest;
    // The cursor goes under the character it stands before and does not advance the pen, so the
    // text keeps its place.
    if (m_nCharIndex == r.cursorIndex)
        if (const eSprite* cursor = r.cursorSprite.Get()) PrintSprite(cursor, false);

    const bool blank = !sprite && (c == L' ' || c == L'\t');
    // The breaks were stored in text order, so comparing with the next one is enough.
    if (m_bWrap && m_nNextBreak < m_nBreaks && m_nCharIndex == m_breaks[m_nNextBreak]) {
        // Measuring gave up at this same break, so there is no measured line to continue on.
        if (++m_nNextBreak >= kMaxBreaks) return false;
        if (!PrintNewLine()) return false;
        // The blank a line was wrapped at is not drawn.
        if (blank) return true;
    } else if (m_bEllipsis && m_nCharIndex == m_nEllipsisIndex) {
        // The dots go straight to the glyph version, past the index tests above, and returning
        // false drops the rest of the text.
        if (m_pEllipsis)
            for (int i = 0; i < 3; ++i, ++m_nCharIndex) PrintChar(m_pEllipsis, true);
        return false;
    }

    if (sprite) return PrintSprite(sprite, true);
    const eFontCharKern* kern = m_pFont->GetKern(c == kNbsp ? L' ' : c);
    if (!kern) return true;
    // Blanks and the non-breaking space move the pen without a quad, matching what measuring
    // counted.
    return PrintChar(kern, !(blank || c == 0 || c == kNbsp));
}

bool eFont::ePrinter::PrintChar(const eFontCharKern* kern, bool emit) {
    const float s = m_fScale;
    // Spacing belongs between glyphs, so the first one on a line starts exactly at the pen.
    const float x = m_pen.x + (m_bLineStart ? 0.0f : m_fPrevSpacing + kern->leftSpacing * s);
    m_bLineStart = false;
    const float y = m_pen.y + (m_pFont->GetBaselineShift() + kern->yOffset) * s + m_fLineOffset;
    m_fPrevSpacing = kern->rightSpacing * s;
    m_fPrevOverhang = (kern->width - kern->advance - kern->rightSpacing) * s;

    const int page = kern->page;
    // A glyph on a page that is not open still moves the pen below, so the rest of the line stays
    // where it was measured.
    if (emit && IsDrawnPage(page) && m_chunkOpen[page]) {
        const ePageInfo& info = m_pFont->GetPageInfo(page);
        const float left = x - info.margin.x, right = x + kern->width * s + info.margin.x;
        const float bottom = y - info.margin.y, top = y + kern->height * s + info.margin.y;
        const float uLeft = kern->x * info.texelScale.x, uRight = (kern->x + kern->width) * info.texelScale.x;
        // Rows count down from the top of the page, so the upper edge has the smaller coordinate:
        // row 32 and height 16 on a 256 texel page give 0.125 at the top and 0.1875 at the bottom.
        const float vTop = kern->y * info.texelScale.y, vBottom = (kern->y + kern->height) * info.texelScale.y;
        // The corners run from bottom left to bottom right, top right and top left.
        const float xs[4] = {left, right, right, left};
        const float ys[4] = {bottom, bottom, top, top};
        const float us[4] = {uLeft, uRight, uRight, uLeft};
        const float vs[4] = {vBottom, vBottom, vTop, vTop};
        eVertChunk& chunk = m_chunks[page];
        for (int i = 0; i < 4; ++i) {
            chunk.AddPosition(mVec3(xs[i], 0.0f, ys[i]));
            chunk.AddColor(m_nColor);
            chunk.AddTexCoord(mVec2(us[i], vs[i]));
        }
    }
    m_pen.x = x + kern->advance * s;
    return true;
}

bool eFont::ePrinter::PrintSprite(const eSprite* sprite, bool advance) {
    mVec2 p = m_pen;
    if (!m_bLineStart) p.x += m_fPrevSpacing;
    m_bLineStart = false;
    // A cursor leaves the pending spacing as it was, because the next glyph still has to apply it.
    if (advance) m_fPrevSpacing = m_fPrevOverhang = 0.0f;
    const float s = m_fScale;
    const mVec2 size(sprite->GetSize().x * s, sprite->GetSize().y * s);
    const mVec2 offset(sprite->GetOffset().x * s, sprite->GetOffset().y * s);
    const float width = size.x + std::fabs(offset.x);
    const float height = size.y + std::fabs(offset.y);
    // Sprites are queued because they are drawn after the glyph chunks. With the queue full the
    // sprite is left out, but the pen still moves on.
    if (m_nSprites < kMaxSprites) {
        eQueuedSprite& q = m_sprites[m_nSprites++];
        q.sprite = sprite;
        q.size = size;
        const float lineHeight = m_nCurLine < kMaxLines ? m_lines[m_nCurLine].height : 0.0f;
        // The middle of the sprite's box, centred in the line when that is taller. Without an
        // offset, a sprite of 20 by 16 at pen x 40 in a line of 32 lies at x 50 and 16 above the
        // pen.
        q.position.Set(p.x + width / 2.0f - sprite->GetOffset().x + offset.x / 2.0f,
                       p.y + mMax(lineHeight, height) / 2.0f - sprite->GetOffset().y + offset.y / 2.0f);
    }
    if (advance) m_pen.x = p.x + width;
    return true;
}

bool eFont::ePrinter::PrintNewLine() {
    if (++m_nCurLine >= kMaxLines) return false;
    const eLine& line = m_lines[m_nCurLine];
    m_bLineStart = true;
    // The pen marks the bottom of a line, so it drops by the height of the line it enters, not of
    // the one it leaves.
    m_pen.y -= line.height;
    m_fLineOffset = LineOffset(line);
    // Each line is aligned by its own width, so the pen returns to the block's start and not to
    // the previous line's.
    m_pen.x = m_start.x + AlignX(line.width);
    m_fPrevSpacing = m_fPrevOverhang = 0.0f;
    return true;
}

void eFont::ePrinter::PrintChunk(const mVec2& offset, const eColor& colour, float opacity) {
    mOCS frame = m_textFrame;
    if (offset.x != 0.0f || offset.y != 0.0f) {
        const mOCS shift(mVec3(offset.x, 0.0f, offset.y), mOCS::Identity().basis);
        // The shift is applied in text space, before the text frame, so the shadow's distance
        // scales and turns with the text.
        frame.Xform(shift, m_textFrame);
    }
    for (int p = 0; p < kNumPages; ++p) {
        if (!m_chunkOpen[p]) continue;
        eFlatDraw state(*m_pDC, *m_pCamera, m_pFont->GetPageMaterial(p).Get());
        // A page whose material has no template is passed over, and the others are still drawn.
        if (!state.IsValid()) continue;
        // The instance value is set explicitly, because Apply would otherwise leave the one from
        // an earlier draw in place.
        const mVec4 none(0.0f, 0.0f, 0.0f, 0.0f);
        state.Apply(frame, opacity, colour, &none);
        m_chunks[p].Draw(*m_pDC);
    }
}

void eFont::ePrinter::PrintSprites() {
    for (int i = 0; i < m_nSprites; ++i) {
        eSprite::eOverrideDrawInfo info;
        // The queued size already contains the scale that was in force where the sprite stood in
        // the text, so it replaces the sprite's own.
        info.size = m_sprites[i].size;
        info.position = m_sprites[i].position;
        m_sprites[i].sprite->Draw(*m_pDC, *m_pCamera, m_textFrame, m_pRequest->opacity,
                                  eSprite::kDrawOverrideSize | eSprite::kDrawAddPosition, &info);
    }
}
