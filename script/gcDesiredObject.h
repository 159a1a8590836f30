// Object selectors: name the object a node acts on, resolved anew against the
// innermost run each time it is asked. A selector either follows a relationship of
// another object (its relationship source) or takes an object by a primary code:
// a participant, the loop object, a temp object or its own named object.
#pragma once
#include "core/cBase.h"
#include "core/cBasePtr.h"
#include "core/cHandle.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "script/gcDesiredEnumerationEntry.h"
#include "script/gcExpression.h"

class cObject;

// An object reached through a named relationship of another object: the entry
// names the relationship set (its enumeration) and the slot.
class gcObjectRelationship : public cBase {
    cDECLARE_TYPE(gcObjectRelationship)

    explicit gcObjectRelationship(cBase* owner) : cBase(owner), m_relationship(this) {}

    // The related object when it is of the wanted type, else null.
    virtual cBase* Get(bool validate, const cType* wanted) const = 0;
    // Binds the object to the relationship; null unbinds.
    virtual void Set(cObject* object) const = 0;

    // Version 2 exactly: the entry's own blocks.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    gcDesiredEnumerationEntry m_relationship;

protected:
    void AssignRelationship(const gcObjectRelationship& other) { m_relationship = other.m_relationship; }
};

class gcDesiredObject : public cBase {
    cDECLARE_TYPE(gcDesiredObject)

    explicit gcDesiredObject(cBase* owner) : cBase(owner), m_source(this) {}

    // The virtual interface added here, after cBase's. The flag is passed down every
    // resolution step and changes no result.
    virtual cBase* GetObject(bool validate) const = 0;
    virtual const cType* GetDesiredType() const = 0;
    // Relationship and category queries about the selected object; only selectors of
    // objects with relationship sets answer them.
    virtual bool HasRelationship(const gcEnumEntryPair&, bool) const { return false; }
    virtual bool HasCategory(const gcEnumEntryPair&) const { return false; }
    virtual int GetRelationships(const cHandleT<cEnumeration>&, int, cObject**) const { return 0; }

    // Version 1 exactly: the relationship source as an owned record.
    bool Read(cFile& file, cMemPool* pool) override;
    // GetText with the type.
    void GetName(char* out) const override;
    // Reports the selector, then visits the relationship source.
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // Appends, with the flag, "<type's display name>( " and " )".
    virtual void GetText(char* out, bool withType) const;

    gcObjectRelationship* GetSource() const { return m_source.Get(); }
    // Takes ownership of the source (null removes it).
    void SetSource(gcObjectRelationship* source);

protected:
    // Opens the selector's own block of an accepted version and reads the base block
    // inside it; otherwise the block is skipped and false answered.
    bool ReadSelectorBlock(cReadBlock& block, unsigned int first, unsigned int last, cFile& file, cMemPool* pool);
    void AssignSelector(const gcDesiredObject& other) { m_source = other.m_source; }

    cBasePtrT<gcObjectRelationship> m_source;
};

// The twelve primary codes most selectors share.
class gcDesiredObjectHelper {
public:
    enum gcPrimary : int {
        kNone = 0,
        kParticipant1 = 1,  // to 4
        kLoopObject = 5,
        kTempObject0 = 6,
        kNamed = 7,
        kTempObject1 = 8,  // to 11
        kLastPrimary = 11,
    };

    // The object of the code; null for codes outside 0 to 11 and whatever is missing.
    static cBase* GetDesiredObject(int primary, const cHandle& named);
    // The same, null unless it is of the wanted type.
    static cBase* GetDesiredObject(int primary, const cHandle& named, const cType* wanted, bool validate);
    // The code's text, participant and temp-object names from the first event owning
    // the node ("???" without one).
    static const char* GetPrimaryText(int primary, const cBase* node);
};

// A primary code (s32) and a named object of the class: the selection of the typed
// selectors.
template <typename T>
class gcDesiredObjectHelperT {
public:
    T* Get(bool validate) const { return static_cast<T*>(Get(validate, T::Type())); }
    // For a caller that asks for a subclass (or names the class by its id).
    cBase* Get(bool validate, const cType* wanted) const {
        return gcDesiredObjectHelper::GetDesiredObject(m_primary, m_named, wanted, validate);
    }
    // The nested block (version not tested): s32 primary and the handle record; the
    // old sound form reads past the record.
    bool Read(cReadBlock& outer, bool skipHandle = false);
    // The code's text; for the named object its name.
    void GetText(char* out, const cBase* node) const;

    int m_primary = gcDesiredObjectHelper::kNamed;
    cHandleT<T> m_named;
};

// Appends the text of a primary code, the named object's name for code 7.
void gcAppendObjectSelectionText(char* out, int primary, const cHandle& named, const cBase* node);

template <typename T>
bool gcDesiredObjectHelperT<T>::Read(cReadBlock& outer, bool skipHandle) {
    cReadBlock block(*outer.GetFile(), 3);
    block.Read(m_primary);
    if (skipHandle)
        cHandle::SkipRead(block, cMemPool::GetPoolFromPtr(this));
    else
        m_named.Read(block);
    return !block.IsDamaged();
}

template <typename T>
void gcDesiredObjectHelperT<T>::GetText(char* out, const cBase* node) const {
    gcAppendObjectSelectionText(out, m_primary, m_named, node);
}
