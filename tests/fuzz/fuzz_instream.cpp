// libFuzzer target for the bit streams: the input picks a field sequence and supplies the
// bytes it is read from; what was read is then written (into a roomy buffer and into one
// of a size the input picks) and read again, and must read back the same.
//
// Not part of the CMake build. scripts/fuzz.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_instream.cpp <the units it lists>
// and runs it on a corpus kept in build-fuzz/ (outside the repository).
//
// Input: byte 0 = flags (bit 0 markers, bit 1 full precision off), byte 1 = size of the
// writer's small buffer, byte 2 = script length L, then L script bytes (three per
// field: kind, a, b), then the bytes to read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/cArray.h"
#include "core/cName.h"
#include "core/cStrW.h"
#include "core/cStream.h"
#include "core/cTimeValue.h"

namespace {

enum Kind {
    kBool, kInt, kUInt, kShort, kChar, kUShort, kUChar, kWChar, kFloat, kFixed, kFloatRun, kFixedRun,
    kText, kWideText, kRaw, kBits, kCount, kWideArray, kFloatArray, kWideArrays, kTime, kName, kStrW,
    kMarkers, kSetOffset, kSkipToEnd, kKinds
};

struct Op {
    Kind kind;
    uint8_t a, b;
    int bits() const { return 1 + a % 32; }
    bool shortForm() const { return b & 1; }
    int intBits() const { return a & 15; }
    int fracBits() const { return (b >> 1) & 31; }
    int count() const { return a % 8; }
    int capacity() const { return a % 48 - 4; }
};

// What one field read: integers, float bit patterns, characters or bytes.
using Values = std::vector<uint32_t>;

uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}
float Float(uint32_t u) {
    float f;
    memcpy(&f, &u, 4);
    return f;
}
// Short forms write 0.0 and 1.0 canonically; -0.0 comes back as 0.0.
uint32_t Canonical(uint32_t bits, bool shortForm) { return shortForm && (bits & 0x7FFFFFFFu) == 0 ? 0 : bits; }

[[noreturn]] void Fail() { __builtin_trap(); }

template <typename A>
void Put(Values& v, const A& array) {
    for (int i = 0; i < array.GetSize(); ++i) v.push_back(static_cast<uint32_t>(array[i]));
}

Values ReadOp(cInStream& in, const Op& op, int sizeBits) {
    Values v;
    switch (op.kind) {
        case kBool: { bool x; in.Read(x); v.push_back(x); break; }
        case kInt: { int x; in.Read(x, op.bits(), op.shortForm()); v.push_back(static_cast<uint32_t>(x)); break; }
        case kUInt: { unsigned int x; in.Read(x, op.bits(), op.shortForm()); v.push_back(x); break; }
        case kShort: { short x; in.Read(x, 1 + op.a % 16, op.shortForm()); v.push_back(static_cast<uint16_t>(x)); break; }
        case kChar: { char x; in.Read(x, 1 + op.a % 8, op.shortForm()); v.push_back(static_cast<uint8_t>(x)); break; }
        case kUShort: { unsigned short x; in.Read(x, 1 + op.a % 16, op.shortForm()); v.push_back(x); break; }
        case kUChar: { unsigned char x; in.Read(x, 1 + op.a % 8, op.shortForm()); v.push_back(x); break; }
        case kWChar: { wchar_t x; in.Read(x, op.bits(), op.shortForm()); v.push_back(static_cast<uint32_t>(x)); break; }
        case kFloat: { float x; in.Read(x, op.shortForm()); v.push_back(Canonical(Bits(x), op.shortForm())); break; }
        case kFixed: { float x; in.Read(x, op.intBits(), op.fracBits(), op.shortForm()); v.push_back(Canonical(Bits(x), op.shortForm())); break; }
        case kFloatRun: {
            float x[8];
            in.Read(op.count(), x, op.shortForm());
            for (int i = 0; i < op.count(); ++i) v.push_back(Canonical(Bits(x[i]), op.shortForm()));
            break;
        }
        case kFixedRun: {
            float x[8];
            in.Read(op.count(), x, op.intBits(), op.fracBits(), op.shortForm());
            for (int i = 0; i < op.count(); ++i) v.push_back(Canonical(Bits(x[i]), op.shortForm()));
            break;
        }
        case kText: {
            // Exactly the capacity on the heap (one guard byte when it is 0 or less), so
            // a store outside it is caught.
            const int cap = op.capacity();
            std::unique_ptr<char[]> dest(new char[cap > 0 ? cap : 1]);
            dest[0] = 0x5A;
            in.Read(dest.get(), cap);
            if (cap <= 0) {
                if (dest[0] != 0x5A) Fail();
            } else {
                for (int i = 0; dest[i]; ++i) v.push_back(static_cast<uint8_t>(dest[i]));
            }
            break;
        }
        case kWideText: {
            const int cap = op.capacity();
            std::unique_ptr<wchar_t[]> dest(new wchar_t[cap > 0 ? cap : 1]);
            dest[0] = 0x5A;
            in.Read(dest.get(), cap);
            if (cap <= 0) {
                if (dest[0] != 0x5A) Fail();
            } else {
                for (int i = 0; dest[i]; ++i) v.push_back(static_cast<uint32_t>(dest[i]));
            }
            break;
        }
        case kRaw: {
            const int n = op.a % 64;
            std::unique_ptr<uint8_t[]> dest(new uint8_t[n + 1]);
            in.ReadRaw(n, dest.get());
            v.assign(dest.get(), dest.get() + n);
            break;
        }
        case kBits: {
            const int bits = op.a + (op.b % 4) * 256;
            std::unique_ptr<uint8_t[]> dest(new uint8_t[(bits + 7) / 8 + 1]);
            in.ReadBits(dest.get(), bits);
            v.assign(dest.get(), dest.get() + (bits + 7) / 8);
            break;
        }
        case kCount: {
            const int n = in.ReadCount(op.a % 40);
            if (n < 0 || (op.a % 40 > 0 && static_cast<int64_t>(n) * (op.a % 40) > sizeBits)) Fail();
            break;
        }
        case kWideArray: { cArray<wchar_t> x; in.Read(x); v.push_back(x.GetSize()); Put(v, x); break; }
        case kFloatArray: {
            cArray<float> x;
            in.Read(x);
            v.push_back(x.GetSize());
            for (int i = 0; i < x.GetSize(); ++i) v.push_back(Canonical(Bits(x[i]), true));
            break;
        }
        case kWideArrays: {
            cArray<cArray<wchar_t>> x;
            in.Read(x);
            v.push_back(x.GetSize());
            for (int i = 0; i < x.GetSize(); ++i) {
                v.push_back(x[i].GetSize());
                Put(v, x[i]);
            }
            break;
        }
        case kTime: { cTimeValue t; in.Read(t); v.push_back(static_cast<uint32_t>(static_cast<int>(t))); break; }
        case kName: {
            cName name;
            in.Read(name);
            if (name.GetLength() > cName::kMaxLength) Fail();
            for (int i = 0; i < name.GetLength(); ++i) v.push_back(static_cast<uint8_t>(name.Get()[i]));
            break;
        }
        case kStrW: {
            cStrW text;
            in.Read(text);
            if (text.GetLength() > cStrW::kMaxLength) Fail();
            for (int i = 0; i < text.GetLength(); ++i) v.push_back(static_cast<uint32_t>(text.Get()[i]));
            break;
        }
        case kMarkers: in.SetMarkers(op.a & 1); break;
        case kSetOffset: in.SetCurrentOffset(sizeBits ? (op.a * 256 + op.b) % (sizeBits + 1) : 0); break;
        case kSkipToEnd: in.SkipToEnd(); break;
        case kKinds: break;
    }
    return v;
}

