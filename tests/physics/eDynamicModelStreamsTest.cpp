// Dynamic models on bit streams: animation controllers whole and reduced, blend-node
// weights whole and reduced, and the reads that a short, corrupt or oversized stream
// must leave without half-read plays.
#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "core/cMemPool.h"
#include "core/cStream.h"
#include "scene/eAnimation.h"
#include "scene/eAnimationBlendNodeConfig.h"
#include "physics/eDynamicModel.h"
#include "tests/physics/ModelFixture.h"

namespace {

using modeltest::ModelTest;

// The states of a controller from the newest to the oldest.
unsigned int KeyOf(const cObject* o) { return cObjectKey(o).GetValue(); }

// The tests pair two models of one template: a plays or sets weights and writes them to a stream,
// b reads that stream, and the two are compared. Because both come from the same template,
// controller numbers and blend-node indices mean the same thing on either side.
class eDynamicModelStreamsTest : public ModelTest {
protected:
    void SetUp() override {
        Mesh(modeltest::Skeleton(2));
        // The last number of an entry decides whether the reduced form carries it: "speed" and
        // "turn" have bit 0x1 and travel, "local" and "private" do not. The nonzero default of
        // "local" lets a test tell an untouched weight from a cleared one.
        config = BlendNodeConfig(1, {{"speed", 0.0f, 0.0f, 1.0f, 0x1},
                                     {"local", 0.25f, 0.0f, 1.0f, 0x0},
                                     {"turn", 0.0f, -180.0f, 180.0f, 0x1}});
        quiet = BlendNodeConfig(2, {{"private", 0.0f, 0.0f, 1.0f, 0x0}});
        for (uint32_t i = 1; i <= 3; ++i) Clip(i, float(i), true);
        fixture::AnimationData blended;
        fixture::BlendNodeData node;
        // Two inputs at 0 and 1 with an entry of the first config give the node something to look
        // up when a play of this animation starts or is read back.
        node.inputs = {{0, 0, 0.0f}, {0, 0, 1.0f}};
        node.config = {modeltest::kBlendNodeConfigType, {modeltest::kBlendNodeConfigType, 1}};
        node.entry = 0x00010002u;  // "turn"
        blended.blendNodes.push_back(node);
        for (uint32_t i = 1; i <= 3; ++i) {
            // Only the third animation has the blend node, so after three plays only the newest
            // state should hold a blend-node index.
            anims.push_back(Animation(i, i, 0, i == 3 ? blended : fixture::AnimationData()));
            anims.back()->SetFlags(cObject::kLoaded);  // what the loader marks: streams name only these
        }
        // The order of the configs here fixes configIndex: config becomes 0 and quiet becomes 1,
        // which is what the calls to Weight rely on.
        tmpl = Template({modeltest::kMeshType, 1}, 1,
                        {{modeltest::kBlendNodeConfigType, 1}, {modeltest::kBlendNodeConfigType, 2}});
        a = Model(tmpl);
        b = Model(tmpl);
    }

    // Three plays on controller 1, each cross-fading from the one before.
    void PlayThree(eDynamicModel* m) {
        // Start positions are 0.1, 0.2 and 0.3, and ten ticks pass after each play, so the states
        // can be told apart. A failing ASSERT returns from this helper alone, which is why tests
        // that index the ring check its size first.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(m->PlayAnimation(1, anims[i], 0.1f * float(i + 1)));
            m->Update(cTimeValue(10), cTimeValue(10));
        }
    }

    // The result of the lookup is dereferenced unchecked, so pass only pairs the template has:
    // config 0 with entries 0 to 2, or config 1 with entry 0.
    const eModelBlendNodeState& Weight(const eDynamicModel* m, int config, int entry) {
        eModelBlendNodeIndex index;
        index.configIndex = static_cast<unsigned char>(config);
        index.entryIndex = static_cast<unsigned char>(entry);
        return *m->GetBlendNodeState(index);
    }

    // Streams are laid over these bytes from the start, so a second cOutStream on the buffer
    // overwrites the first one's data.
    std::vector<unsigned char> buffer = std::vector<unsigned char>(4096);
    eAnimationBlendNodeConfig* config = nullptr;
    eAnimationBlendNodeConfig* quiet = nullptr;
    std::vector<eAnimation*> anims;
    eDynamicModelTemplate* tmpl = nullptr;
    eDynamicModel* a = nullptr;
    eDynamicModel* b = nullptr;
};

