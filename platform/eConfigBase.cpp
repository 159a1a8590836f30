// The engine configuration: defaults by platform, the configuration block, update
// rates, resolutions, audio formats and the pool sizes derived from the budgets.
#include "platform/eConfigBase.h"

#include <climits>
#include <cstdint>

#include "core/cFile.h"
#include "core/cReadBlock.h"
#include "math/mBlockForms.h"

// Holds the engine's tuning values, fills them from a versioned block and works out pool sizes and
// frame timing from them. The constructor seeds the display fields from the current platform and
// publishes the object through s_pInstance. Read then overwrites the fields in block order, and
// only an undamaged block goes on to Reset, which makes the one-viewport update rate current. That
// rate and its two timings are statics, so they are shared by the whole program and not held per
// object. The size getters compute from the fields on each call, so they follow a later Read or
// assignment.
cDEFINE_TYPE(eConfigBase, cBase, 651, "Engine Config", nullptr, nullptr, 4, 0);

// Set by the constructor and cleared by the destructor; Is30Hz treats null as running without a
// configuration.
eConfigBase* eConfigBase::s_pInstance = nullptr;
// These three starting values agree with the default case of SetCurrentUpdateRate, so the timing
// is consistent before any configuration is loaded.
eConfigBase::eUpdateRate eConfigBase::s_currentUpdateRate = eConfigBase::kUpdateRate30Hz;
cTimeValue eConfigBase::s_updateTime = cTimeValue(20);
double eConfigBase::s_fMaxFrameTime = 1.0 / 29.97;

// The two tables are parallel: entry i of each forms one size, for example entry 7 is 1280 x 720
// and entry 12 is 960 x 544. nResolutionIndex is stored in the configuration block, so reordering
// entries would change what existing data selects.
const int eConfigBase::s_nResolutionX[kNumResolutions] = {640, 800, 1024, 1280, 640, 853, 1024,
                                                          1280, 480, 1920, 1600, 400, 960, 720};
const int eConfigBase::s_nResolutionY[kNumResolutions] = {480, 600, 768, 1024, 360, 480, 576,
                                                          720, 272, 1080, 1200, 240, 544, 408};

