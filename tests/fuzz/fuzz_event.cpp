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
#include "tools/lib/UIDialogNodeWriter.h"
#include "tools/lib/UIValueNodeWriter.h"
#include "tools/lib/UIWidgetNodeWriter.h"

namespace {

using namespace fixture;

constexpr uint32_t kTextNodeId = 0xF0490001u;

// A value holding a string value (any kind, by its record); evaluating it writes the
// text into small buffers and asks for the reference. Version 1: the value block and
// the record.
class tTextNode : public gcValue {
    cDECLARE_TYPE(tTextNode)
    explicit tTextNode(cBase* owner) : gcValue(owner), text(this) {}
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        if (!gcReadNodeBase<gcValue>(*this, block, 1, 1, file, pool)) return false;
        text.Read(block);
        return !block.IsDamaged();
    }
    void AssignCopy(const cBase* source) override {
        if (const tTextNode* t = dcast<const tTextNode*>(source)) text = t->text;
    }
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override {
        gcValue::VisitReferences(mask, from, callback, user, options);
        cVisitReference(text.Get(), mask, this, callback, user, options);
    }
    float Evaluate() const override {
        const gcStringValue* value = text.Get();
        if (!value) return 0.0f;
        wchar_t wide[12];
        value->Get(wide, 12);
        char narrow[7];
        value->Get(narrow, 7);
        gcStringHandle ref;
        value->Get(&ref);
        int n = 0;
        while (n < 11 && wide[n]) ++n;
        if (wide[n] != 0 || narrow[6 < n ? 6 : n] != 0) abort();
        return static_cast<float>(n);
    }
    cBasePtrT<gcStringValue> text;
};

cDEFINE_TYPE(tTextNode, gcValue, kTextNodeId, "Fuzz Text", nullptr, nullptr, 4, 0);

Node Text(const Node& value) {
    return [=](DataFileWriter& w) {
        w.Object(kTextNodeId).Begin(1);
        ValueBase(w);
        Record(w, value);
        w.End();
    };
}

// One event per entity predicate, geometry value and decal action class, newest and
// oldest forms.
void WriteQuerySeeds(const char* dir) {
    const EntrySel entry{1, 0, {}, 0x10001};
    const Embed entity = EntitySel(1);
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
    DecalSpawnData decalV3;
    decalV3.version = 3;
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
    int n = 0;
    for (const Nodes& s : perClass) fuzzseed::Write(dir, "query" + std::to_string(n++), EventFile(2, s, 0x1234, 0x5678));
}

// One event per entity move, path, attractor, message, sound and activation class,
// newest and oldest forms.
void WriteMoveSeeds(const char* dir) {
    const EntrySel entry{1, 0, {}, 0x10001};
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
    message.params = {Num(3), None(), Num(1), Num(2), Num(3), Num(4), Num(5)};
    message.mode = 3;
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
    activateV3.targetKind = 0;
    activateV3.entity = EntitySel(1);
    activateV3.operation = 4;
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
    const ValueWidget self;
    ValueWidget named;
    named.primary = 7;
    named.secondary = 1;
    named.widgetSub = 0x10003;
    const ValueInstance instance{1, 1, {}};
    const EntrySel entry{1, 0, {}, 0x10001};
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
    int n = 0;
    for (const Nodes& s : perClass) fuzzseed::Write(dir, "uivalue" + std::to_string(n++), EventFile(2, s, 0x1234, 0x5678));
}

// One event per network, lobby, session, scoreboard and headset node class, newest
// and oldest forms.
void WriteNetworkNodeSeeds(const char* dir) {
    const ObjRef board{0x5315C571u, 0x1234, 1};
    ScoreboardWriteData oldWrite;
    oldWrite.version = 1;
    oldWrite.operation = 0;
    oldWrite.board = board;
    oldWrite.column = Num(3);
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
    int n = 0;
    for (const Nodes& s : perClass) fuzzseed::Write(dir, "network" + std::to_string(n++), EventFile(2, s, 0x1234, 0x5678));
}

void WriteSeeds(const char* dir) {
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
    each.filter = 6;
    each.bitNumber = Num(33);
    each.body = {Break()};
    each.centre = entity;
    each.radius = Num(-1);
    SkinData skin;
    skin.version = 6;
    skin.entity = entity;
    skin.skin = Num(-1);
    skin.source = EntitySel(2);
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
    int n = 0;
    for (const Nodes& s : actionClasses) {
        std::vector<uint8_t> bytes = EventFile(2, s, 0x1234, 0x5678);
        fuzzseed::Write(dir, "action" + std::to_string(n++), bytes);
    }
    for (const Nodes& s : perClass) {
        std::vector<uint8_t> bytes = EventFile(2, s, 0x1234, 0x5678);
        fuzzseed::Write(dir, "node" + std::to_string(n++), bytes);
    }
    for (uint32_t version = 2; version <= 3; ++version) {
        for (const Nodes& s : scripts) {
            std::vector<uint8_t> bytes = EventFile(version, s, 0x1234, 0x5678);
            std::string name = std::string(dir) + "/seed" + std::to_string(n++);
            FILE* f = fopen(name.c_str(), "wb");
            if (!f) return;
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
    }
    WriteQuerySeeds(dir);
    WriteMoveSeeds(dir);
    WriteUIValueSeeds(dir);
    WriteNetworkNodeSeeds(dir);
}

int s_loops = 0;
int s_nodes = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cDynamicMemPool pool("FuzzEvent", 1u << 22, 0, 1.0f);
    static DiscFolder disc;
    disc.Write("e.dat", data, size);

    cFile file;
    if (!file.Open("e.dat")) return 0;
    const unsigned int fileSize = file.GetSize();
    gcEvent* event = new (&pool, __FILE__, __LINE__) gcEvent(nullptr, "OnFuzz");
    gcEvent* copy = new (&pool, __FILE__, __LINE__) gcEvent(nullptr);
    event->Read(file, &pool);
    if (file.GetCurrentPos() > ((fileSize + 3) & ~3u)) abort();
    file.Close(true);

    copy->AssignCopy(event);
    s_loops = 0;
    s_nodes = 0;
    copy->VisitReferences(1, nullptr, [](cBase*, cBase* to, void*) {
        ++s_nodes;
        if (to->IsA(gcDoWhile::Type())) ++s_loops;
        if (const gcExpression* node = dcast<const gcExpression*>(to)) {
            char text[256] = "";
            node->GetTextRecursive(text);
        }
    }, nullptr, 0);
    // Nested loops multiply their 10,000 passes: one loop is as far as a run goes here.
    if (s_loops <= 1) {
        gcEventStackData stack(1.0f, 2.0f);
        gcEventParams params;
        copy->Apply(params, stack);
        if (gcEvent::gcStack::s_pCurStackItem || gcEvent::gcStack::s_nDepth) abort();
    }
    delete event;
    delete copy;
    if (pool.GetAllocator()->GetUsedSize() != 0) abort();
    return 0;
}
