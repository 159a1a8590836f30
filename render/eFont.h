// Bitmap fonts: one material per texture page and a sorted table of glyph records,
// the request a caller fills to print or measure a text (eFontDraw) and the
// measurement it gets back (eFontTextInfo). The printer and its markup live in
// render/eFontPrinter.h.
#pragma once
#include <cstdint>

#include "core/cArray.h"
#include "core/cFileSystem.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "core/cStrW.h"
#include "math/eColor.h"
#include "math/mOCS.h"
#include "math/mVec.h"
#include "math/eRect.h"

class cReadBlock;
class eCamera;
class eDrawContext;
class eMaterial;
class eSprite;

// One glyph: where it lies on its page and how it moves the pen. Metrics are in
// font units, which are texels.
struct eFontCharKern {
    // Bytes of a record in a font file.
    static constexpr unsigned int kStoredSize = 13;

    wchar_t character = 0;  // the 16-bit sort key
    unsigned short x = 0;   // the cell's texel column
    unsigned short y = 0;   // the cell's texel row, counted down from the top
    unsigned char width = 0;
    unsigned char height = 0;
    signed char yOffset = 0;       // added to the pen's y
    signed char leftSpacing = 0;   // before the glyph unless it starts a line
    unsigned char advance = 0;     // the pen's move after the glyph
    signed char rightSpacing = 0;  // before the next glyph of the line
    unsigned char page = 0;

    void Read(cReadBlock& block);
};

// The measurement of a text, kept by the caller between the measuring and the
// drawing print.
struct eFontTextInfo {
    static constexpr int kNumPages = 4;

    int lineCount = 0;
    mVec2 size{0.0f, 0.0f};        // scaled width and height of the block
    float firstLineHeight = 0.0f;  // unscaled text height of line 0
    unsigned short quads[kNumPages] = {};  // glyph quads of pages 0 to 3
};

// One print request.
struct eFontDraw {
    enum eFlags : unsigned int {
        kWrap = 0x1,
        kUnused = 0x2,
        kShadow = 0x4,
        kEllipsis = 0x8,
        kMeasureOnly = 0x10,
        kMasked = 0x20,
    };

    eFontDraw();

    unsigned int flags = 0;
    const wchar_t* text = nullptr;  // not owned
    int origin = 7;                 // an eSprite::eOrigin
    eColor textColor;
    eColor shadowColor;
    float maxWidth = 2048.0f;
    const cArray<float>* numbers = nullptr;
    const cArray<cArray<wchar_t>>* strings = nullptr;
    const cArray<cHandleT<eSprite>>* sprites = nullptr;
    int cursorIndex = -1;
    cHandleT<eSprite> cursorSprite;
    eRect rect;
    eFontTextInfo info;
    mOCS transform;
    float opacity = 1.0f;
    mVec2 scale{1.0f, 1.0f};
    float shadowOffset = 1.0f;
};

class eFont : public cObject {
    cDECLARE_TYPE(eFont)

    static constexpr unsigned int kVersion = 11;
    static constexpr unsigned int kMinVersion = 10;

    // Derived by Reset from a page's material.
    struct ePageInfo {
        mVec2 texelScale{0.0f, 0.0f};  // 1 / the page texture's size
        mVec2 halfTexel{0.0f, 0.0f};   // kept; nothing reads it
        mVec2 margin{0.0f, 0.0f};      // how far a glyph quad reaches past its cell
    };

    // One parsed tag of the markup.
    struct eTag {
        enum eKind : int { kNone = 0, kNumber, kString, kSprite, kNbsp, kColor, kScale };

        int kind = kNone;
        int value = 0;  // the argument index, or 1 when a colour or scale was given
        cStrW format;   // a number's format
        unsigned int color = 0;
        float scale = 0.0f;
    };

    class ePrinter;

