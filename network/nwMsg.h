// Network messages: the base every message derives from, the registry that maps a
// 6-bit type id to a class's factory, and the scratch buffer received messages are
// made in.
#pragma once
#include <cstddef>

#include "network/nwHandles.h"

class cInStream;
class cOutStream;
class nwMsg;

// Storage for the messages of one dispatch; nothing is freed.
class nwMsgBuffer {
public:
    static constexpr int kSize = 1200;

    // The first address at or after the end aligned to max(4, alignment); null when
    // the object would not fit.
    void* Malloc(unsigned long size, int alignment);
    int GetUsed() const { return m_nUsed; }

private:
    alignas(16) unsigned char m_buffer[kSize];
    int m_nUsed = 0;
};

class nwMsgType {
public:
    static constexpr int kMaxTypes = 64;
    typedef nwMsg* (*nwFactory)(nwMsgBuffer&);

    nwMsgType() {}
    // The first call clears the table; an entry already carrying the id is kept.
    static nwMsgType* InitializeType(unsigned char id, unsigned char flag, const char* name, nwFactory factory);
    void Initialize(unsigned char id, unsigned char flag, const char* name, nwFactory factory);
    unsigned char GetTypeId() const { return m_nId; }
    unsigned char GetFlag() const { return m_nFlag; }
    const char* GetName() const { return m_pName; }
    nwFactory GetFactory() const { return m_factory; }
    // The entry at an id when it holds a kind; null otherwise.
    static const nwMsgType* Find(unsigned int id);

    static nwMsgType* s_types;
    static bool s_bInitialized;

private:
    unsigned char m_nId;
    unsigned char m_nFlag;
    const char* m_pName;
    nwFactory m_factory;
};

class nwMsg {
public:
    virtual ~nwMsg() = default;
    // The class's registry entry; kinds that are not registered here yet give null
    // and name their id through GetTypeId.
    virtual const nwMsgType* GetType() const { return nullptr; }
    virtual unsigned char GetTypeId() const {
        const nwMsgType* t = GetType();
        return t ? t->GetTypeId() : 0;
    }
    // The payload; the address and connection are null when one payload goes to many.
    virtual void Write(cOutStream&, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {}
    // Reads the payload and acts on it; the connection is null for an unknown sender.
    virtual void Read(cInStream&, nwSocketHandle, const nwAddress&, nwConnectionHandle) {}

    static const nwMsgType* Type();
    static nwMsgType* s_pType;
};
