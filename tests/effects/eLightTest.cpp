// The light geom: colour and intensity animation with cross-fades, activation
// fades, when a light settles and leaves the update list, the draw-state copy, its
// blocks, its shadow targets and its bit-stream form.
#include "effects/eLight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/cRandom.h"
#include "core/cStream.h"
#include "math/mMath.h"
#include "tests/effects/EffectColours.h"
#include "tests/effects/LightFixture.h"

namespace {

using fixture::DataFileWriter;

using fixture::kBlack;
using fixture::kBlue;
using fixture::kRed;
using fixture::kWhite;

// Fade times are given in ticks, 600 to the second, so two seconds is 1200.
cTimeValue Seconds(float s) { return cTimeValue::FromSeconds(s); }

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class eLightTest : public fixture::LightTest {};

TEST_F(eLightTest, AColourWithoutFadeJumpsAtTheNextUpdate) {
    eOmniLight* light = NewOmni();
    EXPECT_FALSE(light->NeedsUpdate()) << "a constant light settles in its first update";
    // The last argument is the fade time. Zero means no cross-fade, but the new colour is still
    // applied by the update and not by this call.
    light->SetColor(kRed, nullptr, 1.0f, false, cTimeValue(0));
    EXPECT_EQ(light->GetColor(), kWhite) << "nothing moves before the update";
    EXPECT_TRUE(light->NeedsUpdate()) << "a settled light is dirtied by the change";
    Step(light);
    EXPECT_EQ(light->GetColor(), kRed);
    EXPECT_FALSE(light->NeedsUpdate()) << "constant, level 1: off the list after one update";
    delete light;
}

TEST_F(eLightTest, WhiteToBlackOverTwoSecondsIsHalfWayAfterOne) {
    eOmniLight* light = NewOmni();
    light->SetColor(kBlack, nullptr, 1.0f, false, Seconds(2.0f));
    // The new colour sits in state 0 and the old one in state 1; the progress runs from 0 to 1
    // between them.
    EXPECT_EQ(light->GetColorFadeProgress(), 0.0f);
    EXPECT_EQ(light->GetColorState(1).color, kWhite) << "what was shown fades out";
    Step(light, 30);  // 600 ticks
    // The middle of 255 and 0 is 127.5, so a tolerance of 1 accepts 127 as well as 128.
    for (unsigned char c : {light->GetColor().r, light->GetColor().g, light->GetColor().b})
        EXPECT_NEAR(c, 127.5, 1.0);
    EXPECT_EQ(light->GetColor().a, 255);
    int updates = 30;
    // The limit of 100 keeps a light that never settles from hanging the test; the bounds below
    // then fail.
    while (light->NeedsUpdate() && updates < 100) {
        EXPECT_LT(light->GetColorFadeProgress(), 1.0f) << "still fading, still on the list";
        Step(light);
        ++updates;
    }
    // 60 steps of 1/60 each; summing them in floats may leave one more.
    EXPECT_GE(updates, 60);
    EXPECT_LE(updates, 61);
    EXPECT_EQ(light->GetColorFadeProgress(), 1.0f);
    EXPECT_EQ(light->GetColor(), kBlack);
    delete light;
}

TEST_F(eLightTest, IntensityFadesLinearlyToItsCurve) {
    eOmniLight* light = NewOmni();
    // A straight line with value 2x, which makes the expected numbers easy to follow.
    eDataGraphObject* ramp = DataCurve(10, {{0, 0}, {4, 8}});
    // From 1.0 shown to the curve (scale 0.5, speed 2) over 1 s: after 0.5 s the
    // curve is at x = 1 (value 2, scaled 1), the fade half-way: 1 + 0.5 (1 - 1) = 1.
    light->SetIntensity(0.0f, ramp, 2.0f, 0.5f, false, Seconds(1.0f));
    Step(light, 15);
    EXPECT_NEAR(light->GetIntensity(), 1.0f, 1e-5f);
    // One second at speed 2 gives x = 2. The fade ends here, but the curve has not, and that alone
    // keeps the light on the update list.
    Step(light, 15);  // x = 2, value 4 scaled 2; the fade is done
    EXPECT_NEAR(light->GetIntensity(), 2.0f, 1e-5f);
    EXPECT_TRUE(light->NeedsUpdate()) << "the curve runs on";
    // Two seconds at speed 2 reach the curve's last point, where 8 scaled by 0.5 gives 4. With
    // both the fade and the curve finished, the light settles.
    Step(light, 30);  // x = 4: the end
    EXPECT_FALSE(light->NeedsUpdate());
    EXPECT_NEAR(light->GetIntensity(), 4.0f, 1e-5f);
    delete light;
}

TEST_F(eLightTest, AColourCurveTruncatesEachChannel) {
    eOmniLight* light = NewOmni();
    // There is no fade, so only the curve moves the colour. It runs at speed 1, which puts it at x
    // = 1 of 2 after one second.
    light->SetColor(kWhite, ColorCurve(10, {{0, kRed}, {2, kBlue}}), 1.0f, false, cTimeValue(0));
    Step(light, 30);  // 1 s: the middle of the segment
    EXPECT_EQ(light->GetColor(), eColor(255, 127, 0, 127)) << "255 / 2 = 127.5 truncates to 127 both ways";
    delete light;
}

TEST_F(eLightTest, ALoopingCurveKeepsTheLightOnTheList) {
    eOmniLight* light = NewOmni();
    eDataGraphObject* pulse = DataCurve(10, {{0, 1}, {1, 2}});
    pulse->GetDataGraph().SetLooping(true);
    light->SetIntensity(1.0f, pulse, 1.0f, 1.0f, false, cTimeValue(0));
    // 200 steps of 20 ticks are over six seconds, so the one-second curve passes its end several
    // times, where a curve that does not loop would let the light settle.
    for (int i = 0; i < 200; ++i) {
        Step(light);
        ASSERT_TRUE(light->NeedsUpdate()) << i;
    }
    delete light;
}

TEST_F(eLightTest, ActivationFadesAndSettles) {
    eOmniLight* light = NewOmni();
    // Never activated: rate 0, level 1, settled.
    EXPECT_EQ(light->GetActivationRate(), 0.0f);
    EXPECT_EQ(light->GetActivationLevel(), 1.0f);
    EXPECT_FALSE(light->NeedsUpdate());

    // Sets an intensity other than 1, so that the intensity and the activation level can be told
    // apart in the drawn value.
    light->SetIntensity(2.0f, nullptr, 1.0f, 1.0f, false, cTimeValue(0));
    light->Activate(false, Seconds(1.0f));
    // 15 steps are 300 ticks, half of the one-second fade, so the level is 0.5 and the drawn
    // intensity 2 x 0.5 = 1.
    Step(light, 15);
    EXPECT_NEAR(light->GetActivationLevel(), 0.5f, 1e-5f);
    // GetDrawIntensity answers from the draw state, which follows the update state only at this
    // copy.
    light->CopyUpdateToDrawState();
    EXPECT_NEAR(light->GetDrawIntensity(), 1.0f, 1e-5f);
    // One step more than the 15 still needed, to allow for rounding in the summed level. The level
    // must then be exactly 0, not below it.
    Step(light, 16);
    EXPECT_EQ(light->GetActivationLevel(), 0.0f);
    EXPECT_FALSE(light->NeedsUpdate());
    light->CopyUpdateToDrawState();
    // The activation level scales only what is drawn; the light's own intensity stays at 2.
    EXPECT_EQ(light->GetIntensity(), 2.0f);
    EXPECT_EQ(light->GetDrawIntensity(), 0.0f) << "faded out draws with nothing";

    // A switch-on without a fade acts in the call itself, before any update, unlike a change of
    // colour.
    light->Activate(true, cTimeValue(0));
    EXPECT_EQ(light->GetActivationLevel(), 1.0f);
    EXPECT_EQ(light->GetActivationRate(), 1.0f);
    Step(light);
    EXPECT_FALSE(light->NeedsUpdate());
    EXPECT_EQ(light->GetActivationLevel(), 1.0f);
    delete light;
}

TEST_F(eLightTest, NegativeFadeTimesActAsNone) {
    eOmniLight* light = NewOmni();
    // Minus one second for the colour and a single negative tick for the intensity: both must land
    // in the next update, just as a fade time of zero does.
    light->SetColor(kBlue, nullptr, 1.0f, false, cTimeValue(-600));
    light->SetIntensity(3.0f, nullptr, 1.0f, 1.0f, false, cTimeValue(-1));
    Step(light);
    EXPECT_EQ(light->GetColor(), kBlue);
    EXPECT_EQ(light->GetIntensity(), 3.0f);
    EXPECT_FALSE(light->NeedsUpdate());

    light->Activate(true, cTimeValue(-600));
    EXPECT_EQ(light->GetActivationLevel(), 1.0f) << "a switch-on with a negative fade is on at once";
    Step(light);
    EXPECT_EQ(light->GetActivationLevel(), 1.0f);
    EXPECT_FALSE(light->NeedsUpdate());
    // The switch-off is checked after a step, whereas the switch-on above already holds right
    // after the call.
    light->Activate(false, cTimeValue(-600));
    Step(light);
    EXPECT_EQ(light->GetActivationLevel(), 0.0f);
    EXPECT_FALSE(light->NeedsUpdate());
    delete light;
}

TEST_F(eLightTest, RandomStartsAreDrawnApartIntensityFirst) {
    eOmniLight* light = NewOmni();
    // The curves are flat but 3 and 5 long; the different lengths show which draw was scaled by
    // which curve.
    eDataGraphObject* intensity = DataCurve(10, {{0, 1}, {3, 1}});
    eColorGraphObject* colour = ColorCurve(11, {{0, kRed}, {5, kRed}});
    unsigned int seed = 0, counter = 0;
    // Saves the generator's state, draws the two numbers the light is going to draw, and puts the
    // state back, so that SetProperties gets the same pair. Any other draw between the restore and
    // SetProperties would break the comparison.
    cGetRandomSeed(&seed, &counter);
    const float first = mRand(), second = mRand();
    cSetRandomSeed(seed, counter);
    light->SetProperties(eLightProperties(eLightTypeTemplate::kLightTypeDefault, kWhite, 1, 4, 0.05f, 1, 4, 0.05f,
                                          0.5f, 0.5f, 90, 1, 1, false, true, eLightTypeTemplate::kBlendModeFirstLayer,
                                          nullptr, intensity, colour));
    // The start time is the draw times the curve's length, and the intensity takes the first draw.
    // Both sides are compared as whole ticks.
    EXPECT_EQ(static_cast<int>(light->GetIntensityState(0).time), static_cast<int>(Seconds(first * 3.0f)));
    EXPECT_EQ(static_cast<int>(light->GetColorState(0).time), static_cast<int>(Seconds(second * 5.0f)));
    delete light;
}

TEST_F(eLightTest, MovingInvalidatesTheShadowsAtTheNextCopy) {
    eOmniLight* light = NewOmni();
    eRenderTargetCacheHandle* h = light->GetShadowTarget(2);
    ASSERT_TRUE(eRenderTargetCache::Allocate(h, eRenderSurface::kSurfaceType2D, 64, 64, 0,
                                             eRenderSurface::kFormatNone, eRenderSurface::kFormatNone));
    // The light keeps the map's size beside the target, and releasing the target must also bring
    // it back to 0.
    light->SetShadowMapSize(2, 64);
    // This first copy is made before the transform is asked for, so that the next one has only the
    // move below to react to.
    light->CopyUpdateToDrawState();
    light->GetLocalToWorld();  // the transform is brought up to date: that counts as a move
    light->CopyUpdateToDrawState();
    EXPECT_FALSE(eRenderTargetCache::IsValid(h));
    EXPECT_EQ(light->GetShadowMapSize(2), 0);

    ASSERT_TRUE(eRenderTargetCache::Allocate(h, eRenderSurface::kSurfaceType2D, 64, 64, 0,
                                             eRenderSurface::kFormatNone, eRenderSurface::kFormatNone));
    // Only marks the shadows as out of date; the target itself is given up by the next copy, which
    // also clears the mark.
    light->Invalidate();
    EXPECT_TRUE(eRenderTargetCache::IsValid(h)) << "released at the copy, not before";
    light->CopyUpdateToDrawState();
    EXPECT_FALSE(eRenderTargetCache::IsValid(h));
    EXPECT_FALSE(light->IsInvalidationPending());
    delete light;
    // Deleting the light must leave no entry of its targets in the cache's list.
    EXPECT_EQ(eRenderTargetCache::s_pFirstEntry, nullptr);
}

TEST_F(eLightTest, ACopyTakesEveryFieldButNotTheShadowTargets) {
    eOmniLight* a = NewOmni();
    a->SetColor(kBlue, nullptr, 2.0f, false, Seconds(1.0f));
    a->Activate(false, Seconds(2.0f));
    // Three steps leave the colour fade about a tenth done and the level near 0.95, so the copy is
    // compared on values that are neither a start nor an end.
    Step(a, 3);
    ASSERT_TRUE(eRenderTargetCache::Allocate(a->GetShadowTarget(0), eRenderSurface::kSurfaceType2D, 64, 64, 0,
                                             eRenderSurface::kFormatNone, eRenderSurface::kFormatNone));
    eOmniLight* b = static_cast<eOmniLight*>(eOmniLight::New(&pool, nullptr));
    // The copy gets the animation state but no shadow target. If both lights held the same one,
    // deleting the copy would release it under the source.
    b->AssignCopy(a);
    EXPECT_EQ(b->GetColor(), a->GetColor());
    EXPECT_EQ(b->GetColorFadeProgress(), a->GetColorFadeProgress());
    EXPECT_EQ(b->GetActivationLevel(), a->GetActivationLevel());
    EXPECT_EQ(b->GetColorState(0).speed, 2.0f);
    EXPECT_EQ(b->GetChangeCounter(), a->GetChangeCounter());
    EXPECT_FALSE(eRenderTargetCache::IsValid(b->GetShadowTarget(0)));
    EXPECT_TRUE(eRenderTargetCache::IsValid(a->GetShadowTarget(0)));
    delete b;
    EXPECT_TRUE(eRenderTargetCache::IsValid(a->GetShadowTarget(0))) << "the copy's end frees nothing of the source";
    delete a;
    EXPECT_EQ(eRenderTargetCache::s_pFirstEntry, nullptr);
}

TEST_F(eLightTest, BlocksOfVersionsOneAndTwo) {
    // The x column is what the position must read as: 7 only for version 2, which carries a
    // transform, and 0 for the others.
    struct {
        uint32_t lightVersion;
        bool ok;
        float x;
    } cases[] = {{1, true, 0.0f}, {2, true, 7.0f}, {3, false, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lightVersion);
        light::Instance i;
        i.light.lightVersion = c.lightVersion;
        i.light.position[0] = 7.0f;
        // The instance's block holds the record; read the record's blocks alone.
        const auto bytes = light::File([&](DataFileWriter& w) {
            // The omni's own block comes first, the light's block with the version under test
            // inside it, and two empty nested blocks inside that.
            w.Begin(1).Begin(c.lightVersion);
            w.Begin(1).Begin(1).End().End();
            if (c.lightVersion == 2) {
                // Twelve floats: the position (7, 0, 0), then the three rows of an identity
                // rotation.
                for (float f : {7.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}) w.F32(f);
            }
            w.End().End();
        });
        eOmniLight* light = static_cast<eOmniLight*>(eOmniLight::New(&pool, nullptr));
        EXPECT_EQ(ReadInto(light, bytes), c.ok);
        EXPECT_EQ(light->GetLocalToWorld().position.x, c.x);
        delete light;
    }
}

// --- Stream form ---

// A light whose every streamed field holds a value its fixed-point form keeps.
void Animate(eLight* light, eColorGraphObject* colour, eDataGraphObject* intensity) {
    // The colour is set twice so that the light has an outgoing colour as well as a new one. The
    // speeds and scales are multiples of 1/8, which the three fraction bits of the fixed-point
    // form hold exactly.
    light->SetColor(kBlue, nullptr, 2.125f, false, Seconds(1.0f));
    light->SetIntensity(2.25f, intensity, -0.5f, 1.75f, false, Seconds(3.0f));
    light->SetColor(kRed, colour, 1.5f, false, Seconds(2.0f));
    light->Activate(false, Seconds(4.0f));
    // Seven updates of 37 ticks make 259, well short of the 1200, 1800 and 2400 tick fades, so
    // every fade is still under way when the light is streamed.
    for (int i = 0; i < 7; ++i) light->Update(cTimeValue(37), cTimeValue(37));
}

// Writes the light into a 256-byte buffer and trims it to what was used. The CRC is the one the
// stream gathered while writing, not one taken over the finished bytes.
std::vector<uint8_t> Stream(const eLight& light, bool fullPrecision, uint32_t* crc = nullptr) {
    std::vector<uint8_t> bytes(256);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), true);
    out.SetFullPrecision(fullPrecision);
    light.Write(out);
    if (crc) *crc = out.GetCRC();
    bytes.resize(static_cast<size_t>(out.NumBytesWritten()));
    return bytes;
}