// Fixed-point reads of the fields in the order they were written.
float Fixed(cInStream& in, int whole, int fraction) {
    // The start value lies far from what the tests expect, so a read that leaves the variable
    // alone fails the comparison instead of passing by luck.
    float v = -99.0f;
    in.Read(v, whole, fraction, true);
    return v;
}

// The stream is taken apart field by field here, not through ReadAnimationState, so a mistake made
// alike in the writer and the reader would still show. WriteStates below repeats this layout by
// hand and has to change with it.
TEST_F(eDynamicModelStreamsTest, FullFormWritesStatesNewestFirstAfterOneBits) {
    PlayThree(a);
    const eModelAnimationController& c = a->GetAnimationController(1);
    const std::vector<const eModelAnimationState*> ring = modeltest::Ring(c);
    ASSERT_EQ(ring.size(), 3u);
    cOutStream out(buffer.data(), int(buffer.size()), false);
    // Precision is a setting of the stream object and is not read from the data, so writer and
    // reader must be given the same value or the field widths differ.
    out.SetFullPrecision(false);
    a->WriteAnimationState(1, out, true);

    cInStream in(buffer.data(), out.NumBytesWritten());
    in.SetFullPrecision(false);
    // The tolerances are half a step of the format: 2.8 has steps of 1/256, so rounding is off by
    // at most 1/512; 2.14 gives 1/32768, and the 2.16 rate below 1/131072. The header takes 10 +
    // 16 + 8 = 34 bits.
    EXPECT_NEAR(Fixed(in, 2, 8), c.weight, 1.0f / 512);
    EXPECT_NEAR(Fixed(in, 2, 14), c.rate, 1.0f / 32768);
    unsigned char counter = 0;
    in.Read(counter, 8, false);
    EXPECT_EQ(counter, 3);
    for (int i = 0; i < 3; ++i) {
        const eModelAnimationState* s = ring[i];
        bool more = false;
        in.Read(more);
        ASSERT_TRUE(more) << i;
        unsigned int key = 0;
        in.Read(key, 32, true);
        // The ring starts at the newest state, so i = 0 has to name anims[2] and i = 2 the first
        // play, anims[0].
        EXPECT_EQ(key, KeyOf(anims[2 - i])) << i;
        EXPECT_NEAR(Fixed(in, 2, 8), s->weight, 1.0f / 512) << i;
        EXPECT_NEAR(Fixed(in, 2, 16), s->rate, 1.0f / 131072) << i;
        float position = -1.0f;
        in.Read(position, true);
        // The position is compared exactly because the full form keeps it as a whole float even
        // with full precision off.
        EXPECT_EQ(position, s->position) << i;
        short ticks = 0;
        in.Read(ticks, 16, false);
        EXPECT_EQ(ticks, int(s->stateTime)) << i;
        unsigned char flags = 0;
        in.Read(flags, 8, false);
        EXPECT_EQ(flags, s->flags) << i;
    }
    bool more = true;
    in.Read(more);
    EXPECT_FALSE(more);
    // Offsets count bits while NumBytesWritten rounds up to bytes, so equal offsets prove that the
    // last record ended where the writer stopped, not merely in the same byte.
    EXPECT_EQ(in.GetCurrentOffset(), out.GetCurrentOffset());
    EXPECT_FALSE(in.IsUnderflow());
}

