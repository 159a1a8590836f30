// Font styles: candidate fonts with a scale each, the five colours of a text widget
// and the shadow setting.
#pragma once
#include "core/cArray.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "math/eColor.h"

class eFont;

class eFontStyle : public cObject {
    cDECLARE_TYPE(eFontStyle)

    enum eFontColor : int {
        kColorNormal = 0,
        kColorDisabled = 1,
        kColorHighlight = 2,
        kColorSelected = 3,
        kColorShadow = 4,
        kNumColors = 5,
    };
    enum : unsigned int { kFlagShadow = 0x1 };

    explicit eFontStyle(cBase* owner);
    ~eFontStyle() override;
    void AssignCopy(const cBase* source) override;
    // Version 1 only. Colours beyond the five slots are read and dropped.
    bool Read(cFile& file, cMemPool* pool) override;
    // One scale per font; a scale of 0 or below becomes 1.
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    bool IsShadow() const { return (m_nFlags & kFlagShadow) != 0; }
    unsigned int GetFlags() const { return m_nFlags; }
    int GetNumFonts() const { return m_fonts.GetSize(); }
    const cHandleT<eFont>& GetFont(int i) const { return m_fonts[i]; }
    const cArray<float>& GetFontScales() const { return m_fontScales; }
    const eColor& GetColor(int i) const { return m_colors[i]; }
    float GetShadowOffset() const { return m_fShadowOffset; }

private:
    unsigned int m_nFlags = 0;
    cArray<cHandleT<eFont>> m_fonts;
    cArray<float> m_fontScales;
    eColor m_colors[kNumColors];
    float m_fShadowOffset = 2.0f;
};

class eFontStyleGroup : public cGroupT<eFontStyle> {
    cDECLARE_TYPE(eFontStyleGroup)

    explicit eFontStyleGroup(cBase* owner) : cGroupT<eFontStyle>(owner) {}
};
