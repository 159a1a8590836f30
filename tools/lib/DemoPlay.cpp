// Joins the demo's world, player and scripts: the player's objects become files the
// map loads after the world's assets, the entity stands in the map's own entity
// group (it outlives every region), and the triggers and map start carry the
// scripts.
#include "tools/lib/DemoPlay.h"

#include "tools/lib/AnimationWriter.h"
#include "tools/lib/DemoCinematic.h"
#include "tools/lib/DemoCreature.h"
#include "tools/lib/DemoDisc.h"
#include "tools/lib/DemoInterface.h"
#include "tools/lib/DemoLoadingScreen.h"
#include "tools/lib/DemoScripts.h"
#include "tools/lib/DemoVehicle.h"
#include "tools/lib/DemoWorld.h"
#include "tools/lib/FontWriter.h"
#include "tools/lib/LightWriter.h"
#include "tools/lib/ParticleWriter.h"
#include "tools/lib/MaterialWriter.h"
#include "tools/lib/ModelTemplateWriter.h"
#include "tools/lib/NavMeshWriter.h"
#include "tools/lib/PlannerWriter.h"
#include "tools/lib/RenderWriter.h"
#include "tools/lib/SoundWriter.h"
#include "tools/lib/TextureWriter.h"
#include "tools/lib/ScriptWriter.h"
#include "tools/lib/StateMachineWriter.h"

