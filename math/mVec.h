// The small vector value types: raw four-float storage and 2-, 3- and 4-component
// vectors. X right, Y forward, Z up; angles in degrees; all single precision.
#pragma once
#include <type_traits>

#include "math/mMath.h"

class cOutStream;
class cInStream;
struct mBasis;
struct mOCS;

// Four floats that the four-float types share as raw storage.
struct alignas(16) mFloat4 {
    float f[4];
};

struct mVec2 {
    float x, y;

    mVec2() = default;
    mVec2(float x_, float y_) : x(x_), y(y_) {}

    void Set(float x_, float y_) { x = x_; y = y_; }
    void Add(const mVec2& v) { x += v.x; y += v.y; }
    void Sub(const mVec2& a, const mVec2& b) { x = a.x - b.x; y = a.y - b.y; }
    void Scale(float s) { x *= s; y *= s; }
    void Scale(const mVec2& v, float s) { x = v.x * s; y = v.y * s; }
    void AddScaled(const mVec2& a, float sa, const mVec2& b, float sb) {
        x = a.x * sa + b.x * sb;
        y = a.y * sa + b.y * sb;
    }
    void CompMult(const mVec2& v) { x *= v.x; y *= v.y; }
    void CompMult(const mVec2& a, const mVec2& b) { x = a.x * b.x; y = a.y * b.y; }
    // Here a component changes only when the other is strictly smaller / larger.
    void SetMin(const mVec2& v) {
        if (v.x < x) x = v.x;
        if (v.y < y) y = v.y;
    }
    void SetMax(const mVec2& v) {
        if (v.x > x) x = v.x;
        if (v.y > y) y = v.y;
    }
    void SetMax(const mVec2& a, const mVec2& b) { x = mMax(a.x, b.x); y = mMax(a.y, b.y); }
    float LengthSquared() const { return x * x + y * y; }

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    bool operator==(const mVec2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const mVec2& v) const { return !(*this == v); }
};

// Sixteen bytes in memory so that arrays keep a stride of four floats; w is carried
// along by copies and never read by any operation.
struct alignas(16) mVec3 {
    float x, y, z;
    float w = 0.0f;

    mVec3() = default;
    mVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    explicit mVec3(float f) : x(f), y(f), z(f) {}
    explicit mVec3(const float* f) : x(f[0]), y(f[1]), z(f[2]) {}
    explicit mVec3(const mFloat4& f) : x(f.f[0]), y(f.f[1]), z(f.f[2]), w(f.f[3]) {}

    void Set(float x_, float y_, float z_) { x = x_; y = y_; z = z_; }
    void Set(const mVec3& v) { *this = v; }
    void Zero() { Set(0.0f, 0.0f, 0.0f); }
    static mVec3 One() { return mVec3(1.0f, 1.0f, 1.0f); }
    static mVec3 XAxis() { return mVec3(1.0f, 0.0f, 0.0f); }
    static mVec3 YAxis() { return mVec3(0.0f, 1.0f, 0.0f); }
    static mVec3 ZAxis() { return mVec3(0.0f, 0.0f, 1.0f); }

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    void Add(const mVec3& a) { x += a.x; y += a.y; z += a.z; }
    void Add(const mVec3& a, const mVec3& b) { x = a.x + b.x; y = a.y + b.y; z = a.z + b.z; }
    void Sub(const mVec3& a) { x -= a.x; y -= a.y; z -= a.z; }
    void Sub(const mVec3& a, const mVec3& b) { x = a.x - b.x; y = a.y - b.y; z = a.z - b.z; }
    mVec3& operator+=(const mVec3& a) {
        Add(a);
        return *this;
    }
    void Scale(float s) { x *= s; y *= s; z *= s; }
    void Scale(const mVec3& v, float s) { x = v.x * s; y = v.y * s; z = v.z * s; }
    void AddScaled(const mVec3& v, float s) { x += v.x * s; y += v.y * s; z += v.z * s; }
    void AddScaled(const mVec3& a, const mVec3& b, float s) {
        x = a.x + b.x * s;
        y = a.y + b.y * s;
        z = a.z + b.z * s;
    }
    void AddScaled(const mVec3& a, float sa, const mVec3& b, float sb) {
        x = a.x * sa + b.x * sb;
        y = a.y * sa + b.y * sb;
        z = a.z * sa + b.z * sb;
    }
    void AddScaled(const mVec3& a, float sa, const mVec3& b, float sb, const mVec3& c, float sc) {
        x = a.x * sa + b.x * sb + c.x * sc;
        y = a.y * sa + b.y * sb + c.y * sc;
        z = a.z * sa + b.z * sb + c.z * sc;
    }
    void CompMult(const mVec3& v) { x *= v.x; y *= v.y; z *= v.z; }
    void CompMult(const mVec3& a, const mVec3& b) { x = a.x * b.x; y = a.y * b.y; z = a.z * b.z; }
    void Negate() { x = -x; y = -y; z = -z; }
    void Negate(const mVec3& v) { x = -v.x; y = -v.y; z = -v.z; }

