// Surface properties, their pairs, the table with its lookups and the surface sets:
// registrations, stored forms, copies and reference visits.
#include "collision/eSurfaceProperty.h"

#include "core/cAlgorithm.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "math/mBlockForms.h"

// Bits 0x2 and 0x4 of the asset flags have no names of their own; they are kept as
// registered.
namespace {
constexpr unsigned int kSurfaceTableFlags = cType::kExternal | 0x2u;
constexpr unsigned int kSurfaceSetFlags = cType::kExternal | 0x4u;
}  // namespace

cDEFINE_TYPE(eSurfaceProperty, cNamed, 695, "Surface Property", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eSurfacePropertyPair, cBase, 0x46275ED8u, "Surface Property Pair", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eSurfacePropertyTable, cObject, 696, "Surface Property Table", "SurfaceProperties", "spt", 4,
             kSurfaceTableFlags);
cDEFINE_TYPE(eSurfacePropertySet, cObject, 0x5245EFE1u, "Surface Set", "SurfaceSets", "ss", 4, kSurfaceSetFlags);
// Both group types derive their flags from the type they manage, so a change to that type's flags
// carries over to its group.
cDEFINE_TYPE(eSurfacePropertyTableGroup, cGroup, 697, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eSurfacePropertyTable::Type()));
cDEFINE_TYPE(eSurfacePropertySetGroup, cGroup, 0x811B48D6u, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eSurfacePropertySet::Type()));

// --- eSurfaceProperty -----------------------------------------------------------------------

bool eSurfaceProperty::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 4);
    const unsigned int version = block.GetVersion();
    // A version out of range is turned away before the name is read. Either failure skips the
    // block, and the fields below keep their values.
    if (version < 1 || version > 4 || !cNamed::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_handle.Read(block);
    // Fields that an older record lacks keep what the object already holds. A version 2 record
    // read into a new property leaves its speed at 0, so that surface stands still.
    if (version >= 2) {
        block.Read(m_nValue);
        block.Read(m_nFlags);
    }
    if (version >= 3) m_defaultEnum.Read(block);
    if (version >= 4) {
        block.Read(m_fSpeed);
        block.Read(m_fHeading);
        block.Read(m_fPitch);
    }
    // Damage is asked for once, after all reads, so a false result can leave some fields already
    // overwritten.
    return !block.IsDamaged();
}

// The sub-handle is copied with the rest, so the copy answers to the same handle as its source. A
// source of another class changes nothing.
void eSurfaceProperty::AssignCopy(const cBase* source) {
    const eSurfaceProperty* other = dcast<const eSurfaceProperty*>(source);
    if (!other) return;
    cNamed::AssignCopy(source);
    m_nValue = other->m_nValue;
    m_nFlags = other->m_nFlags;
    m_fSpeed = other->m_fSpeed;
    m_fHeading = other->m_fHeading;
    m_fPitch = other->m_fPitch;
    m_handle = other->m_handle;
    m_defaultEnum = other->m_defaultEnum;
}

void eSurfaceProperty::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                       void* user, unsigned int options) {
    cNamed::VisitReferences(mask, from, callback, user, options);
    // The property passes itself on as the holder of this reference, not the object it was visited
    // from.
    cVisitReference(m_defaultEnum.GetHandle(), mask, this, callback, user, options);
}

void eSurfaceProperty::GetSurfaceVelocity(const mVec3& point, const mBasis& ownerBasis, mVec3* out) const {
    // A surface without speed needs no direction, so the trigonometry and the flags are passed
    // over.
    if (m_fSpeed == 0.0f) {
        out->Zero();
        return;
    }
    mVec3 v;
    // For a spinning surface the speed is an angular rate: the cross product grows with the
    // distance from the axis. With an axis of unit length, speed 2 and a point 3 units away from
    // it, the result has length 6.
    if (m_nFlags & kRotating) {
        mVec3 axis;
        axis.SetHP(m_fHeading, m_fPitch);
        // Only the axis is turned, not the point, so the point must already be given in the frame
        // the axis ends up in.
        if (m_nFlags & kVelocityInOwnerFrame) axis.Xform(axis, ownerBasis);
        v.Cross(axis, point);
    } else {
        // A sliding surface moves level: its pitch does not count.
        v.SetH(m_fHeading);
        if (m_nFlags & kVelocityInOwnerFrame) v.Xform(v, ownerBasis);
    }
    // Both cases meet here, the speed scaling either the sliding direction or the cross product.
    out->Scale(v, m_fSpeed);
}

