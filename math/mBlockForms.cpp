// The stored forms of the math records, colours and loop regions: each record is
// read whole from its big-endian bytes, so a file that ends inside one leaves it
// untouched.
#include "math/mBlockForms.h"

#include <cstring>

#include "core/cEndian.h"

namespace {

// The bits are assembled as an integer first and then copied, which keeps the exact pattern and
// avoids reading an integer through a float pointer. Bytes 3F 80 00 00 give 0x3F800000, which is
// 1.0f.
float F(const unsigned char* p) {
    const unsigned int bits = cGetU32BE(p);
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

void Get3(const unsigned char* p, mVec3& v) { v.Set(F(p), F(p + 4), F(p + 8)); }

// Steps by the size in memory, not the stored size. An mVec3 takes 16 bytes in memory but 12 in a
// block, so record 2 is read from byte 24 and written at byte 32. The void pointer hides the type:
// T must be what the caller's array really holds.
template <typename T>
T& At(void* dst, int i) {
    return static_cast<T*>(dst)[i];
}

// The store functions share one signature so that ReadRun can take any of them: p is the start of
// one record's bytes, i the index of the element to fill.
void StoreVec2(const unsigned char* p, void* dst, int i) { At<mVec2>(dst, i).Set(F(p), F(p + 4)); }
void StoreVec3(const unsigned char* p, void* dst, int i) { Get3(p, At<mVec3>(dst, i)); }
void StoreVec4(const unsigned char* p, void* dst, int i) { At<mVec4>(dst, i).Set(F(p), F(p + 4), F(p + 8), F(p + 12)); }
void StoreQuat(const unsigned char* p, void* dst, int i) { At<mQuat>(dst, i).Set(F(p), F(p + 4), F(p + 8), F(p + 12)); }
void StorePlane(const unsigned char* p, void* dst, int i) {
    At<mPlane>(dst, i).Set(F(p), F(p + 4), F(p + 8), F(p + 12));
}
void StoreSphere(const unsigned char* p, void* dst, int i) {
    mSphere& s = At<mSphere>(dst, i);
    s.x = F(p);
    s.y = F(p + 4);
    s.z = F(p + 8);
    s.radius = F(p + 12);
}
// The maximum starts at byte 12, directly after three floats, although in memory it lies 16 bytes
// after the minimum.
void StoreBox(const unsigned char* p, void* dst, int i) {
    mBox& b = At<mBox>(dst, i);
    Get3(p, b.min);
    Get3(p + 12, b.max);
}
void StoreBasis(const unsigned char* p, void* dst, int i) {
    mBasis& b = At<mBasis>(dst, i);
    Get3(p, b.X);
    Get3(p + 12, b.Y);
    Get3(p + 24, b.Z);
}
// The offsets follow the stored order, position before rows; the last row ends at byte 48, the
// size registered below.
void StoreOCS(const unsigned char* p, void* dst, int i) {
    mOCS& f = At<mOCS>(dst, i);
    Get3(p, f.position);
    Get3(p + 12, f.basis.X);
    Get3(p + 24, f.basis.Y);
    Get3(p + 36, f.basis.Z);
}
void StoreColor(const unsigned char* p, void* dst, int i) { At<eColor>(dst, i).SetARGB(cGetU32BE(p)); }
// The words are signed: FF FF FF FF comes out as -1.
void StoreLoopRegion(const unsigned char* p, void* dst, int i) {
    eGraph::eLoopRegion& r = At<eGraph::eLoopRegion>(dst, i);
    r.first = static_cast<int>(cGetU32BE(p));
    r.last = static_cast<int>(cGetU32BE(p + 4));
    r.count = static_cast<int>(cGetU32BE(p + 8));
}

}  // namespace

// A single value is read as a run of one, so both forms share the same path. The size must equal
// the bytes the store function consumes and the cBlockForm size in the header, and the store
// function must belong to T; the compiler checks none of this.
#define mBLOCK_FORM(T, size, store)                                                          \
    template <>                                                                              \
    void cReadBlock::Read<T>(T & value) {                                                    \
        ReadRun(1, size, &value, store);                                                     \
    }                                                                                        \
    template <>                                                                              \
    void cReadBlock::Read<T>(int count, T* values) {                                         \
        ReadRun(count, size, values, store);                                                 \
    }

mBLOCK_FORM(mVec2, 8, StoreVec2)
mBLOCK_FORM(mVec3, 12, StoreVec3)
mBLOCK_FORM(mVec4, 16, StoreVec4)
mBLOCK_FORM(mQuat, 16, StoreQuat)
mBLOCK_FORM(mSphere, 16, StoreSphere)
mBLOCK_FORM(mPlane, 16, StorePlane)
mBLOCK_FORM(mBox, 24, StoreBox)
mBLOCK_FORM(mBasis, 36, StoreBasis)
mBLOCK_FORM(mOCS, 48, StoreOCS)
mBLOCK_FORM(eColor, 4, StoreColor)
mBLOCK_FORM(eGraph::eLoopRegion, 12, StoreLoopRegion)

#undef mBLOCK_FORM
