// Camera effects: the fades of the camera's eight slots, what culling queues for
// them, the slots in a bit stream, effect files read whole or damaged, and the layer
// quad as recorded and as the rasteriser draws it.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/cStream.h"
#include "platform/eDisplayList.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eRenderEntry.h"
#include "scene/eCameraEffect.h"
#include "scene/eWorld.h"
#include "tests/render/MaterialDataFixture.h"
#include "tests/support/RecordedQuads.h"
#include "tests/support/TextureFiles.h"

namespace {

// Runs camera effects against a small render setup built in memory, so a test can follow an effect
// from its slot to the pixel. The fixture's camera holds the slots. Enabling one and stepping
// Update moves its weight, culling turns the layers of active slots into draw infos in the
// context, and the geom of the effect draws the quad. The fixture must load the configuration
// before it creates objects, and a test must open a view before it culls. The stream and file
// tests feed the same classes shortened and altered bytes, and the drawing tests add a display
// list and a grey frame buffer.
constexpr int kSecond = cTimeValue::kTicksPerSecond;

// Shared by the slot, culling, stream and file tests, and the base of the drawing tests. The raw
// pointers name objects created through the configuration, so they are good only between SetUp and
// TearDown.
class eCameraEffectTest : public MaterialDataFixture {
protected:
    // The order matters: Create goes through the configuration, the template needs the type, the
    // materials need the template, and the bin needs the type and a pass found in the loaded
    // configuration.
    void SetUp() override {
        MaterialDataFixture::SetUp();
        config = LoadPasses(1);
        ASSERT_NE(config, nullptr);
        ASSERT_TRUE(eDrawContext::Initialize());
        context.emplace();
        type = Create<eMaterialType>(5);
        tmpl = Create<eMaterialTemplate>(6);
        tmpl->m_materialType = cHandleT<eMaterialType>(type);
        // Done after the type is assigned, so the rebuild sees the type this template belongs to.
        tmpl->RebuildShaders(cMemPool::GetPoolFromPtr(tmpl));
        // Drawn over whatever is there: no depth test, both sides, blended by alpha.
        tmpl->GetRenderState()->m_nDepthFunc = 0;
        tmpl->GetRenderState()->m_nCullMode = eMaterialRenderState::kCullNone;
        tmpl->GetRenderState()->m_nBlendMode = eMaterialRenderState::kBlendAlpha;
        for (uint32_t i = 0; i < 2; ++i) {
            // The numbers become 10 and 11. The effect file test names the same two and expects
            // its references to resolve to these very objects.
            materials[i] = Create<eMaterial>(10 + i);
            materials[i]->m_template = cHandleT<eMaterialTemplate>(tmpl);
        }
        renderer = Create<eRenderer>(7);
        // The bin comes from the renderer's own pool with the renderer as its owner. It is the
        // renderer's one entry, set to the type the materials share and to the base pass.
        eRenderBin* bin = static_cast<eRenderBin*>(eRenderBin::New(cMemPool::GetPoolFromPtr(renderer), renderer));
        bin->Set(cHandleT<eMaterialType>(type), cHandleT<eRenderPass>(Find<eRenderPass>(kPassBase)),
                 cHandleT<eMaterialLayer>(), 0);
        renderer->AddEntry(bin);
        // The first effect has two layers and the second has one, so the number of queued infos
        // tells which effect was drawn. Both use the second material, so a material alone does
        // not.
        effects[0] = Effect(20, {materials[0], materials[1]});
        effects[1] = Effect(21, {materials[1]});
    }
    // Undoes SetUp backwards: the context object goes before the shared state of its class, and
    // both go before the base fixture takes its data down.
    void TearDown() override {
        context.reset();
        eDrawContext::Uninitialize();
        MaterialDataFixture::TearDown();
    }
    // Makes an object under the test GUID n without a file behind it. The configuration must be
    // loaded, and each n may be used for one object of a type, since handles and file references
    // find it by that number.
    template <typename T>
    T* Create(uint32_t n) {
        return static_cast<T*>(config->CreateObject(T::Type(), G(n), false, 0, false));
    }
    eCameraEffect* Effect(uint32_t n, std::vector<eMaterial*> layers) {
        eCameraEffect* e = Create<eCameraEffect>(n);
        // No file was read for this effect, so the loaded flag is set by hand.
        e->SetFlags(cObject::kLoaded);
        for (eMaterial* m : layers) {
            // Each layer is allocated from the pool its effect lives in and names the effect as
            // owner. The layers are added in the order of the list, which is the order the culling
            // test expects back.
            auto* layer = static_cast<eCameraEffectLayer*>(eCameraEffectLayer::New(cMemPool::GetPoolFromPtr(e), e));
            layer->m_material = cHandleT<eMaterial>(m);
            e->AddLayer(layer);
        }
        return e;
    }
    // One view of the renderer, current for culling.
    void View() {
        eDrawContext& dc = *context;
        // The reset drops what an earlier view queued. Tests that call View once per case
        // therefore count from nothing each time.
        dc.Reset(1, 0x3000);
        dc.AddPrimaryCull(cHandleT<eRenderer>(renderer), camera, camera.GetViewport(), camera.GetWorldFrustum(),
                          camera.GetPosition(), false, 1, 1, nullptr, 0, nullptr, nullptr, 0, 0);
        dc.Cull(false, 0.0f, 0);
    }
    // The infos of the view's one group, oldest first.
    std::vector<const eDrawContext::eInfo*> Queued() const {
        std::vector<const eDrawContext::eInfo*> out;
        // New infos are linked in at the front, so the walk meets the newest first. Inserting each
        // at the start of the vector turns that round: queued a, b, c are met as c, b, a and come
        // out as a, b, c. View must have run, or there is no group to read.
        for (const eDrawContext::eInfo* i = context->GetPrimaryCull(0)->groups[0]->first; i; i = i->next)
            out.insert(out.begin(), i);
        return out;
    }
    eCameraEffectMgr& Slots() { return camera.GetCameraEffects(); }

