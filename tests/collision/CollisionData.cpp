// The collision test data set, its geom and the collision block writers.
#include "tests/collision/CollisionData.h"

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCompoundShape.h"
#include "collision/eConstrainedShape.h"
#include "collision/eConvexHullShape.h"
#include "collision/eCylinderShape.h"
#include "collision/eMeshShape.h"
#include "collision/eMultiSphereShape.h"
#include "collision/eSkin.h"
#include "collision/eSphereShape.h"
#include "collision/eTriangleShape.h"
#include "core/cEnumeration.h"
#include "core/cGroup.h"
#include "render/eMaterial.h"
#include "tools/lib/CollisionMaskWriter.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace coltest {

cDEFINE_TYPE(tCollisionSet, cFactory, 0xFFE80021u, "Collision Set", "CollisionSets", "cset", 4, cType::kExternal);
cDEFINE_TYPE(tGeom, eGeom, 0xFFE80031u, "Test Geom", nullptr, nullptr, 4, 0);

// Fills the caller's array, which needs room for seven entries, and returns their number; a new
// group has to raise both. MakeReferencedAssets looks up groups from this list and does not check
// that they are found.
int AddCollisionGroups(const cType** out) {
    out[0] = eCollisionMaskGroup::Type();
    out[1] = eCollisionMaskSetGroup::Type();
    out[2] = eSurfacePropertyTableGroup::Type();
    out[3] = eSurfacePropertySetGroup::Type();
    out[4] = cEnumerationGroup::Type();
    out[5] = eSkinGroup::Type();
    out[6] = eMaterialSetGroup::Type();
    return 7;
}

// --- Writers --------------------------------------------------------------------------------

void WritePrimitive(DataFileWriter& w, uint32_t version, const ShapeData& s, const std::vector<float>& own,
                    uint32_t shapeVersion) {
    // The shape's own floats follow the common shape block bare, without a count, so their number
    // and order must be what the reader of that shape expects: three for a box, one for a sphere,
    // none for a triangle.
    w.Begin(version);
    WriteShapeBlock(w, s, shapeVersion);
    for (float f : own) w.F32(f);
    w.End();
}

void WriteConstrained(DataFileWriter& w, uint32_t version, const ShapeData& s, const std::vector<int32_t>& indices) {
    w.Begin(version);
    WriteShapeBlock(w, s);
    w.S32(static_cast<int32_t>(indices.size()));
    for (int32_t i : indices) w.S32(i);
    w.End();
}

// The count is written as given and is not compared with what the callback writes. For a
// well-formed file the callback writes that many shapes, each as a class id through Object
// followed by the shape's own block. Centre and half extents come after the last of them.
void WriteCompound(DataFileWriter& w, uint32_t version, const ShapeData& s, int32_t count,
                   const std::function<void(DataFileWriter&)>& subShapes, const std::array<float, 3>& centre,
                   const std::array<float, 3>& half) {
    w.Begin(version);
    WriteShapeBlock(w, s);
    w.S32(count);
    subShapes(w);
    for (float f : centre) w.F32(f);
    for (float f : half) w.F32(f);
    w.End();
}

HullData BoxHullData(float hx, float hy, float hz) {
    HullData h;
    // The bits of the index choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Vertex 5,
    // binary 101, is (hx, -hy, hz). The index, face and edge tables below depend on this
    // numbering.
    for (int i = 0; i < 8; ++i)
        h.vertices.push_back({i & 1 ? hx : -hx, i & 2 ? hy : -hy, i & 4 ? hz : -hz});
    // Three normals serve six faces, because opposite faces share one and a flag in the face
    // record tells the two apart.
    h.normals = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    h.directions = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Four vertices for each face, counter-clockwise seen from outside. The first face, 0 4 6 2,
    // has bit 0 clear throughout and so lies at -hx; going up z and then along y turns its normal
    // towards -x.
    h.indices = {0, 4, 6, 2, 1, 3, 7, 5, 0, 1, 5, 4, 2, 6, 7, 3, 0, 2, 3, 1, 4, 5, 7, 6};
    // Each face holds its first place in the index list, its vertex count, its normal and the
    // side. {4, 4, 0, 1} covers indices 4 to 7 and uses normal 0 reversed, which is the face at
    // +hx.
    h.faces = {{0, 4, 0, 0}, {4, 4, 0, 1}, {8, 4, 1, 0}, {12, 4, 1, 1}, {16, 4, 2, 0}, {20, 4, 2, 1}};
    // Each edge holds two vertices and a direction. The vertices differ in one bit, and that bit
    // is the direction's number: 0 and 4 differ in bit 2, so the edge runs along z.
    h.edges = {{0, 1, 0}, {2, 3, 0}, {4, 5, 0}, {6, 7, 0}, {0, 2, 1}, {1, 3, 1},
               {4, 6, 1}, {5, 7, 1}, {0, 4, 2}, {1, 5, 2}, {2, 6, 2}, {3, 7, 2}};
    return h;
}

