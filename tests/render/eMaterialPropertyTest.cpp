// Material properties: each kind read from its block and the constants it sends at
// the material time, worked out by hand; the Vec1 range and its checksum; the
// colour graph's truncated channels; renderer variables against the
// configuration's count and the camera's; references a template does not back.
#include "render/eMaterialProperty.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/cCRC.h"
#include "core/cEnumeration.h"
#include "math/eGraphObject.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eTexCoordGen.h"
#include "render/eTexture.h"
#include "tests/render/MaterialDataFixture.h"

namespace {

using render::PropertyDesc;
using C = eMaterialProperty::eConstant;

class eMaterialPropertyTest : public MaterialDataFixture {
protected:
    void SetUp() override {
        // The base fixture comes first, since loading the configuration depends on what it sets
        // up. Templates and objects made by the tests need that configuration in turn.
        MaterialDataFixture::SetUp();
        config = LoadPasses(1);
        ASSERT_NE(config, nullptr);
    }

    // A template (test GUID 1) holding one property, read back.
    eMaterialProperty* ReadTemplateProperty(const render::Record& property) {
        // Gives null when the template did not load or does not hold exactly one property, so
        // callers assert on the result before using it.
        render::TemplateDesc t;
        t.properties = {property};
        WriteTemplate(1, t);
        eMaterialTemplate* tmpl = Load<eMaterialTemplate>(1);
        if (!Loaded(tmpl) || tmpl->GetNumProperties() != 1) return nullptr;
        return tmpl->GetProperty(0);
    }
    // The constants sent at material time t.
    int Constants(const eMaterialProperty& p, float t, C* out, int count = 1, const eCamera* camera = nullptr) {
        // The time travels in the first component of the vector. count is the room in out, and the
        // return value is how many constants were written.
        dc.SetTime(mVec4(t, 0.0f, 0.0f, 0.0f));
        // With a temporary on one side, the conditional yields a temporary on both, so even a
        // given camera is passed as a copy. It lives until the call returns, which means
        // GetConstants must not keep a reference to it.
        return p.GetConstants(dc, camera ? *camera : eCamera(0), out, count);
    }
    template <typename T>
    T* Made() {
        // Objects come from the fixture's pool and are recorded in made, so a test can create as
        // many as it likes without deleting them.
        T* p = static_cast<T*>(T::New(&pool, nullptr));
        made.push_back(p);
        return p;
    }
    void TearDown() override {
        // The objects go before the base fixture is torn down and while their pool still exists;
        // the pool is a member and is destroyed after TearDown.
        for (cBase* b : made) delete b;
        MaterialDataFixture::TearDown();
    }

