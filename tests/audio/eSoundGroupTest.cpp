// Sound groups and their instances: the block in each version, cutting parent
// cycles, pauses and resumes with their fades, volume, reverb and pause through
// the parents, the ring of instances and the saved state.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "audio/eSoundGroup.h"
#include "core/cStream.h"
#include "tests/audio/SoundAssetFixture.h"

namespace {

using fixture::SoundAssetTest;
using Instance = eSoundGroupInstance;

// Checks sound groups from their file blocks through to the playing state that each group carries
// in its own instance. A group holds the authored values and handles to its parents; a reset
// copies those values into the instance and links it to the parents' instances, and volume, reverb
// and pause are then worked out by walking these links upward. Because the walk follows raw links,
// tests cover how a reset cuts cycles before they can trap it. The remaining tests drive the
// faders and pause counts with ticks, follow the ring that joins the instances, and write and read
// back the state an instance saves.
TEST(eSoundGroupTypes, Records) {
    const cType* type = eSoundGroup::Type();
    // Compared as pointers: the id must lead back to the very type object that Type() returns, not
    // to an equal one.
    EXPECT_EQ(cType::GetTypeFromId(0xA41FB74Fu), type);
    EXPECT_STREQ(type->GetFriendlyName(), "Sound Group");
    EXPECT_STREQ(type->GetDataDirectory(), "SoundGroups");
    EXPECT_STREQ(type->GetFileExtension(), "sgp");
    EXPECT_TRUE(type->IsExternal());
    EXPECT_EQ(cType::GetTypeFromId(0x0ABF9AEEu), eSoundGroupGroup::Type());
    EXPECT_TRUE(eSoundGroupGroup::IsManagedTypeExternalStatic());
    EXPECT_FALSE(eSoundGroupGroup::CanManagedTypeAutoCreateGroup()) << "the game makes this group itself";
}

class SoundGroupTest : public SoundAssetTest {
protected:
    // Builds an asset file holding one group block; the overload below writes several blocks back
    // to back, with nothing between them.
    std::vector<uint8_t> File(const sound::SoundGroup& g) {
        return sound::AssetFile([&](fixture::DataFileWriter& w) { sound::WriteSoundGroupBlock(w, g); });
    }
    // Several groups in one file, read one after another.
    std::vector<uint8_t> File(const std::vector<sound::SoundGroup>& groups) {
        return sound::AssetFile([&](fixture::DataFileWriter& w) {
            for (const sound::SoundGroup& g : groups) sound::WriteSoundGroupBlock(w, g);
        });
    }
    // Sets up a group without a file. It resets only the instance, not the group, so no cycle
    // check runs and a test can build a cycle by hand. The parents must already exist, since the
    // reset takes links to their instances.
    eSoundGroup* Group(float volume = 1.0f, std::vector<eSoundGroup*> parents = {}) {
        eSoundGroup* g = Make<eSoundGroup>();
        g->fVolume = volume;
        g->aParents.SetSize(static_cast<int>(parents.size()), cHandleT<eSoundGroup>());
        for (size_t i = 0; i < parents.size(); ++i) g->aParents[static_cast<int>(i)] = parents[i];
        // Must come last: the instance takes its volume and parent links at the reset, so values
        // set on the group later need another reset to reach it.
        g->instance.Reset(true);
        return g;
    }
    // Reads where a fader stands now, not where it is heading. In these tests 0 is full level and
    // -96 is silence.
    static float FaderLevel(const eSoundGroup* g, Instance::eFader f) { return g->instance.faders[f].vCurrent.fLevel; }
};

// Each version's layout, told apart by a second group read after the first from
// the same file: a word too many or too few puts the second one out of step.
TEST_F(SoundGroupTest, EachVersionReadsItsOwnLayout) {
    eSoundGroup* p1 = Make<eSoundGroup>();
    eSoundGroup* p2 = Make<eSoundGroup>();
    struct Case {
        uint32_t version;
        int parents;  // what the group keeps of two given
    };
    // Both parents are offered to every version. Version 1 keeps none, version 2 only the first,
    // versions 3 and 4 both.
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{4, 2}}) {
        sound::SoundGroup g;
        g.version = c.version;
        g.parents = {RefTo(p1), RefTo(p2)};
        g.volume = 0.5f;
        g.reverbLevel = 0.25f;
        g.maxPlaying = 4;
        // A value unlike any other in the block, so that it shows up if it is read into the wrong
        // field.
        g.oldWord = -7;
        sound::SoundGroup next;
        next.volume = 0.125f;
        next.maxPlaying = 9;
        eSoundGroup* a = Make<eSoundGroup>();
        eSoundGroup* b = Make<eSoundGroup>();
        const std::vector<uint8_t> bytes = File({g, next});
        disc.Write("Assets/pair.bin", bytes);
        cFile file;
        ASSERT_TRUE(file.Open("/Assets/pair.bin"));
        EXPECT_TRUE(a->Read(file, &pool)) << c.version;
        // Reads on from where the first read stopped, so its values are right only if the first
        // block was used up exactly.
        EXPECT_TRUE(b->Read(file, &pool)) << c.version;
        file.Close(false);
        // Stops the test on a wrong count, because the lines below index into the array.
        ASSERT_EQ(a->aParents.GetSize(), c.parents) << c.version;
        if (c.parents > 0) {
            EXPECT_EQ(a->aParents[0].Get(), p1);
        }
        if (c.parents > 1) {
            EXPECT_EQ(a->aParents[1].Get(), p2);
        }
        EXPECT_EQ(a->fVolume, 0.5f);
        EXPECT_EQ(a->fReverbLevel, 0.25f);
        EXPECT_EQ(a->nMaxPlaying, 4);
        EXPECT_EQ(b->fVolume, 0.125f) << "version " << c.version << " put the next block out of step";
        EXPECT_EQ(b->nMaxPlaying, 9);
        // Read ends with a reset: the instance took the group's values and parents.
        EXPECT_EQ(a->instance.fVolume, 0.5f);
        // The instance links straight to the parent's instance, not to the parent group; with no
        // parents the slot is null.
        EXPECT_EQ(a->instance.pParents[0], c.parents > 0 ? &p1->instance : nullptr);
    }
}

