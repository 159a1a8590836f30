// Text boxes: where the shown text comes from, the compare-and-copy every text change
// goes through, measuring with the style's fonts, drawing from the copied state and
// the stream form.
#include "ui/gcUITextBoxInstance.h"

#include <cmath>

#include "core/cFloatBits.h"
#include "core/cStream.h"
#include "core/cString.h"
#include "math/mMath.h"
#include "render/eFont.h"
#include "script/gcStringValue.h"

// Keeps a text box's live state twice: the update side, changed by Reset and the setters, and
// m_textDraw, the copy that drawing uses. A setter compares first and, on a real change, marks the
// state or the size dirty; OnUpdateSize then measures the text and extends the bounds, and
// OnUpdateState copies the result to the draw side. The text comes from the box's own buffer when
// it has one, else from a string table handle. Scale, font index and text info travel with the
// copy, so measuring has to come before it. OnWrite and OnRead share one field order and must
// change together.
cDEFINE_TYPE(gcUITextBoxInstance, gcUIWidgetInstance, 1796902806u, "UI TextBox Instance", nullptr, nullptr, 4, 0);

namespace {

const eColor kTextWhite(255, 255, 255, 255);

// A stream's character count, refused when the bits left cannot hold it.
bool TextBoxReadCount(cInStream& in, int bitsEach, int* count) {
    // A count of 1000 at 16 bits each needs 16000 bits left in the stream. The product is taken in
    // 64 bits so that a huge count cannot wrap past the test. A refusal is reported as underflow,
    // the one failure the callers look for.
    int n = 0;
    in.Read(n, 32, false);
    if (in.IsUnderflow()) return false;
    if (n < 0 || static_cast<long long>(n) * bitsEach > in.GetBitsLeft()) {
        in.SetUnderflow(true);
        return false;
    }
    *count = n;
    return true;
}

// A stored text into a fixed buffer: what the buffer cannot hold is read and
// dropped, and the buffer stays terminated.
bool TextBoxReadText(cInStream& in, cArray<wchar_t>& buffer) {
    int n = 0;
    if (!TextBoxReadCount(in, 16, &n)) return false;
    // A count of 10 into a buffer of 4 reads ten characters, stores the first four and then
    // overwrites the fourth with the terminator. The stream stands at the next field either way.
    const int size = buffer.GetSize();
    for (int i = 0; i < n; ++i) {
        wchar_t c = 0;
        in.Read(c, 16, false);
        if (i < size) buffer[i] = c;
    }
    if (size > 0) buffer[size - 1] = L'\0';
    return !in.IsUnderflow();
}

void TextBoxWriteText(cOutStream& out, const cArray<wchar_t>& text) {
    // The whole buffer goes out, terminator and unused tail included, so the count is the buffer's
    // size and not the length of the text.
    out.Write(text.GetSize(), 32, false);
    for (int i = 0; i < text.GetSize(); ++i) out.Write(text[i], 16, false);
}

void TextBoxWriteColour(cOutStream& out, const eColor& c) {
    // Alpha takes the top byte, then red, green and blue. The casts come before the shifts so that
    // a large alpha does not run into a sign bit.
    const unsigned int v = static_cast<unsigned int>(c.a) << 24 | static_cast<unsigned int>(c.r) << 16 |
                           static_cast<unsigned int>(c.g) << 8 | c.b;
    out.Write(v, 32, false);
}

eColor TextBoxReadColour(cInStream& in) {
    unsigned int v = 0;
    in.Read(v, 32, false);
    return eColor(static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                  static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v));
}

// Eight raw bytes of a size; a non-finite component keeps the old one.
void TextBoxReadVec2(cInStream& in, mVec2& v) {
    float f[2] = {0.0f, 0.0f};
    // Both components are consumed before either is judged, so one bad float does not shift the
    // fields behind it.
    in.ReadRaw(8, f);
    if (in.IsUnderflow()) return;
    if (cIsFinite(f[0])) v.x = f[0];
    if (cIsFinite(f[1])) v.y = f[1];
}

}  // namespace

gcUITextBoxInstance::gcDrawState::gcDrawState() {
    for (eColor& c : colors) c = kTextWhite;
}

