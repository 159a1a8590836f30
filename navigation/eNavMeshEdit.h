// Helpers shared by the mesh's units: a small growing array, and for the local
// edits (tessellation, flips, collapses) the edges and triangles around a vertex
// and re-filing a changed triangle's box.
#pragma once
#include "navigation/eNavMesh.h"

namespace navmesh {

using eVert = eNavMesh::eVert;
using eEdge = eNavMesh::eEdge;
using eTri = eNavMesh::eTri;

// A short array: room inline for the usual case (a vertex's neighbours, a tree
// walk's stack), more from the host when a crowded vertex or a deep tree needs it.
template <typename T, int N = 32>
class eSmallArray {
public:
    eSmallArray() = default;
    ~eSmallArray() {
        if (m_data != m_inline) delete[] m_data;
    }
    eSmallArray(const eSmallArray&) = delete;
    eSmallArray& operator=(const eSmallArray&) = delete;

    void Add(const T& v) {
        if (m_count == m_capacity) {
            T* bigger = new T[static_cast<size_t>(m_capacity) * 2];
            for (int i = 0; i < m_count; ++i) bigger[i] = m_data[i];
            if (m_data != m_inline) delete[] m_data;
            m_data = bigger;
            m_capacity *= 2;
        }
        m_data[m_count++] = v;
    }
    // Takes the last element off.
    bool Pop(T* out) {
        if (!m_count) return false;
        *out = m_data[--m_count];
        return true;
    }
    bool Contains(const T& v) const {
        for (int i = 0; i < m_count; ++i)
            if (m_data[i] == v) return true;
        return false;
    }
    void AddUnique(const T& v) {
        if (!Contains(v)) Add(v);
    }
    int GetSize() const { return m_count; }
    const T& operator[](int i) const { return m_data[i]; }

private:
    T m_inline[N];
    T* m_data = m_inline;
    int m_count = 0;
    int m_capacity = N;
};

// The next triangle in the edge's list.
inline eTri* NextTri(const eTri* t, const eEdge* e) { return t->nextTri[t->GetEdgeIndex(e)]; }

inline void GetEdgesAroundVert(const eVert* v, eSmallArray<eEdge*>& out) {
    for (eEdge* e = v->firstEdge; e; e = e->GetNext(v)) out.Add(e);
}

inline void GetTrisAroundVert(const eVert* v, eSmallArray<eTri*>& out) {
    for (eEdge* e = v->firstEdge; e; e = e->GetNext(v))
        for (eTri* t = e->firstTri; t; t = NextTri(t, e)) out.AddUnique(t);
}

inline void GetTrisOfEdge(const eEdge* e, eSmallArray<eTri*>& out) {
    for (eTri* t = e->firstTri; t; t = NextTri(t, e)) out.Add(t);
}

// The unit normal of three points in order (zero for a degenerate triangle).
inline mVec3 Normal(const mVec3& a, const mVec3& b, const mVec3& c) {
    mVec3 n;
    n.Cross(b - a, c - a);
    n.Normalize();
    return n;
}

inline void UpdateTri(eNavMesh::eContainer* container, eTri* tri) {
    container->GetTree().UpdateObject(eNavMesh::eAABBObject{tri});
}

inline void Push(eNavMesh::eEdgeList* list, eEdge* e) {
    if (list && e->ShouldDelaunay()) list->AddToFront(e);
}

}  // namespace navmesh