namespace {

// Budgets come from data: sizes are worked out wide and kept to what an int holds.
int ClampToInt(int64_t v) {
    // A negative total becomes 0, so callers never get a negative byte count. Only the finished
    // sum passes through here, not its single terms.
    if (v < 0) return 0;
    if (v > INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

}  // namespace

mVec2 eGetPlatformDefaultSafeFrame(unsigned int platform) {
    // Platforms 5, 6 and 7, the ones with 480 x 272, 400 x 240 and 960 x 544 screens, keep 99
    // percent of each axis; other ids, unknown ones included, get 85.
    const float s = (platform == 5 || platform == 6 || platform == 7) ? 99.0f : 85.0f;
    return mVec2(s, s);
}

void eGetPlatformResolution(unsigned int platform, int* width, int* height) {
    // Starting from zero means an unknown id still writes a defined 0 x 0, which the constructor
    // relies on because it passes uninitialised variables.
    int w = 0, h = 0;
    switch (platform) {
        case 0: case 1: case 2: case 8: case 9: w = 1280; h = 720; break;
        case 3: case 4: w = 640; h = 480; break;
        case 5: w = 480; h = 272; break;
        case 6: w = 400; h = 240; break;
        case 7: w = 960; h = 544; break;
        default: break;
    }
    // Either pointer may be null when the caller wants just one dimension.
    if (width) *width = w;
    if (height) *height = h;
}

int eGetPlatformAudioFrequency(unsigned int platform) {
    switch (platform) {
        case 1: case 2: case 7: return 48000;
        case 3: case 6: return 32000;
        // Platforms 0, 4, 5, 8 and 9 land here along with unknown ids.
        default: return 44100;
    }
}

// --- Life ----------------------------------------------------------------------------------

eConfigBase::eConfigBase(cBase* owner) : cBase(owner) {
    int w, h;
    eGetPlatformResolution(cGetCurrentPlatform(), &w, &h);
    // Both virtual resolutions start at the platform's own size but stay disabled, since Set
    // touches width and height and leaves the flags at their defaults.
    virtualResolutionWide.Set(w, h);
    virtualResolution.Set(w, h);
    // Platform 5 gives 480 x 272 and so index 8. An unknown platform gives 0 x 0, which matches no
    // entry and falls back to index 0.
    nResolutionIndex = FindResolution(w, h);
    safeFrame = eGetPlatformDefaultSafeFrame(cGetCurrentPlatform());
    // The configuration constructed last becomes the current one.
    s_pInstance = this;
}

eConfigBase::~eConfigBase() {
    // Only the current configuration clears the pointer: if A and then B were constructed,
    // destroying A leaves B in place. Destroying B leaves null; the pointer does not go back to A.
    if (s_pInstance == this) s_pInstance = nullptr;
    unused73.RemoveAll();
    lodTransitionDistances.RemoveAll();
    unused83.RemoveAll();
}

eConfigBase& eConfigBase::operator=(const eConfigBase& s) {
    // Self-assignment returns early, so the arrays are never assigned from themselves. A new field
    // has to be added to this list by hand as well as to Read, or copies will silently keep the
    // old value.
    if (&s == this) return *this;
    nRendererConfigPoolSize = s.nRendererConfigPoolSize;
    nRendererConfigVideoPoolSize = s.nRendererConfigVideoPoolSize;
    nRendererConfigPlatformPoolSize = s.nRendererConfigPlatformPoolSize;
    nGeomManagerPoolSize = s.nGeomManagerPoolSize;
    updateRateOneViewport = s.updateRateOneViewport;
    updateRateTwoViewports = s.updateRateTwoViewports;
    updateRateMoreViewports = s.updateRateMoreViewports;
    nDynamicDisplayListSize = s.nDynamicDisplayListSize;
    nUnused9 = s.nUnused9;
    nSkinnedVertexCacheSize = s.nSkinnedVertexCacheSize;
    nUnused11 = s.nUnused11;
    nUnused12 = s.nUnused12;
    bLightShadowSwitch = s.bLightShadowSwitch;
    bUnused14 = s.bUnused14;
    nResolutionIndex = s.nResolutionIndex;
    safeFrame = s.safeFrame;
    nUnused17 = s.nUnused17;
    bUnused18 = s.bUnused18;
    virtualResolutionWide = s.virtualResolutionWide;
    virtualResolution = s.virtualResolution;
    fUnused29 = s.fUnused29;
    fDefaultFOV = s.fDefaultFOV;
    fDefaultNear = s.fDefaultNear;
    fDefaultFar = s.fDefaultFar;
    fUnused33 = s.fUnused33;
    // This field and fSplitScreenFactor are not read from the block, so assignment is what carries
    // a changed value from one configuration to another.
    fDefaultFar2 = s.fDefaultFar2;
    fSplitScreenFactor = s.fSplitScreenFactor;
    nMaxDrawInfos = s.nMaxDrawInfos;
    nMaxPrimaryCulls = s.nMaxPrimaryCulls;
    nOcclusionBufferA = s.nOcclusionBufferA;
    nOcclusionBufferB = s.nOcclusionBufferB;
    fStickDeadZone = s.fStickDeadZone;
    fStickSaturation = s.fStickSaturation;
    fButtonDeadZone = s.fButtonDeadZone;
    fPointerSpeed = s.fPointerSpeed;
    fBatteryInterval = s.fBatteryInterval;
    nAudioStreamers = s.nAudioStreamers;
    nSounds2D = s.nSounds2D;
    nAudioInstanceBytes = s.nAudioInstanceBytes;
    nSoundOcclusionMask = s.nSoundOcclusionMask;
    nDopplerPriorityThreshold = s.nDopplerPriorityThreshold;
    nPhysicsExtraBytes = s.nPhysicsExtraBytes;
    nPhysicsBodies = s.nPhysicsBodies;
    nPhysicsRecordsB = s.nPhysicsRecordsB;
    nPhysicsRecordsC = s.nPhysicsRecordsC;
    nContactEvents = s.nContactEvents;
    nSleepEvents = s.nSleepEvents;
    nObliterateEvents = s.nObliterateEvents;
    nSleepingContactEvents = s.nSleepingContactEvents;
    nPhysicsSettingA = s.nPhysicsSettingA;
    nPhysicsSettingB = s.nPhysicsSettingB;
    nPhysicsSettingC = s.nPhysicsSettingC;
    fBodyBoxScale = s.fBodyBoxScale;
    fBodyBoxMax = s.fBodyBoxMax;
    nLightingPoolSize = s.nLightingPoolSize;
    nAnimationPoolSize = s.nAnimationPoolSize;
    nParticlePoolSize = s.nParticlePoolSize;
    nUnused64 = s.nUnused64;
    nMaxDecals = s.nMaxDecals;
    nMaxDecalTris = s.nMaxDecalTris;
    nDecalTrisPerDecal = s.nDecalTrisPerDecal;
    nDecalClipBudget = s.nDecalClipBudget;
    nUnused69 = s.nUnused69;
    fUnused70 = s.fUnused70;
    fUnused71 = s.fUnused71;
    fUnused72 = s.fUnused72;
    unused73 = s.unused73;
    fMapDrawScale = s.fMapDrawScale;
    fLODDistanceScale = s.fLODDistanceScale;
    fLODDistanceScaleB = s.fLODDistanceScaleB;
    fDynamicMeshLODScale = s.fDynamicMeshLODScale;
    lodTransitionDistances = s.lodTransitionDistances;
    fUnused79 = s.fUnused79;
    fUnused80 = s.fUnused80;
    fDecalOffset = s.fDecalOffset;
    bUnused82 = s.bUnused82;
    unused83 = s.unused83;
    nNavMeshPoolSize = s.nNavMeshPoolSize;
    nNavMeshMaskA = s.nNavMeshMaskA;
    nNavMeshMaskB = s.nNavMeshMaskB;
    fNavMeshHeight = s.fNavMeshHeight;
    fNavMeshTolerance = s.fNavMeshTolerance;
    staticMeshBakeMode = s.staticMeshBakeMode;
    dynamicMeshBakeMode = s.dynamicMeshBakeMode;
    bUnused91 = s.bUnused91;
    return *this;
}

void eConfigBase::AssignCopy(const cBase* source) {
    // The cast yields null for an object of another type, and the fields then stay untouched.
    if (const eConfigBase* other = dcast<const eConfigBase*>(source)) *this = *other;
}

// --- Reading -------------------------------------------------------------------------------

namespace {

// Three flags come before the two sizes, the same order as the struct's members. Read calls this
// twice, for the wide resolution first.
void ReadVirtualResolution(cReadBlock& block, eConfigBase::eVirtualResolution& v) {
    block.Read(v.enabled);
    block.Read(v.keepAspect);
    block.Read(v.clampToBuffer);
    block.Read(v.width);
    block.Read(v.height);
}

// Older blocks store the analogue thresholds as bytes in 127ths.
void ReadThreshold(cReadBlock& block, bool asByte, float& value) {
    if (!asByte) {
        block.Read(value);
        return;
    }
    unsigned char b = 0;
    // The length is checked before the byte is read, so a block that ends early is marked damaged
    // and the threshold keeps its earlier value instead of becoming 0.
    if (block.GetBytesLeft() < 1) {
        block.MarkDamaged();
        return;
    }
    block.Read(b);
    // A stored 127 becomes 1.0 and a stored 13 becomes about 0.102, close to the default stick
    // dead zone of 0.1.
    value = static_cast<float>(b / 127.0);
}

}  // namespace

bool eConfigBase::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 57);
    const unsigned int version = block.GetVersion();
    // The version is tested before any field is read, so a rejected block changes nothing in the
    // object.
    if (version < 55 || version > 57) {
        block.Skip();
        return false;
    }

