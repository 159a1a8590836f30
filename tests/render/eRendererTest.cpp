// Renderers read from their files: every version of renderers, entries and bins,
// the surface descriptions and buffers, the fixed tables, and a view drawn through
// the entries (selection of their targets, group pairing, quads, a renderer that
// cannot open), with the entries' answers to the index walk.
#include "render/eRenderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/eDisplayList.h"
#include "render/eMaterial.h"
#include "render/eMaterialLayer.h"
#include "render/eMaterialType.h"
#include "render/eRenderPass.h"
#include "render/eRendererLightSet.h"
#include "sdk/hostcontrol_gxvertex.h"
#include "tests/render/RenderDataFixture.h"
#include "tests/support/TestGeoms.h"

namespace {

using render::BinDesc;
using render::BufferDesc;
using render::Ref;
using render::RendererDesc;
using render::SurfaceDesc;

constexpr uint32_t kRendererType = render::kRendererTypeId;
constexpr uint32_t kType = render::kMaterialTypeTypeId;
constexpr uint32_t kLightSet = render::kRendererLightSetTypeId;

// Loads renderer 1 through a configuration, as the engine would, and drives views of it through a
// real draw context. The cull hook stands in for geometry by adding one info per material type,
// and the view's two callbacks log when they are called.
class eRendererTest : public RenderDataFixture {
protected:
    void SetUp() override {
        RenderDataFixture::SetUp();
        ASSERT_TRUE(eDrawContext::Initialize());
        fixture::Hooks().Reset();
    }
    // The hooks are cleared first, since they may capture locals of the finished test. The geoms
    // came from m_pool, which is a member and so still exists here; they have to be deleted before
    // the fixture itself is destroyed.
    void TearDown() override {
        fixture::Hooks().Reset();
        for (cBase* g : m_geoms) delete g;
        eDrawContext::Uninitialize();
        RenderDataFixture::TearDown();
    }

    // A configuration whose renderer 0 is this one (test GUID 1), read from its file.
    eRenderer* LoadRenderer(const RendererDesc& r, uint32_t version = 12, bool* ok = nullptr) {
        // The file is written before the configuration that refers to it is loaded. The result may
        // be null, or a renderer whose read failed; ok is true only when the object exists and its
        // read succeeded. Callers that load repeatedly uninitialize the configuration in between.
        WriteRenderer(1, r, version);
        render::RendererConfigDesc c;
        c.renderer[0] = R(kRendererType, 1, true);
        LoadConfig(c);
        eRenderer* found = Find<eRenderer>(1);
        if (ok) *ok = found && !found->DidLoadFail();
        return found;
    }

    // A bin of material type t (test GUID 10 + t) and pass 20 into the buffer.
    static BinDesc Bin(uint32_t t, uint32_t output, uint32_t clearColor = 0, uint32_t clearFlags = 0) {
        BinDesc b;
        b.entry.output = output;
        b.entry.clearColor = clearColor;
        b.entry.clearFlags = clearFlags;
        // Type t becomes GUID 10 + t, so Bin(3, 9) draws material type 13 into the buffer with key
        // 9. AddView finds its types by the same sum, and the two must stay in step.
        b.materialType = R(kType, 10 + t, true);
        b.pass = R(render::kRenderPassTypeId, 20, true);
        return b;
    }
    static render::Record Buffer(uint32_t key) {
        BufferDesc b;
        b.key = key;
        return render::BufferRecord(b);
    }

