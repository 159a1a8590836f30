// Skies: the geom made from the template (marked, scaled, drawn state current),
// replaced with the template, culled with no plane tested; copies and the blocks of
// skies and sky geom templates.
#include "render/eSky.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/cManager.h"
#include "render/eRenderHooks.h"
#include "tests/scene/MeshFixture.h"
#include "tests/support/TestGeoms.h"
#include "tools/lib/EnvironmentWriter.h"

namespace {

// Builds skies and templates from the test pool and keeps them in one list for deletion. The order
// of that list matters: a sky's geom uses a template, so skies stand before templates. The drawing
// hooks are shared by the whole program and are cleared on both sides of each test.
class eSkyTest : public meshtest::MeshTest {
protected:
    void SetUp() override { fixture::Hooks().Reset(); }
    void TearDown() override {
        // Runs from front to back, and so deletes the skies that Sky put at the front before the
        // templates that Template added at the end.
        for (cBase* o : owned) delete o;
        // A hook set by a test may refer to that test's local variables, so it must not stay
        // installed after the test ends.
        fixture::Hooks().Reset();
    }
    tStaticGeomTemplate* Template(uint32_t n) {
        tStaticGeomTemplate* t = static_cast<tStaticGeomTemplate*>(tStaticGeomTemplate::New(&pool, nullptr));
        // The number becomes part of the GUID, so templates alive in the same test need different
        // ones.
        t->SetGUID(cGUID(0x443, n));
        EXPECT_TRUE(cManager::Add(t));
        owned.push_back(t);
        return t;
    }
    eSky* Sky() {
        eSky* s = static_cast<eSky*>(eSky::New(&pool, nullptr));
        // Deleted before the templates, so that its geom goes first.
        owned.insert(owned.begin(), s);
        return s;
    }
    std::vector<cBase*> owned;
};

TEST_F(eSkyTest, ResetMakesAMarkedGeomScaledOnAllAxes) {
    eSky* sky = Sky();
    sky->SetGeomTemplate(cHandleT<eGeomTemplate>(Template(1)));
    sky->SetScale(2.5f);
    // Reset is what makes the geom, so the template and the scale are set before it.
    sky->Reset(&pool, false);
    const eGeom* g = sky->GetGeom();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetOwner(), sky);
    // 0xE8 has four bits set, and comparing the masked value with the full mask asks for all of
    // them, not just for one.
    EXPECT_EQ(g->GetGeomFlags() & 0xE8u, 0xE8u) << "three scale axes and the sky's mark";
    EXPECT_FLOAT_EQ(g->GetScale(), 2.5f);
    // The draw state was brought up to date, so a view sees the scaled sky at once.
    EXPECT_EQ(g->GetDrawState().geomFlags & 0xE8u, 0xE8u);
    EXPECT_FLOAT_EQ(g->GetDrawState().scale, 2.5f);
}

// Compares the template behind the geom and not the geom's address, since a new geom could be
// given the memory of the old one.
TEST_F(eSkyTest, ANewTemplateReplacesTheGeomAndNoTemplateLeavesNone) {
    eSky* sky = Sky();
    tStaticGeomTemplate* first = Template(1);
    sky->SetGeomTemplate(cHandleT<eGeomTemplate>(first));
    sky->Reset(&pool, false);
    ASSERT_NE(sky->GetGeom(), nullptr);
    EXPECT_EQ(sky->GetGeom()->GetTemplate(), first);

    tStaticGeomTemplate* second = Template(2);
    sky->SetGeomTemplate(cHandleT<eGeomTemplate>(second));
    sky->Reset(&pool, false);
    ASSERT_NE(sky->GetGeom(), nullptr);
    EXPECT_EQ(sky->GetGeom()->GetTemplate(), second);

    // An empty handle must take the existing geom away at the next Reset, not leave the old one in
    // view.
    sky->SetGeomTemplate(cHandleT<eGeomTemplate>());
    sky->Reset(&pool, false);
    EXPECT_EQ(sky->GetGeom(), nullptr);
}

TEST_F(eSkyTest, CullPassesNoTestedPlaneAndVisibilityOneOrNothingWithoutAGeom) {
    std::vector<std::pair<unsigned int, unsigned int>> culls;
    fixture::Hooks().cull = [&](const eGeom&, eDrawContext&, const eCamera&, unsigned int, unsigned int clip,
                                unsigned int visibility) { culls.push_back({clip, visibility}); };
    eDrawContext dc;
    eCamera camera(0);
    eSky* bare = Sky();
    bare->Reset(&pool, false);
    bare->Cull(dc, camera, 1, camera.GetViewport(), camera.GetWorldFrustum());
    // A sky without a template has no geom after Reset, and Cull must then return without reaching
    // the hook.
    EXPECT_TRUE(culls.empty());

    eSky* sky = Sky();
    sky->SetGeomTemplate(cHandleT<eGeomTemplate>(Template(1)));
    sky->Reset(&pool, false);
    sky->Cull(dc, camera, 1, camera.GetViewport(), camera.GetWorldFrustum());
    // Comparing the whole list also shows that one Cull makes exactly one call.
    EXPECT_EQ(culls, (std::vector<std::pair<unsigned int, unsigned int>>{{0x40u, 1u}}));
}