const eColor& gcUITextBoxInstance::gcDrawState::GetCurTextColor(unsigned int widgetFlags) const {
    // The order is the priority: a disabled box shows the disabled colour even while focused, and
    // a focused one keeps the selected colour under the mouse.
    if (!(widgetFlags & gcUIWidgetInstance::kEnabled)) return colors[eFontStyle::kColorDisabled];
    if (widgetFlags & gcUIWidgetInstance::kFocused) return colors[eFontStyle::kColorSelected];
    if (widgetFlags & gcUIWidgetInstance::kMouseOver) return colors[eFontStyle::kColorHighlight];
    return colors[eFontStyle::kColorNormal];
}

gcUITextBoxInstance::gcUITextBoxInstance(cBase* owner) : gcUIWidgetInstance(owner) {
    for (eColor& c : m_colors) c = kTextWhite;
}

// A source of another type, or the box itself, changes nothing. The draw side is copied along with
// the update side, so it matches the source without waiting for the next OnUpdateState.
void gcUITextBoxInstance::AssignCopy(const cBase* source) {
    if (const gcUITextBoxInstance* other = dcast<const gcUITextBoxInstance*>(source)) {
        if (other == this) return;
        AssignWidgetInstance(*other);
        m_nTextFlags = other->m_nTextFlags;
        m_nFontIndex = other->m_nFontIndex;
        m_fontStyle = other->m_fontStyle;
        m_text = other->m_text;
        m_ownText = other->m_ownText;
        m_numbers = other->m_numbers;
        m_params = other->m_params;
        m_sprites = other->m_sprites;
        for (int i = 0; i < kNumColors; ++i) m_colors[i] = other->m_colors[i];
        m_minSize = other->m_minSize;
        m_maxSize = other->m_maxSize;
        m_textScale = other->m_textScale;
        m_textInfo = other->m_textInfo;
        m_textDraw = other->m_textDraw;
    }
}

// The full flag decides only whether the base resets. The text box part is rebuilt from the data
// on each call, which discards texts, numbers, sprites and colours set since. Without data those
// fields stay as they are.
void gcUITextBoxInstance::Reset(cMemPool* pool, bool full) {
    if (full) gcUIWidgetInstance::Reset(pool, full);
    const gcUITextBox* d = GetTextBoxData();
    if (!d) return;
    // Only the password flag is taken over from the data. kHasTags is worked out from the text in
    // OnTextChanged, and uniform scale is asked of the data while measuring.
    SetTextBoxFlag(kPassword, (d->m_nTextFlags & gcUITextBox::kPassword) != 0);
    m_fontStyle = d->m_fontStyle;
    const eFontStyle* style = m_fontStyle.Get();
    for (int i = 0; i < kNumColors; ++i) m_colors[i] = style ? style->GetColor(i) : kTextWhite;
    m_text = d->m_text;

    const int length = d->m_nBufferLength;
    // Both sides get zero-filled buffers of the same length. A length of 0 leaves the box without
    // a buffer, and it then shows the handle's string.
    m_ownText.RemoveAll();
    m_textDraw.ownText.RemoveAll();
    m_ownText.SetSize(length, L'\0');
    m_textDraw.ownText.SetSize(length, L'\0');
    if (length > 0 && m_ownText.GetSize() == length) {
        // The box owns its text from now on.
        const gcString* s = m_text.GetSubObject(0);
        // The handle is the source of this copy, so it can be emptied only afterwards. If the
        // buffer could not be sized, this step is skipped and the handle stays in place.
        cStrCopy(&m_ownText[0], s ? s->Get() : L"", length);
        m_text.Empty();
    }
    m_numbers.RemoveAll();
    m_numbers.SetSize(d->m_nParamCount, 0.0f);
    const int count = d->m_paramLengths.GetSize();
    m_params.RemoveAll();
    m_textDraw.paramStrings.RemoveAll();
    // The loop indexes both arrays, so it runs only when each of them got its full count.
    if (m_params.SetSize(count, cArray<wchar_t>()) && m_textDraw.paramStrings.SetSize(count, cArray<wchar_t>())) {
        for (int i = 0; i < count; ++i) {
            m_params[i].SetSize(d->m_paramLengths[i], L'\0');
            m_textDraw.paramStrings[i].SetSize(d->m_paramLengths[i], L'\0');
        }
    }
    m_sprites = d->m_sprites;
    m_minSize = d->m_minSize;
    m_maxSize = d->m_maxSize;
    // Comes after the text and its buffer are set, because the tag test reads GetText().
    OnTextChanged();
    for (int i = 0; i < m_sprites.GetSize(); ++i) SetSpriteRefTextures(m_sprites[i].Get());
}