// Writes back what ReadOp read, in the same form.
void WriteOp(cOutStream& out, const Op& op, const Values& v) {
    switch (op.kind) {
        case kBool: out.Write(v[0] != 0); break;
        case kInt: out.Write(static_cast<int>(v[0]), op.bits(), op.shortForm()); break;
        case kUInt: out.Write(v[0], op.bits(), op.shortForm()); break;
        case kShort: out.Write(static_cast<short>(v[0]), 1 + op.a % 16, op.shortForm()); break;
        case kChar: out.Write(static_cast<char>(v[0]), 1 + op.a % 8, op.shortForm()); break;
        case kUShort: out.Write(static_cast<unsigned short>(v[0]), 1 + op.a % 16, op.shortForm()); break;
        case kUChar: out.Write(static_cast<unsigned char>(v[0]), 1 + op.a % 8, op.shortForm()); break;
        case kWChar: out.Write(static_cast<wchar_t>(v[0]), op.bits(), op.shortForm()); break;
        case kFloat: out.Write(Float(v[0]), op.shortForm()); break;
        case kFixed: out.Write(Float(v[0]), op.intBits(), op.fracBits(), op.shortForm()); break;
        case kFloatRun: case kFixedRun: {
            float x[8];
            for (int i = 0; i < op.count(); ++i) x[i] = Float(v[i]);
            if (op.kind == kFloatRun) out.Write(op.count(), x, op.shortForm());
            else out.Write(op.count(), x, op.intBits(), op.fracBits(), op.shortForm());
            break;
        }
        case kText: {
            std::vector<char> s(v.begin(), v.end());
            s.push_back(0);
            out.Write(s.data());
            break;
        }
        case kWideText: case kStrW: {
            std::vector<wchar_t> s(v.begin(), v.end());
            s.push_back(0);
            out.Write(s.data());
            break;
        }
        case kName: {
            std::vector<char> s(v.begin(), v.end());
            s.push_back(0);
            out.Write(cName(s.data()));
            break;
        }
        case kRaw: {
            std::vector<uint8_t> b(v.begin(), v.end());
            out.WriteRaw(static_cast<int>(b.size()), b.data());
            break;
        }
        case kBits: {
            std::vector<uint8_t> b(v.begin(), v.end());
            out.WriteBits(b.data(), op.a + (op.b % 4) * 256);
            break;
        }
        case kCount: out.Write(0, 32, true); break;
        case kWideArray: {
            cArray<wchar_t> x;
            x.SetSize(static_cast<int>(v[0]), 0);
            for (int i = 0; i < x.GetSize(); ++i) x[i] = static_cast<wchar_t>(v[1 + i]);
            out.Write(x);
            break;
        }
        case kFloatArray: {
            cArray<float> x;
            x.SetSize(static_cast<int>(v[0]), 0.0f);
            for (int i = 0; i < x.GetSize(); ++i) x[i] = Float(v[1 + i]);
            out.Write(x);
            break;
        }
        case kWideArrays: {
            cArray<cArray<wchar_t>> x;
            x.SetSize(static_cast<int>(v[0]), cArray<wchar_t>());
            size_t k = 1;
            for (int i = 0; i < x.GetSize(); ++i) {
                x[i].SetSize(static_cast<int>(v[k++]), 0);
                for (int j = 0; j < x[i].GetSize(); ++j) x[i][j] = static_cast<wchar_t>(v[k++]);
            }
            out.Write(x);
            break;
        }
        case kTime: out.Write(cTimeValue(static_cast<int>(v[0]))); break;
        case kMarkers: out.SetMarkers(op.a & 1); break;
        case kSetOffset: case kSkipToEnd: case kKinds: break;
    }
}

