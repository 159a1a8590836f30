// Vector operations that draw random numbers, convert to and from angles, or travel
// in bit streams.
#include "math/mVec.h"

#include <cstdint>
#include <cstring>

#include "core/cStream.h"

namespace {

// Both draws happen in this order: the angle from +Y, then the turn about +Y.
template <float (*Rand)()>
mVec3 RandomDirection(float spread) {
    // A draw of 0 tilts by +spread, 0.5 gives +Y itself and 1 gives -spread. The draw scales the
    // angle and not the area, so even draws crowd towards +Y. With spread 90, draws of 0.25 and 0
    // give (0.707, 0.707, 0).
    float sa, ca, sb, cb;
    const float a = spread * (1.0f - 2.0f * Rand());
    mSinCos(a, &sa, &ca);
    const float b = 360.0f * Rand();
    mSinCos(b, &sb, &cb);
    return mVec3(sa * cb, ca, sa * sb);
}

// Floats travel big-endian whatever the host's byte order.
void PutFloats(cOutStream& stream, const float* f, int n) {
    // Room for four floats, so n may be at most 4.
    unsigned char bytes[16];
    for (int i = 0; i < n; ++i) {
        uint32_t u;
        // Copies the bit pattern: 1.0f is 0x3F800000 and leaves as 3F 80 00 00.
        memcpy(&u, &f[i], 4);
        bytes[i * 4 + 0] = static_cast<unsigned char>(u >> 24);
        bytes[i * 4 + 1] = static_cast<unsigned char>(u >> 16);
        bytes[i * 4 + 2] = static_cast<unsigned char>(u >> 8);
        bytes[i * 4 + 3] = static_cast<unsigned char>(u);
    }
    stream.WriteRaw(n * 4, bytes);
}

void GetFloats(cInStream& stream, float* f, int n) {
    // Zeroed so that bytes ReadRaw leaves unwritten decode as 0.
    unsigned char bytes[16] = {};
    stream.ReadRaw(n * 4, bytes);
    for (int i = 0; i < n; ++i) {
        const uint32_t u = uint32_t(bytes[i * 4]) << 24 | uint32_t(bytes[i * 4 + 1]) << 16 |
                           uint32_t(bytes[i * 4 + 2]) << 8 | uint32_t(bytes[i * 4 + 3]);
        memcpy(&f[i], &u, 4);
    }
}

}  // namespace

void mVec3::GetAxisAngleTo(const mVec3& to, mVec3* axis, float* angle) const {
    axis->Cross(*this, to);
    // For unit vectors this length is the sine of the angle. The arcsine cannot tell an angle from
    // its supplement: 120 degrees would come back as 60.
    const float len = axis->Normalize();
    *angle = len == 0.0f ? 0.0f : mASin(len);
}

void mVec3::RandDir(float spread) { Set(RandomDirection<mRand>(spread)); }

void mVec3::IRandDir(float spread) { Set(RandomDirection<mIRand>(spread)); }

// Heading 0 is +Y and grows anticlockwise seen from above: 90 gives (-1, 0, 0).
void mVec3::SetH(float h) {
    float s, c;
    mSinCos(h, &s, &c);
    Set(-s, c, 0.0f);
}

// The cosine of p shrinks the horizontal part to keep unit length: h 90, p 30 gives (-0.866, 0,
// 0.5).
void mVec3::SetHP(float h, float p) {
    float sh, ch, sp, cp;
    mSinCos(h, &sh, &ch);
    mSinCos(p, &sp, &cp);
    Set(-cp * sh, cp * ch, sp);
}

// Undoes SetH, where -x is the sine and y the cosine; z plays no part.
float mVec3::GetH() const {
    return mATan2(-x, y);
}

void mVec3::GetHP(float* h, float* p) const {
    *h = GetH();
    *p = GetP();
}

// The stream does not record the form or the bit counts, so Read must be given the same arguments.
void mVec3::Write(cOutStream& stream, int wholeBits, int fractionBits, bool quantise) const {
    const float f[3] = {x, y, z};
    if (quantise) stream.Write(3, f, wholeBits, fractionBits, false);
    else PutFloats(stream, f, 3);
}

void mVec3::Read(cInStream& stream, int wholeBits, int fractionBits, bool quantise) {
    float f[3];
    if (quantise) stream.Read(3, f, wholeBits, fractionBits, false);
    else GetFloats(stream, f, 3);
    Set(f[0], f[1], f[2]);
}

void Write(cOutStream& stream, const mVec2& v) {
    const float f[2] = {v.x, v.y};
    PutFloats(stream, f, 2);
}

void Write(cOutStream& stream, const mVec3& v) { v.Write(stream, 0, 0, false); }

void Write(cOutStream& stream, const mVec4& v) {
    const float f[4] = {v.x, v.y, v.z, v.w};
    PutFloats(stream, f, 4);
}

void Read(cInStream& stream, mVec2& v) {
    float f[2];
    GetFloats(stream, f, 2);
    v.Set(f[0], f[1]);
}

void Read(cInStream& stream, mVec3& v) { v.Read(stream, 0, 0, false); }

void Read(cInStream& stream, mVec4& v) {
    float f[4];
    GetFloats(stream, f, 4);
    v.Set(f[0], f[1], f[2], f[3]);
}
