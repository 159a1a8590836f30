// Writes the blocks of the entity-value, console-user, player and console-information
// script nodes, one writer per class, each field in block order and present from the
// version that brought it.
#pragma once
#include <cstdint>
#include <functional>

#include "tools/lib/ScriptWriter.h"

namespace fixture {

namespace node_id {
constexpr uint32_t kValEntityVariable = 210;
constexpr uint32_t kValEntityHasVariables = 211;
constexpr uint32_t kValEntityConstant = 212;
constexpr uint32_t kValEntityHasConstants = 213;
constexpr uint32_t kValEntityTimeSince = 272;
constexpr uint32_t kValEntityHasTimeSince = 274;
constexpr uint32_t kValEntityTemplateVariable = 1507341734u;
constexpr uint32_t kValEntityTimer = 3123865617u;
constexpr uint32_t kValEntityHasTimer = 3017299233u;
constexpr uint32_t kDoUserOp = 648;
constexpr uint32_t kValUserStatus = 649;
constexpr uint32_t kDoPlayerSetEntity = 167;
constexpr uint32_t kDoPlayerSetViewport = 168;
constexpr uint32_t kDoPlayerAssignController = 331;
constexpr uint32_t kValPlayerVariable = 2050058417u;
constexpr uint32_t kValConsoleInfo = 480;
constexpr uint32_t kValDriveStatus = 523;
constexpr uint32_t kValControllerState = 137;
constexpr uint32_t kValMouseState = 526;
constexpr uint32_t kValKeyboardState = 525;
constexpr uint32_t kDoInputOp = 529;
constexpr uint32_t kDoMouseOp = 524;
}  // namespace node_id

// A selector embedded in a node's block: its own blocks, no type id.
using Embed = std::function<void(DataFileWriter&)>;

// The entity selector (version 3) by primary code and named entity.
Embed EntitySel(int primary, ObjRef named = {});
// The camera selector (version 1): the mode, then the entity selector (participant 1
// when none is given).
Embed CameraSel(int mode, const Embed& entity = nullptr);
// The template selector (version 2): a named template (primary 7), or with `entity`
// an owned entity selector record that it resolves through.
Embed TemplateSel(ObjRef named, const Node& entity = nullptr);

// --- Entity values ------------------------------------------------------------------------------

// Versions 2 and 3 (3 adds the kind).
Node EntityVariable(const Embed& entity, const EntrySel& variable, int kind = 0, uint32_t version = 3);
// Version 2: the entity, then the entry; the same shape for the four timer nodes.
Node EntityTimer(const Embed& entity, const EntrySel& timer, uint32_t version = 2);
Node EntityTimeSince(const Embed& entity, const EntrySel& entry, uint32_t version = 2);
Node EntityHasTimer(const Embed& entity, const EntrySel& entry, uint32_t version = 2);
Node EntityHasTimeSince(const Embed& entity, const EntrySel& entry, uint32_t version = 2);
// Version 1: the entity, then the enumeration's reference record.
Node EntityHasVariables(const Embed& entity, ObjRef set, uint32_t version = 1);
// Version 1: the template, then the entry.
Node EntityTemplateVariable(const Embed& tmpl, const EntrySel& variable, uint32_t version = 1);
// Version 3 holds a template selector, version 2 an entity selector in its place.
Node EntityConstant(const Embed& selector, const EntrySel& constant, uint32_t version = 3);
// Version 2 holds a template selector, version 1 an entity selector in its place.
Node EntityHasConstants(const Embed& selector, ObjRef set, uint32_t version = 2);

// --- Console users and players ------------------------------------------------------------------

Node UserOp(int operation, const Node& user, uint32_t version = 1);
Node UserStatus(int status, const Node& user, uint32_t version = 1);
Node PlayerSetEntity(const Node& player, const Embed& entity, uint32_t version = 2);
Node PlayerSetViewport(const Node& player, const Node& viewport, uint32_t version = 4);
Node PlayerAssignController(int operation, const Node& first, const Node& second, uint32_t version = 5);
Node PlayerVariable(const Node& player, int variable, uint32_t version = 1);

// --- Console information ------------------------------------------------------------------------

struct ConsoleInfoData {
    uint32_t version = 5;
    int kind = 0;
    int value = 0;          // from version 2
    Node parameter;         // from version 2
    Node text;              // from version 2: an owned string-value record (null: none)
    Node parameter2;        // from version 4
    int pool = 0;           // from version 5
};
Node ConsoleInfo(const ConsoleInfoData& d);
Node DriveStatus(int status, uint32_t version = 1);

// --- Controller, mouse and keyboard -------------------------------------------------------------

// Versions 2 and 3 (3 adds the source before the state and the number last).
Node ControllerState(int source, int state, int button, const Embed& entity, const Node& number = nullptr,
                     uint32_t version = 3);
// Versions 1 to 3 (2 adds the mouse first, 3 the button expression last).
Node MouseState(const Node& mouse, int state, int button, const Node& buttonExpression = nullptr, uint32_t version = 3);
// Versions 1 and 2 (2 adds the key expression).
Node KeyboardState(int state, int key, const Node& keyExpression = nullptr, uint32_t version = 2);

// The input action, versions 2 to 6: what a version does not hold is not written.
struct InputOpData {
    uint32_t version = 6;
    Embed entity;
    int source = 1;  // from 5
    int operation = 0;
    int analog = 0, axis = 0, axisElement = 0;
    int button = 14;
    Node number;                  // from 5
    Node first, second;           // from 3
    Node third;                   // from 6
    int spritePrimary = 0;        // from 4: the sprite selector (version 1)
    ObjRef sprite;
};
Node InputOp(const InputOpData& d);
// Versions 1 to 3 (2 adds the sprite selector, 3 the mouse first).
Node MouseOp(const Node& mouse, int operation, uint32_t colour = 0xFFFFFFFFu, ObjRef material = {},
             int spritePrimary = 0, ObjRef sprite = {}, uint32_t version = 3);

}  // namespace fixture
