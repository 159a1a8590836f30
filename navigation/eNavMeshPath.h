// The path an agent found over the navigation mesh: a handle to a run-time path
// object in the "NavMesh" pool, registered under its own GUID so that saves and
// peers can name it.
#pragma once
#include "core/cGUID.h"
#include "core/cHandle.h"
#include "navigation/ePath.h"

class cInStream;
class cOutStream;

class eNavMeshPath {
public:
    eNavMeshPath() = default;
    ~eNavMeshPath() { Clear(); }
    eNavMeshPath(const eNavMeshPath&) = delete;
    eNavMeshPath& operator=(const eNavMeshPath&) = delete;

    // Makes the path object hold `count` default points on one channel, reusing
    // (and with a different valid GUID re-keying) the one it has. A null GUID draws
    // a random one for a new object.
    bool Create(int count, const cGUID& guid);
    // A straight path of two points; the length when asked for (0 on failure).
    bool Create(const mVec3& start, const mVec3& goal, float* length);
    // Deletes the path object.
    void Clear();

    // Whether there is a path, and then its key, handle and points.
    void Write(cOutStream& stream) const;
    // A key naming nothing gets a path object of its own; a handle naming an object
    // of another kind reads the points into a scratch path that is dropped.
    bool Read(cInStream& stream);

    ePath* GetPath() const { return m_path.Get(); }
    const cHandleT<ePath>& GetHandle() const { return m_path; }

private:
    cHandleT<ePath> m_path;
};
