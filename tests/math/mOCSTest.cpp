// Frames and 4x4 matrices: point and direction transforms, composition, rigid and
// affine inverses, the bit-stream form, and matrices built from frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/cStream.h"
#include "math/mMatrix4.h"
#include "math/mOCS.h"

#include "tests/math/MathTestHelpers.h"

namespace {

constexpr unsigned kFrameSeed = 5151;

using mathtest::ExpectVec;

void ExpectFrame(const mOCS& f, const mOCS& e, float tol) {
    EXPECT_TRUE(f.basis.ApproxEqual(e.basis, tol));
    EXPECT_TRUE(f.position.ApproxEqual(e.position, tol))
        << f.position.x << " " << f.position.y << " " << f.position.z;
}

mOCS RandomFrame(std::mt19937& rng) {
    std::uniform_real_distribution<float> a(-180.0f, 180.0f), p(-100.0f, 100.0f);
    mOCS f;
    f.basis.SetHPR(a(rng), a(rng) * 0.5f, a(rng));
    f.position.Set(p(rng), p(rng), p(rng));
    return f;
}

// The frame of the examples: turned 90 degrees left and moved to (1, 2, 3). Its
// rows are X = (0, 1, 0), Y = (-1, 0, 0), Z = (0, 0, 1).
mOCS Example() {
    mBasis b;
    b.SetH(90.0f);
    return mOCS(mVec3(1, 2, 3), b);
}

TEST(mOCS, IdentityIsOriginAndIdentityBasis) {
    const mOCS& i = mOCS::Identity();
    EXPECT_EQ(i.position, mVec3(0, 0, 0));
    EXPECT_TRUE(i.basis.ApproxEqual(mBasis::Identity(), 0.0f));
    mOCS f = Example();
    f.MakeIdentity();
    EXPECT_EQ(f, i);
}

TEST(mOCS, PointsAndDirections) {
    const mOCS f = Example();
    mVec3 v;
    v.Xform(mVec3(1, 0, 0), f);
    ExpectVec(v, 1, 3, 3, 1e-6f);
    v.XformVec(mVec3(1, 0, 0), f);
    ExpectVec(v, 0, 1, 0, 1e-6f);
    v.XformInv(mVec3(1, 3, 3), f);
    ExpectVec(v, 1, 0, 0, 1e-6f);
    // The output may be the input.
    v.Set(2, 0, -1);
    v.Xform(v, f);
    ExpectVec(v, 1, 4, 2, 1e-6f);
    v.XformInv(v, f);
    ExpectVec(v, 2, 0, -1, 1e-6f);
    v.XformVec(v, f);
    ExpectVec(v, 0, 2, -1, 1e-6f);
}

// A child at (1, 0, 0) of a parent turned 90 degrees left at (0, 0, 5) sits at
// (0, 1, 5) and is turned with it.
TEST(mOCS, ComposeChildIntoParent) {
    mBasis turned;
    turned.SetH(90.0f);
    const mOCS child(mVec3(1, 0, 0), mBasis::Identity());
    const mOCS parent(mVec3(0, 0, 5), turned);
    mOCS world;
    world.Xform(child, parent);
    ExpectVec(world.position, 0, 1, 5, 1e-6f);
    EXPECT_TRUE(world.basis.ApproxEqual(turned, 1e-7f));
    mOCS back;
    back.XformInv(world, parent);
    ExpectFrame(back, child, 1e-6f);
}

TEST(mOCS, ComposeMatchesTransformingTwice) {
    std::mt19937 rng(kFrameSeed);
    std::uniform_real_distribution<float> d(-10.0f, 10.0f);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(testing::Message() << "seed " << kFrameSeed << " case " << i);
        const mOCS a = RandomFrame(rng), b = RandomFrame(rng);
        mOCS ab;
        ab.Xform(a, b);
        const mVec3 p(d(rng), d(rng), d(rng));
        mVec3 once, twice;
        once.Xform(p, ab);
        twice.Xform(p, a);
        twice.Xform(twice, b);
        EXPECT_TRUE(once.ApproxEqual(twice, 1e-3f));
        // And a expressed in b undoes the composition.
        mOCS back;
        back.XformInv(ab, b);
        ExpectFrame(back, a, 1e-4f);
    }
}

