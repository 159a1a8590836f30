// The demo's end through the program: minus covers the map with the screen fader, and
// a map that has ended stays covered when minus comes again, whether the cover had
// finished or was still darkening.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/DemoProgram.h"
#include "ui/gcUI.h"

namespace demoend_test {
namespace {

using demoprogram::DemoProgramTest;
using demoprogram::Playthrough;

// Every channel of the screen's middle rows (below the HUD's count), summed.
double MiddleBrightness(const demoprogram::Picture& p) {
    double sum = 0;
    if (p.rgb.size() != size_t(640) * 480 * 3) return -1;
    for (uint32_t y = 80; y < 400; ++y)
        for (uint32_t x = 0; x < 640; ++x) sum += p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2];
    return sum;
}

struct Presses {
    int first, second;
};

// The cover takes a second: 30 frames, its opacity climbing by 1/28 a frame (it ends
// two frames early). The second press comes once it is done, or half-way through it.
// One program run a test.
class DemoEndTest : public DemoProgramTest, public ::testing::WithParamInterface<Presses> {};

TEST_P(DemoEndTest, ASecondMinusLeavesTheEndedMapCovered) {
    const Presses presses = GetParam();
    {
        Playthrough run;
        run.script = "0 0 connect nunchuk\n" + std::to_string(presses.first) + " 0 hold minus\n" +
                     std::to_string(presses.first + 2) + " 0 hold\n" + std::to_string(presses.second) +
                     " 0 hold minus\n" + std::to_string(presses.second + 2) + " 0 hold\n";
        run.mapFrames = 100;
        // A frame before the first press, and frames just after the second and at the end.
        run.pictureFrames = {presses.first - 2, presses.second + 3, presses.second + 10, 100};
        std::vector<float> opacity;
        std::vector<bool> shown;
        run.each = [&](int) {
            const gcUI::gcFader& f = gcUI::s_fullscreenUI.GetScreenFader();
            opacity.push_back(f.GetDrawOpacity());
            shown.push_back(f.IsDrawActive());
        };
        ASSERT_TRUE(Play(run));
        ASSERT_GE(opacity.size(), 100u);

        // Before the end the map shows, uncovered.
        EXPECT_FALSE(shown[presses.first - 3]);
        const double before = MiddleBrightness(run.pictures[presses.first - 2]);
        EXPECT_GT(before, 640.0 * 320 * 3 * 20) << "a map to cover";
        // From the first press on the fader covers more, never less, and from a second
        // after it, wholly, to the end: the second press changes none of it.
        int covered = -1;
        for (size_t i = presses.first; i < opacity.size(); ++i) {
            if (!shown[i]) continue;
            if (covered < 0 && opacity[i] >= 1.0f) covered = static_cast<int>(i) + 1;
            if (i > static_cast<size_t>(presses.first)) {
                EXPECT_GE(opacity[i], opacity[i - 1]) << "frame " << i + 1;
            }
        }
        ASSERT_GT(covered, 0) << "never covered";
        EXPECT_LE(covered, presses.first + 36);
        for (size_t i = static_cast<size_t>(covered) - 1; i < opacity.size(); ++i) {
            EXPECT_TRUE(shown[i]) << "frame " << i + 1;
            EXPECT_EQ(opacity[i], 1.0f) << "frame " << i + 1;
        }
        // What the screen shows once covered: black, after the second press too.
        for (int f : {presses.second + 3, presses.second + 10, 100}) {
            if (f >= covered) {
                EXPECT_LT(MiddleBrightness(run.pictures[f]), before / 100) << f;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AfterOrDuringTheCover, DemoEndTest, ::testing::Values(Presses{10, 60}, Presses{10, 24}),
                         [](const ::testing::TestParamInfo<Presses>& p) {
                             return "SecondAtFrame" + std::to_string(p.param.second);
                         });

}  // namespace
}  // namespace demoend_test