    explicit eFont(cBase* owner);
    ~eFont() override;
    void AssignCopy(const cBase* source) override;
    // Versions 10 and 11; any other skips the block and the font stays unloaded.
    bool Read(cFile& file, cMemPool* pool) override;
    // The page infos, one per page material, from each page's diffuse map.
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // "LocalizedText/<name>.txt" for each text-file name.
    void GetExternalDependencies(cVector<cFilename>& files) const override;

    // The glyph of a character, else the fallback character's, else null.
    const eFontCharKern* GetKern(wchar_t c) const;
    // Prints or measures the request (see eFont::ePrinter); nothing for a font
    // without pages.
    void Print(eDrawContext* dc, const eCamera* camera, eFontDraw& request) const;

    // The markup (render/eFontPrinter.cpp).
    // The position after the next tag of the text, with the tag filled in; null for
    // a null or empty text, the text's end (kind 0) when it holds no '{'.
    static const wchar_t* ParseNextTag(const wchar_t* text, eTag* tag);
    // Whether the first '{' of the text starts a tag of a known kind.
    static bool HasTags(const wchar_t* text);
    // Digits and at most one '.', a width up to 64 and a precision up to 20.
    static bool IsValidNumberFormat(const wchar_t* format);

    int GetNumPages() const { return m_pageMaterials.GetSize(); }
    const cHandleT<eMaterial>& GetPageMaterial(int i) const { return m_pageMaterials[i]; }
    const ePageInfo& GetPageInfo(int i) const { return m_pageInfos[i]; }
    int GetNumGlyphs() const { return m_glyphs.GetSize(); }
    const eFontCharKern& GetGlyph(int i) const { return m_glyphs[i]; }
    float GetLineHeight() const { return m_fLineHeight; }
    float GetBaselineShift() const { return m_fBaselineShift; }
    wchar_t GetFallbackChar() const { return m_fallbackChar; }
    wchar_t GetMaskChar() const { return m_maskChar; }
    unsigned int GetExtraWord() const { return m_nExtraWord; }
    unsigned int GetExtraWord2() const { return m_nExtraWord2; }
    float GetExtraFloat(int i) const { return m_fExtraFloats[i]; }  // 1 to 4 at 0 to 3
    const cArray<cFilename>& GetTextFileNames() const { return m_textFiles; }
    const cArray<unsigned char>& GetExtraBytes() const { return m_extraBytes; }

    // For fonts made in code (tools and tests).
    void SetPageMaterials(const cArray<cHandleT<eMaterial>>& pages) { m_pageMaterials = pages; }
    void SetGlyphs(const cArray<eFontCharKern>& glyphs) { m_glyphs = glyphs; }
    void SetLineHeight(float h) { m_fLineHeight = h; }
    void SetBaselineShift(float s) { m_fBaselineShift = s; }
    void SetFallbackChar(wchar_t c) { m_fallbackChar = c; }
    void SetMaskChar(wchar_t c) { m_maskChar = c; }

private:
    const eFontCharKern* Find(wchar_t c) const;

    unsigned int m_nExtraWord = 0;
    cArray<cHandleT<eMaterial>> m_pageMaterials;
    float m_fLineHeight = 16.0f;
    float m_fBaselineShift = 0.0f;
    cArray<eFontCharKern> m_glyphs;
    cArray<ePageInfo> m_pageInfos;
    wchar_t m_fallbackChar = L'*';
    wchar_t m_maskChar = L'*';
    unsigned int m_nExtraWord2 = 3;
    // Extra float 1 (16.0) and the version-11 floats 2 to 4.
    float m_fExtraFloats[4] = {16.0f, 1.0f, 0.0f, 0.0f};
    cArray<cFilename> m_textFiles;
    cArray<unsigned char> m_extraBytes;
};

class eFontGroup : public cGroupT<eFont> {
    cDECLARE_TYPE(eFontGroup)

    explicit eFontGroup(cBase* owner) : cGroupT<eFont>(owner) {}
};
