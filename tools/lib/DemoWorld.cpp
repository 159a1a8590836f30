// The demo game's moving things. A crate is an entity of a rigid-body controller over
// a one-body model: a box shape of the crate's size and mass, drawn as a box of its
// colour, colliding as the world's surface kind, so that the player's biped pushes it
// and the floor holds it up.
#include "tools/lib/DemoWorld.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "tools/lib/DemoCreature.h"
#include "tools/lib/DemoMaterial.h"
#include "tools/lib/EntityMoveNodeWriter.h"
#include "tools/lib/EntityQueryNodeWriter.h"
#include "tools/lib/EntityWorldActionWriter.h"
#include "tools/lib/EntityActionNodeWriter.h"
#include "tools/lib/FontWriter.h"
#include "tools/lib/LightWriter.h"
#include "tools/lib/ParticleWriter.h"
#include "tools/lib/ScriptNodeWriter.h"
#include "tools/lib/StateMachineWriter.h"
#include "tools/lib/EntityTemplateWriter.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/ModelTemplateWriter.h"
#include "tools/lib/ShapeWriter.h"

namespace demo {

using fixture::DataFileWriter;
using fixture::ObjRef;

// Named, not anonymous: the writers compile in batches, where a neighbour's names
// would meet these.
namespace world_items {

constexpr uint32_t kEnumerationTypeId = 171;
constexpr uint32_t kEnumerationEntryTypeId = 170;
constexpr uint32_t kEntityTypeId = 140;
constexpr uint32_t kEntityTemplateTypeId = 142;
constexpr uint32_t kDynamicMeshTypeId = 28;
constexpr uint32_t kBoxShapeTypeId = 553;
constexpr uint32_t kRigidBodyTemplateTypeId = 322;
constexpr uint32_t kProjectileTemplateTypeId = 241;
// The entity template's flag that keeps its entities out of saved games.
constexpr uint8_t kTemplateNotSaved = 0x2;
// The projectile template's flag for a sphere sweep.
constexpr uint32_t kProjectileSphere = 0x1000;
// The game globals' system messages (entry n: sub-handle of slot n, salt 1): the
// update and a projectile's hit.
constexpr ObjRef kSystemMessages{kEnumerationTypeId, 1, 2};
constexpr uint32_t kMsgUpdateSub = fixture::SubHandle(2, 1);
constexpr uint32_t kMsgHitSub = fixture::SubHandle(13, 1);
// The B button with the Nunchuk in, read on its pressed edge from the local controller.
constexpr int kThrowButton = 15;
constexpr int kPressedEdge = 0;
constexpr int kLocalController = 0;
constexpr int kSpawnAtNode = 3;
// The rigid-body template's flag that lets the controller move its entity.
constexpr uint8_t kRigidBodyMoves = 0x1;
constexpr int kNamedEntity = 9;
constexpr int kNamedObject = 7;
constexpr int kActivateEntity = 0;
constexpr float kLimit = 100.0f;

// The controller names the moving things' templates use (entry i: sub-handle of slot i).
constexpr uint32_t kNamesGuid = kWorldGuidBase;
const char* const kControllerNames[] = {"RigidBody", "Projectile"};
constexpr int kRigidBodyName = 0;
constexpr int kProjectileName = 1;
uint32_t NameSub(int slot) { return fixture::SubHandle(slot, 1); }

// A crate's objects: offsets in its block of GUIDs.
enum CrateGuid : uint32_t { kEntity, kTemplate, kTexture, kMaterial, kMaterialSet, kSkin, kMesh, kModelTemplate };

// The ball's objects: offsets in its block of GUIDs (after the crates').
enum BallPart : uint32_t {
    kBallTemplate = 1, kBallTexture, kBallMaterial, kBallMaterialSet, kBallSkin, kBallMesh, kBallModelTemplate,
    kBallMachine, kMarkTexture, kMarkMaterial, kMarkSprite
};
constexpr uint32_t kFlySub = fixture::SubHandle(0, 3);
constexpr uint32_t kSpentSub = fixture::SubHandle(1, 5);

// The burst the ball's hit makes (sparks and a flash): offsets in its block of GUIDs.
enum BurstPart : uint32_t {
    kBurstTemplate = 0, kSparkTexture, kSparkMaterial, kSparkSystem, kFlashType, kFlashLight, kBurstMachine,
    kFlashTexture
};
// Its sub-geometries, in the template's order.
constexpr int kSparkGeom = 0;
constexpr int kFlashGeom = 1;
// Its machine: Start, Lit while the flash lasts, then Dark.
constexpr uint32_t kStartSub = fixture::SubHandle(0, 3);
constexpr uint32_t kLitSub = fixture::SubHandle(1, 5);
constexpr uint32_t kDarkSub = fixture::SubHandle(2, 7);
constexpr uint32_t kMsgStateEnteredSub = fixture::SubHandle(0, 1);
constexpr uint32_t kMsgStateTimerSub = fixture::SubHandle(3, 1);
constexpr int kSelf = 1;
constexpr int kAtEventFrame = 0;
constexpr int kFadeOp = 0;
constexpr uint32_t kParticleTemplateTypeId = particle::kParticleSystemTemplateId;
// Particle initializer and modifier kinds the sparks use.
constexpr uint32_t kScalarLifetime = 2202140929u;
constexpr uint32_t kHPTolVelocity = 2202141442u;
constexpr uint32_t kRGBColor = 2202141953u;
constexpr uint32_t kScalarSize = 2202142465u;
constexpr uint32_t kBallisticPosition = 0x32810101u;
constexpr uint32_t kConstantAcceleration = 0x32810201u;
constexpr int kLifetimeSlot = 0, kVelocitySlot = 2, kColorSlot = 5, kSizeSlot = 7;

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

bool RegionAt(const GameSpec& s, const std::string& name, float x, float y, int* out, std::string* why) {
    for (size_t i = 0; i < s.regions.size(); ++i) {
        const GameRegion& r = s.regions[i];
        if (r.name != name) continue;
        if (x < r.x0 || x > r.x1 || y < r.y0 || y > r.y1)
            return *why = "the position lies outside region \"" + name + "\"", false;
        *out = static_cast<int>(i);
        return true;
    }
    return *why = "no region \"" + name + "\" declared before this line", false;
}

ObjRef Ref(uint32_t type, uint32_t b) { return {type, kGameGuid, b}; }

// The 36 corners of a box's twelve triangles over the eight corners (corner i has x
// = bit 0, y = bit 1, z = bit 2), each face counter-clockwise seen from outside
// (each quad below runs the other way round, seen from inside).
std::vector<fixture::ListVertex> BoxCorners() {
    static const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                    {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    std::vector<fixture::ListVertex> out;
    for (const auto& q : faces)
        for (int t : {0, 2, 1, 0, 3, 2}) out.push_back({static_cast<uint16_t>(q[t]), 0, 0, 0});
    return out;
}

// A one-node model: the box's corners in hundredths of a metre about the node, and
// its collision shape, a box of the same half sizes with the mass's inertia.
void WriteBoxMesh(DataFileWriter& w, uint32_t meshId, const std::array<float, 3>& half, float mass, bool solid = true) {
    fixture::DynamicMeshData m;
    m.mesh.name = "Crate";
    m.mesh.meshId = meshId;
    m.mesh.positionScale = 100.0f;
    m.mesh.positionInvScale = 0.01f;
    m.nodes = {{-1, fixture::IdentityFrame(), "root"}};
    m.nodeOrder = {0};
    const float radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    fixture::ShapeData shape = fixture::PlainShapeData("crate", radius);
    shape.node = 0;
    shape.meshState = shape.parent = -1;
    shape.sub = false;
    shape.surface = 0;
    shape.mass = mass;
    shape.invMass = 1.0f / mass;
    // A solid box: I = m (b^2 + c^2) / 3 about each axis for half sizes b and c.
    for (int i = 0; i < 3; ++i) {
        const float b = half[static_cast<size_t>((i + 1) % 3)], c = half[static_cast<size_t>((i + 2) % 3)];
        shape.invInertia[i] = 3.0f / (mass * (b * b + c * c));
    }
    shape.linearAir = shape.angularAir = 1.0f;
    shape.contained[0] = shape.contained[1] = shape.contained[2] = 0.0f;
    shape.contained[3] = std::min(half[0], std::min(half[1], half[2]));
    if (solid)
        m.shapes = {[shape, half](DataFileWriter& out) {
            out.Object(kBoxShapeTypeId).Begin(1);
            fixture::WriteShapeBlock(out, shape);
            out.Vec3({half[0], half[1], half[2]});
            out.End();
        }};
    for (int i = 0; i < 8; ++i)
        for (int a = 0; a < 3; ++a) {
            const int16_t h = static_cast<int16_t>(std::lround(half[static_cast<size_t>(a)] * 100.0f));
            m.positions.push_back((i >> a) & 1 ? h : static_cast<int16_t>(-h));
        }
    m.texCoords = {0, 0};
    // Mid grey: the draw doubles it, so the texture's colour shows as it is.
    m.objectColours.assign(8, Colour565(0x808080));
    fixture::ObjectListData piece;
    const float box[6] = {-half[0], -half[1], -half[2], half[0], half[1], half[2]};
    std::copy(box, box + 6, piece.box);
    piece.node = 0;
    piece.lists = {fixture::TriangleList(BoxCorners(), false)};
    fixture::DynamicStateData state;
    state.objects = {{piece}};
    state.skins = {{}};
    m.states = {state};
    m.sphere[0] = m.sphere[1] = m.sphere[2] = 0.0f;
    m.sphere[3] = radius;
    std::copy(box, box + 6, m.box);
    fixture::WriteDynamicMesh(w, m);
}

// The entity: its template, placed upright at `at` (its model's node), switched off
// until the map's start switches it on; no state machine.
void WriteEntity(DataFileWriter& w, const std::string& name, uint32_t tmpl, const std::array<float, 3>& at) {
    w.Begin(17);
    fixture::WriteObjectBlock(w, name);
    fixture::WriteObjRef(w, Ref(kEntityTemplateTypeId, tmpl));
    w.Reference(0, 0, 0);
    w.U8(0).U8(0).U8(0).U8(0);
    w.U32(0);
    w.Vec3(at);
    w.Vec3({1, 0, 0}).Vec3({0, 1, 0}).Vec3({0, 0, 1});
    w.S32(0);
    w.Reference(0, 0, 0);
    w.U32(0);
    w.S32(0);
    w.End();
    fixture::WriteDynamicModel(w, fixture::DynamicModelData{});
}

// A texture of the colour (a checker unless plain) and a material showing it.
void Coloured(const std::string& name, uint32_t rgb, bool plain, uint32_t texture, uint32_t material,
              std::vector<PlayerObject>& out) {
    const render::TextureMapDesc t = ColourTexture(name, rgb, plain);
    out.push_back({render::kTextureMapTypeId, kGameGuid, texture, name,
                   [t](DataFileWriter& w) { render::WriteTextureMap(w, t); }});
    const render::MaterialDesc m =
        TexturedMaterial(name, {render::kMaterialTemplateTypeId, kGameGuid, kMaterialTemplateGuid, true},
                         {render::kTextureMapTypeId, kGameGuid, texture, true});
    out.push_back({render::kMaterialTypeId, kGameGuid, material, name,
                   [m](DataFileWriter& w) { render::WriteMaterial(w, m); }});
}

// A model's look: a coloured material in a set, the skin of it that collides as the
// world's surface kind.
void Skin(const std::string& name, uint32_t rgb, uint32_t texture, uint32_t material, uint32_t set, uint32_t skin,
          std::vector<PlayerObject>& out) {
    Coloured(name, rgb, false, texture, material, out);
    const render::Ref materialRef{render::kMaterialTypeId, kGameGuid, material, true};
    out.push_back({render::kMaterialSetTypeId, kGameGuid, set, name,
                   [materialRef, name](DataFileWriter& w) { render::WriteMaterialSet(w, name, {materialRef}); }});
    out.push_back({fixture::kSkinTypeId, kGameGuid, skin, name, [set, name](DataFileWriter& w) {
                       fixture::WriteSkin(w, 2, name, {{kGameGuid, set}}, {{kGameGuid, kMaskSetGuid}}, {});
                   }});
}

void BallObjects(const WorldSpec& world, std::vector<PlayerObject>& out);

void CrateObjects(const GameCrate& c, int index, std::vector<PlayerObject>& out) {
    const uint32_t base = CrateEntityGuid(index);
    const std::string name = "Crate" + std::to_string(index);
    Skin(name, c.rgb, base + kTexture, base + kMaterial, base + kMaterialSet, base + kSkin, out);
    const std::array<float, 3> half{c.size[0] / 2, c.size[1] / 2, c.size[2] / 2};
    const float mass = c.mass;
    out.push_back({kDynamicMeshTypeId, kGameGuid, base + kMesh, name, [base, half, mass](DataFileWriter& w) {
                       WriteBoxMesh(w, kGameGuid ^ (base + kMesh), half, mass);
                   }});
    // Its body stands on and bumps into what the world is made of, the player included.
    fixture::SimulatedConfigData config;
    config.name = "crate";
    fixture::SimulatedTemplateData simulated;
    simulated.base.configs = {fixture::SimulatedConfigRecord(config)};
    simulated.base.hitMask = kWorldCollisionBits;
    simulated.base.ignoreMask = 0;
    simulated.base.contactReportMask = 0;
    fixture::DynamicModelTemplateData model;
    model.name = name;
    model.meshType = kDynamicMeshTypeId;
    model.mesh = {kGameGuid, base + kMesh};
    model.skins = {{kGameGuid, base + kSkin}};
    model.secondaryControllers = 0;
    model.physics = {fixture::SimulatedTemplateRecord(simulated)};
    model.defaultController = fixture::KeyframedTemplateRecord(fixture::PhysicsTemplateData());
    out.push_back({fixture::kDynamicModelTemplateTypeId, kGameGuid, base + kModelTemplate, name,
                   [model](DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, model); }});
    fixture::EntityTemplateBlock t;
    t.name = name;
    t.flags = 0;
    t.geometryTemplate = Ref(fixture::kDynamicModelTemplateTypeId, base + kModelTemplate);
    const fixture::EntryRef rigid{Ref(kEnumerationTypeId, kNamesGuid), NameSub(kRigidBodyName)};
    t.controllerTemplates = {[rigid](DataFileWriter& w) {
        w.Object(kRigidBodyTemplateTypeId).Begin(2);
        w.Begin(7);
        fixture::WriteObjRef(w, rigid.enumeration);
        w.U32(rigid.sub);
        w.End();
        w.U8(kRigidBodyMoves);
        w.End();
    }};
    t.instanceBlockSize = 1u << 12;
    t.attachNode = "";
    t.secondNode = "";
    t.networkMode = 4;
    t.color = (c.rgb << 8) | 0xFFu;
    t.defaultPrimaryController = rigid;
    out.push_back({kEntityTemplateTypeId, kGameGuid, base + kTemplate, name,
                   [t](DataFileWriter& w) { fixture::WriteEntityTemplate(w, t); }});
    const std::array<float, 3> at{c.position[0], c.position[1], c.position[2] + half[2]};
    out.push_back({kEntityTypeId, kGameGuid, base + kEntity, name,
                   [name, base, at](DataFileWriter& w) { WriteEntity(w, name, base + kTemplate, at); }});
}

bool ParseLine(const std::vector<std::string>& words, GameSpec* s, std::string* why, bool* known) {
    const std::string& key = words[0];
    *known = true;
    if (key == "crate") {
        GameCrate c;
        if (words.size() != 9) return *why = "expected \"crate REGION SX SY SZ MASS RRGGBB X Y\"", false;
        for (int i = 0; i < 3; ++i)
            if (!Number(words[2 + static_cast<size_t>(i)], 0.01f, kLimit, &c.size[static_cast<size_t>(i)], why))
                return false;
        if (!Number(words[5], 0.01f, 1000.0f, &c.mass, why) || !Rgb(words[6], &c.rgb, why) ||
            !Number(words[7], -kLimit, kLimit, &c.position[0], why) ||
            !Number(words[8], -kLimit, kLimit, &c.position[1], why) ||
            !RegionAt(*s, words[1], c.position[0], c.position[1], &c.region, why))
            return false;
        if (s->world.crates.size() >= kWorldItemGuids - 1) return *why = "too many crates", false;
        s->world.crates.push_back(c);
        return true;
    }
    if (key == "ball") {
        GameBall& b = s->world.ball;
        if (words.size() != 7) return *why = "expected \"ball RADIUS SPEED BOUNCE RRGGBB DECAL_SIZE DECAL_RRGGBB\"", false;
        if (b.present) return *why = "the ball is declared twice", false;
        if (!Number(words[1], 0.01f, 1.0f, &b.radius, why) || !Number(words[2], 0.1f, 50.0f, &b.speed, why) ||
            !Number(words[3], 0.0f, 1.0f, &b.bounce, why) || !Rgb(words[4], &b.rgb, why) ||
            !Number(words[5], 0.01f, 10.0f, &b.decalSize, why) || !Rgb(words[6], &b.decalRgb, why))
            return false;
        b.present = true;
        return true;
    }
    if (key == "sparks") {
        GameSparks& k = s->world.sparks;
        float count = 0;
        if (words.size() != 6) return *why = "expected \"sparks COUNT SPEED LIFE SIZE RRGGBB\"", false;
        if (!s->world.ball.present) return *why = "no ball declared before this line", false;
        if (k.present) return *why = "the sparks are declared twice", false;
        if (!Number(words[1], 1.0f, 200.0f, &count, why) || !Number(words[2], 0.0f, 50.0f, &k.speed, why) ||
            !Number(words[3], 0.05f, 10.0f, &k.life, why) || !Number(words[4], 0.01f, 2.0f, &k.size, why) ||
            !Rgb(words[5], &k.rgb, why))
            return false;
        if (count != std::floor(count)) return *why = "\"" + words[1] + "\" is not a whole number", false;
        k.count = static_cast<int>(count);
        k.present = true;
        return true;
    }
    if (key == "flash") {
        GameFlash& f = s->world.flash;
        if (words.size() != 4) return *why = "expected \"flash RADIUS SECONDS RRGGBB\"", false;
        if (!s->world.ball.present) return *why = "no ball declared before this line", false;
        if (f.present) return *why = "the flash is declared twice", false;
        if (!Number(words[1], 0.1f, 50.0f, &f.radius, why) || !Number(words[2], 0.05f, 10.0f, &f.seconds, why) ||
            !Rgb(words[3], &f.rgb, why))
            return false;
        f.present = true;
        return true;
    }
    if (key == "creature") return ParseCreatureLine(words, s, why);
    *known = false;
    return false;
}

std::vector<PlayerObject> Objects(const GameSpec& spec) {
    std::vector<PlayerObject> out;
    if (spec.world.crates.empty() && !spec.world.ball.present) return out;
    out.push_back({kEnumerationTypeId, kGameGuid, kNamesGuid, "WorldControllers", [](DataFileWriter& w) {
                       w.Begin(2);
                       fixture::WriteObjectBlock(w, "WorldControllers");
                       w.S32(static_cast<int32_t>(std::size(kControllerNames)));
                       for (size_t i = 0; i < std::size(kControllerNames); ++i)
                           w.Object(kEnumerationEntryTypeId)
                               .Begin(2)
                               .Begin(1)
                               .Name(kControllerNames[i])
                               .End()
                               .U32(NameSub(static_cast<int>(i)))
                               .U8(0)
                               .End();
                       w.U8(0).S32(0);
                       w.End();
                   }});
    for (size_t i = 0; i < spec.world.crates.size(); ++i) CrateObjects(spec.world.crates[i], static_cast<int>(i), out);
    if (spec.world.ball.present) BallObjects(spec.world, out);
    return out;
}

fixture::Nodes PlayerActions(const GameSpec& spec) {
    if (!spec.world.ball.present) return {};
    // B throws: the ball leaves the player's body (the spawn's default place is the
    // entity's own frame), ahead of it and raised, flying the way it faces.
    const GameBall& b = spec.world.ball;
    fixture::SpawnData d;
    d.tmpl = fixture::TemplateSel(Ref(kEntityTemplateTypeId, demo::BallGuid() + kBallTemplate));
    d.stateMachine = Ref(fixture::machine_id::kStateMachine, demo::BallGuid() + kBallMachine);
    d.state = kFlySub;
    d.locationKind = kSpawnAtNode;
    d.launchSpeed = fixture::Num(b.speed);
    d.offsetY = fixture::Num(kPlayerHalfHeight + kBallAhead + b.radius);
    d.offsetZ = fixture::Num(kBallAbove);
    return {fixture::If(fixture::ControllerState(kLocalController, kPressedEdge, kThrowButton, fixture::EntitySel(0)),
                        {fixture::EntitySpawn(d)})};
}

fixture::Nodes StartActions(const GameSpec& spec) {
    fixture::Nodes out;
    for (size_t i = 0; i < spec.world.crates.size(); ++i) {
        fixture::ActivateData on;
        on.entity = fixture::EntitySel(kNamedEntity, Ref(kEntityTypeId, CrateEntityGuid(static_cast<int>(i))));
        on.targetKind = kActivateEntity;
        on.time = fixture::Num(0.0f);
        on.bit = fixture::Num(0.0f);
        out.push_back(fixture::EntityActivate(on));
    }
    return out;
}

// The ball: an entity template of a projectile controller sweeping a sphere of the
// ball's radius through the world's surfaces, without gravity; drawn as a cube of the
// radius. Its machine's Fly state answers the first hit by leaving the mark, then
// waits in Spent.
// What the ball's hit spawns where it hits: an entity without a model of its own
// carrying the sparks (a particle system that throws all of them in its first
// update) and the flash (a point light), its frame the hit's (its forward axis the
// surface's normal). Its machine puts the light out once the flash has lasted.
void BurstObjects(const WorldSpec& world, std::vector<PlayerObject>& out) {
    const uint32_t base = BurstGuid();
    fixture::EntityTemplateBlock t;
    t.name = "Burst";
    t.flags = kTemplateNotSaved;
    t.instanceBlockSize = 1u << 12;
    t.attachNode = "";
    t.secondNode = "";
    t.networkMode = 4;
    t.color = 0xFFFFFFFFu;
    if (world.sparks.present) {
        const GameSparks& k = world.sparks;
        // Plain white: the sparks show their vertex colour.
        Coloured("Spark", 0xFFFFFF, true, base + kSparkTexture, base + kSparkMaterial, out);
        particle::Template p;
        p.name = "Sparks";
        p.maxParticles = k.count;
        // Born at once: the first update (a 30 Hz frame, 20 ticks) has room for twice
        // the count at this rate, and the emission is over by the second.
        p.birthRate = static_cast<float>(k.count) * 60.0f;
        p.durationTicks = 40;
        p.materialType = render::kMaterialTypeId;
        p.materialGuid[0] = kGameGuid;
        p.materialGuid[1] = base + kSparkMaterial;
        const int32_t ticks = static_cast<int32_t>(std::lround(k.life * 600.0f));
        p.initializers[kLifetimeSlot] = particle::Kind(kScalarLifetime, [ticks](DataFileWriter& w) { w.S32(ticks); });
        // Heading and pitch 0 are the emitter's forward axis, the surface's normal.
        p.initializers[kVelocitySlot] = particle::VelocityKind(kHPTolVelocity, k.speed, 0.0f, [](DataFileWriter& w) {
            w.F32(0.0f).F32(kSparkSpread).F32(0.0f).F32(kSparkSpread);
        });
        const uint32_t argb = 0xFF000000u | k.rgb;
        p.initializers[kColorSlot] = particle::Kind(kRGBColor, [argb](DataFileWriter& w) { w.U32(argb); });
        const float size = k.size;
        p.initializers[kSizeSlot] = particle::Kind(kScalarSize, [size](DataFileWriter& w) { w.F32(size); });
        p.positionModifier = particle::Kind(kBallisticPosition);
        p.velocityModifiers = {particle::Kind(kConstantAcceleration, [](DataFileWriter& w) {
            w.Vec3({0.0f, 0.0f, -kSparkFall});
        })};
        out.push_back({kParticleTemplateTypeId, kGameGuid, base + kSparkSystem, "Sparks",
                       [p](DataFileWriter& w) { particle::WriteTemplateBlock(w, p); }});
        fixture::GeomConfigData g;
        g.geomTemplate = Ref(kParticleTemplateTypeId, base + kSparkSystem);
        t.geomConfigs.push_back(fixture::ParticleSystemConfig(g));
    }
    if (world.flash.present) {
        const GameFlash& f = world.flash;
        light::TypeTemplate omni;
        omni.name = "Flash";
        out.push_back({light::kOmniTemplateId, kGameGuid, base + kFlashType, "Flash",
                       [omni](DataFileWriter& w) { light::WriteTypeTemplateBlock(w, omni); }});
        // The renderer draws point lights that have an attenuation texture (plain
        // white: the colour is the light's own).
        const render::TextureMapDesc white = ColourTexture("Flash", 0xFFFFFF, true);
        out.push_back({render::kTextureMapTypeId, kGameGuid, base + kFlashTexture, "Flash",
                       [white](DataFileWriter& w) { render::WriteTextureMap(w, white); }});
        light::Params p;
        p.typeTemplate = {light::kOmniTemplateId, kGameGuid, base + kFlashType, true};
        p.texture = {light::kTextureId, kGameGuid, base + kFlashTexture, true};
        p.argb = 0xFF000000u | f.rgb;
        p.floats[1] = p.floats[4] = f.radius;
        // A flash is at full strength over its whole sphere.
        p.floats[2] = 1.0f;
        out.push_back({light::kLightTemplateId, kGameGuid, base + kFlashLight, "Flash",
                       [p](DataFileWriter& w) { light::WriteLightTemplateBlock(w, p); }});
        fixture::GeomConfigData g;
        g.geomTemplate = Ref(light::kLightTemplateId, base + kFlashLight);
        t.geomConfigs.push_back(fixture::LightConfig(g));
    }
    // The flash's time runs as Lit's state timer: Start hands it over on the way in.
    const fixture::ObjRef machine = Ref(fixture::machine_id::kStateMachine, base + kBurstMachine);
    auto on = [](uint32_t message, const fixture::Nodes& actions) {
        fixture::HandlerData h;
        h.messageEnum = kSystemMessages;
        h.messageSub = message;
        h.kind = 1;
        h.event = fixture::EventRecord(actions);
        return h;
    };
    fixture::StateData start, lit, dark;
    start.name = "Start";
    start.sub = kStartSub;
    lit.name = "Lit";
    lit.sub = kLitSub;
    dark.name = "Dark";
    dark.sub = kDarkSub;
    if (world.flash.present) {
        start.handlers = {on(kMsgStateEnteredSub, {fixture::ChangeState({machine, kLitSub},
                                                                        fixture::Num(world.flash.seconds))})};
        lit.handlers = {on(kMsgStateTimerSub, {fixture::ChangeState({machine, kDarkSub})})};
        // The light's opacity to nothing at once: it is no longer drawn.
        // Without sparks the light is the template's first sub-geometry.
        const int light = world.sparks.present ? kFlashGeom : kSparkGeom;
        dark.handlers = {on(kMsgStateEnteredSub,
                            {fixture::EntitySubGeomOp(fixture::EntitySel(kSelf), fixture::Num(static_cast<float>(light)),
                                                      fixture::Embed{}, fixture::Embed{}, kFadeOp, fixture::Num(0.0f),
                                                      fixture::Num(0.0f))})};
    }
    fixture::MachineData m;
    m.name = "Burst";
    m.initial = {machine, kStartSub};
    m.states = {start, lit, dark};
    out.push_back({fixture::machine_id::kStateMachine, kGameGuid, base + kBurstMachine, "Burst",
                   [m](DataFileWriter& w) { fixture::WriteMachine(w, m); }});
    t.stateMachine = machine;
    out.push_back({kEntityTemplateTypeId, kGameGuid, base + kBurstTemplate, "Burst",
                   [t](DataFileWriter& w) { fixture::WriteEntityTemplate(w, t); }});
}

void BallObjects(const WorldSpec& world, std::vector<PlayerObject>& out) {
    const GameBall& b = world.ball;
    const bool burst = world.sparks.present || world.flash.present;
    if (burst) BurstObjects(world, out);
    const uint32_t base = demo::BallGuid();
    Skin("Ball", b.rgb, base + kBallTexture, base + kBallMaterial, base + kBallMaterialSet, base + kBallSkin, out);
    const std::array<float, 3> half{b.radius, b.radius, b.radius};
    out.push_back({kDynamicMeshTypeId, kGameGuid, base + kBallMesh, "Ball", [base, half](DataFileWriter& w) {
                       WriteBoxMesh(w, kGameGuid ^ (base + kBallMesh), half, 1.0f, false);
                   }});
    fixture::DynamicModelTemplateData model;
    model.name = "Ball";
    model.meshType = kDynamicMeshTypeId;
    model.mesh = {kGameGuid, base + kBallMesh};
    model.skins = {{kGameGuid, base + kBallSkin}};
    model.secondaryControllers = 0;
    model.defaultController = fixture::KeyframedTemplateRecord(fixture::PhysicsTemplateData());
    out.push_back({fixture::kDynamicModelTemplateTypeId, kGameGuid, base + kBallModelTemplate, "Ball",
                   [model](DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, model); }});

