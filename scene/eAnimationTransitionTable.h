// Transition tables: named categories of animations, each listing how an animation
// of the category starts while one of another category plays (blend time, start
// position, options). An animation names one category of one table by a pair.
#pragma once
#include "core/cBaseArray.h"
#include "core/cGroup.h"
#include "core/cNamed.h"
#include "core/cObject.h"
#include "core/cSubHandle.h"
#include "core/cTimeValue.h"

class eAnimationTransitionCategory;
class eAnimationTransitionTable;

using eAnimationTransitionCategoryHandle =
    cHandlePairT<eAnimationTransitionTable, cSubHandleT<eAnimationTransitionCategory>>;

class eAnimationTransition : public cBase {
    cDECLARE_TYPE(eAnimationTransition)

    enum eFlags : unsigned char {
        kKeepLoopPosition = 0x1,     // both looping: continue at the playing one's position
        kPrimaryPosition = 0x2,      // start at the primary controller's newest position
    };

    explicit eAnimationTransition(cBase* owner) : cBase(owner) {}
    ~eAnimationTransition() override;

    // Version 1 only: u8 flags, the blend time, the start position, then the other
    // category (the table's reference record and the category's u32 sub-handle).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // "Table.Category": the table's name, then (when the table resolves) "." and
    // "<none>" for a null category, the category's name, or "???" for a
    // sub-handle the table does not accept. The buffer holds at least
    // eAnimationTransitionCategoryHandle::kNameSize bytes.
    void GetName(char* out) const override;

    bool GetFlag(int mask) const { return (m_nFlags & mask) != 0; }
    unsigned char GetFlags() const { return m_nFlags; }
    cTimeValue GetBlendTime() const { return m_blendTime; }
    float GetStartPosition() const { return m_fStartPosition; }
    const eAnimationTransitionCategoryHandle& GetOtherCategory() const { return m_otherCategory; }

private:
    unsigned char m_nFlags = kKeepLoopPosition;
    cTimeValue m_blendTime;
    float m_fStartPosition = 0.0f;
    // A table with a null category applies to every category of that table.
    eAnimationTransitionCategoryHandle m_otherCategory;
};

class eAnimationTransitionCategory : public cNamed {
    cDECLARE_TYPE(eAnimationTransitionCategory)

    static constexpr int kDefaultStateTime = 100;

    explicit eAnimationTransitionCategory(cBase* owner) : cNamed(owner), m_transitions(this) {}
    ~eAnimationTransitionCategory() override;

    // Version 1 only: the name block, the state time, the transitions, the u32
    // sub-handle.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // The first transition whose other category is exactly the pair; else the last
    // one that applies to the pair's whole table (null category, same table); else
    // null.
    eAnimationTransition* FindTransition(const eAnimationTransitionCategoryHandle& playing) const;

    cTimeValue GetStateTime() const { return m_stateTime; }
    int GetNumTransitions() const { return m_transitions.GetSize(); }
    eAnimationTransition* GetTransition(int i) const {
        return i >= 0 && i < m_transitions.GetSize() ? m_transitions.Get(i) : nullptr;
    }
    cSubHandleT<eAnimationTransitionCategory> GetSubHandle() const { return m_subHandle; }

private:
    cTimeValue m_stateTime{kDefaultStateTime};
    cBaseArrayT<eAnimationTransition> m_transitions;
    cSubHandleT<eAnimationTransitionCategory> m_subHandle;
};

class eAnimationTransitionTable : public cObject {
    cDECLARE_TYPE(eAnimationTransitionTable)

    using SubHandle = cSubHandleT<eAnimationTransitionCategory>;

    explicit eAnimationTransitionTable(cBase* owner) : cObject(owner), m_categories(this) {}
    ~eAnimationTransitionTable() override;

    // Version 1 only: the object block and the categories.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    int GetNumCategories() const { return m_categories.GetSize(); }
    eAnimationTransitionCategory* GetCategory(int i) const {
        return i >= 0 && i < m_categories.GetSize() ? m_categories.Get(i) : nullptr;
    }

    // Both take an offset from the category the sub-handle names; neither accepts
    // a negative one.
    bool IsValid(SubHandle sub, int offset) const;
    eAnimationTransitionCategory* GetSubObject(SubHandle sub, int offset) const;

private:
    // The category at the sub-handle's index when it carries exactly that sub-handle.
    const eAnimationTransitionCategory* Named(SubHandle sub) const;

    cBaseArrayT<eAnimationTransitionCategory> m_categories;
};

class eAnimationTransitionTableGroup : public cGroupT<eAnimationTransitionTable> {
    cDECLARE_TYPE(eAnimationTransitionTableGroup)

    explicit eAnimationTransitionTableGroup(cBase* owner) : cGroupT<eAnimationTransitionTable>(owner) {}
    ~eAnimationTransitionTableGroup() override;
};
