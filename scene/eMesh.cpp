// Meshes: registration.
#include "scene/eMesh.h"

cDEFINE_TYPE(eMesh, cObject, 14, "Mesh", "Meshes", "msh", 0, cType::kExternal | 0x4u);

eMesh::~eMesh() {}