    // The fixture owns the geom and deletes it in TearDown; callers must not.
    tStaticGeom* Geom() {
        tStaticGeom* g = static_cast<tStaticGeom*>(tStaticGeom::New(&m_pool, nullptr));
        m_geoms.push_back(g);
        return g;
    }
    // One view of the renderer with an info of material type t for each given t.
    void AddView(eDrawContext& dc, eRenderer* r, std::vector<uint32_t> types) {
        eCamera camera;
        camera.SetFOV(90.0f, 1.0f, 100.0f);
        const eViewport v(0, 0, 64, 64);
        camera.SetViewport(&v, false);
        dc.AddPrimaryCull(cHandleT<eRenderer>(r), camera, v, camera.GetWorldFrustum(), mVec3(0, 0, 0), false, 1, 1,
                          nullptr, 0, &AfterEntries, &AfterEnd, 0, 0);
        // The types are captured by copy. Each t is also passed as the info's index, which is how
        // a draw hook can tell the groups apart.
        fixture::Hooks().cull = [types](const eGeom& g, eDrawContext& d, const eCamera&, unsigned int, unsigned int,
                                        unsigned int) {
            for (uint32_t t : types)
                d.AddInfo(cHandleT<eMaterialType>(Find<eMaterialType>(10 + t)), eMaterialRenderState::kBlendOpaque, 0,
                          0, 0, 1, 0, &g, t, 0.0f, 1.0f, 0x7F);
        };
        dc.Cull(Geom());
        // The hook is only meant for this one cull and is removed so that later culls do not add
        // the infos again.
        fixture::Hooks().cull = nullptr;
    }
    static void AfterEntries(eDrawContext&, const eCamera&, const eViewport&, int, unsigned int, unsigned int) {
        s_events.push_back('e');
    }
    static void AfterEnd(eDrawContext&, const eCamera&, const eViewport&, int, unsigned int, unsigned int) {
        s_events.push_back('E');
    }