    float Dot(const mVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    // Alias-safe: a or b may be this vector.
    void Cross(const mVec3& a, const mVec3& b) {
        const float cx = a.y * b.z - a.z * b.y;
        const float cy = a.z * b.x - a.x * b.z;
        const float cz = a.x * b.y - a.y * b.x;
        Set(cx, cy, cz);
    }
    float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const { return mSqrt(LengthSquared()); }
    float DistanceSquared(const mVec3& p) const {
        const float dx = x - p.x, dy = y - p.y, dz = z - p.z;
        return dx * dx + dy * dy + dz * dz;
    }
    float Distance(const mVec3& p) const { return mSqrt(DistanceSquared(p)); }
    // Returns the length it had. Only an exact zero is left alone: tiny vectors are
    // still normalised, callers that care test the length.
    float Normalize() {
        const float l2 = LengthSquared();
        if (l2 == 0.0f) return 0.0f;
        const float l = mSqrt(l2);
        Scale(1.0f / l);
        return l;
    }
    bool ApproxEqual(const mVec3& v, float tol) const {
        return mApproxEqual(x, v.x, tol) && mApproxEqual(y, v.y, tol) && mApproxEqual(z, v.z, tol);
    }

    bool operator==(const mVec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const mVec3& v) const { return !(*this == v); }
    bool operator<(const mVec3& v) const {
        if (x != v.x) return x < v.x;
        if (y != v.y) return y < v.y;
        return z < v.z;
    }

    // On equal components the second operand's value is kept (it matters for -0 and 0).
    void SetMin(const mVec3& v) { SetMin(*this, v); }
    void SetMin(const mVec3& a, const mVec3& b) { Set(mMin(a.x, b.x), mMin(a.y, b.y), mMin(a.z, b.z)); }
    void SetMax(const mVec3& v) { SetMax(*this, v); }
    void SetMax(const mVec3& a, const mVec3& b) { Set(mMax(a.x, b.x), mMax(a.y, b.y), mMax(a.z, b.z)); }
    // hi wins where lo > hi.
    void Clamp(const mVec3& v, const mVec3& lo, const mVec3& hi) {
        Set(v);
        SetMax(lo);
        SetMin(hi);
    }
    void Clamp(const mVec3& v, float lo, float hi) { Clamp(v, mVec3(lo), mVec3(hi)); }
    void Abs(const mVec3& v) { Set(mAbs(v.x), mAbs(v.y), mAbs(v.z)); }
    void Lerp(const mVec3& a, const mVec3& b, float t) {
        Set(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
    }
    void Lerp(const mVec3& b, float t) { Lerp(*this, b, t); }

    // (b - a) x (c - b): the normal of triangle a, b, c, unnormalised.
    void MakeOrthogonal(const mVec3& a, const mVec3& b, const mVec3& c);
    void MakeNormal(const mVec3& a, const mVec3& b, const mVec3& c) {
        MakeOrthogonal(a, b, c);
        Normalize();
    }
    // For unit vectors up to 90 degrees apart; equal vectors give angle 0 and a zero axis.
    void GetAxisAngleTo(const mVec3& to, mVec3* axis, float* angle) const;

    // A random unit vector within `spread` degrees of +Y, from the gameplay stream
    // (RandDir) or the internal stream (IRandDir).
    void RandDir(float spread);
    void IRandDir(float spread);

    void SetH(float h);
    void SetHP(float h, float p);
    // Heading in (-180, 180]: straight back is 180, never -180.
    float GetH() const;
    void GetHP(float* h, float* p) const;
    // Expects a unit vector.
    float GetP() const { return mASin(z); }

    // Directions and points moved by a basis or a frame (row vectors: v * B, plus the
    // position for points). The output may be the input. Defined in mBasis.h and mOCS.h.
    inline void Xform(const mVec3& v, const mBasis& basis);
    // v expressed in the basis: (v . X, v . Y, v . Z), the inverse for orthonormal bases.
    inline void XformInv(const mVec3& v, const mBasis& basis);
    inline void Xform(const mVec3& p, const mOCS& ocs);
    inline void XformVec(const mVec3& v, const mOCS& ocs);
    inline void XformInv(const mVec3& p, const mOCS& ocs);

    // Twelve raw bytes of big-endian floats, or with quantise three fixed-point floats
    // of the given whole and fraction bits (full 32-bit floats while the stream keeps
    // full precision).
    void Write(cOutStream& stream, int wholeBits, int fractionBits, bool quantise) const;
    void Read(cInStream& stream, int wholeBits, int fractionBits, bool quantise);
};

static_assert(sizeof(mVec3) == 16, "an mVec3 takes four floats in memory");
static_assert(alignof(mVec3) == 16, "arrays of mVec3 are 16-byte aligned");
static_assert(std::is_trivially_copyable_v<mVec2> && std::is_trivially_copyable_v<mVec3>);

inline mVec3 operator+(const mVec3& a, const mVec3& b) { return mVec3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline mVec3 operator-(const mVec3& a, const mVec3& b) { return mVec3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline mVec3 operator-(const mVec3& v) { return mVec3(-v.x, -v.y, -v.z); }
inline mVec3 operator*(const mVec3& v, float s) { return mVec3(v.x * s, v.y * s, v.z * s); }
inline mVec3 operator*(float s, const mVec3& v) { return mVec3(v.x * s, v.y * s, v.z * s); }
inline mVec3 operator*(const mVec3& a, const mVec3& b) { return mVec3(a.x * b.x, a.y * b.y, a.z * b.z); }

inline void mVec3::MakeOrthogonal(const mVec3& a, const mVec3& b, const mVec3& c) { Cross(b - a, c - b); }

struct alignas(16) mVec4 {
    float x, y, z, w;

    mVec4() = default;
    mVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    explicit mVec4(float f) : x(f), y(f), z(f), w(f) {}
    explicit mVec4(const mVec3& v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}
    mVec4& operator=(const mVec3& v) {
        Set(v.x, v.y, v.z, 0.0f);
        return *this;
    }

    void Set(float x_, float y_, float z_, float w_) { x = x_; y = y_; z = z_; w = w_; }
    void Set(const mVec4& v) { *this = v; }
    void Zero() { Set(0.0f, 0.0f, 0.0f, 0.0f); }

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    void Scale(float s) { x *= s; y *= s; z *= s; w *= s; }
    void Scale(const mVec4& v, float s) { Set(v.x * s, v.y * s, v.z * s, v.w * s); }
    void Add(const mVec4& v) { x += v.x; y += v.y; z += v.z; w += v.w; }
    void CompMult(const mVec4& v) { x *= v.x; y *= v.y; z *= v.z; w *= v.w; }
    void AddScaled(const mVec4& a, const mVec4& b, float s) {
        Set(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, a.w + b.w * s);
    }
    float Dot(const mVec4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
    float Normalize() {
        const float l2 = Dot(*this);
        if (l2 == 0.0f) return 0.0f;
        const float l = mSqrt(l2);
        Scale(1.0f / l);
        return l;
    }
    // Raised to lo first, then lowered to hi, so hi wins where lo > hi.
    void Clamp(float lo, float hi) {
        Set(mMin(mMax(x, lo), hi), mMin(mMax(y, lo), hi), mMin(mMax(z, lo), hi), mMin(mMax(w, lo), hi));
    }
    bool operator==(const mVec4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const mVec4& v) const { return !(*this == v); }
};

static_assert(sizeof(mVec4) == 16, "an mVec4 is four floats");
static_assert(std::is_trivially_copyable_v<mVec4>);

inline mVec4 operator+(const mVec4& a, const mVec4& b) { return mVec4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline mVec4 operator-(const mVec4& a, const mVec4& b) { return mVec4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline mVec4 operator*(const mVec4& v, float s) { return mVec4(v.x * s, v.y * s, v.z * s, v.w * s); }

// Stream forms that carry every component as a raw big-endian float (8, 12 or 16
// bytes from the next byte boundary).
void Write(cOutStream& stream, const mVec2& v);
void Write(cOutStream& stream, const mVec3& v);
void Write(cOutStream& stream, const mVec4& v);
void Read(cInStream& stream, mVec2& v);
void Read(cInStream& stream, mVec3& v);
void Read(cInStream& stream, mVec4& v);
