// Owning object arrays and owning pointers: storage, deep copies, deletion with
// the holder, and reading owned records from data.
#include "core/cBaseArray.h"

#include <cstring>

#include "core/cBase.h"
#include "core/cBasePtr.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"

namespace {

// The count word sits right in front of the first slot; on a host with 8-byte
// pointers the block starts with a padding word so the slots stay aligned.
constexpr unsigned int kSlotAlign = alignof(cBase*) > 4 ? alignof(cBase*) : 4;
// With 8-byte pointers the header is 8 bytes: padding in bytes 0 to 3, the count in 4 to 7, the
// first slot at 8. With 4-byte pointers it is the count alone.
constexpr unsigned int kHeader = kSlotAlign;

// GetSize() in the class reads this same word, so the count must stay in the 4 bytes before the
// slots whatever the header size.
inline uint32_t& CountWord(cBase** slots) { return reinterpret_cast<uint32_t*>(slots)[-1]; }
inline void* BlockStart(cBase** slots) { return reinterpret_cast<char*>(slots) - kHeader; }

}  // namespace

// --- cBaseArray --------------------------------------------------------------------------

cBase** cBaseArray::Allocate(int n) const {
    // Null for a size of 0 is a normal result: an empty array has no block, and GetSize() reads a
    // null m_pElements as 0. Callers therefore test n as well before treating null as a failure.
    if (n <= 0 || n > cReadBlock::kMaxCount) return nullptr;
    // Worked out in 64 bits so the product cannot wrap before the limit check. Three slots with
    // 8-byte pointers take 8 + 24 = 32 bytes.
    unsigned long long bytes = kHeader + static_cast<unsigned long long>(n) * sizeof(cBase*);
    if (bytes > 0xFFFFFFFFull) return nullptr;
    char* block = static_cast<char*>(cMemPool::AllocFrom(cMemPool::GetPoolFromPtr(this),
                                                         static_cast<unsigned int>(bytes), kSlotAlign, nullptr, 0));
    if (!block) return nullptr;
    cBase** slots = reinterpret_cast<cBase**>(block + kHeader);
    CountWord(slots) = static_cast<uint32_t>(n);
    return slots;
}

void cBaseArray::Free() {
    if (!m_pElements) return;
    // The pool handed out the start of the header, so that address goes back, not the slot
    // pointer.
    cMemPool::FreeToOwner(BlockStart(m_pElements));
    m_pElements = nullptr;
}

void cBaseArray::SetSize(int n) {
    const int old = GetSize();
    if (n < 0) n = 0;
    if (n == old) return;
    cBase** fresh = Allocate(n);
    // The array is unchanged here, so callers such as Add and Read compare GetSize() afterwards to
    // notice the failure.
    if (n > 0 && !fresh) return;  // only with a pool that tolerates failure
    // Going from 5 to 3 keeps slots 0 to 2 and deletes the objects of 3 and 4; going from 2 to 4
    // keeps both and makes slots 2 and 3 null.
    const int kept = n < old ? n : old;
    if (kept) memcpy(fresh, m_pElements, sizeof(cBase*) * static_cast<unsigned int>(kept));
    for (int i = kept; i < n; ++i) fresh[i] = nullptr;
    cBase** gone = m_pElements;
    // The new block is in place before any object is deleted, so a destructor that looks at this
    // array finds only the kept elements.
    m_pElements = fresh;
    for (int i = kept; i < old; ++i) delete gone[i];
    if (gone) cMemPool::FreeToOwner(BlockStart(gone));
}

void cBaseArray::DeleteItem(int i) {
    cBase* object = m_pElements[i];
    // Cleared before the delete, so the slot never holds a pointer to a destroyed object.
    m_pElements[i] = nullptr;
    delete object;
}

void cBaseArray::RemoveAll() {
    const int n = GetSize();
    for (int i = 0; i < n; ++i) DeleteItem(i);
    Free();
}

void cBaseArray::Set(int i, cBase* object) {
    cBase* old = m_pElements[i];
    // Without this return, setting the object already held would store it and then delete it.
    if (old == object) return;
    m_pElements[i] = object;
    if (object) object->SetOwner(m_pOwner);
    delete old;
}

int cBaseArray::Add(cBase* object) {
    const int n = GetSize();
    SetSize(n + 1);
    // On -1 the array has not taken the object, which still belongs to the caller.
    if (GetSize() != n + 1) return -1;
    Set(n, object);
    return n;
}

void cBaseArray::InsertAt(int i, cBase* object) {
    const int size = GetSize();
    if (i < 0) i = 0;
    if (i > size) i = size;
    cBase** fresh = Allocate(size + 1);
    if (!fresh) return;
    if (i) memcpy(fresh, m_pElements, sizeof(cBase*) * static_cast<unsigned int>(i));
    fresh[i] = object;
    if (size > i) memcpy(fresh + i + 1, m_pElements + i, sizeof(cBase*) * static_cast<unsigned int>(size - i));
    // Releases only the old block; the elements now live on in the new one. RemoveAll here would
    // delete them.
    Free();
    m_pElements = fresh;
}

