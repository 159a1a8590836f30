// Geometry, sound and rumble configs of entity templates from their blocks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "entity/gcEntityConfigs.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/DataFileWriter.h"

namespace {

using fixture::DataFileWriter;

// Builds a config record in memory, writes it to a file of its own and reads it back through an
// outer block that creates the object by type id. The tests vary the block version and compare the
// fields, including the values left in place when a version lacks a field. Objects stay with the
// fixture, which deletes them and then expects the pool to be empty.
class gcEntityConfigTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (cBase* b : made) delete b;
        EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), 0u);
    }
    // The body writes just the config's own block; the outer block and type id are added here. An
    // object can be returned with ok false when its Read refuses the block, so callers check both.
    cBase* ReadRecord(uint32_t typeId, const std::function<void(DataFileWriter&)>& body, bool* ok) {
        DataFileWriter w;
        w.Begin(1).Object(typeId);
        body(w);
        w.End();
        const std::string name = "c" + std::to_string(files++) + ".dat";
        disc.Write(name, w.Finish());
        cFile file;
        EXPECT_TRUE(file.Open(name.c_str()));
        cBase* object = nullptr;
        *ok = false;
        {
            cReadBlock outer(file, 1);
            if (outer.CreateBase(&pool, nullptr, object) && object) *ok = object->Read(file, &pool);
            outer.Skip();
        }
        file.Close(false);
        if (object) made.push_back(object);
        return object;
    }

    cDynamicMemPool pool{"EntityConfigs", 1u << 18, 0, 1.0f};
    fixture::DiscFolder disc;
    int files = 0;
    std::vector<cBase*> made;
};

TEST_F(gcEntityConfigTest, SoundConfigVersionsKeepOrDropTheEffectAndDelay) {
    const struct {
        uint32_t version;
        bool ok;
        int delay;
    } cases[] = {{4, true, 90}, {3, true, 0}, {2, true, 0}, {1, false, 0}, {5, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        bool ok = false;
        auto* s = static_cast<gcEntitySoundConfig*>(ReadRecord(161, [&](DataFileWriter& w) {
            w.Begin(c.version);
            // Version 3 has neither the reference nor the delay. Version 2 has both, but its delay
            // of 90 is read and dropped, so 0 is expected; version 4 keeps it.
            if (c.version == 2 || c.version == 4) w.Reference(0, 0, 0);
            w.Name("Jaw");
            if (c.version == 2 || c.version == 4) w.S32(90);
            w.U16(0x0001);
            w.End();
        }, &ok));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(ok, c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(static_cast<int>(s->m_playDelay), c.delay);
        EXPECT_STREQ(s->m_soundNode.Get(), "jaw") << "lower-cased";
        // The flags come last in the block, so a field skipped or read at the wrong size would
        // show here as well.
        EXPECT_EQ(s->m_nSoundFlags, 1);
        EXPECT_TRUE(s->m_soundEffect.IsNull());
    }
}

TEST_F(gcEntityConfigTest, GeomConfigReadsItsScaleFromVersion3) {
    for (uint32_t version : {2u, 3u}) {
        SCOPED_TRACE(version);
        bool ok = false;
        auto* g = static_cast<gcEntityGeomConfig*>(ReadRecord(160, [&](DataFileWriter& w) {
            w.Begin(version).Reference(0, 0, 0).Name("Hand_L").S32(30);
            w.Vec3({1, 2, 3}).Vec3({90, 0, 0});
            if (version >= 3) w.Vec3({2, 2, 0.5f});
            w.U8(1).End();
        }, &ok));
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(ok);
        EXPECT_STREQ(g->m_attachNode.Get(), "hand_l");
        EXPECT_EQ(static_cast<int>(g->m_attachDelay), 30);
        EXPECT_EQ(g->m_offset, mVec3(1, 2, 3));
        EXPECT_EQ(g->m_rotation, mVec3(90, 0, 0));
        // Version 2 has no scale in its block, and the scale then stays at 1 on each axis.
        EXPECT_EQ(g->m_scale, version >= 3 ? mVec3(2, 2, 0.5f) : mVec3(1, 1, 1));
        EXPECT_TRUE(g->m_bControllable);
        EXPECT_EQ(g->GetControllerType(), nullptr) << "the generic config makes no controller";
    }
}

TEST_F(gcEntityConfigTest, RumbleConfigIsVersion1Only) {
    bool ok = false;
    auto* r = static_cast<gcEntityRumbleConfig*>(ReadRecord(162, [](DataFileWriter& w) {
        w.Begin(1).S32(0).S32(600).F32(25.0f).F32(0.5f).F32(0.25f).End();
    }, &ok));
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(ok);
    EXPECT_EQ(static_cast<int>(r->m_rumbleDuration), 600);
    EXPECT_EQ(r->m_fRumbleRange, 25.0f);
    EXPECT_EQ(r->m_fControllerStrength, 0.5f);
    EXPECT_EQ(r->m_fCameraShake, 0.25f);
    // A config made without a block shows the starting values, 10 and 1. Neither equals what the
    // record above held, so those checks cannot pass by default.
    auto* fresh = static_cast<gcEntityRumbleConfig*>(gcEntityRumbleConfig::New(&pool, nullptr));
    made.push_back(fresh);
    EXPECT_EQ(fresh->m_fRumbleRange, 10.0f);
    EXPECT_EQ(fresh->m_fControllerStrength, 1.0f);
    // The fields are the same as before and the version alone differs, so the refusal comes from
    // the version.
    ReadRecord(162, [](DataFileWriter& w) { w.Begin(2).S32(0).S32(600).F32(25.0f).F32(0.5f).F32(0.25f).End(); },
               &ok);
    EXPECT_FALSE(ok);
}

}  // namespace
