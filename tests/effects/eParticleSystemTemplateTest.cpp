// Particle system templates: the stored form with its owned records, the run-time
// state built at Reset, copies, reference visits and the engine module.
#include "effects/eParticleSystemTemplate.h"

#include <cstring>

#include "core/cReferenceVisitor.h"
#include "render/eMaterial.h"
#include "effects/eParticleMotionInitializers.h"
#include "effects/eParticlePositionInitializers.h"
#include "effects/eParticleScalarInitializers.h"
#include "platform/eEngine.h"
#include "tests/effects/ParticleFixture.h"

namespace {

using fixture::DataFileWriter;
using particle::Kind;
using particle::Record;

// Tests here build templates straight from New, or from bytes that particle::TemplateFile lays out
// and ReadTemplate feeds in. Each test deletes its own template, and systems made from a template
// go before it.
class eParticleSystemTemplateTest : public ParticleTest {
protected:
    // The caller owns the result and must delete it. Fresh does not run Reset, so a test that
    // needs the run-time lists, the frame size or the shared set has to read a file or call Reset
    // first.
    eParticleSystemTemplate* Fresh() {
        return static_cast<eParticleSystemTemplate*>(eParticleSystemTemplate::New(&pool, nullptr));
    }
};

// Every field distinct, an initializer in six slots, modifiers around a null
// velocity modifier.
particle::Template FullTemplate() {
    particle::Template t;
    t.flags = 0x6;
    t.maxParticles = 77;
    t.durationTicks = 1200;
    t.preWarmTicks = 300;
    t.birthRate = 4.0f;
    t.birthRateTolerance = 25.0f;
    t.orientationMode = 4;
    t.stretchFactor = 0.5f;
    t.minStretch = 0.25f;
    t.maxStretch = 2.0f;
    t.sheetColumns = 4;
    t.sheetRows = 2;
    t.framesPerSecond = 12;
    t.firstFrame = 1;
    t.lastFrame = 6;
    // The index is the slot: 0 lifetime, 1 position, 2 velocity, 4 roll velocity, 5 colour and 9
    // start frame. Slot 3, roll, stays without a record, so the built list has to close up over a
    // gap. The lambda writes the fields that belong to the record's own class.
    t.initializers[0] = Kind(0x83420101u, [](DataFileWriter& w) { w.S32(900); });
    t.initializers[1] = Kind(0x83420201u, [](DataFileWriter& w) { w.F32(1.0f).F32(2.0f).F32(3.0f); });
    // The two plain arguments, 5 and 1.5, are the speed and tolerance of the velocity base class.
    // The lambda adds heading 10 and pitch 20, so a base and a derived block are both exercised.
    t.initializers[2] = particle::VelocityKind(0x83420301u, 5.0f, 1.5f, [](DataFileWriter& w) { w.F32(10.0f).F32(20.0f); });
    t.initializers[4] = particle::RollVelocityKind(0x83420901u, 2, [](DataFileWriter& w) { w.F32(30.0f); });
    // The colour is stored as one word with the first component in the top byte: 0x80FF0000 must
    // come back as eColor(0x80, 0xFF, 0, 0).
    t.initializers[5] = Kind(0x83420501u, [](DataFileWriter& w) { w.U32(0x80FF0000u); });
    t.initializers[9] = Kind(0x83420A02u);
    t.positionModifier = Kind(kPositionModifierId);
    // The empty record in the middle has to keep its index in aVelocityModifiers, giving size 3
    // with null at 1, yet it must not appear in the list that GetModifiers returns.
    t.velocityModifiers = {Kind(kLogModifierId), Record(), Kind(kLogModifierId)};
    t.modifiers[4] = Kind(kSizeModifierId);
    return t;
}

TEST_F(eParticleSystemTemplateTest, ReadsEveryFieldAndOwnedRecordAndBuildsTheListsInSlotOrder) {
    eParticleSystemTemplate* t = Fresh();
    ASSERT_TRUE(ReadTemplate(t, particle::TemplateFile(FullTemplate())));
    char name[cName::kSize];
    t->GetName(name);
    EXPECT_STREQ(name, "Particles");
    EXPECT_EQ(t->nFlags, 0x6);
    EXPECT_TRUE(t->GetAnimated());
    EXPECT_FALSE(t->GetInstanced());
    EXPECT_EQ(t->nMaxParticles, 77);
    EXPECT_EQ(t->emissionDuration, 1200);
    EXPECT_EQ(t->preWarmTime, 300);
    EXPECT_EQ(t->fBirthRate, 4.0f);
    EXPECT_EQ(t->fBirthRateTolerance, 25.0f);
    EXPECT_EQ(t->hMaterial, nullptr);
    EXPECT_EQ(t->nOrientationMode, 4);
    EXPECT_EQ(t->fStretchFactor, 0.5f);
    EXPECT_EQ(t->fMinStretch, 0.25f);
    EXPECT_EQ(t->fMaxStretch, 2.0f);
    EXPECT_EQ(t->nSheetColumns, 4);
    EXPECT_EQ(t->nSheetRows, 2);
    EXPECT_EQ(t->nFramesPerSecond, 12);
    EXPECT_EQ(t->nFirstFrame, 1);
    EXPECT_EQ(t->nLastFrame, 6);
    // The sheet's share per frame is 1/4 by 1/2 for 4 columns and 2 rows. These values are not in
    // the file; they are worked out from the sheet fields once the template is animated.
    EXPECT_EQ(t->fFrameWidth, 0.25f) << "animated 4 x 2";
    EXPECT_EQ(t->fFrameHeight, 0.5f);

    ASSERT_NE(t->pLifetimeInitializer.Get(), nullptr);
    EXPECT_EQ(static_cast<eScalarLifetimeInitializer*>(t->pLifetimeInitializer.Get())->lifetime, 900);
    // dcast gives null for an object of another class, so the ASSERT that follows checks that the
    // type id created the expected class before its fields are looked at.
    auto* box = dcast<eBoxPositionInitializer*>(t->pPositionInitializer.Get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->vSize, mVec3(1.0f, 2.0f, 3.0f));
    auto* hp = dcast<eHPVelocityInitializer*>(t->pVelocityInitializer.Get());
    ASSERT_NE(hp, nullptr);
    EXPECT_EQ(hp->fSpeed, 5.0f);
    EXPECT_EQ(hp->fSpeedTolerance, 1.5f);
    EXPECT_EQ(hp->fHeading, 10.0f);
    EXPECT_EQ(hp->fPitch, 20.0f);
    auto* spin = dcast<eScalarRollVelocityInitializer*>(t->pRollVelocityInitializer.Get());
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->nSpinDirection, 2);
    EXPECT_EQ(spin->fRollVelocity, 30.0f);
    auto* colour = dcast<eRGBColorInitializer*>(t->pColorInitializer.Get());
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->color, eColor(0x80, 0xFF, 0, 0));
    EXPECT_EQ(t->pRollInitializer.Get(), nullptr);

    // The expected list is in slot order and leaves out the empty roll slot. The comparison is by
    // pointer: the built list must refer to the very objects the slots own, not to copies of them.
    const eParticleInitializer* initializers[] = {t->pLifetimeInitializer, t->pPositionInitializer,
                                                  t->pVelocityInitializer, t->pRollVelocityInitializer,
                                                  t->pColorInitializer, t->pAnimStartFrameInitializer};
    ASSERT_EQ(t->GetInitializers().GetSize(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t->GetInitializers()[i], initializers[i]) << i;
    ASSERT_EQ(t->aVelocityModifiers.GetSize(), 3);
    EXPECT_EQ(t->aVelocityModifiers.Get(1), nullptr);
    // The position modifier comes first, then the velocity modifiers in array order without the
    // null one, then the size modifier. That is 1 + 2 + 1 = 4 entries.
    const eParticleModifier* modifiers[] = {t->pPositionModifier, t->aVelocityModifiers.Get(0),
                                            t->aVelocityModifiers.Get(2), t->pSizeModifier};
    ASSERT_EQ(t->GetModifiers().GetSize(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t->GetModifiers()[i], modifiers[i]) << i;
    delete t;
}

TEST_F(eParticleSystemTemplateTest, ARecordOfAnotherClassLeavesItsSlotEmptyAndTheRestIsRead) {
    particle::Template data;
    // This is a box position record in the lifetime slot. Its three floats must be stepped over
    // although the object is refused; otherwise the sphere's radius of 4 in the next slot would be
    // read from the wrong place.
    data.initializers[0] = Kind(0x83420201u, [](DataFileWriter& w) { w.F32(1.0f).F32(2.0f).F32(3.0f); });
    data.initializers[1] = Kind(0x83420203u, [](DataFileWriter& w) { w.F32(4.0f); });
    data.initializers[7] = Kind(kLogModifierId);  // a modifier where a size initializer goes
    // The id belongs to the initializers' range, while the slot takes a position modifier. It is
    // the opposite mix-up to slot 7 above, and the size modifier after it must still arrive.
    data.positionModifier = Kind(0x83420701u, [](DataFileWriter& w) { w.F32(2.0f); });
    data.modifiers[4] = Kind(kSizeModifierId);
    eParticleSystemTemplate* t = Fresh();
    ASSERT_TRUE(ReadTemplate(t, particle::TemplateFile(data)));
    EXPECT_EQ(t->pLifetimeInitializer.Get(), nullptr);
    EXPECT_EQ(t->pSizeInitializer.Get(), nullptr);
    EXPECT_EQ(t->pPositionModifier.Get(), nullptr);
    auto* sphere = dcast<eSpherePositionInitializer*>(t->pPositionInitializer.Get());
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->fRadius, 4.0f);
    EXPECT_NE(t->pSizeModifier.Get(), nullptr);
    // Refused records leave no null entries behind: the sphere is the one initializer in the list
    // and the size modifier the one modifier.
    EXPECT_EQ(t->GetInitializers().GetSize(), 1);
    EXPECT_EQ(t->GetModifiers().GetSize(), 1);
    delete t;
}

