// The configuration object: its construction, data blocks, normalising reset and
// start-up; and the game configuration's block and derived sizes.
#include "game/gcConfiguration.h"

#include <climits>
#include <cstdint>

#include "core/cBuildStamp.h"
#include "core/cConfigBase.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "game/gcGameGlobals.h"
#include "network/nwConfigBase.h"
#include "platform/eConfigBase.h"
#include "platform/eConfigWii.h"

cDEFINE_TYPE(gcConfig, cBase, 653, "GameCore Config", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcConfiguration, cObject, 440, "Configuration", "Configurations", "cfg", 4, 0);

gcConfig* gcConfig::s_pInstance = nullptr;
float gcConfig::s_fUpdateTimeScale = 1.0f;
gcConfiguration* gcConfiguration::s_pInstance = nullptr;

namespace {

// Audio sizes are data in seconds; the engine configuration knows the bytes a
// second of this platform's format takes.
unsigned int AudioBytes(unsigned int seconds) {
    const eConfigBase* engine = eConfigBase::s_pInstance;
    if (!engine) return 0;
    const int s = seconds > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int>(seconds);
    return static_cast<unsigned int>(engine->GetAudioBytes(s, static_cast<unsigned int>(cGetCurrentPlatform())));
}

// Sizes from data may add up past 32 bits; the pool set-up then fails on its own.
unsigned int AddSizes(unsigned int a, unsigned int b) {
    const uint64_t sum = uint64_t{a} + b;
    return sum > UINT32_MAX ? UINT32_MAX : static_cast<unsigned int>(sum);
}

}  // namespace

// --- gcConfig -------------------------------------------------------------------------------

gcConfig::gcConfig(cBase* owner) : cBase(owner) {
    s_pInstance = this;
    CalcPresetSizes();
}

gcConfig::~gcConfig() {
    if (s_pInstance == this) s_pInstance = nullptr;
}

bool gcConfig::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 8);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 8) {
        block.Skip();
        return false;
    }
    // Into a copy: a block that runs short leaves the configuration as it was.
    gcConfig c(nullptr);
    c.AssignCopy(this);
    block.Read(c.nGamePoolSize);
    if (version >= 5) block.Read(c.nGamePlatformSize);
    block.Read(c.nGameVideoSize);
    block.Read(c.nGameAudioSeconds);
    block.Read(c.nLoadingSize);
    if (version >= 5) block.Read(c.nLoadingPlatformSize);
    block.Read(c.nLoadingVideoSize);
    block.Read(c.nLoadingAudioSeconds);
    block.Read(c.nMapSize);
    if (version >= 5) block.Read(c.nMapPlatformSize);
    block.Read(c.nMapVideoSize);
    block.Read(c.nMapAudioSeconds);
    if (version >= 7) block.Read(c.fMapPoolScale);
    block.Read(c.nRegionPoolSize);
    block.Read(c.nDynamicInstanceSize);
    if (version >= 6) block.Read(c.nMapStateBufferSize);
    block.Read(c.nGameCaptureSize);
    block.Read(c.nMapCaptureSize);
    block.Read(c.nProfileSize);
    // Four values older tools wrote that nothing uses.
    if (version == 2 || version == 3) block.SkipBytes(16);
    if (version >= 3) block.Read(c.bThreadedRendering);
    if (version >= 8) block.Read(c.bFixedSaveId);
    const bool ok = !block.IsDamaged();
    if (ok) AssignCopy(&c);
    // The copy made itself the instance while it lived.
    s_pInstance = this;
    Reset(pool, false);
    return ok;
}

void gcConfig::Reset(cMemPool*, bool) {
    CalcPresetSizes();
    s_fUpdateTimeScale = 1.0f;
}

void gcConfig::AssignCopy(const cBase* source) {
    const gcConfig* s = dcast<const gcConfig*>(source);
    if (!s || s == this) return;
    nGamePoolSize = s->nGamePoolSize;
    nGamePlatformSize = s->nGamePlatformSize;
    nGameVideoSize = s->nGameVideoSize;
    nGameAudioSeconds = s->nGameAudioSeconds;
    nGameAudioBytes = s->nGameAudioBytes;
    nLoadingSize = s->nLoadingSize;
    nLoadingPlatformSize = s->nLoadingPlatformSize;
    nLoadingVideoSize = s->nLoadingVideoSize;
    nLoadingAudioSeconds = s->nLoadingAudioSeconds;
    nLoadingAudioBytes = s->nLoadingAudioBytes;
    nMapSize = s->nMapSize;
    nMapPlatformSize = s->nMapPlatformSize;
    nMapVideoSize = s->nMapVideoSize;
    nMapAudioSeconds = s->nMapAudioSeconds;
    for (int i = 0; i < kNumPresets; ++i) {
        nMapSizes[i] = s->nMapSizes[i];
        nMapPlatformSizes[i] = s->nMapPlatformSizes[i];
        nMapVideoSizes[i] = s->nMapVideoSizes[i];
        nMapAudioBytes[i] = s->nMapAudioBytes[i];
    }
    fMapPoolScale = s->fMapPoolScale;
    nRegionPoolSize = s->nRegionPoolSize;
    nDynamicInstanceSize = s->nDynamicInstanceSize;
    nMapStateBufferSize = s->nMapStateBufferSize;
    nGameCaptureSize = s->nGameCaptureSize;
    nMapCaptureSize = s->nMapCaptureSize;
    nProfileSize = s->nProfileSize;
    bThreadedRendering = s->bThreadedRendering;
    bFixedSaveId = s->bFixedSaveId;
}

