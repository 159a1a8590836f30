// The live text box: its text comes from a string reference, or from a buffer of its
// own once its data give it one; numbered parameters, parameter strings and inline
// sprites feed its markup. It measures its text with the style's fonts to size
// itself and prints it, coloured by its state, from a copy made for drawing.
#pragma once
#include "core/cArray.h"
#include "render/eFont.h"
#include "render/eFontStyle.h"
#include "script/gcStringTable.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcUITextBox.h"

class gcStringValue;

class gcUITextBoxInstance : public gcUIWidgetInstance {
    cDECLARE_TYPE(gcUITextBoxInstance)

    enum gcTextFlags : unsigned short {
        kPassword = 0x1,
        kHasTags = 0x2,  // the current text holds markup
    };
    static constexpr int kNumColors = eFontStyle::kNumColors;
    // Room for a string value's text.
    static constexpr int kValueTextSize = 4096;

    // What drawing reads of the text: written only by OnUpdateState.
    struct gcDrawState {
        unsigned short textFlags = 0;
        unsigned char fontIndex = 0;
        cHandleT<eFontStyle> fontStyle;
        gcStringHandle text;
        cArray<wchar_t> ownText;
        cArray<float> params;
        cArray<cArray<wchar_t>> paramStrings;
        cArray<cHandleT<eSprite>> sprites;
        mVec2 minSize{0.0f, 0.0f};
        mVec2 maxSize{0.0f, 0.0f};
        mVec2 textScale{1.0f, 1.0f};
        eFontTextInfo textInfo;
        eColor colors[kNumColors];

        gcDrawState();
        // Focus wins over the pointer; a disabled box ignores both. `widgetFlags` is
        // the widget's copied flag word.
        const eColor& GetCurTextColor(unsigned int widgetFlags) const;
    };

    explicit gcUITextBoxInstance(cBase* owner);
    void AssignCopy(const cBase* source) override;
    // The widget part only when `full`; then everything the data say.
    void Reset(cMemPool* pool, bool full) override;

    // The virtual interface added here, in slot order.
    // Told of every change of the text or of a parameter string.
    virtual void OnTextChanged();
    // A measuring and a drawing request about to go to the printer.
    virtual void OnFontDraw(eFontDraw*) const {}
    virtual void OnFontDrawDraw(eFontDraw*) const {}

    const gcUITextBox* GetTextBoxData() const { return dcast<const gcUITextBox*>(GetData()); }

    // The own text when the box has a buffer, else the referenced string's text,
    // else the empty text; never null.
    const wchar_t* GetText() const;
    // Empties the reference; false for a box with its own buffer, otherwise true,
    // with the box's reference when that resolves to a string.
    bool GetText(gcStringHandle* out) const;
    static const wchar_t* GetTextHelper(const gcStringHandle& ref, const cArray<wchar_t>& own);

    // The string `offset` slots after the referenced one. A box with its own buffer,
    // or a parameter string, takes its text; otherwise the box shows the moved
    // reference. True when something changed.
    bool SetText(const gcStringHandle& ref, int offset, int param);
    // Parameter below 0: the main text; 0 and up: that parameter string. Texts are
    // compared case-sensitively over the buffer and copied in, cut to it, when they
    // differ. A box without a buffer takes no text: only an empty one, which clears
    // its reference. True when something changed.
    bool SetText(const wchar_t* text, int param);
    // A value that names a table string is kept as a reference; any other value's
    // text goes in as text. A null value sets the empty text.
    bool SetText(const gcStringValue* value, int param);

    // Each false when nothing changed or the slot is outside its list.
    bool SetTextColor(eFontStyle::eFontColor slot, eColor colour);
    bool SetFontStyle(cHandleT<eFontStyle> style);
    bool SetTextParam(int index, float value);
    bool SetTextSprite(int index, cHandleT<eSprite> sprite);
    bool SetTextSizeMin(const mVec2& size);
    bool SetTextSizeMax(const mVec2& size);

