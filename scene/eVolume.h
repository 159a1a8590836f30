// Query volumes: spheres, boxes and rectangles placed in the world or its rooms,
// which moving objects ask about (did I enter, leave or stay in it?). A trigger
// embeds one.
#pragma once
#include "core/cBase.h"
#include "core/cRing.h"
#include "math/mOCS.h"
#include "math/mRay.h"
#include "math/mSphere.h"
#include "math/mVec.h"

class eRoom;
class eVolume;
class eWorld;

// One moving object's question to the world: filled by the caller, extended by
// eWorld::QueryVolumes.
struct eVolumeQuery {
    // Options.
    enum : unsigned int {
        kContainedEnters = 1,  // a volume holding both points is also reported as entered
        kContainedLeaves = 2,  // such a volume is reported as left instead of inside
    };
    static constexpr int kMaxVolumes = 32;

    // The motion from oldPoint to newPoint, with its sphere and segment.
    void Set(const mVec3& from, const mVec3& to, unsigned int opts, unsigned int mask);
    // An append to a full list is dropped.
    static void Append(eVolume** list, int* count, eVolume* volume);

    mVec3 oldPoint;
    mVec3 newPoint;
    unsigned int options = 0;
    unsigned int volumeMask = 0;
    mSphere sphere;  // around the midpoint, half the distance as radius
    mRay segment;    // from the old point to the new point
    mOCS transform;  // not read by the query
    int numEntered = 0;
    int numInside = 0;
    int numLeft = 0;
    eVolume* entered[kMaxVolumes] = {};
    eVolume* inside[kMaxVolumes] = {};
    eVolume* left[kMaxVolumes] = {};
    eVolume* single = nullptr;  // when set, only this volume is tested
};

class eVolume : public cBase {
    cDECLARE_TYPE(eVolume)

    enum eKind : int { kSphere = 0, kBox = 1, kRectangle = 2 };
    enum eFlags : unsigned int { kActive = 0x1 };

    explicit eVolume(cBase* owner);
    // Leaves its room, or else its world.
    ~eVolume() override;

    // Version 1 only: kind, radius, size and frame.
    bool Read(cFile& file, cMemPool* pool) override;
    // Every field, the run-time links included.
    void AssignCopy(const cBase* source) override;

    // Stores the frame and has the world file the volume again.
    void SetLocalToWorld(const mOCS& frame);
    void UpdateLocalToWorld();
    // Switching the active flag on files the volume at its frame; off takes it out
    // of its room or world.
    void SetVolumeFlagsOnOff(unsigned int on, unsigned int off);
    unsigned int GetVolumeFlags() const { return m_nFlags; }
    // Only queries whose mask shares a bit with the low byte of mask see the
    // volume, and with an object only those made for it.
    void SetFilter(unsigned int mask, const cBase* object);
    void GetWorldVolume(mSphere* out) const;

    // Tests the volume against the query, once per query id.
    void QueryVolume(unsigned int id, eVolumeQuery* query, const cBase* querier);
    // Classifies the motion against the volume into the query's lists.
    void QueryVolumeType(eVolumeQuery* query);

    int GetKind() const { return m_nKind; }
    void SetKind(int kind) { m_nKind = kind; }
    float GetRadius() const { return m_fRadius; }
    void SetRadius(float radius) { m_fRadius = radius; }
    const mVec3& GetSize() const { return m_size; }
    void SetSize(const mVec3& size) { m_size = size; }
    const mOCS& GetLocalToWorld() const { return m_localToWorld; }
    eWorld* GetWorld() const { return m_pWorld; }
    void SetWorld(eWorld* world) { m_pWorld = world; }
    eRoom* GetRoom() const { return m_pRoom; }
    void SetRoom(eRoom* room) { m_pRoom = room; }
    unsigned int GetFilterMask() const { return m_nFilterMask; }
    const cBase* GetFilterObject() const { return m_pFilterObject; }
    unsigned int GetLastQueryId() const { return m_nLastQueryId; }
    bool IsInWorldRing() const { return m_pWorldPrev && m_pWorldNext; }
    void*& RoomList() { return m_pRoomList; }

private:
    friend class eWorld;

    static cRingLinks<eVolume> WorldLinks(eVolume* v) { return {v->m_pWorldPrev, v->m_pWorldNext}; }
    // The point test of the sphere and box kinds.
    bool ContainsPoint(const mVec3& p) const;

    int m_nKind = kRectangle;
    float m_fRadius = 0.7071f;
    mVec3 m_size;
    eWorld* m_pWorld = nullptr;
    eRoom* m_pRoom = nullptr;
    mOCS m_localToWorld;
    const cBase* m_pFilterObject = nullptr;
    unsigned char m_nFlags = 0;
    unsigned char m_nFilterMask = 0;
    eVolume* m_pWorldPrev = nullptr;
    eVolume* m_pWorldNext = nullptr;
    void* m_pRoomList = nullptr;
    unsigned int m_nLastQueryId = 0;
};
