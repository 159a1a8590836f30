// The helpers every script node shares.
#include "script-nodes/entity/gcScriptNode.h"

#include <cstdio>

#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "game/gcNetGameHooks.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcNetAuthority.h"

// Gives script nodes shared shortcuts for formatting text into a fixed buffer, asking about
// network authority, and getting from a selector to an entity, its model or its controllers. The
// entity lookups accept a null entity and return null, so calls can be chained and only the last
// result tested.
void gcFormatEventText(char* out, int size, const char* format, ...) {
    if (!out || size <= 0) return;
    va_list args;
    va_start(args, format);
    // vsnprintf cuts and terminates; a failed format leaves an empty text.
    if (vsnprintf(out, static_cast<size_t>(size), format, args) < 0) out[0] = '\0';
    va_end(args);
}

bool gcHasFullAuthority() { return gcNetAuthority::HasFullAuthority(); }

bool gcIsServer() { return gcNetAuthority::IsServer(); }

gcEntity* gcGetTargetEntity(const gcDesiredEntity& selector, bool localOnly) {
    return localOnly ? selector.GetLocalOnly(true) : selector.Get(true);
}

eDynamicModel* gcGetEntityModel(gcEntity* entity) { return entity ? &entity->GetModel() : nullptr; }

gcEntityController* gcGetPrimaryController(gcEntity* entity, const cType* type) {
    gcEntityController* c = entity ? entity->GetPrimaryController() : nullptr;
    // A null type accepts whatever controller is there; otherwise one that is not of that type
    // counts as missing.
    if (!c || (type && !c->IsA(type))) return nullptr;
    return c;
}

gcSubGeomController* gcGetSubGeomController(gcEntity* entity, int index, const cType* type) {
    gcSubGeomController* c = entity ? entity->GetSubGeomController(index) : nullptr;
    // Same filter as for the primary controller, applied to the one at the given index.
    if (!c || (type && !c->IsA(type))) return nullptr;
    return c;
}