// The geom has a single owner. Were the pointer copied along with the template and scale, both
// skies would delete the same geom.
TEST_F(eSkyTest, ACopyTakesTemplateAndScaleButNoGeomUntilItsOwnReset) {
    eSky* sky = Sky();
    sky->SetGeomTemplate(cHandleT<eGeomTemplate>(Template(1)));
    sky->SetScale(3.0f);
    sky->Reset(&pool, false);
    eSky* copy = Sky();
    copy->AssignCopy(sky);
    EXPECT_EQ(copy->GetGeom(), nullptr);
    EXPECT_FLOAT_EQ(copy->GetScale(), 3.0f);
    copy->Reset(&pool, false);
    ASSERT_NE(copy->GetGeom(), nullptr);
    EXPECT_NE(copy->GetGeom(), sky->GetGeom());
    // Deleting both (in TearDown) deletes each geom once.
}

// A block of another version is refused, yet the reader must still step past all of it, or the
// block behind it would be read from the wrong place.
TEST_F(eSkyTest, OnlyVersionSixReadsAndTheNextBlockStillFollows) {
    for (uint32_t version : {5u, 6u, 7u}) {
        SCOPED_TRACE(version);
        bool ok = false;
        eSky* sky = ReadBlock<eSky>(
            [&](fixture::DataFileWriter& w) { render::WriteSky(w, version, "Sky", render::Ref(), 4.0f); }, &ok);
        EXPECT_EQ(ok, version == 6);
        EXPECT_TRUE(sentinelFollows);
        // A refused block leaves the default scale of 1; the stored 4 must not get through.
        EXPECT_FLOAT_EQ(sky->GetScale(), version == 6 ? 4.0f : 1.0f);
        // Reading does not make the geom, even when it succeeds; that waits for Reset.
        EXPECT_EQ(sky->GetGeom(), nullptr);
    }
}

TEST_F(eSkyTest, SkyGeomTemplateReadsVersionOneFieldsInOrder) {
    const float offset[3] = {1.0f, 2.0f, 3.0f}, values[3] = {4.0f, 5.0f, 6.0f};
    for (uint32_t version : {1u, 2u}) {
        bool ok = false;
        eSkyGeomTemplate* t = ReadBlock<eSkyGeomTemplate>(
            [&](fixture::DataFileWriter& w) {
                render::WriteSkyGeomTemplate(w, version, render::Ref(), true, offset, values);
            },
            &ok);
        EXPECT_EQ(ok, version == 1);
        EXPECT_TRUE(sentinelFollows);
        if (version != 1) {
            // The refused version must leave the defaults in place: the block holds true and 6,
            // the object keeps false and 1.
            EXPECT_FALSE(t->m_bFlag);
            EXPECT_FLOAT_EQ(t->m_fValues[2], 1.0f);
            continue;
        }
        EXPECT_TRUE(t->m_bFlag);
        EXPECT_FLOAT_EQ(t->m_offset.z, 3.0f);
        // The offset and the values hold six different numbers, so two fields read in the wrong
        // order would show up here.
        EXPECT_FLOAT_EQ(t->m_fValues[0], 4.0f);
        EXPECT_FLOAT_EQ(t->m_fValues[2], 6.0f);
    }
}

// The renderer on its own, without the scene's hooks, steps over the template's
// record: the fields after it still read, and no template is named.
TEST_F(eSkyTest, WithoutTheSceneHookTheTemplateRecordIsSteppedOver) {
    // Created under the same GUID that the reference below names, so the reference can be resolved
    // in the round with the hook.
    const tStaticGeomTemplate* t = Create<tStaticGeomTemplate>(cGUID(0x443, 9));
    const render::Ref ref{render::kGeomTemplateTypeId, 0x443, 9};
    const float offset[3] = {1.0f, 2.0f, 3.0f}, values[3] = {4.0f, 5.0f, 6.0f};
    const auto installedHook = eRenderHooks::s_readGeomTemplate;
    ASSERT_NE(installedHook, nullptr) << "the scene installs it before the tests run";
    for (bool installed : {true, false}) {
        SCOPED_TRACE(installed);
        eRenderHooks::s_readGeomTemplate = installed ? installedHook : nullptr;
        bool ok = false;
        eSkyGeomTemplate* s = ReadBlock<eSkyGeomTemplate>(
            [&](fixture::DataFileWriter& w) { render::WriteSkyGeomTemplate(w, 1, ref, true, offset, values); }, &ok);
        // Restored before the checks, so that a failure cannot leave the shared hook empty for the
        // tests that follow.
        eRenderHooks::s_readGeomTemplate = installedHook;
        EXPECT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        // The two rounds differ in this handle alone. The fields after it must come out the same,
        // which they would not if the record were skipped by the wrong length.
        EXPECT_EQ(s->m_geomTemplate.Get(), installed ? t : nullptr);
        EXPECT_TRUE(s->m_bFlag);
        EXPECT_FLOAT_EQ(s->m_offset.y, 2.0f);
        EXPECT_FLOAT_EQ(s->m_fValues[2], 6.0f);
    }
}

TEST_F(eSkyTest, DamagedSkyFilesReadSafely) {
    // Version 6 is the one that reads, so the damage starts from a good block and is not turned
    // away for its version alone.
    fixture::DataFileWriter w;
    render::WriteSky(w, 6, "Sky", render::Ref(), 2.0f);
    ReadDamaged<eSky>(w.Finish(), [](const eSky* sky) { EXPECT_EQ(sky->GetGeom(), nullptr); });
}

}  // namespace
