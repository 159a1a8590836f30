// The demo game's ground vehicle as the program plays it on the demo disc with the
// demo's walk (tools/demo/walk.input, seed fixed by the harness): it comes and goes
// with its region, stands until the player walks into the region's drive trigger,
// drives its loop on its wheels clear of the walk, shows in its colour and resumes
// from the saved game; values worked out from the disc source's vehicle and trigger
// lines.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "entity/gcEntity.h"
#include "entity/gcSimpleGroundVehicleController.h"
#include "physics/eSimpleGroundVehicleController.h"
#include "tests/game/DemoProgram.h"
#include "tools/lib/DemoVehicle.h"

namespace demovehicle_test {
namespace {

using demoprogram::DemoProgramTest;
using demoprogram::Playthrough;

// The walk's frames count from the player's first step, 282 (see gcDemoWorldTest):
// the harness plays the title and skips the opening cinematic, and the rest of the
// walk counts from the first map frame it samples, the stick pushed there.
constexpr int kWalkStart = 282;
// Well past the restore of the saved game (2 at the walk's 1104; the load runs on
// the memory card's own thread, which each retrace waits for), up to the pause at
// its 1190.
constexpr int kFrames = 1188 - kWalkStart;

// The vehicle after a map frame.
struct Seen {
    bool present = false;
    bool regionLoaded = false;  // its region is in one of the map's slots
    bool active = false;
    mOCS frame = mOCS::Identity();
    int supports = 0, grounded = 0;  // the physics controller's, and those on the ground
};
std::vector<Seen> g_seen;
// A picture with the vehicle ahead of the camera, and its frame.
demoprogram::Picture g_inView;
int g_inViewFrame = 0;
// The camera's view of the vehicle then: its bearing off the view's direction
// (degrees, positive to the left) and its distance.
float g_bearing = 0.0f, g_distance = 0.0f;
// A picture before the vehicle's region is loaded.
constexpr int kBeforeRegion = 30;

gcEntity* FindVehicle() {
    gcEntity* e = gcEntity::s_pFirstEntity;
    if (e) do {
            const cGUID& g = e->GetGUID();
            if (g.a == demo::kGameGuid && g.b == demo::VehicleEntityGuid(0)) return e;
            e = e->GetNextEntityInRing();
        } while (e && e != gcEntity::s_pFirstEntity);
    return nullptr;
}

// Headings as the game's: degrees about +Z, 0 along +Y, positive to the left.
float Heading(float x, float y) { return std::atan2(-x, y) * 57.2957795f; }
float Wrap(float a) { return a - 360.0f * std::floor((a + 180.0f) / 360.0f); }

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The vehicle line as the disc source's game section reads it: a region declared
// before, then the line; what it refuses, with the reason.
TEST(DemoVehicleLine, ReadsTheBodyRideColourSpeedAndLoopAndRefusesWhatCannotDrive) {
    const std::string loop = " -2 44 -2 56 -4 56 -4 44";
    struct Case {
        std::string line;
        const char* why;  // null: read
    } cases[] = {
        {"vehicle C 0.8 1.2 0.4 0.15 20C040 3" + loop, nullptr},
        {"vehicle C 0.8 1.2 0.4 0.15 20C040 3 -2 44 -2 56", "expected"},  // two points
        {"vehicle C 0.8 1.2 0.4 0.15 20C040 3" + loop + " -3", "expected"},  // half a point
        {"vehicle D 0.8 1.2 0.4 0.15 20C040 3" + loop, "no region \"D\""},
        {"vehicle C 0.8 1.2 0.4 0.15 20C04 3" + loop, "not a colour"},
        {"vehicle C 0.8 1.2 0.4 0.15 20C040 0" + loop, "outside"},  // no speed
        {"vehicle C 0.8 1.2 0.4 0.6 20C040 3" + loop, "wheels"},  // wheels longer than the body
        {"vehicle C 0.8 1.2 0.4 0.15 20C040 3 -2 44 -2 56 -4 61 -4 44", "outside region \"C\""},
        {"vehicle C 0.8 1.2 0.4 0.15 20C040 3 -2 44 -2 44 -4 56 -4 44", "same"},
        {"vehicle C 0.8 1.2 0.4 0.15 20C040 3" + loop + " -2 44", "do not repeat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        demo::GameSpec spec;
        std::string why;
        ASSERT_TRUE(demo::ParseGameLine(Words("region C -6 40 6 60 3050C0"), &spec, &why)) << why;
        const bool read = demo::ParseGameLine(Words(c.line), &spec, &why);
        if (!c.why) {
            ASSERT_TRUE(read) << why;
            ASSERT_EQ(spec.vehicles.size(), 1u);
            const demo::GameVehicle& v = spec.vehicles[0];
            EXPECT_EQ(v.region, 0);
            EXPECT_EQ(v.size, (std::array<float, 3>{0.8f, 1.2f, 0.4f}));
            EXPECT_EQ(v.ride, 0.15f);
            EXPECT_EQ(v.rgb, 0x20C040u);
            EXPECT_EQ(v.speed, 3.0f);
            ASSERT_EQ(v.loop.size(), 4u);
            EXPECT_EQ(v.loop[2], (std::array<float, 2>{-4.0f, 56.0f}));
            // Round the rectangle and back: 12 + 2 + 12 + 2.
            EXPECT_FLOAT_EQ(demo::VehicleLoopLength(v), 28.0f);
        } else {
            EXPECT_FALSE(read);
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            EXPECT_TRUE(spec.vehicles.empty());
        }
    }
}

class DemoVehicleTest : public DemoProgramTest {
protected:
    static void SetUpTestSuite() { s_run = nullptr; }
    static void TearDownTestSuite() {
        delete s_run;
        s_run = nullptr;
    }
    const Playthrough& Walk() {
        if (!s_run) {
            auto* run = new Playthrough;
            run->script = demoprogram::MapWalk(demoprogram::ReadText(DEMO_WALK_INPUT), kWalkStart);
            run->mapFrames = kFrames;
            run->pictureFrames = {kBeforeRegion};
            g_seen.clear();
            g_inViewFrame = 0;
            run->each = [run](int frame) {
                Seen s;
                const int region = run->game.vehicles.empty() ? 0 : run->game.vehicles[0].region;
                if (gcMap* map = gcMap::s_pMap) {
                    cGUIDT<gcRegion> pair[2];
                    map->GetLoadedRegions(pair);
                    s.regionLoaded = pair[0].b == demo::RegionGuid(region) || pair[1].b == demo::RegionGuid(region);
                }
                if (gcEntity* e = FindVehicle()) {
                    s.present = true;
                    s.active = e->IsActive();
                    s.frame = e->GetLocalToWorld();
                    const auto* c = e->GetPrimaryController<gcSimpleGroundVehicleController>();
                    if (const eSimpleGroundVehicleController* v = c ? c->GetSimpleGroundVehicle() : nullptr) {
                        s.supports = v->GetNumSupports();
                        for (int i = 0; i < s.supports; ++i) s.grounded += v->GetSupport(i)->IsGrounded();
                    }
                }
                g_seen.push_back(s);
                // The first frame, a second after it appeared, that the camera looks
                // at it from near: within 12 degrees of the view's direction and 12 m.
                const demoprogram::Sample& at = run->frames.back();
                if (!g_inViewFrame && s.present && at.camera && g_seen.size() > 30 &&
                    g_seen[g_seen.size() - 31].present) {
                    const mVec3 d = s.frame.position - at.cameraAt;
                    const float bearing = Wrap(Heading(d.x, d.y) - Heading(at.cameraLooks.x, at.cameraLooks.y));
                    const float distance = std::hypot(d.x, d.y);
                    if (std::abs(bearing) < 12.0f && distance < 12.0f) {
                        host::VIPresentedFrame(&g_inView.rgb, &g_inView.width, &g_inView.height);
                        g_inViewFrame = frame;
                        g_bearing = bearing;
                        g_distance = distance;
                    }
                }
            };
            const bool played = Play(*run);
            s_run = run;
            EXPECT_TRUE(played);
        }
        return *s_run;
    }
    static const Seen& Vehicle(int frame) { return g_seen[static_cast<size_t>(frame - 1)]; }
    static int FirstPresent(int from = 1) {
        for (int f = from; f <= static_cast<int>(g_seen.size()); ++f)
            if (Vehicle(f).present) return f;
        return 0;
    }
    // Its distance across the floor on frame f from where it first stood.
    static float Moved(int f) {
        const mVec3 d = Vehicle(f).frame.position - Vehicle(FirstPresent()).frame.position;
        return std::hypot(d.x, d.y);
    }
    // The first frame it stands a centimetre off its place.
    static int SetsOff() {
        for (int f = FirstPresent(); f > 0 && f <= static_cast<int>(g_seen.size()) && Vehicle(f).present; ++f)
            if (Moved(f) > 0.01f) return f;
        return 0;
    }
    // The first frame the player is in the region's drive trigger, coming from the
    // south: its position (a trigger finds an entity by it) past the box's south face.
    static int EntersDrive(const Playthrough& run) {
        const demo::GameTrigger* drive = nullptr;
        for (const demo::GameTrigger& t : run.game.triggers)
            if (t.action == "drive") drive = &t;
        if (!drive) return 0;
        const float south = drive->position[1] - drive->size[1] / 2;
        for (int f = 1; f <= static_cast<int>(run.frames.size()); ++f)
            if (run.frames[static_cast<size_t>(f - 1)].player.y > south) return f;
        return 0;
    }
    // The frame the saved game was put back: the player jumps from B back to the pad.
    static int Restored(const Playthrough& run) {
        for (int f = 1; f < static_cast<int>(run.frames.size()); ++f)
            if (run.frames[static_cast<size_t>(f)].player.y - run.frames[static_cast<size_t>(f - 1)].player.y > 10.0f)
                return f + 1;
        return 0;
    }
    static Playthrough* s_run;
};
Playthrough* DemoVehicleTest::s_run = nullptr;

TEST_F(DemoVehicleTest, ItComesAndGoesWithItsRegion) {
    const Playthrough& run = Walk();
    ASSERT_GE(g_seen.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(run.game.vehicles.size(), 1u);
    // Made when its region is added to the world, gone when the region goes: the walk
    // brings C in crossing B's north half, sends it out walking back through B's
    // south half, and the saved game (taken on C's pad) brings it back.
    int appeared = 0, left = 0, back = 0;
    for (int f = 1; f <= kFrames; ++f) {
        ASSERT_EQ(Vehicle(f).present, Vehicle(f).regionLoaded) << "frame " << f;
        // Switched on as its region comes in; switched off only as the region leaves
        // the world, the frame before it is deleted.
        if (Vehicle(f).present && !Vehicle(f).active) {
            ASSERT_TRUE(f < kFrames && !Vehicle(f + 1).present) << "off on frame " << f;
        }
        if (f == 1) continue;
        if (Vehicle(f).present && !Vehicle(f - 1).present) (appeared ? back : appeared) = f;
        if (!Vehicle(f).present && Vehicle(f - 1).present) left = f;
    }
    EXPECT_FALSE(Vehicle(1).present);
    EXPECT_GT(appeared, 1);
    EXPECT_GT(left, appeared);
    // It stands where it was placed until the player walks into C's drive trigger, a
    // frame the walk fixes (not the region's coming in, a frame the loader's thread
    // decides), and sets off at once: the trigger's actions run in that frame's update
    // or the next, and full throttle takes it a centimetre within two more.
    const int enters = EntersDrive(run), sets = SetsOff();
    ASSERT_GT(enters, appeared);
    EXPECT_GE(sets, enters) << "moved " << Moved(enters - 1) << " before";
    EXPECT_LE(sets, enters + 3) << "moved " << Moved(enters + 3);
    const int restored = Restored(run);
    ASSERT_GT(restored, left);
    EXPECT_EQ(back, restored);
}

TEST_F(DemoVehicleTest, ItDrivesItsLoopOnItsWheelsClearOfTheWalk) {
    const Playthrough& run = Walk();
    ASSERT_EQ(run.game.vehicles.size(), 1u);
    const demo::GameVehicle& v = run.game.vehicles[0];
    const int first = FirstPresent();
    ASSERT_GT(first, 0);
    // Placed on the loop's first point, facing the second, its body's underside its
    // ride height above the floor (whose top is at 0).
    const float centre = v.ride + v.size[2] / 2;
    const mOCS& start = Vehicle(first).frame;
    EXPECT_NEAR(start.position.x, v.loop[0][0], 0.2f);
    EXPECT_NEAR(start.position.y, v.loop[0][1], 0.2f);
    EXPECT_NEAR(Wrap(Heading(start.basis.Y.x, start.basis.Y.y) -
                     Heading(v.loop[1][0] - v.loop[0][0], v.loop[1][1] - v.loop[0][1])),
                0.0f, 1.0f);

    // One lap: it passes near each point of the loop in turn and comes back to the
    // first. It steers for a point ahead, so it cuts the turns a little and swings
    // wide coming out of them; half a metre holds it to its line.
    constexpr float kNear = 0.5f;
    auto distanceTo = [](const Seen& s, const std::array<float, 2>& p) {
        return std::hypot(s.frame.position.x - p[0], s.frame.position.y - p[1]);
    };
    const size_t n = v.loop.size();
    int f = first;
    // Off the first point, then every point in order and the first again.
    while (f <= kFrames && Vehicle(f).present && distanceTo(Vehicle(f), v.loop[0]) < kNear) ++f;
    for (size_t k = 1; k <= n; ++k) {
        const std::array<float, 2>& p = v.loop[k % n];
        while (f <= kFrames && Vehicle(f).present && distanceTo(Vehicle(f), p) >= kNear) ++f;
        ASSERT_TRUE(f <= kFrames && Vehicle(f).present) << "point " << k % n << " not reached";
    }
    // At its speed the lap takes the loop's length over it (30 frames a second), from
    // setting off, and a little more for the start from rest and the cut corners' arcs.
    const float lap = demo::VehicleLoopLength(v) / v.speed * 30.0f;
    const int sets = SetsOff();
    ASSERT_GT(sets, 0);
    EXPECT_GT(f - sets, 0.9f * lap);
    EXPECT_LT(f - sets, 1.1f * lap);

    // On its wheels the whole time, from its first physics step on: the body level and
    // at its ride height, and once it drives all four supports on the floor (standing,
    // its body may sleep and its supports cast nothing): it never rises above it,
    // and sinks at most a frame's fall under gravity (g / 30^2, as it settles onto
    // its supports) below the 5 mm the supports let it sink before they push; and
    // never nearer the player's line (x = 0) than its half width with the wheels and
    // the player's half size.
    const float reach = v.size[0] / 2 + demo::kWheelWidth;
    const int restored = Restored(run);
    for (int g = first; g <= kFrames; ++g) {
        const Seen& s = Vehicle(g);
        if (!s.active) continue;
        SCOPED_TRACE(testing::Message() << "frame " << g);
        ASSERT_EQ(s.supports, 4);
        if (Vehicle(g - 1).present && g > sets) {
            ASSERT_EQ(s.grounded, 4);
        }
        ASSERT_LT(s.frame.position.z, centre + 0.001f);
        ASSERT_GT(s.frame.position.z, centre - 0.005f - 9.8f / 900.0f - 0.001f);
        ASSERT_GT(s.frame.basis.Z.z, std::cos(2.0f / 57.2957795f));
        ASSERT_LT(s.frame.position.x + reach, run.frames[static_cast<size_t>(g - 1)].player.x - demo::kPlayerHalfHeight);
        // Between frames it moves no faster than its speed.
        if (g > first && Vehicle(g - 1).present && g != restored) {
            const mVec3 step = s.frame.position - Vehicle(g - 1).frame.position;
            ASSERT_LT(std::hypot(step.x, step.y), v.speed / 30.0f + 0.005f);
        }
    }
}

TEST_F(DemoVehicleTest, ItShowsInItsColour) {
    const Playthrough& run = Walk();
    const demo::GameVehicle& v = run.game.vehicles.at(0);
    ASSERT_GT(g_inViewFrame, 0) << "the camera never looked at the vehicle";
    ASSERT_EQ(g_inView.rgb.size(), size_t(640) * 480 * 3);
    // Its body is a plain texture of its colour times the mesh's mid-grey vertex
    // colour 0x8410, widened to (132, 130, 132), which the combiner doubles with its
    // weight c + c / 128: 2 x ((t x (c + c / 128) + 128) >> 8).
    auto drawn = [](int t, int c) { return 2 * ((t * (c + c / 128) + 128) >> 8); };
    const int r = drawn(static_cast<int>(v.rgb >> 16), 132), g = drawn(static_cast<int>((v.rgb >> 8) & 0xFF), 130),
              b = drawn(static_cast<int>(v.rgb & 0xFF), 132);
    // The display copy's luma and chroma move it by a few steps.
    auto body = [&](const demoprogram::Picture& p, double* column) {
        int count = 0;
        double sum = 0;
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x) {
                const uint8_t* c = p.At(x, y);
                if (std::abs(c[0] - r) <= 8 && std::abs(c[1] - g) <= 8 && std::abs(c[2] - b) <= 8) ++count, sum += x;
            }
        if (column) *column = count ? sum / count : -1;
        return count;
    };
    EXPECT_EQ(body(run.pictures.at(kBeforeRegion), nullptr), 0);
    // Seen from at most 12 m the body's top, 0.8 x 1.2 m, covers a good many pixels,
    // on the side of the screen it lies on.
    double column = 0;
    const int pixels = body(g_inView, &column);
    EXPECT_GT(pixels, 100) << "frame " << g_inViewFrame << " at " << g_distance << " m";
    if (std::abs(g_bearing) > 3.0f) {
        EXPECT_EQ(column < 320.0, g_bearing > 0.0f) << "bearing " << g_bearing;
    }
}

TEST_F(DemoVehicleTest, TheSavedGameBringsItBackWhereThePadCapturedItAndItDrivesOn) {
    const Playthrough& run = Walk();
    const demo::GameVehicle& v = run.game.vehicles.at(0);
    const int restored = Restored(run);
    ASSERT_GT(restored, 0);
    ASSERT_TRUE(Vehicle(restored).present);
    // Where it stood on a frame while the player was on the pad (the capture's).
    const mVec3 back = Vehicle(restored).frame.position;
    float nearest = 1e9f;
    for (int f = 1; f < restored; ++f) {
        const demo::GameTrigger* pad = nullptr;
        for (const demo::GameTrigger& t : run.game.triggers)
            if (t.action == "save") pad = &t;
        ASSERT_NE(pad, nullptr);
        const mVec3& p = run.frames[static_cast<size_t>(f - 1)].player;
        if (!Vehicle(f).present || std::abs(p.y - pad->position[1]) > pad->size[1] / 2 + 1.0f) continue;
        nearest = std::min(nearest, (Vehicle(f).frame.position - back).Length());
    }
    EXPECT_LT(nearest, 0.05f);
    // And drives on at its speed: half a second later it is most of half a second's
    // travel on.
    ASSERT_LE(restored + 15, kFrames);
    const mVec3 later = Vehicle(restored + 15).frame.position;
    EXPECT_GT(std::hypot(later.x - back.x, later.y - back.y), 0.8f * v.speed / 2);
}

}  // namespace
}  // namespace demovehicle_test
