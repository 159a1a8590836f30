// libFuzzer target for event blocks: the input is written to a disc folder as a data
// file and read as one event, whose action list names its nodes by type id, so every
// node class the engine registers is reachable (later node units join by being
// linked). Whatever the bytes, reading must stay inside the file; the event is then
// copied, its references visited, every node described, and, when it holds at most
// one loop, run; everything must delete cleanly back to an empty pool. String values
// join through a node of this target that holds one and writes its text, its narrow
// text and its reference when it is evaluated.
//
// Not part of the CMake build. scripts/fuzz-event.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_event.cpp <every engine unit>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed event files are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cBasePtr.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cReferenceVisitor.h"
#include "script/gcDesiredString.h"
#include "script/gcEvent.h"
#include "script/gcFlowControl.h"
#include "script/gcObjectPredicates.h"
#include "script/gcStringValue.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/CameraNodeWriter.h"
#include "tools/lib/ControllerValueWriter.h"
#include "tools/lib/EntityActionNodeWriter.h"
#include "tools/lib/EntityMoveNodeWriter.h"
#include "tools/lib/EntityQueryNodeWriter.h"
#include "tools/lib/EntityWorldActionWriter.h"
#include "tools/lib/NetworkNodeWriter.h"
#include "tools/lib/ScriptNodeWriter.h"
#include "tools/lib/ScriptWriter.h"
#include "tools/lib/StringNodeWriter.h"
#include "tools/lib/StringSelectorWriter.h"
#include "tools/lib/SystemNodeWriter.h"
#include "tools/lib/WorldOpNodeWriter.h"
#include "tools/lib/UIDialogNodeWriter.h"
#include "tools/lib/UIValueNodeWriter.h"
#include "tools/lib/UIWidgetNodeWriter.h"
#include "tools/lib/WorldNodeWriter.h"

namespace {

using namespace fixture;

// The type id that ties the two halves of this node together: Text() writes it at the head of a
// record, and the type definition below registers tTextNode under it, so a record with this id
// read from an event makes one of these nodes. It must differ from the id of any other linked
// class. Changing it also means that inputs already kept in the corpus no longer reach this class.
constexpr uint32_t kTextNodeId = 0xF0490001u;

// A value holding a string value (any kind, by its record); evaluating it writes the
// text into small buffers and asks for the reference. Version 1: the value block and
// the record.
class tTextNode : public gcValue {
    // The node is a gcValue so that the seeds can put it wherever a value goes, for example as the
    // source of a Set or as the result of a Return. That is how a string value gets evaluated when
    // the event runs.
    cDECLARE_TYPE(tTextNode)
    explicit tTextNode(cBase* owner) : gcValue(owner), text(this) {}
    // Reads in the order Text() writes: the value base first, then the record of the string value.
    // The two must change together, because a field added on one side only would make the seeds
    // read wrongly.
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        // A refused base ends the read before the string record is touched, so text stays empty
        // and Evaluate() must cope with that.
        if (!gcReadNodeBase<gcValue>(*this, block, 1, 1, file, pool)) return false;
        text.Read(block);
        // Asked last, so that damage met while reading the string record fails the node too, and
        // not only damage in the base.
        return !block.IsDamaged();
    }
    // The target walks and runs the copied event, not the one it read, so the string value has to
    // come across here or Evaluate() would find nothing to write out. A source of another type
    // gives a null cast and leaves text as it was.
    void AssignCopy(const cBase* source) override {
        if (const tTextNode* t = dcast<const tTextNode*>(source)) text = t->text;
    }
    // Reports the base's references first and then the held string value, with this node as the
    // one that refers to it. Without the second step the walk in LLVMFuzzerTestOneInput would pass
    // over the string value, and its own text would not be asked for.
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override {
        gcValue::VisitReferences(mask, from, callback, user, options);
        cVisitReference(text.Get(), mask, this, callback, user, options);
    }
    // Returns the length of the wide text as cut to the buffer, so 0 to 11, or 0 when no string
    // value is held. On the way it checks that both text forms end inside the buffers they were
    // given and that the narrow one is not longer than the wide one.
    float Evaluate() const override {
        const gcStringValue* value = text.Get();
        if (!value) return 0.0f;
        // Room for 11 characters and the terminator, small on purpose so that ordinary texts get
        // cut. The buffer is not cleared beforehand, so a terminator found in it has to come from
        // Get().
        wchar_t wide[12];
        value->Get(wide, 12);
        // A different and smaller size than the wide buffer, 6 characters and the terminator, so
        // one text can fit the first buffer and be cut in the second.
        char narrow[7];
        value->Get(narrow, 7);
        // The reference is asked for only to run that path; nothing is checked about the answer,
        // since a string value of any kind may be held here.
        gcStringHandle ref;
        value->Get(&ref);
        // The count stops at 11, the last index of the buffer, so the test below stays in bounds
        // even when no terminator was written.
        int n = 0;
        while (n < 11 && wide[n]) ++n;
        // With the text "Hello" n is 5, and both wide[5] and narrow[5] must be zero. With a
        // 20-character text n stops at 11, so wide[11] must be zero, and the narrow index is held
        // at 6, its last place. A narrow form that spent two bytes on one wide character would
        // fail here for a one-character text.
        if (wide[n] != 0 || narrow[6 < n ? 6 : n] != 0) abort();
        return static_cast<float>(n);
    }
    // Made with this node as its owner. It is empty until a record fills it, and it stays empty
    // when the read is refused.
    cBasePtrT<gcStringValue> text;
};

cDEFINE_TYPE(tTextNode, gcValue, kTextNodeId, "Fuzz Text", nullptr, nullptr, 4, 0);

// Builds the writer of a tTextNode record around any string value. Nothing is written at this
// point: the returned function does it later, when the event file is put together.
Node Text(const Node& value) {
    // Captured by copy, because the function outlives this call and the caller's value is often a
    // temporary, as in Text(StringTableValueV2({})).
    return [=](DataFileWriter& w) {
        // The 1 is the only version tTextNode::Read takes. A new field would need a higher number
        // here and a wider range there.
        w.Object(kTextNodeId).Begin(1);
        ValueBase(w);
        Record(w, value);
        w.End();
    };
}

