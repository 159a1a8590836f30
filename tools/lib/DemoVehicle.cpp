// The demo game's ground vehicle: an entity of a simple ground vehicle controller over
// a one-body model (a box chassis carried at its ride height by four supports under
// the corners of its wheels, drawn with its wheels), its loop a polyline path, and a
// state machine that puts it on the loop with the controller's own path steering on,
// standing until its region's drive trigger opens the throttle.
#include "tools/lib/DemoVehicle.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/lib/CameraNodeWriter.h"
#include "tools/lib/ControllerValueWriter.h"
#include "tools/lib/DemoMaterial.h"
#include "tools/lib/EntityMoveNodeWriter.h"
#include "tools/lib/EntityTemplateWriter.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/ModelTemplateWriter.h"
#include "tools/lib/ScriptNodeWriter.h"
#include "tools/lib/ShapeWriter.h"
#include "tools/lib/SimpleVehicleWriter.h"
#include "tools/lib/StateMachineWriter.h"

namespace demo {

using fixture::DataFileWriter;
using fixture::ObjRef;

// Named, not anonymous: the writers compile in batches, where a neighbour's names
// would meet these.
namespace vehicle_items {

constexpr uint32_t kEnumerationTypeId = 171;
constexpr uint32_t kEnumerationEntryTypeId = 170;
constexpr uint32_t kEntityTypeId = 140;
constexpr uint32_t kEntityTemplateTypeId = 142;
constexpr uint32_t kEntityGroupTypeId = 141;
constexpr uint32_t kDynamicMeshTypeId = 28;
constexpr uint32_t kBoxShapeTypeId = 553;
constexpr uint32_t kPathTypeId = 24;
constexpr uint32_t kSimpleVehicleControllerTemplateTypeId = 1427000011u;
// The game globals' system messages (entry n: sub-handle of slot n, salt 1): a state
// entered and the update.
constexpr ObjRef kSystemMessages{kEnumerationTypeId, 1, 2};
constexpr uint32_t kMsgStateEnteredSub = fixture::SubHandle(0, 1);
constexpr uint32_t kDriveSub = fixture::SubHandle(0, 3);
constexpr int kSelf = 1;
constexpr int kNamedObject = 7;
constexpr int kNamedEntity = 9;
constexpr int kActivateEntity = 0;
constexpr int kOpSet = 0;
// The simple ground vehicle's throttle.
constexpr int kVarThrottle = 1;
// The common controller state's path auto-follow and path lead time.
constexpr int kVarPathAutoFollow = 9;
constexpr int kVarLeadTime = 14;
// The path assignment's flags: start from the loop's point nearest the vehicle, and
// loop.
constexpr uint32_t kPathFromClosest = 0x2;
constexpr uint32_t kPathLoops = 0x40;
constexpr float kLimit = 100.0f;

// Offsets in a vehicle's block of GUIDs.
enum Part : uint32_t {
    kEntity, kTemplate, kNames, kTexture, kMaterial, kMaterialSet, kSkin, kMesh, kModelTemplate, kMachine, kPath
};
static_assert(kPath == 10, "VehiclePathGuid names this slot");

bool Number(const std::string& text, float low, float high, float* out, std::string* why) {
    char* end = nullptr;
    errno = 0;
    const double v = text.empty() ? 0.0 : strtod(text.c_str(), &end);
    if (text.empty() || *end || errno || !std::isfinite(v)) return *why = "\"" + text + "\" is not a number", false;
    if (v < low || v > high) {
        char t[96];
        snprintf(t, sizeof t, "%s is outside %g to %g", text.c_str(), low, high);
        return *why = t, false;
    }
    *out = static_cast<float>(v);
    return true;
}

bool Rgb(const std::string& text, uint32_t* out, std::string* why) {
    bool ok = text.size() == 6;
    for (char c : text) ok = ok && isxdigit(static_cast<unsigned char>(c));
    if (!ok) return *why = "\"" + text + "\" is not a colour (six hexadecimal digits RRGGBB)", false;
    *out = static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 16));
    return true;
}

ObjRef Ref(uint32_t type, uint32_t b) { return {type, kGameGuid, b}; }

