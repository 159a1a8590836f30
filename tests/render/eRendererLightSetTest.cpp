// Renderer light sets: the forty-one materials in every version of the file, and
// the draw context's getters that pick from the light set of the renderer of the
// view being culled or drawn.
#include "render/eRendererLightSet.h"

#include <gtest/gtest.h>

#include <functional>

#include "render/eMaterial.h"
#include "render/eRenderer.h"
#include "tests/render/RenderDataFixture.h"
#include "tests/support/TestGeoms.h"

namespace {

using render::LightSetDesc;
using render::Ref;
using Slot = eRendererLightSet::eSlot;

// GUIDs 1, 2 and 99 stay below this range, so the renderer, the light set and the dropped material
// cannot be mistaken for the material of a slot.
constexpr uint32_t kFirstMaterial = 100;  // material of slot i: test GUID 100 + i

// Casting from int lets the table pass values such as 0 and 5, for which the getters must answer
// no material.
eEnvironment::eSunType Sun(int type) { return static_cast<eEnvironment::eSunType>(type); }

class eRendererLightSetTest : public RenderDataFixture {
protected:
    void SetUp() override {
        RenderDataFixture::SetUp();
        ASSERT_TRUE(eDrawContext::Initialize());
        fixture::Hooks().Reset();
    }
    // The hooks go first because a test's lambdas capture locals by reference, and those are
    // already dead here. The rest undoes SetUp in reverse order.
    void TearDown() override {
        fixture::Hooks().Reset();
        eDrawContext::Uninitialize();
        RenderDataFixture::TearDown();
    }

    // Every material set, each with its own GUID.
    static LightSetDesc Full() {
        LightSetDesc d;
        // Distinct GUIDs give each slot its own object, so a getter or a reader that is off by one
        // slot yields a different pointer and the comparison fails.
        for (uint32_t i = 0; i < eRendererLightSet::kNumSlots; ++i)
            d.materials[i] = R(render::kMaterialTypeId, kFirstMaterial + i, true);
        d.dropped = R(render::kMaterialTypeId, 99, true);
        return d;
    }

    // A configuration whose renderer 0 (test GUID 1) names the light set (GUID 2)
    // written in the version, or none.
    void Load(const LightSetDesc* set, uint32_t version = 5) {
        render::RendererDesc r;
        // The light set's file has to be on the disc before LoadConfig below, which reaches it by
        // following configuration, renderer 1 and then light set 2. With a null set the renderer's
        // reference keeps its default and no light set file is written.
        if (set) {
            r.lightSet = R(render::kRendererLightSetTypeId, 2, true);
            disc.Write(fixture::DiscName(eRendererLightSet::Type(), G(2)),
                       fixture::ObjectFileBytes(false, render::kRendererLightSetTypeId, kGuid, 2, "Lights", 0,
                                                [&](fixture::DataFileWriter& w) { WriteLightSet(w, *set, version); }));
        }
        WriteRenderer(1, r);
        render::RendererConfigDesc c;
        c.renderer[0] = R(render::kRendererTypeId, 1, true);
        bool ok = false;
        LoadConfig(c, 99, &ok);
        // A failed ASSERT leaves only this helper and not the calling test, which then goes on
        // with whatever was loaded.
        ASSERT_TRUE(ok);
    }

    // Runs `check` while a view of renderer 0 is current (during its cull).
    void WithView(const std::function<void(const eDrawContext&)>& check) {
        eDrawContext dc;
        eCamera camera;
        camera.SetFOV(90.0f, 1.0f, 100.0f);
        // This reads the global configuration, so Load has to run before WithView.
        dc.AddPrimaryCull(eRendererConfig::s_pRendererConfig->m_renderer[0], camera, eViewport(0, 0, 64, 64),
                          camera.GetWorldFrustum(), mVec3(0, 0, 0), false, 1, 1, nullptr, 0, nullptr, nullptr, 0, 0);
        // The checks run inside the cull hook, so a cull that never reached the hook would pass
        // without testing anything. Counting the runs and expecting exactly one rules that out.
        int runs = 0;
        fixture::Hooks().cull = [&](const eGeom&, eDrawContext& d, const eCamera&, unsigned int, unsigned int,
                                    unsigned int) {
            ++runs;
            check(d);
        };
        tStaticGeom geom(nullptr);
        dc.Cull(&geom);
        EXPECT_EQ(runs, 1);
    }