namespace demo {

namespace {

constexpr uint32_t kPlayerGroupType = 141;
constexpr uint32_t kCinematicGroupType = 360;
constexpr uint32_t kNamesType = 171;  // enumerations
constexpr uint32_t kMapStartedEvent = 0;
// The map's "OnPlayerAssigned" and "OnPlayerJoining" (a network player joins the
// host's game).
constexpr int kPlayerAssignedEvent = 4;
constexpr int kPlayerJoiningEvent = 5;
// A joining player starts this far to the right of the host's player: near enough
// for each follow camera to show the other box.
constexpr float kJoinOffsetX = 1.2f;
// The game's "OnControllerChanged" event (its index in the game's events).
constexpr int kControllerChangedEvent = 12;
constexpr int kGameStartedEvent = 0;
constexpr uint32_t kStringTableGroupType = 136;
// The game's texts: the system dialog's title and message while the controller is away.
constexpr uint32_t kTextsGuid = 0x6;
const char16_t* const kControllerTitle = u"Controller disconnected";
const char16_t* const kControllerMessage = u"Reconnect the controller to go on.";
// A string's sub-handle: its slot in the table and a salt.
uint32_t TextSub(int slot) { return fixture::SubHandle(slot, 2u * static_cast<uint32_t>(slot) + 3u); }
// The memory-card states follow the walk state in the player's machine.
constexpr int kCardStatesSlot = 1;

// The disc folder and extension of each kind of the player's objects; null for the
// entity, which the map holds inline.
struct Kind {
    uint32_t type;
    const char* dir;
    const char* ext;
};
constexpr Kind kKinds[] = {
    {kNamesType, "Enumerations", "enu"},
    {render::kTextureMapTypeId, "Textures", "txr"},
    {render::kMaterialTypeId, "Materials", "mtl"},
    {render::kMaterialSetTypeId, "MaterialSets", "ms"},
    {fixture::kSkinTypeId, "Skins", "skn"},
    {28, "Meshes", "msh"},  // dynamic meshes
    {fixture::kDynamicModelTemplateTypeId, "GeomTemplates", "gt"},
    {particle::kParticleSystemTemplateId, "GeomTemplates", "gt"},
    {light::kOmniTemplateId, "GeomTemplates", "gt"},
    {light::kLightTemplateId, "GeomTemplates", "gt"},
    {fixture::kAnimationClipTypeId, "AnimationClips", "anc"},
    {fixture::kAnimationTypeId, "Animations", "ani"},
    {sound::kSoundDataMapId, "Sounds", "snd"},
    {sound::kSoundGroupId, "SoundGroups", "sgp"},
    {sound::kSoundEffectId, "SoundEffects", "sfx"},
    {render::kSpriteSimpleTypeId, "Sprites", "spr"},
    {fixture::machine_id::kStateMachine, "StateMachines", "sm"},
    {142, "EntityTemplates", "et"},  // entity templates
    {24, "Paths", "pth"},
    {67, "Points", "pnt"},
    {fixture::planner_id::kPrimitiveTask, "Planner Tasks", "tsk"},
    {fixture::planner_id::kCompoundTask, "Planner Tasks", "tsk"},
};

const Kind* KindOf(uint32_t type) {
    for (const Kind& k : kKinds)
        if (k.type == type) return &k;
    return nullptr;
}

fixture::ObjRef EntityRef(const PlayerSpec& p) { return {140, p.guidA, p.guid.entity}; }

// --- The interface (tools/lib/DemoInterface.h) ---

constexpr uint32_t kPlayVariableGroupType = 359;
// The external variable the pause dialog's "Load saved game" sets and the memory-card
// machine answers (and clears).
constexpr uint32_t kLoadRequestGuid = 0xC008;
constexpr const char* kLoadRequestVariable = "demo.load";
fixture::ObjRef LoadRequestRef() { return {fixture::machine_id::kExternalVariable, kGameGuid, kLoadRequestGuid}; }

// The interface belongs to the game: its title opens before the map. Its texts and
// the load request join the game's groups of their kinds, its assets come after them.
void InterfaceGameGroups(std::vector<fixture::GroupRecord>& groups) {
    auto group = [&](uint32_t type) -> fixture::GroupRecord& {
        for (fixture::GroupRecord& g : groups)
            if (g.groupTypeId == type) return g;
        groups.push_back({type, {}});
        return groups.back();
    };
    group(kStringTableGroupType).objects.push_back(InterfaceTexts());
    group(kPlayVariableGroupType)
        .objects.push_back(
            {fixture::machine_id::kExternalVariable, {kGameGuid, kLoadRequestGuid}, kLoadRequestVariable, nullptr});
    groups.push_back({render::kTextureMapTypeId, InterfaceAssets()});
}

void InterfaceGameFiles(const fixture::ObjRef& bells, std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    // A while the subtitle box is up skips the opening cinematic.
    for (auto& f : InterfaceFiles(bells, LoadRequestRef(), CinematicSkipActions())) files.push_back(std::move(f));
    files.emplace_back(FileName("External Variables", kGameGuid, kLoadRequestGuid, "ekv"),
                       fixture::ObjectFileBytes(false, fixture::machine_id::kExternalVariable, kGameGuid,
                                                kLoadRequestGuid, kLoadRequestVariable, 0, [](fixture::DataFileWriter& w) {
                                                    fixture::WriteExternalVariable(w, kLoadRequestVariable, 0.0f, false);
                                                }));
}

}  // namespace

PlayerSpec GamePlayer(const GameSpec& spec) {
    PlayerSpec p;
    p.start = spec.player.position;
    p.heading = spec.player.heading;
    p.speed = spec.player.speed;
    p.colour = uint32_t(spec.player.colour.r) << 16 | uint32_t(spec.player.colour.g) << 8 | spec.player.colour.b;
    p.toneHz = spec.tone.frequency;
    p.toneSeconds = spec.tone.seconds;
    p.hitMask = kWorldCollisionBits;
    p.guidA = kGameGuid;
    uint32_t next = kPlayerGuidBase;
    for (uint32_t* b : {&p.guid.entity, &p.guid.entityTemplate, &p.guid.controllerNames, &p.guid.modelTemplate,
                        &p.guid.mesh, &p.guid.clip, &p.guid.animation, &p.guid.soundData, &p.guid.soundEffect,
                        &p.guid.soundGroup, &p.guid.stateMachine, &p.guid.texture, &p.guid.material,
                        &p.guid.materialSet, &p.guid.skin})
        *b = next++;
    // The memory-card machine runs below the walk state, starting by loading the profile.
    const fixture::StateRef walk = WalkState(p);
    // As the pad's save starts the creature is called to the bell: the capture, taken
    // as that frame began, has it at its post, uncalled.
    p.states = fixture::demo::MemoryCardStates(walk.machine, kCardStatesSlot, walk, UpdateMessage(), LoadRequestRef(),
                                               CreatureCallActions(spec));
    p.initialState = fixture::demo::MemoryCardState(kCardStatesSlot, fixture::demo::kStart);
    p.updateActions = WorldPlayerActions(spec);
    return p;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> PlayableGameFiles(const GameSpec& spec) {
    const PlayerSpec player = GamePlayer(spec);
    // The moving things' assets load first: the player's machine names the ball's
    // template, and a reference finds only what is loaded. Their entities stand after
    // the player's.
    std::vector<PlayerObject> objects, worldEntities;
    for (PlayerObject& o : WorldObjects(spec)) (KindOf(o.typeId) ? objects : worldEntities).push_back(std::move(o));
    for (PlayerObject& o : PlayerObjects(player)) objects.push_back(std::move(o));
    for (PlayerObject& o : worldEntities) objects.push_back(std::move(o));
    // The creature's points, tasks and body after the player's (its entity stands after
    // the player's).
    for (PlayerObject& o : CreatureObjects(spec)) objects.push_back(std::move(o));
    const fixture::ObjRef entity = EntityRef(player);
    const fixture::ObjRef tone{sound::kSoundEffectId, player.guidA, player.guid.soundEffect};
    const fixture::ObjRef bells{fixture::machine_id::kExternalVariable, kGameGuid, kBellsGuid};

    GameHooks hooks;
    hooks.regionContent = [&](int region, fixture::RegionContent& content) {
        VehicleRegionContent(spec, region, content);
    };
    hooks.triggerEnter = [&](fixture::DataFileWriter& w, const GameTrigger& t) {
        fixture::Nodes actions;
        if (t.action == "load-set")
            actions = fixture::demo::RegionSetActions(RegionSetId(t.set));
        else if (t.action == "bell")
            actions = fixture::demo::BellActions(entity, tone, bells);
        else if (t.action == "save")
            actions = fixture::demo::SavePadActions();
        else if (t.action == "drive")
            actions = VehicleStartActions(spec, t.region);
        fixture::Event(w, 2, actions);
    };
    const fixture::ObjRef playerTemplate{142, player.guidA, player.guid.entityTemplate};
    hooks.mapEvent = [&](fixture::DataFileWriter& w, int index) {
        fixture::Nodes actions;
        if (index == static_cast<int>(kMapStartedEvent)) {
            // Player 0 takes the player once the opening cinematic ends.
            actions = fixture::demo::MapStartActions(entity, false);
            for (fixture::Node& n : WorldStartActions(spec)) actions.push_back(std::move(n));
            for (fixture::Node& n : CreatureStartActions(spec)) actions.push_back(std::move(n));
            for (const fixture::Node& n : InterfaceMapStartActions()) actions.push_back(n);
            for (const fixture::Node& n : CinematicStartActions()) actions.push_back(n);
        } else if (index == kPlayerAssignedEvent) {
            actions = fixture::demo::PlayerAssignedActions();
        } else if (index == kPlayerJoiningEvent) {
            actions = fixture::demo::PlayerJoiningActions(playerTemplate, WalkState(player), entity, kJoinOffsetX);
        }
        fixture::Event(w, 2, actions);
    };
    hooks.mapGroups = [&](std::vector<fixture::GroupRecord>& groups) {
        // The player's assets load after the world's (its material names the
        // world's material template), in the order the player lists them.
        fixture::GroupRecord entities{kPlayerGroupType, {}};
        for (const PlayerObject& o : objects) {
            if (!KindOf(o.typeId)) {
                entities.objects.push_back({o.typeId, {o.a, o.b}, o.name, o.body});
                continue;
            }
            groups.front().objects.push_back({o.typeId, {o.a, o.b}, "Asset", nullptr});
        }
        // The cinematic's sounds and path after the player's sound group; the
        // cinematic, which names the player as its speaker, after the entities.
        for (const fixture::InlineObject& o : CinematicAssets()) groups.front().objects.push_back(o);
        groups.push_back(entities);
        groups.push_back({kCinematicGroupType, {CinematicObject()}});
    };
    const fixture::ObjRef texts{fixture::string_id::kStringTable, kGameGuid, kTextsGuid};
    hooks.gameEvent = [&](fixture::DataFileWriter& w, int index) {
        fixture::Nodes actions;
        if (index == kControllerChangedEvent)
            actions = fixture::demo::ControllerChangedActions({texts, TextSub(0)}, {texts, TextSub(1)});
        else if (index == kGameStartedEvent)
            actions = InterfaceGameStartActions();
        fixture::Event(w, 2, actions);
    };
    hooks.gameGroups = [&](std::vector<fixture::GroupRecord>& groups) {
        groups.push_back({kStringTableGroupType, {{fixture::string_id::kStringTable, {kGameGuid, kTextsGuid}, "Texts", nullptr}}});
        InterfaceGameGroups(groups);
        CreatureGameGroups(spec, groups);
    };
    hooks.regionHasNavMesh = [&](int region) { return RegionHasNavMesh(spec, region); };
    hooks.regionNavMesh = [&](fixture::DataFileWriter& w, int region) {
        fixture::WriteNavMeshBlock(w, RegionNavMesh(spec, region));
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = GameFiles(spec, hooks);
    fixture::StringTableData table;
    table.name = "Texts";
    for (const char16_t* text : {kControllerTitle, kControllerMessage}) {
        fixture::StringData d;
        d.text = text;
        d.sub = TextSub(static_cast<int>(table.strings.size()));
        table.strings.push_back(d);
    }
    // Tables load from the text language's folder; the game has its texts in English
    // only, so every language gets them.
    for (const char* language : kLanguageShortNames)
        files.emplace_back(FileName((std::string("StringTables/") + language).c_str(), kGameGuid, kTextsGuid, "stb"),
                           fixture::StringTableFile(kGameGuid, kTextsGuid, table));
    for (const PlayerObject& o : objects)
        if (const Kind* k = KindOf(o.typeId)) files.emplace_back(FileName(k->dir, o.a, o.b, k->ext), ObjectFile(o));
    // The vehicles' assets: their regions load them.
    for (const PlayerObject& o : VehicleAssets(spec))
        if (const Kind* k = KindOf(o.typeId)) files.emplace_back(FileName(k->dir, o.a, o.b, k->ext), ObjectFile(o));
    for (auto& file : LoadingScreenFiles(spec)) files.push_back(std::move(file));
    InterfaceGameFiles(bells, files);
    for (auto& file : CreatureFiles(spec)) files.push_back(std::move(file));
    for (auto& file : CinematicFiles(entity, {sound::kSoundGroupId, player.guidA, player.guid.soundGroup},
                                     fixture::demo::PlayerControlActions(entity, CinematicEndCamera())))
        files.push_back(std::move(file));
    return files;
}

}  // namespace demo