// One event per entity predicate, geometry value and decal action class, newest and
// oldest forms.
void WriteQuerySeeds(const char* dir) {
    // The two selectors are shared by the events below, so that the classes differ in their own
    // fields and not in how they find the entity.
    const EntrySel entry{1, 0, {}, 0x10001};
    const Embed entity = EntitySel(1);
    // Nearly every optional part is filled in, so the mutator starts from a record that has the
    // nested selectors and values in place and need not discover them byte by byte.
    DirectionData lead;
    lead.source = entity;
    lead.target = EntitySel(2);
    lead.targetKind = 1;
    lead.leadTarget = 1;
    lead.projectileSpeed = Num(20);
    lead.gravityScale = Num(1);
    lead.offsetMode = 3;
    lead.offset = Num(2);
    lead.flags = 0x2D;
    lead.leadBlend = Num(0.5f);
    lead.maxTurn = Num(30);
    lead.turnFraction = Num(0.5f);
    // The older form sets the version and then the fields named for single bytes, which the newest
    // form above leaves alone and replaces with a flags word. The distance data further down
    // follows the same pattern.
    DirectionData old;
    old.version = 9;
    old.result = 5;
    old.targetKind = 3;
    old.inSourceFrameByte = old.lobHighByte = old.lobAverageByte = true;
    DistanceData distance;
    distance.targetKind = 1;
    distance.sourceNode = "Head";
    distance.sourceNodeIndex = Num(2);
    distance.flags = 0x19;
    distance.measure = 2;
    DistanceData distanceV7;
    distanceV7.version = 7;
    distanceV7.measure = 0;
    distanceV7.squaredByte = distanceV7.inSourceFrameByte = true;
    DecalSpawnData decal;
    decal.width = Num(0.5f);
    decal.height = Num(1);
    decal.permanent = true;
    decal.useAngles = true;
    decal.heading = Num(30);
    // Apart from its version this form keeps the defaults of the struct, so the seed shows the
    // older layout with as little else as possible.
    DecalSpawnData decalV3;
    decalV3.version = 3;
    // Each inner list becomes a file of its own. Where a class can be assigned, a Set uses it as
    // the target and the Return then reads it, so both directions run in one event. Where it
    // can't, the Set stores its value in Local(0) instead.
    const Nodes perClass[] = {
        {Return(EntityIsValid(entity, TemplateSel({}, DesiredEntity(2)), true))},
        {Return(EntityIsActive(entity))},
        {Return(EntityIsLocallyControlled(entity))},
        {Return(EntityIsInFluid(entity, "Head"))},
        {Return(EntityIsControllerActive(entity, entry))},
        {Return(EntityHasPartialController(entity, entry, true))},
        {Set(0, EntityNetClientId(entity), Num(1)), Return(EntityNetClientId(entity))},
        {Set(0, EntityMeshState(entity), Num(1.9f)), Return(EntityMeshState(entity))},
        {Set(0, Local(0), EntityDirection(lead)), Return(EntityDirection(old))},
        {Set(0, Local(0), EntityDistance(distance)), Return(EntityDistance(distanceV7))},
        {Return(EntityVelocity(entity, 10))},
        {DecalSpawn(decal), DecalSpawn(decalV3), Return(Num(0))},
        {Return(EntityDestroyDecals(entity))},
    };
    // Numbering starts again at 0 in this function and gives query0 to query12. The prefix is what
    // keeps these files from overwriting those of the other writers, so a new writer needs a
    // prefix of its own.
    int n = 0;
    // The first argument of EventFile is the version of the event itself, fixed at 2 here. Version
    // 3 is covered by the scripts in WriteSeeds.
    for (const Nodes& s : perClass) fuzzseed::Write(dir, "query" + std::to_string(n++), EventFile(2, s, 0x1234, 0x5678));
}

// One event per world-operation, save-game and settings class, newest and oldest forms.
void WriteWorldOpSeeds(const char* dir) {
    // Two data objects per class: one filled in with the struct's own version for the newest form,
    // and one with only the version lowered, or little more, for the oldest. When a class gains a
    // version, the first follows the struct's default and the second stays as it is.
    LightOpData light;
    light.lightMask = 0x3;
    light.operation = 3;
    light.time = Num(1);
    light.target = 0;
    light.subGeom = Num(1);
    light.graphSpeed = Num(2);
    LightOpData lightV3;
    lightV3.version = 3;
    EnvironmentOpData env;
    env.operation = 11;
    env.time = Num(0.5f);
    env.invalidateMaps = true;
    EnvironmentOpData envV4;
    envV4.version = 4;
    NavMeshOpData nav;
    nav.flags = 0x4F;
    nav.radius = Num(0.5f);
    nav.start = DesiredEntity(1);
    nav.end = DesiredEntity(2);
    nav.endNode = "Head";
    nav.endIndex = Num(1);
    // An action list inside an action, so the event reader is entered again from within a node's
    // own record.
    nav.completed = {Return(Num(1))};
    NavMeshOpData navV1;
    navV1.version = 1;
    // Set on the old form alone; the new one above leaves the start kind at its default and fills
    // in the start and end selectors.
    navV1.startKind = 1;
    PlannerOpData planner;
    planner.operation = 2;
    planner.participant = DesiredEntity(2);
    // Negative, to take a signed value through writing and reading.
    planner.priority = -3;
    PlannerOpData plannerV1;
    plannerV1.version = 1;
    SaveGameOpData save;
    save.operation = 21;
    save.user = Num(2);
    save.slot = Num(1);
    const Nodes perClass[] = {
        {LightOp(light), LightOp(lightV3)},
        {EnvironmentOp(env), EnvironmentOp(envV4)},
        {NavMeshOp(nav), NavMeshOp(navV1)},
        {PhysicsOp(0, Num(2)), PhysicsOp(7, nullptr)},
        {PortalActivate(false, 7, {}), PortalActivate(true, 1, {})},
        {PlannerOp(planner), PlannerOp(plannerV1)},
        {SaveGameOp(save), Return(Num(0))},
        {Return(SaveGameInfo(19, Num(1), Num(0), Num(2)))},
        {Set(0, Local(0), MemCardStatus(0, 2, Num(1))), Return(MemCardStatus(6, 0, nullptr, 2))},
        {Set(0, GameSetting(Num(0), 9), Num(0.5f)), Return(GameSetting(Num(0), 11, {}, 3))},
    };
    // Ten classes, so worldop0 to worldop9.
    int n = 0;
    for (const Nodes& s : perClass) fuzzseed::Write(dir, "worldop" + std::to_string(n++), EventFile(2, s, 0x1234, 0x5678));
}