    // The callbacks are plain functions with no pointer to the fixture, so the log has to be
    // static. It outlives each test, and tests that read it clear it before drawing.
    static inline std::vector<char> s_events;
    cDynamicMemPool m_pool{"eRendererTest", 1u << 16, 0, 1.0f};
    std::vector<cBase*> m_geoms;
};

// --- Reading -------------------------------------------------------------------------------------

TEST_F(eRendererTest, EveryVersionReadsWhatItHoldsAndDropsTheRest) {
    RendererDesc r;
    r.buffers = {Buffer(1)};
    r.entries = {render::BinRecord(Bin(1, 1))};
    r.lightSet = R(kLightSet, 30, true);
    r.shadowRenderer = R(kRendererType, 31, true);
    r.subRenderers = {R(kRendererType, 32, true)};
    r.drawSubCullsFirst = true;
    r.dropped = R(render::kMaterialTypeId, 33, true);
    // One description is written in all twelve versions, and the limits below say from which
    // version each field survives. Version 8, for example, gives a shadow renderer and a
    // sub-renderer, but no buffer and no light set.
    for (uint32_t version = 1; version <= 12; ++version) {
        SCOPED_TRACE(version);
        bool ok = false;
        eRenderer* renderer = LoadRenderer(r, version, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(renderer->GetNumBuffers(), version >= 9 ? 1 : 0);
        ASSERT_EQ(renderer->GetNumEntries(), 1);
        // The bin must qualify below version 9 too, where the renderer holds no buffers: a missing
        // buffer does not disqualify it.
        EXPECT_TRUE(dcast<eRenderBin*>(renderer->GetEntry(0))->Qualifies());
        EXPECT_EQ(renderer->GetLightSet().Get() != nullptr, version >= 10);
        EXPECT_EQ(renderer->GetShadowRenderer().Get() != nullptr, version >= 3);
        EXPECT_EQ(renderer->GetSubRenderers().GetSize(), version >= 7 ? 1 : 0);
        EXPECT_EQ(renderer->GetDrawSubCullsFirst(), version == 12);
        // The references old versions held are read (what they name is loaded).
        EXPECT_EQ(Find<eMaterial>(33) != nullptr, version >= 2 && version <= 10);
        // Material 33 is loaded by version 10 and must be absent for version 11, so the objects of
        // one round have to be gone before the next.
        eRendererConfig::Uninitialize();
    }
}

TEST_F(eRendererTest, EveryBinVersionReadsItsFields) {
    BinDesc b = Bin(1, 7, 0xFF00FF00u, 3);
    b.layer = R(render::kMaterialTypeId, 40, true);  // no layer: the reference is refused
    b.preQuad = R(render::kMaterialTypeId, 41, true);
    b.postQuad = R(render::kMaterialTypeId, 42, true);
    b.decalDepthBias = true;
    b.excludedFlags = 0x40;
    b.drawOccluders = true;
    b.occluderRange = 12.0f;
    b.replaceTextures = true;
    // Seven switches, with the last one set on purpose: versions 14 and 15 hold six, so index 2
    // arrives from version 14 but index 6 only from version 16.
    b.switches = {true, false, true, false, false, false, true};
    b.entry.forceWireframe = true;
    for (uint32_t version = 1; version <= 18; ++version) {
        SCOPED_TRACE(version);
        RendererDesc r;
        // Only the bin's version changes; the renderer around it stays at 12, so a failure here
        // points to the reading of the bin.
        r.entries = {render::BinRecord(b, version)};
        bool ok = false;
        eRenderer* renderer = LoadRenderer(r, 12, &ok);
        ASSERT_TRUE(ok);
        const eRenderBin* bin = dcast<const eRenderBin*>(renderer->GetEntry(0));
        ASSERT_NE(bin, nullptr);
        EXPECT_TRUE(bin->Qualifies());
        EXPECT_EQ(bin->GetOutputKey(), version >= 12 ? 7u : 0u) << "older bins name no buffer";
        EXPECT_EQ(bin->GetClearFlags(), version >= 2 ? 3u : 0u);
        EXPECT_EQ(bin->IsWireframeForced(), version >= 9);
        // Null in every version, because the reference names a material where a layer is wanted.
        // The refusal must not make the read fail.
        EXPECT_EQ(bin->GetMaterialLayer().Get(), nullptr);
        EXPECT_EQ(bin->GetPreQuadMaterial().Get() != nullptr, version >= 2);
        EXPECT_EQ(bin->GetPostQuadMaterial().Get() != nullptr, version >= 6);
        EXPECT_EQ(bin->GetDecalDepthBias(), version >= 3);
        EXPECT_EQ(bin->GetDrawOccluders(), version >= 17);
        // Bins older than version 18 hold no range and must end up with the default of 4096, not
        // with 0.
        EXPECT_EQ(bin->GetOccluderRange(), version >= 18 ? 12.0f : 4096.0f);
        EXPECT_EQ(bin->GetExcludedFlags(), version >= 15 ? 0x40u : 0u);
        EXPECT_EQ(bin->GetReplaceTextures(), version >= 14);
        EXPECT_EQ(bin->GetReplacementSwitches()[2], version >= 14);
        EXPECT_EQ(bin->GetReplacementSwitches()[6], version >= 16) << "six switches before version 16";
        eRendererConfig::Uninitialize();
    }
}

TEST_F(eRendererTest, EntryVersionsKeepTheirClearsAndOutputs) {
    // The custom operation and the quad are both written in the version under test, one after the
    // other. If the first were read to the wrong length, the second would not come out right.
    for (uint32_t version = 1; version <= 3; ++version) {
        SCOPED_TRACE(version);
        render::CustomOpDesc op;
        op.entry.output = 5;
        // The value 5 sets the first and third bits, so it can be expressed by the three separate
        // flags of version 1 as well as by the later word, and must read the same from both.
        op.entry.clearFlags = 5;
        op.entry.useContextColor = true;
        op.operation = 1;
        render::QuadDesc quad;
        quad.entry.output = 5;
        // The empty reference keeps its place in the list, so the count read back is 2 and not 1.
        quad.materials = {R(render::kMaterialTypeId, 1, true), Ref()};
        RendererDesc r;
        r.entries = {render::CustomOpRecord(op, version), render::QuadRecord(quad, version)};
        bool ok = false;
        eRenderer* renderer = LoadRenderer(r, 12, &ok);
        ASSERT_TRUE(ok);
        const eRenderCustomOp* read = dcast<const eRenderCustomOp*>(renderer->GetEntry(0));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetOperation(), 1);
        EXPECT_EQ(read->GetOutputKey(), version >= 2 ? 5u : 0u);
        EXPECT_EQ(read->GetClearFlags(), 5u) << "three flags in version 1, a word after";
        EXPECT_STREQ(read->GetDisplayName(), "FF");
        eRenderQuad* readQuad = dcast<eRenderQuad*>(renderer->GetEntry(1));
        ASSERT_NE(readQuad, nullptr);
        EXPECT_EQ(readQuad->GetMaterials().GetSize(), 2);
        eRendererConfig::Uninitialize();
    }
}

TEST_F(eRendererTest, SurfaceDescriptionsTakeTheirFormatsAndFlags) {
    // The first five columns are written and the last two are expected. The kind decides the
    // format: kind 0 keeps its own, kind 1 reads as 1 and kind 2 as 7, whatever was written. Flags
    // start at 0xC1; option 9 adds 4, the switch adds 8, kinds 1 and 2 add 0x100 and 0x200, and
    // slots 3 and 4 add 0x30. So kind 2 in slot 3 gives 0x200 + 0xC1 + 0x30 = 0x2F1. Slot 0, tried
    // with kind 1, adds nothing.
    struct {
        int32_t kind, format, option;
        bool optionSwitch;
        int32_t slot;
        int32_t readFormat;
        unsigned int flags;
    } cases[] = {
        {0, 0, 0, false, 21, 0, 0xC1},  {0, 0, 9, false, 21, 0, 0xC5},  {0, 0, 0, true, 21, 0, 0xC9},
        {0, 8, 0, false, 4, 8, 0xF1},   {0, 8, 0, false, 21, 8, 0xC1},  {1, 0, 0, false, 21, 1, 0x1C1},
        {1, 7, 0, false, 0, 1, 0x1C1},  {2, 3, 0, false, 3, 7, 0x2F1},  {2, 0, 0, false, 21, 7, 0x2C1},
    };
    RendererDesc r;
    // The key is raised before use, so row i gets key 101 + i. The index lookup below counts on
    // that.
    uint32_t key = 100;
    for (const auto& c : cases) {
        SurfaceDesc s;
        s.kind = c.kind;
        s.format = c.format;
        s.option = c.option;
        s.optionSwitch = c.optionSwitch;
        s.slot = c.slot;
        s.extraFlags = 3;
        s.key = ++key;
        r.surfaces.push_back(render::SurfaceRecord(s));
    }
    BufferDesc buffer;
    buffer.colorKeys[0] = 102;
    // No surface here has this key. Reading must keep it as it stands rather than drop it or fail.
    buffer.colorKeys[3] = 0xA1B2C3D4u;
    buffer.depthKey = 108;
    // With the top bit set, the key shows that lookups compare all 32 bits: 0x80000001 is found at
    // index 0, while 1 is not found.
    buffer.key = 0x80000001u;
    r.buffers = {render::BufferRecord(buffer)};
    bool ok = false;
    eRenderer* renderer = LoadRenderer(r, 12, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(renderer->GetNumSurfaces(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < renderer->GetNumSurfaces(); ++i) {
        SCOPED_TRACE(i);
        const eRenderBufferSurface* s = renderer->GetSurface(i);
        EXPECT_EQ(s->GetFormat(), cases[i].readFormat);
        EXPECT_EQ(s->GetRenderSurfaceFlags(), cases[i].flags);
        EXPECT_EQ(s->GetExtraFlags(), 3u);
        EXPECT_EQ(renderer->GetRenderBufferSurfaceIndex(101u + static_cast<unsigned int>(i)), i);
    }
    const eRenderBuffer* b = renderer->GetRenderBuffer(0x80000001u);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetColorKey(0), 102u);
    EXPECT_EQ(b->GetColorKey(3), 0xA1B2C3D4u);
    EXPECT_EQ(b->GetDepthKey(), 108u);
    EXPECT_EQ(renderer->GetRenderBufferIndex(0x80000001u), 0);
    EXPECT_EQ(renderer->GetRenderBufferIndex(1), -1);
    EXPECT_EQ(renderer->GetRenderBufferSurfaceIndex(0), -1);
}

TEST_F(eRendererTest, DataBeyondTheFixedTablesFailsTheRead) {
    // Only the first surface takes the slot under test. The others use 21, which is accepted
    // although 20 is not, so the valid slots are not one unbroken range.
    auto surfaces = [](int n, int32_t slot) {
        std::vector<render::Record> list;
        for (int i = 0; i < n; ++i) {
            SurfaceDesc s;
            s.slot = i == 0 ? slot : 21;
            list.push_back(render::SurfaceRecord(s));
        }
        return list;
    };
    // All the buffers share key 1, and eight of them still read well, so a repeated key is no
    // reason to fail.
    auto buffers = [](int n) { return std::vector<render::Record>(static_cast<size_t>(n), Buffer(1)); };
    // The number of bins and the number of switches vary separately. The row with 17 bins has no
    // switches and can fail only by its entry count, while the row with 8 switches has a single
    // bin.
    auto bins = [](int n, size_t switches) {
        BinDesc b = Bin(1, 1);
        b.replaceTextures = true;
        b.switches.assign(switches, true);
        return std::vector<render::Record>(static_cast<size_t>(n), render::BinRecord(b));
    };
    struct {
        const char* what;
        std::vector<render::Record> surfaces, buffers, entries;
        bool ok;
    } cases[] = {
        {"32 surfaces, 8 buffers, 16 bins", surfaces(32, 19), buffers(8), bins(16, 7), true},
        {"33 surfaces", surfaces(33, 21), {}, {}, false},
        {"9 buffers", {}, buffers(9), {}, false},
        {"17 bins", {}, {}, bins(17, 0), false},
        {"slot 20", surfaces(1, 20), {}, {}, false},
        {"slot -1", surfaces(1, -1), {}, {}, false},
        {"slot 0", surfaces(1, 0), {}, {}, true},
        {"8 replacement switches", {}, {}, bins(1, 8), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row is a renderer of its own, and the rows at the limit must pass while those one
        // past it must fail. Uninitializing after each keeps the answer for one row from coming
        // from the renderer of another.
        RendererDesc r;
        r.surfaces = c.surfaces;
        r.buffers = c.buffers;
        r.entries = c.entries;
        bool ok = false;
        LoadRenderer(r, 12, &ok);
        EXPECT_EQ(ok, c.ok);
        eRendererConfig::Uninitialize();
    }
    // A negative count of entries.
    {
        // A description holds its entries in a vector and cannot express a negative count, so
        // these bytes are written by hand: two counts of 0, then -1. The configuration is also
        // loaded directly, because LoadRenderer would write its own file for renderer 1.
        std::vector<uint8_t> bytes = fixture::ObjectFileBytes(
            false, kRendererType, kGuid, 1, "Renderer", 0, [&](fixture::DataFileWriter& w) {
                w.Begin(12);
                fixture::WriteObjectBlock(w, "Renderer");
                w.S32(0).S32(0).S32(-1);
                w.End();
            });
        disc.Write(fixture::DiscName(eRenderer::Type(), G(1)), bytes);
    }
    render::RendererConfigDesc c;
    c.renderer[0] = R(kRendererType, 1, true);
    LoadConfig(c);
    // The object must still be found after the failed read; the failure shows in its flag and not
    // in its absence.
    ASSERT_NE(Find<eRenderer>(1), nullptr);
    EXPECT_TRUE(Find<eRenderer>(1)->DidLoadFail());
}

TEST_F(eRendererTest, CutOrFlippedRenderersFailCleanly) {
    // One record of each kind goes in, along with material lists, switches and references to other
    // objects, so that the damage can fall in any of their readers.
    RendererDesc r;
    SurfaceDesc s;
    s.kind = 2;
    s.slot = 4;
    s.key = 9;
    r.surfaces = {render::SurfaceRecord(s)};
    r.buffers = {Buffer(1)};
    BinDesc b = Bin(1, 1);
    b.materials = {R(render::kMaterialTypeId, 2, true)};
    b.replaceTextures = true;
    b.switches = {true};
    render::QuadDesc quad;
    quad.materials = {R(render::kMaterialTypeId, 3, true)};
    r.entries = {render::BinRecord(b), render::QuadRecord(quad), render::CustomOpRecord(render::CustomOpDesc())};
    r.lightSet = R(kLightSet, 4, true);
    r.subRenderers = {R(kRendererType, 5, true)};
    const std::vector<uint8_t> good = fixture::ObjectFileBytes(
        false, kRendererType, kGuid, 1, "Renderer", 0, [&](fixture::DataFileWriter& w) { render::WriteRenderer(w, r); });
    render::RendererConfigDesc c;
    c.renderer[0] = R(kRendererType, 1, true);
    ExpectDamageFailsCleanly<eRenderer>(1, c, good, 3, 1);
}

// --- Surfaces and targets around a view ----------------------------------------------------------

TEST_F(eRendererTest, ViewsReuseTheFullSizeSurfacesAndGiveTheirTargetsBack) {
    // The buffer below takes key 1 for colour and key 2 for depth. The surface with key 3 belongs
    // to no buffer.
    RendererDesc r;
    SurfaceDesc back, depth, plain;
    back.kind = 1;
    back.key = 1;
    depth.kind = 2;
    depth.key = 2;
    depth.slot = 3;
    plain.key = 3;
    r.surfaces = {render::SurfaceRecord(back), render::SurfaceRecord(depth), render::SurfaceRecord(plain)};
    BufferDesc buffer;
    buffer.colorKeys[0] = 1;
    buffer.depthKey = 2;
    buffer.key = 7;
    r.buffers = {render::BufferRecord(buffer)};
    bool ok = false;
    eRenderer* renderer = LoadRenderer(r, 12, &ok);
    ASSERT_TRUE(ok);
    // Taken after loading and before Begin, so the later comparisons see only what the view itself
    // takes and returns.
    const int targets = eRenderTargetMgr::GetNumFree(), surfaces = eRenderSurfaceMgr::GetNumFree();
    // A back buffer of its own cannot be had here.
    EXPECT_FALSE(renderer->Initialize(640, 480));

    eDrawContext dc;
    const eViewport half(0, 0, 320, 240);
    // Begin must succeed even though Initialize has just answered false.
    ASSERT_TRUE(renderer->Begin(dc, nullptr, 2, half));
    EXPECT_EQ(renderer->GetCurrentFace(), 2);
    EXPECT_EQ(renderer->GetCurrentViewport(), half);
    eRenderTarget* target = renderer->GetBufferTarget(0);
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(target->HasColorSurface()) << "the frame buffer";
    // One buffer, so exactly one target is taken from the manager.
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), targets - 1);
    // End must hand back both the target and any surfaces taken in between; a leak in either would
    // show in the two free counts below.
    renderer->End(dc, nullptr, 2, half);
    EXPECT_EQ(renderer->GetBufferTarget(0), nullptr);
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), targets);
    EXPECT_EQ(eRenderSurfaceMgr::GetNumFree(), surfaces);
}