    // The mark: a sprite of a plain material in the mark's colour.
    Coloured("Mark", b.decalRgb, true, base + kMarkTexture, base + kMarkMaterial, out);
    render::SpriteSimpleDesc sprite;
    sprite.sprite.name = "Mark";
    sprite.material = {render::kMaterialTypeId, kGameGuid, base + kMarkMaterial, true};
    out.push_back({render::kSpriteSimpleTypeId, kGameGuid, base + kMarkSprite, "Mark",
                   [sprite](DataFileWriter& w) { render::WriteSpriteSimple(w, sprite); }});

    fixture::DecalSpawnData mark;
    mark.width = fixture::Num(b.decalSize);
    mark.height = fixture::Num(b.decalSize);
    mark.mask = kWorldCollisionBits;
    mark.sprite = fixture::SpriteSel(kNamedObject, Ref(render::kSpriteSimpleTypeId, base + kMarkSprite));
    mark.rotation = fixture::Num(0.0f);
    mark.decalFlag = false;
    mark.onDynamic = false;
    // A minute (in ticks) or the configuration's longest decal life if that is less; a
    // "permanent" decal would last only until the next frame's spawn.
    mark.lifetime = 60 * 600;
    const fixture::ObjRef machine = Ref(fixture::machine_id::kStateMachine, base + kBallMachine);
    fixture::HandlerData hit;
    hit.messageEnum = kSystemMessages;
    hit.messageSub = kMsgHitSub;
    hit.kind = 1;
    fixture::Nodes onHit{fixture::DecalSpawn(mark)};
    if (burst) {
        fixture::SpawnData d;
        d.tmpl = fixture::TemplateSel(Ref(kEntityTemplateTypeId, BurstGuid() + kBurstTemplate));
        d.stateMachine = Ref(fixture::machine_id::kStateMachine, BurstGuid() + kBurstMachine);
        d.state = kStartSub;
        d.locationKind = kAtEventFrame;
        onHit.push_back(fixture::EntitySpawn(d));
    }
    onHit.push_back(fixture::ChangeState({machine, kSpentSub}));
    hit.event = fixture::EventRecord(onHit);
    fixture::StateData fly;
    fly.name = "Fly";
    fly.sub = kFlySub;
    fly.handlers = {hit};
    fixture::StateData spent;
    spent.name = "Spent";
    spent.sub = kSpentSub;
    fixture::MachineData m;
    m.name = "Ball";
    m.initial = {machine, kFlySub};
    m.states = {fly, spent};
    out.push_back({fixture::machine_id::kStateMachine, kGameGuid, base + kBallMachine, "Ball",
                   [m](DataFileWriter& w) { fixture::WriteMachine(w, m); }});