TEST_F(SoundGroupTest, OtherVersionsLeaveTheGroupUnread) {
    // The nearest numbers on either side of the accepted range, 1 to 4.
    for (uint32_t version : {0u, 5u}) {
        sound::SoundGroup g;
        g.version = version;
        g.volume = 0.5f;
        bool read = true;
        const eSoundGroup* group = Load<eSoundGroup>(File(g), &read);
        EXPECT_FALSE(read) << version;
        // Still the default, not the 0.5 in the file: the read gave up before taking a value.
        EXPECT_EQ(group->fVolume, 1.0f);
    }
}

TEST_F(SoundGroupTest, AGroupNamingItselfLosesThatParentOnReset) {
    // The id is picked before the group exists so that the file can name the group it is loaded
    // into.
    const cGUID self = NextGuid();
    eSoundGroup* other = Make<eSoundGroup>();
    sound::SoundGroup g;
    g.parents = {{sound::kSoundGroupId, self.a, self.b}, RefTo(other)};
    bool read = false;
    eSoundGroup* group = Load<eSoundGroup>(File(g), &read, self);
    ASSERT_TRUE(read);
    ASSERT_EQ(group->aParents.GetSize(), 2);
    // The slot is emptied rather than removed, so the array keeps its size and the second parent
    // stays at index 1, in the group and in the instance alike.
    EXPECT_TRUE(group->aParents[0].IsNull());
    EXPECT_EQ(group->aParents[1].Get(), other);
    EXPECT_EQ(group->instance.pParents[0], nullptr);
    EXPECT_EQ(group->instance.pParents[1], &other->instance);
}

