// The visit step every class uses for each object it references: an object this
// pass has marked already only meets the callback, any other is visited in turn,
// so a pass walks each object's references once however often it is reached.
#pragma once

class cBase;
class cHandle;

using cVisitCallback = void (*)(cBase* from, cBase* to, void* user);

// Option bit of a pass: do not descend into groups of external objects.
constexpr unsigned int kVisitSkipExternalGroups = 0x1;

// Nothing for null.
void cVisitReference(cBase* object, unsigned int mask, cBase* from, cVisitCallback callback, void* user,
                     unsigned int options);
// The object the handle resolves to (nothing when it does not).
void cVisitReference(const cHandle& handle, unsigned int mask, cBase* from, cVisitCallback callback, void* user,
                     unsigned int options);