    // The reads are positional: each one takes the next bytes of the block, so moving, adding or
    // dropping one shifts every field after it. A layout change needs a new version and a test on
    // it, as with the thresholds below.
    block.Read(nRendererConfigPoolSize);
    block.Read(nRendererConfigVideoPoolSize);
    block.Read(nRendererConfigPlatformPoolSize);
    block.Read(nGeomManagerPoolSize);
    block.ReadEnum(updateRateOneViewport);
    block.ReadEnum(updateRateTwoViewports);
    block.ReadEnum(updateRateMoreViewports);
    block.Read(nDynamicDisplayListSize);
    block.Read(nUnused9);
    block.Read(nSkinnedVertexCacheSize);
    block.Read(nUnused11);
    block.Read(nUnused12);
    block.Read(bLightShadowSwitch);
    block.Read(bUnused14);
    block.Read(nResolutionIndex);
    block.Read(safeFrame);
    block.Read(nUnused17);
    block.Read(bUnused18);
    ReadVirtualResolution(block, virtualResolutionWide);
    ReadVirtualResolution(block, virtualResolution);
    block.Read(fUnused29);
    block.Read(fDefaultFOV);
    block.Read(fDefaultNear);
    block.Read(fDefaultFar);
    block.Read(fUnused33);
    block.Read(nMaxDrawInfos);
    block.Read(nMaxPrimaryCulls);
    block.Read(nOcclusionBufferA);
    block.Read(nOcclusionBufferB);
    // Versions 55 and 56 hold one byte per threshold, version 57 a full float.
    const bool thresholdsAsBytes = version < 57;
    ReadThreshold(block, thresholdsAsBytes, fStickDeadZone);
    ReadThreshold(block, thresholdsAsBytes, fStickSaturation);
    ReadThreshold(block, thresholdsAsBytes, fButtonDeadZone);
    block.Read(fPointerSpeed);
    block.Read(fBatteryInterval);
    block.Read(nAudioStreamers);
    block.Read(nSounds2D);
    block.Read(nAudioInstanceBytes);
    block.Read(nSoundOcclusionMask);
    block.Read(nDopplerPriorityThreshold);
    block.Read(nPhysicsExtraBytes);
    block.Read(nPhysicsBodies);
    block.Read(nPhysicsRecordsB);
    block.Read(nPhysicsRecordsC);
    block.Read(nContactEvents);
    block.Read(nSleepEvents);
    block.Read(nObliterateEvents);
    block.Read(nSleepingContactEvents);
    block.Read(nPhysicsSettingA);
    block.Read(nPhysicsSettingB);
    block.Read(nPhysicsSettingC);
    block.Read(fBodyBoxScale);
    block.Read(fBodyBoxMax);
    block.Read(nLightingPoolSize);
    block.Read(nAnimationPoolSize);
    block.Read(nParticlePoolSize);
    block.Read(nUnused64);
    block.Read(nMaxDecals);
    block.Read(nMaxDecalTris);
    block.Read(nDecalTrisPerDecal);
    block.Read(nDecalClipBudget);
    block.Read(nUnused69);
    block.Read(fUnused70);
    block.Read(fUnused71);
    block.Read(fUnused72);
    block.Read(unused73);
    block.Read(fMapDrawScale);
    block.Read(fLODDistanceScale);
    block.Read(fLODDistanceScaleB);
    block.Read(fDynamicMeshLODScale);
    block.Read(lodTransitionDistances);
    block.Read(fUnused79);
    block.Read(fUnused80);
    block.Read(fDecalOffset);
    block.Read(bUnused82);
    block.Read(unused83);
    block.Read(nNavMeshPoolSize);
    block.Read(nNavMeshMaskA);
    block.Read(nNavMeshMaskB);
    block.Read(fNavMeshHeight);
    block.Read(fNavMeshTolerance);
    block.Read(staticMeshBakeMode);
    block.Read(dynamicMeshBakeMode);
    block.Read(bUnused91);
    // Version 55 carries one more float at its end; it is consumed and dropped.
    if (version == 55) {
        float discarded = 0.0f;
        block.Read(discarded);
    }
    // A damaged block (a count it cannot hold, a cut-off end) leaves what it did
    // not reach as it was and is not applied.
    if (block.IsDamaged()) return false;