// B is read first naming A; then A names B. A's reset cuts B's link, and B's
// instance, which found A when B reset, lets go of it too: the volume walk ends.
TEST_F(SoundGroupTest, ATwoGroupCycleIsCutWhereItComesBack) {
    const cGUID aId = NextGuid();
    const cGUID bId = NextGuid();
    // A exists but is still unread when B loads, which lets B find it by id and link to it.
    eSoundGroup* a = Make<eSoundGroup>(aId);
    sound::SoundGroup gb;
    gb.parents = {{sound::kSoundGroupId, aId.a, aId.b}};
    gb.volume = 0.5f;
    eSoundGroup* b = Load<eSoundGroup>(File(gb), nullptr, bId);
    ASSERT_EQ(b->instance.pParents[0], &a->instance);
    sound::SoundGroup ga;
    ga.parents = {{sound::kSoundGroupId, bId.a, bId.b}};
    ga.volume = 0.5f;
    ASSERT_TRUE(ReadInto(a, File(ga)));
    EXPECT_EQ(a->aParents[0].Get(), b);
    EXPECT_TRUE(b->aParents[0].IsNull());
    // Clearing B's handle alone would not do: B was reset earlier and its instance held its own
    // link to A, which would still close the loop.
    EXPECT_EQ(b->instance.pParents[0], nullptr);
    // A still goes through B, 0.5 x 0.5 = 0.25, while B now stands alone at 0.5.
    EXPECT_FLOAT_EQ(a->instance.GetVolume(), 0.25f);
    EXPECT_FLOAT_EQ(b->instance.GetVolume(), 0.5f);
    EXPECT_FALSE(a->instance.IsPaused());
}

// A's parent is B; B and C name each other. Checking A crosses the B-C cycle once
// and leaves it; a reset of B or C then cuts it.
TEST_F(SoundGroupTest, ACycleAboveTheCheckedGroupIsCrossedOnce) {
    eSoundGroup* b = Group();
    eSoundGroup* c = Group(1.0f, {b});
    // Closes the cycle on the handles only. B's instance is not reset here, so the instances do
    // not form a loop yet.
    b->aParents.SetSize(1, cHandleT<eSoundGroup>(c));
    eSoundGroup* a = Group(1.0f, {b});
    // The walk from A goes B, C, B and never meets A again, so it has no link to cut and must end
    // by itself on reaching B a second time.
    a->CircularDependencyCheck(a);
    EXPECT_EQ(a->aParents[0].Get(), b);
    EXPECT_EQ(b->aParents[0].Get(), c);
    EXPECT_EQ(c->aParents[0].Get(), b);
    // Starting from B the walk does come back to its start, through C, so C's handle is the one
    // cleared and B keeps its link to C.
    b->Reset(&pool, false);
    EXPECT_TRUE(c->aParents[0].IsNull());
    EXPECT_EQ(b->aParents[0].Get(), c);
}

TEST_F(SoundGroupTest, VolumeAndReverbMultiplyDownFromTheParents) {
    eSoundGroup* parent = Group(0.5f);
    parent->fReverbLevel = 0.5f;
    // Group() has already reset the instance, so the new reverb level needs a second reset to get
    // there.
    parent->instance.Reset(true);
    eSoundGroup* child = Group(0.5f, {parent});
    child->fReverbLevel = 0.8f;
    child->instance.Reset(true);
    EXPECT_FLOAT_EQ(child->instance.GetVolume(), 0.25f);
    // With true the parents count, 0.5 x 0.8 = 0.4; with false the child's own 0.8 comes back
    // alone.
    EXPECT_FLOAT_EQ(child->instance.GetReverbLevel(true), 0.4f);
    EXPECT_FLOAT_EQ(child->instance.GetReverbLevel(false), 0.8f);
    // The three faders count too: the script volume at 0.5 halves it again.
    parent->instance.SetVolume(Instance::kVolume, 0.5f, 0, false);
    // The child was not touched or reset: it asks its parent at each call, so 0.25 x 0.5 = 0.125
    // shows at once.
    EXPECT_NEAR(child->instance.GetVolume(), 0.125f, 1e-6f);
    child->instance.Mute();
    // The tolerance demands true silence. Taken as plain decibels, -96 would leave a factor of
    // about 0.000016, and 0.125 times that is far above 1e-9.
    EXPECT_NEAR(child->instance.GetVolume(), 0.0f, 1e-9f);
}