void gcConfig::CalcPresetSizes() {
    nGameAudioBytes = AudioBytes(nGameAudioSeconds);
    nLoadingAudioBytes = AudioBytes(nLoadingAudioSeconds);

    nMapSizes[kPresetRegions] = AddSizes(nMapSize, AddSizes(nRegionPoolSize, nRegionPoolSize));
    nMapSizes[kPresetNoRegions] = nMapSize;
    nMapSizes[kPresetSmall] = 0x80AD0;
    nMapSizes[kPresetHuge] = 0x8000490;

    nMapPlatformSizes[kPresetRegions] = nMapPlatformSize;
    nMapPlatformSizes[kPresetNoRegions] = nMapPlatformSize;
    nMapPlatformSizes[kPresetSmall] = 0x20000;
    nMapPlatformSizes[kPresetHuge] = 0x400000;

    nMapVideoSizes[kPresetRegions] = nMapVideoSize;
    nMapVideoSizes[kPresetNoRegions] = nMapVideoSize;
    nMapVideoSizes[kPresetSmall] = 0x2000;
    nMapVideoSizes[kPresetHuge] = 0x8000000;

    nMapAudioBytes[kPresetRegions] = AudioBytes(nMapAudioSeconds);
    nMapAudioBytes[kPresetNoRegions] = AudioBytes(nMapAudioSeconds);
    nMapAudioBytes[kPresetSmall] = AudioBytes(1);
    nMapAudioBytes[kPresetHuge] = AudioBytes(2000);
}

unsigned int gcConfig::GetSaveId() const { return bFixedSaveId ? 1u : cGetBuildId(); }

// --- gcConfiguration ------------------------------------------------------------------------

gcConfiguration::gcConfiguration(cBase* owner)
    : cObject(owner), m_core(this), m_engine(this), m_network(this), m_game(this) {
    s_pInstance = this;
    SetName(cGetPlatformName(cGetCurrentPlatform()));
    SetGUID(cGUID(1, 1));
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    m_core = static_cast<cConfigBase*>(cConfigBase::Type()->New(pool, this));
    m_engine = static_cast<eConfigBase*>(GetEngineConfigType()->New(pool, this));
    m_network = static_cast<nwConfigBase*>(nwConfigBase::Type()->New(pool, this));
    m_game = new (pool, __FILE__, __LINE__) gcConfig(this);
}

gcConfiguration::~gcConfiguration() {
    // Members go in reverse order; the instance pointer goes first so nothing reads
    // a configuration half taken down.
    if (s_pInstance == this) s_pInstance = nullptr;
}

bool gcConfiguration::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_core.Read(block);
    m_engine.Read(block);
    m_network.Read(block);
    m_game.Read(block);
    const bool ok = !block.IsDamaged();
    Reset(pool, false);
    return ok;
}

namespace {

// Copies the fields a base-class object carries into an object of a derived class.
using cConvertFn = void (*)(cBase* target, const cBase* source);

void ConvertEngineConfig(cBase* target, const cBase* source) {
    static_cast<eConfigBase&>(*target) = static_cast<const eConfigBase&>(*source);
}

// One slot holding exactly `required` afterwards: kept when it is that type,
// converted when the file held an object of a base class of it, else a default.
void Normalise(cBasePtr& slot, const cType* required, cConvertFn convert, cMemPool* pool, cBase* owner) {
    cBase* old = slot;
    if (old && old->GetType() == required) return;
    cBase* fresh = required->New(pool, owner);
    if (old && fresh && convert && required->IsDerivedFrom(old->GetType())) convert(fresh, old);
    slot = fresh;  // deletes the old object
}

}  // namespace

void gcConfiguration::Reset(cMemPool* pool, bool flag) {
    if (!pool) pool = cMemPool::GetPoolFromPtr(this);
    Normalise(m_core, cConfigBase::Type(), nullptr, pool, this);
    if (m_core) m_core->Reset(pool, flag);
    Normalise(m_engine, GetEngineConfigType(), ConvertEngineConfig, pool, this);
    if (m_engine) m_engine->Reset(pool, flag);
    Normalise(m_network, nwConfigBase::Type(), nullptr, pool, this);
    if (m_network) m_network->Reset(pool, flag);
    // Every pool set-up reads its size through the game configuration: a file that
    // names none gets the defaults rather than leaving nothing to read.
    if (!m_game) m_game = new (pool, __FILE__, __LINE__) gcConfig(this);
    if (m_game) m_game->Reset(pool, flag);
}

const cType* gcConfiguration::GetEngineConfigType() { return eConfigWii::Type(); }

gcConfiguration* gcConfiguration::Create() {
    delete s_pInstance;
    s_pInstance = nullptr;
    return new (cMemPool::GetGlobalPool(), __FILE__, __LINE__) gcConfiguration(nullptr);
}

bool gcConfiguration::Initialize() {
    gcConfiguration* configuration = Create();
    return configuration && configuration->Load();
}

void gcConfiguration::Uninitialize() {
    // The globals live in the global pool beside the configuration and go first.
    delete gcGameGlobals::s_pInstance;
    delete s_pInstance;
    s_pInstance = nullptr;
}