// --- eSurfacePropertyPair -------------------------------------------------------------------

bool eSurfacePropertyPair::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2) {
        block.Skip();
        return false;
    }
    m_userEnum1.Read(block);
    m_userEnum2.Read(block);
    // The ids are kept as stored. GetPair asks with the smaller index first, so a pair of
    // properties 2 and 5 has to be stored as (2, 5) to be found.
    block.Read(m_id.first);
    block.Read(m_id.second);
    block.Read(m_fRestitution);
    block.Read(m_fFriction);
    block.Read(m_fRollingFriction);
    block.Read(m_fRollingFriction2);
    // A version 1 record leaves the colour as it was, which for a new pair is the default from the
    // class.
    if (version >= 2) block.Read(m_color);
    return !block.IsDamaged();
}

// Only the pair's own fields are copied, the ids among them, so a copy put in a table sorts to the
// same place as its source.
void eSurfacePropertyPair::AssignCopy(const cBase* source) {
    const eSurfacePropertyPair* other = dcast<const eSurfacePropertyPair*>(source);
    if (!other) return;
    m_userEnum1 = other->m_userEnum1;
    m_userEnum2 = other->m_userEnum2;
    m_id = other->m_id;
    m_fRestitution = other->m_fRestitution;
    m_fFriction = other->m_fFriction;
    m_fRollingFriction = other->m_fRollingFriction;
    m_fRollingFriction2 = other->m_fRollingFriction2;
    m_color = other->m_color;
}

void eSurfacePropertyPair::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                           void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_userEnum1.GetHandle(), mask, this, callback, user, options);
    cVisitReference(m_userEnum2.GetHandle(), mask, this, callback, user, options);
}

// --- eSurfacePropertyTable ------------------------------------------------------------------

eSurfacePropertyTable* eSurfacePropertyTable::s_pInstance = nullptr;

eSurfacePropertyTable::eSurfacePropertyTable(cBase* owner)
    : cObject(owner), m_properties(this), m_defaultPair(this), m_pairs(this) {
    // Later tables leave the instance alone, so a second table can be built and read without
    // changing which one answers pair lookups.
    if (!s_pInstance) s_pInstance = this;
    // The default pair is owned by the table and comes from the table's own memory pool.
    m_defaultPair = static_cast<eSurfacePropertyPair*>(eSurfacePropertyPair::New(cMemPool::GetPoolFromPtr(this), this));
}

eSurfacePropertyTable::~eSurfacePropertyTable() {
    // No other table still alive takes over. GetPairProperties gives null until another table is
    // constructed.
    if (s_pInstance == this) s_pInstance = nullptr;
}

