// The network configuration block and the values derived from it.
#include "network/nwConfigBase.h"

#include "core/cBuildStamp.h"
#include "core/cReadBlock.h"
#include "network/nwNetworkManager.h"

// Loads, copies and serves the network settings, with the current object reachable through
// s_pInstance. Read fills the fields from a versioned block and AssignCopy takes them from another
// object. The two getters work out their results on each call, so a changed field or validation
// switch shows at the next call.
cDEFINE_TYPE(nwConfigBase, cBase, 652, "Network Config", nullptr, nullptr, 4, 0);

nwConfigBase* nwConfigBase::s_pInstance = nullptr;

nwConfigBase::nwConfigBase(cBase* owner) : cBase(owner) { s_pInstance = this; }

nwConfigBase::~nwConfigBase() {
    // A newer object may have taken the pointer since; destroying the older one must then leave it
    // alone.
    if (s_pInstance == this) s_pInstance = nullptr;
}

bool nwConfigBase::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 4);
    const unsigned int version = block.GetVersion();
    if (version < 3 || version > 4) {
        block.Skip();
        return false;
    }
    // Read into locals: a block that runs short changes nothing.
    int networkVersion = nNetworkVersion;
    unsigned short port = nPort;
    int reliable = nReliableBufferSize;
    bool lockStep = bLockStep;
    bool fixedVersion = bFixedNetworkVersion;
    int rows = nScoreboardRows;
    block.Read(networkVersion);
    block.Read(port);
    block.Read(reliable);
    block.Read(lockStep);
    // A version 3 block goes straight from the lock-step flag to the row count, so the local keeps
    // the field's present value.
    if (version >= 4) block.Read(fixedVersion);
    block.Read(rows);
    if (block.IsDamaged()) return false;
    nNetworkVersion = networkVersion;
    nPort = port;
    nReliableBufferSize = reliable;
    bLockStep = lockStep;
    bFixedNetworkVersion = fixedVersion;
    nScoreboardRows = rows;
    return true;
}

void nwConfigBase::AssignCopy(const cBase* source) {
    const nwConfigBase* other = dcast<const nwConfigBase*>(source);
    if (!other || other == this) return;
    nPort = other->nPort;
    bLockStep = other->bLockStep;
    bFixedNetworkVersion = other->bFixedNetworkVersion;
    nScoreboardRows = other->nScoreboardRows;
    nNetworkVersion = other->nNetworkVersion;
    nReliableBufferSize = other->nReliableBufferSize;
}

int nwConfigBase::GetNetworkVersion() const {
    return bFixedNetworkVersion ? nNetworkVersion : static_cast<int>(cGetBuildId());
}

int nwConfigBase::GetReliableBufferSize() const {
    if (!nwNetworkManager::s_bEnableDataValidation) return nReliableBufferSize;
    // The size is data: keep the product inside the int range.
    const long long size = static_cast<long long>(nReliableBufferSize) * 20;
    // The default 16384 gives 327680. Up to 107374182 the product fits; from 107374183 on it is
    // held at 2147483647.
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
}