TEST_F(eParticleSystemTemplateTest, BlockVersionsOutsideTheirWindowsFail) {
    // templateReads is the result expected from the whole read. velocityReads and tolerance
    // describe the velocity object alone, because a bad version in an owned block does not make
    // the template's own read fail.
    struct {
        const char* what;
        uint32_t templateVersion;
        Record velocity;
        bool templateReads;
        bool velocityReads;
        float tolerance;
    } cases[] = {
        {"template 1", 1, Record(), true, false, 0.0f},
        {"template 2", 2, Record(), false, false, 0.0f},
        {"template 0", 0, Record(), false, false, 0.0f},
        {"velocity base 2", 1, particle::VelocityKind(0x83420304u, 3.0f, 1.0f), true, true, 1.0f},
        {"velocity base 1 has no tolerance", 1,
         [] {
             // The base block is replaced by one that holds the speed alone. The read must take
             // 3.0 and leave the tolerance at 0 instead of reading on past the end of the block.
             Record r = Kind(0x83420304u);
             r.baseFields = [](DataFileWriter& w) { w.F32(3.0f); };
             return r;
         }(),
         true, true, 0.0f},
        {"velocity base 3", 1,
         [] {
             Record r = particle::VelocityKind(0x83420304u, 3.0f, 1.0f);
             // The base block is accepted at versions 1 and 2. At 3 the object still exists in its
             // slot, but its speed stays 0 although the file holds 3.0.
             r.baseVersion = 3;
             return r;
         }(),
         true, false, 0.0f},
        {"kind 2", 1,
         [] {
             Record r = particle::VelocityKind(0x83420304u, 3.0f, 1.0f);
             // A velocity record nests three blocks, for the kind, the velocity base and the
             // initializer root, each with a version of its own. This case and the next raise one
             // of them at a time, and either one alone is enough to leave the speed unread.
             r.kindVersion = 2;
             return r;
         }(),
         true, false, 0.0f},
        {"root 2", 1,
         [] {
             Record r = particle::VelocityKind(0x83420304u, 3.0f, 1.0f);
             r.rootVersion = 2;
             return r;
         }(),
         true, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        particle::Template data;
        data.version = c.templateVersion;
        data.initializers[2] = c.velocity;
        // The roll record directly behind the velocity record is the probe: its 45 degrees come
        // out right only if the reader stands at the start of slot 3 again after a refused block.
        data.initializers[3] = Kind(0x83420401u, [](DataFileWriter& w) { w.F32(45.0f); });
        eParticleSystemTemplate* t = Fresh();
        EXPECT_EQ(ReadTemplate(t, particle::TemplateFile(data)), c.templateReads);
        if (c.templateReads && c.velocity.typeId != fixture::kNoObject) {
            // The object is expected even where its block fails, since it is created from the type
            // id. What fails is the reading of its fields, so speed and tolerance are 0.
            auto* v = dcast<eOutwardVelocityInitializer*>(t->pVelocityInitializer.Get());
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->fSpeed, c.velocityReads ? 3.0f : 0.0f);
            EXPECT_EQ(v->fSpeedTolerance, c.tolerance);
        }
        if (c.templateReads) {
            // A failed owned block is stepped over: the next slot reads.
            auto* roll = dcast<eScalarRollInitializer*>(t->pRollInitializer.Get());
            ASSERT_NE(roll, nullptr);
            EXPECT_EQ(roll->fRoll, 45.0f);
        }
        delete t;
    }
}

