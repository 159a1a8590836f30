// Property initializers and the generic subscriber: blocks, names, applying a value
// through the template's property, and the slot bookkeeping of float list items.
#include "ui/gcUIPropertyInitializer.h"

#include <cstdio>
#include <cstring>

#include "core/cFile.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "ui/gcUIProperty.h"
#include "ui/gcUITemplateInstance.h"

// Applies named starting values to a template instance, and maps list items to rows for a
// subscriber. An initializer's Set looks up its name in the instance's template and calls the
// property's setter for its own value type. The subscriber has two modes, picked by its capacity:
// without slots an item is its own row number, with slots the item's 32 bits are kept as a float.
// OnAdded and OnRemoved keep the used slots packed from 0 and read the item count before calling
// cListSubscriber.
cDEFINE_TYPE(gcUIPropertyInitializer, cBase, 1420783701u, "UI Property Initializer", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcUIPropertyInitializerFloat, gcUIPropertyInitializer, 2907220148u, "UI Property Float Initializer",
             nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIPropertyInitializerHandle, gcUIPropertyInitializer, 1110233169u, "UI Property Object Initializer",
             nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIPropertyInitializerString, gcUIPropertyInitializer, 100469770u, "UI Property Text Initializer",
             nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcGenericSubscriber, cListSubscriber, 515, "Generic Subscriber", nullptr, nullptr, 4, 0);

namespace {

// Gives null for a null instance, an instance without a template or a lookup that finds nothing;
// the Set methods then do nothing.
const gcUIProperty* InitializedProperty(const gcUITemplateInstance* instance, const gcEnumEntryPair& name) {
    const gcUITemplate* t = instance ? instance->GetTemplate() : nullptr;
    return t ? t->FindProperty(name) : nullptr;
}

// Copies the bits instead of converting the number: 0x3F800000 becomes 1.0f. GetItem goes the
// other way with cFloatToIntBits.
float SlotFromBits(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

// --- Initializers ----------------------------------------------------------------------------

bool gcUIPropertyInitializer::Read(cFile& file, cMemPool*) { return gcUIReadNameBlock(file, m_name); }

void gcUIPropertyInitializer::GetName(char* out) const {
    if (out) m_name.GetName(out, false, false);
}

void gcUIPropertyInitializer::AssignCopy(const cBase* source) {
    if (const gcUIPropertyInitializer* other = dcast<const gcUIPropertyInitializer*>(source)) AssignName(*other);
}

void gcUIPropertyInitializer::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                              unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_name.GetHandle(), mask, this, callback, user, options);
}

bool gcUIPropertyInitializerFloat::Read(cFile& file, cMemPool* pool) {
    // The lambda runs only after the version check and the base block with the name have
    // succeeded, so a refused block leaves m_fValue unchanged.
    return gcUIReadNamedKind<gcUIPropertyInitializer>(*this, file, pool,
                                                     [&](cReadBlock& block) { block.Read(m_fValue); });
}

void gcUIPropertyInitializerFloat::GetName(char* out) const {
    // Writes the value, not the property's name: 0.5 gives "0.500". The limit of 32 includes the
    // terminator, so a very large float is cut to 31 characters.
    if (out) snprintf(out, 32, "%.3f", static_cast<double>(m_fValue));
}

void gcUIPropertyInitializerFloat::AssignCopy(const cBase* source) {
    if (const auto* other = dcast<const gcUIPropertyInitializerFloat*>(source)) {
        AssignName(*other);
        m_fValue = other->m_fValue;
    }
}

void gcUIPropertyInitializerFloat::Set(gcUITemplateInstance* instance) const {
    // The false means that the instance is not told of the change.
    if (const gcUIProperty* p = InitializedProperty(instance, m_name)) p->SetFloat(instance, m_fValue, false);
}

bool gcUIPropertyInitializerHandle::Read(cFile& file, cMemPool* pool) {
    return gcUIReadNamedKind<gcUIPropertyInitializer>(*this, file, pool,
                                                     [&](cReadBlock& block) { m_value.Read(block, pool); });
}

void gcUIPropertyInitializerHandle::GetName(char* out) const {
    if (out) strcpy(out, m_value.GetName().Get());
}

void gcUIPropertyInitializerHandle::AssignCopy(const cBase* source) {
    if (const auto* other = dcast<const gcUIPropertyInitializerHandle*>(source)) {
        AssignName(*other);
        m_value = other->m_value;
    }
}

void gcUIPropertyInitializerHandle::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                    void* user, unsigned int options) {
    gcUIPropertyInitializer::VisitReferences(mask, from, callback, user, options);
    // The base call above has reported the name's handle; this adds the object held as the value.
    cVisitReference(m_value, mask, this, callback, user, options);
}