void WriteHull(DataFileWriter& w, uint32_t version, const ShapeData& s, const HullData& hull) {
    w.Begin(version);
    WriteShapeBlock(w, s);
    // The three vector lists share one layout, a count and then three floats for each vector, and
    // must stay in this order.
    for (const auto* list : {&hull.vertices, &hull.normals, &hull.directions}) {
        w.S32(static_cast<int32_t>(list->size()));
        for (const auto& v : *list) w.F32(v[0]).F32(v[1]).F32(v[2]);
    }
    w.S32(static_cast<int32_t>(hull.indices.size()));
    // Indices, faces and edges are stored as single bytes, so a vertex number or the start of a
    // face cannot exceed 255.
    for (uint8_t i : hull.indices) w.U8(i);
    w.S32(static_cast<int32_t>(hull.faces.size()));
    for (const auto& f : hull.faces) w.U8(f[0]).U8(f[1]).U8(f[2]).U8(f[3]);
    w.S32(static_cast<int32_t>(hull.edges.size()));
    for (const auto& e : hull.edges) w.U8(e[0]).U8(e[1]).U8(e[2]);
    w.End();
}

// Builds the hull from vertices, edge pairs, indices and face sizes alone; normals, directions and
// the start of each face are not passed on. The faces must therefore lie in the index list one
// after another without gaps, as BoxHullData has them at 0, 4, 8 and so on.
bool MakeHull(eConvexHullShape* hull, const HullData& d) {
    std::vector<mVec3> vertices;
    for (const auto& v : d.vertices) vertices.emplace_back(v[0], v[1], v[2]);
    std::vector<unsigned char> pairs, sizes;
    for (const auto& e : d.edges) pairs.insert(pairs.end(), {e[0], e[1]});
    for (const auto& f : d.faces) sizes.push_back(f[1]);
    return hull->MakeShape(int(vertices.size()), int(d.edges.size()), int(d.indices.size()), int(d.faces.size()),
                           vertices.data(), pairs.data(), d.indices.data(), sizes.data());
}

// The GUID is made of the type id and a small number. MakeReferencedAssets builds its GUIDs the
// same way, so a reference resolves when both the type and the number agree.
fixture::Ref AssetRef(uint32_t type, uint32_t guidLow) {
    return fixture::MakeRef(type, cGUID(type, guidLow), 0, "Asset", false);
}

// A value is a reference to the enumeration or table that owns the entry, followed by the number
// of the entry in it.
void WriteValue(DataFileWriter& w, const fixture::Ref& owner, uint32_t sub) {
    fixture::WriteRef(w, owner, false);
    w.U32(sub);
}

void WriteMask(DataFileWriter& w, uint32_t version, const std::string& name, uint32_t bits, uint32_t second) {
    fixture::WriteCollisionMask(w, version, name, bits, second);
}

// Here the mask sits in an inner block with a version of its own, and further blocks may follow
// inside the outer one. A reader has to skip those by their block ends to finish in the right
// place.
void WriteLegacyMask(DataFileWriter& w, uint32_t version, uint32_t innerVersion, const std::string& name,
                     uint32_t bits, uint32_t second, int blocksAfter) {
    w.Begin(version);
    w.Begin(innerVersion);
    fixture::WriteObjectBlock(w, name);
    w.U32(bits).U32(0xDEADBEEFu);
    // Inner versions up to 6 have four more floats ahead of the second word. A reader that
    // mistakes the version takes its second value from the wrong place.
    if (innerVersion <= 6) w.F32(1.0f).F32(2.0f).F32(3.0f).F32(4.0f);
    // Fields of later inner versions that the reader steps over.
    w.U32(second).U32(0xBAD0BAD0u).End();
    for (int i = 0; i < blocksAfter; ++i) w.Begin(1).U32(0xEEEE0000u + static_cast<uint32_t>(i)).End();
    w.End();
}

void WriteMaskSet(DataFileWriter& w, uint32_t version, const std::string& name,
                  const std::vector<fixture::Ref>& masks) {
    std::vector<std::function<void(DataFileWriter&)>> records;
    // The callback runs only inside WriteCollisionMaskSet, after this loop is over, so it keeps
    // its own copy of the reference.
    for (const fixture::Ref& r : masks) records.push_back([r](DataFileWriter& out) { fixture::WriteRef(out, r, false); });
    fixture::WriteCollisionMaskSet(w, version, name, records);
}