eSurfacePropertyPair* eSurfacePropertyTable::GetPairProperties(const Pair& a, const Pair& b, cEnumeration::Pair* out1,
                                                               cEnumeration::Pair* out2) {
    const eSurfacePropertyTable* table = s_pInstance;
    if (!table) return nullptr;
    // Each handle is resolved by itself, while the pair is looked up in the instance table by
    // index alone.
    const eSurfaceProperty* pa = a.GetSubObject(0);
    const eSurfaceProperty* pb = b.GetSubObject(0);
    eSurfacePropertyPair* pair = nullptr;
    // Only the index bits of the sub-handles are used, since the handles have already been
    // resolved above.
    if (pa && pb)
        pair = table->GetPair(static_cast<int>(a.GetSubHandle().GetValue() & SubHandle::kIndexMask),
                              static_cast<int>(b.GetSubHandle().GetValue() & SubHandle::kIndexMask));
    if (!pair) pair = table->GetDefaultPair();
    if (out1) {
        // A pair's own enumerations stand for the two surfaces together, in the
        // pair's order whatever order the surfaces came in.
        if (pair && !pair->GetId().IsUnset() && (pair->GetUserEnum1().IsValid(0) || pair->GetUserEnum2().IsValid(0))) {
            *out1 = pair->GetUserEnum1();
            if (out2) *out2 = pair->GetUserEnum2();
        } else {
            *out1 = pa ? pa->GetDefaultEnum() : cEnumeration::Pair();
            if (out2) *out2 = pb ? pb->GetDefaultEnum() : cEnumeration::Pair();
        }
    }
    return pair;
}

eSurfacePropertyPair* eSurfacePropertyTable::GetPair(int i, int j) const {
    if (i < 0 || j < 0) return nullptr;
    // Pairs are stored once, smaller index first, so GetPair(7, 3) and GetPair(3, 7) both search
    // for (3, 7).
    if (j < i) cSwap(i, j);
    const int at = FindPair(i, j);
    return at >= 0 ? m_pairs.Get(at) : nullptr;
}

namespace {

// Builds the three-way answer of the binary search from the ids' less-than alone, so searching and
// sorting share one order. It reads the id of each pair it meets, so the array must have no empty
// places.
struct PairIdOrder {
    int Compare(const eSurfacePropertyPair::ePairId& key, const eSurfacePropertyPair* pair) const {
        const eSurfacePropertyPair::ePairId& id = pair->GetId();
        return key < id ? -1 : (id < key ? 1 : 0);
    }
};

}  // namespace

// Relies on the pairs being in ascending id order; in an unsorted array a pair that is present can
// be missed.
int eSurfacePropertyTable::FindPair(int i, int j) const {
    const int count = m_pairs.GetSize();
    // Leaving early also keeps the address of element 0 from being taken in an empty array.
    if (count <= 0) return -1;
    eSurfacePropertyPair::ePairId key;
    key.first = i;
    key.second = j;
    eSurfacePropertyPair* const* first = &m_pairs[0];
    eSurfacePropertyPair* const* found = cBinarySearch(key, first, count, PairIdOrder());
    return found ? static_cast<int>(found - first) : -1;
}

eSurfacePropertyTable::Pair eSurfacePropertyTable::Get(int index) const {
    const eSurfaceProperty* property = GetProperty(index);
    return Pair(this, property ? property->GetSubHandle() : SubHandle());
}

eSurfaceProperty* eSurfacePropertyTable::GetSubObject(SubHandle sub, int offset) const {
    // A null sub-handle names no place, so it is turned away before its index is used.
    if (offset < 0 || sub.IsNull()) return nullptr;
    const int index = sub.GetIndex();
    if (index + offset >= m_properties.GetSize()) return nullptr;
    const eSurfaceProperty* named = m_properties.Get(index);
    // Only the named property has to match the handle. With a handle for place 4 and offset 2,
    // place 4 is checked and place 6 is returned as it is, which may be null.
    if (!named || named->GetSubHandle() != sub) return nullptr;
    return m_properties.Get(index + offset);
}

eSurfacePropertyTable::Pair eSurfacePropertyTable::GetSubObjectHandle(SubHandle sub, int offset) const {
    const eSurfaceProperty* property = GetSubObject(sub, offset);
    // The result carries the sub-handle of the property reached, so with an offset above 0 it
    // differs from the one passed in.
    return Pair(this, property ? property->GetSubHandle() : SubHandle());
}

