// The mesh tests' fixture.
#include "tests/scene/MeshFixture.h"

#include "collision/eCollisionMask.h"
#include "collision/eSkin.h"
#include "collision/eSurfaceProperty.h"
#include "core/cEnumeration.h"
#include "core/cGroup.h"
#include "math/eGraphObject.h"
#include "scene/eMesh.h"
#include "scene/eMeshInstanceDataManager.h"

namespace meshtest {

// Builds and tears down the pools and the data set that tests read objects into. The constructor
// names the video pool in the loading pool, fills the set with groups and then makes the set the
// pool's factory.
cDEFINE_TYPE(tMeshSet, cFactory, 0xFFE80041u, "Mesh Set", "MeshSets", "mset", 4, cType::kExternal);

int AddMeshGroups(const cType** out) {
    out[0] = eMeshGroup::Type();
    out[1] = eCollisionMaskGroup::Type();
    out[2] = eCollisionMaskSetGroup::Type();
    out[3] = eSurfacePropertySetGroup::Type();
    out[4] = eSurfacePropertyTableGroup::Type();
    out[5] = eMeshInstanceDataManagerGroup::Type();
    out[6] = eGraphObjectGroup::Type();
    out[7] = cEnumerationGroup::Type();
    out[8] = eSkinGroup::Type();
    return 9;
}

MeshSetup::MeshSetup(unsigned int poolBytes) : pool("MeshTest", poolBytes, cMemAllocator::kTolerateFailure, 1.0f) {
    pool.SetValue(eVideo::GetVideoPoolId(), &video);
    set = static_cast<tMeshSet*>(tMeshSet::New(&pool, nullptr));
    set->CreateGroups(false, false, false, AddMeshGroups);
    pool.SetFactory(set);
}

// The pool's factory pointer is cleared before the set is deleted, so it never points at a dead
// set. Objects from Create are not put in `made`.
MeshSetup::~MeshSetup() {
    file.Close(false);
    for (cBase* object : made) delete object;
    pool.SetFactory(nullptr);
    delete set;
}

// Null when the set has no group for the type. ReadRegistered uses the result unchecked, so its
// types must be in the group list.
cObject* MeshSetup::Create(const cType* type, const cGUID& guid) {
    cGroup* group = set->FindGroup(type);
    return group ? group->CreateObject(type, guid, &pool, false, false) : nullptr;
}

}  // namespace meshtest