TEST_F(eDynamicModelStreamsTest, FullFormReadsBackInRingOrder) {
    PlayThree(a);
    ASSERT_TRUE(b->PlayAnimation(1, anims[1], 0.9f));  // replaced by the read
    cOutStream out(buffer.data(), int(buffer.size()), false);
    out.SetFullPrecision(false);
    a->WriteAnimationState(1, out, true);
    cInStream in(buffer.data(), out.NumBytesWritten());
    in.SetFullPrecision(false);
    // A zero-tick update comes first so that the kUpdateNodes bit checked after the read is the
    // read's doing and not left from the play above.
    b->Update(cTimeValue(0), cTimeValue(0));
    b->ReadAnimationState(1, in, true);
    EXPECT_FALSE(in.IsUnderflow());
    EXPECT_NE(b->GetUpdateFlags() & eDynamicModel::kUpdateNodes, 0u);

    const eModelAnimationController& ca = a->GetAnimationController(1);
    const eModelAnimationController& cb = b->GetAnimationController(1);
    EXPECT_NEAR(cb.weight, ca.weight, 1.0f / 512);
    EXPECT_NEAR(cb.rate, ca.rate, 1.0f / 32768);
    EXPECT_EQ(cb.playCounter, ca.playCounter);
    const std::vector<const eModelAnimationState*> ra = modeltest::Ring(ca), rb = modeltest::Ring(cb);
    // Three states, not four: the play b had before is gone, since the full form replaces the ring
    // instead of adding to it.
    ASSERT_EQ(rb.size(), 3u);
    // Going from newest to oldest, the newer neighbour of state i is i - 1, written (i + 2) % 3 to
    // stay positive; for i = 0 it is 2, so the newest state links round to the oldest.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rb[i]->animation.Get(), ra[i]->animation.Get()) << i;
        EXPECT_NEAR(rb[i]->weight, ra[i]->weight, 1.0f / 512) << i;
        EXPECT_NEAR(rb[i]->rate, ra[i]->rate, 1.0f / 131072) << i;
        EXPECT_EQ(rb[i]->position, ra[i]->position) << i;
        EXPECT_EQ(rb[i]->stateTime, ra[i]->stateTime) << i;
        EXPECT_EQ(rb[i]->flags, ra[i]->flags) << i;
        // The newer links close the ring the other way.
        EXPECT_EQ(rb[i]->pNewer, rb[(i + 2) % 3]) << i;
    }
    // The blended animation's node looks up its entry among the template's weights.
    ASSERT_EQ(rb[0]->blendNodeIndices.GetSize(), 1);
    // Config GUID 1 is the first one the template lists and "turn" is its third entry, hence 0 and
    // 2. The indices are not in the stream; the reader has to look them up from the animation.
    EXPECT_EQ(rb[0]->blendNodeIndices[0].configIndex, 0);
    EXPECT_EQ(rb[0]->blendNodeIndices[0].entryIndex, 2);
    EXPECT_EQ(rb[1]->blendNodeIndices.GetSize(), 0);
}

TEST_F(eDynamicModelStreamsTest, AnUnresolvedAnimationKeepsItsStateEmpty) {
    ASSERT_TRUE(a->PlayAnimation(0, anims[2], 0.0f));
    cOutStream out(buffer.data(), int(buffer.size()), false);
    a->WriteAnimationState(0, out, true);
    // The flag goes only after writing, so the stream holds a real key that the reader can't turn
    // into an animation.
    anims[2]->ClearFlags(cObject::kLoaded);
    cInStream in(buffer.data(), out.NumBytesWritten());
    b->ReadAnimationState(0, in, true);
    // An animation that is not loaded is reported apart from damage: the stream is flagged as
    // unresolved, yet it does not count as an underflow and its state stays in the ring.
    EXPECT_TRUE(in.HasUnresolvedReference());
    EXPECT_FALSE(in.IsUnderflow());
    const eModelAnimationState* s = b->GetAnimationController(0).pNewest;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->animation.Get(), nullptr);
    // A loaded anims[2] would have given one index here, so zero shows that the lookup is skipped
    // without an animation.
    EXPECT_EQ(s->blendNodeIndices.GetSize(), 0);
    anims[2]->SetFlags(cObject::kLoaded);
}