TEST_F(eParticleSystemTemplateTest, CutOrFlippedFilesFailCleanly) {
    const std::vector<uint8_t> good = particle::TemplateFile(FullTemplate());
    {
        eParticleSystemTemplate* t = Fresh();
        // One complete read and delete runs before the used size is taken, so memory that a first
        // read might keep for later use is already part of the baseline and cannot look like a
        // leak.
        ASSERT_TRUE(ReadTemplate(t, good));
        delete t;
    }
    const unsigned int before = pool.GetAllocator()->GetUsedSize();
    // Every cut that loses part of the block (the trailer word is not needed).
    for (size_t size = 0; size + 4 < good.size(); ++size) {
        eParticleSystemTemplate* t = Fresh();
        EXPECT_FALSE(ReadTemplate(t, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size))))
            << size;
        // Reset has to cope with a template whose read stopped halfway, with some slots filled and
        // others empty. The delete then frees whatever had been created up to the cut.
        t->Reset(&pool, false);
        delete t;
    }
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<uint8_t> bad = good;
        // The mask is not zero, so the byte really changes whatever its value was; 0x00 becomes
        // 0x5A, for example. Each pass starts from a fresh copy, which keeps it to one damaged
        // byte.
        bad[at] ^= 0x5A;
        eParticleSystemTemplate* t = Fresh();
        // The result is ignored on purpose: damage to a plain value such as a float still reads,
        // while damage to the block structure fails. Both outcomes have to survive the steps
        // below.
        ReadTemplate(t, bad);
        // Whatever was read can be reset and instanced (the fuzz target also runs it).
        t->Reset(&pool, false);
        delete NewSystem(t);
        delete t;
    }
    // The total covers both loops, but just for this pool. The arrays of a system that is not
    // instanced come from eParticleSystemTemplate::s_pool and are not counted here.
    EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), before) << "every byte went back";
}

