// Geoms: anything placed in a world and drawn. Every geom keeps two copies of its
// state: the update state, which game logic writes during the update, and the draw
// state, which culling and drawing read. Changes link the geom into its world's
// state-changed ring (and, for transforms, the needs-update ring); the world's
// copy step brings the draw state up to date after the update.
#pragma once
#include <cstdint>

#include "core/cBase.h"
#include "core/cHandle.h"
#include "core/cMemPool.h"
#include "core/cRing.h"
#include "core/cSubHandle.h"
#include "core/cTimeValue.h"
#include "math/mOCS.h"
#include "math/mSphere.h"
#include "render/eDrawContext.h"

class eCamera;
class eCollisionInfo;
class eCollisionMask;
class eContactCollector;
class eGeomTemplate;
class eModelIkState;
class ePortal;
class eRoom;
class eSurfaceProperty;
class eSurfacePropertyTable;
class eWorld;
struct eViewport;
struct mBox;
struct mCollideHit;
struct mCollideInfo;
struct mFrustum;
struct mRay;

// A surface named by its table and the property's sub-handle.
using eSurfacePropertyHandle = cHandlePairT<eSurfacePropertyTable, cSubHandleT<eSurfaceProperty>>;

class eGeom : public cBase {
    cDECLARE_TYPE(eGeom)

    // Geom flags (16 bits).
    enum eGeomFlags : unsigned int {
        kActive = 0x0001,           // filed in the world, can be drawn
        kNoRoomLookup = 0x0002,     // never filed into rooms by position
        kDirty = 0x0004,            // the transform must be recomputed; on the needs-update ring
        kStaticModelMark = 0x0008,
        kScaleZ = 0x0020,
        kScaleY = 0x0040,
        kScaleX = 0x0080,
        kScaleAxes = 0x00E0,
        kForgetPlacement = 0x0200,  // the next copy empties the placement sphere
        kReplace = 0x0400,          // the next copy takes it out of its room and adds it again
        kLeaving = 0x0800,          // the next copy removes it from the world
        kStatic = 0x1000,
        kDynamic = 0x2000,
        kNotPlaced = 0x4000,        // the world never files it (a room's own geometry)
        kNoOcclusionTest = 0x8000,
        kInitialFlags = 0x00E4,     // scaled on all three axes, transform dirty
    };

    // The smallest scale a geom takes.
    static constexpr float kMinScale = 0.00001f;

    // What culling and drawing read.
    struct eGeomDrawState {
        mOCS localToWorld;
        mSphere worldVisSphere;
        mSphere placement;  // where the world filed the geom; empty when not filed
        int flatCullSlot;   // -1: none
        float scale;
        uint16_t geomFlags;
        uint16_t cullFlags;
        eGeom* worldPrev;   // the world's ring of geoms outside rooms
        eGeom* worldNext;
        eRoom* room;
        void* roomList;
        unsigned int lastCullId;

        float GetVisRadius() const { return worldVisSphere.radius; }
        void GetScale(mVec3* out) const;
    };

    explicit eGeom(cBase* owner);
    // A geom still in a world leaves it at once.
    ~eGeom() override;
    // Every field of both states, links, world, room and template included.
    eGeom& operator=(const eGeom& source);

    static void* operator new(std::size_t size, cMemPool* pool, const char* file, int line) {
        return cMemPool::AllocFrom(pool, static_cast<unsigned int>(size), alignof(eGeom), file, line);
    }
    static void* operator new(std::size_t, void* where) noexcept { return where; }

    // The block of version 1, which holds nothing.
    bool Read(cFile& file, cMemPool* pool) override;

