// Writes mesh data in its stored form: the shared mesh block with its level-of-detail
// block, dynamic and static meshes with their platform geometry and occluders, indexed
// display lists, baked-lighting records and their manager, and static model templates
// and models. Each record lists its fields in file order.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/DataFileWriter.h"

namespace fixture {

using Frame = std::array<float, 12>;  // position, then rows X, Y, Z
Frame IdentityFrame(float x = 0.0f, float y = 0.0f, float z = 0.0f);

struct MeshBlockData {
    uint32_t version = 16;
    std::string name = "Mesh";
    uint16_t flags = 0;
    int32_t materialSlots = 1;
    float originRadius = 0.0f;
    bool originCentred = false;
    float positionScale = 1024.0f;
    float positionInvScale = 1.0f / 1024.0f;
    float authoringValue = 8.0f;
    int32_t authoringIntegers[2] = {0, 0};  // versions 7 to 9 store the first only
    int32_t lightingMode = 1;
    uint32_t meshId = 0x5EED0001u;
    std::string sourceName = "source";
    bool hiddenInSpecialViews = false;
    bool shownInSpecialViews = true;
    float texCoordInvScale[2] = {1.0f / 4096.0f, 1.0f / 4096.0f};
    // The level-of-detail block (version 12 on).
    float lodValue = 1.0f;
    float lodDistanceScale = 1.0f;
    bool customLODDistances = false;
    std::vector<float> lodDistances = {1.0f, 1.0f, 1.0f, 1.0f};
    bool lodFlag = false;
    int32_t lodInteger = 0;
};
void WriteMeshBlock(DataFileWriter& w, const MeshBlockData& m);

// One vertex of an indexed display list: 16-bit position, colour and texture
// coordinate indices; the normal index is 8-bit in rigid lists, 16-bit in skinned ones.
struct ListVertex {
    uint16_t position = 0;
    uint16_t normal = 0;
    uint16_t colour = 0;
    uint16_t texCoord = 0;
};
// A triangles command (0x90) over the vertices; not padded.
std::vector<uint8_t> TriangleList(const std::vector<ListVertex>& vertices, bool skinned);
// s32 ignored, u32 size, the bytes.
void WriteDisplayList(DataFileWriter& w, const std::vector<uint8_t>& list);

// An occluder: a strip of (x, y, z, orientation) vertices, a vertex and an index list
// for drawing it, and its box.
struct OccluderData {
    std::vector<std::array<float, 4>> strip;
    std::vector<std::array<float, 3>> vertices;
    std::vector<uint16_t> indices;
    float bounds[6] = {0, 0, 0, 0, 0, 0};
};
// A square of half size s in the plane y = 0, facing -y (toward a viewer on -y),
// as two strip triangles and two indexed ones.
OccluderData SquareOccluder(float s);
// Inside its owner's block: no block of its own.
void WriteOccluder(DataFileWriter& w, const OccluderData& o);

struct SkinVertexData {
    int16_t position[3] = {0, 0, 0};
    uint8_t bones[4] = {0, 0, 0, 0};
    int8_t normal[3] = {0, 0, 0};
    uint8_t weights[3] = {0, 0, 0};
};
// A one-influence run's first vertex: the run length goes into its last four bytes.
SkinVertexData RunStart(int16_t x, int16_t y, int16_t z, uint8_t bone, uint32_t length, int8_t nx = 0, int8_t ny = 0,
                        int8_t nz = 64);

struct ObjectListData {
    float box[6] = {-1, -1, -1, 1, 1, 1};
    int32_t firstVertex = 0;
    int32_t firstTexCoord = 0;
    int16_t node = 0;
    std::vector<std::vector<uint8_t>> lists;
    bool storeListCount = false;  // store this count instead of the number of lists
    int16_t storedListCount = 0;
};

struct SkinListData {
    int32_t firstSkinVertex = 0;
    int32_t firstTexCoord = 0;
    int16_t influenceCounts[4] = {0, 0, 0, 0};
    std::vector<std::vector<uint8_t>> lists;
};

struct DynamicStateData {
    std::vector<std::vector<ObjectListData>> objects;  // per material slot
    std::vector<std::vector<SkinListData>> skins;
};

struct NodeData {
    int32_t parent = -1;
    Frame frame = IdentityFrame();
    std::string name;
};

struct LookAtData {
    std::string name;
    int32_t node = 0;
    Frame frame = IdentityFrame();
    std::array<float, 9> restBasis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct IkControlData {
    std::string name;
    Frame effector = IdentityFrame();
    int32_t spare = 0;
    std::vector<int32_t> chainNodes;
    std::vector<int32_t> chainJoints;
};

struct IkJointData {
    std::string name;
    int32_t type = 0;
    Frame jointFrame = IdentityFrame();
    Frame childFrame = IdentityFrame();
    int32_t spare[2] = {0, 0};
    float low[3] = {0, 0, 0};
    float high[3] = {0, 0, 0};
    bool spareFlag = false;
};

struct DynamicMeshData {
    uint32_t version = 12;
    MeshBlockData mesh;
    std::vector<float> thresholds;
    uint32_t platformVersion = 1;
    int16_t firstBoneNode = 0;
    int16_t occluders = 0;
    int16_t firstOccluderNode = 0;
    std::vector<NodeData> nodes;
    std::vector<int32_t> nodeOrder;
    std::vector<Frame> bones;
    std::vector<LookAtData> lookAts;
    std::vector<IkControlData> ikControls;
    std::vector<IkJointData> ikJoints;
    // The colliders: each writes one owned record (type id and the shape's blocks).
    std::vector<std::function<void(DataFileWriter&)>> shapes;
    // The joints: each writes one owned record (type id and the joint's blocks).
    std::vector<std::function<void(DataFileWriter&)>> joints;
    std::vector<std::vector<OccluderData>> occluderMeshes;  // per mesh state
    float sphere[4] = {0, 0, 0, 1};
    float box[6] = {-1, -1, -1, 1, 1, 1};
    bool hasVisData = true;
    std::vector<int16_t> positions;
    std::vector<int16_t> texCoords;
    std::vector<uint16_t> objectColours;
    std::vector<SkinVertexData> skinVertices;
    std::vector<uint16_t> skinColours;
    std::vector<DynamicStateData> states;
};
void WriteDynamicMesh(DataFileWriter& w, const DynamicMeshData& m);

// The block every joint kind nests (version 1): name, the two collider indices (-1
// for the world), the joint's frame in each body and the flags.
struct JointData {
    std::string name;
    int32_t nodeA = 0;
    int32_t nodeB = -1;
    Frame frameA = IdentityFrame();
    Frame frameB = IdentityFrame();
    uint32_t flags = 0;
};
void WriteJointBlock(DataFileWriter& w, const JointData& j, uint32_t version = 1);

// The limits of a hinge (x only) or a ball-and-socket joint (x, y, z), in degrees.
struct JointLimitsData {
    float hardLower[3] = {-45, -45, -45};
    float hardUpper[3] = {45, 45, 45};
    float softLower[3] = {-45, -45, -45};
    float softUpper[3] = {45, 45, 45};
    float speedLower[3] = {0, 0, 0};
    float speedUpper[3] = {0, 0, 0};
    float strengthLower[3] = {0, 0, 0};
    float strengthUpper[3] = {0, 0, 0};
    float spare1[3] = {0, 0, 0};
    float spare2[3] = {0, 0, 0};
    float speed = 0;     // version 3's one speed
    float strength = 0;  // and one strength
    float friction = 0;  // as stored (versions 1 to 3 store a sixtieth)
    float limitResponse = 1;
};
// Versions 1 to 4 of each: the joint block, then the fields that version carries.
void WriteHingeJointBlock(DataFileWriter& w, const JointData& j, const JointLimitsData& l, uint32_t version = 4);
void WriteBallSocketJointBlock(DataFileWriter& w, const JointData& j, const JointLimitsData& l,
                               uint32_t version = 4);
// Version 1: the joint block alone.
void WriteFixedJointBlock(DataFileWriter& w, const JointData& j, uint32_t version = 1);

struct VisNodeData {
    uint16_t firstGroup = 0;
    uint16_t groupCount = 0;
    uint32_t childWord = 0;
};

struct StaticListData {
    int32_t firstVertex = 0;
    int32_t firstTexCoord = 0;
    std::vector<uint8_t> list;
};

struct StaticMeshData {
    uint32_t version = 11;
    MeshBlockData mesh;
    bool fixedRoom = false;
    uint32_t platformVersion = 1;
    bool hasVisibility = true;
    std::vector<VisNodeData> nodes;
    std::vector<std::array<float, 6>> nodeBoxes;
    std::vector<uint16_t> groupWords;
    std::vector<std::array<float, 6>> groupBoxes;
    // Writes the collision shape record (type id and block); unset writes "no object".
    std::function<void(DataFileWriter&)> shape;
    float sphere[4] = {0, 0, 0, 1};
    std::vector<std::array<uint16_t, 2>> nodeLists;  // per node: first list, count
    bool hasOccluder = false;
    OccluderData occluder;
    bool hasVertexData = true;
    std::vector<int16_t> positions;
    std::vector<int16_t> texCoords;
    std::vector<uint16_t> colours;
    std::vector<StaticListData> lists;
};
void WriteStaticMesh(DataFileWriter& w, const StaticMeshData& m);

struct InstanceDataRecord {
    uint32_t version = 6;
    uint32_t instanceGUID[2] = {0, 0};
    uint32_t meshId = 0;
    uint32_t secondGUID[2] = {0, 0};
    uint32_t spare = 0;
    uint32_t meshGUID[2] = {0, 0};  // versions 4 and 5 store a reference to a mesh of this GUID
    uint32_t meshType = 20;         // and this type
    bool hasColours = false;
    std::vector<uint16_t> rigid;
    std::vector<uint16_t> skinned;
};
void WriteInstanceData(DataFileWriter& w, const InstanceDataRecord& r);
// The manager's block: the factory block, then (version 5) the records and no probe tree.
void WriteInstanceDataManager(DataFileWriter& w, uint32_t version, const std::vector<InstanceDataRecord>& records);

struct StaticModelTemplateData {
    uint32_t version = 11;
    uint32_t mesh[2] = {0, 0};  // GUIDs; 0, 0 writes a null reference
    uint32_t materialSet[2] = {0, 0};
    uint32_t maskSet[2] = {0, 0};
    uint32_t surfaceSet[2] = {0, 0};
    bool flag = false;
    // The mesh, material set, mask set and surface set are loaded from their files
    // with the template.
    bool loadReferences = false;
};
void WriteStaticModelTemplate(DataFileWriter& w, const StaticModelTemplateData& t);
// The static model block: the static geom block and the local-to-world frame.
void WriteStaticModel(DataFileWriter& w, uint32_t version, const Frame& localToWorld);

}  // namespace fixture