// The vehicle's frame at the start: on the first point, facing the second, its
// body's centre at its ride height plus half its height.
std::array<float, 9> StartBasis(const GameVehicle& v) {
    const float dx = v.loop[1][0] - v.loop[0][0], dy = v.loop[1][1] - v.loop[0][1];
    const float n = std::sqrt(dx * dx + dy * dy);
    const float fx = dx / n, fy = dy / n;
    // Rows X (right), Y (forward), Z (up).
    return {fy, -fx, 0.0f, fx, fy, 0.0f, 0.0f, 0.0f, 1.0f};
}

// The boxes the vehicle is drawn as, about its body's centre: the body, then the four
// wheels at the corners, each a box as high and long as the wheel's diameter standing
// on the ground just outside the body's sides.
struct DrawnBox {
    std::array<float, 3> centre, half;
    bool wheel;
};
std::vector<DrawnBox> Boxes(const GameVehicle& v) {
    const std::array<float, 3> half{v.size[0] / 2, v.size[1] / 2, v.size[2] / 2};
    std::vector<DrawnBox> out{{{0, 0, 0}, half, false}};
    const float x = half[0] + kWheelWidth / 2, y = half[1] - v.ride, z = -half[2];
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f}) out.push_back({{sx * x, sy * y, z}, {kWheelWidth / 2, v.ride, v.ride}, true});
    return out;
}

// The 36 corners of a box's twelve triangles over its eight corners (corner i has x
// = bit 0, y = bit 1, z = bit 2 set), each face counter-clockwise seen from outside.
void BoxTriangles(uint16_t first, uint16_t colour, std::vector<fixture::ListVertex>& out) {
    static const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                    {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& q : faces)
        for (int t : {0, 2, 1, 0, 3, 2})
            out.push_back({static_cast<uint16_t>(first + q[t]), 0, colour, 0});
}

