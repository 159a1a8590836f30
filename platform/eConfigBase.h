// The engine configuration: pool sizes, per-frame budgets, camera, controller and
// navigation tuning, virtual resolutions, the safe frame and the frame loop's update rate.
#pragma once
#include "core/cArray.h"
#include "core/cBase.h"
#include "core/cTimeValue.h"
#include "math/mVec.h"

// The default safe frame of a platform, as percentages of the screen (x, y).
mVec2 eGetPlatformDefaultSafeFrame(unsigned int platform);
// The screen resolution a platform draws at (0 x 0 for an unknown id).
void eGetPlatformResolution(unsigned int platform, int* width, int* height);
// The audio output sample rate of a platform.
int eGetPlatformAudioFrequency(unsigned int platform);

class eConfigBase : public cBase {
    cDECLARE_TYPE(eConfigBase)

    // Stored as 32 bits; values other than these run as 30 Hz.
    enum eUpdateRate : int {
        kUpdateRate30Hz = 0,
        kUpdateRate60Hz = 1,
        kUpdateRate20Hz = 2,
    };

    // A fixed logical screen size that 2-D layout works in (see eVideo::GetVirtualWidthHeight).
    struct eVirtualResolution {
        bool enabled = false;
        bool keepAspect = true;
        bool clampToBuffer = false;
        int width = 0;
        int height = 0;

        void Set(int w, int h) {
            width = w;
            height = h;
        }
    };

    static constexpr int kNumResolutions = 14;

    explicit eConfigBase(cBase* owner);
    ~eConfigBase() override;
    // The base fields; the instance pointer and the owner stay.
    eConfigBase& operator=(const eConfigBase& source);

    // Block versions 55 to 57; anything else is skipped and answers false, and so
    // does a block whose contents turn out damaged.
    bool Read(cFile& file, cMemPool* pool) override;
    // Makes the one-viewport rate current.
    void Reset(cMemPool* pool, bool) override;
    // From a configuration (of this class or derived); anything else copies nothing.
    void AssignCopy(const cBase* source) override;

    // Output sample rate of the current platform; the argument has no effect.
    virtual int GetAudioFrequency(bool) const;
    // Bytes of encoded audio per second for a platform id.
    virtual int GetAudioBytesPerSecond(unsigned int platform) const;
    // seconds x GetAudioBytesPerSecond(platform), kept within the int range.
    int GetAudioBytes(int seconds, unsigned int platform) const;

    // Viewports 1, 2, 3 or 4 pick their configured rate (anything else the
    // one-viewport rate) and make it current.
    void SetFramerateForViewportConfiguration(int viewports);
    static void SetCurrentUpdateRate(eUpdateRate rate);
    // True without a configuration; else whether the current rate is 30 Hz.
    static bool Is30Hz();
    // The first table entry of exactly that size, 0 when none matches.
    static int FindResolution(int width, int height);

    int GetRendererConfigMemPoolSize() const { return nRendererConfigPoolSize; }
    int GetRendererConfigVideoMemPoolSize() const { return nRendererConfigVideoPoolSize; }
    int GetRendererConfigPlatformMemPoolSize() const { return nRendererConfigPlatformPoolSize; }
    int GetLightingPoolSize() const { return nLightingPoolSize; }
    int GetAnimationMemPoolSize() const { return nAnimationPoolSize; }
    int GetNavMeshMemPoolSize() const { return nNavMeshPoolSize; }
    // The navigation mesh's settings.
    unsigned int GetNavMeshWalkableMask() const { return nNavMeshMaskA; }
    unsigned int GetNavMeshBlockingMask() const { return nNavMeshMaskB; }
    float GetNavMeshProjectionHeight() const { return fNavMeshHeight; }
    float GetNavMeshMargin() const { return fNavMeshTolerance; }
    // The physics world's queues, step and solver sizes, and the broadphase look-ahead.
    int GetContactEvents() const { return nContactEvents; }
    int GetSleepingContactEvents() const { return nSleepingContactEvents; }
    int GetSleepEvents() const { return nSleepEvents; }
    int GetObliterateEvents() const { return nObliterateEvents; }
    int GetPhysicsSubSteps() const { return nPhysicsSettingA; }
    int GetVelocityIterations() const { return nPhysicsSettingB; }
    int GetPositionIterations() const { return nPhysicsSettingC; }
    int GetMaxSolverRows() const { return nPhysicsBodies; }
    int GetMaxRigidBodySolverRecords() const { return nPhysicsRecordsB; }
    int GetMaxSolverIslands() const { return nPhysicsRecordsC; }
    float GetBroadphaseLookAheadTime() const { return fBodyBoxScale; }
    float GetBroadphaseLookAheadLimit() const { return fBodyBoxMax; }
    // Bytes of the pool "CameraBins" for records of the given sizes (the draw
    // context's draw info and view), and of the pool "Physics", from the budgets.
    // The budgets are data, so the products are kept within 0..INT_MAX.
    int GetDrawContextMemPoolSize(int drawInfoBytes, int primaryCullBytes) const;
    static int GetDrawContextMemPoolSize(int drawInfos, int primaryCulls, int occlusionVertices, int occlusionIndices,
                                         int drawInfoBytes, int primaryCullBytes);
    int GetPhysicsMemPoolSize() const;
    static const char* GetImageFileFormatName() { return "???"; }