void cBaseArray::RemoveAt(int i) {
    const int size = GetSize();
    cBase* object = m_pElements[i];
    cBase** fresh = Allocate(size - 1);
    // Removing the only element asks for 0 slots, so null is expected then and the array ends up
    // empty. With more elements, null means no memory and nothing is removed.
    if (size > 1 && !fresh) return;
    if (i) memcpy(fresh, m_pElements, sizeof(cBase*) * static_cast<unsigned int>(i));
    // Removing index 1 of 4 copies the two slots from index 2 down to index 1.
    if (size - 1 > i) memcpy(fresh + i, m_pElements + i + 1, sizeof(cBase*) * static_cast<unsigned int>(size - 1 - i));
    Free();
    m_pElements = fresh;
    delete object;
}

void cBaseArray::Move(int from, int to) {
    if (from == to) return;
    cBase* moving = m_pElements[from];
    // The ranges overlap, hence memmove. Moving 1 to 3 in A B C D shifts C and D down and gives A
    // C D B; moving 3 to 1 shifts B and C up and gives A D B C. Both indices must be in range.
    if (from < to)
        memmove(m_pElements + from, m_pElements + from + 1, sizeof(cBase*) * static_cast<unsigned int>(to - from));
    else
        memmove(m_pElements + to + 1, m_pElements + to, sizeof(cBase*) * static_cast<unsigned int>(from - to));
    m_pElements[to] = moving;
}

int cBaseArray::Find(const cBase* object) const {
    const int n = GetSize();
    for (int i = 0; i < n; ++i)
        if (m_pElements[i] == object) return i;
    // A null argument finds the first empty slot, if there is one.
    return -1;
}

cBaseArray& cBaseArray::operator=(const cBaseArray& other) {
    if (&other == this) return *this;
    // The copies are made before our elements go: `other` may live inside one of them.
    const int n = other.GetSize();
    cBase** fresh = Allocate(n);
    if (n > 0 && !fresh) return *this;
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    // Null slots are carried over as null, so every index matches the source.
    for (int i = 0; i < n; ++i) fresh[i] = other.m_pElements[i] ? other.m_pElements[i]->Copy(pool, m_pOwner) : nullptr;
    RemoveAll();
    m_pElements = fresh;
    return *this;
}

bool cBaseArray::Read(cReadBlock& block, const cType* elementType) {
    // Every record takes at least its 4-byte type id.
    int count = 0;
    if (!block.ReadCount(count, 4)) return false;
    // Objects already in the kept slots stay, which lets ReadBase read into them; slots added here
    // start null.
    SetSize(count);
    if (GetSize() != count) {
        block.MarkDamaged();
        return false;
    }
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    // Each slot is passed by reference so ReadBase can replace its object. The loop ends at the
    // first damage, leaving the later slots as they were.
    for (int i = 0; i < count && !block.IsDamaged(); ++i) block.ReadBase(pool, m_pOwner, m_pElements[i], elementType);
    return !block.IsDamaged();
}

void cBaseArray::SkipRead(cReadBlock& block) {
    int count = 0;
    if (!block.ReadCount(count, 4)) return;
    for (int i = 0; i < count && !block.IsDamaged(); ++i) block.SkipBase();
}

void cBaseArray::Reset(cMemPool* pool) {
    const int n = GetSize();
    for (int i = 0; i < n; ++i)
        if (m_pElements[i]) m_pElements[i]->Reset(pool, true);
}

// --- cBasePtr ------------------------------------------------------------------------------

cBase* cBasePtr::GetOwner() const {
    // Objects are aligned to at least 4 bytes, so bit 0 of a real address is clear and is free to
    // mark the empty state.
    if (IsPtrOwner()) return reinterpret_cast<cBase*>(m_word & ~static_cast<uintptr_t>(1));
    return reinterpret_cast<cBase*>(m_word)->GetOwner();
}

void cBasePtr::Clear() {
    if (IsPtrOwner()) return;
    cBase* object = reinterpret_cast<cBase*>(m_word);
    // The owner is fetched while the object still exists, and the word turns empty before the
    // delete.
    m_word = reinterpret_cast<uintptr_t>(object->GetOwner()) | 1;
    delete object;
}

cBasePtr& cBasePtr::operator=(cBase* object) {
    // A null object never equals the word, since an empty pointer has bit 0 set. Assigning null
    // therefore goes on to Clear() and leaves the owner mark in place.
    if (m_word == reinterpret_cast<uintptr_t>(object)) return *this;
    Clear();
    if (object) m_word = reinterpret_cast<uintptr_t>(object);
    return *this;
}

cBasePtr& cBasePtr::operator=(const cBasePtr& other) {
    if (&other == this) return *this;
    // Copied before ours goes: `other` may live inside our object.
    const cBase* source = other;
    cBase* copy = source ? source->Copy(cMemPool::GetPoolFromPtr(this), GetOwner()) : nullptr;
    Clear();
    // If no copy could be made, the old object is already gone and the pointer stays empty, unlike
    // the array assignment, which keeps its elements.
    if (copy) m_word = reinterpret_cast<uintptr_t>(copy);
    return *this;
}

bool cBasePtr::Read(cReadBlock& block, const cType* type) {
    // Taken before the read, because the object that knows the owner may be replaced or deleted by
    // it.
    cBase* owner = GetOwner();
    cBase* current = *this;
    block.ReadBase(cMemPool::GetPoolFromPtr(this), owner, current, type);
    // Empty is stored as the marked owner, never as 0: a zero word has bit 0 clear and would pass
    // for an object.
    m_word = current ? reinterpret_cast<uintptr_t>(current) : reinterpret_cast<uintptr_t>(owner) | 1;
    return !block.IsDamaged();
}