// Later versions only add fields at the end: value and flags from 2, the default entry from 3,
// speed and angles from 4. A lower version simply leaves out what p holds for them.
void WriteProperty(DataFileWriter& w, uint32_t version, const PropertyData& p) {
    w.Begin(version).Begin(1).Name(p.name).End().U32(p.sub);
    if (version >= 2) w.S32(p.value).U32(p.flags);
    if (version >= 3) WriteValue(w, p.defaultEnum, p.defaultEntry);
    if (version >= 4) w.F32(p.speed).F32(p.heading).F32(p.pitch);
    w.End();
}

void WritePair(DataFileWriter& w, uint32_t version, const PairData& p) {
    w.Begin(version);
    WriteValue(w, p.enum1, p.entry1);
    WriteValue(w, p.enum2, p.entry2);
    w.S32(p.first).S32(p.second).F32(p.restitution).F32(p.friction).F32(p.rolling).F32(p.rolling2);
    if (version >= 2) w.U32(p.color);
    w.End();
}

void WriteTable(DataFileWriter& w, uint32_t version, const std::string& name, const TableData& t) {
    w.Begin(version);
    fixture::WriteObjectBlock(w, name);
    w.S32(static_cast<int32_t>(t.properties.size()));
    for (const PropertyData& p : t.properties) {
        // An empty name together with this number marks a gap in the table, written as a missing
        // object. It still counts in the size above, so the entries after it keep their positions.
        if (p.name.empty() && p.sub == 0xFFFFFFFFu) {
            w.NoObject();
            continue;
        }
        w.Object(kPropertyId);
        // Properties and pairs are written at fixed versions, 4 and 2, whatever the version of the
        // table around them.
        WriteProperty(w, 4, p);
    }
    if (t.defaultPair) {
        w.Object(kPairId);
        WritePair(w, 2, *t.defaultPair);
    } else {
        w.NoObject();
    }
    w.S32(static_cast<int32_t>(t.pairs.size()));
    for (const PairData& p : t.pairs) {
        w.Object(kPairId);
        WritePair(w, 2, p);
    }
    w.End();
}

TableData GroundTable() {
    TableData t;
    const char* names[] = {"Stone", "Mud", "Wood"};
    for (uint32_t i = 0; i < 3; ++i) {
        PropertyData p;
        p.name = names[i];
        // The low half is the index and the high half is 5, 7 or 9, so the entries are 0x00050000,
        // 0x00070001 and 0x00090002. As the halves differ, code that mixes them up finds the wrong
        // entry.
        p.sub = ((5u + 2u * i) << 16) | i;
        p.flags = i == 1 ? eSurfaceProperty::kSoft : 0u;
        t.properties.push_back(p);
    }
    return t;
}

std::vector<std::pair<fixture::Ref, uint32_t>> GroundSurfaces(int count) {
    std::vector<std::pair<fixture::Ref, uint32_t>> values;
    const TableData t = GroundTable();
    // Stops at the three entries of GroundTable, so a larger count gives three values.
    for (int i = 0; i < count && i < 3; ++i) values.push_back({AssetRef(kTableId, 1), t.properties[i].sub});
    return values;
}

void WriteSurfaceSet(DataFileWriter& w, uint32_t version, const std::string& name,
                     const std::vector<std::pair<fixture::Ref, uint32_t>>& surfaces) {
    w.Begin(version);
    fixture::WriteObjectBlock(w, name);
    w.S32(static_cast<int32_t>(surfaces.size()));
    for (const auto& s : surfaces) WriteValue(w, s.first, s.second);
    w.End();
}

// --- Sample files ---------------------------------------------------------------------------

namespace {

Bytes File(const std::function<void(DataFileWriter&)>& body) {
    DataFileWriter w;
    body(w);
    return w.Finish();
}

// Makes an empty object in the pool, reads into it and deletes it whether or not the read
// succeeds; only the result is kept. Failure to make the object counts as a failed read.
template <typename T>
bool ReadOne(cFile& file, cMemPool* pool) {
    cBase* object = T::New(pool, nullptr);
    if (!object) return false;
    const bool ok = object->Read(file, pool);
    delete object;
    return ok;
}

}  // namespace

