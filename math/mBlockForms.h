// How the math records, colours and curve loop regions are stored in data blocks:
// big-endian floats (and words) in field order, nothing of the in-memory padding.
#pragma once
#include "core/cBlockReaders.h"
#include "math/eColor.h"
#include "math/eGraph.h"
#include "math/mBasis.h"
#include "math/mBox.h"
#include "math/mOCS.h"
#include "math/mPlane.h"
#include "math/mQuat.h"
#include "math/mSphere.h"
#include "math/mVec.h"

// x, y.
template <>
void cReadBlock::Read<mVec2>(mVec2& value);
// x, y, z; w is not stored and keeps its value.
template <>
void cReadBlock::Read<mVec3>(mVec3& value);
// x, y, z, w.
template <>
void cReadBlock::Read<mVec4>(mVec4& value);
// x, y, z, w, as mVec4.
template <>
void cReadBlock::Read<mQuat>(mQuat& value);
// Centre x, y, z, then the radius.
template <>
void cReadBlock::Read<mSphere>(mSphere& value);
// Normal x, y, z, then the offset, as mVec4.
template <>
void cReadBlock::Read<mPlane>(mPlane& value);
// Minimum, then maximum, three floats each.
template <>
void cReadBlock::Read<mBox>(mBox& value);
// The rows X, Y, Z, three floats each.
template <>
void cReadBlock::Read<mBasis>(mBasis& value);
// The position first, then the rows X, Y, Z: twelve floats.
template <>
void cReadBlock::Read<mOCS>(mOCS& value);
// One u32: alpha << 24 | red << 16 | green << 8 | blue.
template <>
void cReadBlock::Read<eColor>(eColor& value);
// First key, last key, play count: three s32.
template <>
void cReadBlock::Read<eGraph::eLoopRegion>(eGraph::eLoopRegion& value);

// Runs of the same, read in whole records: a run cut off by the file's end leaves
// the records it did not reach (and any part of one) as they were.
template <>
void cReadBlock::Read<mVec2>(int count, mVec2* values);
template <>
void cReadBlock::Read<mVec3>(int count, mVec3* values);
template <>
void cReadBlock::Read<mVec4>(int count, mVec4* values);
template <>
void cReadBlock::Read<mQuat>(int count, mQuat* values);
template <>
void cReadBlock::Read<mSphere>(int count, mSphere* values);
template <>
void cReadBlock::Read<mPlane>(int count, mPlane* values);
template <>
void cReadBlock::Read<mBox>(int count, mBox* values);
template <>
void cReadBlock::Read<mBasis>(int count, mBasis* values);
template <>
void cReadBlock::Read<mOCS>(int count, mOCS* values);
template <>
void cReadBlock::Read<eColor>(int count, eColor* values);
template <>
void cReadBlock::Read<eGraph::eLoopRegion>(int count, eGraph::eLoopRegion* values);

// Their sizes in a block, for the dynamic-array readers.
template <>
struct cBlockForm<mVec2> : cFixedBlockForm<mVec2, 8> {};
template <>
struct cBlockForm<mVec3> : cFixedBlockForm<mVec3, 12> {};
template <>
struct cBlockForm<mVec4> : cFixedBlockForm<mVec4, 16> {};
template <>
struct cBlockForm<mQuat> : cFixedBlockForm<mQuat, 16> {};
template <>
struct cBlockForm<mSphere> : cFixedBlockForm<mSphere, 16> {};
template <>
struct cBlockForm<mPlane> : cFixedBlockForm<mPlane, 16> {};
template <>
struct cBlockForm<mBox> : cFixedBlockForm<mBox, 24> {};
template <>
struct cBlockForm<mBasis> : cFixedBlockForm<mBasis, 36> {};
template <>
struct cBlockForm<mOCS> : cFixedBlockForm<mOCS, 48> {};
template <>
struct cBlockForm<eColor> : cFixedBlockForm<eColor, 4> {};
template <>
struct cBlockForm<eGraph::eLoopRegion> : cFixedBlockForm<eGraph::eLoopRegion, 12> {};
