// The game-flow messages that only the net game builds or reads: play movie, update
// region state, connected, synchronise and check synchronisation. The others are the
// game's records (gcMessages.h); the game-flow ones get their wire forms, readers
// and registration in gcGameMessages.cpp, the entity and player ones in
// gcEntityMessages.cpp.
#pragma once
#include <new>

#include "core/cHandle.h"
#include "core/cName.h"
#include "network/netgame/gcMessages.h"

class gcMsgPlayMovie : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 5;
    gcDECLARE_NET_MSG(gcMsgPlayMovie);
    gcMsgPlayMovie() = default;
    gcMsgPlayMovie(const cName& movie, bool flag, cHandle externalCinematic, cHandle owner, float number)
        : m_movie(movie), m_bFlag(flag), m_externalCinematic(externalCinematic), m_owner(owner), m_fNumber(number) {}

    cName m_movie;
    bool m_bFlag = false;
    cHandle m_externalCinematic;
    cHandle m_owner;
    float m_fNumber = 0.0f;
};

class gcMsgUpdateRegionState : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 16;
    gcDECLARE_NET_MSG(gcMsgUpdateRegionState);
    gcMsgUpdateRegionState() = default;
    gcMsgUpdateRegionState(const cGUIDT<gcRegion>& region, bool initial) : m_bInitial(initial), m_region(region) {}

    bool m_bInitial = false;
    cGUIDT<gcRegion> m_region;
};

class gcMsgConnected : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 19;
    gcDECLARE_NET_MSG(gcMsgConnected);
    explicit gcMsgConnected(int clientId = 0) : m_nClientId(static_cast<signed char>(clientId)) {}

    signed char m_nClientId;
};

class gcMsgSynchronize : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 34;
    gcDECLARE_NET_MSG(gcMsgSynchronize);

    // What a read took; a payload carries the writer's seed, not these.
    unsigned int m_nSeed = 0;
    unsigned int m_nCounter = 0;
};

class gcMsgCheckSynchronization : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 35;
    gcDECLARE_NET_MSG(gcMsgCheckSynchronization);

    // The number a read took.
    unsigned int m_nValue = 0;
};

// Registers every game message (a unit's start-up does it too); safe to repeat.
void gcRegisterGameMessages();
// The entity and player messages' part of it.
void gcRegisterEntityMessages();

// A game message made in the dispatch's buffer.
template <typename T>
nwMsg* gcNewGameMsg(nwMsgBuffer& buffer) {
    void* p = buffer.Malloc(sizeof(T), alignof(T));
    return p ? new (p) T() : nullptr;
}

// The registry entry and factory of a game message. The flag marks the kinds that
// carry replication state; dispatch never reads it.
#define gcDEFINE_NET_MSG_FLAGGED(T, id, flag)                                                       \
    nwMsgType* T::s_pType = nullptr;                                                                \
    const nwMsgType* T::Type() {                                                                    \
        if (!s_pType) s_pType = nwMsgType::InitializeType(id, flag, #T, &New);                      \
        return s_pType;                                                                             \
    }                                                                                               \
    nwMsg* T::New(nwMsgBuffer& buffer) { return gcNewGameMsg<T>(buffer); }
#define gcDEFINE_NET_MSG(T, id) gcDEFINE_NET_MSG_FLAGGED(T, id, 0)