    // --- The geom's virtual interface, in slot order ---
    virtual void SetGeomFlagsOnOff(unsigned int on, unsigned int off);
    virtual void GetOccluderVolume(int index, mBox* box) const;
    virtual bool CastRay(const eCollisionInfo& info, const mRay& ray, mCollideHit* hit) const;
    virtual bool CastSphere(const eCollisionInfo& info, const mRay& ray, float radius, mCollideHit* hit) const;
    virtual bool GetSweptContacts(const eCollisionInfo& info, int count, const mSphere* spheres,
                                  const mCollideInfo* sweeps, eContactCollector* collector) const;
    // Adds the geom's draw infos: cull id, viewport, cull frustum, the planes still to
    // test (0x40 none tested, 0x7F all passed) and the occlusion answer (2: no test).
    virtual void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
                      const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) const = 0;
    virtual void SubCull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, int user2,
                         const eViewport& viewport, const mFrustum& frustum, unsigned int user) const;
    virtual void PreDraw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info) const;
    virtual void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                      const eDrawContext::eState& state) const = 0;
    // The surface and collision mask of a surface index; none here.
    virtual eSurfacePropertyHandle GetSurfaceProperty(int surface) const;
    virtual cHandleT<eCollisionMask> GetCollisionMask(int surface) const;
    virtual bool ClipPortal(const ePortal* portal) const;
    virtual void CopyUpdateToDrawState();
    virtual void GetLocalAABB(mBox* box) const;
    virtual float GetFarLOD() const;
    virtual bool UseAABBOcclusionTest() const;
    virtual void ApplyLocalToWorld(const mOCS& localToWorld);
    virtual void UpdateLocalToWorld();
    virtual void OnAddedToWorld();
    virtual void OnRemovedFromWorld();
    virtual void OnAddedToRoom(bool);
    // Whether the geom has collider bodies that contacts and IK targets move with (a
    // dynamic model's); if so, out is collider i's frame. Here: false, out untouched.
    virtual bool GetColliderToWorld(int i, mOCS* out) const;

    // --- Update state ---
    // The update transform, brought up to date first when it is dirty. Inline: the
    // collision walks ask it of every geom they meet.
    const mOCS& GetLocalToWorld() const {
        if (m_nGeomFlags & kDirty) const_cast<eGeom*>(this)->UpdateLocalToWorld();
        return m_localToWorld;
    }
    eRoom* GetPrimaryRoom() const;
    // Nothing when equal to the update transform in all four rows.
    void SetLocalToWorld(const mOCS& localToWorld);
    eGeomTemplate* GetTemplate() const { return m_pTemplate; }
    void SetTemplate(eGeomTemplate* tmpl) { m_pTemplate = tmpl; }
    // Deactivated and copied around the change; reset when asked.
    void SetTemplate(cHandleT<eGeomTemplate> tmpl, bool reset);
    eWorld* GetWorld() const { return m_pWorld; }
    unsigned int GetGeomFlags() const { return m_nGeomFlags; }
    unsigned int GetCullFlags() const { return m_nCullFlags; }
    void SetCullFlags(unsigned int flags) { m_nCullFlags = static_cast<uint16_t>(flags); }
    bool IsActive() const { return (m_nGeomFlags & kActive) != 0; }
    float GetScale() const { return m_fScale; }
    void GetScale(mVec3* out) const;
    // Raises the scale to at least 0.00001; the axis bits are replaced.
    void SetScale(float scale, unsigned int axes);
    const mSphere& GetVisVolume() const { return m_localVisSphere; }
    float GetVisRadius() const { return m_localVisSphere.radius * m_fScale; }
    void SetVisVolume(const mSphere& sphere);
    void SetVisVolume(const mVec3& centre, float radius) { SetVisVolume(mSphere(centre, radius)); }
    mSphere GetWorldVisVolume() const;
    const mSphere& GetCollisionVolume() const { return m_collisionSphere; }
    void SetCollisionVolume(const mSphere& sphere) { m_collisionSphere = sphere; }
    void SetPrimaryRoom(eRoom* room);

    // --- World membership and rings ---
    void AddToWorld(eWorld* world);
    // Leaves at the next copy to draw state.
    void RemoveFromWorld();
    void AddToStateChangedList();
    void RemoveFromStateChangedList();
    void AddToNeedsUpdateList();
    void RemoveFromNeedsUpdateList();
    bool IsOnStateChangedList() const { return m_pStateChangedPrev && m_pStateChangedNext; }
    bool IsOnNeedsUpdateList() const { return m_pNeedsUpdatePrev && m_pNeedsUpdateNext; }
    eGeom* GetNextStateChanged() const { return m_pStateChangedNext; }
    eGeom* GetNextNeedsUpdate() const { return m_pNeedsUpdateNext; }

    // --- Draw state ---
    const eGeomDrawState& GetDrawState() const { return m_drawState; }
    eGeomDrawState& GetDrawState() { return m_drawState; }
    bool IsInWorldRing() const { return m_drawState.worldPrev && m_drawState.worldNext; }

    // The engine module "eGeom": "Geom Manager" gets its memory once.
    static bool Initialize();
    static void Uninitialize();
    static cDynamicMemPool s_geomMgrPool;