bool eSurfacePropertyTable::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    if (block.GetVersion() != 3 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_properties.Read(block);
    m_defaultPair.Read(block);
    // Without this, surfaces that have no pair of their own would get a null response.
    if (!m_defaultPair)
        m_defaultPair = static_cast<eSurfacePropertyPair*>(eSurfacePropertyPair::New(cMemPool::GetPoolFromPtr(this), this));
    // The pairs are taken in file order, which must be ascending for FindPair. The pass below runs
    // from the end so that a removal does not shift places still to be looked at.
    m_pairs.Read(block);
    // A record of another class leaves its place empty; an empty place would stop
    // every lookup that meets it, so it goes.
    for (int i = m_pairs.GetSize() - 1; i >= 0; --i)
        if (!m_pairs.Get(i)) m_pairs.RemoveAt(i);
    // The result is settled before Reset, which runs for a damaged block too.
    const bool ok = !block.IsDamaged();
    Reset(pool, false);
    return ok;
}

void eSurfacePropertyTable::Reset(cMemPool*, bool) {
    // Four properties with ten pairs go through the pass; equal counts do not.
    if (m_properties.GetSize() != m_pairs.GetSize()) OnEntrySet();
}

void eSurfacePropertyTable::OnEntrySet() {
    int unset = 0;
    for (int i = 0; i < m_properties.GetSize(); ++i) {
        eSurfaceProperty* property = m_properties.Get(i);
        if (!property) {
            // A property's index is its place, so a pair that names an empty place has nothing to
            // describe.
            for (int p = 0; p < m_pairs.GetSize(); ++p) {
                eSurfacePropertyPair* pair = m_pairs.Get(p);
                if (!pair) continue;
                if (pair->GetId().first != i && pair->GetId().second != i) continue;
                // An unset pair no longer matches any place, so one that names two empty places is
                // counted once.
                pair->SetId(eSurfacePropertyPair::ePairId::kUnset, eSurfacePropertyPair::ePairId::kUnset);
                ++unset;
            }
        } else if (property->GetSubHandle().IsNull()) {
            SubHandle handle;
            // The handle is made from the property's place, where GetSubObject will look for it.
            // Properties that already have a handle keep it, so references to them stay valid.
            handle.Create(i, false);
            property->SetSubHandle(handle);
        }
    }
    // With nothing unset the pairs are not sorted either; the order they came in stands.
    if (unset == 0) return;
    // Unset pairs sort last; the array ends before them.
    SortTable();
    // kUnset is the largest int, so the pairs just unset are at the end: of six pairs with two
    // unset, the first four stay.
    m_pairs.SetSize(m_pairs.GetSize() - unset);
}

