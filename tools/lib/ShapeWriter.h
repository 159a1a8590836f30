// Writes collision shapes in their stored form: the shape block every shape nests,
// and mesh shapes with a simple top-down builder of their node tree from a list of
// triangles. Each record lists its fields in file order.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DataFileWriter.h"

namespace fixture {

constexpr uint32_t kMeshShapeTypeId = 556;

// Every field of the shape block, by default with values no shape's default has.
struct ShapeData {
    std::string name = "Collider";
    int32_t surface = 3;
    int32_t node = 2;
    float position[3] = {1.0f, 2.0f, 3.0f};
    float rows[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // X, Y, Z: a quarter turn about Z
    float mass = 7.0f;
    float invMass = 0.125f;
    float invInertia[3] = {0.5f, 0.25f, 0.75f};
    float linearAir = 0.9f, angularAir = 0.8f, linearFluid = 0.7f;
    float drag = 0.6f, buoyancy = 2.5f;
    int32_t meshState = 4, parent = 5;
    bool sub = true;
    float com[3] = {0.1f, 0.2f, 0.3f};
    float containing[4] = {0.0f, 0.0f, 1.0f, 9.0f};
    float contained[4] = {0.0f, 0.5f, 0.0f, 0.25f};
    float volume = 11.0f;
};
void WriteShapeBlock(DataFileWriter& w, const ShapeData& s, uint32_t version = 8);
// The shape block of a shape placed at its body's origin, unrotated, with the given
// containing sphere.
ShapeData PlainShapeData(const std::string& name, float containingRadius);

struct MeshShapeTriangleData {
    uint16_t vertices[3] = {0, 0, 0};
    uint16_t normals[3] = {0, 0, 0};
    uint16_t plane = 0;
    uint16_t flags = 0x3F;
};

struct MeshShapeTriListData {
    uint32_t firstTriangle = 0, firstVertex = 0, firstPlane = 0, firstNormal = 0, box = 0;
    uint16_t countAndFlags = 0;  // the count, 0x80 on a leaf's last list
    uint16_t surface = 0;
};

struct MeshShapeData {
    uint32_t version = 8;
    ShapeData shape = PlainShapeData("Mesh", 0.0f);
    uint16_t flags = 0;
    std::array<float, 6> droppedBox = {0, 0, 0, 0, 0, 0};  // version 6 only
    std::vector<std::array<float, 3>> vertices;
    // Version 8 stores the three integers; older versions the packed word.
    std::vector<std::array<int32_t, 3>> normals;
    std::vector<std::array<float, 4>> planes;  // normal, offset
    std::vector<MeshShapeTriangleData> triangles;
    std::vector<std::array<float, 6>> boxes;  // min, max
    std::vector<std::array<uint32_t, 2>> nodes;  // contents, box
    std::vector<MeshShapeTriListData> triLists;
};
// The mesh shape's block (the shape block nested in it).
void WriteMeshShape(DataFileWriter& w, const MeshShapeData& m);
// The owned record: the type id, then the block.
void WriteMeshShapeRecord(DataFileWriter& w, const MeshShapeData& m);
// x, y, z as the older versions store them: 11, 11 and 10 signed bits.
uint32_t PackMeshNormal(int32_t x, int32_t y, int32_t z);

struct MeshSourceTriangle {
    std::array<float, 3> a, b, c;
    uint16_t surface = 0;
    uint16_t flags = 0x3F;  // every edge and corner may give contacts
};
// A mesh shape of the triangles: each halving of a node's triangles at the median
// centre along the longest axis of their centres makes two children, until a node
// holds at most leafSize; a leaf keeps one tri list per surface. Every triangle has
// its own three vertices, normals (its face normal) and plane; the containing sphere
// reaches the farthest vertex.
MeshShapeData BuildMeshShape(const std::vector<MeshSourceTriangle>& triangles, int leafSize = 8);

}  // namespace fixture