    eRendererConfig* config = nullptr;
    eMaterialType* type = nullptr;
    eMaterialTemplate* tmpl = nullptr;
    eMaterial* materials[2] = {};
    eCameraEffect* effects[2] = {};
    eRenderer* renderer = nullptr;
    std::optional<eDrawContext> context;
    eCamera camera{0};
};

// --- Slots ---------------------------------------------------------------------------------------

TEST_F(eCameraEffectTest, SlotsOutsideZeroToSevenChangeNothing) {
    // 8 is the first number past the end and -1 the last before the start. The fade time of 0
    // would set a weight of 1 at once, so a write to a wrong slot would show in the loop below.
    for (int slot : {8, -1, 1000}) Slots().EnableEffect(slot, true, 0, cHandleT<eCameraEffect>(effects[0]));
    for (int i = 0; i < eCameraEffectMgr::kNumSlots; ++i) {
        const eCameraEffectMgrEntry& e = Slots().GetEntry(i);
        EXPECT_FALSE(e.active) << i;
        EXPECT_EQ(e.weight, 0.0f) << i;
        EXPECT_EQ(e.effect.Get(), nullptr) << i;
    }
}

TEST_F(eCameraEffectTest, FadesMoveByTheStepOverTheFadeTime) {
    const cHandleT<eCameraEffect> effect(effects[0]);
    // A one second fade gains a quarter for each quarter second step, so two steps reach 0.5. The
    // slot is active from the start, while its weight is still 0.
    Slots().EnableEffect(3, true, kSecond, effect);
    // A reference into the camera's slot, not a copy, so the checks further down see later updates
    // without fetching it again.
    const eCameraEffectMgrEntry& e = Slots().GetEntry(3);
    EXPECT_TRUE(e.active);
    EXPECT_EQ(e.weight, 0.0f);
    Slots().Update(kSecond / 4);
    Slots().Update(kSecond / 4);
    EXPECT_FLOAT_EQ(e.weight, 0.5f);
    EXPECT_EQ(e.direction, 1.0f);

    // Turning the slot off only reverses the direction. The weight runs down from the 0.5 it had
    // reached, and the empty handle passed here does not replace the stored effect.
    Slots().EnableEffect(3, false, kSecond, cHandleT<eCameraEffect>());
    EXPECT_EQ(e.direction, -1.0f);
    // From 0.5 the first quarter step leaves 0.25 and the second 0, where the slot goes inactive.
    // The last two steps show that the weight stays at 0 and does not turn negative.
    const float expected[4] = {0.25f, 0.0f, 0.0f, 0.0f};
    const bool stillActive[4] = {true, false, false, false};
    for (int i = 0; i < 4; ++i) {
        Slots().Update(kSecond / 4);
        EXPECT_FLOAT_EQ(e.weight, expected[i]) << i;
        EXPECT_EQ(e.active, stillActive[i]) << i;
    }
    // Disabling keeps the effect for a later enable.
    EXPECT_EQ(e.effect.Get(), effects[0]);
}

TEST_F(eCameraEffectTest, ReenablingTheSameEffectGoesOnFromTheWeightAnotherStartsAgain) {
    // Half a second up gives 0.5 and a quarter second down leaves 0.25, a weight in the middle of
    // a fade for the two enables that follow.
    Slots().EnableEffect(0, true, kSecond, cHandleT<eCameraEffect>(effects[0]));
    Slots().Update(kSecond / 2);
    Slots().EnableEffect(0, false, kSecond, cHandleT<eCameraEffect>());
    Slots().Update(kSecond / 4);
    const eCameraEffectMgrEntry& e = Slots().GetEntry(0);
    ASSERT_FLOAT_EQ(e.weight, 0.25f);

    // The same effect is already partly on screen, so starting again from 0 would make it jump. It
    // goes on from 0.25, and one quarter step brings it to 0.5.
    Slots().EnableEffect(0, true, kSecond, cHandleT<eCameraEffect>(effects[0]));
    EXPECT_FLOAT_EQ(e.weight, 0.25f);
    Slots().Update(kSecond / 4);
    EXPECT_FLOAT_EQ(e.weight, 0.5f);

    // The weight reached so far belonged to the other effect, so the new one fades in from 0.
    Slots().EnableEffect(0, true, kSecond, cHandleT<eCameraEffect>(effects[1]));
    EXPECT_EQ(e.weight, 0.0f);
    EXPECT_EQ(e.effect.Get(), effects[1]);
    // A fade in stops at full strength and stays shown.
    for (int i = 0; i < 6; ++i) Slots().Update(kSecond / 4);
    // Six quarter steps add up to 1.5, so an exact 1 shows that the weight is held at the top.
    EXPECT_EQ(e.weight, 1.0f);
    EXPECT_TRUE(e.active);
}

TEST_F(eCameraEffectTest, AFadeTimeOfZeroIsImmediateAndLeftAloneByUpdate) {
    Slots().EnableEffect(5, true, 0, cHandleT<eCameraEffect>(effects[0]));
    const eCameraEffectMgrEntry& e = Slots().GetEntry(5);
    EXPECT_EQ(e.weight, 1.0f);
    // Update moves the weight by the step over the fade time, which has no value for a fade time
    // of 0. Such a slot has to be passed over with its weight kept at 1.
    Slots().Update(kSecond);
    EXPECT_EQ(e.weight, 1.0f);
    EXPECT_TRUE(e.active);
    Slots().EnableEffect(5, false, 0, cHandleT<eCameraEffect>());
    EXPECT_EQ(e.weight, 0.0f);
    EXPECT_FALSE(e.active);

    // Reset hides every slot and keeps the rest.
    Slots().EnableEffect(6, true, 0, cHandleT<eCameraEffect>(effects[1]));
    camera.Reset(0);
    EXPECT_FALSE(Slots().GetEntry(6).active);
    EXPECT_EQ(Slots().GetEntry(6).weight, 1.0f);
    EXPECT_EQ(Slots().GetEntry(6).effect.Get(), effects[1]);
}

// --- Culling -------------------------------------------------------------------------------------

TEST_F(eCameraEffectTest, CullQueuesOnlyWithTheRenderFlagAndTheScreenCullType) {
    Slots().EnableEffect(1, true, 0, cHandleT<eCameraEffect>(effects[1]));
    // The cull type is tested as a bit: 3 contains bit 1 and queues, while 2 does not. The last
    // case sets each render flag except 0x800 and a wide cull type, so no other flag can stand in
    // for the missing one. One info is expected at most, as the enabled effect has one layer.
    struct Case {
        unsigned int renderFlags;
        unsigned int cullType;
        size_t infos;
    } cases[] = {{0x800, 1, 1}, {0x800, 3, 1}, {0, 1, 0}, {0x800, 2, 0}, {~0x800u, 0xFF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.renderFlags << " " << c.cullType);
        View();
        context->SetRenderFlags(c.renderFlags);
        camera.SetCullType(c.cullType);
        Slots().Cull(*context, camera, 1);
        EXPECT_EQ(Queued().size(), c.infos);
    }
}

TEST_F(eCameraEffectTest, InfosFollowSlotAndLayerOrderWithTheSlotWeight) {
    // Slot 2 is enabled before both updates and reaches 0.25 + 0.5 = 0.75. Slot 4 joins after the
    // first and reaches 0.5, so each info's opacity shows which slot it came from.
    Slots().EnableEffect(2, true, kSecond, cHandleT<eCameraEffect>(effects[1]));
    Slots().Update(kSecond / 4);
    Slots().EnableEffect(4, true, kSecond, cHandleT<eCameraEffect>(effects[0]));
    Slots().Update(kSecond / 2);
    // An active slot whose effect is gone, and an inactive one, queue nothing.
    eCameraEffect* gone = Effect(22, {materials[0]});
    Slots().EnableEffect(0, true, 0, cHandleT<eCameraEffect>(gone));
    // Slot 0 stays active at full weight, but its handle no longer resolves. Culling has to look
    // the effect up and skip the slot when nothing is found.
    delete gone;
    // Slot 7 keeps its effect after being turned off, so only the active flag holds it back.
    Slots().EnableEffect(7, true, 0, cHandleT<eCameraEffect>(effects[0]));
    Slots().EnableEffect(7, false, 0, cHandleT<eCameraEffect>());
    // A layer whose material does not resolve is skipped.
    eCameraEffectLayer* empty = static_cast<eCameraEffectLayer*>(
        eCameraEffectLayer::New(cMemPool::GetPoolFromPtr(effects[0]), effects[0]));
    // This gives the effect in slot 4 a third layer, yet it still adds only two infos.
    effects[0]->AddLayer(empty);

    View();
    Slots().AddDrawInfos(*context, camera);
    const std::vector<const eDrawContext::eInfo*> infos = Queued();
    ASSERT_EQ(infos.size(), 3u);
    // Slot 2 comes first with its single layer, then slot 4 with its two layers in order.
    const struct {
        const eMaterial* material;
        const eCameraEffect* effect;
        float opacity;
    } expected[3] = {{materials[1], effects[1], 0.75f}, {materials[0], effects[0], 0.5f},
                     {materials[1], effects[0], 0.5f}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(infos[i]->material, expected[i].material);
        // Both infos of one effect point at the same geom, the effect's own, and differ in their
        // material.
        EXPECT_EQ(infos[i]->geom, &expected[i].effect->GetGeom());
        EXPECT_FLOAT_EQ(infos[i]->opacity, expected[i].opacity);
        EXPECT_EQ(infos[i]->clipMask, 127);
        EXPECT_EQ(infos[i]->vertexFormat, 0);
        EXPECT_EQ(infos[i]->vertexType, 0);
        EXPECT_EQ(infos[i]->index, 0u);
        EXPECT_EQ(infos[i]->distance, 0.0f);
    }
}

TEST_F(eCameraEffectTest, TheWorldsNonPlacedCullQueuesTheCamerasEffects) {
    Slots().EnableEffect(0, true, 0, cHandleT<eCameraEffect>(effects[0]));
    eWorld world;
    // Type 1 lets both layers of the effect through. 0x80 lacks that bit, so the world's cull must
    // leave the group empty even with the render flag set.
    for (unsigned int cullType : {1u, 0x80u}) {
        SCOPED_TRACE(cullType);
        View();
        context->SetRenderFlags(eDrawContext::kRenderCameraEffects);
        camera.SetCullType(cullType);
        world.CullNonPlaced(*context, camera, 1, camera.GetViewport(), camera.GetWorldFrustum());
        EXPECT_EQ(Queued().size(), cullType == 1 ? 2u : 0u);
    }
}

// --- Streams -------------------------------------------------------------------------------------

TEST_F(eCameraEffectTest, SlotsTravelInABitStreamWithFixedPointWeights) {
    Slots().EnableEffect(1, true, 2 * kSecond, cHandleT<eCameraEffect>(effects[1]));
    // Set directly to a value the stream cannot hold exactly: 0.3 x 1024 = 307.2 is stored as 307
    // and comes back as 307/1024, about 0.2998.
    Slots().GetEntry(1).weight = 0.3f;
    Slots().EnableEffect(6, false, 300, cHandleT<eCameraEffect>());
    unsigned char buffer[256] = {};
    cOutStream out(buffer, sizeof buffer, false);
    // The reader below is given the same setting. The two must agree, because the precision
    // decides how wide the fields are.
    out.SetFullPrecision(false);
    Slots().Write(out);
    ASSERT_FALSE(out.IsOverflow());
    // Per slot: 1 + 12 + 12 bits, the fade time and the key each a flag bit and 32
    // bits unless 0 (two bits).
    const int zeroSlot = 1 + 24 + 2 + 2;
    // Six untouched slots take 29 bits each, 174 in all. Slot 1 has both a fade time and an effect
    // and takes 91. Slot 6 has a fade time but no effect and takes 60. The total is 325 bits.
    EXPECT_EQ(out.GetCurrentOffset(), 6 * zeroSlot + (1 + 24 + 33 + 33) + (1 + 24 + 33 + 2));

    eCameraEffectMgr read;
    // The reader gets only the bytes written, so reading one field too many would show as an
    // underflow.
    cInStream in(buffer, out.NumBytesWritten());
    in.SetFullPrecision(false);
    read.Read(in);
    EXPECT_FALSE(in.IsUnderflow());
    const eCameraEffectMgrEntry& a = read.GetEntry(1);
    EXPECT_TRUE(a.active);
    EXPECT_EQ(a.weight, 307.0f / 1024.0f);
    EXPECT_EQ(a.direction, 1.0f);
    EXPECT_EQ(static_cast<int>(a.fadeTime), 2 * kSecond);
    // The key is looked up on reading and gives the effect object already in memory, not a new
    // one.
    EXPECT_EQ(a.effect.Get(), effects[1]);
    const eCameraEffectMgrEntry& b = read.GetEntry(6);
    EXPECT_FALSE(b.active);
    EXPECT_EQ(b.direction, -1.0f);
    EXPECT_EQ(static_cast<int>(b.fadeTime), 300);
    EXPECT_EQ(b.effect.Get(), nullptr);
}

TEST_F(eCameraEffectTest, CutAndFlippedStreamsReadSafely) {
    Slots().EnableEffect(1, true, kSecond, cHandleT<eCameraEffect>(effects[1]));
    Slots().EnableEffect(2, false, kSecond, cHandleT<eCameraEffect>());
    for (bool full : {false, true}) {
        unsigned char buffer[512] = {};
        cOutStream out(buffer, sizeof buffer, false);
        out.SetFullPrecision(full);
        Slots().Write(out);
        const int size = out.NumBytesWritten();
        // Each length short of the full one is tried, down to no bytes. Losing even the last byte
        // must be reported as an underflow.
        for (int cut = 0; cut < size; ++cut) {
            eCameraEffectMgr read;
            cInStream in(buffer, cut);
            in.SetFullPrecision(full);
            read.Read(in);
            EXPECT_TRUE(in.IsUnderflow()) << cut;
        }
        for (int bit = 0; bit < size * 8; ++bit) {
            unsigned char bad[512];
            // Each flip starts from a fresh copy, so exactly one bit differs from the good stream.
            std::copy(buffer, buffer + size, bad);
            bad[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
            eCameraEffectMgr read;
            cInStream in(bad, size);
            in.SetFullPrecision(full);
            read.Read(in);
            // Whatever came in can be faded and drawn.
            for (int i = 0; i < eCameraEffectMgr::kNumSlots; ++i) {
                const float w = read.GetEntry(i).weight;
                // A field of 12 bits in steps of 1/1024 spans four units, so a flipped bit can
                // bring in a weight far outside 0 to 1 that the reader must bring back. A NaN
                // would fail both comparisons.
                EXPECT_TRUE(w >= 0.0f && w <= 1.0f) << bit << " " << i;
            }
            // The fade time and direction may be odd after a flip. Nothing is checked here beyond
            // Update getting through them.
            read.Update(kSecond / 4);
        }
    }
}

// --- Files ---------------------------------------------------------------------------------------

TEST_F(eCameraEffectTest, AnEffectFileReadsItsLayersAndHiddenFlag) {
    render::CameraEffectDesc d;
    // The third reference is empty. Its layer is still kept, so the count is 3 and the last
    // material is null.
    d.layers = {R(render::kMaterialTypeId, 10), R(render::kMaterialTypeId, 11), {}};
    d.hidden = true;
    Write(eCameraEffect::Type(), render::kCameraEffectTypeId, 30,
          [&](DataFileWriter& w) { render::WriteCameraEffect(w, d); });
    const eCameraEffect* e = Load<eCameraEffect>(30);
    ASSERT_TRUE(Loaded(e));
    EXPECT_TRUE(e->IsHidden());
    ASSERT_EQ(e->GetNumLayers(), 3);
    EXPECT_EQ(e->GetLayer(0)->m_material.Get(), materials[0]);
    EXPECT_EQ(e->GetLayer(1)->m_material.Get(), materials[1]);
    EXPECT_EQ(e->GetLayer(2)->m_material.Get(), nullptr);
    EXPECT_EQ(e->GetGeom().GetOwner(), e);

    // A copy owns layers of its own.
    eCameraEffect* copy = static_cast<eCameraEffect*>(e->Copy(cMemPool::GetPoolFromPtr(e), nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsHidden());
    ASSERT_EQ(copy->GetNumLayers(), 3);
    // The copy's layers are new objects, while the materials they name are shared with the source.
    EXPECT_NE(copy->GetLayer(1), e->GetLayer(1));
    EXPECT_EQ(copy->GetLayer(1)->m_material.Get(), materials[1]);
    // The geom points back at the effect that contains it. A plain copy of that pointer would
    // leave it naming the source.
    EXPECT_EQ(copy->GetGeom().GetOwner(), copy);
    delete copy;
}

TEST_F(eCameraEffectTest, OtherVersionsAndDamagedEffectFilesFail) {
    for (uint32_t version : {4u, 6u}) {
        const uint32_t n = 40 + version;
        Write(eCameraEffect::Type(), render::kCameraEffectTypeId, n, [&](DataFileWriter& w) {
            // Versions 4 and 6 lie on either side of the 5 written further down. The rest is a
            // complete effect without layers, so the version is what makes the load fail. Each
            // version gets its own number, 44 and 46, and so its own object.
            w.Begin(version);
            fixture::WriteObjectBlock(w, "Effect");
            w.S32(0).U8(0).End();
        });
        const eCameraEffect* e = Load<eCameraEffect>(n);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->DidLoadFail()) << version;
    }
    // A layer of another version reads nothing (the array does not fail its owner).
    Write(eCameraEffect::Type(), render::kCameraEffectTypeId, 50, [&](DataFileWriter& w) {
        w.Begin(5);
        fixture::WriteObjectBlock(w, "Effect");
        // The effect itself is version 5, and its one layer is a version 3 object with no data.
        // The effect's own last byte follows the layer, so reading must carry on after it.
        w.S32(1).Object(render::kCameraEffectLayerTypeId).Begin(3).End().U8(0).End();
    });
    const eCameraEffect* old = Load<eCameraEffect>(50);
    ASSERT_TRUE(Loaded(old));
    // The layer object exists and is counted, but its material was never read.
    ASSERT_EQ(old->GetNumLayers(), 1);
    EXPECT_EQ(old->GetLayer(0)->m_material.Get(), nullptr);
}

// Cut and flipped files, read straight from their bytes.
TEST(eCameraEffectFile, CutAndFlippedFilesReadSafely) {
    render::CameraEffectDesc d;
    // One reference is marked to load at once and the other is not, so both kinds are read.
    d.layers = {{render::kMaterialTypeId, 1, 10, false}, {render::kMaterialTypeId, 1, 11, true}};
    fixture::TextureFiles files;
    const std::vector<uint8_t> good =
        fixture::TextureFiles::Bytes([&](fixture::DataFileWriter& w) { render::WriteCameraEffect(w, d); });
    bool ok = false;
    // The undamaged bytes come first: without a good read, the failures expected below would prove
    // nothing.
    EXPECT_EQ(files.Read<eCameraEffect>(good, &ok)->GetNumLayers(), 2);
    ASSERT_TRUE(ok);
    // Each shorter length is tried except those that lose four bytes or fewer.
    for (size_t size = 0; size + 4 < good.size(); ++size) {
        files.Drop();
        files.Read<eCameraEffect>(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)), &ok);
        EXPECT_FALSE(ok) << size;
    }
    for (size_t at = 0; at < good.size(); ++at) {
        files.Drop();
        std::vector<uint8_t> flipped = good;
        // One bit is flipped in each byte, moving down from the top: 0x80 in byte 0, 0x40 in byte
        // 1, 0x01 in byte 7 and 0x80 again in byte 8. The result is not checked, as a flip may
        // still leave a readable file.
        flipped[at] ^= static_cast<uint8_t>(0x80u >> (at % 8));
        files.Read<eCameraEffect>(flipped, &ok);
    }
}