// The vehicle's mesh: one node, its boxes in hundredths of a metre, the body in mid
// grey (the draw doubles it, so the texture's colour shows as it is) and the wheels
// dark; its collider the chassis, a box of the body's size and the vehicle's mass.
void WriteVehicleMesh(DataFileWriter& w, uint32_t meshId, const GameVehicle& v) {
    fixture::DynamicMeshData m;
    m.mesh.name = "Vehicle";
    m.mesh.meshId = meshId;
    m.mesh.positionScale = 100.0f;
    m.mesh.positionInvScale = 0.01f;
    m.nodes = {{-1, fixture::IdentityFrame(), "root"}};
    m.nodeOrder = {0};
    const std::array<float, 3> half{v.size[0] / 2, v.size[1] / 2, v.size[2] / 2};
    const float radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    fixture::ShapeData shape = fixture::PlainShapeData("chassis", radius);
    shape.node = 0;
    shape.meshState = shape.parent = -1;
    shape.sub = false;
    shape.surface = 0;
    shape.mass = kVehicleMass;
    shape.invMass = 1.0f / kVehicleMass;
    // A solid box: I = m (b^2 + c^2) / 3 about each axis for half sizes b and c.
    for (int i = 0; i < 3; ++i) {
        const float b = half[static_cast<size_t>((i + 1) % 3)], c = half[static_cast<size_t>((i + 2) % 3)];
        shape.invInertia[i] = 3.0f / (kVehicleMass * (b * b + c * c));
    }
    shape.linearAir = shape.angularAir = 1.0f;
    shape.contained[0] = shape.contained[1] = shape.contained[2] = 0.0f;
    shape.contained[3] = std::min(half[0], std::min(half[1], half[2]));
    m.shapes = {[shape, half](DataFileWriter& out) {
        out.Object(kBoxShapeTypeId).Begin(1);
        fixture::WriteShapeBlock(out, shape);
        out.Vec3({half[0], half[1], half[2]});
        out.End();
    }};
    std::vector<fixture::ListVertex> triangles;
    float box[6] = {1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
    for (const DrawnBox& b : Boxes(v)) {
        BoxTriangles(static_cast<uint16_t>(m.positions.size() / 3), b.wheel ? 1 : 0, triangles);
        for (int i = 0; i < 8; ++i)
            for (int a = 0; a < 3; ++a) {
                const size_t k = static_cast<size_t>(a);
                const float p = b.centre[k] + ((i >> a) & 1 ? b.half[k] : -b.half[k]);
                m.positions.push_back(static_cast<int16_t>(std::lround(p * 100.0f)));
                box[a] = std::min(box[a], p);
                box[a + 3] = std::max(box[a + 3], p);
            }
    }
    m.texCoords = {0, 0};
    m.objectColours = {Colour565(0x808080), Colour565(0x202020)};
    fixture::ObjectListData piece;
    std::copy(box, box + 6, piece.box);
    piece.node = 0;
    piece.lists = {fixture::TriangleList(triangles, false)};
    fixture::DynamicStateData state;
    state.objects = {{piece}};
    state.skins = {{}};
    m.states = {state};
    m.sphere[0] = m.sphere[1] = m.sphere[2] = 0.0f;
    float reach = 0.0f;
    for (int a = 0; a < 3; ++a) reach += std::max(-box[a], box[a + 3]) * std::max(-box[a], box[a + 3]);
    m.sphere[3] = std::sqrt(reach);
    std::copy(box, box + 6, m.box);
    fixture::WriteDynamicMesh(w, m);
}

// The loop as a polyline on channel 0, the first point repeated at its end, each
// point's frame facing along the leg it starts, its distance summed along the loop.
void WriteLoopPath(DataFileWriter& w, const GameVehicle& v) {
    w.Begin(3);
    fixture::WriteObjectBlock(w, "VehicleLoop");
    w.S32(1);  // channels
    const size_t n = v.loop.size();
    w.S32(static_cast<int32_t>(n + 1));
    float distance = 0.0f;
    for (size_t i = 0; i <= n; ++i) {
        const auto& p = v.loop[i % n];
        const auto& q = v.loop[(i + 1) % n];
        if (i > 0) {
            const auto& o = v.loop[i - 1];
            distance += std::hypot(p[0] - o[0], p[1] - o[1]);
        }
        const float dx = q[0] - p[0], dy = q[1] - p[1], len = std::hypot(dx, dy);
        const float fx = dx / len, fy = dy / len;
        w.Vec3({p[0], p[1], 0.0f});
        w.Vec3({fy, -fx, 0.0f}).Vec3({fx, fy, 0.0f}).Vec3({0.0f, 0.0f, 1.0f});
        w.F32(distance).F32(0.0f);  // distance, width
    }
    w.S32(0);  // no spline segments
    w.S32(1).F32(distance);
    w.S32(1).S32(0);  // a polyline
    w.End();
}

void VehicleObjects(const GameVehicle& v, int index, std::vector<PlayerObject>& out) {
    const uint32_t base = VehicleEntityGuid(index);
    const std::string name = "Vehicle" + std::to_string(index);
    out.push_back({kEnumerationTypeId, kGameGuid, base + kNames, name + "Controllers", [name](DataFileWriter& w) {
                       w.Begin(2);
                       fixture::WriteObjectBlock(w, name + "Controllers");
                       w.S32(1);
                       w.Object(kEnumerationEntryTypeId).Begin(2).Begin(1).Name("Drive").End();
                       w.U32(fixture::SubHandle(0, 1)).U8(0).End();
                       w.U8(0).S32(0);
                       w.End();
                   }});
    // Its look: one colour, plain, so that its pixels are that colour as drawn.
    const render::TextureMapDesc texture = ColourTexture(name, v.rgb, true);
    out.push_back({render::kTextureMapTypeId, kGameGuid, base + kTexture, name,
                   [texture](DataFileWriter& w) { render::WriteTextureMap(w, texture); }});
    const render::MaterialDesc material =
        TexturedMaterial(name, {render::kMaterialTemplateTypeId, kGameGuid, kMaterialTemplateGuid, true},
                         {render::kTextureMapTypeId, kGameGuid, base + kTexture, true});
    out.push_back({render::kMaterialTypeId, kGameGuid, base + kMaterial, name,
                   [material](DataFileWriter& w) { render::WriteMaterial(w, material); }});
    const render::Ref materialRef{render::kMaterialTypeId, kGameGuid, base + kMaterial, true};
    out.push_back({render::kMaterialSetTypeId, kGameGuid, base + kMaterialSet, name,
                   [materialRef, name](DataFileWriter& w) { render::WriteMaterialSet(w, name, {materialRef}); }});
    out.push_back({fixture::kSkinTypeId, kGameGuid, base + kSkin, name, [base, name](DataFileWriter& w) {
                       fixture::WriteSkin(w, 2, name, {{kGameGuid, base + kMaterialSet}}, {{kGameGuid, kMaskSetGuid}},
                                          {});
                   }});
    out.push_back({kDynamicMeshTypeId, kGameGuid, base + kMesh, name,
                   [base, v](DataFileWriter& w) { WriteVehicleMesh(w, kGameGuid ^ (base + kMesh), v); }});

    // The physics: the chassis carried by four supports under the wheels' centres,
    // driving on and hitting what the world is made of, at the vehicle's speed at
    // full throttle, turning as tightly as its loop needs.
    fixture::SimpleVehicleConfigData config;
    config.chassis = "chassis";
    config.simulated.name = config.chassis;
    config.maxSpeed = v.speed;
    config.minTurnRadius = kVehicleMinTurn;
    config.fullSteerTurnRadius = kVehicleFullLockTurn;
    config.fullSteerTurnSpeed = v.speed;
    config.rideHeight = v.ride;
    config.width = v.size[0] + kWheelWidth;
    config.length = v.size[1] - 2.0f * v.ride;
    fixture::SimpleVehicleTemplateData physics;
    physics.simulated.base.configs = {fixture::SimpleVehicleConfigRecord(config)};
    physics.simulated.base.hitMask = kWorldCollisionBits;
    physics.simulated.base.ignoreMask = 0;
    physics.simulated.base.contactReportMask = 0;
    physics.driveMask = kWorldCollisionBits;
    physics.clampMask = 0;
    fixture::DynamicModelTemplateData model;
    model.name = name;
    model.meshType = kDynamicMeshTypeId;
    model.mesh = {kGameGuid, base + kMesh};
    model.skins = {{kGameGuid, base + kSkin}};
    model.secondaryControllers = 0;
    model.physics = {fixture::SimpleVehicleTemplateRecord(physics)};
    model.defaultController = fixture::KeyframedTemplateRecord(fixture::PhysicsTemplateData());
    out.push_back({fixture::kDynamicModelTemplateTypeId, kGameGuid, base + kModelTemplate, name,
                   [model](DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, model); }});
    out.push_back({kPathTypeId, kGameGuid, base + kPath, name + "Loop",
                   [v](DataFileWriter& w) { WriteLoopPath(w, v); }});

    // The machine: Drive puts the vehicle on its loop, the controller steering for the
    // loop's point ahead; the throttle stays closed until the drive trigger.
    using namespace fixture;
    const Embed self = EntitySel(kSelf);
    const ObjRef machine = Ref(machine_id::kStateMachine, base + kMachine);
    HandlerData entered;
    entered.messageEnum = kSystemMessages;
    entered.messageSub = kMsgStateEnteredSub;
    entered.kind = 1;
    AssignPathData path;
    path.flags = kPathFromClosest | kPathLoops;
    path.entity = self;
    path.path = PathSel(kNamedObject, Ref(kPathTypeId, base + kPath));
    path.start = Num(0.0f);
    path.end = Num(1.0f);
    path.startChannel = Num(0.0f);
    entered.event = EventRecord({Set(kOpSet, EntityControllerVariable(self, kVarLeadTime), Num(kVehicleLeadTime)),
                                 EntityAssignPath(path),
                                 Set(kOpSet, EntityControllerVariable(self, kVarPathAutoFollow), Num(1.0f))});
    StateData drive;
    drive.name = "Drive";
    drive.sub = kDriveSub;
    drive.handlers = {entered};
    MachineData m;
    m.name = name;
    m.initial = {machine, kDriveSub};
    m.states = {drive};
    out.push_back({machine_id::kStateMachine, kGameGuid, base + kMachine, name,
                   [m](DataFileWriter& w) { WriteMachine(w, m); }});

    EntityTemplateBlock t;
    t.name = name;
    t.flags = 0;
    t.geometryTemplate = Ref(kDynamicModelTemplateTypeId, base + kModelTemplate);
    const EntryRef drives{Ref(kEnumerationTypeId, base + kNames), SubHandle(0, 1)};
    t.controllerTemplates = {[drives](DataFileWriter& w) {
        // The simple ground vehicle's template around the vehicle's, the creature's
        // and the controller template's blocks.
        w.Object(kSimpleVehicleControllerTemplateTypeId).Begin(1).Begin(1).Begin(2).Begin(7);
        WriteObjRef(w, drives.enumeration);
        w.U32(drives.sub);
        w.End().End().End().End();
    }};
    t.instanceBlockSize = 1u << 12;
    t.attachNode = "";
    t.secondNode = "";
    t.networkMode = 4;
    t.color = (v.rgb << 8) | 0xFFu;
    t.stateMachine = machine;
    t.defaultPrimaryController = drives;
    out.push_back({kEntityTemplateTypeId, kGameGuid, base + kTemplate, name,
                   [t](DataFileWriter& w) { WriteEntityTemplate(w, t); }});
}

