// Surface properties: what a surface is like to touch (soft, moving, described by a
// game enumeration), the table holding every kind of surface with the contact
// response of each pair of kinds, and the surface sets that models pick from.
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "core/cEnumeration.h"
#include "core/cGroup.h"
#include "core/cNamed.h"
#include "core/cObject.h"
#include "core/cSubHandle.h"
#include "math/eColor.h"
#include "math/mBasis.h"
#include "math/mVec.h"

class eSurfacePropertyTable;

class eSurfaceProperty : public cNamed {
    cDECLARE_TYPE(eSurfaceProperty)

    using SubHandle = cSubHandleT<eSurfaceProperty>;

    enum eFlags : unsigned int {
        kSoft = 0x1,
        kVelocityInOwnerFrame = 0x2,  // the velocity turns with the surface's owner
        kRotating = 0x4,              // the surface spins about its heading-pitch axis
    };

    explicit eSurfaceProperty(cBase* owner) : cNamed(owner) {}

    // Versions 1 to 4: the name block, the own sub-handle; from 2 the int value and
    // the flags; from 3 the default enumeration; from 4 speed, heading and pitch.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    // The name, then the enumeration of the default entry.
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    bool GetSurfaceFlag(int mask) const { return (m_nFlags & static_cast<unsigned int>(mask)) != 0; }
    cEnumeration::Pair GetDefaultEnum() const { return m_defaultEnum; }
    // The velocity of the surface at a point given relative to its owner, whose
    // basis turns it when the velocity is in the owner's frame.
    void GetSurfaceVelocity(const mVec3& point, const mBasis& ownerBasis, mVec3* out) const;

    SubHandle GetSubHandle() const { return m_handle; }
    void SetSubHandle(SubHandle handle) { m_handle = handle; }
    unsigned int GetFlags() const { return m_nFlags; }
    void SetFlags(unsigned int flags) { m_nFlags = flags; }
    int GetValue() const { return m_nValue; }
    float GetSpeed() const { return m_fSpeed; }
    float GetHeading() const { return m_fHeading; }
    float GetPitch() const { return m_fPitch; }
    void SetVelocity(float speed, float heading, float pitch) {
        m_fSpeed = speed;
        m_fHeading = heading;
        m_fPitch = pitch;
    }
    void SetDefaultEnum(const cEnumeration::Pair& entry) { m_defaultEnum = entry; }

private:
    int m_nValue = -1;  // carried for the game, not read by collision
    unsigned int m_nFlags = 0;
    float m_fSpeed = 0.0f;
    float m_fHeading = 0.0f;  // degrees
    float m_fPitch = 0.0f;    // degrees
    SubHandle m_handle;
    cEnumeration::Pair m_defaultEnum;
};

class eSurfacePropertyPair : public cBase {
    cDECLARE_TYPE(eSurfacePropertyPair)

    // The two property indices; both kUnset mark a pair that names nothing.
    struct ePairId {
        static constexpr int kUnset = 0x7FFFFFFF;
        int first = kUnset;
        int second = kUnset;
        bool operator<(const ePairId& o) const { return first != o.first ? first < o.first : second < o.second; }
        bool IsUnset() const { return first == kUnset && second == kUnset; }
    };

    explicit eSurfacePropertyPair(cBase* owner) : cBase(owner) {}

    // Versions 1 and 2: both enumerations, the ids, restitution, friction, the two
    // rolling-friction values; from 2 the colour.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    cEnumeration::Pair GetUserEnum1() const { return m_userEnum1; }
    cEnumeration::Pair GetUserEnum2() const { return m_userEnum2; }
    const ePairId& GetId() const { return m_id; }
    void SetId(int first, int second) {
        m_id.first = first;
        m_id.second = second;
    }
    float GetRestitution() const { return m_fRestitution; }
    float GetFriction() const { return m_fFriction; }
    float GetRollingFriction() const { return m_fRollingFriction; }
    float GetRollingFriction2() const { return m_fRollingFriction2; }
    // The second rolling-friction value, which the contact handling reads as the
    // smallest patch radius of a contact.
    float GetMinimumContactRadius() const { return m_fRollingFriction2; }
    const eColor& GetColor() const { return m_color; }

private:
    cEnumeration::Pair m_userEnum1;
    cEnumeration::Pair m_userEnum2;
    ePairId m_id;
    float m_fRestitution = 0.3f;
    float m_fFriction = 0.5f;  // friction rows only when positive
    float m_fRollingFriction = 0.001f;
    float m_fRollingFriction2 = 0.01f;
    eColor m_color{128, 255, 128, 128};  // alpha, red, green, blue
};

// Orders pair pointers by their ids.
struct eSurfacePropertyPairSort {
    bool operator()(const eSurfacePropertyPair* a, const eSurfacePropertyPair* b) const {
        return a->GetId() < b->GetId();
    }
};

class eSurfacePropertyTable : public cObject {
    cDECLARE_TYPE(eSurfacePropertyTable)