// Gives at least one file for each reader that ReadWith knows, and several where the versions
// differ in layout. The callbacks may capture locals by reference because File runs them at once
// and only bytes are returned.
std::vector<Sample> Samples() {
    const ShapeData shape;
    PropertyData property;
    property.name = "Ice";
    property.sub = 0x00030001u;
    property.value = 4;
    property.flags = 0x7u;
    property.defaultEnum = AssetRef(kEnumerationId, 1);
    property.defaultEntry = 0x00050000u;
    property.speed = 1.0f;
    property.heading = 90.0f;
    PairData pair;
    pair.first = 0;
    pair.second = 1;
    pair.enum1 = AssetRef(kEnumerationId, 1);
    pair.entry1 = 0x00050000u;
    TableData table;
    table.properties = {property, property};
    // Both start as copies of the same property; the first then gets entry 0 while the second
    // keeps 0x00030001. The surface set sample below refers to these two numbers.
    table.properties[0].sub = 0;
    table.defaultPair = &pair;
    table.pairs = {pair};
    // Five triangles in a row along x, two surfaces: a tree of two levels.
    std::vector<fixture::MeshSourceTriangle> strip;
    for (int i = 0; i < 5; ++i) {
        const float x = static_cast<float>(i);
        strip.push_back({{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}, static_cast<uint16_t>(i % 2)});
    }
    const fixture::MeshShapeData mesh = fixture::BuildMeshShape(strip, 2);
    fixture::MeshShapeData mesh7 = mesh, mesh6 = mesh;
    // Both copies keep the triangles and tree of the current version and change only the number,
    // with one box more for version 6.
    mesh7.version = 7;
    mesh6.version = 6;
    mesh6.droppedBox = {-1, -1, -1, 1, 1, 1};
    const fixture::Ref mask1 = AssetRef(kMaskId, 1), mask2 = AssetRef(kMaskId, 2), table1 = AssetRef(kTableId, 1);
    return {
        {kReadBox, "box", File([&](DataFileWriter& w) { WritePrimitive(w, 1, shape, {1.0f, 2.0f, 3.0f}); })},
        {kReadSphere, "sphere", File([&](DataFileWriter& w) { WritePrimitive(w, 1, shape, {2.0f}); })},
        {kReadCapsule, "capsule", File([&](DataFileWriter& w) { WritePrimitive(w, 1, shape, {0.5f, 1.5f}); })},
        {kReadConvexHull, "convex hull",
         File([&](DataFileWriter& w) { WriteHull(w, 1, shape, BoxHullData(1.0f, 2.0f, 3.0f)); })},
        {kReadMask, "mask 10", File([](DataFileWriter& w) { WriteMask(w, 10, "Mask", 0x4u, 0x1u); })},
        {kReadMask, "mask 9", File([](DataFileWriter& w) { WriteMask(w, 9, "Mask", 0x4u, 0x1u); })},
        {kReadMask, "mask 8", File([](DataFileWriter& w) { WriteMask(w, 8, "", 0x4u, 0x1u); })},
        {kReadMask, "mask 6", File([](DataFileWriter& w) { WriteLegacyMask(w, 6, 6, "Old", 0x4u, 0x1u, 8); })},
        {kReadMask, "mask 3", File([](DataFileWriter& w) { WriteLegacyMask(w, 3, 7, "Old", 0x4u, 0x1u, 2); })},
        {kReadMaskSet, "mask set",
         File([&](DataFileWriter& w) { WriteMaskSet(w, 1, "Set", {mask1, fixture::NullRef(), mask2}); })},
        {kReadProperty, "property", File([&](DataFileWriter& w) { WriteProperty(w, 4, property); })},
        {kReadPair, "pair", File([&](DataFileWriter& w) { WritePair(w, 2, pair); })},
        {kReadTable, "table", File([&](DataFileWriter& w) { WriteTable(w, 3, "Table", table); })},
        {kReadSurfaceSet, "surface set",
         File([&](DataFileWriter& w) { WriteSurfaceSet(w, 1, "Skin", {{table1, 0x00030001u}, {table1, 0}}); })},
        {kReadMeshShape, "mesh shape 8", File([&](DataFileWriter& w) { fixture::WriteMeshShape(w, mesh); })},
        {kReadMeshShape, "mesh shape 7", File([&](DataFileWriter& w) { fixture::WriteMeshShape(w, mesh7); })},
        {kReadMeshShape, "mesh shape 6", File([&](DataFileWriter& w) { fixture::WriteMeshShape(w, mesh6); })},
        {kReadConstrained, "constrained", File([&](DataFileWriter& w) { WriteConstrained(w, 1, shape, {4, 0, 2}); })},
        {kReadSkin, "skin 2", File([](DataFileWriter& w) {
             // Surface set 9 is not among the assets MakeReferencedAssets creates, so this skin
             // also carries a reference that finds nothing there.
             fixture::WriteSkin(w, 2, "Skin", {{kMaterialSetId, 1}, {0, 0}}, {{kMaskSetId, 1}},
                                {{kSurfaceSetId, 1}, {kSurfaceSetId, 9}});
         })},
        {kReadMultiSphere, "multi-sphere", File([&](DataFileWriter& w) { WritePrimitive(w, 1, shape, {0.5f, 1.5f}); })},
        {kReadTriangle, "triangle", File([&](DataFileWriter& w) { WritePrimitive(w, 1, shape, {}); })},
        {kReadCylinder, "cylinder", File([&](DataFileWriter& w) { WritePrimitive(w, 1, shape, {0.5f, 1.5f}); })},
        // A box and a compound nested in it that holds a sphere and a capsule.
        {kReadCompound, "compound", File([&](DataFileWriter& w) {
             WriteCompound(
                 w, 2, shape, 2,
                 [&](DataFileWriter& subs) {
                     subs.Object(kBoxId);
                     WritePrimitive(subs, 1, shape, {1.0f, 2.0f, 3.0f});
                     subs.Object(kCompoundId);
                     // The inner compound is written whole, with its own count, shapes and box,
                     // before the outer one's centre and half extents, so the blocks nest
                     // properly.
                     WriteCompound(
                         subs, 2, shape, 2,
                         [&](DataFileWriter& inner) {
                             inner.Object(kSphereId);
                             WritePrimitive(inner, 1, shape, {2.0f});
                             inner.Object(kCapsuleId);
                             WritePrimitive(inner, 1, shape, {0.5f, 1.5f});
                         },
                         {0.0f, 0.0f, 1.0f}, {2.0f, 2.0f, 3.0f});
                 },
                 {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f});
         })},
        {kReadSkin, "skin 1",
         File([](DataFileWriter& w) { fixture::WriteSkin(w, 1, "Skin", {{kMaterialSetId, 1}}, {}, {}); })},
    };
}

