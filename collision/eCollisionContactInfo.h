// The answer of one pair test: up to 32 contacts, each with the identity of the
// features it came from so the physics can find it again next step, and the axis
// that proved a pair apart.
#pragma once
#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "collision/eScratchArray.h"
#include "math/mVec.h"

// Four words: A's feature, B's feature, the sub-shapes and the mesh tri lists.
struct eContactFeature {
    // Feature type in bits 12-15, the two indices in 6 bits each below it.
    static unsigned short Pack(int type, int index0, int index1) {
        return static_cast<unsigned short>((type << 12) | ((index0 & 63) << 6) | (index1 & 63));
    }

    // Packs the two features and clears the sub-object and mesh words.
    void Set(int typeA, int indexA0, int indexA1, int typeB, int indexB0, int indexB1) {
        featureA = Pack(typeA, indexA0, indexA1);
        featureB = Pack(typeB, indexB0, indexB1);
        subObject = 0;
        mesh = 0;
    }

    // The four words at once.
    bool operator==(const eContactFeature& o) const {
        uint64_t mine, theirs;
        std::memcpy(&mine, this, sizeof mine);
        std::memcpy(&theirs, &o, sizeof theirs);
        return mine == theirs;
    }

    unsigned short featureA;
    unsigned short featureB;
    unsigned short subObject;  // A's sub-shape in the high byte, B's in the low
    unsigned short mesh;       // A's tri list in the high byte, B's in the low
};
static_assert(sizeof(eContactFeature) == 8, "a feature is four words without padding");

struct eCollisionContact {
    // Unit, from the routine's first shape towards its second; the dispatch may turn it.
    mVec3 normal;
    // The deepest points of the routine's first and second shape, in world space.
    mVec3 pointA;
    mVec3 pointB;
    // normal . (pointA - pointB) when made: positive while the shapes interpenetrate.
    float depth;
    eContactFeature feature;
};

class eCollisionContactInfo {
public:
    static constexpr int kMaxContacts = 32;

    eCollisionContactInfo() : m_bHasSeperationAxis(false), m_bIntersectingNoContacts(false), m_nContacts(0) {}

    // A contact past the 32nd is dropped.
    void AddContact(const eCollisionContact& contact) {
        if (m_nContacts < kMaxContacts) ::new (&m_contacts[m_nContacts++]) eCollisionContact(contact);
    }
    // The next free place, counted as taken and left for the caller to fill; null
    // when all 32 are taken. Spares the routines a copy of each contact.
    eCollisionContact* NewContact() { return m_nContacts < kMaxContacts ? &m_contacts[m_nContacts++] : nullptr; }
    // Each of the other info's contacts in turn, as far as there is room.
    void AddContacts(const eCollisionContactInfo& other) {
        for (int i = 0; i < other.m_nContacts; ++i) AddContact(other.m_contacts[i]);
    }
    const eCollisionContact& GetContact(int i) const { return m_contacts[i]; }
    eCollisionContact& GetContact(int i) { return m_contacts[i]; }
    int GetNumContacts() const { return m_nContacts; }

    // Only the normals turn: points, depths and features keep the routine's order.
    // Each normal whole, its three signs turned and its fourth lane kept: stored at
    // once, it is at hand for the whole reads of the contact handling that follows.
    void NegateNormals() {
        const __m128 signs = _mm_castsi128_ps(_mm_setr_epi32(INT32_MIN, INT32_MIN, INT32_MIN, 0));
        for (int i = 0; i < m_nContacts; ++i) {
            float* n = &m_contacts[i].normal.x;
            _mm_store_ps(n, _mm_xor_ps(_mm_load_ps(n), signs));
        }
    }

    void SetSeperationAxis(const mVec3& axis) {
        m_seperationAxis = axis;
        m_seperationAxis.Normalize();
        m_bHasSeperationAxis = true;
    }
    bool HasSeperationAxis() const { return m_bHasSeperationAxis; }
    const mVec3& GetSeperationAxis() const { return m_seperationAxis; }

    // The leading bytes that hold everything set so far: the fields and the contacts
    // added. A copy of them into another info (memcpy) makes it this one.
    unsigned int GetUsedBytes() const {
        return static_cast<unsigned int>(reinterpret_cast<const char*>(&m_contacts[m_nContacts]) -
                                         reinterpret_cast<const char*>(this));
    }

    void SetIntersectingNoContacts(bool on) { m_bIntersectingNoContacts = on; }
    bool IsIntersectingNoContacts() const { return m_bIntersectingNoContacts; }

    // Each index keeps its low byte only.
    void SetSubObjectFeature(int a, int b) {
        for (int i = 0; i < m_nContacts; ++i) m_contacts[i].feature.subObject = PackPair(a, b);
    }
    void SetSubObjectFeatureA(int a) {
        for (int i = 0; i < m_nContacts; ++i) {
            unsigned short& w = m_contacts[i].feature.subObject;
            w = static_cast<unsigned short>(((a & 0xff) << 8) | (w & 0xff));
        }
    }
    void SetMeshIndex(int a, int b) {
        for (int i = 0; i < m_nContacts; ++i) m_contacts[i].feature.mesh = PackPair(a, b);
    }

private:
    static unsigned short PackPair(int a, int b) { return static_cast<unsigned short>((a << 8) | (b & 0xff)); }

    mVec3 m_seperationAxis;
    bool m_bHasSeperationAxis;
    bool m_bIntersectingNoContacts;
    int m_nContacts;
    // Left unset until a contact is added: an info is made on the stack for every
    // pair each step, and setting 32 contacts cost more than most tests.
    eScratchArray<eCollisionContact, kMaxContacts> m_contacts;
};