TEST_F(eDynamicModelStreamsTest, IdleControllersWriteOneOrTwoBitsReduced) {
    a->EnableAnimationController(1, true, cTimeValue(0));
    cOutStream out(buffer.data(), int(buffer.size()), false);
    a->WriteAnimationState(1, out, false);  // enabled, no state: 1, 0
    a->WriteAnimationState(0, out, false);  // disabled: 0
    EXPECT_EQ(out.GetCurrentOffset(), 3);
    // The first bit written lands in the lowest bit of the byte, so the bits 1, 0, 0 read as 0x1.
    EXPECT_EQ(buffer[0] & 0x7, 0x1);

    // The receiver fades a controller that the sender has disabled out over 120 ticks.
    b->EnableAnimationController(0, true, cTimeValue(0));
    cInStream in(buffer.data(), out.NumBytesWritten());
    // The stream does not say which controller its bits belong to, so the reads must follow the
    // order of the writes: 1, then 0.
    b->ReadAnimationState(1, in, false);
    b->ReadAnimationState(0, in, false);
    // The controller was enabled at once to weight 1, so reaching 0 in 120 ticks takes -1/120 a
    // tick.
    EXPECT_FLOAT_EQ(b->GetAnimationController(0).rate, -1.0f / 120.0f);
    EXPECT_EQ(b->GetAnimationController(1).pNewest, nullptr);
    EXPECT_EQ(in.GetCurrentOffset(), 3);
}

// The reduced form sends the newest play with a play counter. The receiver starts the play when
// the counter is new to it and otherwise leaves its own running, so repeated updates do not make
// an animation jump back. Two plays on the sender make the counter 2, which a receiver counting
// its own single play would not reach.
TEST_F(eDynamicModelStreamsTest, ReducedFormStartsThePlayUnlessItsCounterIsHeld) {
    ASSERT_TRUE(a->PlayAnimation(1, anims[0], 0.0f));
    ASSERT_TRUE(a->PlayAnimation(1, anims[1], 0.3f));  // counter 2, position 0.3
    cOutStream out(buffer.data(), int(buffer.size()), false);
    out.SetFullPrecision(false);
    a->WriteAnimationState(1, out, false);

    {
        cInStream in(buffer.data(), out.NumBytesWritten());
        in.SetFullPrecision(false);
        b->ReadAnimationState(1, in, false);
        const eModelAnimationController& c = b->GetAnimationController(1);
        ASSERT_NE(c.pNewest, nullptr);
        EXPECT_EQ(c.pNewest->animation.Get(), anims[1]);
        // 0.3 in 2.8: 77 / 256.
        EXPECT_EQ(c.pNewest->position, 77.0f / 256.0f);
        EXPECT_EQ(c.playCounter, 2);  // the sender's, not one play's worth
    }
    // The same update again: that play runs already and is not restarted.
    b->Update(cTimeValue(60), cTimeValue(60));
    const eModelAnimationState* running = b->GetAnimationController(1).pNewest;
    const float position = running->position;
    // Had the position not moved, the check after the second read could not tell a held play from
    // a restarted one.
    ASSERT_NE(position, 77.0f / 256.0f);
    // A new stream over the same bytes starts at the first bit again and delivers the identical
    // update.
    cInStream again(buffer.data(), out.NumBytesWritten());
    again.SetFullPrecision(false);
    b->ReadAnimationState(1, again, false);
    EXPECT_EQ(b->GetAnimationController(1).pNewest, running);
    EXPECT_EQ(running->position, position);
    // One state means that neither the older play of a was sent nor a second copy of the newest
    // one added.
    EXPECT_EQ(modeltest::Ring(b->GetAnimationController(1)).size(), 1u);
}

TEST_F(eDynamicModelStreamsTest, ReducedPositionStaysOutOfTheCheckValue) {
    ASSERT_TRUE(a->PlayAnimation(1, anims[0], 0.2f));
    ASSERT_TRUE(b->PlayAnimation(1, anims[0], 0.7f));
    std::vector<unsigned char> other(64);
    // The third constructor argument turns the check value on. Both models have played the same
    // animation once, so the position is the one field that should differ.
    cOutStream oa(buffer.data(), 64, true), ob(other.data(), 64, true);
    a->WriteAnimationState(1, oa, false);
    b->WriteAnimationState(1, ob, false);
    // Equal lengths show that the position is still written; it is only left out of the check
    // value.
    EXPECT_EQ(oa.GetCurrentOffset(), ob.GetCurrentOffset());
    EXPECT_TRUE(oa.IsCRCEnabled());
    const uint32_t crc = oa.GetCRC();  // each call folds a byte more: ask once
    EXPECT_EQ(crc, ob.GetCRC());
    // The fields before the position do count.
    ASSERT_TRUE(b->PlayAnimation(1, anims[1], 0.2f));
    // This reuses the bytes under ob, whose check value has been taken by now. The second play
    // gives b another animation and a counter of 2.
    cOutStream oc(other.data(), 64, true);
    b->WriteAnimationState(1, oc, false);
    EXPECT_NE(crc, oc.GetCRC());
}