namespace {

// In-place quicksort of pointers: median of three, the larger part stacked and the
// smaller one sorted first (so at most 30 pending ranges), and short ranges by
// repeatedly moving the largest element to their end. Not stable.
template <typename T, typename Less>
void SortPointers(T** items, int count, Less less) {
    constexpr int kShortRange = 8;
    constexpr int kMaxPending = 30;
    if (count < 2) return;
    int loStack[kMaxPending], hiStack[kMaxPending];
    int pending = 0;
    int lo = 0, hi = count - 1;
    for (;;) {
        const int size = hi - lo + 1;
        if (size <= kShortRange) {
            for (int end = hi; end > lo; --end) {
                int largest = lo;
                for (int k = lo + 1; k <= end; ++k)
                    if (less(items[largest], items[k])) largest = k;
                cSwap(items[largest], items[end]);
            }
        } else {
            int mid = lo + size / 2;
            // After these three exchanges the first element is not above the pivot and the last
            // not below it, so the scans can start one place inside each end.
            if (less(items[mid], items[lo])) cSwap(items[lo], items[mid]);
            if (less(items[hi], items[lo])) cSwap(items[lo], items[hi]);
            if (less(items[hi], items[mid])) cSwap(items[mid], items[hi]);
            int up = lo, down = hi;
            for (;;) {
                // up stops at an element above the pivot, down at one not above it.
                if (mid > up) {
                    // The pivot is followed by its place, not copied out. This scan halts on that
                    // place and the next one carries on past it.
                    do ++up;
                    while (up < mid && !less(items[mid], items[up]));
                }
                if (mid <= up) {
                    do ++up;
                    while (up <= hi && !less(items[mid], items[up]));
                }
                do --down;
                while (down > mid && less(items[mid], items[down]));
                // Once the scans have crossed, what lies before up is not above the pivot and what
                // lies after down is not below it.
                if (down < up) break;
                cSwap(items[up], items[down]);
                // The pivot moved with the exchange.
                if (mid == down) mid = up;
            }
            // Elements equal to the pivot next to it need no further sorting.
            ++down;
            if (mid < down) {
                // Equal elements are trimmed first from above the pivot down to it, then from
                // below it, so a run of equal keys is not sorted again.
                do --down;
                while (down > mid && !less(items[down], items[mid]) && !less(items[mid], items[down]));
            }
            if (mid >= down) {
                do --down;
                while (down > lo && !less(items[down], items[mid]) && !less(items[mid], items[down]));
            }
            // Now [lo, down] and [up, hi] are left; the larger waits.
            if (down - lo >= hi - up) {
                // A range of one element is already in order and is not stacked.
                if (lo < down && pending < kMaxPending) {
                    loStack[pending] = lo;
                    hiStack[pending++] = down;
                }
                // The smaller part is taken up at once. If it has no more than one element,
                // control falls through to the next waiting range.
                if (up < hi) {
                    lo = up;
                    continue;
                }
            } else {
                if (up < hi && pending < kMaxPending) {
                    loStack[pending] = up;
                    hiStack[pending++] = hi;
                }
                if (lo < down) {
                    hi = down;
                    continue;
                }
            }
        }
        if (pending == 0) return;
        --pending;
        lo = loStack[pending];
        hi = hiStack[pending];
    }
}

}  // namespace

void eSurfacePropertyTable::SortTable() {
    // Also keeps element 0 from being addressed in an empty array.
    if (m_pairs.GetSize() < 2) return;
    // The array's places are sorted as plain pointers, so pairs change places but are not copied.
    // The order reads both ids, so no place may be empty.
    SortPointers(reinterpret_cast<eSurfacePropertyPair**>(&m_pairs[0]), m_pairs.GetSize(), eSurfacePropertyPairSort());
}

void eSurfacePropertyTable::AssignCopy(const cBase* source) {
    const eSurfacePropertyTable* other = dcast<const eSurfacePropertyTable*>(source);
    // Copying a table onto itself is stopped before its arrays are assigned to themselves. The
    // instance pointer is not touched by a copy.
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_properties = other->m_properties;
    m_defaultPair = other->m_defaultPair;
    m_pairs = other->m_pairs;
}

void eSurfacePropertyTable::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                            void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    // Properties, pairs and the default pair are reported in turn, each with this table as the
    // holder.
    for (int i = 0; i < m_properties.GetSize(); ++i)
        cVisitReference(m_properties.Get(i), mask, this, callback, user, options);
    for (int i = 0; i < m_pairs.GetSize(); ++i) cVisitReference(m_pairs.Get(i), mask, this, callback, user, options);
    cVisitReference(m_defaultPair.Get(), mask, this, callback, user, options);
}

// --- eSurfacePropertySet --------------------------------------------------------------------

bool eSurfacePropertySet::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // The whole array is read in one call, and an entry's place in it is the surface index that
    // Get takes.
    block.Read(m_surfaces);
    return !block.IsDamaged();
}

void eSurfacePropertySet::AssignCopy(const cBase* source) {
    const eSurfacePropertySet* other = dcast<const eSurfacePropertySet*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_surfaces = other->m_surfaces;
}

void eSurfacePropertySet::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                          void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    // What is reported is the table each entry names, not the property inside it. A table named by
    // several entries is passed on once for each.
    for (int i = 0; i < m_surfaces.GetSize(); ++i)
        cVisitReference(m_surfaces[i].GetHandle(), mask, this, callback, user, options);
}