void gcUITextBoxInstance::OnTextChanged() {
    // Tags are looked for once per text change and kept as a flag, which PrinterFlags uses for
    // measuring and, through the copied flags, for drawing.
    SetTextBoxFlag(kHasTags, eFont::HasTags(GetText()));
    SetDirtyXformSize();
}

void gcUITextBoxInstance::SetTextBoxFlag(int flag, bool on) {
    if (on)
        m_nTextFlags = static_cast<unsigned short>(m_nTextFlags | flag);
    else
        m_nTextFlags = static_cast<unsigned short>(m_nTextFlags & ~flag);
}

// --- Texts ----------------------------------------------------------------------------------

const wchar_t* gcUITextBoxInstance::GetTextHelper(const gcStringHandle& ref, const cArray<wchar_t>& own) {
    // A buffer wins even when it holds an empty string. Taking both sources as arguments lets
    // GetText pass the update side and DrawText the copied one.
    if (own.GetSize() > 0) return &own[0];
    const gcString* s = ref.GetSubObject(0);
    return s ? s->Get() : L"";
}

const wchar_t* gcUITextBoxInstance::GetText() const { return GetTextHelper(m_text, m_ownText); }

// The result tells whether the text comes from a handle: false means the box has its own buffer
// and out is left empty. With a null out only that question is answered. A handle that resolves to
// no string gives true with an empty out.
bool gcUITextBoxInstance::GetText(gcStringHandle* out) const {
    if (!out) return m_ownText.GetSize() == 0;
    out->Empty();
    if (m_ownText.GetSize() > 0) return false;
    if (m_text.GetSubObject(0)) *out = m_text;
    return true;
}

// Null means there is no such parameter; a parameter whose buffer has size 0 reads as an empty
// string.
const wchar_t* gcUITextBoxInstance::GetParamString(int index) const {
    if (index < 0 || index >= m_params.GetSize()) return nullptr;
    const cArray<wchar_t>& p = m_params[index];
    return p.GetSize() > 0 ? &p[0] : L"";
}

bool gcUITextBoxInstance::CopyIfDifferent(cArray<wchar_t>& buffer, const wchar_t* text) {
    // With a buffer of 4 holding "abc", the text "abcdef" matches over the three usable characters
    // and counts as no change, while "abd" differs at the third and is copied. Null text is
    // treated as empty. A buffer of size 0 can take nothing and reports no change.
    const int size = buffer.GetSize();
    if (size == 0) return false;
    if (!text) text = L"";
    // Only what the buffer can hold takes part: a longer text equal over the
    // buffer's characters is no change.
    bool same = true;
    for (int i = 0; i < size - 1; ++i) {
        if (text[i] != buffer[i]) {
            same = false;
            break;
        }
        if (!text[i]) break;
    }
    if (same) return false;
    cStrCopy(&buffer[0], text, size);
    return true;
}

// A negative param means the box's main text, any other the parameter string of that index. True
// means the shown text really changed.
bool gcUITextBoxInstance::SetText(const wchar_t* text, int param) {
    if (param < 0) {
        if (m_ownText.GetSize() == 0) {
            // Without a buffer the box can only be cleared.
            if (text && text[0]) return false;
            // The handle overload does not come back here: with no buffer and a negative param it
            // goes on to compare and store the empty handle.
            return SetText(gcStringHandle(), 0, -1);
        }
        if (!CopyIfDifferent(m_ownText, text)) return false;
    } else {
        // The range test has to come first, since m_params is indexed in the second half of the
        // condition.
        if (param >= m_params.GetSize() || !CopyIfDifferent(m_params[param], text)) return false;
    }
    OnTextChanged();
    return true;
}

bool gcUITextBoxInstance::SetText(const gcStringHandle& ref, int offset, int param) {
    // Parameters, and a box with its own buffer, take characters and not a handle, so the string
    // is looked up now and copied. A reference that resolves to nothing clears the target.
    if (m_ownText.GetSize() > 0 || param >= 0) {
        const gcString* s = ref.GetSubObject(offset);
        return SetText(s ? s->Get() : nullptr, param);
    }
    // Stays empty when the reference has no table or no string, so such a reference clears the
    // text. Otherwise the offset is worked into the stored handle, because GetTextHelper looks it
    // up with offset 0.
    gcStringHandle moved;
    if (const gcStringTable* table = ref.Get())
        if (!ref.GetSubHandle().IsNull()) moved = table->GetSubObjectHandle(ref.GetSubHandle(), offset);
    if (moved == m_text) return false;
    m_text = moved;
    OnTextChanged();
    return true;
}

