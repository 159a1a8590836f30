// Dynamic objects of the navigation mesh as a saved game keeps them: releasing an
// object's constraints, dropping every object of one region, and the record lists
// that name the objects so that a restored game can project them again.
#include <initializer_list>

#include "core/cObject.h"
#include "core/cStream.h"
#include "navigation/eNavMesh.h"

namespace {

// The object behind the handle belongs to the mesh's region.
bool IsOwnedBy(const cHandle& handle, const eNavMesh& navMesh) {
    cObject* object = handle.Get();
    return object && navMesh.GetOwner() && cObject::GetExternalOwner(object) == navMesh.GetOwner();
}

}  // namespace

void eNavMesh::eContainer::RemoveDynamicObjectEdges(const cHandle& handle, eEdgeSet& edges, eEdgeSet* affected) {
    while (edges.GetSize()) {
        eEdge* edge = *edges.First();
        edges.Remove(edge);
        edge->owners.Remove(handle);
        if (edge->IsConstrainedStatic() || edge->owners.GetSize()) continue;
        edge->SetConstrained(false);
        if (!affected) continue;
        for (eVert* end : edge->verts)
            for (eEdge* e = end->firstEdge; e; e = e->GetNext(end)) affected->Add(e);
    }
}

void eNavMesh::eContainer::RemoveDynamicObject(const cHandle& handle, eEdgeSet* affected) {
    eDynamicObjectMap::Node* entry = m_dynamicObjects.FindNode(handle);
    if (!entry) return;
    RemoveDynamicObjectEdges(handle, entry->GetValue().GetValue(), affected);
    m_dynamicObjects.RemoveNode(entry);
}

void eNavMesh::eContainer::RemoveDynamicObjects(const eNavMesh& navMesh) {
    eEdgeSet affected;
    // Each entry goes as it is found; the entries after it stay where they are.
    for (auto it = m_dynamicObjects.First(); it;) {
        eDynamicObjectMap::Node* entry = it.GetNode();
        ++it;
        const cHandle handle = entry->GetValue().GetKey();
        if (!IsOwnedBy(handle, navMesh)) continue;
        RemoveDynamicObjectEdges(handle, entry->GetValue().GetValue(), &affected);
        m_dynamicObjects.RemoveNode(entry);
    }
    eEdgeList list;
    Simplify(this, &affected, 0.0f, &list);
}

void eNavMesh::eContainer::Write(cOutStream& stream, const eNavMesh& navMesh) const {
    for (auto it = m_dynamicObjects.First(); it; ++it) {
        const cHandle& handle = it->GetKey();
        if (!IsOwnedBy(handle, navMesh)) continue;
        stream.Write(true);
        stream.Write(handle);
    }
    stream.Write(false);
}

bool eNavMesh::eContainer::Read(cInStream& stream, const eNavMesh& navMesh, eGeom* (*geomFromHandle)(cHandle)) {
    cLockRef lock(s_lock, true);
    RemoveDynamicObjects(navMesh);
    // A list cut short or damaged ends where the stream runs out, not only at its
    // closing false.
    for (;;) {
        bool more = false;
        stream.Read(more);
        if (stream.IsUnderflow()) return false;
        if (!more) return true;
        cHandle handle;
        stream.Read(handle);
        if (stream.IsUnderflow()) return false;
        if (!handle.Get() || !geomFromHandle) continue;
        if (const eGeom* geom = geomFromHandle(handle)) navMesh.AddGeom(geom, nullptr, handle);
    }
}

void eNavMesh::Write(cOutStream& stream) const {
    cLockRef lock(s_lock, true);
    // Before the module starts both lists are empty.
    for (const eContainer* c : {s_dataWalkable, s_dataCollider}) {
        if (c)
            c->Write(stream, *this);
        else
            stream.Write(false);
    }
}

bool eNavMesh::Read(cInStream& stream, eGeom* (*geomFromHandle)(cHandle)) {
    cLockRef lock(s_lock, true);
    if (!s_dataWalkable || !s_dataCollider) {
        // Nothing to project into, but the writer wrote both lists: step over them so
        // that what follows in the stream is read where it is.
        for (int list = 0; list < 2; ++list)
            for (;;) {
                bool more = false;
                stream.Read(more);
                if (stream.IsUnderflow() || !more) break;
                cHandle handle;
                stream.Read(handle);
            }
        return false;
    }
    // The second list is read even after the first failed, so that both containers
    // have let go of this region's objects.
    const bool walkable = s_dataWalkable->Read(stream, *this, geomFromHandle);
    const bool collider = s_dataCollider->Read(stream, *this, geomFromHandle);
    return walkable && collider;
}

void eNavMesh::RemoveDynamicObject(const cHandle& handle) {
    cLockRef lock(s_lock, true);
    if (!s_dataWalkable) return;
    eEdgeSet affected;
    s_dataWalkable->RemoveDynamicObject(handle, &affected);
    eEdgeList list;
    Simplify(s_dataWalkable, &affected, 0.0f, &list);
}