protected:
    eGeomDrawState m_drawState;

    // The update state.
    mOCS m_localToWorld;
    mSphere m_localVisSphere;
    float m_fScale = 1.0f;
    uint16_t m_nGeomFlags = kInitialFlags;
    uint16_t m_nCullFlags = 0;
    eRoom* m_pPrimaryRoom = nullptr;
    eGeom* m_pStateChangedPrev = nullptr;
    eGeom* m_pStateChangedNext = nullptr;
    eGeom* m_pNeedsUpdatePrev = nullptr;
    eGeom* m_pNeedsUpdateNext = nullptr;
    eGeomTemplate* m_pTemplate = nullptr;
    eWorld* m_pWorld = nullptr;
    mSphere m_collisionSphere;

private:
    friend class eWorld;

    // The links of the three rings a geom can be on.
    static cRingLinks<eGeom> StateChangedLinks(eGeom* g);
    static cRingLinks<eGeom> NeedsUpdateLinks(eGeom* g);
    static cRingLinks<eGeom> WorldLinks(eGeom* g);
};

// Static geometry that never moves.
class eStaticGeom : public eGeom {
    cDECLARE_TYPE(eStaticGeom)

    explicit eStaticGeom(cBase* owner);
    ~eStaticGeom() override;
    // A block of version 1 around the eGeom block.
    bool Read(cFile& file, cMemPool* pool) override;
};

// A geom that moves, hangs in a hierarchy, fades and blends material variables.
class eDynamicGeom : public eGeom {
    cDECLARE_TYPE(eDynamicGeom)

    // Update flags: pending work for Update (other bits belong to derived kinds).
    enum eUpdateFlags : unsigned int {
        kUpdateLocalToParent = 0x1,
        kUpdateOpacity = 0x8,
        kUpdateMaterialVariables = 0x10,
        kUpdateAll = 0x1F,
    };
    // Dynamic geom flags.
    enum eDynamicFlags : unsigned int {
        kPositionOnly = 0x4,  // the parent's orientation is ignored
        kIndependent = 0x8,   // activation and material variables are not inherited
    };
    static constexpr int kNumMaterialVariables = 4;

    using eUpdateNeededFn = void (*)(eDynamicGeom* geom);

    explicit eDynamicGeom(cBase* owner);
    // Leaves its parent, lets its children go and releases the IK states aiming at it.
    ~eDynamicGeom() override;
    eDynamicGeom& operator=(const eDynamicGeom& source);

    bool Read(cFile& file, cMemPool* pool) override;
    // Every update is pending again.
    void Reset(cMemPool* pool, bool) override;
    void SetGeomFlagsOnOff(unsigned int on, unsigned int off) override;
    void CopyUpdateToDrawState() override;
    void ApplyLocalToWorld(const mOCS& localToWorld) override;
    void UpdateLocalToWorld() override;

    // --- Added virtual interface, in slot order ---
    // Every override calls this body, which does the pending fades and blends.
    virtual void Update(cTimeValue time, cTimeValue dt) = 0;
    virtual void SetLocalToParent(const mOCS& localToParent);
    virtual int GetSubObjectIndex(const cName& name, int) const;
    virtual void GetSubObjectToWorld(int index, mOCS* out) const;

    // --- Hierarchy ---
    void AddChild(eDynamicGeom* child, int nodeIndex);
    // Keeps the world transform; a later move of the old parent leaves it.
    void Detach();
    void DetachChildren();
    eDynamicGeom* GetParent() const { return m_pParent; }
    eDynamicGeom* GetFirstChild() const { return m_pFirstChild; }
    // The next child of the parent's ring; null after the last.
    eDynamicGeom* GetNextSibling() const;
    int GetParentNodeIndex() const { return m_nParentNodeIndex; }
    eDynamicGeom* GetRoot() const;
    bool HasParent(const eDynamicGeom* ancestor) const;
    const mOCS& GetLocalToParent() const { return m_localToParent; }
    void UpdateLocalToWorldRecurse();
    void UpdateChildGeomFlags(eDynamicGeom* child, unsigned int on, unsigned int off);