bool gcUITextBoxInstance::SetText(const gcStringValue* value, int param) {
    if (!value) return SetText(L"", param);
    gcStringHandle ref;
    // A value that can give a handle is passed on as one, which also works for a box without a
    // buffer. Otherwise its characters are fetched below, and a box without a buffer refuses them
    // unless they are empty.
    if (value->Get(&ref)) return SetText(ref, 0, param);
    static_assert(gcStringValue::kBufferSize == kValueTextSize);
    wchar_t text[kValueTextSize];
    text[0] = L'\0';
    value->Get(text, kValueTextSize);
    return SetText(text, param);
}

// --- Appearance -----------------------------------------------------------------------------

bool gcUITextBoxInstance::SetTextColor(eFontStyle::eFontColor slot, eColor colour) {
    // Only the five slots exist.
    if (slot < 0 || slot >= kNumColors) return false;
    eColor& c = m_colors[slot];
    if (c.a == colour.a && c.r == colour.r && c.g == colour.g && c.b == colour.b) return false;
    c = colour;
    // A colour does not alter the measured size, so the state alone is marked for copying.
    SetDirtyState();
    return true;
}

bool gcUITextBoxInstance::SetFontStyle(cHandleT<eFontStyle> style) {
    if (style == m_fontStyle) return false;
    m_fontStyle = style;
    // A style that does not resolve leaves the present colours, whereas Reset falls back to white.
    if (const eFontStyle* s = m_fontStyle.Get())
        for (int i = 0; i < kNumColors; ++i) m_colors[i] = s->GetColor(i);
    SetDirtySize();
    return true;
}

bool gcUITextBoxInstance::SetTextParam(int index, float value) {
    if (index < 0 || index >= m_numbers.GetSize() || m_numbers[index] == value) return false;
    m_numbers[index] = value;
    // The numbers are handed to the measuring print, so a new one may change the text's size.
    SetDirtySize();
    return true;
}

bool gcUITextBoxInstance::SetTextSprite(int index, cHandleT<eSprite> sprite) {
    if (index < 0 || index >= m_sprites.GetSize() || m_sprites[index] == sprite) return false;
    m_sprites[index] = sprite;
    SetDirtySize();
    SetSpriteRefTextures(sprite.Get());
    return true;
}

bool gcUITextBoxInstance::SetTextSizeMin(const mVec2& size) {
    if (size == m_minSize) return false;
    m_minSize = size;
    SetDirtySize();
    return true;
}

bool gcUITextBoxInstance::SetTextSizeMax(const mVec2& size) {
    if (size == m_maxSize) return false;
    m_maxSize = size;
    SetDirtySize();
    return true;
}

// --- Measuring ------------------------------------------------------------------------------

namespace {

// The printer flags of text with these text flags in this style, from the box's data.
unsigned int PrinterFlags(const gcUITextBox* d, unsigned short textFlags, const eFontStyle* style) {
    // Shared by measuring and drawing so that both lay the text out alike. Flags and style are
    // parameters because measuring passes the update side and drawing the copied one; wrapping and
    // ellipsis come from the data.
    unsigned int flags = 0;
    if (d && d->IsWordBreak()) flags |= eFontDraw::kWrap;
    if (textFlags & gcUITextBoxInstance::kHasTags) flags |= eFontDraw::kUnused;
    if (style && style->IsShadow()) flags |= eFontDraw::kShadow;
    if (d && d->IsEllipsis()) flags |= eFontDraw::kEllipsis;
    if (textFlags & gcUITextBoxInstance::kPassword) flags |= eFontDraw::kMasked;
    return flags;
}

}  // namespace

unsigned int gcUITextBoxInstance::GetPrinterFlags() const {
    return PrinterFlags(GetTextBoxData(), m_nTextFlags, m_fontStyle.Get()) | eFontDraw::kMeasureOnly;
}

