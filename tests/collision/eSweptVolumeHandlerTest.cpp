// Swept-volume handlers over pre-filled cull bins of stand-in geoms that hand the
// collector chosen contacts: moving to the first hard contact, slide passes, the
// callbacks, the skip flags and ignore list, object frames, and the slide solver.
#include "collision/eSweptVolumeCollisionHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "collision/eCollisionInfo.h"
#include "collision/eContactForceSolver.h"
#include "collision/eSphereShape.h"
#include "tests/collision/CollisionData.h"
#include "tests/math/MathTestHelpers.h"
#include "tests/support/TestGeoms.h"

using mathtest::ExpectVec;

namespace {

// Absolute tolerance for values that have been through arithmetic or a change of frame; checks
// that pass 0.0f or use EXPECT_EQ instead demand the exact value.
constexpr float kSweptTol = 1e-4f;
using AddFn = std::function<void(const eGeom* geom, const mSphere* spheres, const mCollideInfo* sweeps, int count,
                                 eContactCollector* collector)>;

// Hands the collector what `add` says and keeps what it was asked with.
struct Calls {
    // Goes up by one per GetSweptContacts call, while the two vectors grow by one entry per
    // sphere: a single call for a four-sphere volume gives count 1 and four entries in each
    // vector.
    int count = 0;
    // Held by value and in step with `sweeps`, so entry i of both belongs to the same sphere and
    // can be read after the handler has moved on.
    std::vector<mSphere> spheres;
    std::vector<mCollideInfo> sweeps;
    void Record(int n, const mSphere* s, const mCollideInfo* w) {
        ++count;
        for (int i = 0; i < n; ++i) {
            spheres.push_back(s[i]);
            sweeps.push_back(w[i]);
        }
    }
};

class tSweptStatic : public coltest::tGeom {
public:
    explicit tSweptStatic(cBase* owner) : coltest::tGeom(owner) {}
    bool GetSweptContacts(const eCollisionInfo&, int count, const mSphere* spheres, const mCollideInfo* sweeps,
                          eContactCollector* collector) const override {
        calls.Record(count, spheres, sweeps);
        // Calling an empty std::function throws, so tests that only count calls depend on this
        // check.
        if (add) add(this, spheres, sweeps, count, collector);
        // True even when no contact was added. MeetingNothingMovesAllTheWay still expects Run() to
        // give false, so the outcome has to come from the collected contacts, not from this value.
        return true;
    }
    AddFn add;
    // Mutable because GetSweptContacts is const and still has to record.
    mutable Calls calls;
};

// Counterpart for the dynamic bin. It ignores the collector, so it can show that it was asked, and
// in which space, but can never stop a volume.
class tSweptDynamic : public tDynamicGeom {
public:
    explicit tSweptDynamic(cBase* owner) : tDynamicGeom(owner) {}
    bool GetSweptContacts(const eCollisionInfo&, int count, const mSphere* spheres, const mCollideInfo* sweeps,
                          eContactCollector*) const override {
        calls.Record(count, spheres, sweeps);
        return true;
    }
    mutable Calls calls;
};

// A wall facing the move at each distance along the current pass.
AddFn WallsAt(std::vector<float> distances, int type = eContactCollector::kHard) {
    // Captures copies, since the returned function outlives the arguments of WallsAt. The
    // distances are handed over in the order given, so a test can present a farther wall before a
    // nearer one.
    return [distances, type](const eGeom* geom, const mSphere*, const mCollideInfo*, int, eContactCollector* c) {
        // Taken from the collector at the time of the call, so the wall opposes whatever direction
        // the current pass has. The point below is d along +X, which lies on the path of a
        // SphereRun with its default sweep.
        const mVec3 normal = -c->GetMoveDir();
        for (float d : distances)
            c->AddContactPoint(type, mVec3(d, 0.0f, 0.0f), normal, d, geom, nullptr, 0, 0,
                               eSurfacePropertyTable::Pair(), cHandleT<eCollisionMask>(), false);
    };
}

// `frame` places a dynamic collider. The static geoms here leave it at identity and are placed
// through their own SetLocalToWorld instead.
eCollisionInfo InfoOf(const eGeom* geom, unsigned short collider = 0, const mOCS& frame = mOCS::Identity()) {
    return eCollisionInfo(geom, nullptr, 0, 0, collider, frame, false, false);
}

// A unit sphere at the origin to be moved 1 along +X.
struct SphereRun {
    // The sweep starts at the sphere's centre; a test that replaces one has to replace the other
    // to match. The handler keeps a pointer to the bins member, so a SphereRun must not be copied:
    // the copy's handler would still point at the first one's bins.
    SphereRun() {
        handler.Set(mSphere(mVec3(0.0f, 0.0f, 0.0f), 1.0f));
        handler.SetSweep(mCollideInfo(mVec3(0.0f, 0.0f, 0.0f), mVec3(1.0f, 0.0f, 0.0f), 1.0f));
        handler.SetCullBins(&bins);
    }
    // Declared before the handler, so it is built first and destroyed last and the handler's
    // pointer holds for the handler's whole life.
    eCollisionCullBins bins;
    eSweptSphereCollisionHandler handler;
};

// Keeps one entry per callback in the order they came, so a test can check both what was passed
// and that hard contacts are reported before soft ones.
struct CallbackLog {
    struct Call {
        bool withCollector;
        std::vector<float> distances;
    };
    // Static so that it can be passed as a plain function; the log itself comes back through
    // `user`, which must be the CallbackLog given to SetCallback.
    static void Record(eContactCollector* collector, void* user, eContact* contacts, int count) {
        Call call{collector != nullptr, {}};
        // The distances are copied out during the callback, so later changes to the contact array
        // do not alter the log.
        for (int i = 0; i < count; ++i) call.distances.push_back(contacts[i].distance);
        static_cast<CallbackLog*>(user)->calls.push_back(call);
    }
    std::vector<Call> calls;
};

TEST(eSweptSphereCollisionHandler, MeetingNothingMovesAllTheWay) {
    SphereRun run;
    tSweptStatic empty(nullptr);
    // The second argument picks the bin: true for static, false for dynamic.
    run.bins.AddInfo(InfoOf(&empty), true);
    EXPECT_FALSE(run.handler.Run());
    EXPECT_FALSE(run.handler.HasCollided());
    ExpectVec(run.handler.GetSphere().GetCenter(), 1.0f, 0.0f, 0.0f, kSweptTol);
    // The sweep is used up as the sphere moves: its length is what remains and its start is where
    // the sphere now stands.
    EXPECT_EQ(run.handler.GetSweep().length, 0.0f);
    ExpectVec(run.handler.GetSweep().start, 1.0f, 0.0f, 0.0f, kSweptTol);
    EXPECT_EQ(empty.calls.count, 1);
}

TEST(eSweptSphereCollisionHandler, StopsAtTheNearestHardContact) {
    SphereRun run;
    tSweptStatic walls(nullptr);
    // The farther wall comes first, so taking the first contact instead of the nearest would stop
    // at 0.7.
    walls.add = WallsAt({0.7f, 0.5f});
    run.bins.AddInfo(InfoOf(&walls), true);
    EXPECT_TRUE(run.handler.Run());
    ExpectVec(run.handler.GetSphere().GetCenter(), 0.5f, 0.0f, 0.0f, kSweptTol);
    EXPECT_NEAR(run.handler.GetSweep().length, 0.5f, kSweptTol);
    // The contact at 0.7 must be gone once the stop at 0.5 is known, leaving a single hard
    // contact.
    ASSERT_EQ(run.handler.GetCollector().GetNumContacts(eContactCollector::kHard), 1);
    EXPECT_EQ(run.handler.GetCollector().GetContact(eContactCollector::kHard, 0).distance, 0.5f);
}

TEST(eSweptSphereCollisionHandler, SoftContactsBeyondTheStopGoBeforeTheSoftCallback) {
    SphereRun run;
    tSweptStatic wall(nullptr), nearMud(nullptr), farMud(nullptr);
    wall.add = WallsAt({0.5f});
    nearMud.add = WallsAt({0.25f}, eContactCollector::kSoft);
    farMud.add = WallsAt({0.75f}, eContactCollector::kSoft);
    // The far mud is added ahead of the wall so that, if the bin is walked in order, its contact
    // at 0.75 is collected before the stop at 0.5 is known and has to be dropped afterwards.
    run.bins.AddInfo(InfoOf(&farMud), true);
    run.bins.AddInfo(InfoOf(&wall), true);
    run.bins.AddInfo(InfoOf(&nearMud), true);
    CallbackLog log;
    run.handler.SetCallback(CallbackLog::Record, &log);
    EXPECT_TRUE(run.handler.Run());
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_TRUE(log.calls[0].withCollector);
    EXPECT_EQ(log.calls[0].distances, std::vector<float>{0.5f});
    EXPECT_FALSE(log.calls[1].withCollector) << "the soft contacts come with a null collector";
    EXPECT_EQ(log.calls[1].distances, std::vector<float>{0.25f});
}

TEST(eSweptSphereCollisionHandler, SlidePassesStopAfterNineWithLengthLeft) {
    SphereRun run;
    run.handler.SetFlags(eCollisionHandler::kSlidePasses);
    // Every pass meets a wall a tenth of the way along, turned 45 degrees from the
    // move: the slide keeps 1/sqrt(2) of what is left, so the move never ends.
    tSweptStatic wedge(nullptr);
    wedge.add = [](const eGeom* geom, const mSphere*, const mCollideInfo*, int, eContactCollector* c) {
        const mVec3 d = c->GetMoveDir();
        // For a move along (1, 0, 0), side is a unit vector along Y, say (0, -1, 0), and the
        // normal becomes (-1, -1, 0) / sqrt(2). Taking the part along it out of the move leaves
        // (0.5, -0.5, 0), of length 1/sqrt(2). The slide stays in the XY plane, so the cross
        // product with Z never vanishes on later passes.
        mVec3 side;
        side.Cross(d, mVec3(0.0f, 0.0f, 1.0f));
        side.Normalize();
        mVec3 normal = side - d;
        normal.Normalize();
        c->AddContactPoint(eContactCollector::kHard, mVec3(0.0f, 0.0f, 0.0f), normal, 0.1f * c->GetMoveLength(),
                           geom, nullptr, 0, 0, eSurfacePropertyTable::Pair(), cHandleT<eCollisionMask>(), false);
    };
    run.bins.AddInfo(InfoOf(&wedge), true);
    CallbackLog log;
    run.handler.SetCallback(CallbackLog::Record, &log);
    EXPECT_TRUE(run.handler.Run());
    EXPECT_EQ(wedge.calls.count, 9);
    // Nine passes give nine entries, so a pass without soft contacts makes no second callback.
    EXPECT_EQ(log.calls.size(), 9u);
    // Each pass leaves 0.9 x 1/sqrt(2) of the length it began with.
    EXPECT_NEAR(run.handler.GetSweep().length, std::pow(0.9f / std::sqrt(2.0f), 9.0f), 1e-5f);
    // About 0.017 is left, so it was the number of passes that ended the run and not a move that
    // had run out.
    EXPECT_GT(run.handler.GetSweep().length, 0.001f);
    // The saved contacts of the earlier passes come back behind the last pass's.
    EXPECT_EQ(run.handler.GetCollector().GetNumContacts(eContactCollector::kHard), 9);
    EXPECT_EQ(run.handler.GetCollector().GetNumContacts(eContactCollector::kSavedHard), 0);
}

TEST(eSweptSphereCollisionHandler, SlideAlongAFloorUsesTheRestOfTheMove) {
    SphereRun run;
    run.handler.SetFlags(eCollisionHandler::kSlidePasses);
    run.handler.SetSweep(mCollideInfo(mVec3(0.0f, 0.0f, 0.0f), mVec3(0.6f, 0.0f, -0.8f), 1.0f));
    // A floor met half way; on the floor the move is along it and meets nothing.
    tSweptStatic floor(nullptr);
    // Reports 0.5 on the second pass as well. By then 0.3 of the move is left and it runs at right
    // angles to the normal, so this contact must not stop the sphere again.
    floor.add = [](const eGeom* geom, const mSphere*, const mCollideInfo*, int, eContactCollector* c) {
        c->AddContactPoint(eContactCollector::kHard, mVec3(0.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 1.0f), 0.5f, geom,
                           nullptr, 0, 0, eSurfacePropertyTable::Pair(), cHandleT<eCollisionMask>(), false);
    };
    run.bins.AddInfo(InfoOf(&floor), true);
    // True although the last pass ran its full length: a hard contact in an earlier pass is
    // enough.
    EXPECT_TRUE(run.handler.Run());
    EXPECT_EQ(floor.calls.count, 2);
    // 0.5 along (0.6, 0, -0.8), then the rest's horizontal part, 0.5 x 0.6.
    ExpectVec(run.handler.GetSphere().GetCenter(), 0.3f + 0.3f, 0.0f, -0.4f, kSweptTol);
    EXPECT_EQ(run.handler.GetSweep().length, 0.0f);
}

TEST(eSweptSphereCollisionHandler, FlagsSkipBinsAndIgnoredGeomsArePassed) {
    const struct {
        const char* name;
        unsigned int flags;
        bool ignore;
        // dynamicCalls is the sum over both dynamic geoms, so it is 2 when neither is skipped.
        int staticCalls, dynamicCalls;
    } cases[] = {
        {"both bins", 0, false, 1, 2},
        {"skip static", eCollisionHandler::kSkipStatic, false, 0, 2},
        {"skip dynamic", eCollisionHandler::kSkipDynamic, false, 1, 0},
        {"one ignored", 0, true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so flags, the ignore list and the call counts do not carry
        // over.
        SphereRun run;
        tSweptStatic still(nullptr);
        tSweptDynamic moving(nullptr), ignored(nullptr);
        run.bins.AddInfo(InfoOf(&still), true);
        run.bins.AddInfo(InfoOf(&moving), false);
        run.bins.AddInfo(InfoOf(&ignored), false);
        run.handler.SetFlags(c.flags);
        if (c.ignore) run.handler.AddIgnoreGeom(&ignored);
        run.handler.Run();
        EXPECT_EQ(still.calls.count, c.staticCalls);
        EXPECT_EQ(moving.calls.count + ignored.calls.count, c.dynamicCalls);
        // The sum of 1 alone would also hold if the wrong geom had been passed over, so the
        // ignored one is checked by itself.
        if (c.ignore) {
            EXPECT_EQ(ignored.calls.count, 0);
        }
    }
}

TEST(eSweptSphereCollisionHandler, PiecesSeeTheSphereInTheirObjectsSpace) {
    SphereRun run;
    run.handler.Set(mSphere(mVec3(1.0f, 2.0f, 3.0f), 0.5f));
    run.handler.SetSweep(mCollideInfo(mVec3(1.0f, 2.0f, 3.0f), mVec3(1.0f, 0.0f, 0.0f), 2.0f));
    // A static object a quarter turn about Z at (10, 0, 0): world +X is its -Y.
    mOCS turned = fixture::At(10.0f, 0.0f, 0.0f);
    // The three vectors are the object's axes in world space: its X is world +Y and its Y is world
    // -X. A world vector goes into the object's space by its dot product with each of them.
    turned.basis = mBasis(mVec3(0.0f, 1.0f, 0.0f), mVec3(-1.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 1.0f));
    tSweptStatic still(nullptr);
    still.SetLocalToWorld(turned);
    still.add = [](const eGeom* geom, const mSphere*, const mCollideInfo*, int, eContactCollector* c) {
        // Met 1.5 along, its normal the object's +Y (world -X).
        c->AddContactPoint(eContactCollector::kHard, mVec3(0.0f, 0.0f, 0.0f), mVec3(0.0f, 1.0f, 0.0f), 1.5f, geom,
                           nullptr, 0, 0, eSurfacePropertyTable::Pair(), cHandleT<eCollisionMask>(), false);
    };
    // A dynamic collider recorded at (0, 5, 0) unturned.
    tSweptDynamic moving(nullptr);
    run.bins.AddInfo(InfoOf(&still), true);
    // Its frame has no turn, so the centre is merely shifted: (1, 2, 3) - (0, 5, 0) = (1, -3, 3).
    run.bins.AddInfo(InfoOf(&moving, 1, fixture::At(0.0f, 5.0f, 0.0f)), false);
    EXPECT_TRUE(run.handler.Run());
    // Stops the test before the indexing below if the geom was never asked.
    ASSERT_EQ(still.calls.sweeps.size(), 1u);
    // (1, 2, 3) - (10, 0, 0) = (-9, 2, 3) in the turned frame: x' = y, y' = -x.
    ExpectVec(still.calls.spheres[0].GetCenter(), 2.0f, 9.0f, 3.0f, kSweptTol);
    ExpectVec(still.calls.sweeps[0].dir, 0.0f, -1.0f, 0.0f, kSweptTol);
    EXPECT_EQ(still.calls.sweeps[0].length, 2.0f);
    ASSERT_EQ(moving.calls.spheres.size(), 1u);
    ExpectVec(moving.calls.spheres[0].GetCenter(), 1.0f, -3.0f, 3.0f, kSweptTol);
    const eContact& hit = run.handler.GetCollector().GetContact(eContactCollector::kHard, 0);
    // The contact was given in the object's space and must be back in world space here: the normal
    // (0, 1, 0) becomes world -X, and the point at the object's origin becomes (10, 0, 0).
    ExpectVec(hit.normal, -1.0f, 0.0f, 0.0f, kSweptTol);
    ExpectVec(hit.point, 10.0f, 0.0f, 0.0f, kSweptTol);
    // The distance needs no conversion, as the frame has no scale: 1 + 1.5 = 2.5 along X, with Y
    // and Z unchanged.
    ExpectVec(run.handler.GetSphere().GetCenter(), 2.5f, 2.0f, 3.0f, kSweptTol);
}

TEST(eSweptMultiSphereCollisionHandler, CapsuleEndsAndSpheresMoveTogether) {
    eCollisionCullBins bins;
    tSweptStatic still(nullptr);
    still.SetLocalToWorld(fixture::At(0.0f, 0.0f, 10.0f));
    bins.AddInfo(InfoOf(&still), true);
    eSweptMultiSphereCollisionHandler handler;
    handler.Set(mCapsule(mVec3(0.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 10.0f), 1.0f));
    // The start given here is end A of the capsule; the spheres further along must each get a
    // sweep of their own with the same direction and length.
    handler.SetSweep(mCollideInfo(mVec3(0.0f, 0.0f, 0.0f), mVec3(0.0f, 1.0f, 0.0f), 3.0f));
    handler.SetCullBins(&bins);
    EXPECT_FALSE(handler.Run());
    ExpectVec(handler.GetCapsule().A, 0.0f, 3.0f, 0.0f, kSweptTol);
    ExpectVec(handler.GetCapsule().B, 0.0f, 3.0f, 10.0f, kSweptTol);
    // A capsule of length 10 and radius 1 becomes four spheres spread evenly from A to B, at z =
    // 0, 3.33, 6.67 and 10.
    ASSERT_EQ(handler.GetNumSpheres(), 4);
    ASSERT_EQ(still.calls.sweeps.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const float z = 10.0f * static_cast<float>(i) / 3.0f;
        // Read after the run, so y is 3. The recorded sweeps and spheres date from before the move
        // and start at y = 0.
        ExpectVec(handler.GetSphere(i).GetCenter(), 0.0f, 3.0f, z, kSweptTol);
        // Each sphere swept from its own centre, in the object's space.
        ExpectVec(still.calls.sweeps[i].start, 0.0f, 0.0f, z - 10.0f, kSweptTol);
        ExpectVec(still.calls.sweeps[i].end, 0.0f, 3.0f, z - 10.0f, kSweptTol);
        ExpectVec(still.calls.spheres[i].GetCenter(), 0.0f, 0.0f, z - 10.0f, kSweptTol);
    }
}

TEST(mCollideInfo, SetFromTwoPointsOrADirection) {
    mCollideInfo a;
    // The difference is (0, 3, 4), so the length is 5 and the direction (0, 0.6, 0.8).
    a.Set(mVec3(1, 2, 3), mVec3(1, 5, 7));
    ExpectVec(a.dir, 0.0f, 0.6f, 0.8f, kSweptTol);
    EXPECT_NEAR(a.length, 5.0f, kSweptTol);
    ExpectVec(a.end, 1.0f, 5.0f, 7.0f, 0.0f);
    // Two equal points have no direction; a zero vector is expected rather than the result of
    // dividing by a length of zero.
    a.Set(mVec3(1, 2, 3), mVec3(1, 2, 3));
    ExpectVec(a.dir, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(a.length, 0.0f);
    const mCollideInfo b(mVec3(1, 2, 3), mVec3(0, 0, -1), 2.0f);
    ExpectVec(b.end, 1.0f, 2.0f, 1.0f, 0.0f);
    // Into a frame turned a quarter about Z at (10, 0, 0): the length stays.
    mOCS frame = fixture::At(10.0f, 0.0f, 0.0f);
    frame.basis = mBasis(mVec3(0, 1, 0), mVec3(-1, 0, 0), mVec3(0, 0, 1));
    mCollideInfo c(mVec3(10, 0, 0), mVec3(0, 1, 0), 3.0f);
    // Source and target are the same object, so XformInv has to cope with its input being
    // overwritten. World +Y is the frame's X, which takes the end to (3, 0, 0).
    c.XformInv(c, frame);
    ExpectVec(c.start, 0.0f, 0.0f, 0.0f, kSweptTol);
    ExpectVec(c.dir, 1.0f, 0.0f, 0.0f, kSweptTol);
    ExpectVec(c.end, 3.0f, 0.0f, 0.0f, kSweptTol);
    EXPECT_EQ(c.length, 3.0f);
}

TEST(eCollisionHandlerSplit, RadiusZeroRunsCleanUnderTraps) {
    // The test main traps invalid operations and division by zero.
    mSphere spheres[4];
    int count = 0;
    // A radius of zero with a length of 10 must still give a count that fits the array, here all 4
    // places.
    eCollisionHandler::ConfigureMultiSpheres(mCapsule(mVec3(0, 0, 0), mVec3(0, 0, 10), 0.0f), &count, spheres, 4);
    EXPECT_EQ(count, 4);
    // With no length either, a ratio of length to radius would be 0/0. Two spheres are expected,
    // and `count` must be overwritten, as it still holds 4.
    eCollisionHandler::ConfigureMultiSpheres(mCapsule(mVec3(0, 0, 0), mVec3(0, 0, 0), 0.0f), &count, spheres, 4);
    EXPECT_EQ(count, 2);
}

// --- The slide solver -------------------------------------------------------------------------

eContact Normal(float x, float y, float z) {
    // Zeroes every other field, so a test's result rests on the normals alone.
    eContact c{};
    c.normal.Set(x, y, z);
    return c;
}

TEST(eContactForceSolver, SlidesAlongWhatItMeets) {
    // `slide` is what must be left of `v`. A single contact takes out the normal part in both
    // directions, while with several contacts a velocity that leaves one of them is kept, as in
    // the corner case that retains x = 1. In the V, equal pushes of about 0.707 cancel each other
    // in x and remove z = -1, so the move along y survives.
    const struct {
        const char* name;
        std::vector<mVec3> normals;
        mVec3 v, slide;
    } cases[] = {
        {"one contact, moving into it", {{0, 0, 1}}, {1, 0, -1}, {1, 0, 0}},
        {"one contact, leaving it: still removed", {{0, 0, 1}}, {1, 0, 1}, {1, 0, 0}},
        {"a corner, moving into both", {{0, 0, 1}, {1, 0, 0}}, {-1, 0, -1}, {0, 0, 0}},
        {"a corner, leaving the wall", {{0, 0, 1}, {1, 0, 0}}, {1, 1, -1}, {1, 1, 0}},
        {"the same floor twice", {{0, 0, 1}, {0, 0, 1}}, {0, 0, -1}, {0, 0, 0}},
        {"a floor and a 45-degree wall", {{0, 0, 1}, {-0.70710678f, 0, 0.70710678f}}, {1, 0, -1}, {0, 0, 0}},
        {"a V of two slopes, along its line",
         {{0.70710678f, 0, 0.70710678f}, {-0.70710678f, 0, 0.70710678f}},
         {0, 1, -1},
         {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<eContact> contacts;
        for (const mVec3& n : c.normals) contacts.push_back(Normal(n.x, n.y, n.z));
        // ComputeForces changes the velocity in place and the table is const, so each case works
        // on a copy.
        mVec3 v = c.v;
        eContactForceSolver solver;
        solver.ComputeForces(&v, contacts.data(), static_cast<int>(contacts.size()));
        EXPECT_FALSE(solver.HasFailed());
        ExpectVec(v, c.slide.x, c.slide.y, c.slide.z, kSweptTol);
    }
}

TEST(eContactForceSolver, TheFirstOfTwoEqualContactsTakesTheWholePush) {
    eContact contacts[2] = {Normal(0, 0, 1), Normal(0, 0, 1)};
    mVec3 v(0.0f, 0.0f, -1.0f);
    eContactForceSolver solver;
    solver.ComputeForces(&v, contacts, 2);
    // A push of 1 along the first normal cancels the whole approach of -1. The second contact then
    // has nothing left to resist, so it gets no force and stays out of the clamped set C.
    EXPECT_EQ(solver.f[0], 1.0f);
    EXPECT_EQ(solver.f[1], 0.0f);
    EXPECT_TRUE(solver.C[0]);
    EXPECT_FALSE(solver.C[1]);
}

TEST(eContactForceSolver, AStepBeyondTheLimitStopsTheVolume) {
    // The second normal is so short that pushing along it would take a step of 1e9.
    eContact contacts[2] = {Normal(0, 0, 1), Normal(1e-6f, 0, 0)};
    mVec3 v(-1000.0f, 0.0f, -1.0f);
    eContactForceSolver solver;
    solver.ComputeForces(&v, contacts, 2);
    EXPECT_TRUE(solver.HasFailed());
    // Failure clears the whole velocity, exactly, including the part the floor alone could have
    // dealt with.
    ExpectVec(v, 0.0f, 0.0f, 0.0f, 0.0f);
}

TEST(eContactForceSolver, ASingularClampedSetFailsTheDirection) {
    eContact contacts[3] = {Normal(0, 0, 1), Normal(0, 0, 1), Normal(1, 0, 0)};
    mVec3 v(0.0f, 0.0f, 0.0f);
    eContactForceSolver solver;
    // Run first, with nothing to push, so that the solver already holds these three contacts when
    // C is set by hand and FDirection is called directly.
    solver.ComputeForces(&v, contacts, 3);
    // Both floors clamped: the clamped system has two equal rows.
    solver.C[0] = solver.C[1] = true;
    EXPECT_FALSE(solver.FDirection(2, 3));
    EXPECT_TRUE(solver.HasFailed());
}

TEST(eContactForceSolver, GaussianEliminationSolvesOrRefuses) {
    const struct {
        // The first case has a zero in the first pivot place and solves only with its rows
        // exchanged: 3x + y = 5 and 2y = 4 give (1, 2). In the last, elimination leaves 1.000001 -
        // 1 = 1e-6 as the second pivot, below 1e-5, so it must be refused although the matrix is
        // not strictly singular.
        const char* name;
        float m[2][2];
        float b[2];
        bool solved;
        float x[2];
    } cases[] = {
        {"needs a row swap", {{0, 2}, {3, 1}}, {4, 5}, true, {1, 2}},
        {"scaled rows", {{1e-3f, 1}, {1, 1}}, {1, 2}, true, {1.001001f, 0.998999f}},
        {"a zero row", {{0, 0}, {1, 1}}, {0, 1}, false, {}},
        {"a pivot within 1e-5", {{1, 1}, {1, 1.000001f}}, {1, 1}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Full-sized because the row width is part of the array's type; the 2 passed below limits
        // the work to the top left corner.
        float m[eContactForceSolver::kMaxContacts][eContactForceSolver::kMaxContacts] = {};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) m[i][j] = c.m[i][j];
        float b[2] = {c.b[0], c.b[1]};
        float x[2] = {};
        ASSERT_EQ(eContactForceSolver::GaussianElimination(m, x, b, 2), c.solved);
        // On a refusal x is not checked, so the empty x in those cases is no expectation.
        if (!c.solved) continue;
        EXPECT_NEAR(x[0], c.x[0], 1e-4f);
        EXPECT_NEAR(x[1], c.x[1], 1e-4f);
    }
}

}  // namespace
