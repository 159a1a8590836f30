// Text boxes: where the shown text comes from, and the compare-and-copy that every
// text change goes through.
#include "ui/gcUITextBoxInstance.h"

#include "core/cString.h"
#include "render/eFont.h"
#include "script/gcStringValue.h"

cDEFINE_TYPE(gcUITextBoxInstance, gcUIWidgetInstance, 1796902806u, "UI TextBox Instance", nullptr, nullptr, 4, 0);

void gcUITextBoxInstance::AssignCopy(const cBase* source) {
    if (const gcUITextBoxInstance* other = dcast<const gcUITextBoxInstance*>(source)) {
        if (other == this) return;
        AssignWidgetInstance(*other);
        m_nTextFlags = other->m_nTextFlags;
        m_text = other->m_text;
        m_ownText = other->m_ownText;
        m_params = other->m_params;
    }
}

void gcUITextBoxInstance::OnTextChanged() { SetTextBoxFlag(kHasTags, eFont::HasTags(GetText())); }

void gcUITextBoxInstance::SetTextBoxFlag(int flag, bool on) {
    if (on)
        m_nTextFlags = static_cast<unsigned short>(m_nTextFlags | flag);
    else
        m_nTextFlags = static_cast<unsigned short>(m_nTextFlags & ~flag);
}

bool gcUITextBoxInstance::SetBuffers(int textLength, const int* paramLengths, int paramCount) {
    if (textLength < 0) textLength = 0;
    if (paramCount < 0 || !paramLengths) paramCount = 0;
    m_ownText.RemoveAll();
    if (!m_ownText.SetSize(textLength, L'\0')) return false;
    if (textLength > 0) {
        // The box owns its text from now on.
        const gcString* s = m_text.GetSubObject(0);
        cStrCopy(&m_ownText[0], s ? s->Get() : L"", textLength);
        m_text.Empty();
    }
    m_params.RemoveAll();
    if (!m_params.SetSize(paramCount, cArray<wchar_t>())) return false;
    for (int i = 0; i < paramCount; ++i)
        if (!m_params[i].SetSize(paramLengths[i] > 0 ? paramLengths[i] : 0, L'\0')) return false;
    OnTextChanged();
    return true;
}

const wchar_t* gcUITextBoxInstance::GetTextHelper(const gcStringHandle& ref, const cArray<wchar_t>& own) {
    if (own.GetSize() > 0) return &own[0];
    const gcString* s = ref.GetSubObject(0);
    return s ? s->Get() : L"";
}

const wchar_t* gcUITextBoxInstance::GetText() const { return GetTextHelper(m_text, m_ownText); }

bool gcUITextBoxInstance::GetText(gcStringHandle* out) const {
    if (!out) return m_ownText.GetSize() == 0;
    out->Empty();
    if (m_ownText.GetSize() > 0) return false;
    if (m_text.GetSubObject(0)) *out = m_text;
    return true;
}

const wchar_t* gcUITextBoxInstance::GetParamString(int index) const {
    if (index < 0 || index >= m_params.GetSize()) return nullptr;
    const cArray<wchar_t>& p = m_params[index];
    return p.GetSize() > 0 ? &p[0] : L"";
}

bool gcUITextBoxInstance::CopyIfDifferent(cArray<wchar_t>& buffer, const wchar_t* text) {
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

bool gcUITextBoxInstance::SetText(const wchar_t* text, int param) {
    if (param < 0) {
        if (m_ownText.GetSize() == 0) {
            // Without a buffer the box can only be cleared.
            if (text && text[0]) return false;
            return SetText(gcStringHandle(), 0, -1);
        }
        if (!CopyIfDifferent(m_ownText, text)) return false;
    } else {
        if (param >= m_params.GetSize() || !CopyIfDifferent(m_params[param], text)) return false;
    }
    OnTextChanged();
    return true;
}

bool gcUITextBoxInstance::SetText(const gcStringHandle& ref, int offset, int param) {
    if (m_ownText.GetSize() > 0 || param >= 0) {
        const gcString* s = ref.GetSubObject(offset);
        return SetText(s ? s->Get() : nullptr, param);
    }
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
    if (value->Get(&ref)) return SetText(ref, 0, param);
    wchar_t text[gcStringValue::kBufferSize];
    text[0] = L'\0';
    value->Get(text, gcStringValue::kBufferSize);
    return SetText(text, param);
}
