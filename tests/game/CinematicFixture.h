// A data set for cinematic data: objects made under chosen GUIDs (so that reference
// records in the blocks the tests write find them), blocks read into objects, and
// the sound effects, voice-overs and strings the cinematics name.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/eAudio.h"
#include "audio/eSoundEffect.h"
#include "audio/eSoundTrack.h"
#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "game/gcVoiceOver.h"
#include "script/gcStringTable.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/CinematicWriter.h"

namespace cinematictest {

class tCinematicSet : public cFactory {
    cDECLARE_TYPE(tCinematicSet)
    explicit tCinematicSet(cBase* owner) : cFactory(owner) {}
    ~tCinematicSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};

// The data set lives in its own pool; files are read from the test's disc folder.
class CinematicSet {
public:
    // Files go to the given disc folder, or to one of its own.
    explicit CinematicSet(fixture::DiscFolder* folder = nullptr)
        : m_own(folder ? nullptr : new fixture::DiscFolder), disc(folder ? *folder : *m_own) {
        pool.SetValue(eAudio::GetAudioPoolId(), &audioPool);
        set = static_cast<tCinematicSet*>(tCinematicSet::New(&pool, nullptr));
        set->CreateGroups(true, true, true, nullptr);
        pool.SetFactory(set);
    }
    ~CinematicSet() {
        delete set;
        pool.SetFactory(nullptr);
    }
    CinematicSet(const CinematicSet&) = delete;
    CinematicSet& operator=(const CinematicSet&) = delete;

    template <typename T>
    T* Make(const cGUID& guid) {
        cObject* made = set->CreateObject(T::Type(), guid, false, 0, false);
        EXPECT_NE(made, nullptr);
        if (made) made->SetFlags(cObject::kLoaded);
        return static_cast<T*>(made);
    }
    template <typename T>
    T* Make() {
        return Make<T>(NextGuid());
    }
    // Reads the object from a file of the bytes (a frame around one block).
    bool ReadInto(cBase* object, const std::vector<uint8_t>& bytes) {
        const std::string name = "Assets/cinematic.bin";
        disc.Write(name, bytes);
        cFile file;
        EXPECT_TRUE(file.Open(("/" + name).c_str()));
        const bool ok = object->Read(file, &pool);
        file.Close(false);
        return ok;
    }
    static fixture::CinRef RefTo(const cObject* object) {
        return {object->GetType()->GetTypeId(), object->GetGUID().a, object->GetGUID().b};
    }
    // A table of the texts, one string each.
    gcStringTable* Table(const std::vector<std::wstring>& texts) {
        gcStringTable* table = Make<gcStringTable>();
        table->SetSize(static_cast<int>(texts.size()));
        for (size_t i = 0; i < texts.size(); ++i) table->Set(static_cast<int>(i), texts[i].c_str());
        return table;
    }
    // An effect whose tracks play the given data or effects, in order.
    eSoundEffect* Effect(const std::vector<cObject*>& targets) {
        eSoundEffect* effect = Make<eSoundEffect>();
        for (cObject* target : targets) AddTrack(effect, target);
        return effect;
    }
    void AddTrack(eSoundEffect* effect, cObject* target) {
        if (eSoundEffect* nested = dcast<eSoundEffect*>(target)) {
            auto* t = static_cast<eSoundTrackEffect*>(eSoundTrackEffect::New(&pool, effect));
            t->hEffect = cHandleT<eSoundEffect>(nested);
            effect->aTracks.Add(t);
        } else {
            auto* t = static_cast<eSoundTrackData*>(eSoundTrackData::New(&pool, effect));
            t->hData = cHandleT<eSoundData>(dcast<eSoundData*>(target));
            effect->aTracks.Add(t);
        }
    }
    cGUID NextGuid() { return cGUID(0x6C000000u + m_nGuids++, 0x55u); }

private:
    std::unique_ptr<fixture::DiscFolder> m_own;

public:
    fixture::DiscFolder& disc;
    cDynamicMemPool pool{"Cinematics", 2u << 20, 0, 1.0f};
    cDynamicMemPool audioPool{"CinematicsAudio", 1u << 16, 0, 1.0f};
    tCinematicSet* set = nullptr;

private:
    unsigned int m_nGuids = 1;
};

}  // namespace cinematictest