TEST_F(eParticleSystemTemplateTest, ResetGivesTheFrameSizeOfAnAnimatedSheetOnly) {
    struct {
        const char* what;
        bool animated;
        int columns, rows;
        float width, height;
    } cases[] = {
        {"animated 4 x 2", true, 4, 2, 0.25f, 0.5f},
        {"not animated", false, 4, 2, 1.0f, 1.0f},
        {"no columns or rows count as one", true, 0, -3, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eParticleSystemTemplate* t = Fresh();
        if (c.animated) t->nFlags |= eParticleSystemTemplate::kAnimated;
        t->nSheetColumns = c.columns;
        t->nSheetRows = c.rows;
        // Reset sets each frame side to one over its count, 1/4 and 1/2 for a 4 x 2 sheet. Counts
        // of 0 and -3 are raised to 1 first, which avoids a division by zero and a negative
        // height. Without the animated flag the whole sheet is one frame.
        t->Reset(&pool, false);
        EXPECT_EQ(t->fFrameWidth, c.width);
        EXPECT_EQ(t->fFrameHeight, c.height);
        delete t;
    }
}

TEST_F(eParticleSystemTemplateTest, InitializeInfoRestartsTheSetAndKeepsWhatTheOwnerSet) {
    struct {
        float rate;
        int preWarm;
        unsigned char flags;
        float interval;
    } cases[] = {
        {0.0f, 0, eParticleSystemUpdateInfo::kEmissionOff, 0.0f},
        {4.0f, 0, 0, 0.25f},
        {2.0f, 1, eParticleSystemUpdateInfo::kPreWarmPending, 0.5f},
    };
    for (const auto& c : cases) {
        eParticleSystemTemplate* t = Fresh();
        t->fBirthRate = c.rate;
        t->preWarmTime = c.preWarm;
        t->nMaxParticles = 33;
        eParticleSystemUpdateInfo info;
        // With all eight low bits set beforehand, a stale flag cannot go unnoticed: the comparison
        // below is for equality, so InitializeInfo must clear the old flags and not just add its
        // own.
        info.nStateFlags = 0xFF;
        info.nLiveCount = 5;
        info.nDrawCount = 5;
        info.elapsed = 100;
        info.emissionMark = 90;
        // From here on the fields must survive InitializeInfo: the jitter timer, the scale and the
        // inherited velocity. The counters above must return to 0, and the maximum is taken from
        // the template.
        info.fJitterTimer = 0.5f;
        info.fParticleScale = 2.0f;
        info.fInheritVelocityFactor = 0.25f;
        info.vInheritVelocity.Set(1.0f, 2.0f, 3.0f);
        t->InitializeInfo(&info);
        EXPECT_EQ(info.nStateFlags, c.flags);
        // The interval is one over the rate, so 4 per second gives 0.25 s and 2 gives 0.5 s. A
        // rate of 0 has no interval; it gives 0 together with the emission-off flag.
        EXPECT_EQ(info.fBirthInterval, c.interval);
        EXPECT_EQ(info.nLiveCount, 0);
        EXPECT_EQ(info.nDrawCount, 0);
        EXPECT_EQ(info.elapsed, 0);
        EXPECT_EQ(info.emissionMark, 0);
        EXPECT_EQ(info.nMaxParticles, 33);
        EXPECT_EQ(info.fJitterTimer, 0.5f);
        EXPECT_EQ(info.fParticleScale, 2.0f);
        EXPECT_EQ(info.fInheritVelocityFactor, 0.25f);
        EXPECT_EQ(info.vInheritVelocity, mVec3(1.0f, 2.0f, 3.0f));
        delete t;
    }
}

TEST_F(eParticleSystemTemplateTest, AnInstancedTemplateBecomesEndlessAndLocalWithASharedSetFromItsPool) {
    eParticleSystemTemplate* t = Fresh();
    // This is an assignment, not an OR, so flags left by New are dropped and the local state
    // checked after Reset cannot be a default.
    t->nFlags = eParticleSystemTemplate::kInstanced;
    t->emissionDuration = 1200;
    t->nMaxParticles = 12;
    t->Reset(&pool, false);
    // Reset overwrites the duration of 1200 with 0, which stands for emission without an end. The
    // set is shared by the template's instances, so it cannot stop for one of them.
    EXPECT_EQ(t->emissionDuration, 0);
    EXPECT_TRUE(t->GetLocal());
    ASSERT_NE(t->GetSharedParticles(), nullptr);
    ASSERT_NE(t->GetSharedDrawParticles(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t->GetSharedParticles()) % 16, 0u);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(t->GetSharedParticles()), &pool);
    EXPECT_EQ(t->sharedInfo.nMaxParticles, 12);

    // Maxima that give no storage, and a pool too small for the arrays.
    cDynamicMemPool small{"ParticleSmall", 4096, cMemAllocator::kTolerateFailure, 1.0f};
    // 1000 records cannot fit into 4096 bytes: position and velocity alone are six floats, 24,000
    // bytes in total. With 0x7FFFFFFF the byte count goes beyond 32 bits, and the size calculation
    // must not wrap to something small that would fit.
    const struct {
        int maximum;
        cMemPool* where;
    } none[] = {{0, &pool}, {-1, &pool}, {0x7FFFFFFF, &small}, {1000, &small}};
    for (const auto& c : none) {
        SCOPED_TRACE(c.maximum);
        t->nMaxParticles = c.maximum;
        // The first pass starts with the arrays for 12 particles still held, so Reset must also
        // let go of old storage when the new maximum gives none.
        t->Reset(c.where, false);
        EXPECT_EQ(t->GetSharedParticles(), nullptr);
        EXPECT_EQ(t->GetSharedDrawParticles(), nullptr);
        // Storage is all or nothing: one array kept after the other failed would show up as used
        // memory in the small pool.
        EXPECT_EQ(small.GetAllocator()->GetUsedSize(), 0u);
    }
    // The template goes before the small pool, a local that is destroyed at the closing brace,
    // because the last Reset was made with that pool.
    delete t;
}