// Composing works on whole rows but must give each component the bits of the scalar
// sums ((x X + y Y) + z Z) (+ position) that transforming a point gives, with the
// fourth components left at zero: frames composed either way feed the same hashes.
TEST(mOCS, ComposeKeepsTheBitsOfTheScalarSums) {
    std::mt19937 rng(kFrameSeed + 2);
    std::uniform_real_distribution<float> s(0.5f, 3.0f);
    auto bits = [](const mVec3& v) {
        uint32_t u[4];
        std::memcpy(u, &v.x, sizeof(u));
        return std::vector<uint32_t>(u, u + 4);
    };
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(testing::Message() << "seed " << kFrameSeed + 2 << " case " << i);
        mOCS a = RandomFrame(rng), b = RandomFrame(rng);
        // Scaled rows round differently in every order of the sums.
        a.basis.X = a.basis.X * s(rng);
        b.basis.Z = b.basis.Z * s(rng);
        mOCS ab;
        ab.Xform(a, b);
        mVec3 x, y, z, p;
        x.Xform(a.basis.X, b.basis);
        y.Xform(a.basis.Y, b.basis);
        z.Xform(a.basis.Z, b.basis);
        p.Xform(a.position, b);
        EXPECT_EQ(bits(ab.basis.X), bits(x));
        EXPECT_EQ(bits(ab.basis.Y), bits(y));
        EXPECT_EQ(bits(ab.basis.Z), bits(z));
        EXPECT_EQ(bits(ab.position), bits(p));
        mBasis product;
        product.Xform(a.basis, b.basis);
        EXPECT_EQ(bits(product.X), bits(x));
        EXPECT_EQ(bits(product.Y), bits(y));
        EXPECT_EQ(bits(product.Z), bits(z));
    }
}

TEST(mOCS, ComposeMayAliasEitherArgument) {
    std::mt19937 rng(kFrameSeed + 1);
    const mOCS a = RandomFrame(rng), b = RandomFrame(rng);
    mOCS e, r;
    e.Xform(a, b);
    r = a;
    r.Xform(r, b);
    EXPECT_EQ(r, e);
    r = b;
    r.Xform(a, r);
    EXPECT_EQ(r, e);
    e.XformInv(a, b);
    r = a;
    r.XformInv(r, b);
    EXPECT_EQ(r, e);
    r = b;
    r.XformInv(a, r);
    EXPECT_EQ(r, e);
}

TEST(mOCS, RigidInverseByHand) {
    mOCS inv;
    inv.Inverse(Example());
    // -(p . X, p . Y, p . Z) with p = (1, 2, 3).
    ExpectVec(inv.position, -2, 1, -3, 1e-6f);
    ExpectVec(inv.basis.X, 0, -1, 0, 1e-7f);
    ExpectVec(inv.basis.Y, 1, 0, 0, 1e-7f);
    mVec3 v;
    v.Xform(mVec3(1, 3, 3), inv);
    ExpectVec(v, 1, 0, 0, 1e-6f);
}

TEST(mOCS, FrameTimesItsInverseIsTheIdentity) {
    std::mt19937 rng(kFrameSeed + 2);
    for (int i = 0; i < 500; ++i) {
        SCOPED_TRACE(testing::Message() << "seed " << kFrameSeed + 2 << " case " << i);
        const mOCS f = RandomFrame(rng);
        mOCS inv = f, r;
        inv.Inverse(inv);  // this may be f
        // Positions reach ~170, whose last bit is 1.5e-5.
        r.Xform(f, inv);
        ExpectFrame(r, mOCS::Identity(), 3e-5f);
        r.Xform(inv, f);
        ExpectFrame(r, mOCS::Identity(), 3e-5f);
    }
}

TEST(mOCS, AffineInverseOfAScaledFrameByHand) {
    const mOCS f(mVec3(2, 4, 1), mBasis(mVec3(2, 0, 0), mVec3(0, 4, 0), mVec3(0, 0, 0.5f)));
    mOCS inv;
    inv.AffineInverse(f);
    ExpectVec(inv.basis.X, 0.5f, 0, 0, 0.0f);
    ExpectVec(inv.basis.Y, 0, 0.25f, 0, 0.0f);
    ExpectVec(inv.basis.Z, 0, 0, 2, 0.0f);
    ExpectVec(inv.position, -1, -1, -2, 0.0f);
}

TEST(mOCS, AffineInverseOfASingularBasisIsIdentityAndNegatedPosition) {
    // One row scaled to zero: the determinant is exactly zero, and nothing is divided.
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        mOCS f;
        f.basis.SetHPR(30.0f, 20.0f, 10.0f);
        f.basis.PreScale(mVec3(row == 0 ? 0.0f : 2.0f, row == 1 ? 0.0f : 3.0f, row == 2 ? 0.0f : 4.0f));
        f.position.Set(1, -2, 3);
        mOCS inv;
        inv.AffineInverse(f);
        EXPECT_TRUE(inv.basis.ApproxEqual(mBasis::Identity(), 0.0f));
        EXPECT_EQ(inv.position, mVec3(-1, 2, -3));
    }
}

