// libFuzzer target for the bit-stream forms of the two run records: the input is a
// stream a peer or a save could hand over. Reading it as stack data and then as event
// parameters (with or without a frame and a text buffer to read into) must stay
// inside the buffer and store at most 127 characters; what was read, written again
// and read back, must come back the same.
//
// Not part of the CMake build. scripts/fuzz-event.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_eventstream.cpp <every engine unit>
// and runs it on a corpus kept in build-fuzz/ (outside the repository).
//
// Input: byte 0 = flags (bit 0 markers, bit 1 full precision, bit 2 a frame to read
// into, bit 3 a text buffer), then the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/cStream.h"
#include "math/mOCS.h"
#include "script/gcEvent.h"

namespace {

uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// The compact form sends either zero as 0.0.
uint32_t Canonical(float f) {
    const uint32_t u = Bits(f);
    return (u & 0x7FFFFFFFu) == 0 ? 0 : u;
}

void Same(const gcEventStackData& a, const gcEventStackData& b) {
    for (int i = 0; i < gcEventStackData::kNumParams; ++i)
        if (Canonical(a.m_fParams[i]) != Canonical(b.m_fParams[i])) abort();
    for (int i = 0; i < gcEventStackData::kNumEnumParams; ++i)
        if (a.m_enumParams[i] != b.m_enumParams[i]) abort();
    if (b.m_nFlags || b.m_fReturnValue != 0.0f || b.m_pLoopObject) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    const bool markers = flags & 1, full = flags & 2, withFrame = flags & 4, withText = flags & 8;
    const int n = static_cast<int>(size - 1 > 4096 ? 4096 : size - 1);

    cInStream in(data + 1, n);
    in.SetMarkers(markers);
    in.SetFullPrecision(full);
    gcEventStackData stack;
    stack.m_fLocals[0] = 5.0f;
    stack.m_nFlags = 7;
    gcEventParams params;
    mOCS frame;
    frame.MakeIdentity();
    wchar_t text[gcEventParams::kTextSize + 8];
    for (wchar_t& c : text) c = 0x7777;
    if (withFrame) params.m_pTransform = &frame;
    if (withText) params.m_pText = text;
    stack.Read(in);
    params.Read(in);
    if (stack.m_fLocals[0] != 0.0f || stack.m_nFlags) abort();
    if (withText) {
        if (wcslen(text) >= static_cast<size_t>(gcEventParams::kTextSize)) abort();
        for (int i = gcEventParams::kTextSize; i < gcEventParams::kTextSize + 8; ++i)
            if (text[i] != 0x7777) abort();
    }
    if (params.m_pTransform && params.m_pTransform != &frame) abort();

    unsigned char out[2048];
    cOutStream w(out, sizeof out, false);
    w.SetMarkers(markers);
    w.SetFullPrecision(full);
    stack.Write(w);
    params.Write(w);
    if (w.IsOverflow()) abort();

    cInStream back(out, w.NumBytesWritten());
    back.SetMarkers(markers);
    back.SetFullPrecision(full);
    gcEventStackData stack2;
    gcEventParams params2;
    wchar_t text2[gcEventParams::kTextSize];
    mOCS frame2;
    params2.m_pTransform = &frame2;
    params2.m_pText = text2;
    stack2.Read(back);
    params2.Read(back);
    if (back.IsUnderflow()) abort();
    Same(stack, stack2);
    for (int i = 0; i < gcEventParams::kNumParticipants; ++i)
        if (params.m_pParticipants[i] != params2.m_pParticipants[i]) abort();
    if ((params.m_pTransform != nullptr) != (params2.m_pTransform != nullptr)) abort();
    if (withText && wcscmp(text, text2) != 0) abort();
    return 0;
}