// A fixed-point value beyond 24 significant bits may round up past its field when it is
// written again (and wrap, as the format says); such values are not compared.
bool Comparable(const Op& op, const Values& v, bool full) {
    if (op.kind == kCount) return false;
    if ((op.kind != kFixed && op.kind != kFixedRun) || full) return true;
    for (uint32_t bits : v)
        if (std::fabs(std::ldexp(static_cast<double>(Float(bits)), op.fracBits())) >= 16777216.0) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const bool markers = data[0] & 1;
    const bool full = !(data[0] & 2);
    const int smallSize = data[1];
    const size_t scriptLength = data[2] < size - 3 ? data[2] : size - 3;
    const uint8_t* script = data + 3;
    const int n = static_cast<int>(size - 3 - scriptLength);

    std::vector<Op> ops;
    for (size_t i = 0; i + 2 < scriptLength; i += 3)
        ops.push_back(Op{static_cast<Kind>(script[i] % kKinds), script[i + 1], script[i + 2]});

    // The bytes on their own heap block of exactly their size.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[n > 0 ? n : 1]);
    if (n > 0) memcpy(bytes.get(), script + scriptLength, n);

    cInStream in(n > 0 ? bytes.get() : nullptr, n);
    in.SetMarkers(markers);
    in.SetFullPrecision(full);
    std::vector<Values> read;
    size_t compared = ops.size();  // ops before the first jump are written back
    for (size_t i = 0; i < ops.size(); ++i) {
        if ((ops[i].kind == kSetOffset || ops[i].kind == kSkipToEnd) && compared == ops.size()) compared = i;
        read.push_back(ReadOp(in, ops[i], n * 8));
        if (!in.IsUnderflow() && in.GetCurrentOffset() > n * 8) Fail();
    }

    // Write back into a roomy buffer and into the small one; both see the same fields.
    // Both start zeroed: bits skipped before raw bytes keep what the buffer held. The
    // roomy one is kept between runs (a fresh one costs page faults) and zeroed again
    // as far as it was written.
    static std::vector<uint8_t> roomy(1 << 18);
    std::unique_ptr<uint8_t[]> small(new uint8_t[smallSize > 0 ? smallSize : 1]());
    cOutStream big(roomy.data(), static_cast<int>(roomy.size()), true);
    struct Rezero {
        const cOutStream& out;
        ~Rezero() {
            const int used = out.NumBytesWritten();
            memset(roomy.data(), 0, used < static_cast<int>(roomy.size()) ? used : roomy.size());
        }
    } rezero{big};
    cOutStream tight(smallSize > 0 ? small.get() : nullptr, smallSize, true);
    for (cOutStream* out : {&big, &tight}) {
        out->SetMarkers(markers);
        out->SetFullPrecision(full);
        for (size_t i = 0; i < compared; ++i) WriteOp(*out, ops[i], read[i]);
    }
    if (big.IsOverflow()) return 0;
    if (tight.IsOverflow() != (big.NumBytesWritten() > smallSize)) Fail();
    if (!tight.IsOverflow() && tight.GetCRC() != big.GetCRC()) Fail();

    // Read the written bytes again: the same values, and nothing past their end.
    const int written = big.NumBytesWritten();
    std::unique_ptr<uint8_t[]> copy(new uint8_t[written > 0 ? written : 1]);
    memcpy(copy.get(), roomy.data(), written);
    cInStream again(written > 0 ? copy.get() : nullptr, written);
    again.SetMarkers(markers);
    again.SetFullPrecision(full);
    for (size_t i = 0; i < compared; ++i) {
        Values v = ReadOp(again, ops[i], written * 8);
        if (Comparable(ops[i], read[i], full) && v != read[i]) Fail();
    }
    if (again.IsUnderflow()) Fail();
    return 0;
}