    mVec2 GetLocalSize() const override { return m_minSize; }
    bool SetLocalSize(const mVec2& size) override { return SetTextSizeMin(size); }
    mVec2 GetLocalMaxSize() const override { return m_maxSize; }
    bool SetLocalMaxSize(const mVec2& size) override { return SetTextSizeMax(size); }

    // Measures the text into the text information and scale (see the unit).
    void UpdateTextSize();
    // Rescales one axis (0 x, 1 y) of the measured size to a new text scale.
    void CalcTextScale(int axis, float scale);
    // The printer flags of the measuring request (drawing drops kMeasureOnly).
    unsigned int GetPrinterFlags() const;
    // Prints the copied text at the widget's world frame.
    void DrawText(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) const;

    void OnUpdateSize() override;
    void OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) override;
    void OnRefTextures(eDrawContext& dc, bool on) const override;
    void OnUpdateState() override;
    void OnWrite(cOutStream& out) const override;
    void OnRead(cInStream& in) override;

    int GetNumParamStrings() const { return m_params.GetSize(); }
    // Null outside the parameter strings.
    const wchar_t* GetParamString(int index) const;
    const gcStringHandle& GetTextHandle() const { return m_text; }
    unsigned short GetTextFlags() const { return m_nTextFlags; }
    bool IsPassword() const { return (m_nTextFlags & kPassword) != 0; }
    void SetTextBoxFlag(int flag, bool on);
    int GetFontIndex() const { return m_nFontIndex; }
    const cHandleT<eFontStyle>& GetFontStyle() const { return m_fontStyle; }
    const eColor& GetTextColor(int slot) const { return m_colors[slot]; }
    const mVec2& GetTextScale() const { return m_textScale; }
    const eFontTextInfo& GetTextInfo() const { return m_textInfo; }
    int GetNumTextParams() const { return m_numbers.GetSize(); }
    // Numeric parameter i; the caller keeps i inside the count.
    float GetTextParam(int index) const { return m_numbers[index]; }
    int GetNumTextSprites() const { return m_sprites.GetSize(); }
    // Null outside the sprite slots.
    cHandleT<eSprite> GetTextSprite(int index) const {
        return index >= 0 && index < m_sprites.GetSize() ? m_sprites[index] : cHandleT<eSprite>();
    }
    const gcDrawState& GetTextDrawState() const { return m_textDraw; }
    // The colour the copied state draws with.
    const eColor& GetCurTextColor() const { return m_textDraw.GetCurTextColor(GetDrawState().flags); }
    // The own buffer's size in characters, terminator included (0: none).
    int GetBufferLength() const { return m_ownText.GetSize(); }

protected:
    // Writable own text for the kinds that edit it; empty without a buffer.
    cArray<wchar_t>& EditOwnText() { return m_ownText; }
    // The size the box takes: the larger of the minimum and the measured size.
    static mVec2 BoxSize(const mVec2& minSize, const eFontTextInfo& info);

private:
    // Compare-and-copy into a buffer; false when equal or the buffer has no storage.
    static bool CopyIfDifferent(cArray<wchar_t>& buffer, const wchar_t* text);
    // The style's font in effect for drawing, or null.
    const eFont* DrawFont() const;

    unsigned short m_nTextFlags = 0;
    unsigned char m_nFontIndex = 0;
    cHandleT<eFontStyle> m_fontStyle;
    gcStringHandle m_text;
    cArray<wchar_t> m_ownText;
    cArray<float> m_numbers;
    cArray<cArray<wchar_t>> m_params;
    cArray<cHandleT<eSprite>> m_sprites;
    eColor m_colors[kNumColors];
    mVec2 m_minSize{0.0f, 0.0f};
    mVec2 m_maxSize{0.0f, 0.0f};
    mVec2 m_textScale{1.0f, 1.0f};
    eFontTextInfo m_textInfo;
    gcDrawState m_textDraw;
};