// One event per controller-variable, vehicle-variable, camera, cinematic and planner
// value class, newest and oldest forms, written and read.
void WriteControllerValueSeeds(const char* dir) {
    // The entry selector serves the look-at and partial controller variables, which need to name
    // one entry on top of the entity. The other controller and vehicle variables make do with the
    // entity.
    const EntrySel entry{1, 0, {}, 0x10001};
    const Embed entity = EntitySel(1);
    // A Set on the class comes first where it can be assigned. The camera tests, the camera value
    // and the planner value appear only in a Return, and the cinematic value only as a source. The
    // selectors given to Set and Return often differ, so one event covers two variables of a
    // class.
    const Nodes perClass[] = {
        {Set(0, EntityControllerVariable(entity, 16), Num(400)), Return(EntityControllerVariable(entity, 13))},
        {Set(0, BipedControllerVariable(entity, 19), Num(45)), Return(BipedControllerVariable(entity, 8))},
        {Set(0, RigidBodyControllerVariable(entity, 5, "Arm", Num(1.5f), 2), Num(0)),
         Return(RigidBodyControllerVariable(entity, 1, "Leg", nullptr, 0, 2))},
        {Set(0, ProjectileControllerVariable(entity, 2), Num(-4)), Return(ProjectileControllerVariable(entity, 2))},
        {Set(0, LookAtControllerVariable(entity, entry, 2), Num(30)), Return(LookAtControllerVariable(entity, entry, 6))},
        {Set(0, PartialControllerVariable(entity, entry, 1), Num(1)), Return(PartialControllerVariable(entity, entry, 0))},
        {Set(0, SimpleGroundVehicleVariable(entity, 1), Num(0.5f)), Return(SimpleGroundVehicleVariable(entity, 7))},
        {Set(0, GroundVehicleVariable(entity, 9, Num(1)), Num(1)), Return(GroundVehicleVariable(entity, 10, Num(7)))},
        {Set(0, AirVehicleVariable(entity, 1), Num(0.3f)), Return(AirVehicleVariable(entity, 2))},
        {Set(0, VehicleVariable(entity, 13, Num(2)), Num(1)), Return(VehicleVariable(entity, 4, nullptr, 1))},
        {Return(CameraIsValid(CameraSel(1)))},
        {Return(CameraValue(CameraSel(6), 6))},
        {Set(0, CameraVariable(CameraSel(1), true, 23), Num(0)), Return(CameraVariable(CameraSel(0, entity), false, 48))},
        {Set(0, Local(0), CinematicInfo(8, Num(2), Num(0))), Return(CinematicInfo(5, nullptr, nullptr, 1))},
        {Return(PlannerInfo(2, entity, {}))},
    };
    // Fifteen classes, so controller0 to controller14.
    int n = 0;
    for (const Nodes& s : perClass)
        fuzzseed::Write(dir, "controller" + std::to_string(n++), EventFile(2, s, 0x1234, 0x5678));
}

// One event per entity move, path, attractor, message, sound and activation class,
// newest and oldest forms.
void WriteMoveSeeds(const char* dir) {
    const EntrySel entry{1, 0, {}, 0x10001};
    // This form places the target by offset and heading, while the version 5 form below uses a
    // node name and index. Together the two events reach both groups of fields.
    MoveToData snap;
    snap.offset[0] = Num(1);
    snap.offset[1] = Num(2);
    snap.heading = Num(100);
    snap.orientMethod = 1;
    snap.networked = true;
    snap.flags = 0x52;
    MoveToData track;
    track.version = 5;
    track.targetKind = 1;
    track.flags = 0x25;
    track.node = "Head";
    track.nodeIndex = Num(2);
    AssignPathData path;
    path.flags = 0x1C6;
    path.end = Num(0.7f);
    // The list to run on completion is stored inside the action, so reading, copying and visiting
    // all have to go down into it.
    path.onCompleted = {Return(Num(1))};
    path.endChannel = Num(1);
    AssignPathData pathV2;
    pathV2.version = 2;
    pathV2.flags = 0x8;
    SetAttractorData attractor;
    attractor.entity = EntitySel(1);
    attractor.attractor = EntitySel(2);
    attractor.node = "Hand";
    attractor.nodeIndex = Num(1);
    EntitySendMessageData message;
    message.message = entry;
    // Seven parameters, with None() in second place, so that the list is not a plain run of
    // numbers.
    message.params = {Num(3), None(), Num(1), Num(2), Num(3), Num(4), Num(5)};
    message.mode = 3;
    // Copied once the newest form is complete, so both records hold the same entry and parameters
    // and differ only in version and mode. A field set on message after this line would reach the
    // newest form alone.
    EntitySendMessageData messageV6 = message;
    messageV6.version = 6;
    messageV6.mode = 2;
    PlaySoundData sound;
    sound.operation = 3;
    sound.channel = Num(1);
    sound.time = Num(0.5f);
    sound.attach = true;
    sound.speaker = Num(2);
    PlaySoundData soundV3;
    soundV3.version = 3;
    ActivateData activate;
    activate.targetKind = 2;
    activate.bit = Num(3);
    activate.operation = 1;
    activate.time = Num(1);
    ActivateData activateV3;
    activateV3.version = 3;
    // The older form names its entity through a selector with target kind 0, while the newer one
    // above uses kind 2 and a bit number. The two are therefore not the same request in two
    // layouts.
    activateV3.targetKind = 0;
    activateV3.entity = EntitySel(1);
    activateV3.operation = 4;
    // These are actions, yet one of each pair sits inside a Return. That way the action is
    // evaluated for its result as well as run as a step of the list.
    const Nodes perClass[] = {
        {EntityMoveTo(snap), Return(EntityMoveTo(track))},
        {EntityAssignPath(path), Return(EntityAssignPath(pathV2))},
        {Return(EntitySetAttractor(attractor))},
        {EntitySendMessage(message), Return(EntitySendMessage(messageV6))},
        {EntityPlaySound(soundV3), Return(EntityPlaySound(sound))},
        {EntityActivate(activateV3), Return(EntityActivate(activate))},
    };
    int n = 0;
    for (const Nodes& s : perClass) fuzzseed::Write(dir, "move" + std::to_string(n++), EventFile(2, s, 0x1234, 0x5678));
}

// One event per widget, template, text and dialog value class, newest and older forms.
void WriteUIValueSeeds(const char* dir) {
    // Left at its defaults, as opposed to the widget below, which sets a primary, a secondary and
    // a sub id. Most classes are assigned through the first and read through the second, so both
    // ways of naming a widget are tried on each.
    const ValueWidget self;
    ValueWidget named;
    named.primary = 7;
    named.secondary = 1;
    named.widgetSub = 0x10003;
    // Used when the timer, time-since and variable values are assigned; their reads pass an empty
    // instance instead.
    const ValueInstance instance{1, 1, {}};
    const EntrySel entry{1, 0, {}, 0x10001};
    // Several of the assigned values are odd on purpose, such as an opacity of 1.7, a fraction for
    // a position and -1 for a time, so the setters are run with input beyond the ordinary.
    const Nodes perClass[] = {
        {Set(0, UIPosition(self, 6), Num(2.9f)), Return(UIPosition(named, 12))},
        {Set(0, UIRotation(self, 5), Num(45)), Return(UIRotation(named, 2))},
        {Set(0, UIScale(self, 1), Num(0.5f)), Return(UIScale(named, 9))},
        {Set(0, UISize(self, 1), Num(20)), Return(UISize(named, 3))},
        {Set(0, UITexCoord(self, 2), Num(0.25f)), Return(UITexCoord(named, 4))},
        {Set(0, UIOpacity(self), Num(1.7f)), Return(UIOpacity(named, 2))},
        {Set(0, UIVisible(self), Num(0)), Return(UIVisible(named, 2))},
        {Set(0, UIEnabled(self), Num(1)), Return(UIEnabled(named, 2))},
        {Set(0, UIChecked(self), Num(1)), Return(UIChecked(named, 2))},
        {Set(0, UIFocus(self, false), Num(0)), Return(UIFocus(named, true))},
        {Set(0, Local(0), UIMouseOver(self, 1)), Return(UIMouseOver(named, 0, 1))},
        {Set(0, Local(0), UIListBoxInfo(self, 4, Num(-1))), Return(UIListBoxInfo(named, 5, nullptr, 2))},
        {Set(0, UITimer(instance, entry), Num(0.001f)), Return(UITimer({}, {}))},
        {Set(0, UITimeSince(instance, entry), Num(-1)), Return(UITimeSince({}, entry))},
        {Set(0, UIVar(instance, 7, entry), Num(1)), Return(UIVar({}, 0, entry))},
        {Set(0, UITextInfo(self, 6, Num(2)), Num(3)), Set(0, UITextInfo(named, 0, Num(1), 3), Num(1)),
         Return(UITextInfo(self, 0, nullptr, 2, 7))},
        {Set(0, UIProperty(self, entry), Num(4)), Return(UIProperty(named, {}))},
    };
    // Seventeen classes, so uivalue0 to uivalue16.
    int n = 0;
    for (const Nodes& s : perClass) fuzzseed::Write(dir, "uivalue" + std::to_string(n++), EventFile(2, s, 0x1234, 0x5678));
}

