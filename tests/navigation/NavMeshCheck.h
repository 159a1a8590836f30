// Floors built in a container and a whole-mesh consistency check for the tests of
// the mesh's local edits.
#pragma once
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "navigation/eNavMesh.h"

namespace navtest {

// The two containers of the loaded mesh.
inline eNavMesh::eContainer& Walkable() { return *eNavMesh::s_dataWalkable; }
inline eNavMesh::eContainer& Collider() { return *eNavMesh::s_dataCollider; }

// A floor of n x n squares of the given size at height 0 from (x0, y0), each cut
// from its lower left to its upper right corner; returns the triangles made.
inline int AddGrid(eNavMesh::eContainer* c, int n, float size, unsigned char id = 4, float x0 = 0.0f,
                   float y0 = 0.0f) {
    int made = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const mVec3 p00(x0 + i * size, y0 + j * size, 0), p10(x0 + (i + 1) * size, y0 + j * size, 0);
            const mVec3 p01(x0 + i * size, y0 + (j + 1) * size, 0), p11(x0 + (i + 1) * size, y0 + (j + 1) * size, 0);
            made += c->AddTri(p00, p10, p11, id, 0.0f) != nullptr;
            made += c->AddTri(p00, p11, p01, id, 0.0f) != nullptr;
        }
    return made;
}

inline int CountLinks(const eNavMesh::eVert* v, const eNavMesh::eEdge* e) {
    int n = 0;
    for (const eNavMesh::eEdge* f = v->firstEdge; f; f = f->GetNext(v)) n += f == e;
    return n;
}

inline int CountLinks(const eNavMesh::eEdge* e, const eNavMesh::eTri* t) {
    int n = 0;
    for (const eNavMesh::eTri* u = e->firstTri; u; u = u->nextTri[u->GetEdgeIndex(e)]) n += u == t;
    return n;
}

// Twice the signed area seen from above.
inline float Area2(const eNavMesh::eTri* t) {
    eNavMesh::eVert* v[3];
    t->GetVerts(v);
    const mVec3& a = v[0]->position;
    const mVec3& b = v[1]->position;
    const mVec3& c = v[2]->position;
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Sum of the triangles' areas seen from above.
inline double TotalArea(const eNavMesh::eContainer* c) {
    double area = 0.0;
    for (auto id = c->GetTris().First(); id; ++id)
        for (auto t = id->GetValue().First(); t; ++t) area += 0.5 * Area2(*t);
    return area;
}

// The first broken rule of the container, or an empty text: vertex and triangle
// lists, windings, counter-clockwise triangles, no two edges joining the same
// vertices, and (with `delaunay`) no flippable unconstrained edge whose opposite
// angles sum to more than 180.001 degrees.
inline std::string CheckMesh(eNavMesh::eContainer* c, bool delaunay) {
    std::ostringstream out;
    std::set<const eNavMesh::eEdge*> edges;
    std::set<std::pair<const void*, const void*>> pairs;
    for (auto it = c->GetEdges().First(); it; ++it) {
        const eNavMesh::eEdge* e = *it;
        edges.insert(e);
        if (!e->verts[0] || !e->verts[1] || e->verts[0] == e->verts[1]) return "edge without two vertices";
        if (!c->GetVerts().Find(e->verts[0]) || !c->GetVerts().Find(e->verts[1])) return "edge on a removed vertex";
        if (CountLinks(e->verts[0], e) != 1 || CountLinks(e->verts[1], e) != 1) return "edge not listed once per end";
        const void* lo = std::min<const void*>(e->verts[0], e->verts[1]);
        const void* hi = std::max<const void*>(e->verts[0], e->verts[1]);
        if (!pairs.insert({lo, hi}).second) {
            out << "two edges join (" << e->verts[0]->position.x << "," << e->verts[0]->position.y << ") and ("
                << e->verts[1]->position.x << "," << e->verts[1]->position.y << ")";
            return out.str();
        }
        if (!e->firstTri) return "edge without a triangle";
        if ((e->IsConstrainedStatic() || e->owners.GetSize() > 0) && !e->IsConstrained())
            return "an owned or static edge is not constrained";
    }
    for (auto it = c->GetVerts().First(); it; ++it)
        for (const eNavMesh::eEdge* e = (*it)->firstEdge; e; e = e->GetNext(*it))
            if (!edges.count(e)) return "vertex lists an edge the container lacks";
    int tris = 0;
    for (auto id = c->GetTris().First(); id; ++id)
        for (auto it = id->GetValue().First(); it; ++it) {
            const eNavMesh::eTri* t = *it;
            ++tris;
            if (t->id != id->GetKey()) return "triangle filed under another id";
            if (!t->IsValid()) return "invalid triangle";
            for (const eNavMesh::eEdge* e : t->edges) {
                if (!edges.count(e)) return "triangle on an edge the container lacks";
                if (CountLinks(e, t) != 1) return "triangle not listed once by its edge";
            }
            if (!(Area2(t) > 0.0f)) {
                eNavMesh::eVert* v[3];
                t->GetVerts(v);
                out << "triangle not counter-clockwise: (" << v[0]->position.x << "," << v[0]->position.y << ") ("
                    << v[1]->position.x << "," << v[1]->position.y << ") (" << v[2]->position.x << ","
                    << v[2]->position.y << ")";
                return out.str();
            }
        }
    if (tris != c->GetTree().GetNumObjects()) return "index and id sets disagree";
    if (delaunay)
        for (auto it = c->GetEdges().First(); it; ++it) {
            eNavMesh::eEdge* e = *it;
            if (!e->ShouldDelaunay() || !eNavMesh::FlipEdge(e, false, c, nullptr)) continue;
            eNavMesh::eTri* t1 = e->firstTri;
            eNavMesh::eTri* t2 = t1->nextTri[t1->GetEdgeIndex(e)];
            eNavMesh::eEdge *a, *b, *d, *f;
            t1->GetOtherEdges(e, &a, &b);
            t2->GetOtherEdges(e, &d, &f);
            const float sum = eNavMesh::GetAngleBetween(a, b) + eNavMesh::GetAngleBetween(d, f);
            if (sum > 180.001f) {
                out << "edge not Delaunay: " << sum;
                return out.str();
            }
        }
    return "";
}

}  // namespace navtest
