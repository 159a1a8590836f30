// Enumerations, their entries and their group: lookups, validity, entries made at run
// time and the replication flags, and the stored forms.
#include "core/cEnumeration.h"

#include <cstdio>
#include <cstring>

#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"

// Answers questions about enumerations whose values are either entry objects in an array or plain
// numbers below a count. Lookups and run-time creation first call GetAnswering, which follows the
// referral chain, and then work on that enumeration's flags and entries. Pairs handed back still
// name the enumeration that was asked. Read restores the stored form and ends with Reset, which
// derives the replication flag from the entries just read.
cDEFINE_TYPE(cEnumerationEntry, cNamed, 170, "Enumeration Entry", nullptr, nullptr, 4, 0);
// 0x4 is registered with the type and kept as given; the core does not read it.
cDEFINE_TYPE(cEnumeration, cObject, 171, "Enumeration", "Enumerations", "enu", 4, cType::kExternal | 0x4);
cDEFINE_TYPE(cEnumerationGroup, cGroup, 172, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(cEnumeration::Type()));

// --- cEnumerationEntry ----------------------------------------------------------------------

bool cEnumerationEntry::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    // Skipping the rest of the block on failure leaves the file at the data that follows, so the
    // caller can go on reading.
    if (block.GetVersion() != 2 || !cNamed::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_handle.Read(block);
    block.Read(m_nFlags);
    return !block.IsDamaged();
}

// A source of another type leaves this entry untouched. The sub-handle is copied as well, so the
// copy answers to the same index and salt as its source.
void cEnumerationEntry::AssignCopy(const cBase* source) {
    const cEnumerationEntry* other = dcast<const cEnumerationEntry*>(source);
    if (!other) return;
    cNamed::AssignCopy(source);
    m_nFlags = other->m_nFlags;
    m_handle = other->m_handle;
}

// --- cEnumeration ---------------------------------------------------------------------------

cEnumeration::~cEnumeration() {}

// Follows m_referred until a handle resolves to nothing; that last enumeration answers. With A to
// B to C and back to B, A meets B twice and so answers for itself.
const cEnumeration* cEnumeration::GetAnswering() const {
    // Data can make enumerations refer to each other in a ring; a walk that meets an
    // enumeration again, or goes on too long, leaves each to its own data.
    const cEnumeration* seen[kMaxReferralDepth + 1];
    int count = 0;
    seen[count++] = this;
    const cEnumeration* current = this;
    for (;;) {
        const cEnumeration* next = current->m_referred.Get();
        if (!next) return current;
        for (int i = 0; i < count; ++i)
            if (seen[i] == next) return this;
        // The array has room for the start and 8 referrals. At count 9 a further link returns this
        // before anything is stored past the end.
        if (count > kMaxReferralDepth) return this;
        seen[count++] = next;
        current = next;
    }
}

bool cEnumeration::IsIndexed() const { return (GetAnswering()->m_nFlags & kIndexed) != 0; }

int cEnumeration::GetSize() const {
    const cEnumeration* e = GetAnswering();
    return (e->m_nFlags & kIndexed) ? e->m_nValueCount : e->m_entries.GetSize();
}

// The value comes from the answering enumeration, but the pair names this one, so a stored pair
// keeps its link to the enumeration it was asked through.
cEnumeration::Pair cEnumeration::Get(int index) const {
    const cEnumeration* e = GetAnswering();
    if (e->m_nFlags & kIndexed) return Pair(this, SubHandle(cMakeSubHandle(index, true)));
    const cEnumerationEntry* entry = e->GetEntry(index);
    return Pair(this, entry ? entry->GetHandle() : SubHandle());
}

void cEnumeration::GetEntryName(int index, char* out) const {
    const cEnumeration* e = GetAnswering();
    if (e->m_nFlags & kIndexed) {
        // Indexed values have no stored names, so the decimal text serves as one: index 12 gives
        // "12".
        snprintf(out, cName::kSize, "%i", index);
        return;
    }
    if (index < 0 || index >= e->m_entries.GetSize()) {
        out[0] = '\0';
        return;
    }
    if (const cEnumerationEntry* entry = e->m_entries.Get(index))
        entry->GetName(out);
    else
        strcpy(out, "<none>");
}