TEST_F(eDynamicModelStreamsTest, OutOfRangeControllersWriteAndReadNothing) {
    PlayThree(a);
    cOutStream out(buffer.data(), int(buffer.size()), false);
    a->WriteAnimationState(2, out, true);
    a->WriteAnimationState(-1, out, false);
    EXPECT_EQ(out.GetCurrentOffset(), 0);
    // A valid stream is needed here: with an empty one, the offset would stay 0 even if the reader
    // did not refuse the index.
    a->WriteAnimationState(1, out, true);
    cInStream in(buffer.data(), out.NumBytesWritten());
    b->ReadAnimationState(2, in, true);
    b->ReadAnimationState(-1, in, false);
    EXPECT_EQ(in.GetCurrentOffset(), 0);
}

// A hand-made full record list: each state names no animation.
void WriteStates(cOutStream& out, int count) {
    out.Write(1.0f, 2, 8, true);
    out.Write(0.0f, 2, 14, true);
    out.Write(static_cast<unsigned char>(7), 8, false);
    for (int i = 0; i < count; ++i) {
        out.Write(true);
        // Key 0 stands for no animation, so the records fill states without needing loaded data.
        out.Write(0u, 32, true);
        out.Write(0.5f, 2, 8, true);
        out.Write(0.0f, 2, 16, true);
        out.Write(0.25f, true);
        out.Write(static_cast<short>(100), 16, false);
        out.Write(static_cast<unsigned char>(1), 8, false);
    }
    out.Write(false);
}

// The pool left with room for exactly 64 states: 64 records read, a 65th makes the
// stream corrupt and the controller is left reset with none.
TEST_F(eDynamicModelStreamsTest, MoreStatesThanThePoolHoldsAreRefused) {
    // Takes states from the shared pool until placement new yields null, which gives a known
    // starting point however many were in use before.
    std::vector<eModelAnimationState*> filler;
    while (eModelAnimationState* s = new (&eAnimation::s_animationPool, __FILE__, __LINE__) eModelAnimationState)
        filler.push_back(s);
    // More than 64 must have been free, or the loop below would pop from an empty vector.
    ASSERT_GT(filler.size(), 64u);
    for (int i = 0; i < 64; ++i) {
        delete filler.back();
        filler.pop_back();
    }
    for (int count : {64, 65}) {
        std::vector<unsigned char> bytes(8192);
        cOutStream out(bytes.data(), int(bytes.size()), false);
        WriteStates(out, count);
        // Rules out a truncated buffer, so that a failure with 65 records can only come from the
        // pool.
        ASSERT_FALSE(out.IsOverflow());
        cInStream in(bytes.data(), out.NumBytesWritten());
        b->ReadAnimationState(0, in, true);
        const eModelAnimationController& c = b->GetAnimationController(0);
        if (count == 64) {
            EXPECT_FALSE(in.IsUnderflow());
            EXPECT_EQ(modeltest::Ring(c).size(), 64u);
            EXPECT_EQ(c.playCounter, 7);
            EXPECT_EQ(c.pNewest->position, 0.25f);
        } else {
            EXPECT_TRUE(in.IsUnderflow());
            // The header had already been read as weight 1 and counter 7 when the pool ran out, so
            // the zeros show that the whole controller is reset and not just its ring.
            EXPECT_EQ(c.pNewest, nullptr);
            EXPECT_EQ(c.weight, 0.0f);
            EXPECT_EQ(c.playCounter, 0);
        }
        // Returns the 64 states to the pool so that the 65-record pass also starts with exactly 64
        // free.
        b->ResetController(0);
    }
    for (eModelAnimationState* s : filler) delete s;
}