TEST(mOCS, AffineInverseUndoesScaleAndShear) {
    std::mt19937 rng(kFrameSeed + 3);
    std::uniform_real_distribution<float> s(0.25f, 4.0f), shear(-0.5f, 0.5f);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(testing::Message() << "seed " << kFrameSeed + 3 << " case " << i);
        mOCS f = RandomFrame(rng);
        f.basis.PreScale(mVec3(s(rng), s(rng), -s(rng)));
        f.basis.X.AddScaled(f.basis.Y, shear(rng));
        mOCS inv = f, r;
        inv.AffineInverse(inv);  // this may be f
        r.Xform(f, inv);
        ExpectFrame(r, mOCS::Identity(), 2e-4f);
    }
}

TEST(mOCS, MakeHPRScaleScalesTheRows) {
    mOCS f;
    f.MakeHPRScale(mVec3(1, 2, 3), mVec3(90, 0, 0), mVec3(2, 3, 4));
    ExpectVec(f.basis.X, 0, 2, 0, 1e-6f);
    ExpectVec(f.basis.Y, -3, 0, 0, 1e-6f);
    ExpectVec(f.basis.Z, 0, 0, 4, 0.0f);
    EXPECT_EQ(f.position, mVec3(1, 2, 3));
}

TEST(mOCS, EqualityIsExact) {
    const mOCS a = Example();
    mOCS b = a;
    EXPECT_TRUE(a == b);
    b.basis.Z.z = std::nextafter(1.0f, 2.0f);
    EXPECT_TRUE(a != b);
    b = a;
    b.position.x = 1.0000001f;
    EXPECT_FALSE(a == b);
}

// --- bit streams ---

mOCS StreamFrame() {
    mOCS f;
    f.basis.SetHPR(30.0f, -20.0f, 10.0f);
    f.position.Set(12.5f, -3.25f, 100.0f);
    return f;
}

TEST(mOCSStream, RawFormRoundTripsExactly) {
    unsigned char buffer[64];
    memset(buffer, 0, sizeof(buffer));
    cOutStream out(buffer, sizeof(buffer), false);
    out.Write(true);
    const mOCS f = StreamFrame();
    f.Write(out, 8, 8, 1, 14, false);
    // Each vector is twelve raw bytes from the next byte boundary: position first.
    EXPECT_EQ(out.GetCurrentOffset(), 8 + 4 * 96);
    const unsigned char position[] = {0x41, 0x48, 0, 0, 0xC0, 0x50, 0, 0, 0x42, 0xC8, 0, 0};
    EXPECT_EQ(memcmp(buffer + 1, position, sizeof(position)), 0);

    cInStream in(buffer, out.NumBytesWritten());
    bool flag;
    in.Read(flag);
    mOCS back;
    back.Read(in, 8, 8, 1, 14, false);
    EXPECT_EQ(back, f);
    EXPECT_FALSE(in.IsUnderflow());
}

TEST(mOCSStream, QuantisedFormUsesBothPairsOfBitCounts) {
    unsigned char buffer[64];
    memset(buffer, 0, sizeof(buffer));
    cOutStream out(buffer, sizeof(buffer), false);
    out.SetFullPrecision(false);
    mOCS f;
    f.MakeIdentity();
    f.position.Set(1.0f, -1.0f, 0.5f);
    f.Write(out, 4, 4, 2, 6, true);
    // Three 8-bit position fields, then nine 8-bit rotation fields.
    EXPECT_EQ(out.GetCurrentOffset(), 3 * 8 + 9 * 8);
    // 1.0 * 16 = 0x10, -1.0 * 16 = 0xF0, 0.5 * 16 = 0x08; identity rows at 64 per unit.
    const unsigned char expected[] = {0x10, 0xF0, 0x08, 0x40, 0, 0, 0, 0x40, 0, 0, 0, 0x40};
    EXPECT_EQ(memcmp(buffer, expected, sizeof(expected)), 0);

    cInStream in(buffer, sizeof(buffer));
    in.SetFullPrecision(false);
    mOCS back;
    back.Read(in, 4, 4, 2, 6, true);
    EXPECT_EQ(back, f);
    EXPECT_EQ(in.GetCurrentOffset(), 96);
}

