// What every script node of the entity and world families shares: the one reader of a
// node's own block, the entity a node acts on, and the small conversions nodes agree on.
#pragma once
#include <cstdarg>

#include "core/cName.h"
#include "core/cReadBlock.h"
#include "core/cTimeValue.h"
#include "script/gcExpression.h"

class gcDesiredEntity;
class gcEntity;
class eDynamicModel;
class gcEntityController;
class gcSubGeomController;

// Texts that nodes build for the handlers they run hold this many characters,
// terminator included; longer ones are cut.
constexpr int kEventTextSize = 128;

// printf into `out` (size characters with the terminator), cut to fit.
void gcFormatEventText(char* out, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// "%s%i": the names nodes make for numbered things.
inline void gcSetNodeName(cName& name, const char* base, int index) { name.Set("%s%i", base, index); }

// Seconds as script numbers become whole ticks, truncated.
inline cTimeValue gcSecondsToTicks(float seconds) { return cTimeValue::FromSeconds(seconds); }

// Full network authority: the gate of the actions that change shared world state.
bool gcHasFullAuthority();
// The server of a network game, or any local game.
bool gcIsServer();

// The entity an action acts on: with localOnly only one this machine controls.
gcEntity* gcGetTargetEntity(const gcDesiredEntity& selector, bool localOnly);
// The parts of an entity an action needs; null when the entity or the part is missing.
eDynamicModel* gcGetEntityModel(gcEntity* entity);
gcEntityController* gcGetPrimaryController(gcEntity* entity, const cType* type);
gcSubGeomController* gcGetSubGeomController(gcEntity* entity, int index, const cType* type);

// Puts a node back as its constructor made it: a fresh node of the same class, made
// beside it, is copied over it.
template <typename Node>
void gcResetNode(Node& node) {
    Node fresh(node.GetOwner());
    node.AssignCopy(&fresh);
}

// The one reader of a node's own block. The block's version must lie in [first, last]
// and the header (action, value or L-value block, nested by Base::Read) must read;
// then `fields(block, version)` reads the node's fields, answering false when a part
// it read was damaged. Counts inside are checked by the block against what it holds.
// A refused version or header, a damaged block or a damaged part leaves the node as
// its constructor made it, and the answer is false.
template <typename Base, typename Node, typename Fields>
bool gcReadNode(Node& node, cFile& file, cMemPool* pool, unsigned int first, unsigned int last, Fields&& fields) {
    bool ok = false;
    {
        cReadBlock block(file, last);
        if (gcReadNodeBase<Base>(node, block, first, last, file, pool)) {
            ok = fields(block, block.GetVersion());
            ok = ok && !block.IsDamaged();
            if (!ok) block.Skip();
        }
    }
    if (!ok) gcResetNode(node);
    return ok;
}

// A field that older blocks carry and newer ones dropped: an s32 read and thrown away.
inline void gcSkipInt(cReadBlock& block) {
    int unused = 0;
    block.Read(unused);
}
inline void gcSkipByte(cReadBlock& block) {
    unsigned char unused = 0;
    block.Read(unused);
}
// A dropped owned node: its type id and its blocks.
inline void gcSkipNode(cReadBlock& block) { block.SkipBase(); }