TEST_F(eParticleSystemTemplateTest, ACopyOwnsCopiesOfEveryObjectAndWaitsForItsResetForListsAndSharedSet) {
    eParticleSystemTemplate* t = Fresh();
    ASSERT_TRUE(ReadTemplate(t, particle::TemplateFile(FullTemplate())));
    // The file's flags do not include instancing, so the read built no shared set. The flag is
    // added and Reset runs again, to give the original something that the copy must not take over.
    t->nFlags |= eParticleSystemTemplate::kInstanced;
    t->Reset(&pool, false);
    ASSERT_NE(t->GetSharedParticles(), nullptr);
    eParticleSystemTemplate* copy = Fresh();
    // AssignCopy takes the stored form: plain fields by value and a new object for each filled
    // slot. The run-time state stays empty until Reset, because the lists and arrays of the
    // original belong to the original.
    copy->AssignCopy(t);
    EXPECT_EQ(copy->nMaxParticles, 77);
    EXPECT_EQ(copy->fBirthRateTolerance, 25.0f);
    EXPECT_EQ(copy->nLastFrame, 6);
    EXPECT_EQ(copy->GetSharedParticles(), nullptr);
    EXPECT_EQ(copy->GetInitializers().GetSize(), 0);
    EXPECT_EQ(copy->GetModifiers().GetSize(), 0);
    for (int i = 0; i < eParticleSystemTemplate::kNumInitializerSlots; ++i) {
        const eParticleInitializer* a = t->GetInitializerSlot(i);
        const eParticleInitializer* b = copy->GetInitializerSlot(i);
        // Empty slots must stay empty in the copy, such as slot 3 here. A filled slot needs a
        // different object of the same type, owned by the copy.
        EXPECT_EQ(a == nullptr, b == nullptr) << i;
        if (a) {
            EXPECT_NE(a, b);
            EXPECT_EQ(a->GetType(), b->GetType());
            EXPECT_EQ(b->GetOwner(), copy);
        }
    }
    auto* hp = dcast<eHPVelocityInitializer*>(copy->pVelocityInitializer.Get());
    ASSERT_NE(hp, nullptr);
    EXPECT_EQ(hp->fSpeed, 5.0f) << "the base's fields are copied too";
    EXPECT_EQ(hp->fSpeedTolerance, 1.5f);
    EXPECT_EQ(hp->fPitch, 20.0f);
    EXPECT_EQ(static_cast<eScalarRollVelocityInitializer*>(copy->pRollVelocityInitializer.Get())->nSpinDirection, 2);
    ASSERT_EQ(copy->aVelocityModifiers.GetSize(), 3);
    EXPECT_NE(copy->aVelocityModifiers.Get(0), t->aVelocityModifiers.Get(0));

    copy->Reset(&pool, false);
    EXPECT_EQ(copy->GetInitializers().GetSize(), 6);
    // After its own Reset the list points at the copy's position initializer. An entry still
    // pointing into the original would dangle once that is deleted.
    EXPECT_EQ(copy->GetInitializers()[1], copy->pPositionInitializer.Get());
    EXPECT_NE(copy->GetSharedParticles(), nullptr);
    EXPECT_NE(copy->GetSharedParticles(), t->GetSharedParticles());
    delete copy;
    delete t;
}

