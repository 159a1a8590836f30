// The typed selector family: a relationship source, a primary code and a named
// object, resolved to an object of one class. gcDesiredObjectT fixes the class a
// selector yields; gcDesiredFamilyT adds the shared selection, block and copy.
#pragma once
#include <type_traits>

#include "core/cObject.h"
#include "core/cReferenceVisitor.h"
#include "script/gcDesiredObject.h"

template <typename Selector, typename Helper, typename Object>
class gcDesiredObjectT : public gcDesiredObject {
public:
    explicit gcDesiredObjectT(cBase* owner) : gcDesiredObject(owner) {}

    cBase* GetObject(bool validate) const override { return static_cast<const Selector*>(this)->Get(validate); }
    const cType* GetDesiredType() const override { return Object::Type(); }

    Helper m_selection;
};

// A class known to the selectors by its type id alone: its own subsystem registers
// it, and until then selectors of it find nothing.
template <unsigned int kTypeId>
struct gcTypeById {
    static const cType* Type() { return cType::GetTypeFromId(kTypeId); }
};

template <typename Object>
inline constexpr bool gcIsObjectClass = std::is_base_of_v<cBase, Object>;

template <typename Selector, typename Object>
class gcDesiredFamilyT
    : public gcDesiredObjectT<Selector,
                              gcDesiredObjectHelperT<std::conditional_t<gcIsObjectClass<Object>, Object, cObject>>,
                              Object> {
    using Base = gcDesiredObjectT<Selector,
                                  gcDesiredObjectHelperT<std::conditional_t<gcIsObjectClass<Object>, Object, cObject>>,
                                  Object>;

public:
    using Result = std::conditional_t<gcIsObjectClass<Object>, Object, cBase>;

    gcDesiredFamilyT(cBase* owner, int primary) : Base(owner) { this->m_selection.m_primary = primary; }

    Result* Get(bool validate) const { return static_cast<Result*>(Get(Object::Type(), validate)); }
    // Through the relationship source when there is one, else by the primary code;
    // null unless the object is of the wanted type.
    cBase* Get(const cType* wanted, bool validate) const {
        if (!wanted) return nullptr;
        if (const gcObjectRelationship* source = this->m_source.Get()) {
            cBase* object = source->Get(validate, wanted);
            return object && object->IsA(wanted) ? object : nullptr;
        }
        return this->m_selection.Get(validate, wanted);
    }

    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override {
        gcDesiredObject::VisitReferences(mask, from, callback, user, options);
        cVisitReference(this->m_selection.m_named, mask, this, callback, user, options);
    }

protected:
    // The selector block of a version in [first, last]: the base block, then the
    // selection; below `oldFormBelow` the selection's handle record is read past.
    bool ReadFamily(cFile& file, cMemPool* pool, unsigned int first, unsigned int last,
                    unsigned int oldFormBelow = 0) {
        cReadBlock block(file, last);
        if (!this->ReadSelectorBlock(block, first, last, file, pool)) return false;
        const bool ok = this->m_selection.Read(block, block.GetVersion() < oldFormBelow);
        return ok && !block.IsDamaged();
    }
    void CopyFamily(const cBase* source) {
        if (const Selector* other = dcast<const Selector*>(source)) {
            this->AssignSelector(*other);
            this->m_selection = other->m_selection;
        }
    }
};

// A member of the family: its object class, the primary a new selector starts with,
// and the block versions it reads (below `oldForm` the named object is read past).
#define gcDESIRED_FAMILY_MEMBER(Class, Object, kPrimary, kFirst, kLast, kOldForm)                 \
    class Class : public gcDesiredFamilyT<Class, Object> {                                        \
        cDECLARE_TYPE(Class)                                                                      \
        explicit Class(cBase* owner) : gcDesiredFamilyT(owner, kPrimary) {}                       \
        Class& operator=(const Class& other) {                                                    \
            CopyFamily(&other);                                                                   \
            return *this;                                                                         \
        }                                                                                         \
        bool Read(cFile& file, cMemPool* pool) override {                                         \
            return ReadFamily(file, pool, kFirst, kLast, kOldForm);                               \
        }                                                                                         \
        void AssignCopy(const cBase* source) override { CopyFamily(source); }                     \
    }
