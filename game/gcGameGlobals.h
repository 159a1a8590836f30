// The data that lives for the whole program and is read from no file: the
// system-message and connection-error enumerations that engine code addresses by
// index and data names by entry. The globals are a factory of their own, so the
// enumerations have a group, and the parent of the game and of the loading screen.
#pragma once
#include "core/cEnumeration.h"
#include "core/cFactory.h"
#include "script/gcStateMessages.h"

class gcGameGlobals : public cFactory {
    cDECLARE_TYPE(gcGameGlobals)

    using Message = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;

    static constexpr int kNumConnectionErrors = 15;

    // Names itself "Global" with GUID (1, 1), becomes the current globals and the
    // factory of its pool, and makes the system-message enumeration (GUID (1, 2),
    // 65 entries) and the connection-error enumeration (GUID (1, 3), 15 entries),
    // every name "???", salt 1, in a group that is never cleaned.
    explicit gcGameGlobals(cBase* owner);
    ~gcGameGlobals() override;
    // The two enumeration handles. A factory's own part is never copied: two
    // factories would own the same groups.
    void AssignCopy(const cBase* source) override;
    // The factory's pass, then the two enumerations.
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // The game, then the current loading screen, each when there is one.
    void GetChildFactories(cFactory** children, int& count) override;

    // Deletes the current globals and builds new ones, owned by the renderer
    // configuration, in the pool (the global pool unless a test gives its own: that
    // pool only ever grows).
    static gcGameGlobals* Create(cMemPool* pool = nullptr);

    // Entry `index` of the system-message enumeration; an empty pair when the
    // enumeration is missing or the index names no entry.
    Message GetSystemMessage(gcStateMessages::gcSystemMessage index) const;
    const cHandleT<cEnumeration>& GetSystemMessages() const { return m_systemMessages; }
    // Indexed by the connection error.
    const cHandleT<cEnumeration>& GetConnectionErrors() const { return m_connectionErrors; }

    static gcGameGlobals* s_pInstance;

private:
    cHandleT<cEnumeration> m_systemMessages;
    cHandleT<cEnumeration> m_connectionErrors;
};
