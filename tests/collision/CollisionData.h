// A data set holding the collision asset groups, a geom whose surfaces come from a
// mask set and a surface set, and writers for the collision data blocks in the
// order of their fields. Shared by the collision tests and their fuzz target.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "collision/eCollisionMask.h"
#include "collision/eSurfaceProperty.h"
#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "math/mOCS.h"
#include "scene/eGeom.h"
#include "tests/support/ObjectFiles.h"
#include "tools/lib/DataFileWriter.h"
#include "tools/lib/ShapeWriter.h"

class eConvexHullShape;

namespace coltest {

constexpr float kPi = 3.14159265f;

using fixture::DataFileWriter;
using Bytes = std::vector<uint8_t>;
using Surface = eSurfacePropertyTable::Pair;
using EnumPair = cEnumeration::Pair;

constexpr uint32_t kBoxId = 553;
constexpr uint32_t kSphereId = 552;
constexpr uint32_t kCapsuleId = 554;
constexpr uint32_t kConvexHullId = 558;
constexpr uint32_t kCylinderId = 555;
constexpr uint32_t kMultiSphereId = 475;
constexpr uint32_t kTriangleId = 725;
constexpr uint32_t kCompoundId = 557;
constexpr uint32_t kMaskId = 126;
constexpr uint32_t kMaskSetId = 59;
constexpr uint32_t kTableId = 696;
constexpr uint32_t kPropertyId = 695;
constexpr uint32_t kPairId = 0x46275ED8u;
constexpr uint32_t kSurfaceSetId = 0x5245EFE1u;
constexpr uint32_t kEnumerationId = 171;
constexpr uint32_t kConstrainedId = 727;
constexpr uint32_t kSkinId = 69;
constexpr uint32_t kMaterialSetId = 35;

// A data set with a group for each collision asset and for enumerations.
class tCollisionSet : public cFactory {
    cDECLARE_TYPE(tCollisionSet)
    explicit tCollisionSet(cBase* owner) : cFactory(owner) {}
    ~tCollisionSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};

// Makes the groups of the data set: CreateGroups(false, false, false, AddCollisionGroups).
int AddCollisionGroups(const cType** out);

// A model whose surface index i names entry i of its mask set and surface set.
class tGeom : public eGeom {
    cDECLARE_TYPE(tGeom)
    explicit tGeom(cBase* owner) : eGeom(owner) {}
    void AssignCopy(const cBase*) override {}
    // Never culled or drawn: only its surfaces are asked for.
    void Cull(eDrawContext&, const eCamera&, unsigned int, const eViewport&, const mFrustum&, unsigned int,
              unsigned int) const override {}
    void Draw(eDrawContext&, const eCamera&, const eDrawContext::eInfo&, const eDrawContext::eState&) const override {}
    Surface GetSurfaceProperty(int i) const override { return surfaces ? surfaces->Get(i) : Surface(); }
    cHandleT<eCollisionMask> GetCollisionMask(int i) const override {
        return masks ? masks->GetMaskHandle(i) : cHandleT<eCollisionMask>();
    }
    const eCollisionMaskSet* masks = nullptr;
    const eSurfacePropertySet* surfaces = nullptr;
};

// --- Writers --------------------------------------------------------------------------------

using fixture::ShapeData;
using fixture::WriteShapeBlock;
// A concrete shape's block: the shape block, then the own floats.
void WritePrimitive(DataFileWriter& w, uint32_t version, const ShapeData& s, const std::vector<float>& own,
                    uint32_t shapeVersion = 8);

// A constrained shape's block: the shape block, then the count and the mesh indices.
void WriteConstrained(DataFileWriter& w, uint32_t version, const ShapeData& s, const std::vector<int32_t>& indices);

// A compound shape's block: the shape block, the count, the sub-shape records that
// `subShapes` writes (type id, then blocks), the bounding box's centre and half
// extents.
void WriteCompound(DataFileWriter& w, uint32_t version, const ShapeData& s, int32_t count,
                   const std::function<void(DataFileWriter&)>& subShapes, const std::array<float, 3>& centre,
                   const std::array<float, 3>& half);

// A hull's own fields in stored order; faces are (first, count, normal, reversed),
// edges (a, b, direction).
struct HullData {
    std::vector<std::array<float, 3>> vertices, normals, directions;
    std::vector<uint8_t> indices;
    std::vector<std::array<uint8_t, 4>> faces;
    std::vector<std::array<uint8_t, 3>> edges;
};
// The box [-h, h] as a hull with a normal and a direction per face pair (the +
// faces reversed): corner i has bit 0, 1, 2 set where x, y, z is +h. Faces -X, +X,
// -Y, +Y, -Z, +Z, anticlockwise from outside; 12 edges, x, y then z.
HullData BoxHullData(float hx, float hy, float hz);
void WriteHull(DataFileWriter& w, uint32_t version, const ShapeData& s, const HullData& hull);
// The same hull built at run time (its normals and directions gathered by the
// builder); MakeShape's answer.
bool MakeHull(eConvexHullShape* hull, const HullData& d);

// A reference to an object of the data set (found by GUID, or loaded from its file).
fixture::Ref AssetRef(uint32_t type, uint32_t guidLow);
// A surface or enumeration value: the owner's reference, then the sub-handle.
void WriteValue(DataFileWriter& w, const fixture::Ref& owner, uint32_t sub);

// Mask blocks of versions 8 and up: the object block from 9, bits, second word, and
// in 8 and 9 a dropped reference and a dropped surface.
void WriteMask(DataFileWriter& w, uint32_t version, const std::string& name, uint32_t bits, uint32_t second);
// Versions 2 to 7: the inner block (with words past the second word), then that
// many blocks of event records, each holding a word that must not be read.
void WriteLegacyMask(DataFileWriter& w, uint32_t version, uint32_t innerVersion, const std::string& name,
                     uint32_t bits, uint32_t second, int blocksAfter);
void WriteMaskSet(DataFileWriter& w, uint32_t version, const std::string& name,
                  const std::vector<fixture::Ref>& masks);

struct PropertyData {
    std::string name;
    uint32_t sub = 0;
    int32_t value = -1;
    uint32_t flags = 0;
    fixture::Ref defaultEnum = fixture::NullRef();
    uint32_t defaultEntry = 0;
    float speed = 0.0f, heading = 0.0f, pitch = 0.0f;
};
void WriteProperty(DataFileWriter& w, uint32_t version, const PropertyData& p);

struct PairData {
    int32_t first = 0x7FFFFFFF, second = 0x7FFFFFFF;
    fixture::Ref enum1 = fixture::NullRef();
    uint32_t entry1 = 0;
    fixture::Ref enum2 = fixture::NullRef();
    uint32_t entry2 = 0;
    float restitution = 0.3f, friction = 0.5f, rolling = 0.001f, rolling2 = 0.01f;
    uint32_t color = 0x80FF8080u;
};
inline PairData Pair(int32_t first, int32_t second, float restitution = 0.3f, float friction = 0.5f) {
    PairData p;
    p.first = first;
    p.second = second;
    p.restitution = restitution;
    p.friction = friction;
    return p;
}
void WritePair(DataFileWriter& w, uint32_t version, const PairData& p);

// A table block: the property records (type-tagged; a property with an empty name
// and sub-handle 0xFFFFFFFF writes no object), the default pair (none when null),
// the pair records.
struct TableData {
    std::vector<PropertyData> properties;
    const PairData* defaultPair = nullptr;
    std::vector<PairData> pairs;
};
void WriteTable(DataFileWriter& w, uint32_t version, const std::string& name, const TableData& t);
// Stone (hard), mud (soft) and wood (hard), sub-handles 0x00050000, 0x00070001 and
// 0x00090002: the table, and the first `count` of them as a surface set's values of
// table 1.
TableData GroundTable();
std::vector<std::pair<fixture::Ref, uint32_t>> GroundSurfaces(int count);
// A surface set: the surfaces as (table reference, sub-handle) values.
void WriteSurfaceSet(DataFileWriter& w, uint32_t version, const std::string& name,
                     const std::vector<std::pair<fixture::Ref, uint32_t>>& surfaces);

// --- Sample files ---------------------------------------------------------------------------

// The readers that the damage tests and the fuzz target drive, one per stored form.
enum eReader : int {
    kReadBox,
    kReadSphere,
    kReadCapsule,
    kReadConvexHull,
    kReadMask,
    kReadMaskSet,
    kReadProperty,
    kReadPair,
    kReadTable,
    kReadSurfaceSet,
    kReadMeshShape,
    kReadConstrained,
    kReadSkin,
    kReadMultiSphere,
    kReadTriangle,
    kReadCylinder,
    kReadCompound,
    kNumReaders
};

// A well-formed data file (magic, one block, trailer) for a reader.
struct Sample {
    eReader reader;
    const char* name;
    Bytes bytes;
};
// One or more samples of every reader, among them every layout of the mask.
std::vector<Sample> Samples();
// The assets the samples name, made in the data set: masks 1 and 2, table 1,
// enumeration 1, mask set 1, surface set 1 and material set 1.
void MakeReferencedAssets(cFactory* set, cMemPool* pool);
// Reads the file's next block into a new object of the reader's kind made in the
// pool, then deletes the object; the read's answer.
bool ReadWith(eReader reader, cFile& file, cMemPool* pool);

}  // namespace coltest