    // The slot's material as the file gave it (null when unset).
    static const eMaterial* Material(int slot) { return Find<eMaterial>(kFirstMaterial + static_cast<uint32_t>(slot)); }
};

// Each getter call and the slot it picks (-1: none).
struct Pick {
    const char* call;
    std::function<cHandleT<eMaterial>(const eDrawContext&)> get;
    int slot;
};

// Rows cover both ends of the index ranges and the values just outside them. Spot-omni takes a
// pair: with a second value of 0 the first value 0, 1 or 2 picks A, B or E, while the other second
// values tried pick D, C or F, except (0, 1), which picks nothing. Sun types 1 and 3 land on kSun
// + type - 1, and the 6 passed with type 1 has no effect. Type 4 uses its part, 0 to 7, as an
// offset from kSun4.
const Pick kPicks[] = {
    {"omni 0", [](const eDrawContext& d) { return d.GetOmniLightMtl(0, false); }, Slot::kOmni},
    {"omni 2", [](const eDrawContext& d) { return d.GetOmniLightMtl(2, false); }, Slot::kOmni + 2},
    {"omni 1 textured", [](const eDrawContext& d) { return d.GetOmniLightMtl(1, true); }, Slot::kOmniTextured + 1},
    {"omni 3", [](const eDrawContext& d) { return d.GetOmniLightMtl(3, false); }, -1},
    {"surface 0", [](const eDrawContext& d) { return d.GetSurfaceLightMtl(0, false); }, Slot::kSurface},
    {"surface 2 textured", [](const eDrawContext& d) { return d.GetSurfaceLightMtl(2, true); },
     Slot::kSurfaceTextured + 2},
    {"surface -1", [](const eDrawContext& d) { return d.GetSurfaceLightMtl(-1, true); }, -1},
    {"spot-omni 0 0", [](const eDrawContext& d) { return d.GetSpotOmniLightMtl(0, 0); }, Slot::kSpotOmniA},
    {"spot-omni 1 0", [](const eDrawContext& d) { return d.GetSpotOmniLightMtl(1, 0); }, Slot::kSpotOmniB},
    {"spot-omni 1 2", [](const eDrawContext& d) { return d.GetSpotOmniLightMtl(1, 2); }, Slot::kSpotOmniC},
    {"spot-omni 0 5", [](const eDrawContext& d) { return d.GetSpotOmniLightMtl(0, 5); }, Slot::kSpotOmniD},
    {"spot-omni 2 0", [](const eDrawContext& d) { return d.GetSpotOmniLightMtl(2, 0); }, Slot::kSpotOmniE},
    {"spot-omni 2 -3", [](const eDrawContext& d) { return d.GetSpotOmniLightMtl(2, -3); }, Slot::kSpotOmniF},
    {"spot-omni 0 1", [](const eDrawContext& d) { return d.GetSpotOmniLightMtl(0, 1); }, -1},
    {"spot-omni 3 0", [](const eDrawContext& d) { return d.GetSpotOmniLightMtl(3, 0); }, -1},
    {"spot 1", [](const eDrawContext& d) { return d.GetSpotLightMtl(1); }, Slot::kSpot + 1},
    {"directional 2", [](const eDrawContext& d) { return d.GetDirLightMtl(2); }, Slot::kDirectional + 2},
    {"directional 3", [](const eDrawContext& d) { return d.GetDirLightMtl(3); }, -1},
    {"sun 1", [](const eDrawContext& d) { return d.GetSunLightMtl(Sun(1), 6); }, Slot::kSun},
    {"sun 3", [](const eDrawContext& d) { return d.GetSunLightMtl(Sun(3), 0); }, Slot::kSun + 2},
    {"sun 4 part 0", [](const eDrawContext& d) { return d.GetSunLightMtl(Sun(4), 0); }, Slot::kSun4},
    {"sun 4 part 7", [](const eDrawContext& d) { return d.GetSunLightMtl(Sun(4), 7); }, Slot::kSun4 + 7},
    {"sun 4 part 8", [](const eDrawContext& d) { return d.GetSunLightMtl(Sun(4), 8); }, -1},
    {"sun 4 part -1", [](const eDrawContext& d) { return d.GetSunLightMtl(Sun(4), -1); }, -1},
    {"sun 0", [](const eDrawContext& d) { return d.GetSunLightMtl(Sun(0), 0); }, -1},
    {"sun 5", [](const eDrawContext& d) { return d.GetSunLightMtl(Sun(5), 0); }, -1},
    {"ambient occluder", [](const eDrawContext& d) { return d.GetAmbientOccluderLightMtl(); },
     Slot::kAmbientOccluder},
};

TEST_F(eRendererLightSetTest, EachGetterPicksItsMaterial) {
    const LightSetDesc full = Full();
    Load(&full);
    WithView([](const eDrawContext& dc) {
        for (const Pick& p : kPicks) {
            SCOPED_TRACE(p.call);
            const eMaterial* got = p.get(dc).Get();
            if (p.slot < 0) {
                EXPECT_EQ(got, nullptr);
            } else {
                // Material answers null for an object that was not loaded, so the equality below
                // could hold between two nulls. This line excludes that.
                EXPECT_NE(got, nullptr);
                EXPECT_EQ(got, Material(p.slot));
            }
        }
    });
}

TEST_F(eRendererLightSetTest, EveryVersionReadsItsReferencesInOrder) {
    const LightSetDesc full = Full();
    // The same full description is written in each version. What a version does not hold must come
    // back as null, and the references after it must still land in their own slots.
    for (uint32_t version = 1; version <= 5; ++version) {
        SCOPED_TRACE(version);
        Load(&full, version);
        const eRendererLightSet* set = Find<eRendererLightSet>(2);
        ASSERT_NE(set, nullptr);
        ASSERT_FALSE(set->DidLoadFail());
        for (int i = 0; i < eRendererLightSet::kNumSlots; ++i) {
            SCOPED_TRACE(i);
            // A slot counts as held unless one of the three rules below says otherwise. Version 3,
            // for example, holds the alternative sun but neither the ambient occluder nor the
            // eight materials of sun type 4.
            bool held = true;
            if (i == Slot::kAmbientOccluder) held = version >= 5;
            if (i == Slot::kSunAlternative) held = version >= 2;
            if (i >= Slot::kSun4 && i < Slot::kSun4 + 8) held = version >= 4;
            EXPECT_EQ(set->GetMaterial(i).Get(), held ? Material(i) : nullptr);
            if (held) {
                EXPECT_NE(set->GetMaterial(i).Get(), nullptr);
            }
        }
        // The six references of the first versions are read, then dropped.
        EXPECT_EQ(Find<eMaterial>(99) != nullptr, version <= 2);
        // The getters must follow the file's version too: part 3 of sun type 4 is null up to
        // version 3 and set from version 4.
        WithView([version](const eDrawContext& dc) {
            EXPECT_EQ(dc.GetAmbientOccluderLightMtl().Get() != nullptr, version >= 5);
            EXPECT_EQ(dc.GetSunLightMtl(Sun(4), 3).Get() != nullptr, version >= 4);
        });
        // Each version needs a fresh load. Material 99 is loaded by version 2 and must not be
        // found for version 3, which it would be if the earlier objects were still around.
        eRendererConfig::Uninitialize();
    }
}

// The whole table is run again, so calls with valid indexes must also answer null when the
// renderer names no light set.
TEST_F(eRendererLightSetTest, ARendererWithoutALightSetHasNoLightMaterials) {
    Load(nullptr);
    WithView([](const eDrawContext& dc) {
        for (const Pick& p : kPicks) EXPECT_EQ(p.get(dc).Get(), nullptr) << p.call;
    });
    // Nor has a context with no view.
    eDrawContext idle;
    // No view was ever added to this context, so there is no current renderer to ask, and the
    // getter must answer null all the same.
    EXPECT_EQ(idle.GetSpotLightMtl(0).Get(), nullptr);
}

// The helper gets the bytes of an intact file and the configuration that leads to it. Naming the
// light set straight from the configuration keeps a renderer file out of the test.
TEST_F(eRendererLightSetTest, CutOrFlippedLightSetsFailCleanly) {
    const LightSetDesc full = Full();
    const std::vector<uint8_t> good =
        fixture::ObjectFileBytes(false, render::kRendererLightSetTypeId, kGuid, 2, "Lights", 0,
                                 [&](fixture::DataFileWriter& w) { WriteLightSet(w, full); });
    render::RendererConfigDesc c;
    c.specialMaterials[0] = R(render::kRendererLightSetTypeId, 2, true);  // refused, but loaded
    ExpectDamageFailsCleanly<eRendererLightSet>(2, c, good, 7, 3);
}

}  // namespace