TEST_F(SoundGroupTest, OfEightParentsOnlyTheFirstSixCount) {
    std::vector<eSoundGroup*> parents;
    // Parents 0, 5, 6 and 7 are at half volume. Six counted parents give 0.5 x 0.5 = 0.25; all
    // eight would give 0.0625, and five only 0.5.
    for (int i = 0; i < 8; ++i) parents.push_back(Group(i == 0 || i >= 5 ? 0.5f : 1.0f));
    eSoundGroup* child = Group(1.0f, parents);
    EXPECT_FLOAT_EQ(child->instance.GetVolume(), 0.25f) << "parents 0 and 5, not 6 and 7";
    EXPECT_EQ(child->instance.pParents[5], &parents[5]->instance);
    // The pause follows the same limit as the volume: the eighth parent has no link from the
    // child, the sixth does.
    parents[7]->instance.Pause(0);
    EXPECT_FALSE(child->instance.IsPaused());
    parents[5]->instance.Pause(0);
    EXPECT_TRUE(child->instance.IsPaused());
}

TEST_F(SoundGroupTest, ATimedPauseTakesEffectWhenItsFadeReachesSilence) {
    eSoundGroup* g = Group();
    g->instance.Pause(300);  // 0.5 s
    // A timed pause waits as pending while it fades, and only moves to the pause count at the end.
    EXPECT_EQ(g->instance.nPendingPauses, 1);
    EXPECT_FALSE(g->instance.IsPaused());
    int ticks = 0;
    // One tick at a time, to catch the exact tick of the change; the cap of 400 ends the loop if
    // the pause never comes.
    while (!g->instance.IsPaused() && ticks < 400) {
        EXPECT_GT(FaderLevel(g, Instance::kPause), -96.0f) << "paused before silence";
        g->instance.Update(1);
        ++ticks;
    }
    EXPECT_EQ(FaderLevel(g, Instance::kPause), -96.0f);
    EXPECT_NEAR(ticks, 300, 1) << "the fade runs its 300 ticks";
    EXPECT_EQ(g->instance.nPendingPauses, 0);
    EXPECT_EQ(g->instance.nPauseCount, 1);
}

TEST_F(SoundGroupTest, AResumeBeforeTheFadeEndsCancelsThePause) {
    eSoundGroup* g = Group();
    g->instance.Pause(300);
    g->instance.Update(100);
    g->instance.Resume(300);
    EXPECT_EQ(g->instance.nPendingPauses, 0);
    // 1000 ticks in all, well past the 300 of the fade in, so a pause that was still waiting would
    // have taken effect by now.
    for (int i = 0; i < 10; ++i) g->instance.Update(100);
    EXPECT_FALSE(g->instance.IsPaused());
    EXPECT_EQ(FaderLevel(g, Instance::kPause), 0.0f) << "faded back in";
}

TEST_F(SoundGroupTest, InstantPausesCount) {
    eSoundGroup* parent = Group();
    eSoundGroup* child = Group(1.0f, {parent});
    Instance& p = parent->instance;
    p.Pause(0);
    p.Pause(0);
    EXPECT_EQ(FaderLevel(parent, Instance::kPause), 0.0f) << "an instant pause leaves the fader";
    p.Resume(0);
    // Two pauses less one resume leave a count of 1, so the group stays paused until each pause is
    // matched.
    EXPECT_TRUE(p.IsPaused());
    EXPECT_TRUE(child->instance.IsPaused()) << "through the parent";
    p.Resume(0);
    EXPECT_FALSE(p.IsPaused());
    p.Resume(0);
    // A count of -1 would swallow the next pause, which would bring it only to 0.
    EXPECT_EQ(p.nPauseCount, 0) << "an unmatched resume stops at 0";
    EXPECT_EQ(p.nPendingPauses, 0);
}