// Both the named value and the one `offset` places away must exist. With 5 indexed values, index 3
// passes with offset 1 (target 4) and fails with offset 2 (target 5).
bool cEnumeration::IsValid(SubHandle sub, int offset) const {
    const cEnumeration* e = GetAnswering();
    if (sub.IsNull()) return false;
    const int index = sub.GetIndex();
    const int target = index + offset;
    if (target < 0) return false;
    if (e->m_nFlags & kIndexed) return index < e->m_nValueCount && target < e->m_nValueCount;
    const int size = e->m_entries.GetSize();
    if (index >= size || target >= size) return false;
    const cEnumerationEntry* named = e->m_entries.Get(index);
    // The whole sub-handle is compared, so one with the right index but a different salt is
    // refused. An empty target place is refused too.
    return named && named->GetHandle() == sub && e->m_entries.Get(target);
}

cEnumerationEntry* cEnumeration::GetSubObject(SubHandle sub, int offset) const {
    const cEnumeration* e = GetAnswering();
    // Indexed values are bare numbers with no entry object behind them, so there is nothing to
    // return.
    if (sub.IsNull() || (e->m_nFlags & kIndexed)) return nullptr;
    return IsValid(sub, offset) ? e->m_entries.Get(sub.GetIndex() + offset) : nullptr;
}

cEnumeration::Pair cEnumeration::GetSubObjectHandle(SubHandle sub, int offset) const {
    const cEnumeration* e = GetAnswering();
    const int target = sub.GetIndex() + offset;
    if (e->m_nFlags & kIndexed)
        return Pair(this, target >= 0 ? SubHandle(cMakeSubHandle(target, true)) : SubHandle());
    const cEnumerationEntry* entry = GetSubObject(sub, offset);
    return Pair(this, entry ? entry->GetHandle() : SubHandle());
}

cEnumerationEntry* cEnumeration::CreateSubObject(const cType* type, Pair* out) {
    // The answering enumeration is this one or one further down the chain; the
    // entry goes there, and the pair still names it through this one.
    cEnumeration* e = const_cast<cEnumeration*>(GetAnswering());
    // This check is what makes the static_cast of the new object below sound.
    if (!type || type->IsAbstract() || !type->IsDerivedFrom(cEnumerationEntry::Type())) return nullptr;
    const int index = e->m_entries.GetSize();
    // A sub-handle holds 16 bits of index: a further entry could not be named.
    if (index > static_cast<int>(SubHandle::kIndexMask)) return nullptr;
    // Pool and owner are those of the answering enumeration, because its array will hold the
    // entry.
    cEnumerationEntry* entry = static_cast<cEnumerationEntry*>(type->New(cMemPool::GetPoolFromPtr(e), e));
    if (!entry) return nullptr;
    if (e->m_entries.Add(entry) < 0) {
        // No room in the array: an entry held by nothing would be leaked, and a pair
        // naming it would name an index that does not exist.
        delete entry;
        return nullptr;
    }
    // The handle's index is the array position, which IsValid and GetSubObject rely on to find the
    // entry again.
    SubHandle handle;
    handle.Create(index, (e->m_nFlags & kClearMagic) != 0);
    entry->SetHandle(handle);
    if (out) *out = Pair(this, handle);
    return entry;
}