// --- A view drawn through the entries ------------------------------------------------------------

TEST_F(eRendererTest, EntriesOnOneBufferShareOneSelection) {
    RendererDesc r;
    r.buffers = {Buffer(1), Buffer(2)};
    // Bins 1 and 2 share buffer 1, bin 3 names key 9, which no buffer has, and bin 4 uses buffer
    // 2. Each has its own clear colour and asks for a clear, so the red byte tells whose clear was
    // applied: 0xFF110000 gives 0x11.
    r.entries = {render::BinRecord(Bin(1, 1, 0xFF110000u, 1)), render::BinRecord(Bin(2, 1, 0xFF220000u, 1)),
                 render::BinRecord(Bin(3, 9, 0xFF440000u, 1)), render::BinRecord(Bin(4, 2, 0xFF330000u, 1))};
    bool ok = false;
    eRenderer* renderer = LoadRenderer(r, 12, &ok);
    ASSERT_TRUE(ok);
    eDrawContext dc;
    AddView(dc, renderer, {1, 2, 3, 4});
    struct Draw {
        unsigned int type;
        eRenderTarget* target;
        u8 clearRed;
    };
    std::vector<Draw> draws;
    fixture::Hooks().draw = [&](const eGeom&, eDrawContext& d, const eCamera&, const eDrawContext::eInfo& info) {
        // The state is copied while the group is being drawn, because after Draw no target is
        // current any more.
        draws.push_back({info.index, d.GetCurrentRenderTarget(), host::GXState().copyClearColor.r});
    };
    s_events.clear();
    // Since counts the calls made after this mark, so those from setting up the view do not
    // matter.
    Mark();
    dc.Draw();
    // Bin 3 writes into a buffer the renderer does not have: never drawn nor
    // selected, and bin 4 still finds its own group.
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].type, 1u);
    EXPECT_EQ(draws[1].type, 2u);
    EXPECT_EQ(draws[2].type, 4u);
    EXPECT_NE(draws[0].target, nullptr);
    EXPECT_EQ(draws[1].target, draws[0].target);
    EXPECT_NE(draws[2].target, draws[0].target);
    EXPECT_EQ(draws[1].clearRed, 0x11) << "the second bin's clear is not applied";
    EXPECT_EQ(draws[2].clearRed, 0x33);
    // Four bins ask for a clear but only two buffers are selected, hence two calls: bin 2 joins
    // the selection of bin 1, and bin 3 gets none.
    EXPECT_EQ(Since(host::GXCall::kSetCopyClear), 2u);
    EXPECT_EQ(dc.GetCurrentRenderTarget(), nullptr);
    EXPECT_EQ(s_events, (std::vector<char>{'e', 'E'}));
    EXPECT_EQ(renderer->GetBufferTarget(0), nullptr) << "End gave the targets back";
}

