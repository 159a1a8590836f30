// 4x4 matrix products, conversions from and to frames, and point transforms.
#include "math/mMatrix4.h"

namespace {

// r * M for a row of four.
mVec4 RowTimes(const mVec4& r, const mMatrix4& m) {
    // Each component is r dotted with one column of m, so r = (0, 0, 0, 1) picks out row 3, the
    // translation of a matrix set from a frame.
    return mVec4(r.x * m.row[0].x + r.y * m.row[1].x + r.z * m.row[2].x + r.w * m.row[3].x,
                 r.x * m.row[0].y + r.y * m.row[1].y + r.z * m.row[2].y + r.w * m.row[3].y,
                 r.x * m.row[0].z + r.y * m.row[1].z + r.z * m.row[2].z + r.w * m.row[3].z,
                 r.x * m.row[0].w + r.y * m.row[1].w + r.z * m.row[2].w + r.w * m.row[3].w);
}

}  // namespace

// The fourth column is written as 0, 0, 0, 1 and not copied from the frame, so a point with w = 1
// keeps w = 1 through the matrix.
void mMatrix4::Set(const mOCS& f) {
    row[0].Set(f.basis.X.x, f.basis.X.y, f.basis.X.z, 0.0f);
    row[1].Set(f.basis.Y.x, f.basis.Y.y, f.basis.Y.z, 0.0f);
    row[2].Set(f.basis.Z.x, f.basis.Z.y, f.basis.Z.z, 0.0f);
    row[3].Set(f.position.x, f.position.y, f.position.z, 1.0f);
}

const mMatrix4& mMatrix4::Identity() {
    static const mMatrix4 s_identity(mOCS::Identity());
    return s_identity;
}

void mMatrix4::Get(mOCS* f) const {
    mVec3* dst[4] = {&f->basis.X, &f->basis.Y, &f->basis.Z, &f->position};
    for (int i = 0; i < 4; ++i) {
        dst[i]->Set(row[i].x, row[i].y, row[i].z);
        // Written after Set, so the w that stays in the frame is the matrix's own.
        dst[i]->w = row[i].w;
    }
}

void mMatrix4::Xform(const mMatrix4& a, const mMatrix4& b) {
    // b may be this: keep all of it before the first row is written.
    const mMatrix4 rhs = b;
    // a may be this too: row i of the product needs only row i of a, which is read in full before
    // it is overwritten.
    for (int i = 0; i < 4; ++i) row[i] = RowTimes(a.row[i], rhs);
}

void mMatrix4::Xform(const mVec3& p, mVec4* out) const { *out = RowTimes(mVec4(p.x, p.y, p.z, 1.0f), *this); }

void Xform(mVec3* out, const mVec3& p, const mMatrix4& m) {
    const float rx = p.x * m.row[0].x + p.y * m.row[1].x + p.z * m.row[2].x + m.row[3].x;
    const float ry = p.x * m.row[0].y + p.y * m.row[1].y + p.z * m.row[2].y + m.row[3].y;
    const float rz = p.x * m.row[0].z + p.y * m.row[1].z + p.z * m.row[2].z + m.row[3].z;
    out->Set(rx, ry, rz);
}

void XformVec(mVec3* out, const mVec3& v, const mMatrix4& m) {
    // v counts as having w = 0, so row 3 drops out and translation has no effect.
    const float rx = v.x * m.row[0].x + v.y * m.row[1].x + v.z * m.row[2].x;
    const float ry = v.x * m.row[0].y + v.y * m.row[1].y + v.z * m.row[2].y;
    const float rz = v.x * m.row[0].z + v.y * m.row[1].z + v.z * m.row[2].z;
    out->Set(rx, ry, rz);
}