    using SubHandle = cSubHandleT<eSurfaceProperty>;
    using Pair = cHandlePairT<eSurfacePropertyTable, cSubHandleT<eSurfaceProperty>>;

    // The first table made serves every pair lookup until it is destroyed.
    static eSurfacePropertyTable* s_pInstance;

    // Becomes the instance when there is none; makes its default pair.
    explicit eSurfacePropertyTable(cBase* owner);
    // Gives up the instance when it holds it.
    ~eSurfacePropertyTable() override;

    // The response of two touching surfaces, from the instance table: the pair of
    // their two properties, or the default pair when either does not resolve or the
    // two have no pair of their own. The outputs (both or neither, by the first)
    // get the pair's enumerations when it has any, else each surface's default
    // enumeration in argument order. Null, outputs untouched, without an instance.
    static eSurfacePropertyPair* GetPairProperties(const Pair& a, const Pair& b, cEnumeration::Pair* out1,
                                                   cEnumeration::Pair* out2);

    // The pair of two property indices in either order, or null.
    eSurfacePropertyPair* GetPair(int i, int j) const;
    // Binary search for the pair stored as (i, j) exactly; its position or -1.
    int FindPair(int i, int j) const;

    // (this table, property i's own sub-handle); a null sub-handle for an index out
    // of the array or an empty place.
    Pair Get(int index) const;
    // The property `offset` places after the one the sub-handle names, provided that
    // one exists and carries exactly this sub-handle (so a stale salt gives null).
    eSurfaceProperty* GetSubObject(SubHandle sub, int offset) const;
    bool IsValid(SubHandle sub, int offset) const { return GetSubObject(sub, offset) != nullptr; }
    // The same test; the pair naming that property, or (this table, null).
    Pair GetSubObjectHandle(SubHandle sub, int offset) const;

    // Version 3: the object block, the properties, the default pair (made when the
    // file has none), the pairs; then Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    // OnEntrySet, but only when the property and pair counts differ.
    void Reset(cMemPool* pool, bool) override;
    // Pairs naming an empty place are unset and removed; properties without a
    // sub-handle get one with a random salt.
    void OnEntrySet();
    // Sorts the pairs by their ids (unset pairs last).
    void SortTable();
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    int GetNumProperties() const { return m_properties.GetSize(); }
    eSurfaceProperty* GetProperty(int i) const {
        return i >= 0 && i < m_properties.GetSize() ? m_properties.Get(i) : nullptr;
    }
    int GetNumPairs() const { return m_pairs.GetSize(); }
    eSurfacePropertyPair* GetPairAt(int i) const { return i >= 0 && i < m_pairs.GetSize() ? m_pairs.Get(i) : nullptr; }
    eSurfacePropertyPair* GetDefaultPair() const { return m_defaultPair.Get(); }

private:
    cBaseArrayT<eSurfaceProperty> m_properties;  // a property's index is its place
    cBasePtrT<eSurfacePropertyPair> m_defaultPair;
    cBaseArrayT<eSurfacePropertyPair> m_pairs;  // ascending ids
};

class eSurfacePropertySet : public cObject {
    cDECLARE_TYPE(eSurfacePropertySet)

    explicit eSurfacePropertySet(cBase* owner) : cObject(owner) {}

    // Version 1: the object block, an s32 count and that many surface pairs.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    // The object part, then the table of every pair.
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    int GetSize() const { return m_surfaces.GetSize(); }
    // Entry i; an empty pair outside the set.
    eSurfacePropertyTable::Pair Get(int i) const {
        return i >= 0 && i < m_surfaces.GetSize() ? m_surfaces[i] : eSurfacePropertyTable::Pair();
    }
    cArray<eSurfacePropertyTable::Pair>& GetSurfaces() { return m_surfaces; }

private:
    cArray<eSurfacePropertyTable::Pair> m_surfaces;  // by surface index
};

class eSurfacePropertyTableGroup : public cGroupT<eSurfacePropertyTable> {
    cDECLARE_TYPE(eSurfacePropertyTableGroup)

    explicit eSurfacePropertyTableGroup(cBase* owner) : cGroupT<eSurfacePropertyTable>(owner) {}
    static bool IsManagedTypeExternalStatic() { return eSurfacePropertyTable::Type()->IsExternal(); }
    static bool CanManagedTypeAutoCreateGroup() { return eSurfacePropertyTable::Type()->CanAutoCreateGroup(); }
};

class eSurfacePropertySetGroup : public cGroupT<eSurfacePropertySet> {
    cDECLARE_TYPE(eSurfacePropertySetGroup)

    explicit eSurfacePropertySetGroup(cBase* owner) : cGroupT<eSurfacePropertySet>(owner) {}
    static bool IsManagedTypeExternalStatic() { return eSurfacePropertySet::Type()->IsExternal(); }
    static bool CanManagedTypeAutoCreateGroup() { return eSurfacePropertySet::Type()->CanAutoCreateGroup(); }
};