    // Applied only after the damage test, so a failed read leaves the shared update rate alone
    // even though some fields of this object may already hold new values.
    Reset(pool, false);
    return true;
}

// Both arguments are ignored. The rate set here is global, so resetting or loading any
// configuration changes the timing for the whole program, even if that object is not s_pInstance.
void eConfigBase::Reset(cMemPool*, bool) { SetFramerateForViewportConfiguration(1); }

// --- Update rate ---------------------------------------------------------------------------

void eConfigBase::SetFramerateForViewportConfiguration(int viewports) {
    // The one-viewport rate is the starting choice, so counts such as 0 or 5 keep it; 3 and 4
    // share a single setting.
    eUpdateRate rate = updateRateOneViewport;
    if (viewports == 2)
        rate = updateRateTwoViewports;
    else if (viewports == 3 || viewports == 4)
        rate = updateRateMoreViewports;
    SetCurrentUpdateRate(rate);
}

void eConfigBase::SetCurrentUpdateRate(eUpdateRate rate) {
    // The rate, the step and the frame time limit are set together here; writing one of the
    // statics directly would let them disagree.
    s_currentUpdateRate = rate;
    switch (rate) {
        case kUpdateRate60Hz:
            // The steps of 10, 20 and 30 stand in the same 1:2:3 ratio as the frame lengths at 60,
            // 30 and 20 Hz.
            s_updateTime = cTimeValue(10);
            // The limit is in seconds and uses a rate slightly below the nominal one: 1 / 59.94 is
            // about 16.68 ms, against 16.67 ms at exactly 60 Hz.
            s_fMaxFrameTime = 1.0 / 59.94;
            break;
        case kUpdateRate20Hz:
            s_updateTime = cTimeValue(30);
            s_fMaxFrameTime = 1.0 / 19.98;
            break;
        default:
            s_updateTime = cTimeValue(20);
            s_fMaxFrameTime = 1.0 / 29.97;
            break;
    }
}