// Quantised as the fixed-point form does: to the nearest step.
float Fixed(float v, int fracBits) { return std::round(v * static_cast<float>(1 << fracBits)) / static_cast<float>(1 << fracBits); }

TEST_F(eLightTest, StreamRoundTripRestoresEveryField) {
    eColorGraphObject* colour = ColorCurve(10, {{0, kRed}, {4, kBlue}});
    eDataGraphObject* intensity = DataCurve(11, {{0, 1}, {4, 3}});
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full precision" : "fixed point");
        eOmniLight* a = NewOmni();
        Animate(a, colour, intensity);
        const std::vector<uint8_t> bytes = Stream(*a, full);
        eOmniLight* b = NewOmni();
        // The stream ends exactly where the writer stopped, so reading even one field too many
        // would show as an underflow.
        cInStream in(bytes.data(), static_cast<int>(bytes.size()));
        // Has to match the mode the bytes were written in, because the two forms store the same
        // fields differently.
        in.SetFullPrecision(full);
        b->Read(in);
        EXPECT_FALSE(in.IsUnderflow());
        EXPECT_EQ(b->GetChangeCounter(), a->GetChangeCounter());
        // Full precision must give back the exact float, while the fixed-point form gives the
        // nearest step: a colour progress of 259 / 1200, about 0.2158, becomes 55 / 256 with 8
        // fraction bits.
        auto fixed = [&](float v, int frac) { return full ? v : Fixed(v, frac); };
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const auto &ca = a->GetColorState(i), &cb = b->GetColorState(i);
            EXPECT_EQ(static_cast<int>(cb.time), static_cast<int>(ca.time));
            EXPECT_EQ(cb.speed, fixed(ca.speed, 3));
            EXPECT_EQ(cb.color, ca.color);
            // The curve must come back as the very same object, not as an equal one.
            EXPECT_EQ(cb.curve, ca.curve);
            const auto &ia = a->GetIntensityState(i), &ib = b->GetIntensityState(i);
            EXPECT_EQ(static_cast<int>(ib.time), static_cast<int>(ia.time));
            EXPECT_EQ(ib.speed, fixed(ia.speed, 3));
            EXPECT_EQ(ib.scale, fixed(ia.scale, 3));
            EXPECT_EQ(ib.intensity, fixed(ia.intensity, 8));
            EXPECT_EQ(ib.curve, ia.curve);
        }
        EXPECT_EQ(a->GetIntensityState(0).curve.Get(), intensity);
        EXPECT_EQ(a->GetColorState(0).curve.Get(), colour);
        // 2, 3 and 4 seconds at 600 ticks each: the fade times of the last colour, the intensity
        // and the activation set in Animate.
        EXPECT_EQ(static_cast<int>(b->GetColorFadeTime()), 1200);
        EXPECT_EQ(static_cast<int>(b->GetIntensityFadeTime()), 1800);
        EXPECT_EQ(static_cast<int>(b->GetActivationFadeTime()), 2400);
        EXPECT_EQ(b->GetColorFadeProgress(), fixed(a->GetColorFadeProgress(), 8));
        EXPECT_EQ(b->GetIntensityFadeProgress(), fixed(a->GetIntensityFadeProgress(), 8));
        EXPECT_EQ(b->GetActivationLevel(), fixed(a->GetActivationLevel(), 8));
        // The rate is -1 while a light is being switched off, 1 once it is switched on and 0 if it
        // was never activated.
        EXPECT_EQ(b->GetActivationRate(), -1.0f);
        delete a;
        delete b;
    }
}

