// The progress line, and that the bar draws on a terminal only.
#include <chrono>
#include <string>
#include <thread>

#include "progress.h"
#include "test_support.h"

namespace {

using namespace duostat_cli;

TEST(ProgressLine, BarCountAndTimeLeft) {
    EXPECT_EQ(ProgressLine(0, 1000, 0.2), "[..............................] 0 of 1000 positions");
    EXPECT_EQ(ProgressLine(250, 1000, 1.0), "[#######.......................] 250 of 1000 positions, about 3 s left");
    EXPECT_EQ(ProgressLine(500, 1000, 100.0),
              "[###############...............] 500 of 1000 positions, about 1 min 40 s left");
    EXPECT_EQ(ProgressLine(1, 1000, 20.0),
              "[..............................] 1 of 1000 positions, about 5 h 33 min left");
    EXPECT_EQ(ProgressLine(999, 1000, 1.0), "[#############################.] 999 of 1000 positions, under 1 s left");
    EXPECT_EQ(ProgressLine(1000, 1000, 4.0), "[##############################] 1000 of 1000 positions");
}

TEST(ProgressBar, DrawsOnlyWhenShownAndOnlyForLongRuns) {
    ::testing::internal::CaptureStderr();
    {
        ProgressBar hidden(100, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        hidden.Update(50);
        hidden.Finish();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    ::testing::internal::CaptureStderr();
    {
        ProgressBar quick(100, true);
        quick.Update(50);  // too early: a short run shows nothing
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    ::testing::internal::CaptureStderr();
    {
        ProgressBar slow(100, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        slow.Update(50);
        slow.Update(60);  // within a tenth of a second of the last: not drawn
    }
    const std::string drawn = ::testing::internal::GetCapturedStderr();
    const std::string prefix = "\rduostat: [###############...............] 50 of 100 positions, about ";
    EXPECT_EQ(drawn.rfind(prefix, 0), 0u) << drawn;
    EXPECT_EQ(drawn.find("60 of 100"), std::string::npos) << drawn;
    // Cleared at the end: spaces over the whole line, and back to its start.
    const std::size_t width = drawn.find('\r', 1) - 1;
    EXPECT_EQ(drawn.substr(width + 1), "\r" + std::string(width, ' ') + "\r") << drawn;
}

}  // namespace