// Every cut of a whole stream short of its end, and every single flipped bit: the
// read ends, and a stream it leaves marked holds no state on the controller.
TEST_F(eDynamicModelStreamsTest, ShortOrFlippedStreamsLeaveNoHalfReadPlays) {
    PlayThree(a);
    cOutStream out(buffer.data(), int(buffer.size()), false);
    a->WriteAnimationState(1, out, true);
    const int bits = out.GetCurrentOffset();
    const int bytes = out.NumBytesWritten();
    // The last byte holds at least one written bit, so even the longest cut, bytes - 1, loses part
    // of the stream.
    for (int cut = 0; cut < bytes; ++cut) {
        cInStream in(buffer.data(), cut);
        b->ReadAnimationState(1, in, true);
        EXPECT_TRUE(in.IsUnderflow()) << cut;
        EXPECT_EQ(b->GetAnimationController(1).pNewest, nullptr) << cut;
    }
    std::vector<unsigned char> flipped(buffer.begin(), buffer.begin() + bytes);
    // Stops at the last written bit; padding in the final byte is not tested. The second XOR below
    // puts the bit back, so each pass has exactly one flipped.
    for (int bit = 0; bit < bits; ++bit) {
        flipped[bit / 8] ^= static_cast<unsigned char>(1 << (bit % 8));
        cInStream in(flipped.data(), bytes);
        b->ReadAnimationState(1, in, true);
        // A flip may leave a stream that still reads, for instance with another weight, so only
        // streams marked as underflowed have a required outcome.
        if (in.IsUnderflow()) {
            EXPECT_EQ(b->GetAnimationController(1).pNewest, nullptr) << bit;
        }
        flipped[bit / 8] ^= static_cast<unsigned char>(1 << (bit % 8));
    }
    // Reduced reads of a short stream start nothing.
    cOutStream reduced(buffer.data(), int(buffer.size()), false);
    a->WriteAnimationState(1, reduced, false);
    for (int cut = 0; cut < reduced.NumBytesWritten(); ++cut) {
        cInStream in(buffer.data(), cut);
        // Reads into controller 0, which has had no play so far, because controller 1 may still
        // hold states from the last flipped stream that read well.
        b->ReadAnimationState(0, in, false);
        EXPECT_EQ(b->GetAnimationController(0).pNewest, nullptr) << cut;
    }
}

TEST_F(eDynamicModelStreamsTest, NonNumbersInAFullPrecisionStreamAreCorrupt) {
    std::vector<unsigned char> bytes(64);
    cOutStream out(bytes.data(), 64, false);
    // Fixed-point fields have no bit pattern for NaN, so only a full-precision stream can carry
    // one.
    out.SetFullPrecision(true);
    out.Write(1.0f, 2, 8, true);
    out.Write(std::numeric_limits<float>::quiet_NaN(), 2, 14, true);
    out.Write(static_cast<unsigned char>(1), 8, false);
    out.Write(false);
    cInStream in(bytes.data(), out.NumBytesWritten());
    in.SetFullPrecision(true);
    b->ReadAnimationState(0, in, true);
    EXPECT_TRUE(in.IsUnderflow());
    // The rate is reset along with the rest, so the NaN does not reach the controller.
    EXPECT_EQ(b->GetAnimationController(0).rate, 0.0f);
}

TEST_F(eDynamicModelStreamsTest, FullBlendNodeWeightsRoundTripExactly) {
    a->SetAnimationBlendNodeWeight(config->Get(0), 0.8f, cTimeValue(100));
    // After 30 of 100 ticks towards 0.8 the weight is about 0.24 and the rate 0.008, so current,
    // target and rate all differ and a mix-up between them would show.
    a->UpdateBlendNodeState(cTimeValue(30));
    a->SetAnimationBlendNodeWeight(config->Get(1), 1.0f, cTimeValue(0));
    a->SetAnimationBlendNodeWeight(quiet->Get(0), 0.3f, cTimeValue(0));
    cOutStream out(buffer.data(), int(buffer.size()), false);
    a->WriteAnimationBlendNodeState(out, true);
    b->Update(cTimeValue(0), cTimeValue(0));
    cInStream in(buffer.data(), out.NumBytesWritten());
    b->ReadAnimationBlendNodeState(in, true);
    EXPECT_EQ(in.GetCurrentOffset(), out.GetCurrentOffset());
    for (auto [c, e] : {std::pair{0, 0}, {0, 1}, {0, 2}, {1, 0}}) {
        EXPECT_EQ(Weight(b, c, e).currentWeight, Weight(a, c, e).currentWeight) << c << e;
        EXPECT_EQ(Weight(b, c, e).targetWeight, Weight(a, c, e).targetWeight) << c << e;
        EXPECT_EQ(Weight(b, c, e).rate, Weight(a, c, e).rate) << c << e;
    }
    EXPECT_NE(b->GetUpdateFlags() & eDynamicModel::kUpdateNodes, 0u);
}