TEST_F(SoundGroupTest, ResetRestoresLevelsAndPausesButNotTheMute) {
    eSoundGroup* g = Group(0.5f);
    Instance& i = g->instance;
    i.SetVolume(Instance::kVolume, 0.5f, 0, false);
    i.Pause(0);
    i.Pause(60);
    i.Mute();
    // Changes the instance only; the reset must bring back the group's 0.5.
    i.fVolume = 0.9f;
    i.Reset(false);
    EXPECT_EQ(i.fVolume, 0.5f);
    EXPECT_EQ(i.nPauseCount, 0);
    EXPECT_EQ(i.nPendingPauses, 0);
    EXPECT_EQ(FaderLevel(g, Instance::kPause), 0.0f);
    EXPECT_NE(FaderLevel(g, Instance::kVolume), 0.0f) << "kept without the flag";
    EXPECT_EQ(FaderLevel(g, Instance::kMute), -96.0f);
    i.Reset(true);
    EXPECT_EQ(FaderLevel(g, Instance::kVolume), 0.0f);
    EXPECT_EQ(FaderLevel(g, Instance::kMute), -96.0f);
    EXPECT_EQ(i.GetMaxPlayingSounds(), 0);
    g->nMaxPlaying = 3;
    // No reset in between: the limit is read from the group at each call, unlike the volume, which
    // the instance copies.
    EXPECT_EQ(i.GetMaxPlayingSounds(), 3);
}

TEST_F(SoundGroupTest, EveryInstanceIsInTheRingInOrderOfMaking) {
    // The ring has no null end, so the walk stops when the next instance is the first one again.
    // The lock is held throughout, as the links must not change under the walk. An empty ring
    // gives an empty list.
    auto ring = [] {
        std::vector<const Instance*> out;
        cLockRef hold(Instance::s_ringLock, true);
        const Instance* first = Instance::s_pFirst;
        for (const Instance* i = first; i; i = i->GetNext() == first ? nullptr : i->GetNext()) out.push_back(i);
        return out;
    };
    // Other instances may already be in the ring, so positions are counted from here. New ones
    // join at the end, just before the first.
    const size_t before = ring().size();
    eSoundGroup* a = Group();
    eSoundGroup* b = Group();
    eSoundGroup* c = Group();
    std::vector<const Instance*> now = ring();
    ASSERT_EQ(now.size(), before + 3);
    EXPECT_EQ(now[before], &a->instance);
    EXPECT_EQ(now[before + 1], &b->instance);
    EXPECT_EQ(now[before + 2], &c->instance);
    delete b;
    now = ring();
    ASSERT_EQ(now.size(), before + 2);
    // Deleting the middle group joins its neighbours, so C moves up into B's place.
    EXPECT_EQ(now[before + 1], &c->instance);
}

TEST_F(SoundGroupTest, ACopyTakesTheStateButStaysItself) {
    eSoundGroup* parent = Group(0.5f);
    eSoundGroup* source = Group(0.75f, {parent});
    source->nMaxPlaying = 2;
    source->instance.Pause(0);
    source->instance.nPlaying = 3;
    eSoundGroup* copy = Make<eSoundGroup>();
    copy->AssignCopy(source);
    EXPECT_EQ(copy->fVolume, 0.75f);
    EXPECT_EQ(copy->nMaxPlaying, 2);
    ASSERT_EQ(copy->aParents.GetSize(), 1);
    EXPECT_EQ(copy->aParents[0].Get(), parent);
    EXPECT_EQ(copy->instance.nPauseCount, 1);
    EXPECT_EQ(copy->instance.nPlaying, 3);
    // The pointer back to the owner must not be copied, or the copy's instance would take its
    // values from the source group.
    EXPECT_EQ(copy->instance.pGroup, copy);
    // 0.75 x 0.5 = 0.375 without a reset, so the link to the parent's instance came across as
    // well.
    EXPECT_FLOAT_EQ(copy->instance.GetVolume(), 0.375f);
}