// The entity, placed on the loop's first point facing its second, its machine in
// Drive.
void WriteVehicleEntity(DataFileWriter& w, const GameVehicle& v, int index) {
    const uint32_t base = VehicleEntityGuid(index);
    const std::array<float, 9> b = StartBasis(v);
    w.Begin(17);
    fixture::WriteObjectBlock(w, "Vehicle" + std::to_string(index));
    fixture::WriteObjRef(w, Ref(kEntityTemplateTypeId, base + kTemplate));
    w.Reference(0, 0, 0);       // skin: the template's
    w.U8(0).U8(0).U8(0).U8(0);  // skin, material, surface and collision-mask set indices
    w.U32(0);                   // activation groups
    w.Vec3({v.loop[0][0], v.loop[0][1], v.ride + v.size[2] / 2});
    w.Vec3({b[0], b[1], b[2]}).Vec3({b[3], b[4], b[5]}).Vec3({b[6], b[7], b[8]});
    w.S32(0);  // message handlers
    fixture::WriteObjRef(w, Ref(fixture::machine_id::kStateMachine, base + kMachine));
    w.U32(kDriveSub);
    w.S32(0);  // relationships
    w.End();
    fixture::WriteDynamicModel(w, fixture::DynamicModelData{});
}

bool RegionAt(const GameSpec& s, const std::string& name, int* out, std::string* why) {
    for (size_t i = 0; i < s.regions.size(); ++i)
        if (s.regions[i].name == name) return *out = static_cast<int>(i), true;
    return *why = "no region \"" + name + "\" declared before this line", false;
}

}  // namespace vehicle_items

