// The data that lives for the whole program and is read from no file: the
// system-message enumeration that engine code addresses by index and data names by
// entry. The globals are a factory of their own so the enumeration has a group.
#pragma once
#include "core/cEnumeration.h"
#include "core/cFactory.h"
#include "script/gcStateMessages.h"

class gcGameGlobals : public cFactory {
    cDECLARE_TYPE(gcGameGlobals)

    using Message = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;

    // Names itself "Global" with GUID (1, 1), becomes the current globals and the
    // factory of its pool, and makes the system-message enumeration (GUID (1, 2),
    // 65 entries named "???", salt 1) in a group of its own.
    explicit gcGameGlobals(cBase* owner);
    ~gcGameGlobals() override;
    // The globals are never copied: the enumeration is theirs alone.
    void AssignCopy(const cBase*) override {}

    // Deletes the current globals and builds new ones in the pool (the global pool
    // unless a test gives its own: that pool only ever grows, and on this host one
    // set of globals takes most of it).
    static gcGameGlobals* Create(cMemPool* pool = nullptr);

    // Entry `index` of the system-message enumeration; an empty pair when the
    // enumeration is missing or the index names no entry.
    Message GetSystemMessage(gcStateMessages::gcSystemMessage index) const;
    const cHandleT<cEnumeration>& GetSystemMessages() const { return m_systemMessages; }

    static gcGameGlobals* s_pInstance;

private:
    cHandleT<cEnumeration> m_systemMessages;
};
