// Run-time path objects of the path search: making, re-keying and naming them,
// and their stream form.
#include "navigation/eNavMeshPath.h"

#include <cstdio>

#include "core/cManager.h"
#include "core/cStream.h"
#include "navigation/eNavMesh.h"

namespace {

// The name peers and saves see: "NavMeshPath" and the object's key.
void Name(ePath* path) {
    // The text needs 11 letters, 8 hex digits and the closing zero: 20 of the 32 characters.
    char name[32];
    // The name is built from the GUID, so it has to be made again whenever SetGUID has changed the
    // key.
    snprintf(name, sizeof name, "NavMeshPath%.8X", cObjectKey::FromGUID(path->GetGUID()));
    path->OnSpawned(name);
}

// One empty channel: points, segments, length 0 and polyline.
bool GiveOneChannel(ePath* path) {
    // Stops at the first array that cannot be sized; Create then deletes the path, so a half-built
    // channel is not used.
    return path->GetChannels().SetSize(1, cArray<ePathPoint>()) &&
           path->GetSegments().SetSize(1, cArray<ePathSplineSegment>()) && path->GetLengths().SetSize(1, 0.0f) &&
           path->GetCurveModes().SetSize(1, 0);
}

}  // namespace

bool eNavMeshPath::Create(int count, const cGUID& guid) {
    ePath* path = m_path.Get();
    if (path) {
        if (guid.IsValid() && guid != path->GetGUID()) {
            // Taken out under the old GUID, then added again under the new one: these three calls
            // depend on their order.
            cManager::Remove(path);
            path->SetGUID(guid);
            if (!cManager::Add(path)) {
                delete path;
                m_path = nullptr;
                return false;
            }
            Name(path);
        }
        // A path read from a stream may have come without channels.
        if (path->GetNumChannels() == 0 && !GiveOneChannel(path)) {
            delete path;
            m_path = nullptr;
            return false;
        }
    } else {
        path = static_cast<ePath*>(ePath::New(&eNavMesh::s_pool, nullptr));
        if (!path) return false;
        if (!GiveOneChannel(path)) {
            delete path;
            return false;
        }
        path->SetGUID(guid.IsValid() ? guid : cGUID::Generate());
        if (!cManager::Add(path)) {
            delete path;
            return false;
        }
        Name(path);
    }
    // Both branches have made sure of channel 0 by now. A count of 0 is allowed: Read uses it for
    // an object whose points come from the stream.
    if (!path->GetChannels()[0].SetSize(count, ePathPoint())) {
        delete path;
        m_path = nullptr;
        return false;
    }
    m_path = path;
    return true;
}

bool eNavMeshPath::Create(const mVec3& start, const mVec3& goal, float* length) {
    if (!Create(2, cGUID())) {
        if (length) *length = 0.0f;
        return false;
    }
    ePath* path = m_path.Get();
    cArray<ePathPoint>& points = path->GetChannels()[0];
    points[0].frame.position = start;
    points[1].frame.position = goal;
    // The distances follow from the positions, so both ends are set first; GetLength then reads
    // the result.
    path->CalculateDistances(-1);
    if (length) *length = path->GetLength(0);
    return true;
}

void eNavMeshPath::Clear() {
    if (ePath* path = m_path.Get()) delete path;
    m_path = nullptr;
}

void eNavMeshPath::Write(cOutStream& stream) const {
    const ePath* path = m_path.Get();
    stream.Write(path != nullptr);
    if (!path) return;
    // The key precedes the handle so that Read can make an object under it before resolving the
    // handle.
    stream.Write(cObjectKey::FromGUID(path->GetGUID()), 32, true);
    m_path.Write(stream);
    path->Write(stream);
}

bool eNavMeshPath::Read(cInStream& stream) {
    bool has = false;
    stream.Read(has);
    if (stream.IsUnderflow()) return false;
    if (!has) {
        Clear();
        return true;
    }
    unsigned int key = 0;
    stream.Read(key, 32, true);
    if (stream.IsUnderflow()) return false;
    // If this path already holds an object, Create re-keys that one instead of making another. Its
    // points are read further down, through the handle.
    if (!cManager::Find(cObjectKey(key))) Create(0, cGUID(key, 0));
    cHandleT<ePath> handle;
    handle.Read(stream);
    if (ePath* path = handle.Get()) {
        m_path = handle;
        return path->Read(stream) && !stream.IsUnderflow();
    }
    // The points still have to be read past.
    ePath scratch(nullptr);
    scratch.Read(stream);
    return false;
}
