// Fixed 256-character narrow text buffer: formatting is always cut at the buffer.
#include "core/cStr.h"

#include "core/cAlign.h"
#include "core/cEndian.h"
#include "core/cReadBlock.h"
#include "core/cString.h"

#include <cstring>

cStr::cStr(const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetV(format, args);
    va_end(args);
}

void cStr::Set(const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetV(format, args);
    va_end(args);
}

void cStr::SetV(const char* format, va_list args) { cStrFormatV(m_text, kSize, format, args); }

void cStr::Append(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendV(format, args);
    va_end(args);
}

void cStr::AppendV(const char* format, va_list args) { cStrAppendV(m_text, kSize, format, args); }

// Copies by count without looking for a zero, so text must have the smaller of count and 255
// readable bytes even when a zero comes earlier. A null text or a count of 0 or less empties the
// buffer.
void cStr::SetText(const char* text, int count) {
    int n = 0;
    if (text && count > 0) {
        n = count < kMaxLength ? count : kMaxLength;
        memcpy(m_text, text, static_cast<size_t>(n));
    }
    m_text[n] = 0;
}

int cStr::GetLength() const { return static_cast<int>(strlen(m_text)); }

void cStr::Read(cReadBlock& block) {
    if (block.IsDamaged()) return;
    cFile& file = *block.GetFile();
    // The peek at the next aligned word puts the position back whatever it finds, so both forms
    // below start reading from where the caller stood.
    const unsigned int pos = file.GetCurrentPos();
    unsigned char word[4];
    file.SetCurrentPos(cAlign4(pos));
    const bool blockForm = file.Read(word, 4) == 4 && cGetU32BE(word) == cReadBlock::kStartMarker;
    file.SetCurrentPos(pos);

    char text[kSize];
    if (blockForm) {
        cReadBlock inner(file, 1);
        int count = 0;
        // The characters go through a local buffer, so a failed count or a damaged inner block
        // leaves m_text as it was. A count of 300 takes 255 characters and skips the other 45.
        if (!inner.ReadCount(count, 1)) return;
        const int take = count < kMaxLength ? count : kMaxLength;
        inner.ReadRaw(take, text);
        inner.SkipBytes(static_cast<unsigned int>(count - take));
        if (!inner.IsDamaged()) SetText(text, take);
    } else {
        // Bytes past the file's end keep what the text held.
        memcpy(text, m_text, kSize);
        block.ReadRaw(kSize, text);
        // The old form need not be terminated: SetText keeps 255 of the 256 bytes and puts a zero
        // in the last.
        SetText(text, kSize);
    }
}

void cStr::Write(cWriteBlock& block) const {
    cWriteBlock inner(*block.GetFile(), 1);
    const int n = GetLength();
    inner.Write(n);
    inner.WriteRaw(n, m_text);
}
