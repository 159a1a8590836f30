// Interface animation tests: animations read from their records into the test data
// set, and helpers that state tracks in a line.
#pragma once
#include <string>
#include <vector>

#include "platform/eConfigBase.h"
#include "tests/ui/TextFixture.h"
#include "ui/gcUIAnimation.h"
#include "ui/gcUIAnimationHandler.h"

namespace uitest {

using fixture::UIAnimationData;
using fixture::UIAnimNodeData;
using fixture::UIAnimTrackData;

class AnimUITest : public TextUITest {
protected:
    void SetUp() override {
        TextUITest::SetUp();
        savedStep = eConfigBase::s_updateTime;
        eConfigBase::s_updateTime = cTimeValue(20);
    }
    void TearDown() override {
        eConfigBase::s_updateTime = savedStep;
        TextUITest::TearDown();
    }
    static std::vector<uint8_t> AnimBytes(const UIAnimationData& d) {
        DataFileWriter w;
        fixture::WriteUIAnimation(w, d);
        return w.Finish();
    }
    // The animation read from its record; `ok` gets Read's answer.
    gcUIAnimation* Anim(const std::vector<uint8_t>& bytes, bool* ok = nullptr) {
        const cGUID guid(kGuid, nextGuid++);
        auto* a = static_cast<gcUIAnimation*>(set->CreateObject(gcUIAnimation::Type(), guid, false, 0, false));
        EXPECT_NE(a, nullptr);
        const std::string name = "a" + std::to_string(files++) + ".uan";
        disc.Write(name, bytes);
        cFile f;
        const bool read = f.Open(name.c_str()) && a->Read(f, &pool);
        if (read) a->SetFlags(cObject::kLoaded);
        if (ok)
            *ok = read;
        else
            EXPECT_TRUE(read);
        return a;
    }
    gcUIAnimation* Anim(const UIAnimationData& d, bool* ok = nullptr) { return Anim(AnimBytes(d), ok); }
    // The animation read from its data, and the record that names it (for dialogs).
    ObjRef AnimRef(const UIAnimationData& d, gcUIAnimation** out = nullptr) {
        const ObjRef ref{gcUIAnimation::Type()->GetTypeId(), kGuid, nextGuid};
        gcUIAnimation* a = Anim(d);
        if (out) *out = a;
        return ref;
    }

    static UIAnimTrackData Floats(int keyType, std::vector<float> keys, std::vector<float> values, int direction = 0) {
        UIAnimTrackData t;
        t.keyType = keyType;
        t.keys = std::move(keys);
        t.values = std::move(values);
        t.direction = direction;
        return t;
    }
    static UIAnimTrackData Handles(int keyType, std::vector<int32_t> times, std::vector<ObjRef> objects) {
        UIAnimTrackData t;
        t.kind = ui_id::kTrackHandle;
        t.keyType = keyType;
        t.times = std::move(times);
        t.objects = std::move(objects);
        return t;
    }
    // An animation of one node on widget `index` with these tracks.
    static UIAnimationData OneNode(int index, std::vector<UIAnimTrackData> tracks, bool loop = false) {
        UIAnimationData d;
        d.flags = loop ? 1u : 0u;
        d.nodes.push_back(UIAnimNodeData{Sub(index), std::move(tracks)});
        return d;
    }

    cTimeValue savedStep;
};

}  // namespace uitest
