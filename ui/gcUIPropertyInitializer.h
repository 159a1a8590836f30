// Property initializers, which give a named property of an embedded template one
// value each time the embedding widget resets it, and the generic subscriber, the
// list model of a list box whose items are script numbers kept in fixed slots.
#pragma once
#include <cstdint>

#include "core/cArray.h"
#include "core/cHandle.h"
#include "core/cListSubscriber.h"
#include "script/gcDesiredEnumerationEntry.h"
#include "script/gcStringTable.h"

class gcUITemplateInstance;

// List items travel as 32-bit patterns in a pointer word.
inline void* gcListItem(uint32_t bits) { return reinterpret_cast<void*>(static_cast<uintptr_t>(bits)); }
inline uint32_t gcListItemBits(const void* item) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item)); }

class gcUIPropertyInitializer : public cBase {
    cDECLARE_TYPE(gcUIPropertyInitializer)

    explicit gcUIPropertyInitializer(cBase* owner) : cBase(owner) {}
    // Version 1 only: the property's name pair. A refused block is skipped.
    bool Read(cFile& file, cMemPool* pool) override;
    // The property's name.
    void GetName(char* out) const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // The virtual interface added here, in slot order: the value in and out as the
    // kind's own type, and the value given to the instance's property of the name
    // without a change notice (an unknown name does nothing).
    virtual void Set(const void* value) = 0;
    virtual void Get(void* value) const = 0;
    virtual void Set(gcUITemplateInstance* instance) const = 0;

    gcEnumEntryPair m_name;

protected:
    void AssignName(const gcUIPropertyInitializer& other) { m_name = other.m_name; }
};

class gcUIPropertyInitializerFloat : public gcUIPropertyInitializer {
    cDECLARE_TYPE(gcUIPropertyInitializerFloat)

    explicit gcUIPropertyInitializerFloat(cBase* owner) : gcUIPropertyInitializer(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    // The value with three decimals.
    void GetName(char* out) const override;
    void AssignCopy(const cBase* source) override;

    void Set(const void* value) override { m_fValue = *static_cast<const float*>(value); }
    void Get(void* value) const override { *static_cast<float*>(value) = m_fValue; }
    void Set(gcUITemplateInstance* instance) const override;

    float m_fValue = 0.0f;
};

class gcUIPropertyInitializerHandle : public gcUIPropertyInitializer {
    cDECLARE_TYPE(gcUIPropertyInitializerHandle)

    explicit gcUIPropertyInitializerHandle(cBase* owner) : gcUIPropertyInitializer(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    // The object's name.
    void GetName(char* out) const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    void Set(const void* value) override { m_value = *static_cast<const cHandle*>(value); }
    void Get(void* value) const override { *static_cast<cHandle*>(value) = m_value; }
    void Set(gcUITemplateInstance* instance) const override;

    cHandle m_value;
};

class gcUIPropertyInitializerString : public gcUIPropertyInitializer {
    cDECLARE_TYPE(gcUIPropertyInitializerString)

    explicit gcUIPropertyInitializerString(cBase* owner) : gcUIPropertyInitializer(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    // The string reference's name.
    void GetName(char* out) const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    void Set(const void* value) override { m_value = *static_cast<const gcStringHandle*>(value); }
    void Get(void* value) const override { *static_cast<gcStringHandle*>(value) = m_value; }
    void Set(gcUITemplateInstance* instance) const override;

    gcStringHandle m_value;
};

// Capacity N slots read from data; with N = 0 item patterns are their own indices.
class gcGenericSubscriber : public cListSubscriber {
    cDECLARE_TYPE(gcGenericSubscriber)

    explicit gcGenericSubscriber(cBase* owner) : cListSubscriber(owner) {}
    // Version 2 only: the list subscriber's block, then the capacity (signed 32-bit);
    // the slots become that many zeros. A negative capacity, or one no memory can
    // hold, fails the block.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    bool IsModifiable() const override { return true; }
    int GetIndex(void* item) const override;
    void* GetItem(int row) const override;
    void SetItem(int row, void* item) override;
    // Ignored once the slots are full.
    void OnAdded(void* item) override;
    // Later slots move down over the removed one; the last old slot keeps its value.
    void OnRemoved(void* item) override;

    int GetCapacity() const { return m_slots.GetSize(); }
    // Makes the slots `capacity` zeros (none below 0); false when they cannot be had.
    bool SetCapacity(int capacity);

private:
    cArray<float> m_slots;
};