TEST_F(eParticleSystemTemplateTest, VisitReferencesEntersEveryOwnedObjectInSlotOrder) {
    eParticleSystemTemplate* t = Fresh();
    ASSERT_TRUE(ReadTemplate(t, particle::TemplateFile(FullTemplate())));
    std::vector<cBase*> seen;
    // The callback has no captures, so it converts to a plain function pointer, and the result
    // vector travels through the user argument. The value 0x100000 has to be the same in the
    // clearing call below.
    t->VisitReferences(
        0x100000, nullptr,
        [](cBase* from, cBase* to, void* user) {
            // The template itself is reported without a referrer; skipping that call leaves just
            // the owned objects, six initializers and four modifiers. Empty slots and the null
            // velocity modifier are not reported.
            if (from) static_cast<std::vector<cBase*>*>(user)->push_back(to);
        },
        &seen, 0);
    t->ClearVisitedReferences(0x100000);
    const std::vector<cBase*> expected = {t->pLifetimeInitializer, t->pPositionInitializer,
                                          t->pVelocityInitializer, t->pRollVelocityInitializer,
                                          t->pColorInitializer, t->pAnimStartFrameInitializer,
                                          t->pPositionModifier, t->aVelocityModifiers.Get(0),
                                          t->aVelocityModifiers.Get(2), t->pSizeModifier};
    EXPECT_EQ(seen, expected);
    delete t;
}