// --- Drawing -------------------------------------------------------------------------------------

class eCameraEffectDrawTest : public eCameraEffectTest {
protected:
    // Runs after the base setup, which makes the context that the scissor and viewport are set on.
    void SetUp() override {
        eCameraEffectTest::SetUp();
        ASSERT_TRUE(eDisplayList::Initialize());
        GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        for (u32 y = 0; y < 480; ++y)
            for (u32 x = 0; x < 640; ++x) {
                // Mid grey differs from the white layer and from black, so an untouched, a covered
                // and a blended pixel can be told apart. The depth is the largest 24-bit value.
                host::SetGXEfbPixel(x, y, GXColor{128, 128, 128, 255});
                host::SetGXEfbDepth(x, y, 0xFFFFFF);
            }
        const eViewport full(0, 0, 640, 480);
        // The scissor takes in the whole frame, so pixels outside the viewport stay grey because
        // of the quad's own size and not because they were cut off.
        context->SetScissor(&full, true);
        context->SetViewport(&viewport, true);
        mOCS placed = mOCS::Identity();
        // Away from the origin, so a layer drawn through the caller's camera would miss its place,
        // and the view put back afterwards is one that can be recognised.
        placed.position = mVec3(5.0f, 6.0f, 7.0f);
        camera.SetCameraToWorld(placed, false, false);
    }
    void TearDown() override {
        eDisplayList::Uninitialize();
        eCameraEffectTest::TearDown();
    }
    // The layer as the list drawing draws it: its material's state, then the geom.
    void DrawLayer(const eCameraEffect* effect, float opacity) {
        eDrawContext& dc = *context;
        // Only the material and the opacity are filled in; the other fields stay zero. The first
        // material is used whichever effect is drawn.
        eDrawContext::eInfo info{};
        info.material = materials[0];
        info.opacity = opacity;
        const eDrawContext::eState state(dc, camera, materials[0], tmpl, 0, 0, 0, materials[0]->GetPixelFormat(),
                                         nullptr, 0, 0);
        dc.ApplyMaterialState(state);
        effect->GetGeom().Draw(dc, camera, info, state);
    }
    static GXColor Pixel(u32 x, u32 y) { return host::GXEfbPixel(x, y); }