void gcUIPropertyInitializerHandle::Set(gcUITemplateInstance* instance) const {
    if (const gcUIProperty* p = InitializedProperty(instance, m_name)) p->SetHandle(instance, m_value, false);
}

bool gcUIPropertyInitializerString::Read(cFile& file, cMemPool* pool) {
    return gcUIReadNamedKind<gcUIPropertyInitializer>(*this, file, pool,
                                                     [&](cReadBlock& block) { m_value.Read(block); });
}

void gcUIPropertyInitializerString::GetName(char* out) const {
    if (out) m_value.GetName(out, false, true);
}

void gcUIPropertyInitializerString::AssignCopy(const cBase* source) {
    if (const auto* other = dcast<const gcUIPropertyInitializerString*>(source)) {
        AssignName(*other);
        m_value = other->m_value;
    }
}

void gcUIPropertyInitializerString::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                    void* user, unsigned int options) {
    gcUIPropertyInitializer::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_value.GetHandle(), mask, this, callback, user, options);
}

void gcUIPropertyInitializerString::Set(gcUITemplateInstance* instance) const {
    if (const gcUIProperty* p = InitializedProperty(instance, m_name)) p->SetString(instance, m_value, false);
}

// --- Generic subscriber ----------------------------------------------------------------------

bool gcGenericSubscriber::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (block.GetVersion() != 2) {
        block.Skip();
        return false;
    }
    // The base's result is kept until the end, so the capacity behind its block is read even when
    // the base fails.
    const bool base = cListSubscriber::Read(file, pool);
    int capacity = 0;
    block.Read(capacity);
    if (block.IsDamaged()) return false;
    // Zero is accepted and selects the mode without slots. A negative capacity, or slots that
    // cannot be set up, marks the block damaged.
    if (capacity < 0 || !SetCapacity(capacity)) {
        block.MarkDamaged();
        return false;
    }
    return base;
}

// Old slots are dropped first, so items do not survive a change of capacity. A capacity of 3
// leaves {0, 0, 0}; zero or less leaves no slots and still succeeds.
bool gcGenericSubscriber::SetCapacity(int capacity) {
    m_slots.RemoveAll();
    return capacity <= 0 || m_slots.SetSize(capacity, 0.0f);
}

void gcGenericSubscriber::AssignCopy(const cBase* source) {
    const gcGenericSubscriber* other = dcast<const gcGenericSubscriber*>(source);
    if (!other || other == this) return;
    cListSubscriber::operator=(*other);
    m_slots = other->m_slots;
}

int gcGenericSubscriber::GetIndex(void* item) const {
    const int n = m_slots.GetSize();
    const uint32_t bits = gcListItemBits(item);
    if (n == 0) return static_cast<int>(bits);
    const float wanted = SlotFromBits(bits);
    // Slots beyond the item count hold 0.0f or leftovers that could match by chance, so the search
    // stops at the count.
    const int count = GetNumItems() < n ? GetNumItems() : n;
    for (int i = 0; i < count; ++i)
        if (m_slots[i] == wanted) return i;
    return -1;
}

void* gcGenericSubscriber::GetItem(int row) const {
    const int n = m_slots.GetSize();
    if (n == 0) return gcListItem(static_cast<uint32_t>(row));
    // The row is checked against the capacity, not the item count, so a row past the used slots
    // returns whatever that slot holds.
    if (row < 0 || row >= n) return nullptr;
    return gcListItem(cFloatToIntBits(m_slots[row]));
}

void gcGenericSubscriber::SetItem(int row, void* item) {
    if (row >= 0 && row < m_slots.GetSize()) m_slots[row] = SlotFromBits(gcListItemBits(item));
}

void gcGenericSubscriber::OnAdded(void* item) {
    const int n = m_slots.GetSize();
    const int count = GetNumItems();
    // A full list ignores the item before the base hears of it.
    if (n > 0 && count >= n) return;
    cListSubscriber::OnAdded(item);
    // The count from before the base call is the first free slot: with 2 items in a capacity of 4,
    // the new one goes into slot 2.
    if (n > 0) m_slots[count] = SlotFromBits(gcListItemBits(item));
}

void gcGenericSubscriber::OnRemoved(void* item) {
    const int count = GetNumItems();
    cListSubscriber::OnRemoved(item);
    if (m_slots.GetSize() == 0) return;
    const int i = GetIndex(item);
    // Slots past the old count (the count cannot pass the capacity) stay untouched.
    const int last = count < m_slots.GetSize() ? count : m_slots.GetSize();
    // An item that was not found, or one in the last used slot, leaves no gap to close.
    if (i < 0 || i >= last - 1) return;
    // Moves later items down one slot and keeps their order. Removing 5 from {5, 7, 9} with a
    // count of 3 gives {7, 9, 9}; the final 9 is a leftover.
    for (int k = i + 1; k < last; ++k) m_slots[k - 1] = m_slots[k];
}