TEST_F(SoundGroupTest, VisitingReachesEveryParent) {
    // Seven parents, one more than an instance links to: visiting goes by the group's own handles,
    // and the limit of six does not apply.
    std::vector<eSoundGroup*> parents = {Group(), Group(), Group(), Group(), Group(), Group(), Group()};
    eSoundGroup* child = Group(1.0f, parents);
    std::vector<cBase*> reached;
    child->VisitReferences(
        0x40000, nullptr, [](cBase*, cBase* to, void* user) { static_cast<std::vector<cBase*>*>(user)->push_back(to); },
        &reached, 0);
    // The group itself comes first, then its seven parents in array order.
    ASSERT_EQ(reached.size(), 8u);
    EXPECT_EQ(reached[0], child);
    for (size_t i = 0; i < parents.size(); ++i) EXPECT_EQ(reached[i + 1], parents[i]);
}

// --- Saved state ---------------------------------------------------------------------------

TEST_F(SoundGroupTest, TheSavedStateHoldsThePauseAndMuteFadersNotTheVolume) {
    eSoundGroup* g = Group(0.5f);
    Instance& i = g->instance;
    i.SetVolume(Instance::kVolume, 0.5f, 0, false);
    i.Pause(120);
    // Stops the pause fade 30 ticks into its 120, so current level, target and step all have
    // something to lose in saving. The instant pause after it adds to the count and leaves the
    // pending one waiting.
    i.Update(30);
    i.Pause(0);
    i.SetVolume(Instance::kMute, 0.25f, 90, false);
    i.fVolume = 0.7f;
    i.fReverbLevel = 0.3f;

    // The form field by field.
    std::vector<uint8_t> expected(128), written(128);
    cOutStream byHand(expected.data(), 128, false);
    i.faders[Instance::kPause].Write(byHand);
    i.faders[Instance::kMute].Write(byHand);
    byHand.Write(1, 32, false);
    byHand.Write(1, 32, false);
    byHand.Write(0.7f, false);
    byHand.Write(0.3f, false);
    cOutStream out(written.data(), 128, false);
    i.Write(out);
    // Compared first because both buffers are then cut to the length written by hand; a longer or
    // shorter form would otherwise pass or fail on unused bytes.
    ASSERT_EQ(out.NumBytesWritten(), byHand.NumBytesWritten());
    expected.resize(static_cast<size_t>(byHand.NumBytesWritten()));
    written.resize(expected.size());
    EXPECT_EQ(written, expected);

    eSoundGroup* restored = Group(0.5f);
    // 0.9 differs from the 0.5 of the saved instance, so a volume fader wrongly restored would
    // show.
    restored->instance.SetVolume(Instance::kVolume, 0.9f, 0, false);
    const float volumeLevel = FaderLevel(restored, Instance::kVolume);
    cInStream in(written.data(), static_cast<int>(written.size()));
    restored->instance.Read(in);
    EXPECT_FALSE(in.IsUnderflow());
    const Instance& r = restored->instance;
    EXPECT_EQ(FaderLevel(restored, Instance::kVolume), volumeLevel) << "not in the saved state";
    for (Instance::eFader f : {Instance::kPause, Instance::kMute}) {
        EXPECT_EQ(r.faders[f].vCurrent.fLevel, i.faders[f].vCurrent.fLevel);
        EXPECT_EQ(r.faders[f].vTarget.fLevel, i.faders[f].vTarget.fLevel);
        EXPECT_EQ(r.faders[f].fStep, i.faders[f].fStep);
        EXPECT_EQ(r.faders[f].bActive, i.faders[f].bActive);
    }
    EXPECT_EQ(r.nPendingPauses, 1);
    EXPECT_EQ(r.nPauseCount, 1);
    // The group's volume is 0.5, so 0.7 can only have come from the stream.
    EXPECT_EQ(r.fVolume, 0.7f);
    EXPECT_EQ(r.fReverbLevel, 0.3f);
}