TEST(mOCSStream, QuantisedFormKeepsRowsWithinOneStep) {
    unsigned char buffer[64];
    cOutStream out(buffer, sizeof(buffer), false);
    out.SetFullPrecision(false);
    const mOCS f = StreamFrame();
    f.Write(out, 8, 8, 1, 14, true);
    EXPECT_EQ(out.GetCurrentOffset(), 3 * 16 + 9 * 15);
    cInStream in(buffer, sizeof(buffer));
    in.SetFullPrecision(false);
    mOCS back;
    back.Read(in, 8, 8, 1, 14, true);
    EXPECT_EQ(back.position, f.position);  // multiples of 1/256
    EXPECT_TRUE(back.basis.ApproxEqual(f.basis, 0.5f / 16384.0f));

    // With full precision kept the quantised form carries every float exactly.
    cOutStream full(buffer, sizeof(buffer), false);
    f.Write(full, 8, 8, 1, 14, true);
    cInStream fullIn(buffer, sizeof(buffer));
    back.Read(fullIn, 8, 8, 1, 14, true);
    EXPECT_EQ(back, f);
}

TEST(mOCSStream, TruncatedInputUnderflows) {
    unsigned char buffer[64];
    cOutStream out(buffer, sizeof(buffer), false);
    StreamFrame().Write(out, 8, 8, 1, 14, false);
    cInStream in(buffer, 40);  // the Z row is cut short
    mOCS back;
    back.Read(in, 8, 8, 1, 14, false);
    EXPECT_TRUE(in.IsUnderflow());
}

// --- 4x4 matrices ---

TEST(mMatrix4, RowsOfAFrame) {
    const mMatrix4 m(Example());
    EXPECT_EQ(m.row[0], mVec4(Example().basis.X.x, 1, 0, 0));
    EXPECT_EQ(m.row[1], mVec4(-1, Example().basis.Y.y, 0, 0));
    EXPECT_EQ(m.row[2], mVec4(0, 0, 1, 0));
    EXPECT_EQ(m.row[3], mVec4(1, 2, 3, 1));
    mOCS back;
    m.Get(&back);
    EXPECT_EQ(back, Example());
    EXPECT_EQ(back.basis.X.w, 0.0f);  // all four floats of each row travel
    EXPECT_EQ(back.position.w, 1.0f);

    const mMatrix4& i = mMatrix4::Identity();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(i.row[r][c], r == c ? 1.0f : 0.0f);
    }
}

TEST(mMatrix4, ProductMatchesFrameComposition) {
    std::mt19937 rng(kFrameSeed + 4);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(testing::Message() << "seed " << kFrameSeed + 4 << " case " << i);
        const mOCS a = RandomFrame(rng), b = RandomFrame(rng);
        mOCS ab;
        ab.Xform(a, b);
        mMatrix4 m;
        m.Xform(mMatrix4(a), mMatrix4(b));
        const mMatrix4 e(ab);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.row[r][c], e.row[r][c], 1e-4f);
        }
    }
}

TEST(mMatrix4, ProductMayAliasEitherFactor) {
    std::mt19937 rng(kFrameSeed + 5);
    mMatrix4 a(RandomFrame(rng)), b(RandomFrame(rng));
    a.row[0].w = 0.5f;  // a projective column, so that every element matters
    b.row[2].w = -2.0f;
    mMatrix4 e, r;
    e.Xform(a, b);
    r = a;
    r.Xform(r, b);
    EXPECT_EQ(memcmp(&r, &e, sizeof(r)), 0);
    r = b;
    r.Xform(a, r);
    EXPECT_EQ(memcmp(&r, &e, sizeof(r)), 0);
    r = a;
    r.Xform(r, r);
    e.Xform(a, a);
    EXPECT_EQ(memcmp(&r, &e, sizeof(r)), 0);
}

// x feeds the homogeneous w: (2, 3, 4, 1) * M has w = 2 + 1. The free point transform
// ignores that column.
TEST(mMatrix4, PointTransforms) {
    mMatrix4 m(mOCS(mVec3(10, 20, 30), mBasis::Identity()));
    m.row[0].w = 1.0f;
    mVec4 h;
    m.Xform(mVec3(2, 3, 4), &h);
    EXPECT_EQ(h, mVec4(12, 23, 34, 3));
    mVec3 p(2, 3, 4);
    Xform(&p, p, m);
    EXPECT_EQ(p, mVec3(12, 23, 34));
    XformVec(&p, mVec3(2, 3, 4), m);
    EXPECT_EQ(p, mVec3(2, 3, 4));

    const mOCS f = Example();
    const mMatrix4 fm(f);
    mVec3 a, b;
    Xform(&a, mVec3(2, 0, -1), fm);
    b.Xform(mVec3(2, 0, -1), f);
    EXPECT_EQ(a, b);
    XformVec(&a, mVec3(2, 0, -1), fm);
    b.XformVec(mVec3(2, 0, -1), f);
    EXPECT_EQ(a, b);
}

}  // namespace
