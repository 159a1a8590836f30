// The demo's player objects, each written by the writer of its kind.
#include "tools/lib/DemoPlayer.h"

#include <algorithm>
#include <cmath>

#include "tools/lib/AnimationWriter.h"
#include "tools/lib/ControllerValueWriter.h"
#include "tools/lib/DemoMaterial.h"
#include "tools/lib/EntityActionNodeWriter.h"
#include "tools/lib/EntityTemplateWriter.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/ModelTemplateWriter.h"
#include "tools/lib/ScriptNodeWriter.h"
#include "tools/lib/ShapeWriter.h"
#include "tools/lib/SoundWriter.h"
#include "tools/lib/StateMachineWriter.h"

namespace demo {

using fixture::DataFileWriter;
using fixture::Node;
using fixture::ObjRef;

namespace {

constexpr uint32_t kEnumerationTypeId = 171;
constexpr uint32_t kEnumerationEntryTypeId = 170;
constexpr uint32_t kEntityTypeId = 140;
constexpr uint32_t kEntityTemplateTypeId = 142;
constexpr uint32_t kDynamicMeshTypeId = 28;
constexpr uint32_t kSphereShapeTypeId = 552;
// The game globals' system-message enumeration: GUID (1, 2), salt-free, so an
// entry's sub-handle is its number under salt 1 (a zero word names nothing).
constexpr ObjRef kSystemMessages{kEnumerationTypeId, 1, 2};
constexpr uint32_t kMsgStateEntered = fixture::SubHandle(0, 1);
constexpr uint32_t kMsgUpdate = fixture::SubHandle(2, 1);
// Value node codes the state machine uses.
constexpr int kSourceEntity = 1;  // the controller of the entity's player
constexpr int kStateValue = 5;
constexpr int kSelf = 1;          // participant 1: the entity whose machine runs
constexpr int kNamedObject = 7;
constexpr int kOpSet = 0;
// The camera of viewport 0 and its follow orbit's target heading.
constexpr int kViewportCamera = 1;
constexpr int kCameraOrbitHeading = 9;
constexpr int kOpGreater = 6;
constexpr int kVarDesiredHeading = 0;
constexpr int kVarMotionHeading = 3;
constexpr int kVarSpeedScale = 10;
// The walk clip's root keys are this many position units apart.
constexpr int kRootStepUnits = 256;

ObjRef Ref(uint32_t type, const PlayerSpec& s, uint32_t b) { return ObjRef{type, s.guidA, b}; }

// --- Controller names ---------------------------------------------------------------------------

void WriteControllerNames(DataFileWriter& w) {
    w.Begin(2);
    fixture::WriteObjectBlock(w, "PlayerControllers");
    w.S32(1);
    w.Object(kEnumerationEntryTypeId).Begin(2).Begin(1).Name("Biped").End().U32(kBipedNameSub).U8(0).End();
    w.U8(0).S32(0);
    w.End();
}

// --- Mesh and model -----------------------------------------------------------------------------

// The 36 corners of the box's twelve triangles, each face wound counter-clockwise
// seen from outside. Corner i has x = bit 0, y = bit 1, z = bit 2.
std::vector<fixture::ListVertex> BoxTriangles(const std::vector<int16_t>& positions) {
    auto corner = [&](int i) {
        return std::array<float, 3>{float(positions[3 * i]), float(positions[3 * i + 1]), float(positions[3 * i + 2])};
    };
    std::vector<fixture::ListVertex> out;
    for (int axis = 0; axis < 3; ++axis) {
        const int u = 1 << ((axis + 1) % 3), v = 1 << ((axis + 2) % 3);
        for (int side = 0; side < 2; ++side) {
            const int base = side ? (1 << axis) : 0;
            int quad[4] = {base, base | u, base | u | v, base | v};
            // Flip the quad when its normal points inward.
            const auto a = corner(quad[0]), b = corner(quad[1]), c = corner(quad[2]);
            const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const float n = e1[(axis + 1) % 3] * e2[(axis + 2) % 3] - e1[(axis + 2) % 3] * e2[(axis + 1) % 3];
            if ((n > 0.0f) != (side == 1)) std::swap(quad[1], quad[3]);
            for (int t : {0, 1, 2, 0, 2, 3}) {
                const uint16_t i = static_cast<uint16_t>(quad[t]);
                out.push_back({i, 0, 0, 0});
            }
        }
    }
    return out;
}

void WriteMesh(DataFileWriter& w, const PlayerSpec& s) {
    fixture::DynamicMeshData m;
    m.mesh.name = "PlayerBox";
    m.mesh.meshId = s.guidA ^ s.guid.mesh;
    m.mesh.positionScale = 100.0f;
    m.mesh.positionInvScale = 0.01f;
    m.nodes = {{-1, fixture::IdentityFrame(), "root"}, {0, fixture::IdentityFrame(), "body"}};
    m.nodeOrder = {0, 1};
    // The body: a sphere on the root, standing on its lowest point.
    fixture::ShapeData shape = fixture::PlainShapeData("biped", kPlayerHalfHeight);
    shape.node = 0;
    shape.meshState = -1;
    shape.parent = -1;
    shape.sub = false;
    shape.surface = 0;
    shape.mass = 1.0f;
    shape.invMass = 1.0f;
    shape.linearAir = shape.angularAir = 1.0f;
    shape.contained[0] = shape.contained[1] = shape.contained[2] = 0.0f;
    shape.contained[3] = kPlayerHalfHeight;
    m.shapes = {[shape](DataFileWriter& out) {
        out.Object(kSphereShapeTypeId).Begin(1);
        fixture::WriteShapeBlock(out, shape);
        out.F32(kPlayerHalfHeight);
        out.End();
    }};
    // The box in hundredths of a metre around the body node.
    const int16_t hx = static_cast<int16_t>(std::lround(kPlayerHalfWidth * 100.0f));
    const int16_t hz = static_cast<int16_t>(std::lround(kPlayerHalfHeight * 100.0f));
    for (int i = 0; i < 8; ++i) {
        m.positions.push_back((i & 1) ? hx : static_cast<int16_t>(-hx));
        m.positions.push_back((i & 2) ? hx : static_cast<int16_t>(-hx));
        m.positions.push_back((i & 4) ? hz : static_cast<int16_t>(-hz));
    }
    m.texCoords = {0, 0};
    // Mid grey at every corner: the material's texture gives the colour, and the draw
    // doubles the vertex colour, so grey leaves it as it is. The draw takes one colour
    // a vertex, for every vertex a piece reaches.
    m.objectColours.assign(8, Colour565(0x808080));
    fixture::ObjectListData piece;
    const float box[6] = {-kPlayerHalfWidth, -kPlayerHalfWidth, -kPlayerHalfHeight,
                          kPlayerHalfWidth,  kPlayerHalfWidth,  kPlayerHalfHeight};
    std::copy(box, box + 6, piece.box);
    piece.node = 1;
    piece.lists = {fixture::TriangleList(BoxTriangles(m.positions), false)};
    fixture::DynamicStateData state;
    state.objects = {{piece}};
    state.skins = {{}};
    m.states = {state};
    const float r = std::sqrt(2.0f * kPlayerHalfWidth * kPlayerHalfWidth + kPlayerHalfHeight * kPlayerHalfHeight);
    m.sphere[0] = m.sphere[1] = m.sphere[2] = 0.0f;
    m.sphere[3] = r;
    std::copy(box, box + 6, m.box);
    fixture::WriteDynamicMesh(w, m);
}

void WriteModelTemplate(DataFileWriter& w, const PlayerSpec& s) {
    fixture::BipedConfigData config;
    config.base.name = "biped";
    fixture::BipedTemplateData biped;
    biped.base.base.configs = {fixture::BipedConfigRecord(config)};
    biped.base.base.hitMask = s.hitMask;
    biped.base.base.ignoreMask = 0;
    biped.base.base.contactReportMask = s.hitMask;
    fixture::DynamicModelTemplateData d;
    d.name = "Player";
    d.meshType = kDynamicMeshTypeId;
    d.mesh = {s.guidA, s.guid.mesh};
    d.skins = {{s.guidA, s.guid.skin}};
    d.secondaryControllers = 0;
    d.physics = {fixture::BipedTemplateRecord(biped)};
    d.defaultController = fixture::KeyframedTemplateRecord(fixture::PhysicsTemplateData());
    fixture::WriteDynamicModelTemplate(w, d);
}

// --- Walk ---------------------------------------------------------------------------------------

fixture::AnimationClipData WalkClip(const PlayerSpec& s) {
    fixture::AnimationClipData c;
    c.name = "Walk";
    c.frameDuration = kWalkFrameTicks;
    c.length = kWalkTicks;
    c.frameCount = static_cast<int16_t>(kWalkTicks / kWalkFrameTicks + 1);
    c.looping = true;
    // One key step is a frame's walk: speed / 30 metres.
    c.positionScale = s.speed * (static_cast<float>(kWalkFrameTicks) / 600.0f) / static_cast<float>(kRootStepUnits);
    // The root: a position every key, one rotation; the body: one position.
    c.nodeFlags = {0x81, 0xA2};
    c.rotations = {{0, 0, 0, 16384}};
    for (int f = 0; f < c.frameCount; ++f) c.positions.push_back({0, static_cast<int16_t>(f * kRootStepUnits), 0});
    c.positions.push_back({0, 0, 0});
    return c;
}

// --- Tone ---------------------------------------------------------------------------------------

sound::SoundData ToneData(const PlayerSpec& s) {
    sound::SoundData d;
    d.name = "Tone";
    d.lengthTicks = static_cast<int32_t>(std::lround(s.toneSeconds * 600.0f));
    d.waves = {sound::Encode(ToneSamples(s))};
    return d;
}

// --- State machine ------------------------------------------------------------------------------

fixture::MachineData Machine(const PlayerSpec& s) {
    using namespace fixture;
    const Embed self = EntitySel(kSelf);
    const Node magnitude = ControllerState(kSourceEntity, kStateValue, kStickMagnitudeButton, self);
    const Node angle = ControllerState(kSourceEntity, kStateValue, kStickAngleButton, self);
    const ObjRef walk = Ref(kAnimationTypeId, s, s.guid.animation);
    HandlerData entered;
    entered.messageEnum = kSystemMessages;
    entered.messageSub = kMsgStateEntered;
    entered.kind = 1;
    entered.event = EventRecord({EntityPlayAnimation(self, FamilySel(2, kNamedObject, walk))});
    // The stick's deflection scales the walk; its direction, while it is out of the
    // dead zone, is where the player walks and faces (0 up, 90 left: headings).
    HandlerData update;
    update.messageEnum = kSystemMessages;
    update.messageSub = kMsgUpdate;
    update.kind = 1;
    Nodes actions{
        Set(kOpSet, EntityControllerVariable(self, kVarSpeedScale), magnitude),
        If(Binary(kOpGreater, magnitude, Num(0.0f)),
           {Set(kOpSet, EntityControllerVariable(self, kVarMotionHeading), angle),
            Set(kOpSet, EntityControllerVariable(self, kVarDesiredHeading), angle),
            // The follow camera's orbit turns the same way, so it stays behind.
            Set(kOpSet, CameraVariable(CameraSel(kViewportCamera), false, kCameraOrbitHeading), angle)}),
    };
    for (const Node& n : s.updateActions) actions.push_back(n);
    update.event = EventRecord(actions);
    StateData state;
    state.name = "Walk";
    state.sub = kWalkStateSub;
    state.handlers = {entered, update};
    MachineData m;
    m.name = "Player";
    m.initial = {Ref(machine_id::kStateMachine, s, s.guid.stateMachine), s.initialState};
    m.states = {state};
    for (size_t i = 1; i < s.states.size(); ++i) m.states.push_back(s.states[i]);
    return m;
}

// --- Entity -------------------------------------------------------------------------------------

fixture::EntityTemplateBlock Template(const PlayerSpec& s) {
    fixture::EntityTemplateBlock b;
    b.name = s.name;
    b.flags = s.templateFlags;
    b.geometryTemplate = Ref(fixture::kDynamicModelTemplateTypeId, s, s.guid.modelTemplate);
    const fixture::EntryRef biped{Ref(kEnumerationTypeId, s, s.guid.controllerNames), kBipedNameSub};
    b.controllerTemplates = {fixture::BipedControllerTemplate(biped)};
    // The tone's channel. A configuration naming an effect plays it as soon as the
    // entity's age passes its delay; the tone waits for the script that rings it.
    b.soundConfigs = {fixture::EntitySoundConfig({}, "")};
    b.instanceBlockSize = 1u << 16;
    b.attachNode = "";
    b.secondNode = "";
    // Replicated: each machine drives its own players' boxes and shows the others'
    // as their owners send them.
    b.networkMode = 0;
    b.color = (s.colour << 8) | 0xFFu;
    b.stateMachine = Ref(fixture::machine_id::kStateMachine, s, s.guid.stateMachine);
    b.defaultPrimaryController = biped;
    return b;
}

void WriteEntity(DataFileWriter& w, const PlayerSpec& s) {
    w.Begin(17);
    fixture::WriteObjectBlock(w, s.name);
    fixture::WriteObjRef(w, Ref(kEntityTemplateTypeId, s, s.guid.entityTemplate));
    w.Reference(0, 0, 0);            // skin: the template's
    w.U8(0).U8(0).U8(0).U8(0);       // skin, material, surface and collision-mask set indices
    w.U32(0);                        // activation groups
    const float rad = s.heading * 3.14159265358979f / 180.0f;
    const float sh = std::sin(rad), ch = std::cos(rad);
    w.Vec3(s.start);
    w.Vec3({ch, sh, 0.0f}).Vec3({-sh, ch, 0.0f}).Vec3({0.0f, 0.0f, 1.0f});
    w.S32(0);  // message handlers
    fixture::WriteObjRef(w, Ref(fixture::machine_id::kStateMachine, s, s.guid.stateMachine));
    w.U32(s.initialState);
    w.S32(0);  // relationships
    w.End();
    fixture::WriteDynamicModel(w, fixture::DynamicModelData{});
}

}  // namespace

uint16_t Colour565(uint32_t rgb) {
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

std::vector<int16_t> ToneSamples(const PlayerSpec& spec) {
    const size_t count = static_cast<size_t>(std::lround(spec.toneSeconds * kToneRate));
    const size_t fade = kToneRate / 500;
    std::vector<int16_t> pcm(count);
    for (size_t n = 0; n < count; ++n) {
        double gain = 1.0;
        if (n < fade) gain = static_cast<double>(n) / fade;
        if (count - 1 - n < fade) gain = std::min(gain, static_cast<double>(count - 1 - n) / fade);
        const double x = 12000.0 * gain * std::sin(2.0 * M_PI * spec.toneHz * static_cast<double>(n) / kToneRate);
        pcm[n] = static_cast<int16_t>(std::lround(x));
    }
    return pcm;
}

fixture::StateRef WalkState(const PlayerSpec& spec) {
    return {Ref(fixture::machine_id::kStateMachine, spec, spec.guid.stateMachine), kWalkStateSub};
}

fixture::EntryRef UpdateMessage() { return {kSystemMessages, kMsgUpdate}; }

std::vector<PlayerObject> PlayerObjects(const PlayerSpec& s) {
    const uint32_t a = s.guidA;
    std::vector<PlayerObject> out;
    out.push_back({kEnumerationTypeId, a, s.guid.controllerNames, "PlayerControllers", WriteControllerNames});
    // What the body is drawn with: the entity's skin 0 and material set 0.
    const render::TextureMapDesc texture = ColourTexture("Player", s.colour, true);
    out.push_back({render::kTextureMapTypeId, a, s.guid.texture, "Player",
                   [texture](DataFileWriter& w) { render::WriteTextureMap(w, texture); }});
    const render::MaterialDesc material =
        TexturedMaterial("Player", {render::kMaterialTemplateTypeId, s.materialTemplate[0], s.materialTemplate[1], true},
                         {render::kTextureMapTypeId, a, s.guid.texture, true});
    out.push_back({render::kMaterialTypeId, a, s.guid.material, "Player",
                   [material](DataFileWriter& w) { render::WriteMaterial(w, material); }});
    const render::Ref materialRef{render::kMaterialTypeId, a, s.guid.material, true};
    out.push_back({render::kMaterialSetTypeId, a, s.guid.materialSet, "Player",
                   [materialRef](DataFileWriter& w) { render::WriteMaterialSet(w, "Player", {materialRef}); }});
    out.push_back({fixture::kSkinTypeId, a, s.guid.skin, "Player", [s](DataFileWriter& w) {
                       fixture::WriteSkin(w, 2, "Player", {{s.guidA, s.guid.materialSet}}, {{s.maskSet[0], s.maskSet[1]}}, {});
                   }});
    out.push_back({kDynamicMeshTypeId, a, s.guid.mesh, "PlayerBox", [s](DataFileWriter& w) { WriteMesh(w, s); }});
    out.push_back({fixture::kDynamicModelTemplateTypeId, a, s.guid.modelTemplate, "Player",
                   [s](DataFileWriter& w) { WriteModelTemplate(w, s); }});
    const fixture::AnimationClipData clip = WalkClip(s);
    out.push_back({fixture::kAnimationClipTypeId, a, s.guid.clip, "Walk",
                   [clip](DataFileWriter& w) { fixture::WriteAnimationClip(w, clip); }});
    fixture::AnimationData walk;
    walk.name = "Walk";
    fixture::ClipConfigData config;
    config.clip = {fixture::kAnimationClipTypeId, {a, s.guid.clip}};
    walk.clipConfigs = {config};
    out.push_back({fixture::kAnimationTypeId, a, s.guid.animation, "Walk",
                   [walk](DataFileWriter& w) { fixture::WriteAnimation(w, walk); }});
    const sound::SoundData tone = ToneData(s);
    out.push_back({sound::kSoundDataMapId, a, s.guid.soundData, "Tone", [tone](DataFileWriter& w) {
                       w.Begin(tone.mapVersion);
                       sound::WriteSoundDataBlock(w, tone);
                       w.End();
                   }});
    sound::SoundGroup group;
    group.name = "Player";
    out.push_back({sound::kSoundGroupId, a, s.guid.soundGroup, "Player",
                   [group](DataFileWriter& w) { sound::WriteSoundGroupBlock(w, group); }});
    sound::SoundEffect effect;
    effect.name = "Tone";
    effect.flags = 0x2;  // heard alike wherever the listener is
    sound::SoundTrack track;
    track.target = {sound::kSoundDataMapId, a, s.guid.soundData};
    effect.tracks = {track};
    effect.group = {sound::kSoundGroupId, a, s.guid.soundGroup};
    out.push_back({sound::kSoundEffectId, a, s.guid.soundEffect, "Tone",
                   [effect](DataFileWriter& w) { sound::WriteSoundEffectBlock(w, effect); }});
    const fixture::MachineData machine = Machine(s);
    out.push_back({fixture::machine_id::kStateMachine, a, s.guid.stateMachine, "Player",
                   [machine](DataFileWriter& w) { fixture::WriteMachine(w, machine); }});
    const fixture::EntityTemplateBlock tmpl = Template(s);
    out.push_back({kEntityTemplateTypeId, a, s.guid.entityTemplate, s.name,
                   [tmpl](DataFileWriter& w) { fixture::WriteEntityTemplate(w, tmpl); }});
    out.push_back({kEntityTypeId, a, s.guid.entity, s.name, [s](DataFileWriter& w) { WriteEntity(w, s); }});
    return out;
}

std::vector<uint8_t> BlockFile(const PlayerObject& object) {
    DataFileWriter w;
    object.body(w);
    return w.Finish();
}

std::vector<uint8_t> ObjectFile(const PlayerObject& object) {
    return fixture::ObjectFileBytes(false, object.typeId, object.a, object.b, object.name, 0, object.body);
}

}  // namespace demo