    fixture::EntityTemplateBlock t;
    t.name = "Ball";
    // A thrown ball is not kept in saved games.
    t.flags = kTemplateNotSaved;
    t.geometryTemplate = Ref(fixture::kDynamicModelTemplateTypeId, base + kBallModelTemplate);
    const fixture::EntryRef projectile{Ref(kEnumerationTypeId, kNamesGuid), NameSub(kProjectileName)};
    const float radius = b.radius, bounce = b.bounce;
    t.controllerTemplates = {[projectile, radius, bounce](DataFileWriter& w) {
        w.Object(kProjectileTemplateTypeId).Begin(12);
        w.Begin(7);
        fixture::WriteObjRef(w, projectile.enumeration);
        w.U32(projectile.sub);
        w.End();
        w.U32(kWorldCollisionBits);  // what it hits
        w.U32(kProjectileSphere);    // flags
        w.F32(0.0f);                 // gravity factor
        w.F32(bounce);
        w.F32(0.0f).F32(0.0f);  // attraction rate and magnitude
        w.F32(radius);
        w.U8(0);  // soft hits
        w.End();
    }};
    t.instanceBlockSize = 1u << 12;
    t.attachNode = "";
    t.secondNode = "";
    t.networkMode = 4;
    t.color = (b.rgb << 8) | 0xFFu;
    t.stateMachine = machine;
    t.defaultPrimaryController = projectile;
    out.push_back({kEntityTemplateTypeId, kGameGuid, base + kBallTemplate, "Ball",
                   [t](DataFileWriter& w) { fixture::WriteEntityTemplate(w, t); }});
}

}  // namespace world_items

bool ParseWorldLine(const std::vector<std::string>& words, GameSpec* s, std::string* why, bool* known) {
    return world_items::ParseLine(words, s, why, known);
}

std::vector<PlayerObject> WorldObjects(const GameSpec& spec) { return world_items::Objects(spec); }

fixture::Nodes WorldStartActions(const GameSpec& spec) { return world_items::StartActions(spec); }

fixture::Nodes WorldPlayerActions(const GameSpec& spec) { return world_items::PlayerActions(spec); }

}  // namespace demo