    // --- Opacity and material variables ---
    void SetOpacity(float opacity);
    float GetOpacity() const { return m_fOpacity; }
    float GetCombinedOpacity() const { return m_fCombinedOpacity; }
    float GetDrawOpacity() const { return m_fDrawOpacity; }
    // Drawing on another's behalf (a widget showing the geom) lends its opacity.
    void SetDrawOpacity(float opacity) { m_fDrawOpacity = opacity; }
    void SetMaterialVariable(int index, float value, cTimeValue time);
    const mVec4& GetMaterialVariables() const { return m_materialVariables; }
    const mVec4& GetDrawMaterialVariables() const { return m_drawMaterialVariables; }
    const mVec4& GetMaterialVariableTargets() const { return m_materialVariableTargets; }
    cTimeValue GetMaterialVariableTime(int i) const { return m_materialVariableTimes[i]; }
    // Current values, targets and blend times at once, as a restored state brings them.
    void SetMaterialVariableState(const mVec4& current, const mVec4& targets, const cTimeValue* times) {
        m_materialVariables = current;
        m_materialVariableTargets = targets;
        for (int i = 0; i < kNumMaterialVariables; ++i) m_materialVariableTimes[i] = times[i];
    }
    void SetDynamicGeomFlagsOnOff(unsigned int on, unsigned int off) {
        m_nDynamicFlags = static_cast<uint16_t>((m_nDynamicFlags | on) & ~off);
    }
    unsigned int GetDynamicGeomFlags() const { return m_nDynamicFlags; }

    // --- Update flags ---
    void DirtyUpdateFlag(unsigned int bits);
    void DirtyChildrenUpdateFlag(unsigned int bits);
    bool NeedsUpdate() const { return m_nUpdateFlags != 0; }
    unsigned int GetUpdateFlags() const { return m_nUpdateFlags; }
    // The owner learns that updates are pending again; called at once when they are.
    void SetUpdateNeededNotification(eUpdateNeededFn notification);

    // --- IK states aiming at this geom ---
    void AddIkTargetState(eModelIkState* state);
    void RemoveIkTargetState(eModelIkState* state);
    // Every state loses its target and is marked as having lost it.
    void InvalidateIkTargetStates();
    eModelIkState* GetFirstIkTargetState() const { return m_pFirstIkTargetState; }

protected:
    // Sets update bits without telling the owner (construction).
    void AddUpdateFlagsQuietly(unsigned int bits) { m_nUpdateFlags |= bits; }

private:
    static cRingLinks<eDynamicGeom> SiblingLinks(eDynamicGeom* g);
    static cRingLinks<eModelIkState> IkStateLinks(eModelIkState* s);
    // The parent's frame for the child: its sub-object at the node, with the
    // identity basis when only the position follows.
    void GetParentFrame(mOCS* out) const;
    // This geom and every descendant.
    void DirtyUpdateFlagRecurse(unsigned int bits) {
        DirtyUpdateFlag(bits);
        DirtyChildrenUpdateFlag(bits);
    }

    mVec4 m_drawMaterialVariables;
    float m_fDrawOpacity = 1.0f;
    mVec4 m_materialVariables;
    mVec4 m_materialVariableTargets;
    cTimeValue m_materialVariableTimes[kNumMaterialVariables];
    float m_fOpacity = 1.0f;
    float m_fCombinedOpacity = 1.0f;
    eUpdateNeededFn m_pUpdateNeeded = nullptr;
    mOCS m_localToParent;
    int16_t m_nParentNodeIndex = -1;
    uint16_t m_nDynamicFlags = 0;
    unsigned int m_nUpdateFlags = kUpdateAll;
    eDynamicGeom* m_pParent = nullptr;
    eDynamicGeom* m_pFirstChild = nullptr;
    eDynamicGeom* m_pSiblingPrev = nullptr;
    eDynamicGeom* m_pSiblingNext = nullptr;
    eModelIkState* m_pFirstIkTargetState = nullptr;
};
