// The visit step of reference passes.
#include "core/cReferenceVisitor.h"

#include "core/cHandle.h"
#include "core/cObject.h"

// Handles one edge of a reference pass: the handle overload resolves to a pointer, and the pointer
// overload either reports the edge itself or delegates to VisitReferences.
void cVisitReference(cBase* object, unsigned int mask, cBase* from, cVisitCallback callback, void* user,
                     unsigned int options) {
    if (!object) return;
    // A cBase that is not a cObject skips the visited test, so it is walked each time it is
    // reached.
    const cObject* persistent = dcast<const cObject*>(object);
    if (persistent && persistent->WasReferenceVisited(mask)) {
        if (callback) callback(from, object, user);
        return;
    }
    object->VisitReferences(mask, from, callback, user, options);
}

void cVisitReference(const cHandle& handle, unsigned int mask, cBase* from, cVisitCallback callback, void* user,
                     unsigned int options) {
    cVisitReference(handle.Get(), mask, from, callback, user, options);
}
