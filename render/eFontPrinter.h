// The text printer: lays out and draws one print request with one font in two
// passes over the same text. The measuring pass breaks the text into lines
// (explicit breaks, word wrapping, an ellipsis at the width limit) and counts the
// glyph quads of each page; the drawing pass places every glyph into one vertex chunk
// per page, queues inline sprites, then draws the chunks (a shadow copy first) and
// the sprites. It lives on the stack for one eFont::Print and allocates nothing.
//
// Text space: x to the right, y up, one unit one texel of the pages; quads lie in the
// plane y = 0 of the text-to-world frame, text y on its z. Lines run downward.
#pragma once
#include "platform/eVertChunk.h"
#include "render/eFont.h"

class eFont::ePrinter {
public:
    static constexpr int kMaxLines = 128;
    static constexpr int kMaxBreaks = 1024;
    static constexpr int kMaxSprites = 128;
    static constexpr int kNumPages = eFontTextInfo::kNumPages;
    // Tags expand in the text and in one level of inserted text.
    static constexpr int kMaxTagDepth = 2;
    static constexpr wchar_t kNbsp = 0xA0;

    struct eLine {
        float width = 0.0f;
        float height = 0.0f;
        float textHeight = 0.0f;
    };
    struct eQueuedSprite {
        const eSprite* sprite = nullptr;
        mVec2 size{0.0f, 0.0f};
        mVec2 position{0.0f, 0.0f};
    };

    // Counts one level of tag expansion for its lifetime.
    class eCodeRecurse {
    public:
        explicit eCodeRecurse(ePrinter& printer) : m_printer(printer) { ++printer.m_nTagDepth; }
        ~eCodeRecurse() { --m_printer.m_nTagDepth; }
        eCodeRecurse(const eCodeRecurse&) = delete;
        eCodeRecurse& operator=(const eCodeRecurse&) = delete;

    private:
        ePrinter& m_printer;
    };

    ePrinter() = default;
    ePrinter(const ePrinter&) = delete;
    ePrinter& operator=(const ePrinter&) = delete;

    // Measures (measure-only flag: the draw context and camera may be null) or
    // draws the request.
    void Print(eDrawContext* dc, const eCamera* camera, const eFont* font, eFontDraw* request);

    // What the last pass laid out.
    int GetNumLines() const { return m_nLines; }
    const eLine& GetLine(int i) const { return m_lines[i]; }
    int GetNumBreaks() const { return m_nBreaks; }
    int GetBreak(int i) const { return m_breaks[i]; }
    int GetEllipsisIndex() const { return m_nEllipsisIndex; }
    int GetQuads(int page) const { return m_quads[page]; }
    int GetCharIndex() const { return m_nCharIndex; }
    int GetNumSprites() const { return m_nSprites; }
    const eQueuedSprite& GetSprite(int i) const { return m_sprites[i]; }
    const mOCS& GetTextFrame() const { return m_textFrame; }
    // A page's chunk, open when it began.
    const eVertChunk& GetChunk(int page) const { return m_chunks[page]; }
    bool IsChunkOpen(int page) const { return m_chunkOpen[page]; }

    // The measuring pass.
    void CalcRect();
    bool CalcRectAddString(const wchar_t* text, const wchar_t* end);
    bool CalcRectAddCode(const wchar_t*& text, const wchar_t* end);
    bool CalcRectAddChar(wchar_t c, const eSprite* sprite);
    bool CalcRectAddNewline();
    bool CalcRectAddLine(const mVec2& size, float textHeight, float spacing, float overhang);

    // The drawing pass.
    bool PrintString(const wchar_t* text, const wchar_t* end);
    bool PrintCode(const wchar_t*& text, const wchar_t* end);
    bool PrintChar(wchar_t c, const eSprite* sprite);
    bool PrintChar(const eFontCharKern* kern, bool emit);
    bool PrintSprite(const eSprite* sprite, bool advance);
    bool PrintNewLine();
    void PrintChunk(const mVec2& offset, const eColor& colour, float opacity);
    void PrintSprites();

private:
    // The string and tag steps, shared by both passes. `end` bounds text that need
    // not be terminated (inserted strings); null for terminated text.
    bool AddString(const wchar_t* text, const wchar_t* end);
    bool AddCode(const wchar_t*& text, const wchar_t* end);
    bool AddChar(wchar_t c, const eSprite* sprite) {
        return m_bMeasuring ? CalcRectAddChar(c, sprite) : PrintChar(c, sprite);
    }
    bool AddNewline() { return m_bMeasuring ? CalcRectAddNewline() : PrintNewLine(); }
    // The masked text: the mask character for each character.
    bool AddMasked(const wchar_t* text);
    // Counts a quad on a page that is drawn (0 to 3 and below the page count).
    void CountQuad(int page);
    bool IsDrawnPage(int page) const;
    // Centring or right alignment of a line of that width inside the block.
    float AlignX(float lineWidth) const;
    float LineOffset(const eLine& line) const;
    // Remembers the line as it stands at a wrap point.
    void SaveWrapPoint();

    eDrawContext* m_pDC = nullptr;
    const eCamera* m_pCamera = nullptr;
    const eFont* m_pFont = nullptr;
    eFontDraw* m_pRequest = nullptr;
    mOCS m_textFrame;
    bool m_bCentred = false;
    bool m_bRightAligned = false;
    bool m_bLineStart = true;
    bool m_bMeasuring = false;
    int m_nCharIndex = 0;
    float m_fMaxWidth = 0.0f;
    float m_fTextHeight = 0.0f;
    float m_fLineOffset = 0.0f;
    mVec2 m_blockSize{0.0f, 0.0f};
    mVec2 m_invScale{1.0f, 1.0f};
    int m_nTagDepth = 0;
    eLine m_lines[kMaxLines];
    int m_nCurLine = 0;
    int m_nLines = 0;
    int m_breaks[kMaxBreaks] = {};
    bool m_bWrap = false;
    bool m_bEllipsis = false;
    // The last blank or forced break of the line, and the line as it stood there.
    int m_nWrapIndex = -1;
    mVec2 m_wordSize{0.0f, 0.0f};
    bool m_bWordStarted = false;
    mVec2 m_lineAtWrap{0.0f, 0.0f};
    float m_fWrapTextHeight = 0.0f;
    float m_fWrapSpacing = 0.0f;
    float m_fWrapOverhang = 0.0f;
    float m_fPrevSpacing = 0.0f;
    float m_fPrevOverhang = 0.0f;
    int m_nNextBreak = 0;
    int m_nBreaks = 0;
    const eFontCharKern* m_pEllipsis = nullptr;
    float m_fEllipsisWidth = 0.0f;
    int m_nEllipsisIndex = -1;
    mVec2 m_start{0.0f, 0.0f};
    mVec2 m_pen{0.0f, 0.0f};
    unsigned int m_nColor = 0xFFFFFFFFu;
    float m_fScale = 1.0f;
    int m_quads[kNumPages] = {};
    eVertChunk m_chunks[kNumPages];
    bool m_chunkOpen[kNumPages] = {};
    int m_nSprites = 0;
    eQueuedSprite m_sprites[kMaxSprites];
};