    static eConfigBase* s_pInstance;
    // Cameras' second far distance and the split-screen factor where no configuration
    // was read.
    static constexpr float kDefaultFar2 = 2048.0f;
    static constexpr float kDefaultSplitScreenFactor = 1.0f;
    static eUpdateRate s_currentUpdateRate;
    static cTimeValue s_updateTime;
    static double s_fMaxFrameTime;
    static const int s_nResolutionX[kNumResolutions];
    static const int s_nResolutionY[kNumResolutions];

    // The fields, in block order (the unnamed ones are carried but nothing reads them).
    int nRendererConfigPoolSize = 0x100000;
    int nRendererConfigVideoPoolSize = 0x100000;
    int nRendererConfigPlatformPoolSize = 0;
    int nGeomManagerPoolSize = 0x200000;
    eUpdateRate updateRateOneViewport = kUpdateRate30Hz;
    eUpdateRate updateRateTwoViewports = kUpdateRate30Hz;
    eUpdateRate updateRateMoreViewports = kUpdateRate30Hz;
    int nDynamicDisplayListSize = 0x400000;
    int nUnused9 = 0x80000;
    int nSkinnedVertexCacheSize = 0x4800;
    int nUnused11 = 0x1400000;
    int nUnused12 = 0x1400000;
    bool bLightShadowSwitch = false;
    bool bUnused14 = false;
    int nResolutionIndex = 0;
    mVec2 safeFrame{85.0f, 85.0f};
    int nUnused17 = 1;
    bool bUnused18 = false;
    eVirtualResolution virtualResolutionWide;
    eVirtualResolution virtualResolution;
    float fUnused29 = 7.0f;
    float fDefaultFOV = 75.0f;
    float fDefaultNear = 0.05f;
    float fDefaultFar = 600.0f;
    float fUnused33 = 1024.0f;
    // Not in the block: the defaults hold.
    float fDefaultFar2 = kDefaultFar2;
    float fSplitScreenFactor = kDefaultSplitScreenFactor;
    int nMaxDrawInfos = 5000;
    int nMaxPrimaryCulls = 2;
    int nOcclusionBufferA = 0x1000;
    int nOcclusionBufferB = 0x3000;
    float fStickDeadZone = 0.1f;
    float fStickSaturation = 0.08f;
    float fButtonDeadZone = 0.04f;
    float fPointerSpeed = 0.12f;
    float fBatteryInterval = 300.0f;
    int nAudioStreamers = 4;
    int nSounds2D = 8;
    int nAudioInstanceBytes = 0x10000;
    unsigned int nSoundOcclusionMask = 0;
    int nDopplerPriorityThreshold = 0;
    int nPhysicsExtraBytes = 0x80000;
    int nPhysicsBodies = 5000;
    int nPhysicsRecordsB = 2000;
    int nPhysicsRecordsC = 1000;
    int nContactEvents = 1024;
    int nSleepEvents = 64;
    int nObliterateEvents = 32;
    int nSleepingContactEvents = 256;
    int nPhysicsSettingA = 1;
    int nPhysicsSettingB = 10;
    int nPhysicsSettingC = 10;
    float fBodyBoxScale = 0.5f;
    float fBodyBoxMax = 5.0f;
    int nLightingPoolSize = 0x40000;
    int nAnimationPoolSize = 0x8000;
    int nParticlePoolSize = 0x100000;
    int nUnused64 = 0x200;
    int nMaxDecals = 100;
    int nMaxDecalTris = 4000;
    int nDecalTrisPerDecal = 100;
    int nDecalClipBudget = 18000;
    int nUnused69 = 350;
    float fUnused70 = 15.0f;
    float fUnused71 = 8.0f;
    float fUnused72 = 15.0f;
    cArray<float> unused73;
    float fMapDrawScale = 1.0f;
    float fLODDistanceScale = 1.0f;
    float fLODDistanceScaleB = 1.0f;
    float fDynamicMeshLODScale = 1.0f;
    cArray<float> lodTransitionDistances;
    float fUnused79 = 0.1f;
    float fUnused80 = 0.001f;
    float fDecalOffset = 0.01f;
    bool bUnused82 = true;
    cArray<float> unused83;
    int nNavMeshPoolSize = 0x40000;
    unsigned int nNavMeshMaskA = 0;
    unsigned int nNavMeshMaskB = 0;
    float fNavMeshHeight = 2.0f;
    float fNavMeshTolerance = 0.1f;
    // eMesh::eMeshBakeMode values (32-bit enumeration of the mesh layer).
    int staticMeshBakeMode = 2;
    int dynamicMeshBakeMode = 1;
    bool bUnused91 = false;
};