TEST_F(eRendererTest, ARendererThatCannotOpenDrawsNoEntryButEnds) {
    RendererDesc r;
    r.buffers = {Buffer(1)};
    r.entries = {render::BinRecord(Bin(1, 1, 0, 1))};
    bool ok = false;
    eRenderer* renderer = LoadRenderer(r, 12, &ok);
    ASSERT_TRUE(ok);
    eDrawContext dc;
    AddView(dc, renderer, {1});
    std::vector<eRenderTarget*> taken;
    // Takes targets until none is left. This comes after the cull, so only the drawing has to cope
    // with the shortage.
    while (eRenderTarget* t = eRenderTargetMgr::Allocate(eRenderSurface::kSurfaceType2D, 1, 1, 0,
                                                         eRenderSurface::kFormatNone, eRenderSurface::kFormatNone))
        taken.push_back(t);
    s_events.clear();
    Mark();
    dc.Draw();
    EXPECT_TRUE(fixture::Hooks().draws.empty());
    EXPECT_EQ(Since(host::GXCall::kSetCopyClear), 0u) << "nothing selected";
    // Both callbacks run even though no entry was drawn, so code that relies on being called after
    // the entries or after the end still is.
    EXPECT_EQ(s_events, (std::vector<char>{'e', 'E'}));
    for (eRenderTarget* t : taken) eRenderTargetMgr::Free(t);
    fixture::Hooks().draws.clear();
    // The same view is drawn a second time without a new cull, which shows that the failed attempt
    // left its infos in place.
    dc.Draw();
    EXPECT_EQ(fixture::Hooks().draws.size(), 1u) << "with targets to be had it draws";
}