void gcUITextBoxInstance::CalcTextScale(int axis, float scale) {
    float& size = axis == 0 ? m_textInfo.size.x : m_textInfo.size.y;
    float& old = axis == 0 ? m_textScale.x : m_textScale.y;
    // The measured size is scaled along in proportion, which saves printing again: 200 at scale 1
    // becomes 100 at scale 0.5. An old scale of 0 has no ratio and gives size 0.
    size = old != 0.0f ? size / old * scale : 0.0f;
    old = scale;
}

void gcUITextBoxInstance::UpdateTextSize() {
    // Starts from a clean result, so a box without data, style or fonts does not keep the size of
    // an earlier text. The font index is not touched in that case.
    m_textInfo = eFontTextInfo();
    m_textScale.Set(1.0f, 1.0f);
    const gcUITextBox* d = GetTextBoxData();
    const eFontStyle* style = m_fontStyle.Get();
    if (!d || !style || style->GetNumFonts() == 0) return;

    const unsigned int flags = GetPrinterFlags();
    const cArray<float>& scales = style->GetFontScales();
    const float maxW = m_maxSize.x, maxH = m_maxSize.y;
    // Fonts are tried in the style's order, each measured with the full text; entries that do not
    // resolve are passed over.
    for (int i = 0; i < style->GetNumFonts(); ++i) {
        const eFont* font = style->GetFont(i).Get();
        if (!font) continue;
        eFontDraw r;
        r.flags = flags;
        r.text = GetText();
        r.origin = d->m_nAlignment;
        // No maximum is no limit: the printer would wrap or cut at a width of 0.
        if (maxW > 0.0f) r.maxWidth = maxW;
        r.numbers = &m_numbers;
        r.strings = &m_params;
        r.sprites = &m_sprites;
        const float own = i < scales.GetSize() ? scales[i] : 1.0f;
        const float first = scales.GetSize() > 0 ? scales[0] : 1.0f;
        // With font scales 1.0 and 0.8, the second font is measured at 0.8 by 1.0, or at 0.8 by
        // 0.8 when the data asks for uniform scale. A font without an entry uses 1 for its own
        // scale.
        r.scale.Set(own, d->IsUniformScale() ? own : first);
        r.shadowOffset = style->GetShadowOffset();
        // The hook runs before the print, and the scale is taken from r afterwards, so a scale
        // changed in the hook is the one that is kept.
        OnFontDraw(&r);
        font->Print(nullptr, nullptr, r);
        m_textInfo = r.info;
        m_textScale = r.scale;
        m_nFontIndex = static_cast<unsigned char>(i);
        // A limit of 0 or less counts as fitting. The first font that fits both ways ends the
        // search; if none does, the last one measured stays and is scaled below.
        if ((maxW <= 0.0f || m_textInfo.size.x <= maxW) && (maxH <= 0.0f || m_textInfo.size.y <= maxH)) break;
    }
    // Width is squeezed for kShrink alone; the other overflow kinds rely on the width limit
    // already given to the printer. A width of 200 at scale 1 against a limit of 100 ends at scale
    // 0.5.
    if (d->m_nOverflow == gcUITextBox::kShrink && maxW > 0.0f && m_textInfo.size.x > maxW)
        CalcTextScale(0, m_textScale.x * maxW / m_textInfo.size.x);
    // Height has no overflow condition: text that is too tall is squeezed for all kinds.
    if (maxH > 0.0f && m_textInfo.size.y > maxH) CalcTextScale(1, m_textScale.y * maxH / m_textInfo.size.y);
    // The smaller scale wins, so neither limit is exceeded again. Text of 200 by 40 with its width
    // squeezed to 0.5 also gets 0.5 in height and ends at 100 by 20.
    if (d->IsUniformScale() && m_textScale.x != m_textScale.y) {
        if (m_textScale.x > m_textScale.y)
            CalcTextScale(0, m_textScale.y);
        else
            CalcTextScale(1, m_textScale.x);
    }
}

mVec2 gcUITextBoxInstance::BoxSize(const mVec2& minSize, const eFontTextInfo& info) {
    // The minimum size widens the box but does not scale the text inside it.
    return mVec2(mMax(minSize.x, info.size.x), mMax(minSize.y, info.size.y));
}

