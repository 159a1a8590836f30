// The network configuration: port, network version, reliable buffer size, the
// lock-step switch and the scoreboard row count, held by the game configuration.
#pragma once
#include "core/cBase.h"

class nwConfigBase : public cBase {
    cDECLARE_TYPE(nwConfigBase)

    // The defaults; becomes the instance.
    explicit nwConfigBase(cBase* owner);
    ~nwConfigBase() override;

    // Block versions 3 and 4; any other version is skipped, the fields keep what
    // they held and the read fails.
    bool Read(cFile& file, cMemPool* pool) override;
    // The six fields of another network configuration; anything else copies nothing.
    void AssignCopy(const cBase* source) override;

    // The stored version when it is fixed, else this build's id, so that two
    // different builds refuse each other.
    int GetNetworkVersion() const;
    // Bytes of each reliable buffer; data validation needs twenty times as much.
    int GetReliableBufferSize() const;

    unsigned short nPort = 9876;
    bool bLockStep = false;
    bool bFixedNetworkVersion = false;
    int nScoreboardRows = 10;
    int nNetworkVersion = 101;
    int nReliableBufferSize = 16384;

    // The most recently constructed configuration while it lives.
    static nwConfigBase* s_pInstance;
};