// One event per network, lobby, session, scoreboard and headset node class, newest
// and oldest forms.
void WriteNetworkNodeSeeds(const char* dir) {
    // One reference serves all the scoreboard nodes that name a board, so the read, both writes
    // and the info value speak of the same one.
    const ObjRef board{0x5315C571u, 0x1234, 1};
    ScoreboardWriteData oldWrite;
    oldWrite.version = 1;
    oldWrite.operation = 0;
    oldWrite.board = board;
    oldWrite.column = Num(3);
    // The brace lists, as in the newest ScoreboardWrite, fill fields by position. Reordering the
    // fields of that struct would change what the seed holds, perhaps without a compile error. The
    // old form sets its fields by name and does not depend on the order.
    const Nodes perClass[] = {
        {NetworkOp(1, Num(5)), NetworkOp(0, nullptr, 3, 5), NetworkOp(6, None(), 2), Return(Num(0))},
        {LobbyOp(7, Num(2), Num(1), 3, SessionStrings(1, None()), None()), LobbyOp(9, Num(1), {}, 2, {}, {}, 5, 3),
         Return(LobbyOp(2, Num(1), Num(4), 1, {}, {}, 8))},
        {SessionOp(6, Num(5), Num(1), 0), SessionOp(5, {}, Num(1), 0, 1), Return(Num(0))},
        {Set(0, Local(0), NetworkState(21, Num(8))), Return(NetworkState(15, {}, 2, 6))},
        {Set(0, Local(0), SessionInfo(0, Num(1), 2)), Return(SessionInfo(1, Num(-1), 11, 5, Num(6), 3, 9))},
        {Set(0, Local(0), LobbyInfo(0, 1, 2)), Return(LobbyInfo(6, 2, 1, 4))},
        {Return(NetworkUserInfo(3, Num(1), Local(0)))},
        {ScoreboardRead(7, board, 2, Num(1), Num(2)), Return(Num(0))},
        {ScoreboardWrite({2, 7, board, 0, Num(1), Num(3), Num(100), Num(2), Num(30)}), ScoreboardWrite(oldWrite),
         Return(Num(0))},
        {Return(ScoreboardInfo(7, board, 5, Num(-1)))},
        {Return(ScoreboardStatus(1))},
        {HeadsetOp(2, Num(1), Num(0), 0xF0u), Return(Num(0))},
        {Set(0, Headset(2, nullptr, nullptr, nullptr, 1), Num(0.5f)), Return(Headset(1, Num(0), Num(1), Num(300)))},
    };
    // Thirteen classes, so network0 to network12.
    int n = 0;
    for (const Nodes& s : perClass) fuzzseed::Write(dir, "network" + std::to_string(n++), EventFile(2, s, 0x1234, 0x5678));
}

// One event per path value, screen value and camera node class, newest and oldest
// forms where they differ.
void WriteCameraSeeds(const char* dir) {
    // For the path and screen values the old forms carry fields or result numbers of their own, so
    // they are filled in separately and not copied from the newest form.
    PathDirectionData direction;
    direction.flags = 0x3;
    direction.valueA = Num(2);
    direction.positionA = 4;
    direction.frameKind = 1;
    PathDirectionData oldDirection;
    oldDirection.version = 3;
    oldDirection.oldKind = 9;
    oldDirection.oldDestination = 8;
    oldDirection.oldValue = Num(3);
    PathDistanceData distance;
    distance.measure = 0;
    distance.from = 7;
    distance.to = 3;
    distance.toValue = Num(4);
    // Turned off together with an explicit path, so the record carries its own path selector. The
    // old form leaves this at its default.
    distance.useEntityPath = false;
    distance.path = PathSel(7, ObjRef{});
    distance.channel = Num(1);
    PathDistanceData oldDistance;
    oldDistance.version = 1;
    ScreenValueData screen;
    screen.node = "Head";
    screen.nodeIndex = Num(1);
    screen.result = 6;
    screen.leadTarget = 1;
    screen.projectileSpeed = Num(20);
    screen.right = Num(1);
    // The three switches are set together; the old form below leaves them at their defaults.
    screen.useCollisionBox = screen.clamp = screen.screenProjection = true;
    ScreenValueData oldScreen;
    oldScreen.version = 4;
    oldScreen.result = 4;
    CameraOpData op;
    op.operation = 14;
    op.value = Num(0.5f);
    op.time = Num(1);
    op.variable = EntrySel{1, 0, {}, 0x10001};
    CameraOpData oldOp;
    oldOp.version = 1;
    oldOp.operation = 6;
    CameraModeData mode;
    mode.blend = Num(0.5f);
    mode.restartBlend = true;
    CameraModeData oldMode;
    oldMode.version = 1;
    LookFromPathData look;
    // The camera mode is copied in, so everything it should hold has to be set before this line.
    // The entity-node data below takes its own copy of the same mode.
    look.mode = mode;
    look.kind = 1;
    look.channel = Num(1);
    look.lookAtEntity = true;
    LookFromEntityNodeData node;
    node.mode = mode;
    node.node = "Eye";
    node.nodeIndex = Num(2);
    node.nearOffset = true;
    LookFromEntityNodeData oldNode;
    oldNode.version = 1;
    // The outer record and the mode nested in it carry separate versions. Both are set to 1 here,
    // so the seed is old all the way through.
    oldNode.mode = oldMode;
    const Nodes perClass[] = {
        {Set(0, Local(0), EntityPathDirection(direction)), Return(EntityPathDirection(oldDirection))},
        {Set(0, Local(0), PathDistance(distance)), Return(PathDistance(oldDistance))},
        {Set(0, Local(0), EntityScreenValue(screen)), Return(EntityScreenValue(oldScreen))},
        {CameraOp(op), CameraOp(oldOp), Return(Num(0))},
        {CameraLookFromPath(look), Return(Num(0))},
        {CameraLookFromPoint(mode, PathSel(7), EntitySel(1)), CameraLookFromPoint(oldMode, PathSel(0)), Return(Num(0))},
        {CameraLookFromEntityNode(node), CameraLookFromEntityNode(oldNode), Return(Num(0))},
        {CameraFollowEntity(mode, EntitySel(1), 1), CameraFollowEntity(oldMode, EntitySel(1), 0, 1), Return(Num(0))},
        {CameraAttachListener(mode, EntitySel(1), "Ear", Num(1)), Return(Num(0))},
    };
    // Nine classes, so camera0 to camera8.
    int n = 0;
    for (const Nodes& s : perClass)
        fuzzseed::Write(dir, "camera" + std::to_string(n++), EventFile(2, s, 0x1234, 0x5678));
}