int cEnumeration::CreateSubObjects(const cType* type, int count) {
    cEnumeration* e = const_cast<cEnumeration*>(GetAnswering());
    if (!type || type->IsAbstract() || !type->IsDerivedFrom(cEnumerationEntry::Type()) || count <= 0) return 0;
    const int first = e->m_entries.GetSize();
    // Tests the last index needed: with 65,530 entries, 6 more end at 65,535 and fit, while 7 more
    // are refused as a whole.
    if (first + count - 1 > static_cast<int>(SubHandle::kIndexMask)) return 0;
    e->m_entries.SetSize(first + count);
    // The size is read back because the array may fail to grow, and the loop must not set places
    // that do not exist.
    if (e->m_entries.GetSize() != first + count) return 0;
    cMemPool* pool = cMemPool::GetPoolFromPtr(e);
    for (int i = 0; i < count; ++i) {
        cEnumerationEntry* entry = static_cast<cEnumerationEntry*>(type->New(pool, e));
        if (!entry) {
            // No entry may be left null in the table: the slots not filled go.
            e->m_entries.SetSize(first + i);
            return i;
        }
        e->m_entries.Set(first + i, entry);
        SubHandle handle;
        handle.Create(first + i, (e->m_nFlags & kClearMagic) != 0);
        entry->SetHandle(handle);
    }
    return count;
}

// Indexed values have no flags of their own, so one answer holds for the whole range, whatever the
// index.
bool cEnumeration::IsEntryReplicated(int index) const {
    const cEnumeration* e = GetAnswering();
    if (e->m_nFlags & kIndexed) return e->HasReplicatedEntries();
    const cEnumerationEntry* entry = e->GetEntry(index);
    return entry && entry->GetFlag(cEnumerationEntry::kReplicated);
}

bool cEnumeration::HasReplicatedEntries() const {
    // kHasReplicatedEntries is a stored result: changing an entry's flags does not show here until
    // Reset has run.
    return (GetAnswering()->m_nFlags & (kHasReplicatedEntries | kAllValuesReplicated)) != 0;
}

int cEnumeration::GetNumReplicatedEntries() const {
    const cEnumeration* e = GetAnswering();
    if ((e->m_nFlags & kIndexed) && (e->m_nFlags & kAllValuesReplicated)) return e->m_entries.GetSize();
    int count = 0;
    // Counts from the entries themselves and not from the stored flag, which lets Reset derive
    // that flag from the result.
    for (int i = 0; i < e->m_entries.GetSize(); ++i) {
        const cEnumerationEntry* entry = e->m_entries.Get(i);
        if (entry && entry->GetFlag(cEnumerationEntry::kReplicated)) ++count;
    }
    return count;
}

bool cEnumeration::UsesClearMagic() const { return (GetAnswering()->m_nFlags & kClearMagic) != 0; }

void cEnumeration::SetIndexed(int count) {
    m_nFlags |= kIndexed;
    m_nValueCount = count;
}

void cEnumeration::Reset(cMemPool*, bool) {
    // While another enumeration answers, the count below would describe its entries, so this one's
    // own flag is left alone.
    if (GetAnswering() != this) return;
    if (GetNumReplicatedEntries() > 0)
        m_nFlags |= kHasReplicatedEntries;
    else
        m_nFlags &= static_cast<unsigned char>(~kHasReplicatedEntries);
}

// Each version appends fields: 1 has the entries, 2 adds flags and value count, 3 adds the
// referral. Fields an older version lacks keep the values they had before the read.
bool cEnumeration::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 3 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_entries.Read(block);
    if (version >= 2) {
        block.Read(m_nFlags);
        block.Read(m_nValueCount);
    }
    // Resolved in the pool that holds the enumeration.
    if (version >= 3) m_referred.Read(block);
    const bool ok = !block.IsDamaged();
    // Runs after the flags and the referral are in place, since it depends on both; the flag bit
    // from the data is replaced by the derived one.
    Reset(pool, false);
    return ok;
}

void cEnumeration::AssignCopy(const cBase* source) {
    const cEnumeration* other = dcast<const cEnumeration*>(source);
    // A source of another type, or this object itself, changes nothing.
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_entries = other->m_entries;
    m_nFlags = other->m_nFlags;
    m_nValueCount = other->m_nValueCount;
    m_referred = other->m_referred;
}

// Visits this enumeration's own entries and direct referral, without going through GetAnswering.
// They are reported with this object as their origin, not the `from` passed in.
void cEnumeration::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                   void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_entries.GetSize(); ++i) cVisitReference(m_entries.Get(i), mask, this, callback, user, options);
    cVisitReference(m_referred, mask, this, callback, user, options);
}