TEST_F(eLightTest, TheCrcLeavesOutTimesFadesAndProgress) {
    eColorGraphObject* colour = ColorCurve(10, {{0, kRed}, {4, kBlue}});
    eDataGraphObject* intensity = DataCurve(11, {{0, 1}, {4, 3}});
    eOmniLight* a = NewOmni();
    Animate(a, colour, intensity);
    eOmniLight* b = static_cast<eOmniLight*>(eOmniLight::New(&pool, nullptr));
    b->AssignCopy(a);
    // Only times, fade times, progress, level, rate and activation fade differ.
    for (int i = 0; i < 9; ++i) b->Update(cTimeValue(53), cTimeValue(53));
    // Turns the fade round, so the rate and the activation fade time differ from the source as
    // well.
    b->Activate(true, Seconds(9.0f));
    b->Update(cTimeValue(7), cTimeValue(7));
    ASSERT_NE(b->GetActivationLevel(), a->GetActivationLevel());
    ASSERT_NE(static_cast<int>(b->GetColorState(0).time), static_cast<int>(a->GetColorState(0).time));
    // Neither the updates nor the activation may count as a change; the CRCs are expected to match
    // only while the counters do.
    ASSERT_EQ(b->GetChangeCounter(), a->GetChangeCounter());
    for (bool full : {false, true}) {
        uint32_t crcA = 0, crcB = 0;
        const auto bytesA = Stream(*a, full, &crcA);
        const auto bytesB = Stream(*b, full, &crcB);
        // The differing bytes show that these fields are in the stream, and the equal CRC shows
        // that they are left out of it.
        EXPECT_NE(bytesA, bytesB);
        EXPECT_EQ(crcA, crcB);
    }
    // Another speed is in the CRC.
    eOmniLight* c = static_cast<eOmniLight*>(eOmniLight::New(&pool, nullptr));
    c->AssignCopy(a);
    // This light and the next get the same call on the same copy, apart from a speed of 3 or 1.
    // They are compared with each other and not with the source, since the call changes more than
    // the speed.
    c->SetColor(c->GetColorState(0).color, nullptr, 3.0f, false, cTimeValue(0));
    eOmniLight* d = static_cast<eOmniLight*>(eOmniLight::New(&pool, nullptr));
    d->AssignCopy(a);
    d->SetColor(d->GetColorState(0).color, nullptr, 1.0f, false, cTimeValue(0));
    uint32_t crcC = 0, crcD = 0;
    Stream(*c, false, &crcC);
    Stream(*d, false, &crcD);
    EXPECT_NE(crcC, crcD);
    for (eOmniLight* l : {a, b, c, d}) delete l;
}