    // Smaller than the frame and off its centre, so a quad sized or placed by the whole screen
    // would be noticed.
    const eViewport viewport{100, 60, 200, 120};
};

TEST_F(eCameraEffectDrawTest, TheLayerQuadSpansTheViewportAroundItsCentre) {
    DrawLayer(effects[0], 1.0f);
    const auto blocks = fixture::ReadListQuads(*eDisplayList::s_pCurDisplayList);
    // The effect has two layers, but one info draws the geom once, which gives one block with one
    // quad.
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].size(), 1u);
    // x -W/2 to W/2 and z -H/2 to H/2 in the plane y = 0; v runs down the picture.
    const float expected[4][4] = {{-100, -60, 0, 1}, {100, -60, 1, 1}, {100, 60, 1, 0}, {-100, 60, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        // The expected columns are x, z, u and v, with half of 200 x 120 giving 100 and 60. The
        // corners run from bottom left to bottom right, top right and top left, so v is 1 for the
        // first two.
        const fixture::RecordedVertex& v = blocks[0][0].v[i];
        EXPECT_FLOAT_EQ(v.x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v.y, 0.0f) << i;
        EXPECT_FLOAT_EQ(v.z, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v.u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v.v, expected[i][3]) << i;
        EXPECT_EQ(v.colour, 0xFFFFFFFFu) << i;
    }
    // The context's camera is the caller's again.
    const mMatrix4& view = eVideoPlatform::s_rstate.view;
    // Drawing the quad needs a flat camera of its own. If that one stayed in place, later draws
    // would go through it, so the view must equal the caller's exactly.
    const mMatrix4& expectedView = camera.GetWorldToCamera();
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(view.row[r].x, expectedView.row[r].x) << r;
        EXPECT_EQ(view.row[r].y, expectedView.row[r].y) << r;
        EXPECT_EQ(view.row[r].z, expectedView.row[r].z) << r;
        EXPECT_EQ(view.row[r].w, expectedView.row[r].w) << r;
    }
}

