// Sound data: one recorded sound's length, channels, volume and switches, and for
// sounds held in memory the platform wave with its decoder state. Files hold it as
// sound data maps (or voice-overs); streamed sounds keep their samples in a stream
// file of their own.
#pragma once
#include "core/cGroup.h"
#include "core/cObject.h"
#include "core/cTimeValue.h"

class cFilename;
struct eSoundWaveData;

class eSoundData : public cObject {
    cDECLARE_TYPE(eSoundData)

    explicit eSoundData(cBase* owner);
    // Frees the wave.
    ~eSoundData() override;

    // Versions 2 to 7 of the block: the cObject block, the fields (their set depends
    // on the version), then the platform block. True once the version was accepted,
    // cObject::Read succeeded and the fields were whole, whatever the platform block
    // holds; on failure the fields keep what they held.
    bool Read(cFile& file, cMemPool* pool) override;
    // The source wave's name, when the object has one.
    void GetExternalDependencies(cVector<cFilename>& files) const override;
    // Voice-overs answer true: their waves and streams lie in their own folders.
    virtual bool IsVoiceOver() const { return false; }

    // The playing time at a rate multiplier: trunc(600 x seconds / ratio) ticks.
    cTimeValue GetLength(float rateRatio) const;
    // Channels of the sound: the stored count, or for files that carry none (before
    // version 6) the wave's: 2 for a stereo wave, else 1.
    int GetNumChannels() const;

    // The platform block: the wave, created in the loading pool's audio sub-pool.
    // False when the block held no playable wave (or none was asked for).
    bool PlatformRead(cFile& file, cMemPool* pool);
    void CreateData() {}
    // Frees the sample buffers, then the wave record.
    void PlatformFree();
    // A copy of another wave, in this object's audio sub-pool (or the other wave's
    // pool when this object's pool has none); nothing for null.
    void PlatformCopy(const eSoundWaveData* source);

    // "WAVs/" or "VoiceOverWAVs/", the language, platform and generation folders the
    // object's flags ask for, then the name and ".wav"; empty for an unnamed object.
    void GetRelativeSoundFilename(cFilename* out) const;
    // The same with explicit folders, a negative value leaving its folder out.
    void GetRelativeSoundFilename(int language, int platform, int generation, cFilename* out) const;

    int nReserved[2] = {0, 0};  // carried with the object, read by nothing
    int nChannels = 0;
    float fVolume = 1.0f;
    bool bLoop = false;
    bool bSwitch = false;  // carried with the object, read by nothing
    bool bStreamed = false;
    eSoundWaveData* pWaveData = nullptr;
    cTimeValue tLength;

protected:
    // Every eSoundData field, the wave duplicated.
    void CopySoundData(const eSoundData& source);
};

// The sound data kind that files hold.
class eSoundDataMap : public eSoundData {
    cDECLARE_TYPE(eSoundDataMap)

    explicit eSoundDataMap(cBase* owner);
    ~eSoundDataMap() override;

    // A version-2 block around the eSoundData block.
    bool Read(cFile& file, cMemPool* pool) override;
    // The cObject part and every eSoundData field of another map; the wave is
    // duplicated, so that each object frees its own.
    void AssignCopy(const cBase* source) override;
};

// The sound data objects of a data set.
class eSoundDataGroup : public cGroupT<eSoundData> {
    cDECLARE_TYPE(eSoundDataGroup)

    explicit eSoundDataGroup(cBase* owner);
    ~eSoundDataGroup() override;
};