// Writes the well-formed events that give the fuzzer a start: whole scripts that combine nodes,
// lists with one event per node class, and then the files of the writers above. The directory must
// already exist, since fopen does not make one.
void WriteSeeds(const char* dir) {
    // Small programs that nest nodes in one another, such as a loop with Continue and Break in its
    // body or a switch with ranges. Random bytes would hardly ever form such nesting. Unlike the
    // lists by class, these are written in both event versions.
    const Nodes scripts[] = {
        {Set(0, Local(0), Num(2)), Return(Local(0))},
        {While(Binary(2, Local(0), Num(3)), {Set(1, Local(0), Num(1)), Continue(), Break()}), Break(true)},
        {Switch(Param(1), {Case({Num(1), Range(Num(2), Num(4))}, {Break()}), CaseV1(Num(5), None(), Num(6), {})},
                {Return(Trinary(8, Num(1), Num(2), Num(3), 1))})},
        {If(Unary(4, Num(2.5f)), {Comment("note", 1, 1, 4)}, {Return(NumberArray(Num(1), {Num(1), None()}))}),
         Set(4, Param(2), Random(2, true, Num(5), Num(2))), ReturnObject(None()), Comment("end")},
        // Object selection: entry selectors of each record form, the selectors and the
        // predicates and relationship actions over them.
        {SetEventEnumParam({2, 1, {}, 0, Num(-1), 5, 1}, 1),
         Set(0, Local(0), ValEnumerationEntry({3, 2, {}, 0, Num(0.5f), 4})),
         Return(ObjectCompare(DesiredEntity(13, 1, 2, {}, {1, 0, {}, 0x10001}), Desired(select_id::kDesiredTimer, 2, 1)))},
        {Set(0, Local(1), ObjectHasRelation(DesiredEntityTemplate(7, {}, DesiredEntity(1)), {4, 2}, true)),
         Set(0, Local(2), ObjectHasCategory(DesiredTemplateInstance(1, 1, {}, {}, 3), {8})),
         Set(0, Local(3), ObjectIsValid(DesiredWidget(3, 4, {}, 0, 1))),
         ObjectForEach(DesiredEntity(2), {5, 1}, {Set(1, Local(0), Num(1)), Break()}),
         ObjectForEachV1(DesiredTemplateInstance(5), {}, {Continue()}),
         Return(ObjectIsValid(Desired(select_id::kDesiredSoundEffect, 1, 7)))},
        // String selectors, alone and in string-table values of both forms.
        {Set(0, Local(0), ObjectIsValid(DesiredString({7, 2, {}, Num(-1), 1}))),
         Set(0, Local(1), ObjectCompare(DesiredString({1, 1, {}, Local(0), 2, {}, 1, 2}),
                                        DesiredStringTable(7))),
         Set(0, Local(2), Text(StringTableValue({5, 0, {}, Binary(0, Local(1), Num(1)), 0, {}, 2, 1}))),
         Set(0, Local(3), Text(FormatString({}, {Num(1), None()}, {StringTableValueV2({}), None()}))),
         Return(Text(StringTableValueV2({})))},
        // System string sources and the string nodes.
        {SetString(PlayerStrings(Num(1)), UserStrings(Num(0))),
         SetString(UITextString({}, 1, 2), ObjectStrings(1, DesiredEntity(1), {1, 0, {}, 0x10001})),
         SetString(NetworkUserStrings(Num(1), Num(2)), None()),
         Set(0, Local(0), StringIndex(1, {7, 2}, StringTableValueV2({}))),
         Set(0, Local(1), StringIndex(0, {1, 1}, None(), 1)),
         Set(0, Local(2), Text(ScoreboardStrings(1, 7, {}, Num(0)))),
         Set(0, Local(3), Text(SessionStrings(1, None()))),
         Set(0, Local(4), Text(UITextString({}, 0, 0, 2))),
         Return(StringCompare(LanguageStrings(Num(1)), GameStrings(1), true, false, 1))},
        {SetString(None(), EventString()), Return(StringCompare(EventString(), ObjectStrings(0, None()), false, true))},
        {SetString(TableString(1, {}, Num(0), Num(1)), ProfileString(Num(0), {1, 0, {}, 0x10001})),
         SetString(TableString(7, {}, Num(2), Num(0), 1), None()),
         Return(StringIndex(1, {}, TableString(1, {}, Local(0), Num(0))))},
        // Console, log, trigger, timer, point and data-curve nodes, old forms included.
        {ConsoleOp({5, 12, Num(1), 1, Num(2), FormatString({}), None(), {}, 0}),
         ConsoleOp({3, 15, Num(1), 0, {}, {}, {}, {}, 6}),
         ConsoleOp({7, 27, Num(3), 1, Num(0), StringTableValueV2({}), None(), Num(16), 0}),
         LogFileOp(2, FormatString({}), FormatString({})), LogFileOp(0, {}, {}, 1),
         Log(1, "f", {Num(1), None()}, FormatString({}), 2, false),
         TriggerActivate(1, {}, true, 0x4, 1), TriggerActivate(7, {}, false, 0, 0, 1), TimerActivate(2, {}, true, true),
         Set(0, TriggerVariable(1, {}, 0), Num(1)), Set(0, Local(0), PointValue(1, 2)),
         Return(EvaluateGraph(7, {}, Binary(8, Local(0), PointValue(0, 4, 1))))},
    };
    // One event per entity-value, user, player and console node class, in its newest
    // form and (where there is one) an older one.
    const EntrySel entry{1, 0, {}, 0x10001};
    const Embed entity = EntitySel(1);
    // Selects by template where entity selects by instance. The constant values below are read
    // through both, which covers two kinds of selector in one class.
    const Embed tmpl = TemplateSel({}, DesiredEntity(2));
    const Nodes perClass[] = {
        {Set(0, EntityVariable(entity, entry, 2), Num(2.7f)), Return(EntityVariable(entity, entry, 10, 2))},
        {Set(0, EntityTimer(entity, entry), Num(0.001f)), Return(EntityTimer(entity, entry))},
        {Set(0, EntityTimeSince(entity, entry), Num(-1)), Return(EntityTimeSince(entity, entry))},
        {Return(EntityHasVariables(entity, {}))},
        {Return(EntityHasTimer(entity, entry))},
        {Return(EntityHasTimeSince(entity, entry))},
        {Return(EntityTemplateVariable(tmpl, entry))},
        {Set(0, Local(0), EntityConstant(entity, entry, 2)), Return(EntityConstant(tmpl, entry))},
        {Set(0, Local(0), EntityHasConstants(entity, {}, 1)), Return(EntityHasConstants(tmpl, {}))},
        {UserOp(2, Num(3)), Return(Num(0))},
        {Return(UserStatus(7, Num(16)))},
        {PlayerSetEntity(Num(1), entity), Return(Num(0))},
        {PlayerSetViewport(Num(1), Num(3)), Return(Num(0))},
        {PlayerAssignController(3, Num(9), Num(1)), Return(Num(0))},
        {Set(0, PlayerVariable(Num(1), 1), Num(-3)), Return(PlayerVariable(Num(8), 5))},
        {Set(0, Local(0), ConsoleInfo({2, 12, 1, Num(1), StringTableValueV2({}), {}, 0})),
         Return(ConsoleInfo({5, 41, 0, Num(0), None(), Num(1), 4}))},
        {Return(DriveStatus(5))},
        {Set(0, Local(0), ControllerState(4, 10, 30, entity, Num(3))), Return(ControllerState(0, 0, 30, entity, nullptr, 2))},
        {Set(0, Local(0), MouseState(Num(0), 9, 1, Num(2.5f))), Return(MouseState(nullptr, 0, 7, nullptr, 1))},
        {Set(0, Local(0), KeyboardState(0, 72, Num(12.7f))), Return(KeyboardState(5, 200, nullptr, 1))},
        {InputOp({4, entity, 1, 11, 0, 0, 0, 14, nullptr, Num(2), Num(1), nullptr, 0, {}}),
         InputOp({6, entity, 3, 22, 0, 0, 0, 14, Num(9), Num(1), Num(0), Num(0), 7, {}}), Return(Num(0))},
        {MouseOp(Num(0), 0, 0xFF00FF00u), MouseOp(nullptr, 5, 0xFFFFFFFFu, {}, 0, {}, 1), Return(Num(0))},
        // The spawn, cast, impulse and physics-operation actions, newest and oldest forms.
        {EntitySpawn({23, tmpl, {}, 0, 0, {}, entity, "gun", Num(2.7f), Num(10)}), EntitySpawn({15}), Return(Num(0))},
        {EntityCastRay({25, entity, "", nullptr, Num(20), {Return(Param(0))}, 6}), EntityCastRay({16}),
         Return(Num(0))},
        {EntityApplyImpulse({8, 4, 4, "", entity, nullptr, nullptr, Num(10)}), EntityApplyImpulse({4, 1, 2}),
         EntityPhysicsOp(1, entity, Num(1)), Return(Num(0))},
        // Dialog and viewport actions.
        {UIShowDialog({14, 1, 3, CameraSel(4, EntitySel(0)), UITemplateSel(1), InstanceSel(2), 9, {Num(1), Num(2)}, nullptr, {}}),
         UIHideDialog({1, 2, CameraSel(5, EntitySel(0)), InstanceSel(1), {}, {}, nullptr}),
         UIHideDialog({2, 0, nullptr, InstanceSel(1), {}, {Num(3)}, nullptr}), Return(Num(0))},
        {SystemUI({4, nullptr, nullptr, 3, {}, 2, false, Num(16), {Return(Num(1))}, {}, nullptr}),
         SystemUI({6, nullptr, nullptr, 1, {}, 0, true, Num(0), {}, {}, nullptr}),
         ViewportSetConfig(4, 0, {}, Num(7)), ViewportSetConfig(0, 3), Return(Num(0))},
        // Widget content and behaviour actions, one event per class, older forms beside.
        {UISetText({8, 2, 1, UIWidgetRef{}, {}, StringTableValueV2({}), Num(1), DesiredStringTable(7), Num(0), 0}),
         UISetText({6, 0, 1, UIWidgetRef{3, 4}, {}, nullptr, Num(2), nullptr, nullptr, 7}), Return(Num(0))},
        {UISetTextSprite({2}, Num(1), SpriteSel(7)), UISetTextSprite({}, Num(-1), SpriteSel(0), 1), Return(Num(0))},
        {UISetTextColor({2}, 3, 0xFF00FF00u), UISetTextColor({}, 9, 0, 1), Return(Num(0))},
        {UISetFont({2}, {}), UISetFont({1}, {}, 1), Return(Num(0))},
        {UISetSprite({7, 0, {}, 0x10001}, SpriteSel(7)), UISetSprite({}, SpriteSel(1), 1), Return(Num(0))},
        {UISetMaterialVariable({2}, Num(0.5f), Num(1), 5), Return(Num(0))},
        {UISetAnchor({2}, {3}, 1, 2, 0), UISetAnchor({2}, {0}, 4, 9, 9), Return(Num(0))},
        {UISetPivot({2}, 0x1FF), Return(Num(0))},
        {UISendMessage({3, UIWidgetRef{2}, {1, 0, {}, 0x10001}, {Num(1), Num(2)}, nullptr, 2}),
         UISendMessage({1, UIWidgetRef{}, {}, {}, nullptr, 1}), Return(Num(0))},
        {UIFade({5, 1, 0xE, 2, CameraSel(4, EntitySel(0)), {}, Num(1), Num(0.5f), {Return(Num(1))}, DesiredEntity(1), {Num(1)}}),
         UIFade({3, 0, 0x1, 0, nullptr, {}, Num(0), nullptr, {}, nullptr, {}}), Return(Num(0))},
        {UIPlayAnimation({7, nullptr, 7, {}, Num(1), Num(0.5f), Num(-1), true, true}),
         UIPlayAnimation({4, nullptr, 7, {}, Num(0), nullptr, nullptr, false, false}), Return(Num(0))},
        {UIWidgetForEach({2}, {UISetPivot({5}, 2), Break()}), UIWidgetForEach({}, {Continue()}, 1), Return(Num(0))},
        {UIListBoxOp({2}, 6, Num(1), Num(2)), UIListBoxOp({2}, 1, Num(3), nullptr, 2), Return(Num(0))},
        {UIEditBoxOp({2}, 1, StringTableValueV2({})), UIEditBoxOp({2}, 5, nullptr, Num(-2), 2), Return(Num(0))},
    };
    // One event per attachment, loop, controller and appearance action class.
    AttachData attach;
    attach.operation = 1;
    attach.entity = entity;
    attach.parent = EntitySel(2);
    attach.speed = Num(5);
    attach.heading = Num(90);
    FindAttachedData find;
    find.entity = entity;
    find.categoryMode = 0;
    find.categories = {{{}, 0x10001}};
    ForEachData each;
    // The action visits entities with its own nested body, and the Break in that body checks that
    // leaving early works from inside it.
    each.filter = 6;
    // Greater than the highest bit number of a 32-bit word, which is 31. With the negative radius
    // below it gives the filter values at the edge of what it expects.
    each.bitNumber = Num(33);
    each.body = {Break()};
    // A selector for the centre, copied from the shared one, so the record nests a selector beside
    // its body.
    each.centre = entity;
    each.radius = Num(-1);
    SkinData skin;
    // The version is set by hand here, so this seed stays at version 6 if the struct's default
    // moves on.
    skin.version = 6;
    skin.entity = entity;
    skin.skin = Num(-1);
    skin.source = EntitySel(2);
    // Shared by the whole-body and the partial-body animation actions.
    const Embed animation = FamilySel(2, 0);
    const Nodes actionClasses[] = {
        {EntityAttach(attach), Return(Num(0))},
        {EntityFindAttached(find, 5), Return(Num(0))},
        {EntityForEachAttached(find, {Continue()}), Return(Num(0))},
        {EntityForEach(each), Return(Num(0))},
        {EntitySetPrimaryController(entity, entry, true), EntitySetPrimaryController(entity, entry, false, 4)},
        {EntityActivatePartialController(entity, 1, entry, Num(0.5f))},
        {EntitySendPartialControllerMessage(entity, entry, entry, {Num(1), None(), Num(3)})},
        {EntitySetShape(entity, {1, 2, 3}, 2, nullptr, true, 3), EntitySetShape(entity, {1, 2, 3}, 0, Num(1))},
        {EntitySetIkTarget(entity, entry, 4, {}, entity, "Hand", Num(0.25f))},
        {EntitySetLookAtTarget(entity, entry, 3, {}, entity, "Head")},
        {EntityAttack(entity, 0, FamilySel(2, 7), 5)},
        {EntityPartialBodyAttack(entity, 1, FamilySel(2, 7), entry)},
        {EntitySetSkin(skin)},
        {EntitySetScale(entity, Num(-1), 4)},
        {EntitySetMaterialVariable(entity, Num(0.5f), Num(1), 7)},
        {EntitySetCollisionMask(0x4, 3, entity, EntitySel(2), 2)},
        {EntitySetGeomCurveTarget(entity, 9, 1, FamilySel(1, 7), entity, "Tip")},
        {EntitySubGeomOp(entity, Num(-1), FamilySel(1, 7), entity, 8, Num(1))},
        {EntitySetAnimationBlendWeight(entity, Num(0.5f), Num(1), {}, 3, 3)},
        {EntityPlayAnimation(entity, animation, nullptr, 5)},
        {EntityPlayPartialBodyAnimation(entity, entry, animation, Num(2), 4)},
    };
    // Counts on through all four loops of this function, so the number does not start again with a
    // new prefix: the 21 action classes give action0 to action20, and the first file of the next
    // loop is node21.
    int n = 0;
    for (const Nodes& s : actionClasses) {
        std::vector<uint8_t> bytes = EventFile(2, s, 0x1234, 0x5678);
        fuzzseed::Write(dir, "action" + std::to_string(n++), bytes);
    }
    for (const Nodes& s : perClass) {
        std::vector<uint8_t> bytes = EventFile(2, s, 0x1234, 0x5678);
        fuzzseed::Write(dir, "node" + std::to_string(n++), bytes);
    }
    // Each script is written once per event version, so the 11 scripts make 22 files. A new event
    // version only needs the upper bound raised, provided EventFile can write it.
    for (uint32_t version = 2; version <= 3; ++version) {
        for (const Nodes& s : scripts) {
            std::vector<uint8_t> bytes = EventFile(version, s, 0x1234, 0x5678);
            std::string name = std::string(dir) + "/seed" + std::to_string(n++);
            FILE* f = fopen(name.c_str(), "wb");
            // A file that can't be opened ends the whole seeding, so the world events and the
            // seven writers at the end are skipped too. Files written before that stay.
            if (!f) return;
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
    }
    // One event per cinematic, movie, sound and loading node class, newest and oldest forms.
    {
        PlayCinematicData cineNew;
        cineNew.operation = 5;
        cineNew.owner = DesiredEntity(1);
        // A number followed by None(), so the parameter list has both kinds of entry.
        cineNew.parameters = {Num(2.5f), None()};
        cineNew.group = Num(1);
        cineNew.entry = Num(-1);
        PlayCinematicData cineOld;
        cineOld.version = 5;
        cineOld.operation = 4;
        PlayMovieData movieNew;
        movieNew.movie = "intro";
        movieNew.kind = 4;
        movieNew.parameter = Num(1.5f);
        movieNew.group = Num(0);
        movieNew.entry = Num(0);
        movieNew.nameText = StringTableValueV2({});
        // Copied after the newest form is complete, so the version 5 record starts from the same
        // movie, selectors and name text. Keep this below the last field set on movieNew.
        PlayMovieData movieFive = movieNew;
        movieFive.version = 5;
        // Version 1 is built afresh with just a name, and not copied, so it carries none of the
        // later fields.
        PlayMovieData movieOld;
        movieOld.version = 1;
        movieOld.movie = "old";
        Play2dSoundData soundNew;
        soundNew.operation = 4;
        soundNew.byEffect = true;
        soundNew.time = Num(-2);
        // One more than 65535, the largest value that 16 bits hold, so a handle cut to that width
        // would turn into 0.
        soundNew.handle = Num(65536);
        soundNew.paramIndex = Num(11);
        soundNew.paramValue = Num(1);
        soundNew.channel = Num(7);
        Play2dSoundData soundOld;
        soundOld.version = 8;
        AudioBusOpData busNew;
        busNew.operation = 0;
        busNew.dsps = {{}, {}};
        busNew.bus = 10;
        busNew.level = Num(1.5f);
        busNew.time = Num(-1);
        AudioBusOpData busOld;
        busOld.version = 2;
        busOld.operation = 7;
        busOld.dsps = {{}};
        // Filled in only for the old form; the newest one names its bus and level instead.
        busOld.oldGroupValue = Num(3);
        LoadMapData mapNew;
        mapNew.operation = 2;
        mapNew.keepRegionSet = true;
        // Selects by index and not by reference, with the index itself given as a value below. The
        // old form leaves this off, so the two records choose their map in different ways.
        mapNew.mapByIndex = true;
        mapNew.mapIndex = Num(1);
        mapNew.screenByIndex = true;
        mapNew.regionGroup = Num(0);
        mapNew.regionSet = Num(1);
        LoadMapData mapOld;
        mapOld.version = 6;
        mapOld.operation = 3;
        LoadRegionSetData regionNew;
        regionNew.byIndex = true;
        regionNew.force = true;
        regionNew.group = Num(0);
        regionNew.set = Num(2);
        LoadRegionSetData regionOld;
        regionOld.version = 3;
        regionOld.id = 0x10;
        ObjectLoadData objectNew;
        objectNew.row = Num(0);
        objectNew.column = Num(0);
        objectNew.slot = Num(1);
        objectNew.entityPrimary = 1;
        ObjectLoadData objectOld;
        objectOld.version = 1;
        objectOld.operation = 3;
        const Nodes worldClasses[] = {
            {PlayCinematic(cineNew), PlayCinematic(cineOld), Return(Num(0))},
            {PlayMovie(movieNew), PlayMovie(movieFive), PlayMovie(movieOld), Return(Num(0))},
            {Set(0, Local(0), Play2dSound(soundNew)), Play2dSound(soundOld), Return(Local(0))},
            {Set(0, Local(0), AudioBusOp(busNew)), AudioBusOp(busOld), Return(Local(0))},
            {LoadMap(mapNew), LoadMap(mapOld), Return(Num(0))},
            {LoadRegionSet(regionNew), LoadRegionSet(regionOld), Return(Num(0))},
            {ObjectLoad(objectNew), ObjectLoad(objectOld), Return(Num(0))},
            {Set(0, Local(0), Loading(2)), Return(Binary(0, Local(0), Loading(8, true)))},
        };
        // The event version is fixed at 2 again, and the numbers go on from the last script.
        for (const Nodes& s : worldClasses) {
            std::vector<uint8_t> bytes = EventFile(2, s, 0x1234, 0x5678);
            fuzzseed::Write(dir, "world" + std::to_string(n++), bytes);
        }
    }
    // These writers count from 0 on their own and rely on their prefixes to stay apart from the
    // files above. A new one has to be added to this list, or its seeds are not written.
    WriteQuerySeeds(dir);
    WriteControllerValueSeeds(dir);
    WriteMoveSeeds(dir);
    WriteUIValueSeeds(dir);
    WriteNetworkNodeSeeds(dir);
    WriteCameraSeeds(dir);
    WriteWorldOpSeeds(dir);
}

// Kept at file scope because the visiting callback in LLVMFuzzerTestOneInput is a lambda without
// captures, passed as a plain callback, and so it can't reach local variables.
int s_loops = 0;
int s_nodes = 0;

}  // namespace

