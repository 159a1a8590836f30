// The development build's exit report: the map frames' update and draw times and
// every living pool's size, peak and refusals, then the program's refusals.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/cMemAllocator.h"
#include "core/cMemPool.h"
#include "game/gcFrameTimes.h"
#include "network/nwNetworkManager.h"
#include "platform/shell/gcGameCoreSteps.h"
#include "sdk/host_sound.h"
#include "sdk/hostcontrol.h"

namespace {

// Checks the text that gcGameCoreSteps::ReportExit writes to the host's report log. ReportLines
// empties the log, asks for a report and returns the lines with the exit report's prefix in their
// order, and Has looks for one whole line among them. The figures come from state shared by the
// whole program, such as the frame times and the network's drop counts, so a test that needs known
// figures sets them before it asks for the report.
std::vector<std::string> ReportLines() {
    host::TakeReportLog();
    gcGameCoreSteps::ReportExit();
    std::vector<std::string> lines;
    std::istringstream in(host::TakeReportLog());
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Exit report: ", 0) == 0) lines.push_back(line);
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

TEST(gcExitReport, ReportsFrameTimesPoolsAndRefusals) {
    gcFrameTimes::Reset();
    gcFrameTimes::AddUpdate(0.010);
    gcFrameTimes::AddUpdate(0.030);
    gcFrameTimes::AddUpdate(0.002);
    gcFrameTimes::AddDraw(0.004);
    gcFrameTimes::AddDraw(0.0065);

    // The pool must still be alive when the report is made, or its line would be missing.
    // Tolerating failure lets a refused request come back as nullptr.
    cStaticMemPool pool("ExitReportPool", 512, cMemAllocator::kTolerateFailure);
    pool.Allocator().Malloc(300, 4, __FILE__, __LINE__);
    EXPECT_EQ(pool.Allocator().Malloc(300, 4, __FILE__, __LINE__), nullptr);  // 600 > 512
    EXPECT_EQ(pool.Allocator().Malloc(250, 4, __FILE__, __LINE__), nullptr);  // 552 > 512
    // 12 bytes still fit beside the first 300, which gives 312 both in use and at peak. The two
    // refused requests add nothing to either figure.
    pool.Allocator().Malloc(12, 4, __FILE__, __LINE__);

    const std::vector<std::string> lines = ReportLines();
    ASSERT_GE(lines.size(), 4u);
    // 42 ms over three updates; 10.5 ms over two draws.
    EXPECT_EQ(lines[0], "Exit report: map frame update [3] frames, average [14.000] ms, peak [30.000] ms");
    EXPECT_EQ(lines[1], "Exit report: map frame draw [2] frames, average [5.250] ms, peak [6.500] ms");
    // Just the start of the line is compared, because the global pool's figures depend on what the
    // rest of the program has allocated.
    EXPECT_EQ(lines[2].rfind("Exit report: pool [Global] size [", 0), 0u) << lines[2];
    EXPECT_TRUE(Has(lines, "Exit report: pool [ExitReportPool] size [512] peak [312] in use [312] refused [2]"));
    // The program's count comes last and holds at least this pool's two.
    unsigned int total = 0;
    ASSERT_EQ(sscanf(lines.back().c_str(), "Exit report: refused allocations [%u]", &total), 1) << lines.back();
    EXPECT_GE(total, 2u);
    gcFrameTimes::Reset();
}

TEST(gcExitReport, WithoutMapFramesTheTimesAreZero) {
    gcFrameTimes::Reset();
    const std::vector<std::string> lines = ReportLines();
    ASSERT_GE(lines.size(), 2u);
    // With no frames the average has nothing to divide by, and the report must still print 0.000.
    EXPECT_EQ(lines[0], "Exit report: map frame update [0] frames, average [0.000] ms, peak [0.000] ms");
    EXPECT_EQ(lines[1], "Exit report: map frame draw [0] frames, average [0.000] ms, peak [0.000] ms");
}

TEST(gcExitReport, CountsTheDatagramsTheNetworkDroppedByWhy) {
    const nwDropCounts kept = nwNetworkManager::s_dropped;
    // Four different counts, so that two reasons swapped in the report would show: 3 + 5 + 7 + 11
    // = 26.
    nwNetworkManager::s_dropped.nDamaged = 3;
    nwNetworkManager::s_dropped.nForeign = 5;
    nwNetworkManager::s_dropped.nReplayed = 7;
    nwNetworkManager::s_dropped.nStranger = 11;
    const std::vector<std::string> lines = ReportLines();
    nwNetworkManager::s_dropped = kept;
    EXPECT_TRUE(Has(lines, "Exit report: network datagrams dropped [26]: damaged [3], not of their session [5], "
                           "replayed [7], from strangers [11]"));
}

TEST(gcExitReport, SaysHowTheSoundOutputKeptUp) {
    const std::vector<std::string> lines = ReportLines();
    // Built from the live counters, since sound played earlier in the program may already have
    // raised them.
    const std::string line = "Exit report: sound output underruns [" + std::to_string(HostSoundUnderruns()) +
                             "], late frames dropped [" + std::to_string(HostSoundFramesDropped()) + "]";
    EXPECT_TRUE(Has(lines, line)) << line;
}

}  // namespace