    eRendererConfig* config = nullptr;
    eDrawContext dc;
    cDynamicMemPool pool{"PropertyTest", 1u << 16, cMemAllocator::kTolerateFailure, 1.0f};
    std::vector<cBase*> made;
};

void ExpectConstant(const C& c, float x, float y, float z, float w) {
    EXPECT_FLOAT_EQ(c[0], x);
    EXPECT_FLOAT_EQ(c[1], y);
    EXPECT_FLOAT_EQ(c[2], z);
    EXPECT_FLOAT_EQ(c[3], w);
}

TEST_F(eMaterialPropertyTest, KindsReadTheirBlocksAndSendTheirValues) {
    struct Case {
        const char* what;
        PropertyDesc desc;
        float expected[4];
    };
    // The floats are given in the order of the block. For a version 2 Vec1 that is value, minimum,
    // maximum, so -3 with the range 0 to 2 is sent as 0, while 1.5 passes unchanged. A version 1
    // block has just the value.
    auto desc = [](uint32_t type, uint32_t version, std::vector<float> floats, uint32_t color = 0) {
        PropertyDesc p;
        p.type = type;
        p.id = 7;
        p.version = version;
        p.floats = std::move(floats);
        p.color = color;
        return p;
    };
    const Case cases[] = {
        // Version 1 has no range: the default -256..256 clamps 300.
        {"Vec1 v1 clamps", desc(render::kPropertyVec1TypeId, 1, {300.0f}), {256.0f, 0, 0, 0}},
        {"Vec1 v2 below", desc(render::kPropertyVec1TypeId, 2, {-3.0f, 0.0f, 2.0f}), {0.0f, 0, 0, 0}},
        {"Vec1 v2 inside", desc(render::kPropertyVec1TypeId, 2, {1.5f, 0.0f, 2.0f}), {1.5f, 0, 0, 0}},
        {"Vec2", desc(render::kPropertyVec2TypeId, 1, {1.0f, 2.0f}), {1.0f, 2.0f, 0, 0}},
        {"Vec3", desc(render::kPropertyVec3TypeId, 1, {1.0f, 2.0f, 3.0f}), {1.0f, 2.0f, 3.0f, 0}},
        {"Vec4", desc(render::kPropertyVec4TypeId, 1, {1.0f, 2.0f, 3.0f, 4.0f}), {1.0f, 2.0f, 3.0f, 4.0f}},
        // Bytes alpha 255, red 16, green 32, blue 48 go out as red, green, blue, alpha.
        {"Color", desc(render::kPropertyColorTypeId, 1, {}, 0xFF102030u),
         {16.0f / 255.0f, 32.0f / 255.0f, 48.0f / 255.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const eMaterialProperty* p = ReadTemplateProperty(render::PropertyRecord(c.desc));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetId(), 7);
        C out[1];
        // Every kind here fills one constant, and the components it has no value for must be 0
        // rather than left as they were.
        ASSERT_EQ(Constants(*p, 0.0f, out), 1);
        ExpectConstant(out[0], c.expected[0], c.expected[1], c.expected[2], c.expected[3]);
    }
}

TEST_F(eMaterialPropertyTest, BlocksOutsideTheirWindowsAreSkipped) {
    struct Case {
        const char* what;
        uint32_t type, version, baseVersion;
    } cases[] = {
        {"Vec1 version 3", render::kPropertyVec1TypeId, 3, 3},
        {"Vec2 version 2", render::kPropertyVec2TypeId, 2, 3},
        {"base version 2", render::kPropertyColorTypeId, 1, 2},
    };
    // Each case breaks a single version. Vec2 version 2 comes with an accepted base version 3, and
    // the colour has an accepted version of its own but base version 2, so the two checks are
    // tested apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PropertyDesc p;
        p.type = c.type;
        p.version = c.version;
        p.baseVersion = c.baseVersion;
        p.floats = {1.0f, 0.0f, 2.0f};
        render::TemplateDesc t;
        // The sound Vec1 behind the refused block shows that reading resumes at the right offset:
        // had the block been left half read, id 2 would not come out.
        t.properties = {render::PropertyRecord(p), Vec1(2, 0.5f, 0.0f, 1.0f)};
        WriteTemplate(1, t);
        const eMaterialTemplate* tmpl = Load<eMaterialTemplate>(1);
        ASSERT_NE(tmpl, nullptr);
        // The bad element's block is stepped over unread; the property after it still reads.
        EXPECT_TRUE(Loaded(tmpl));
        ASSERT_EQ(tmpl->GetNumProperties(), 2);
        ASSERT_NE(tmpl->GetProperty(0), nullptr);
        // The refused property keeps its place in the list with id 0, so the indices of those
        // after it do not shift.
        EXPECT_EQ(tmpl->GetProperty(0)->GetId(), 0);
        ASSERT_NE(tmpl->GetProperty(1), nullptr);
        EXPECT_EQ(tmpl->GetProperty(1)->GetId(), 2);
        // Template 1 is written again in the next round, so the configuration is torn down and
        // loaded anew first. config has to be assigned again, because the old pointer belongs to
        // the one just torn down.
        eRendererConfig::Uninitialize();
        config = LoadPasses(1);
    }
}

TEST_F(eMaterialPropertyTest, Vec1RangeDecidesTheParametersAndTheChecksum) {
    auto* a = Made<eMaterialPropertyVec1>();
    auto* b = Made<eMaterialPropertyVec1>();
    a->m_fMin = 0.0f;
    a->m_fMax = 1.0f;
    b->m_fMin = 0.0f;
    b->m_fMax = 2.0f;
    // The minimums agree and the maximums are 1 and 2, so one differing bound is enough to make
    // the parameters unequal.
    EXPECT_FALSE(a->HasSameParameters(b));
    b->m_fValue = 1.5f;
    b->CopyParameters(a);
    EXPECT_TRUE(a->HasSameParameters(b));
    EXPECT_FALSE(a->HasSameParameters(Made<eMaterialPropertyVec2>())) << "another kind";
    // 1.5 lay within b's old range of 0 to 2 but exceeds the 0 to 1 copied from a. After the Reset
    // the value is 1, the top of the new range.
    b->Reset();
    EXPECT_EQ(b->m_fValue, 1.0f);

    // 0.5 and 1.0 with 14 fraction bits are 0x2000 and 0x4000, each folded as four
    // bytes, most significant first, on the running value.
    a->m_fMin = 0.5f;
    cCRC crc;
    a->CalcCRC(crc);
    const unsigned char bytes[] = {0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x40, 0x00};
    // The checksum of the minimum's four bytes is the starting value for the maximum's four.
    // Swapping the two, or folding the bytes in the other order, would give another result.
    EXPECT_EQ(crc.GetCRC(), cCRC::Calc(bytes + 4, 4, cCRC::Calc(bytes, 4)));

    float v = 0.25f, back = 0.0f;
    // 0.25 lies below the minimum of 0.5 set above and still comes back as it was, so Set and Get
    // pass the raw value and do not apply the range.
    a->Set(&v);
    a->Get(&back);
    EXPECT_EQ(back, 0.25f);
}

TEST_F(eMaterialPropertyTest, ColorWordAndHandleWordsRoundTrip) {
    auto* c = Made<eMaterialPropertyColor>();
    const uint32_t in = 0x80112233u;
    c->Set(&in);
    // The word holds alpha in its top byte, then red, green and blue, which is also the order of
    // the eColor arguments.
    EXPECT_EQ(c->m_color, eColor(0x80, 0x11, 0x22, 0x33));
    uint32_t out = 0;
    c->Get(&out);
    EXPECT_EQ(out, in);
}

TEST_F(eMaterialPropertyTest, ColorGraphBlendsWithTruncatedChannels) {
    auto* object = static_cast<eColorGraphObject*>(
        config->CreateObject(eColorGraphObject::Type(), G(50), false, 0, false));
    ASSERT_NE(object, nullptr);
    eColorGraph& graph = object->GetColorGraph();
    graph.AddPoint(0.0f, eColor(0, 0, 0, 0));
    graph.AddPoint(2.0f, eColor(255, 255, 100, 3));
    ASSERT_TRUE(graph.SetCurveType(0, eGraph::kLinear));
    auto* p = Made<eMaterialPropertyColorGraph>();
    p->m_graph = cHandleT<eColorGraphObject>(object);

    // Halfway: 127.5, 50 and 1.5 truncate to 127, 50 and 1. The time wraps at 2.
    for (float t : {1.0f, 3.0f}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(p->GetColor(t), eColor(127, 127, 50, 1));
        C out[3];
        // The graph property fills as many constants as it is asked for, each with the same
        // colour. The components go out as red, green, blue, alpha, so the colour (127, 127, 50,
        // 1), which starts with alpha, is sent as 127, 50, 1, 127 over 255.
        ASSERT_EQ(Constants(*p, t, out, 3), 3) << "the caller's count";
        for (const C& c : out) ExpectConstant(c, 127 / 255.0f, 50 / 255.0f, 1 / 255.0f, 127 / 255.0f);
    }

    // One point: its colour at every time, and no NaN from a curve ending at 0.
    graph.RemovePoint(1);
    graph.RemovePoint(0);
    graph.AddPoint(0.0f, eColor(10, 20, 30, 40));
    for (float t : {0.0f, 0.7f, 123.0f}) EXPECT_EQ(p->GetColor(t), eColor(10, 20, 30, 40)) << t;

    // Without a curve: transparent black.
    p->m_graph = cHandleT<eColorGraphObject>();
    // An empty handle is an ordinary state for the property, so asking for a colour must not
    // dereference it.
    EXPECT_EQ(p->GetColor(1.0f), eColor(0, 0, 0, 0));
}

TEST_F(eMaterialPropertyTest, DataGraphWrapsTimeAndSurvivesAZeroLengthCurve) {
    auto* object = static_cast<eDataGraphObject*>(
        config->CreateObject(eDataGraphObject::Type(), G(51), false, 0, false));
    ASSERT_NE(object, nullptr);
    eDataGraph& graph = object->GetDataGraph();
    graph.AddPoint(0.0f, 0.0f);
    graph.AddPoint(4.0f, 8.0f);
    auto* p = Made<eMaterialPropertyDataGraph>();
    p->m_graph = cHandleT<eDataGraphObject>(object);
    C out[1];
    // No curve type is set here, so the quarter-way value of 2 also shows that a new segment runs
    // in a straight line.
    ASSERT_EQ(Constants(*p, 5.0f, out), 1);
    ExpectConstant(out[0], 2.0f, 0, 0, 0);  // 5 wraps to 1 of 4: a quarter of 8

    // The remaining point sits at time 0, so the curve has no length to wrap the time by. The
    // result must be the point's value of 3, not a division by zero.
    graph.RemovePoint(1);
    graph.SetValue(0, 3.0f);
    ASSERT_EQ(Constants(*p, 5.0f, out), 1);
    ExpectConstant(out[0], 3.0f, 0, 0, 0);

    p->m_graph = cHandleT<eDataGraphObject>();
    // Without a graph one constant is still sent, holding 0, so the count does not depend on
    // whether a curve is assigned.
    ASSERT_EQ(Constants(*p, 5.0f, out), 1);
    ExpectConstant(out[0], 0.0f, 0, 0, 0);
}

TEST_F(eMaterialPropertyTest, TexGenSendsTheMatrixColumnByColumn) {
    auto* p = Made<eMaterialPropertyTexGen>();
    C out[4];
    // Without a generator: the identity.
    ASSERT_EQ(Constants(*p, 1.0f, out, 4), 4);
    // The comparisons turn into 1 or 0, so constant k is expected to be the unit vector along axis
    // k.
    for (int k = 0; k < 4; ++k) ExpectConstant(out[k], k == 0, k == 1, k == 2, k == 3);

    // A U scroll of 0.5 per second at 2.5 s: offset 0.25 in the fourth row, which is
    // the fourth component of column 0.
    eTexCoordGen gen;
    gen.m_channels[eTexCoordGen::kOffsetU].wave = eTexCoordGen::kWaveScroll;
    gen.m_channels[eTexCoordGen::kOffsetU].value = 0.5f;
    cBasePtrT<eTexCoordGen> source(nullptr);
    // gen lives on the stack, so a copy from the pool is what the holder gets to point to.
    source = static_cast<eTexCoordGen*>(gen.Copy(&pool, nullptr));
    const cBasePtrT<eTexCoordGen>* from = &source;
    // Set takes the address of a pointer to the holder, one level more than the plain values of
    // the other kinds. The property then makes a copy of its own, so later changes to the source
    // do not reach it.
    p->Set(&from);
    ASSERT_NE(p->m_gen.Get(), nullptr);
    EXPECT_NE(p->m_gen.Get(), source.Get()) << "a copy";
    // Two constants are asked for, so just the first two columns are sent. The scroll has covered
    // 2.5 x 0.5 = 1.25, and the whole turn is dropped, leaving 0.25.
    ASSERT_EQ(Constants(*p, 2.5f, out, 2), 2);
    ExpectConstant(out[0], 1.0f, 0.0f, 0.0f, 0.25f);
    ExpectConstant(out[1], 0.0f, 1.0f, 0.0f, 0.0f);
}

TEST_F(eMaterialPropertyTest, RendererVariablesHonourTheConfigurationAndTheCamera) {
    auto* variables = static_cast<cEnumeration*>(
        config->CreateObject(cEnumeration::Type(), G(52), false, 0, false));
    ASSERT_NE(variables, nullptr);
    // Twenty entries against a configuration count of 18 make it possible to name variables 18 and
    // 19, which exist in the enumeration but lie beyond that count.
    cEnumeration::Pair entries[20];
    for (cEnumeration::Pair& e : entries) ASSERT_NE(variables->CreateSubObject(cEnumerationEntry::Type(), &e), nullptr);
    // The defaults are filled with 0, yet variable 17 is expected to read 1. The value for a
    // variable the camera lacks therefore does not come from this array.
    ASSERT_TRUE(config->m_rendererVariableDefaults.SetSize(18, 0.0f));

    float values[16];
    // Value i is 10 + i, so the 13 expected for entry 3 shows which index was read.
    for (int i = 0; i < 16; ++i) values[i] = 10.0f + static_cast<float>(i);
    eCamera keeps16(0), none(0);
    keeps16.SetRendererVariables(values, 16);

    struct Case {
        int entry;
        const eCamera* camera;
        int sent;
        float value;
    } cases[] = {
        {3, &keeps16, 1, 13.0f},
        {3, &none, 1, 1.0f},      // a camera without variables reads 1
        {17, &keeps16, 1, 1.0f},  // past the camera's 16, inside the configuration's 18
        {18, &keeps16, 0, 0.0f},  // at the configuration's count: nothing
        {19, &keeps16, 0, 0.0f},
    };
    auto* p = Made<eMaterialPropertyRendererVariable>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        p->m_variable = entries[c.entry];
        // Starting from -1 makes a component that is not written stand out, since the last three
        // are expected to be 0.
        C out[1] = {{-1, -1, -1, -1}};
        ASSERT_EQ(Constants(*p, 0.0f, out, 1, c.camera), c.sent);
        if (c.sent) ExpectConstant(out[0], c.value, 0, 0, 0);
    }
    p->m_variable = cEnumeration::Pair();
    C out[1];
    // A property without an entry sends nothing, even though the camera has variables to offer;
    // the caller must allow for a count of 0.
    EXPECT_EQ(Constants(*p, 0.0f, out, 1, &keeps16), 0) << "no entry";
}