TEST_F(eCameraEffectDrawTest, TheLayerCoversExactlyTheViewportsPixels) {
    DrawLayer(effects[0], 1.0f);
    // Opaque white over pixels 100..299 across and 60..179 down.
    for (const auto& p : {std::pair{100u, 60u}, {299u, 60u}, {100u, 179u}, {299u, 179u}, {200u, 120u}}) {
        SCOPED_TRACE(::testing::Message() << p.first << "," << p.second);
        const GXColor c = Pixel(p.first, p.second);
        EXPECT_EQ(c.r, 255);
        EXPECT_EQ(c.g, 255);
        EXPECT_EQ(c.b, 255);
    }
    // One pixel beyond each of the four edges, then two corners of the frame. A quad shifted or
    // resized by a pixel fails here or in the list above.
    for (const auto& p : {std::pair{99u, 100u}, {300u, 100u}, {150u, 59u}, {150u, 180u}, {0u, 0u}, {639u, 479u}}) {
        SCOPED_TRACE(::testing::Message() << p.first << "," << p.second);
        const GXColor c = Pixel(p.first, p.second);
        EXPECT_EQ(c.r, 128);
        EXPECT_EQ(c.g, 128);
        EXPECT_EQ(c.b, 128);
    }
}

TEST_F(eCameraEffectDrawTest, TheWeightBlendsTheLayerOverThePicture) {
    DrawLayer(effects[0], 0.5f);
    // Alpha 128 of 255: 255 x 128/255 + 128 x 127/255 = 191.75.
    const GXColor c = Pixel(200, 120);
    // The tolerance allows for the rounding of the alpha: 127 in place of 128 would give 191.25.
    EXPECT_NEAR(c.r, 192, 1);
    EXPECT_NEAR(c.g, 192, 1);
    EXPECT_NEAR(c.b, 192, 1);
}

TEST_F(eCameraEffectDrawTest, AHiddenEffectDrawsNothing) {
    effects[0]->SetHidden(true);
    // Still queued...
    Slots().EnableEffect(0, true, 0, cHandleT<eCameraEffect>(effects[0]));
    View();
    Slots().AddDrawInfos(*context, camera);
    // Hiding does not touch the culling, so both layers are still counted.
    EXPECT_EQ(Queued().size(), 2u);
    // ...but its geom draws nothing.
    context->SetViewport(&viewport, true);
    DrawLayer(effects[0], 1.0f);
    // The list holds no quad at all, so the layer was left out and not merely drawn invisibly.
    EXPECT_TRUE(fixture::ReadListQuads(*eDisplayList::s_pCurDisplayList).empty());
    const GXColor c = Pixel(200, 120);
    EXPECT_EQ(c.r, 128);
}

}  // namespace