TEST_F(eLightTest, ADamagedStreamRestoresNothing) {
    eOmniLight* a = NewOmni();
    Animate(a, nullptr, nullptr);
    const std::vector<uint8_t> good = Stream(*a, true);
    // Answers whether a light is still as new after the read: counter 0, rate 0 and white. A
    // restored stream would show at least the rate of -1 and the red that Animate sets.
    auto unchanged = [&](const std::vector<uint8_t>& bytes) {
        eOmniLight* b = NewOmni();
        cInStream in(bytes.data(), static_cast<int>(bytes.size()));
        b->Read(in);
        const bool same = b->GetChangeCounter() == 0 && b->GetActivationRate() == 0.0f &&
                          b->GetColorState(0).color == kWhite;
        delete b;
        return same;
    };
    // Tries every length from an empty stream to one byte short of the whole.
    for (size_t size = 0; size < good.size(); ++size)
        EXPECT_TRUE(unchanged(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)))) << size;
    // A full-precision stream carries whole floats: a speed no fixed-point form holds
    // is refused.
    eOmniLight* fast = NewOmni();
    fast->SetColor(kRed, nullptr, 1e30f, false, cTimeValue(0));
    EXPECT_TRUE(unchanged(Stream(*fast, true)));
    delete fast;
    delete a;
}

}  // namespace
