// Sound data: type records, the versioned block, lengths, channel counts and the
// names of the source waves.
#include "audio/eSoundData.h"

#include "core/cFileSystem.h"
#include "core/cLanguage.h"
#include "core/cReadBlock.h"

// Loads, measures, names and copies recorded sounds. Read takes the fields from a block whose
// layout depends on its version, then hands the same file to PlatformRead for the wave; a sound
// can therefore load successfully and still have no wave. The object owns pWaveData: it is freed
// before a new wave is read or copied in, and again on destruction. The file name functions turn
// the object's name and dependency flags into the path of its source wave.
cDEFINE_TYPE(eSoundData, cObject, 38, "Sound Data", "Sounds", "snd", 0, cType::kExternal);
cDEFINE_TYPE(eSoundDataMap, eSoundData, 42, "Sound Data", "Sounds", "snd", 4, cType::kExternal);
cDEFINE_TYPE(eSoundDataGroup, cGroup, 39, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(eSoundData::Type()));

// --- eSoundData -----------------------------------------------------------------------------

eSoundData::eSoundData(cBase* owner) : cObject(owner) {}

eSoundData::~eSoundData() { PlatformFree(); }

bool eSoundData::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 7);
    const unsigned int version = block.GetVersion();
    if (version < 2 || version > 7 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    int length = 0, reserved[2] = {0, 0}, channels = 0;
    float volume = 1.0f;
    bool loop = false, sw = false, streamed = false;
    block.Read(length);
    block.Read(reserved[0]);
    block.Read(reserved[1]);
    // Before version 6 the count stays 0, which makes GetNumChannels look at the wave instead.
    if (version >= 6) block.Read(channels);
    block.Read(volume);
    block.Read(loop);
    if (version >= 5) block.Read(sw);
    block.Read(streamed);
    // Fields of older tools, read and dropped.
    bool unusedFlag = false;
    float unusedFloat = 0.0f;
    unsigned char unusedByte = 0;
    // Dropped fields must still be consumed, as the platform block follows them. Version 2 has one
    // float here, version 3 a float and a byte, versions 4 and 5 two floats and a byte, version 6
    // two flags and version 7 nothing.
    if (version == 6) {
        block.Read(unusedFlag);
        block.Read(unusedFlag);
    }
    if (version < 6) block.Read(unusedFloat);
    if (version == 4 || version == 5) block.Read(unusedFloat);
    if (version >= 3 && version <= 5) block.Read(unusedByte);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    tLength = length;
    nReserved[0] = reserved[0];
    nReserved[1] = reserved[1];
    nChannels = channels;
    fVolume = volume;
    bLoop = loop;
    bSwitch = sw;
    bStreamed = streamed;
    // PlatformRead stores its new wave over pWaveData without freeing, so the old one has to go
    // first. It also looks at bStreamed, which must already hold the value just read. Its result
    // is ignored: a sound without a wave still counts as read.
    PlatformFree();
    PlatformRead(file, pool);
    block.Skip();
    return true;
}

cTimeValue eSoundData::GetLength(float rateRatio) const {
    // There are 600 ticks in a second, so 2 seconds at a ratio of 1.5 last 800 ticks. The range is
    // checked in double because converting an out-of-range value to int is undefined.
    const double ticks = static_cast<double>(600.0f * tLength.GetSeconds() / rateRatio);
    // Far out of range only for absurd data or ratios; the count saturates.
    if (ticks >= 2147483647.0) return cTimeValue(2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int constant.
    if (ticks <= -2147483648.0) return cTimeValue(-2147483647 - 1);
    return cTimeValue(static_cast<int>(ticks));
}

void eSoundData::GetRelativeSoundFilename(int language, int platform, int generation, cFilename* out) const {
    if (GetNameRef().GetLength() == 0) {
        *out = cFilename();
        return;
    }
    char name[cName::kSize];
    GetName(name);
    cStr path("%s/", IsVoiceOver() ? "VoiceOverWAVs" : "WAVs");
    if (language >= 0) path.Append("%s/", cLanguage::GetLanguageShortName(language));
    // A platform or generation without a name leaves its folder out, just as a negative value
    // does.
    if (platform >= 0 && cGetPlatformName(platform)) path.Append("%s/", cGetPlatformName(platform));
    if (generation >= 0 && cGetGenerationName(generation)) path.Append("%s/", cGetGenerationName(generation));
    path.Append("%s.wav", name);
    *out = cFilename("%s", path.Get());
}

void eSoundData::GetRelativeSoundFilename(cFilename* out) const {
    int language = -1;
    // Spoken and written language are chosen separately, so a voice-over follows the voice
    // language and other sounds the text language. Without the dependency flag the -1 drops the
    // folder.
    if (IsLanguageSpecificDependency())
        language = IsVoiceOver() ? cLanguage::GetCurrentSupportedVoiceLanguage() : cLanguage::s_textLanguage;
    const int platform = IsPlatformSpecificDependency() ? cGetCurrentPlatform() : -1;
    const int generation = IsGenerationSpecificDependency() ? cGetCurrentGeneration() : -1;
    GetRelativeSoundFilename(language, platform, generation, out);
}

void eSoundData::GetExternalDependencies(cVector<cFilename>& files) const {
    if (GetNameRef().GetLength() == 0) return;
    cFilename name;
    GetRelativeSoundFilename(&name);
    files.Add(name);
}

void eSoundData::CopySoundData(const eSoundData& source) {
    cObject::operator=(source);
    nReserved[0] = source.nReserved[0];
    nReserved[1] = source.nReserved[1];
    nChannels = source.nChannels;
    fVolume = source.fVolume;
    bLoop = source.bLoop;
    bSwitch = source.bSwitch;
    bStreamed = source.bStreamed;
    tLength = source.tLength;
    // Comparing the pointers keeps a self-copy from freeing the wave it is about to duplicate. If
    // the source has no wave, this object's wave is freed and stays null.
    if (source.pWaveData != pWaveData) {
        PlatformFree();
        PlatformCopy(source.pWaveData);
    }
}

// --- eSoundDataMap --------------------------------------------------------------------------

eSoundDataMap::eSoundDataMap(cBase* owner) : eSoundData(owner) {}

eSoundDataMap::~eSoundDataMap() {}

bool eSoundDataMap::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    // The outer block adds no fields, so the nested read decides the result.
    if (block.GetVersion() != 2 || !eSoundData::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return true;
}

void eSoundDataMap::AssignCopy(const cBase* source) {
    if (const eSoundDataMap* other = dcast<const eSoundDataMap*>(source)) CopySoundData(*other);
}

// --- eSoundDataGroup ------------------------------------------------------------------------

eSoundDataGroup::eSoundDataGroup(cBase* owner) : cGroupT<eSoundData>(owner) {}

eSoundDataGroup::~eSoundDataGroup() {}