// Counts below 0 and levels that are not numbers come from damaged state only.
TEST_F(SoundGroupTest, ADamagedSavedStateKeepsCountsAndLevelsSound) {
    eSoundGroup* g = Group(0.5f);
    // Set after the instance's reset, so this value gets to the instance only when the read falls
    // back on the group.
    g->fReverbLevel = 0.25f;
    std::vector<uint8_t> buffer(64);
    cOutStream out(buffer.data(), 64, false);
    eAudioFader().Write(out);
    eAudioFader().Write(out);
    out.Write(-3, 32, false);
    out.Write(-1, 32, false);
    out.Write(std::nanf(""), false);
    out.Write(INFINITY, false);
    cInStream in(buffer.data(), out.NumBytesWritten());
    g->instance.Read(in);
    EXPECT_EQ(g->instance.nPendingPauses, 0);
    EXPECT_EQ(g->instance.nPauseCount, 0);
    // A level that is not a finite number is replaced by the group's own, here 0.5 and 0.25, while
    // a negative count becomes 0.
    EXPECT_EQ(g->instance.fVolume, 0.5f);
    EXPECT_EQ(g->instance.fReverbLevel, 0.25f);

    // Counts at the limit stay paused rather than wrapping round.
    std::vector<uint8_t> large(64);
    cOutStream most(large.data(), 64, false);
    eAudioFader().Write(most);
    eAudioFader().Write(most);
    most.Write(INT_MAX, 32, false);
    most.Write(INT_MAX, 32, false);
    most.Write(1.0f, false);
    most.Write(1.0f, false);
    cInStream limit(large.data(), most.NumBytesWritten());
    g->instance.Read(limit);
    g->instance.Pause(0);
    g->instance.Pause(30);
    // 60 ticks outlast the fade of 30, so the pending pauses move onto a count already at INT_MAX.
    // A plain sum would overflow, and a negative count would read as not paused.
    g->instance.Update(60);
    EXPECT_EQ(g->instance.nPauseCount, INT_MAX);
    EXPECT_TRUE(g->instance.IsPaused());
    // Drops the counts at the limit, so the state written next holds one counted and one pending
    // pause.
    g->instance.Reset(true);

    // Cut short, the stream says it ran out; with a bit flipped, the counts stay
    // at 0 or above and the levels numbers.
    std::vector<uint8_t> whole(64);
    cOutStream full(whole.data(), 64, false);
    g->instance.Pause(0);
    g->instance.Pause(60);
    g->instance.fVolume = 0.75f;
    g->instance.Write(full);
    whole.resize(static_cast<size_t>(full.NumBytesWritten()));
    // Tries every length short of the whole, starting with an empty stream.
    for (size_t n = 0; n < whole.size(); ++n) {
        cInStream cut(whole.data(), static_cast<int>(n));
        g->instance.Read(cut);
        EXPECT_TRUE(cut.IsUnderflow()) << n;
    }
    // Lives until the end of the test and so covers every read below, where a flipped bit can turn
    // a stored float into a huge or denormal one.
    const FloatTrapsOff traps;
    for (size_t bit = 0; bit < whole.size() * 8; ++bit) {
        std::vector<uint8_t> flipped = whole;
        // Flips one bit in a fresh copy each time, so damage never adds up. Bit 13, for example,
        // is mask 0x20 in byte 1.
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        cInStream in(flipped.data(), static_cast<int>(flipped.size()));
        g->instance.Read(in);
        EXPECT_GE(g->instance.nPendingPauses, 0) << bit;
        EXPECT_GE(g->instance.nPauseCount, 0) << bit;
        // Asks for a finite number, not a sensible one: flipping the top exponent bit of 0.75
        // gives about 2.6e38, which is still finite.
        EXPECT_TRUE(std::isfinite(g->instance.fVolume)) << bit;
        EXPECT_TRUE(std::isfinite(g->instance.fReverbLevel)) << bit;
    }
}

}  // namespace