bool ParseVehicleLine(const std::vector<std::string>& words, GameSpec* s, std::string* why, bool* known) {
    using namespace vehicle_items;
    *known = words[0] == "vehicle";
    if (!*known) return false;
    GameVehicle v;
    const char* form = "expected \"vehicle REGION SX SY SZ RIDE RRGGBB SPEED X Y X Y X Y ...\"";
    if (words.size() < 14 || words.size() % 2 != 0) return *why = form, false;
    if (s->vehicles.size() >= static_cast<size_t>(kMostVehicles)) return *why = "too many vehicles", false;
    if (!RegionAt(*s, words[1], &v.region, why)) return false;
    for (size_t i = 0; i < 3; ++i)
        if (!Number(words[2 + i], 0.05f, 10.0f, &v.size[i], why)) return false;
    if (!Number(words[5], 0.02f, 2.0f, &v.ride, why) || !Rgb(words[6], &v.rgb, why) ||
        !Number(words[7], 0.1f, 20.0f, &v.speed, why))
        return false;
    if (2.0f * v.ride >= v.size[1]) return *why = "the wheels (twice RIDE across) do not fit the body's length", false;
    const GameRegion& r = s->regions[static_cast<size_t>(v.region)];
    for (size_t i = 8; i < words.size(); i += 2) {
        std::array<float, 2> p{};
        if (!Number(words[i], -kLimit, kLimit, &p[0], why) || !Number(words[i + 1], -kLimit, kLimit, &p[1], why))
            return false;
        if (p[0] < r.x0 || p[0] > r.x1 || p[1] < r.y0 || p[1] > r.y1)
            return *why = "a point of the loop lies outside region \"" + r.name + "\"", false;
        if (!v.loop.empty() && p == v.loop.back()) return *why = "two points of the loop in a row are the same", false;
        v.loop.push_back(p);
    }
    if (v.loop.front() == v.loop.back()) return *why = "the loop closes itself: do not repeat its first point", false;
    s->vehicles.push_back(v);
    return true;
}

