// Set-up the sound asset tests share: a data set whose groups hold every audio
// asset kind, objects made in it under chosen GUIDs (so that reference records in
// the files the tests write find them), and asset files read into them.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/eAudio.h"
#include "audio/eSoundData.h"
#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cStr.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/FloatTraps.h"
#include "tools/lib/SoundWriter.h"

namespace fixture {

// A data set with a group of every group kind the program registers.
class tSoundSet : public cFactory {
    cDECLARE_TYPE(tSoundSet)

    explicit tSoundSet(cBase* owner) : cFactory(owner) {}
    ~tSoundSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};

class SoundAssetTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDVD();
        m_dataDir = cFile::s_dataDir;
        cFile::SetDataDirectory("");
        pool.SetValue(eAudio::GetAudioPoolId(), &audioPool);
        set = static_cast<tSoundSet*>(tSoundSet::New(&pool, nullptr));
        set->CreateGroups(true, true, true, nullptr);
        pool.SetFactory(set);
    }
    void TearDown() override {
        pool.SetFactory(nullptr);
        delete set;
        cFile::SetDataDirectory(m_dataDir);
    }

    // A loaded object of the type under the GUID, in the data set.
    template <typename T>
    T* Make(const cGUID& guid) {
        cObject* made = set->CreateObject(T::Type(), guid, false, 0, false);
        EXPECT_NE(made, nullptr);
        if (made) made->SetFlags(cObject::kLoaded);
        return static_cast<T*>(made);
    }
    // The same under the next free test GUID.
    template <typename T>
    T* Make() {
        return Make<T>(NextGuid());
    }
    // Makes the object under the GUID and reads it from the file; `read` gets the
    // answer of its Read.
    template <typename T>
    T* Load(const std::vector<uint8_t>& bytes, bool* read = nullptr, cGUID guid = cGUID()) {
        if (!guid.a && !guid.b) guid = NextGuid();
        T* object = Make<T>(guid);
        const bool ok = ReadInto(object, bytes);
        if (read) *read = ok;
        return object;
    }
    // Reads an existing object from a file of the bytes.
    bool ReadInto(cBase* object, const std::vector<uint8_t>& bytes) {
        const std::string name = "Assets/read.bin";
        disc.Write(name, bytes);
        cFile file;
        EXPECT_TRUE(file.Open(("/" + name).c_str()));
        const bool ok = object->Read(file, &pool);
        file.Close(false);
        return ok;
    }
    // A reference record naming the object.
    static sound::Ref RefTo(const cObject* object) {
        return {object->GetType()->GetTypeId(), object->GetGUID().a, object->GetGUID().b};
    }
    // Sound data without a file: the fields the assets read.
    eSoundDataMap* MakeData(int channels, int lengthTicks = 600, bool streamed = false) {
        eSoundDataMap* data = Make<eSoundDataMap>();
        data->nChannels = channels;
        data->tLength = lengthTicks;
        data->bStreamed = streamed;
        return data;
    }

    cGUID NextGuid() { return cGUID(0x5A000000u + m_nGuids++, 0x36u); }

    DiscFolder disc;
    cDynamicMemPool pool{"SoundAssets", 2u << 20, 0, 1.0f};
    cDynamicMemPool audioPool{"SoundAssetsAudio", 1u << 16, 0, 1.0f};
    tSoundSet* set = nullptr;

private:
    cStr m_dataDir;
    unsigned int m_nGuids = 1;
};

}  // namespace fixture