void gcUITextBoxInstance::OnUpdateSize() {
    UpdateTextSize();
    const mVec2 size = BoxSize(m_minSize, m_textInfo);
    // The box is centred on the widget's origin and lies flat in the x-z plane: a size of 100 by
    // 20 reaches from -50 to 50 in x and from -10 to 10 in z.
    m_bounds.Extend(mVec3(-0.5f * size.x, 0.0f, -0.5f * size.y));
    m_bounds.Extend(mVec3(0.5f * size.x, 0.0f, 0.5f * size.y));
}

// --- Drawing --------------------------------------------------------------------------------

const eFont* gcUITextBoxInstance::DrawFont() const {
    const eFontStyle* style = m_textDraw.fontStyle.Get();
    // An index from a stream may name no font of the style.
    if (!style || m_textDraw.fontIndex >= style->GetNumFonts()) return nullptr;
    return style->GetFont(m_textDraw.fontIndex).Get();
}

void gcUITextBoxInstance::DrawText(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) const {
    const gcUITextBox* d = GetTextBoxData();
    const eFont* font = DrawFont();
    if (!d || !font) return;
    const gcDrawState& s = m_textDraw;
    // Computed from the copied minimum and text info, with the same rule OnUpdateSize uses for the
    // bounds, so the text is placed in the box that was measured.
    const mVec2 size = BoxSize(s.minSize, s.textInfo);
    eFontDraw r;
    // Only the copied text and style: the render thread draws while the main thread
    // changes the update state.
    r.flags = PrinterFlags(d, s.textFlags, s.fontStyle.Get());
    r.text = GetTextHelper(s.text, s.ownText);
    if (s.maxSize.x > 0.0f) r.maxWidth = s.maxSize.x;
    r.origin = d->m_nAlignment;
    r.textColor = s.GetCurTextColor(GetDrawState().flags);
    // The shadow has a slot of its own and does not follow the enabled, focus or mouse state.
    r.shadowColor = s.colors[eFontStyle::kColorShadow];
    r.numbers = &s.params;
    r.strings = &s.paramStrings;
    r.sprites = &s.sprites;
    r.info = s.textInfo;
    r.rect = eRect(-0.5f * size.x, -0.5f * size.y, size.x, size.y);
    r.transform = world;
    r.opacity = opacity;
    r.scale = s.textScale;
    // The style can be used without a test here, because DrawFont finds a font only when this same
    // handle resolves.
    r.shadowOffset = s.fontStyle.Get()->GetShadowOffset();
    OnFontDrawDraw(&r);
    font->Print(&dc, &camera, r);
}

void gcUITextBoxInstance::OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) {
    // The text is drawn before the base's part, so whatever the base draws comes after it.
    DrawText(dc, camera, world, opacity);
    gcUIWidgetInstance::OnDraw(dc, camera, world, opacity);
}

void gcUITextBoxInstance::OnRefTextures(eDrawContext& dc, bool on) const {
    gcUIWidgetInstance::OnRefTextures(dc, on);
    // Walks the copied sprites, since those are the ones DrawText prints with.
    for (int i = 0; i < m_textDraw.sprites.GetSize(); ++i)
        if (const eSprite* sprite = m_textDraw.sprites[i].Get()) sprite->RefTextures(dc, on);
}

void gcUITextBoxInstance::OnUpdateState() {
    gcUIWidgetInstance::OnUpdateState();
    // A field that drawing needs has to be copied here as well as kept on the update side;
    // otherwise DrawText goes on using its old value.
    gcDrawState& s = m_textDraw;
    s.textFlags = m_nTextFlags;
    s.fontIndex = m_nFontIndex;
    s.fontStyle = m_fontStyle;
    s.text = m_text;
    s.ownText = m_ownText;
    s.params = m_numbers;
    s.paramStrings = m_params;
    s.sprites = m_sprites;
    s.minSize = m_minSize;
    s.maxSize = m_maxSize;
    s.textScale = m_textScale;
    s.textInfo = m_textInfo;
    for (int i = 0; i < kNumColors; ++i) s.colors[i] = m_colors[i];
}

// --- Stream form ----------------------------------------------------------------------------