TEST_F(eDynamicModelStreamsTest, ReducedBlendNodeWeightsCarryOnlyReplicatedEntries) {
    a->SetAnimationBlendNodeWeight(config->Get(0), 0.5f, cTimeValue(0));
    a->SetAnimationBlendNodeWeight(config->Get(1), 0.75f, cTimeValue(0));
    a->SetAnimationBlendNodeWeight(config->Get(2), -90.0f, cTimeValue(0));
    a->SetAnimationBlendNodeWeight(quiet->Get(0), 0.3f, cTimeValue(0));
    cOutStream out(buffer.data(), int(buffer.size()), false);
    out.SetFullPrecision(false);
    a->WriteAnimationBlendNodeState(out, false);
    // Two replicated entries: a 9.8 target behind its flag bit (18) and a rate of 0
    // in two bits.
    EXPECT_EQ(out.GetCurrentOffset(), 2 * (18 + 2));
    cInStream in(buffer.data(), out.NumBytesWritten());
    in.SetFullPrecision(false);
    b->ReadAnimationBlendNodeState(in, false);
    // Values such as 0.5 and -90 fit 9.8 exactly, so they can be compared without tolerance. With
    // a rate of 0 the receiver takes the target as its current weight at once.
    EXPECT_EQ(Weight(b, 0, 0).currentWeight, 0.5f);
    EXPECT_EQ(Weight(b, 0, 1).currentWeight, 0.25f);  // its default
    EXPECT_EQ(Weight(b, 0, 2).currentWeight, -90.0f);
    EXPECT_EQ(Weight(b, 1, 0).currentWeight, 0.0f);
}

struct ReducedRateCase {
    bool fullPrecision;
    int ticks;  // over which the receiver moves the weight 0 -> 1
};

class eDynamicModelReducedRate : public eDynamicModelStreamsTest,
                                 public testing::WithParamInterface<ReducedRateCase> {};

// A rate of 0.01 a tick on 0..1: 100 ticks when the stream keeps full floats; 0.01 in
// 8.8 is 3 / 256, and 256 / 3 + 0.5 truncates to 85 ticks.
TEST_P(eDynamicModelReducedRate, MovesOverTheTicksItsRateGives) {
    a->SetAnimationBlendNodeWeight(config->Get(0), 1.0f, cTimeValue(100));
    // The rate itself is sent, not the 100 ticks: 0.01 * 256 = 2.56 is rounded to 3 in the 8.8
    // form.
    ASSERT_FLOAT_EQ(Weight(a, 0, 0).rate, 0.01f);
    cOutStream out(buffer.data(), int(buffer.size()), false);
    out.SetFullPrecision(GetParam().fullPrecision);
    a->WriteAnimationBlendNodeState(out, false);
    cInStream in(buffer.data(), out.NumBytesWritten());
    in.SetFullPrecision(GetParam().fullPrecision);
    b->ReadAnimationBlendNodeState(in, false);
    EXPECT_EQ(Weight(b, 0, 0).targetWeight, 1.0f);
    const int ticks = GetParam().ticks;
    // The receiver turns the rate it read into whole ticks and derives its own rate from them:
    // 1/85, not the 3/256 from the stream.
    EXPECT_FLOAT_EQ(Weight(b, 0, 0).rate, 1.0f / float(ticks));
    // One tick short, 84/85 of the way, the weight must still be below its target; the next tick
    // has to land on exactly 1.
    b->UpdateBlendNodeState(cTimeValue(ticks - 1));
    EXPECT_LT(Weight(b, 0, 0).currentWeight, 1.0f);
    b->UpdateBlendNodeState(cTimeValue(1));
    EXPECT_EQ(Weight(b, 0, 0).currentWeight, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Forms, eDynamicModelReducedRate,
                         testing::Values(ReducedRateCase{true, 100}, ReducedRateCase{false, 85}));

}  // namespace
