// The demo game's planning creature: its line, body, planner tasks, scripts and the
// navigation mesh of its region.
#include "tools/lib/DemoCreature.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "tools/lib/AnimationWriter.h"
#include "tools/lib/ControllerValueWriter.h"
#include "tools/lib/EntityActionNodeWriter.h"
#include "tools/lib/EntityMoveNodeWriter.h"
#include "tools/lib/NetworkNodeWriter.h"
#include "tools/lib/PlannerWriter.h"
#include "tools/lib/ScriptNodeWriter.h"
#include "tools/lib/StateMachineWriter.h"
#include "tools/lib/WorldOpNodeWriter.h"

namespace demo {

using fixture::DataFileWriter;
using fixture::Node;
using fixture::Nodes;
using fixture::ObjRef;

// Named, not anonymous: the writers compile in batches.
namespace creature_items {

constexpr uint32_t kEntityTypeId = 140;
constexpr uint32_t kPointTypeId = 67;
constexpr uint32_t kVariableGroupTypeId = 359;
constexpr uint32_t kDesiredPointTypeId = 333;
constexpr uint32_t kTriggerTypeId = 155;
constexpr uint32_t kDesiredTriggerTypeId = 302;
constexpr int kNamedObject = 7;
constexpr int kNamedEntity = 9;
constexpr int kSelf = 1;
constexpr int kAssign = 0;
constexpr int kEqual = 4;
constexpr int kNotEqual = 7;
constexpr int kIsNetworkClient = 1;
constexpr int kActivateEntity = 0;
// Its template: it sets off triggers and plans.
constexpr uint8_t kQueriesTriggers = 0x40;
constexpr uint8_t kPlans = 0x20;
// The common controller state's variables the walks set.
constexpr int kVarHeadingTurnRate = 7;
constexpr int kVarPathAutoFollow = 9;
constexpr int kVarSpeedScale = 10;
constexpr int kVarPathLeadTime = 14;
// The navigation-mesh action: follow the path found, from the point of it nearest
// the creature.
constexpr uint32_t kFollow = 0x8;
constexpr uint32_t kFromClosest = 0x2;
constexpr uint32_t kWriteLength = 0x40;  // the path's length to local 0
constexpr int kGreater = 6;
// The planner action's operations.
constexpr int kAddGoal = 1;
constexpr int kStart = 3;
// The creature's machine: one state in slot 1 (slot 0 is the player's walk state,
// which reads a stick).
constexpr uint32_t kGuardStateSub = fixture::SubHandle(1, 5);
constexpr ObjRef kSystemMessages{171, 1, 2};
constexpr uint32_t kMsgStateEntered = fixture::SubHandle(0, 1);

ObjRef Ref(uint32_t type, uint32_t b) { return {type, kGameGuid, b}; }
ObjRef CallRef() { return Ref(fixture::machine_id::kExternalVariable, kCallGuid); }
Node Call() { return fixture::ValVariable(CallRef(), fixture::machine_id::kValExternalVariable); }
Node N(float v) { return fixture::Num(v); }
Node Var(int variable) { return fixture::EntityControllerVariable(fixture::EntitySel(kSelf), variable); }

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

// A walk to the target (an owned selector record): a path from the creature over the
// navigation mesh; when there is one of some length, the controller steers along it
// at full speed, turning at once; at its end the creature stops and `arrive` runs. A
// creature already there stands (a path of no length would never end).
Nodes Walk(const Node& target, const Nodes& arrive) {
    fixture::NavMeshOpData d;
    d.flags = kFollow | kFromClosest | kWriteLength;
    d.radius = N(kCreaturePathRadius);
    d.height = N(kCreaturePathHeight);
    d.start = fixture::DesiredEntity(kSelf);
    d.end = target;
    d.completed = {fixture::Set(kAssign, Var(kVarSpeedScale), N(0.0f)),
                   fixture::Set(kAssign, Var(kVarPathAutoFollow), N(0.0f))};
    for (const Node& n : arrive) d.completed.push_back(n);
    // The turn rate smooths the heading: 0 turns the body to the way at once.
    const Nodes go{fixture::Set(kAssign, Var(kVarHeadingTurnRate), N(0.0f)),
                   fixture::Set(kAssign, Var(kVarPathLeadTime), N(kCreatureLeadTime)),
                   fixture::Set(kAssign, Var(kVarPathAutoFollow), N(1.0f)),
                   fixture::Set(kAssign, Var(kVarSpeedScale), N(1.0f))};
    return {fixture::If(fixture::NavMeshOp(d), {fixture::If(fixture::Binary(kGreater, fixture::Local(0), N(kCreatureArrived)), go)})};
}

// The tasks: Life loops over Choose for ever; Choose answers a call (demo.call not 0)
// by walking into the bell's trigger, and otherwise guards the post. Each walk is done
// when the variable says so: at the bell the creature puts it back to 0; at the post it
// waits for the next call. The trigger is the region's: the map, which loads the
// tasks first, holds a placeholder for it that the region's trigger stands in for.
void Tasks(std::vector<PlayerObject>& out, int bellTrigger) {
    fixture::PrimitiveTaskData bell;
    bell.name = "ToBell";
    bell.operatorEvent = Walk(fixture::Desired(kDesiredTriggerTypeId, 2, kNamedObject,
                                               Ref(kTriggerTypeId, TriggerGuid(bellTrigger))),
                              {fixture::Set(kAssign, Call(), N(0.0f))});
    bell.useCompletionInterval = true;
    bell.completionInterval = kCreatureCheckTicks;
    bell.completionCheck = {fixture::Return(fixture::Binary(kEqual, Call(), N(0.0f)))};
    fixture::PrimitiveTaskData post;
    post.name = "ToPost";
    post.operatorEvent = Walk(fixture::Desired(kDesiredPointTypeId, 1, kNamedObject, Ref(kPointTypeId, kPostGuid)), {});
    post.useCompletionInterval = true;
    post.completionInterval = kCreatureCheckTicks;
    post.completionCheck = {fixture::Return(fixture::Binary(kNotEqual, Call(), N(0.0f)))};

    fixture::MethodData answer;
    answer.name = "Answer";
    answer.precondition = {fixture::Return(fixture::Binary(kNotEqual, Call(), N(0.0f)))};
    answer.subtasks = {Ref(fixture::planner_id::kPrimitiveTask, kToBellTaskGuid)};
    fixture::MethodData guard;
    guard.name = "Guard";
    guard.subtasks = {Ref(fixture::planner_id::kPrimitiveTask, kToPostTaskGuid)};
    fixture::CompoundTaskData choose;
    choose.name = "Choose";
    choose.methods = {answer, guard};

    fixture::MethodData always;
    always.name = "Always";
    always.subtasks = {Ref(fixture::planner_id::kCompoundTask, kChooseTaskGuid)};
    always.loops = true;
    // An exit condition that never holds (an empty one would end the loop at once).
    always.loopExit = {fixture::Return(N(0.0f))};
    fixture::CompoundTaskData life;
    life.name = "Life";
    life.methods = {always};

    // What a task names loads before it.
    out.push_back({fixture::planner_id::kPrimitiveTask, kGameGuid, kToBellTaskGuid, bell.name,
                   [bell](DataFileWriter& w) { fixture::WritePrimitiveTask(w, bell); }});
    out.push_back({fixture::planner_id::kPrimitiveTask, kGameGuid, kToPostTaskGuid, post.name,
                   [post](DataFileWriter& w) { fixture::WritePrimitiveTask(w, post); }});
    out.push_back({fixture::planner_id::kCompoundTask, kGameGuid, kChooseTaskGuid, choose.name,
                   [choose](DataFileWriter& w) { fixture::WriteCompoundTask(w, choose); }});
    out.push_back({fixture::planner_id::kCompoundTask, kGameGuid, kLifeTaskGuid, life.name,
                   [life](DataFileWriter& w) { fixture::WriteCompoundTask(w, life); }});
}

}  // namespace creature_items

using namespace creature_items;

bool ParseCreatureLine(const std::vector<std::string>& words, GameSpec* s, std::string* why) {
    GameCreature& c = s->world.creature;
    if (words.size() != 7) return *why = "expected \"creature REGION X Y HEADING SPEED RRGGBB\"", false;
    if (c.present) return *why = "the creature is declared twice", false;
    int region = -1;
    for (size_t i = 0; i < s->regions.size(); ++i)
        if (s->regions[i].name == words[1]) region = static_cast<int>(i);
    if (region < 0) return *why = "no region \"" + words[1] + "\" declared before this line", false;
    const GameRegion& r = s->regions[static_cast<size_t>(region)];
    if (!Number(words[2], r.x0, r.x1, &c.post[0], why) || !Number(words[3], r.y0, r.y1, &c.post[1], why) ||
        !Number(words[4], -360.0f, 360.0f, &c.heading, why) || !Number(words[5], 0.1f, 20.0f, &c.speed, why))
        return false;
    const std::string& rgb = words[6];
    bool hex = rgb.size() == 6;
    for (char ch : rgb) hex = hex && isxdigit(static_cast<unsigned char>(ch));
    if (!hex) return *why = "\"" + rgb + "\" is not a colour (six hexadecimal digits RRGGBB)", false;
    c.rgb = static_cast<uint32_t>(strtoul(rgb.c_str(), nullptr, 16));
    c.bell = -1;
    for (size_t i = 0; i < s->triggers.size(); ++i)
        if (s->triggers[i].action == "bell" && s->triggers[i].region == region) c.bell = static_cast<int>(i);
    if (c.bell < 0) return *why = "no bell trigger in region \"" + words[1] + "\" declared before this line", false;
    c.region = region;
    c.present = true;
    return true;
}

PlayerSpec CreatureBody(const GameSpec& spec) {
    const GameCreature& c = spec.world.creature;
    PlayerSpec p;
    p.name = "Creature";
    p.templateFlags = kQueriesTriggers | kPlans;
    p.start = {c.post[0], c.post[1], 0.0f};
    p.heading = c.heading;
    p.speed = c.speed;
    p.colour = c.rgb;
    p.toneHz = spec.tone.frequency;
    p.toneSeconds = spec.tone.seconds;
    p.hitMask = kWorldCollisionBits;
    p.guidA = kGameGuid;
    uint32_t next = kCreatureGuidBase;
    for (uint32_t* b : {&p.guid.entity, &p.guid.entityTemplate, &p.guid.controllerNames, &p.guid.modelTemplate,
                        &p.guid.mesh, &p.guid.clip, &p.guid.animation, &p.guid.soundData, &p.guid.soundEffect,
                        &p.guid.soundGroup, &p.guid.stateMachine, &p.guid.texture, &p.guid.material,
                        &p.guid.materialSet, &p.guid.skin})
        *b = next++;
    // Its one state plays the walk; how fast and where it goes is the planner's.
    fixture::HandlerData entered;
    entered.messageEnum = kSystemMessages;
    entered.messageSub = kMsgStateEntered;
    entered.kind = 1;
    // It stands until a walk gives it a speed.
    entered.event = fixture::EventRecord(
        {fixture::Set(kAssign, Var(kVarSpeedScale), N(0.0f)),
         fixture::EntityPlayAnimation(fixture::EntitySel(kSelf),
                                      fixture::FamilySel(2, kNamedObject, Ref(fixture::kAnimationTypeId, p.guid.animation)))});
    fixture::StateData guard;
    guard.name = "Guard";
    guard.sub = kGuardStateSub;
    guard.handlers = {entered};
    p.states = {std::nullopt, guard};
    p.initialState = kGuardStateSub;
    return p;
}

std::vector<PlayerObject> CreatureObjects(const GameSpec& spec) {
    std::vector<PlayerObject> out;
    const GameCreature& c = spec.world.creature;
    if (!c.present) return out;
    // The post the tasks walk back to: a point of the map, loaded before the tasks that
    // name it (a name finds only what is loaded).
    auto point = [&](uint32_t guid, const char* name, std::array<float, 3> at) {
        out.push_back({kPointTypeId, kGameGuid, guid, name, [name, at](DataFileWriter& w) {
                           w.Begin(2);
                           fixture::WriteObjectBlock(w, name);
                           w.Vec3(at).Vec3({1, 0, 0}).Vec3({0, 1, 0}).Vec3({0, 0, 1});
                           w.U32(0);
                           w.End();
                       }});
    };
    point(kPostGuid, "Post", {c.post[0], c.post[1], 0.0f});
    Tasks(out, c.bell);
    for (PlayerObject& o : PlayerObjects(CreatureBody(spec))) out.push_back(std::move(o));
    return out;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> CreatureFiles(const GameSpec& spec) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    if (!spec.world.creature.present) return files;
    files.emplace_back(FileName("External Variables", kGameGuid, kCallGuid, "ekv"),
                       fixture::ObjectFileBytes(false, fixture::machine_id::kExternalVariable, kGameGuid, kCallGuid,
                                                kCallVariable, 0, [](DataFileWriter& w) {
                                                    fixture::WriteExternalVariable(w, kCallVariable, 0.0f, false);
                                                }));
    return files;
}

void CreatureGameGroups(const GameSpec& spec, std::vector<fixture::GroupRecord>& groups) {
    if (!spec.world.creature.present) return;
    fixture::GroupRecord* variables = nullptr;
    for (fixture::GroupRecord& g : groups)
        if (g.groupTypeId == kVariableGroupTypeId) variables = &g;
    if (!variables) {
        groups.push_back({kVariableGroupTypeId, {}});
        variables = &groups.back();
    }
    variables->objects.push_back(
        {fixture::machine_id::kExternalVariable, {kGameGuid, kCallGuid}, kCallVariable, nullptr});
}

Nodes CreatureStartActions(const GameSpec& spec) {
    if (!spec.world.creature.present) return {};
    const ObjRef entity = Ref(kEntityTypeId, kCreatureEntityGuid);
    fixture::ActivateData on;
    on.entity = fixture::EntitySel(kNamedEntity, entity);
    on.targetKind = kActivateEntity;
    on.time = N(0.0f);
    on.bit = N(0.0f);
    fixture::PlannerOpData goal;
    goal.operation = kAddGoal;
    goal.entity = fixture::EntitySel(kNamedEntity, entity);
    goal.task = Ref(fixture::planner_id::kCompoundTask, kLifeTaskGuid);
    // Decomposed as it goes, no replanning on a timer: its tasks poll the variable.
    fixture::PlannerOpData start;
    start.operation = kStart;
    start.entity = fixture::EntitySel(kNamedEntity, entity);
    start.time = N(0.0f);
    return {fixture::EntityActivate(on),
            fixture::If(fixture::NetworkState(kIsNetworkClient), {}, {fixture::PlannerOp(goal), fixture::PlannerOp(start)})};
}

Nodes CreatureCallActions(const GameSpec& spec) {
    if (!spec.world.creature.present) return {};
    return {fixture::Set(kAssign, Call(), N(1.0f))};
}

bool RegionHasNavMesh(const GameSpec& spec, int region) {
    return spec.world.creature.present && spec.world.creature.region == region;
}

std::vector<fixture::NavTri> RegionNavMesh(const GameSpec& spec, int region) {
    std::vector<fixture::NavTri> out;
    if (!RegionHasNavMesh(spec, region)) return out;
    const GameRegion& r = spec.regions[static_cast<size_t>(region)];
    // The footprints of the region's boxes (markings are only drawn), within the floor.
    struct Rect {
        float x0, y0, x1, y1;
    };
    std::vector<Rect> holes;
    std::vector<float> xs{r.x0, r.x1}, ys{r.y0, r.y1};
    for (const GameBox& b : spec.boxes) {
        if (b.region != region || b.marking) continue;
        const Rect h{std::max(r.x0, b.position[0] - b.size[0] / 2), std::max(r.y0, b.position[1] - b.size[1] / 2),
                     std::min(r.x1, b.position[0] + b.size[0] / 2), std::min(r.y1, b.position[1] + b.size[1] / 2)};
        if (h.x0 >= h.x1 || h.y0 >= h.y1) continue;
        holes.push_back(h);
        xs.insert(xs.end(), {h.x0, h.x1});
        ys.insert(ys.end(), {h.y0, h.y1});
    }
    for (std::vector<float>* v : {&xs, &ys}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    const int nx = static_cast<int>(xs.size()) - 1, ny = static_cast<int>(ys.size()) - 1;
    // A cell of the grid the lines make is walkable when its centre lies in no box;
    // outside the grid nothing is.
    auto open = [&](int i, int j) {
        if (i < 0 || j < 0 || i >= nx || j >= ny) return false;
        const float cx = (xs[static_cast<size_t>(i)] + xs[static_cast<size_t>(i) + 1]) / 2;
        const float cy = (ys[static_cast<size_t>(j)] + ys[static_cast<size_t>(j) + 1]) / 2;
        for (const Rect& h : holes)
            if (cx > h.x0 && cx < h.x1 && cy > h.y0 && cy < h.y1) return false;
        return true;
    };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            if (!open(i, j)) continue;
            const float x0 = xs[static_cast<size_t>(i)], x1 = xs[static_cast<size_t>(i) + 1];
            const float y0 = ys[static_cast<size_t>(j)], y1 = ys[static_cast<size_t>(j) + 1];
            // Counter-clockwise from above; edge k runs from corner k to corner k+1.
            fixture::NavTri lower = fixture::MakeNavTri({x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0});
            fixture::NavTri upper = fixture::MakeNavTri({x0, y0, 0}, {x1, y1, 0}, {x0, y1, 0});
            const bool south = !open(i, j - 1), east = !open(i + 1, j), north = !open(i, j + 1), west = !open(i - 1, j);
            lower.constrained = {south, east, false};
            upper.constrained = {false, north, west};
            lower.constrainedStatic = lower.constrained;
            upper.constrainedStatic = upper.constrained;
            out.push_back(lower);
            out.push_back(upper);
        }
    return out;
}

}  // namespace demo