// Without an instance the answer is true whatever rate was last set.
bool eConfigBase::Is30Hz() { return !s_pInstance || s_currentUpdateRate == kUpdateRate30Hz; }

int eConfigBase::FindResolution(int width, int height) {
    for (int i = 0; i < kNumResolutions; ++i)
        if (s_nResolutionX[i] == width && s_nResolutionY[i] == height) return i;
    // Index 0 is also the real entry for 640 x 480, so the result alone does not tell a match from
    // a miss.
    return 0;
}

// --- Sizes and formats ---------------------------------------------------------------------

int eConfigBase::GetDrawContextMemPoolSize(int drawInfoBytes, int primaryCullBytes) const {
    // The occlusion budgets are passed as vertex and index counts: A is charged 16 bytes an entry,
    // B 2 bytes.
    return GetDrawContextMemPoolSize(nMaxDrawInfos, nMaxPrimaryCulls, nOcclusionBufferA, nOcclusionBufferB,
                                     drawInfoBytes, primaryCullBytes);
}

int eConfigBase::GetDrawContextMemPoolSize(int drawInfos, int primaryCulls, int occlusionVertices,
                                           int occlusionIndices, int drawInfoBytes, int primaryCullBytes) {
    // An occlusion vertex is four floats, an index 16 bits; 4096 bytes cover alignment.
    return ClampToInt(int64_t{drawInfoBytes} * drawInfos + int64_t{primaryCullBytes} * primaryCulls +
                      16 * int64_t{occlusionVertices} + 2 * int64_t{occlusionIndices} + 4096);
}

int eConfigBase::GetPhysicsMemPoolSize() const {
    // The default budgets give 524288 + 1360000 + 314880 + 36000 + 512 + 2048 + 1648 = 2239376
    // bytes. The 96-byte term covers records B and both contact queues, 2000 + 1024 + 256 = 3280
    // entries; widening its first operand makes the additions inside the brackets 64-bit too.
    return ClampToInt(int64_t{nPhysicsExtraBytes} + 272 * int64_t{nPhysicsBodies} +
                      96 * (int64_t{nPhysicsRecordsB} + nContactEvents + nSleepingContactEvents) +
                      36 * int64_t{nPhysicsRecordsC} + 8 * int64_t{nSleepEvents} + 64 * int64_t{nObliterateEvents} +
                      1648);
}

// Asks for the current platform, while the byte rates below take the platform id as an argument.
int eConfigBase::GetAudioFrequency(bool) const { return eGetPlatformAudioFrequency(cGetCurrentPlatform()); }

int eConfigBase::GetAudioBytesPerSecond(unsigned int platform) const {
    switch (platform) {
        case 1: return 16884;
        case 2: return 21000;
        case 3: return 12800;
        case 4: return 25296;
        case 5: return 25200;
        case 6: return 12800;
        case 7: return 25200;
        case 8: return 8192;
        case 9: return 25200;
        // Platform 0 and unknown ids use this rate, the highest in the table.
        default: return 88200;
    }
}

int eConfigBase::GetAudioBytes(int seconds, unsigned int platform) const {
    // Ten seconds on platform 8 give 81920 bytes. At 88200 bytes per second the result reaches the
    // int limit from 24348 seconds on, and negative seconds give 0.
    return ClampToInt(int64_t{seconds} * GetAudioBytesPerSecond(platform));
}
