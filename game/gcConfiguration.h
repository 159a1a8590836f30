// The program's configuration: one data object holding the core, engine, network
// and game configurations, read at start-up before the language and the video layer;
// and the game configuration itself (pool sizes, map presets, save buffers, switches).
#pragma once
#include "core/cBase.h"
#include "core/cBasePtr.h"
#include "core/cConfigBase.h"
#include "core/cObject.h"
#include "network/nwConfigBase.h"
#include "platform/eConfigBase.h"

class gcConfig : public cBase {
    cDECLARE_TYPE(gcConfig)

    // Map-region presets a map names in its data.
    enum gcMapRegionPreset : int {
        kPresetRegions = 0,  // the map pool holds both region slots too
        kPresetNoRegions = 1,
        kPresetSmall = 2,
        kPresetHuge = 3,
        kNumPresets = 4,
    };

    // Every read field at its default; becomes the instance; derives the sizes.
    explicit gcConfig(cBase* owner);
    ~gcConfig() override;

    // Block versions 1 to 8; another version is skipped, the fields keep their
    // values and the read fails.
    bool Read(cFile& file, cMemPool* pool) override;
    // Derives the sizes again and puts the time scale back to 1.
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;

    // Audio bytes from the seconds, then the four preset rows.
    void CalcPresetSizes();
    static void SetUpdateTimeScale(float scale) { s_fUpdateTimeScale = scale; }
    // 1 with the fixed save id, else this build's id.
    unsigned int GetSaveId() const;

    // Sizes in bytes (audio in seconds where named so).
    unsigned int nGamePoolSize = 0x300000;
    unsigned int nGamePlatformSize = 0;
    unsigned int nGameVideoSize = 0x200000;
    unsigned int nGameAudioSeconds = 100;
    unsigned int nGameAudioBytes = 0;
    unsigned int nLoadingSize = 0x60000;
    unsigned int nLoadingPlatformSize = 0;
    unsigned int nLoadingVideoSize = 0x60000;
    unsigned int nLoadingAudioSeconds = 30;
    unsigned int nLoadingAudioBytes = 0;
    unsigned int nMapSize = 0x400000;
    unsigned int nMapSizes[kNumPresets] = {};
    unsigned int nMapPlatformSize = 0;
    unsigned int nMapPlatformSizes[kNumPresets] = {};
    unsigned int nMapVideoSize = 0xC00000;
    unsigned int nMapVideoSizes[kNumPresets] = {};
    unsigned int nMapAudioSeconds = 100;
    unsigned int nMapAudioBytes[kNumPresets] = {};
    float fMapPoolScale = 1.0f;
    unsigned int nRegionPoolSize = 0x60000;
    unsigned int nDynamicInstanceSize = 0x60000;
    unsigned int nMapStateBufferSize = 0x10000;
    int nGameCaptureSize = 0x4000;
    int nMapCaptureSize = 0x18000;
    int nProfileSize = 0x1000;
    bool bThreadedRendering = true;
    bool bFixedSaveId = false;

    static gcConfig* s_pInstance;
    // Scales the fixed frame time before the game clock advances.
    static float s_fUpdateTimeScale;
};

class gcConfiguration : public cObject {
    cDECLARE_TYPE(gcConfiguration)

    // Named after the platform, GUID (1, 1), holding a default object of each
    // configuration; becomes the instance.
    explicit gcConfiguration(cBase* owner);
    ~gcConfiguration() override;

    // Version 1 only: the object part, then the four owned configurations read in
    // place, then Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    // Makes the core, engine and network slots hold exactly their platform's types
    // (converting a base-class object field by field), then resets all four.
    void Reset(cMemPool* pool, bool) override;
    // A configuration is a single object read from its file; copying one copies nothing.
    void AssignCopy(const cBase*) override {}

    // Creates the configuration and loads its file; false when it could not be
    // made or the file did not load (start-up then stops).
    static bool Initialize();
    // Deletes an existing configuration; makes a new one in the global pool, without owner.
    static gcConfiguration* Create();
    // Deletes the game globals and then the configuration, each when present.
    static void Uninitialize();
    // The engine configuration type of this platform.
    static const cType* GetEngineConfigType();

    cConfigBase* GetCoreConfig() const { return m_core.Get(); }
    eConfigBase* GetEngineConfig() const { return m_engine.Get(); }
    nwConfigBase* GetNetworkConfig() const { return m_network.Get(); }
    gcConfig* GetGameConfig() const { return m_game.Get(); }

    static gcConfiguration* s_pInstance;

private:
    cBasePtrT<cConfigBase> m_core;
    cBasePtrT<eConfigBase> m_engine;
    cBasePtrT<nwConfigBase> m_network;
    cBasePtrT<gcConfig> m_game;
};