// Creates the targets that the sample files name, with the GUIDs AssetRef builds. The set must
// already hold a group for each type listed. Two masks are needed because the mask set sample
// refers to both.
void MakeReferencedAssets(cFactory* set, cMemPool* pool) {
    const struct {
        const cType* type;
        uint32_t guidLow;
    } assets[] = {{eCollisionMask::Type(), 1},
                  {eCollisionMask::Type(), 2},
                  {eSurfacePropertyTable::Type(), 1},
                  {cEnumeration::Type(), 1},
                  {eCollisionMaskSet::Type(), 1},
                  {eSurfacePropertySet::Type(), 1},
                  {eMaterialSet::Type(), 1}};
    for (const auto& a : assets)
        set->FindGroup(a.type)->CreateObject(a.type, cGUID(a.type->GetTypeId(), a.guidLow), pool, false, false);
}

// Picks the class to read by the sample's reader. There is no default label, so a compiler can
// warn when a new reader is left out; the end marker kNumReaders is no reader and gives false.
bool ReadWith(eReader reader, cFile& file, cMemPool* pool) {
    switch (reader) {
        case kReadBox:
            return ReadOne<eBoxShape>(file, pool);
        case kReadSphere:
            return ReadOne<eSphereShape>(file, pool);
        case kReadCapsule:
            return ReadOne<eCapsuleShape>(file, pool);
        case kReadConvexHull:
            return ReadOne<eConvexHullShape>(file, pool);
        case kReadMask:
            return ReadOne<eCollisionMask>(file, pool);
        case kReadMaskSet:
            return ReadOne<eCollisionMaskSet>(file, pool);
        case kReadProperty:
            return ReadOne<eSurfaceProperty>(file, pool);
        case kReadPair:
            return ReadOne<eSurfacePropertyPair>(file, pool);
        case kReadTable:
            return ReadOne<eSurfacePropertyTable>(file, pool);
        case kReadSurfaceSet:
            return ReadOne<eSurfacePropertySet>(file, pool);
        case kReadMeshShape:
            return ReadOne<eMeshShape>(file, pool);
        case kReadConstrained:
            return ReadOne<eConstrainedShape>(file, pool);
        case kReadSkin:
            return ReadOne<eSkin>(file, pool);
        case kReadMultiSphere:
            return ReadOne<eMultiSphereShape>(file, pool);
        case kReadTriangle:
            return ReadOne<eTriangleShape>(file, pool);
        case kReadCylinder:
            return ReadOne<eCylinderShape>(file, pool);
        case kReadCompound:
            return ReadOne<eCompoundShape>(file, pool);
        case kNumReaders:
            break;
    }
    return false;
}

}  // namespace coltest
