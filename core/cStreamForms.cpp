// Stream forms of the engine's value types: wide texts and float lists held in dynamic
// arrays, lists of such texts, time values, names and wide text buffers.
#include "core/cArray.h"
#include "core/cName.h"
#include "core/cStrW.h"
#include "core/cStream.h"
#include "core/cTimeValue.h"

namespace {

// The fewest bits an element can take, for capping counts read from a stream: a short
// form (two bits), plus the marker after each integer field when markers are on.
int ShortIntegerBits(const cInStream& in) { return 2 + (in.GetMarkers() ? 8 : 0); }
constexpr int kShortFloatBits = 2;

// Sizes the array for n elements; when that fails the elements are still read but
// dropped, so the stream stays in step.
template <typename T>
void Resize(cArray<T>& array, int n, const T& fill) {
    if (!array.SetSize(n, fill)) array.RemoveAll();
}

}  // namespace

void cOutStream::Write(const cArray<wchar_t>& text) {
    const int n = text.GetSize();
    Write(n, 32, true);
    for (int i = 0; i < n; ++i) Write(static_cast<unsigned short>(text[i]), 16, true);
}

void cOutStream::Write(const cArray<float>& values) {
    const int n = values.GetSize();
    Write(n, 32, true);
    for (int i = 0; i < n; ++i) Write(values[i], true);
}

void cOutStream::Write(const cArray<cArray<wchar_t>>& texts) {
    const int n = texts.GetSize();
    Write(n, 32, true);
    for (int i = 0; i < n; ++i) Write(texts[i]);
}

void cInStream::Read(cArray<wchar_t>& text) {
    const int n = ReadCount(ShortIntegerBits(*this));
    Resize(text, n, wchar_t(0));
    const int kept = text.GetSize();
    for (int i = 0; i < n; ++i) {
        wchar_t c;
        Read(c, 16, true);
        if (i < kept) text[i] = c;
    }
}

void cInStream::Read(cArray<float>& values) {
    const int n = ReadCount(kShortFloatBits);
    Resize(values, n, 0.0f);
    const int kept = values.GetSize();
    for (int i = 0; i < n; ++i) {
        float v;
        Read(v, true);
        if (i < kept) values[i] = v;
    }
}

void cInStream::Read(cArray<cArray<wchar_t>>& texts) {
    // An inner array takes at least its count.
    const int n = ReadCount(ShortIntegerBits(*this));
    Resize(texts, n, cArray<wchar_t>());
    const int kept = texts.GetSize();
    for (int i = 0; i < n; ++i) {
        if (i < kept) {
            Read(texts[i]);
        } else {
            cArray<wchar_t> dropped;
            Read(dropped);
        }
    }
}

void cTimeValue::Write(cOutStream& stream) const { stream.Write(static_cast<int>(m_ticks), 32, true); }

void cTimeValue::Read(cInStream& stream) {
    int ticks;
    stream.Read(ticks, 32, true);
    m_ticks = ticks;
}

void cName::Write(cOutStream& stream) const { stream.Write(Get()); }

void cName::Read(cInStream& stream) {
    char text[kSize];
    stream.Read(text, kSize);
    SetText(text, kSize);
}

void cStrW::Read(cInStream& stream) {
    wchar_t chars[kSize];
    stream.Read(chars, kSize);
    int n = 0;
    while (chars[n]) ++n;
    SetText(chars, n);
}

void cOutStream::Write(const cTimeValue& time) { time.Write(*this); }
void cInStream::Read(cTimeValue& time) { time.Read(*this); }
void cOutStream::Write(const cName& name) { name.Write(*this); }
void cInStream::Read(cName& name) { name.Read(*this); }
void cOutStream::Write(const cStrW& text) { Write(text.Get()); }
void cInStream::Read(cStrW& text) { text.Read(*this); }