TEST_F(eMaterialPropertyTest, AMaterialReferenceTheTemplateDoesNotBackIsDropped) {
    // The template lists texture 3 and Vec1 4 (range 0..1) among its per-material
    // properties; the material's texture 5 and its Vec1 4 of another range are not backed.
    disc.Write(fixture::DiscName(eTexture::Type(), G(60)),
               fixture::ObjectFileBytes(false, render::kFrameBufferTextureTypeId, kGuid, 60, "Tex", 0,
                                        [](DataFileWriter& w) { render::WriteFrameBufferTexture(w, {}); }));
    // Both texture properties refer to the same file, so a missing texture cannot explain why one
    // is kept and the other dropped. The id is their one difference.
    auto texture = [](uint16_t id) {
        PropertyDesc p;
        p.type = render::kPropertyTextureTypeId;
        p.id = id;
        p.ref = R(render::kFrameBufferTextureTypeId, 60);
        return render::PropertyRecord(p);
    };
    render::TemplateDesc t;
    // Counts both properties of the list as per-material ones, which is what lets the material's
    // texture 3 find its match.
    t.materialCount = 2;
    t.properties = {texture(3), Vec1(4, 0.5f, 0.0f, 1.0f)};
    WriteTemplate(1, t);
    render::MaterialDesc m;
    m.materialTemplate = TemplateRef(1);
    m.properties = {texture(3), texture(5)};
    WriteMaterial(2, m);
    const eMaterial* material = Load<eMaterial>(2);
    ASSERT_TRUE(Loaded(material));
    const eMaterialTemplate* tmpl = material->GetTemplate();
    ASSERT_NE(tmpl, nullptr);
    EXPECT_TRUE(tmpl->GetProperty(0)->IsValidNode());
    // After the revision check (both 0) the material keeps its list as read.
    ASSERT_EQ(material->GetNumProperties(), 2);
    const auto* kept = dcast<const eMaterialPropertyTexture*>(material->GetProperty(0));
    const auto* dropped = dcast<const eMaterialPropertyTexture*>(material->GetProperty(1));
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    EXPECT_NE(kept->m_texture.Get(), nullptr);
    // Dropping clears the reference but leaves the property in the material's list, so the count
    // stays at 2 and this node reports itself as invalid.
    EXPECT_EQ(dropped->m_texture.Get(), nullptr);
    EXPECT_FALSE(dropped->IsValidNode());
    EXPECT_EQ(material->GetDiffuseMap(), kept->m_texture.Get());
}

}  // namespace