TEST_F(eRendererTest, EachEntryAnswersTheNextGroupIndex) {
    RendererDesc r;
    r.buffers = {Buffer(1)};
    BinDesc orphan = Bin(1, 1);
    // Without a material type the bin has no group to draw and must leave the index to the next
    // bin.
    orphan.materialType = Ref();
    render::CustomOpDesc seven, stencil;
    seven.operation = 7;
    stencil.operation = 0;
    r.entries = {render::BinRecord(Bin(1, 1)), render::BinRecord(orphan), render::QuadRecord(render::QuadDesc()),
                 render::CustomOpRecord(seven), render::CustomOpRecord(stencil)};
    bool ok = false;
    eRenderer* renderer = LoadRenderer(r, 12, &ok);
    ASSERT_TRUE(ok);
    eDrawContext dc;
    eCamera camera;
    const eViewport v(0, 0, 64, 64);
    // Every entry is given index 5. Only the first bin, which has a material type, consumes a
    // group and answers 6; the orphan, the quad and both custom operations pass 5 on. A wrong
    // answer would pair every later bin with the wrong group.
    const int expected[] = {6, 5, 5, 5, 5};
    for (int i = 0; i < renderer->GetNumEntries(); ++i)
        EXPECT_EQ(renderer->GetEntry(i)->Draw(dc, false, camera, v, nullptr, 5), expected[i]) << i;
    EXPECT_FALSE(dcast<eRenderBin*>(renderer->GetEntry(1))->Qualifies());
}