void gcUITextBoxInstance::OnWrite(cOutStream& out) const {
    // The arrays are preceded by their counts, so a reader whose buffers have other sizes can
    // still find the fields behind them.
    out.Write(m_nTextFlags, 16, false);
    out.Write(m_nFontIndex, 8, false);
    out.Write(static_cast<const cHandle&>(m_fontStyle));
    m_text.Write(out);
    TextBoxWriteText(out, m_ownText);
    out.Write(m_numbers.GetSize(), 32, false);
    for (int i = 0; i < m_numbers.GetSize(); ++i) out.WriteRaw(4, &m_numbers[i]);
    out.Write(m_params.GetSize(), 32, false);
    for (int i = 0; i < m_params.GetSize(); ++i) TextBoxWriteText(out, m_params[i]);
    out.Write(m_sprites.GetSize(), 32, false);
    for (int i = 0; i < m_sprites.GetSize(); ++i) out.Write(static_cast<const cHandle&>(m_sprites[i]));
    for (const eColor& c : m_colors) TextBoxWriteColour(out, c);
    out.WriteRaw(8, &m_minSize);
    out.WriteRaw(8, &m_maxSize);
    out.WriteRaw(8, &m_textScale);
    out.Write(m_textInfo.lineCount, 32, false);
    out.WriteRaw(8, &m_textInfo.size);
    out.WriteRaw(4, &m_textInfo.firstLineHeight);
    for (unsigned short q : m_textInfo.quads) out.Write(q, 16, false);
}

void gcUITextBoxInstance::OnRead(cInStream& in) {
    // The leading fields go into locals and are stored only once all of them have been read, so a
    // stream that ends this early leaves the box unchanged.
    unsigned short flags = 0;
    unsigned char font = 0;
    in.Read(flags, 16, false);
    in.Read(font, 8, false);
    cHandleT<eFontStyle> style;
    in.Read(style);
    gcStringHandle text;
    text.Read(in);
    if (in.IsUnderflow()) return;
    m_nTextFlags = flags;
    m_nFontIndex = font;
    m_fontStyle = style;
    m_text = text;
    // The buffers keep the sizes the data gave them.
    if (!TextBoxReadText(in, m_ownText)) return;
    int n = 0;
    if (!TextBoxReadCount(in, 32, &n)) return;
    // A stream with five numbers for a box with three is read to the fifth, but only three are
    // stored. A non-finite value leaves the old number.
    for (int i = 0; i < n; ++i) {
        float v = 0.0f;
        in.ReadRaw(4, &v);
        if (i < m_numbers.GetSize() && cIsFinite(v)) m_numbers[i] = v;
    }
    if (!TextBoxReadCount(in, 32, &n)) return;
    for (int i = 0; i < n; ++i) {
        // Has size 0, so the text of a parameter this box lacks is read past and nothing is
        // stored.
        cArray<wchar_t> dropped;
        if (!TextBoxReadText(in, i < m_params.GetSize() ? m_params[i] : dropped)) return;
    }
    // Asks for only one bit per handle, which bounds the count roughly; the loop below stops as
    // soon as the stream runs out.
    if (!TextBoxReadCount(in, 1, &n)) return;
    cArray<cHandleT<eSprite>> sprites;
    if (!sprites.SetSize(n, cHandleT<eSprite>())) {
        in.SetUnderflow(true);
        return;
    }
    for (int i = 0; i < n && !in.IsUnderflow(); ++i) in.Read(sprites[i]);
    if (in.IsUnderflow()) return;
    // Unlike the numbers and parameter strings, the sprite list takes its length from the stream,
    // and it is replaced only after all handles were read.
    m_sprites = sprites;
    for (eColor& c : m_colors) c = TextBoxReadColour(in);
    TextBoxReadVec2(in, m_minSize);
    TextBoxReadVec2(in, m_maxSize);
    TextBoxReadVec2(in, m_textScale);
    int lines = 0;
    in.Read(lines, 32, false);
    // Gathered apart from m_textInfo and taken over as a whole, so a short stream or a non-finite
    // size cannot leave a mixture of old and new measurements.
    eFontTextInfo info;
    info.lineCount = lines;
    in.ReadRaw(8, &info.size);
    in.ReadRaw(4, &info.firstLineHeight);
    for (unsigned short& q : info.quads) in.Read(q, 16, false);
    if (in.IsUnderflow()) return;
    if (cIsFinite(info.size.x) && cIsFinite(info.size.y) && cIsFinite(info.firstLineHeight))
        m_textInfo = info;
    // Kinds keep their own state (cursor, scroll) as read: only the size is redone.
    SetDirtyXformSize();
}