TEST_F(eParticleSystemTemplateTest, TheEngineModuleGivesTheParticlePoolItsMemory) {
    const eEngine::eModuleFunctions f = eEngine::GetModuleFunctions(eEngine::kParticleSystemTemplate);
    EXPECT_EQ(f.initialize, &eParticleSystemTemplate::Initialize);
    EXPECT_EQ(f.uninitialize, &eParticleSystemTemplate::Uninitialize);
    EXPECT_EQ(f.flip, nullptr);
    cMemAllocator* a = eParticleSystemTemplate::s_pool.GetAllocator();
    EXPECT_STREQ(eParticleSystemTemplate::s_pool.GetName(), "Particle System");
    // The mask tests that both bits are set and leaves the allocator's other flags open.
    EXPECT_EQ(a->GetFlags() & 0x42u, 0x42u);
    EXPECT_TRUE(eParticleSystemTemplate::Initialize());
    EXPECT_EQ(a->GetSize(), 0x100000u);
    eParticleSystemTemplate::Uninitialize();
    EXPECT_EQ(a->GetStart(), nullptr);
    // The second Initialize shows that the module can start again after a shutdown. It also leaves
    // the static pool with memory at the end of the test, which matters because systems take their
    // particle arrays from it.
    EXPECT_TRUE(eParticleSystemTemplate::Initialize());
    EXPECT_NE(a->GetStart(), nullptr);
}

TEST_F(eParticleSystemTemplateTest, TypesAreRegisteredUnderTheirIds) {
    const struct {
        const cType* type;
        unsigned int id;
        const char* display;
        const cType* parent;
        int alignment;
    } cases[] = {
        {eParticleSystemTemplate::Type(), 0xE5E4D06Cu, "Particle System Template", eDynamicGeomTemplate::Type(), 16},
        {eParticleSystem::Type(), 0xCE018AD9u, "Particle System", eDynamicGeom::Type(), 16},
        {eParticleInitializer::Type(), 0x83420000u, "Particle Initializer", cBase::Type(), 0},
        {eParticleVelocityInitializer::Type(), 0x83420300u, "Velocity Initializer", eParticleInitializer::Type(), 0},
        {eParticleAnimStartFrameInitializer::Type(), 0x83420A00u, "AnimStartFrame Initializer",
         eParticleInitializer::Type(), 0},
        {eParticleModifier::Type(), 0x32810000u, "Particle Modifier", cBase::Type(), 0},
        {eParticleRollVelocityModifier::Type(), 0x32810400u, "RollVelocity Modifier", eParticleModifier::Type(), 0},
        {eParticleAspectRatioModifier::Type(), 0x32810800u, "Aspect Ratio Modifier", eParticleModifier::Type(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        // The lookup must return the same type object and not merely one with equal data, since
        // types are compared by address. Files store these ids, so a changed id would stop
        // existing records from being recognised.
        EXPECT_EQ(cType::GetTypeFromId(c.id), c.type);
        EXPECT_STREQ(c.type->GetFriendlyName(), c.display);
        EXPECT_EQ(c.type->GetParent(), c.parent);
        EXPECT_EQ(c.type->GetAlignment(), c.alignment);
    }
    // The abstract types serve as parents and slot types; the concrete kinds have ids of their
    // own.
    EXPECT_TRUE(eParticleInitializer::Type()->IsAbstract());
    EXPECT_TRUE(eParticleSizeModifier::Type()->IsAbstract());
    EXPECT_EQ(eParticleSystemTemplate::Type()->GetDataDirectory(), eGeomTemplate::Type()->GetDataDirectory());
    eParticleSystemTemplate* t = Fresh();
    EXPECT_EQ(t->GetInstanceType(), eParticleSystem::Type());
    delete t;
}

}  // namespace