// libFuzzer calls this once, before the first input. Seeds are written only when the variable is
// set; fuzzing goes on either way.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    return 0;
}

// Takes one input through the whole life of an event: read, copy, visit, run and delete. Pool and
// disc folder are shared by all inputs, so a run must leave nothing behind. A broken rule ends in
// abort(), which libFuzzer records together with the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once and kept, which saves setting up a pool per input. It also makes the empty-pool
    // test at the end necessary, since a block left over would count against later inputs.
    static cDynamicMemPool pool("FuzzEvent", 1u << 22, 0, 1.0f);
    static DiscFolder disc;
    // The whole input is the file, with no leading byte that selects something, so the files
    // written by WriteSeeds can be used as inputs unchanged. An empty input is passed on too, and
    // Open() decides about it.
    disc.Write("e.dat", data, size);

    cFile file;
    // Returns before anything has been taken from the pool, so there is nothing to free on this
    // path.
    if (!file.Open("e.dat")) return 0;
    // Taken while the file is open and before the read, as the bound for the position test.
    const unsigned int fileSize = file.GetSize();
    // No owner is given to either event, so this function has to delete both. They come from the
    // pool under test, so that everything they hold shows up in its used size.
    gcEvent* event = new (&pool, __FILE__, __LINE__) gcEvent(nullptr, "OnFuzz");
    gcEvent* copy = new (&pool, __FILE__, __LINE__) gcEvent(nullptr);
    // The result is not looked at on purpose: an event that was refused or only partly read goes
    // through the same copy, visit and deletion as a good one, and has to survive them.
    event->Read(file, &pool);
    // The position may go up to the file size rounded up to a multiple of 4. For 13 bytes that is
    // 16, so a position of 16 passes and 17 aborts; for 16 bytes the limit is 16 itself.
    if (file.GetCurrentPos() > ((fileSize + 3) & ~3u)) abort();
    // Closed before the event is used, so the steps that follow have to work from what was read
    // into memory.
    file.Close(true);

    // From here on only the copy is visited and run, so a part that a node's AssignCopy handles
    // badly comes to light in those steps. The original is kept just to be deleted.
    copy->AssignCopy(event);
    // The counters outlive a call. Without the reset, loops counted for earlier inputs would add
    // up and soon no event would be run any more.
    s_loops = 0;
    s_nodes = 0;
    // The walk does two jobs at once: it counts the loops, which decides whether the event may
    // run, and it asks the expressions for their text. It must therefore come before Apply().
    copy->VisitReferences(1, nullptr, [](cBase*, cBase* to, void*) {
        ++s_nodes;
        // IsA also counts classes derived from gcDoWhile. The count says nothing about nesting, so
        // two loops that merely follow each other keep the event from running as well. Two nested
        // ones could make 10,000 times 10,000 passes, which is 100 million.
        if (to->IsA(gcDoWhile::Type())) ++s_loops;
        // The walk also reaches objects that are not expressions, such as the string value held by
        // a tTextNode. For those the cast gives null and no text is asked for.
        if (const gcExpression* node = dcast<const gcExpression*>(to)) {
            // Starts as an empty string, fresh for each node, so no text carries over from the
            // node before. The result is not compared with anything; making it is the test.
            char text[256] = "";
            node->GetTextRecursive(text);
        }
    }, nullptr, 0);
    // Nested loops multiply their 10,000 passes: one loop is as far as a run goes here.
    if (s_loops <= 1) {
        // Stack and parameters are made anew for each run, so locals and parameters set by one
        // input can't affect the next.
        gcEventStackData stack(1.0f, 2.0f);
        gcEventParams params;
        copy->Apply(params, stack);
        // Whatever way the event ended, be it Return, Break or the end of the list, the shared
        // stack pointer and depth must be back at null and 0. Otherwise the next input would start
        // from a stack item that belongs to this run. The test stands inside the block, while
        // stack still exists.
        if (gcEvent::gcStack::s_pCurStackItem || gcEvent::gcStack::s_nDepth) abort();
    }
    // The original goes first. If the copy still pointed into it, deleting the copy would touch
    // freed memory, which the address sanitizer can report.
    delete event;
    delete copy;
    // With both events gone, a used size other than 0 means that reading, copying or running lost
    // a block. Testing it per input ties the loss to the bytes that caused it.
    if (pool.GetAllocator()->GetUsedSize() != 0) abort();
    return 0;
}