std::vector<PlayerObject> VehicleAssets(const GameSpec& spec) {
    std::vector<PlayerObject> out;
    for (size_t i = 0; i < spec.vehicles.size(); ++i)
        vehicle_items::VehicleObjects(spec.vehicles[i], static_cast<int>(i), out);
    return out;
}

void VehicleRegionContent(const GameSpec& spec, int region, fixture::RegionContent& content) {
    // The region loads the vehicles' assets from their files (each after what it
    // names) and so keeps them while it is loaded: nothing of the map refers to them,
    // and the map lets go of what only a region uses when a region goes.
    fixture::GroupRecord assets{render::kTextureMapTypeId, {}};
    for (size_t i = 0; i < spec.vehicles.size(); ++i) {
        if (spec.vehicles[i].region != region) continue;
        std::vector<PlayerObject> objects;
        vehicle_items::VehicleObjects(spec.vehicles[i], static_cast<int>(i), objects);
        for (const PlayerObject& o : objects) assets.objects.push_back({o.typeId, {o.a, o.b}, "Asset", nullptr});
    }
    if (!assets.objects.empty()) content.groups.push_back(assets);
    fixture::GroupRecord entities{vehicle_items::kEntityGroupTypeId, {}};
    for (size_t i = 0; i < spec.vehicles.size(); ++i) {
        const GameVehicle& v = spec.vehicles[i];
        if (v.region != region) continue;
        const int index = static_cast<int>(i);
        entities.objects.push_back({vehicle_items::kEntityTypeId,
                                    {kGameGuid, VehicleEntityGuid(index)},
                                    "Vehicle" + std::to_string(index),
                                    [v, index](DataFileWriter& w) { vehicle_items::WriteVehicleEntity(w, v, index); }});
    }
    if (entities.objects.empty()) return;
    content.groups.push_back(entities);
    // Placed entities start switched off: the region switches its vehicles on once it
    // is in the world, and each one's machine takes it from there.
    fixture::Nodes on;
    for (const auto& o : entities.objects) {
        fixture::ActivateData d;
        d.entity = fixture::EntitySel(vehicle_items::kNamedEntity, vehicle_items::Ref(vehicle_items::kEntityTypeId, o.guid.second));
        d.targetKind = vehicle_items::kActivateEntity;
        d.time = fixture::Num(0.0f);
        d.bit = fixture::Num(0.0f);
        on.push_back(fixture::EntityActivate(d));
    }
    // The region's event is the vehicles' alone: no other line of the game section
    // writes one.
    content.loadedEvent = [on](DataFileWriter& w) { fixture::Event(w, 2, on); };
}

fixture::Nodes VehicleStartActions(const GameSpec& spec, int region) {
    fixture::Nodes open;
    for (size_t i = 0; i < spec.vehicles.size(); ++i) {
        if (spec.vehicles[i].region != region) continue;
        const fixture::Embed vehicle = fixture::EntitySel(
            vehicle_items::kNamedEntity,
            vehicle_items::Ref(vehicle_items::kEntityTypeId, VehicleEntityGuid(static_cast<int>(i))));
        open.push_back(fixture::Set(vehicle_items::kOpSet,
                                    fixture::SimpleGroundVehicleVariable(vehicle, vehicle_items::kVarThrottle),
                                    fixture::Num(1.0f)));
    }
    return open;
}

float VehicleLoopLength(const GameVehicle& v) {
    float length = 0.0f;
    for (size_t i = 0; i < v.loop.size(); ++i) {
        const auto& p = v.loop[i];
        const auto& q = v.loop[(i + 1) % v.loop.size()];
        length += std::hypot(q[0] - p[0], q[1] - p[1]);
    }
    return length;
}

}  // namespace demo
