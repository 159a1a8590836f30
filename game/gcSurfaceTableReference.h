// The surface table that every contact looks up is reached through its instance
// pointer, never through a handle, so no marking pass would see it: a data set that
// holds the table in its own groups marks it itself.
#pragma once
#include "collision/eSurfaceProperty.h"
#include "core/cFactory.h"
#include "core/cReferenceVisitor.h"

// Marks the table in use when it lies in one of the factory's own groups; a table
// that came with another data set lives and goes with that one.
inline void gcVisitSurfaceTableInUse(cFactory* factory, unsigned int mask, void (*callback)(cBase*, cBase*, void*),
                                     void* user, unsigned int options) {
    eSurfacePropertyTable* table = eSurfacePropertyTable::s_pInstance;
    const cBase* group = table ? table->GetOwner() : nullptr;
    if (group && group->GetOwner() == factory) cVisitReference(table, mask, factory, callback, user, options);
}