TEST_F(eRendererTest, BinsDrawTheirQuadsAroundTheGroupAndQuadEntriesEachMaterial) {
    // Drawing the quads needs the display lists, which the fixture does not set up, so this test
    // starts and ends them itself.
    ASSERT_TRUE(eDisplayList::Initialize());
    RendererDesc r;
    r.buffers = {Buffer(1)};
    BinDesc bin = Bin(1, 1);
    bin.preQuad = R(render::kMaterialTypeId, 1, true);
    bin.postQuad = R(render::kMaterialTypeId, 2, true);
    render::QuadDesc quads;
    // The same buffer as the bin's, so the quads follow in the selection that the bin opened.
    quads.entry.output = 1;
    quads.materials = {R(render::kMaterialTypeId, 3, true), Ref(), R(render::kMaterialTypeId, 4, true)};
    r.entries = {render::BinRecord(bin), render::QuadRecord(quads)};
    bool ok = false;
    eRenderer* renderer = LoadRenderer(r, 12, &ok);
    ASSERT_TRUE(ok);
    eDrawContext dc;
    AddView(dc, renderer, {1});
    std::vector<u32> quadsBefore;
    fixture::Hooks().draw = [&](const eGeom&, eDrawContext&, const eCamera&, const eDrawContext::eInfo&) {
        // Read in the middle of the drawing, this count separates the quad that comes before the
        // group from those after it.
        quadsBefore.push_back(host::GXPrimitivesDrawn(GX_QUADS));
    };
    // The expected counts are totals, so counting has to start from zero just before the draw. The
    // vertex formats are configured after the reset so that the reset cannot undo them.
    host::ResetGXVertex();
    eVideoPlatform::ConfigureVertexFormats();
    dc.Draw();
    ASSERT_EQ(quadsBefore.size(), 1u);
    EXPECT_EQ(quadsBefore[0], 1u) << "the pre-quad, before the group";
    // One pre-quad, one post-quad and two from the quad entry make 4; the empty reference in the
    // middle of its list draws nothing and does not stop the one after it.
    EXPECT_EQ(host::GXPrimitivesDrawn(GX_QUADS), 4u) << "the post-quad and two of the quad entry's three";
    eDisplayList::Uninitialize();
}

}  // namespace
