// Frames as the display shows them: back in RGB from the external frame buffer,
// black while blacked out, and written as PNG files every Nth frame; the window
// left out, said once, where there is no display.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "sdk/gx.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/vi.h"

namespace {

constexpr u32 kWidth = 640, kLines = 480;

class VIPresent : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the reset, so that a value in the caller's environment does not make
        // these tests write files.
        unsetenv("ENGINE_FRAME_DUMP");
        host::ResetVI();
        host::SetRetraceClock(host::RetraceClock::kUnthrottled);
        VIInit();
        VIConfigure(&GXNtsc480IntDf);
        VISetBlack(FALSE);
        VIFlush();
    }
    void TearDown() override {
        unsetenv("ENGINE_FRAME_DUMP");
        host::ResetVI();
    }

    // A frame of one luminance with neutral differences, a brighter first column.
    static void FillFrame(u8* xfb, u8 y) {
        for (u32 i = 0; i < kWidth * kLines; ++i) {
            // Two bytes a pixel: luminance first, then a colour difference, where 128 means none,
            // so red, green and blue come out equal.
            xfb[2 * i] = (i % kWidth == 0) ? 235 : y;
            xfb[2 * i + 1] = 128;
        }
    }

    // Returns three bytes a pixel. A failed check is recorded but does not stop the caller, since
    // ASSERT macros cannot be used in a function that returns a value.
    static std::vector<u8> Shown() {
        std::vector<u8> rgb;
        u32 w = 0, h = 0;
        EXPECT_TRUE(host::VIPresentedFrame(&rgb, &w, &h));
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kLines);
        return rgb;
    }
};

// 614400 bytes each, on the 32-byte boundary that VISetNextFrameBuffer insists on.
alignas(32) u8 s_frames[4][kWidth * kLines * 2];

TEST_F(VIPresent, TheShownFrameIsBackInRGB) {
    FillFrame(s_frames[0], 16 + 110);  // 1.164 x 110 = 128
    VISetNextFrameBuffer(s_frames[0]);
    VIFlush();
    const std::vector<u8> rgb = Shown();
    EXPECT_EQ(rgb[0], 255);  // luminance 235 is white
    // Bytes 3 to 5 are the second pixel, the first one past the bright column; the tolerance of 1
    // allows for rounding.
    for (int i = 3; i < 6; ++i) EXPECT_NEAR(rgb[i], 128, 1);

    VISetBlack(TRUE);
    // The buffer still holds the grey picture, so the zeros can come only from the blacking.
    VISetNextFrameBuffer(s_frames[0]);
    VIFlush();
    for (u8 v : Shown()) ASSERT_EQ(v, 0);
}

// On failure the result is empty and the sizes stay as the caller set them.
std::vector<u8> ReadPng(const std::string& path, u32* w, u32* h) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Chosen before the buffer is sized, because PNG_IMAGE_SIZE depends on it: 640 x 480 x 3 =
    // 921600 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<u8> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    *w = image.width;
    *h = image.height;
    return rgb;
}

TEST_F(VIPresent, EverySecondFrameIsWrittenAsAPngOfWhatWasShown) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("frames-" + std::to_string(getpid()));
    // A folder left by an earlier process with the same id could hold a frame-1.png and fail the
    // test.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    setenv("ENGINE_FRAME_DUMP", (dir.string() + ",2").c_str(), 1);
    host::ResetVI();
    VIInit();
    VIConfigure(&GXNtsc480IntDf);
    VISetBlack(FALSE);
    // Entry 0 stays empty, so that shown[n] goes with frame-n.png.
    std::vector<u8> shown[5];
    for (int n = 1; n <= 4; ++n) {
        // Luminances 30, 60, 90 and 120: a file holding the wrong frame cannot compare equal.
        FillFrame(s_frames[n - 1], static_cast<u8>(30 * n));
        VISetNextFrameBuffer(s_frames[n - 1]);
        VIFlush();
        shown[n] = Shown();
    }
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const std::string path = (dir / ("frame-" + std::to_string(n) + ".png")).string();
        EXPECT_EQ(std::filesystem::exists(path), n % 2 == 0);
        if (n % 2) continue;
        u32 w = 0, h = 0;
        const std::vector<u8> png = ReadPng(path, &w, &h);
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kLines);
        EXPECT_TRUE(png == shown[n]);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(VIPresent, AFailedWriteLeavesTheGameRunning) {
    setenv("ENGINE_FRAME_DUMP", "/nonexistent-folder/frames", 1);
    host::ResetVI();
    VIInit();
    VIConfigure(&GXNtsc480IntDf);
    testing::internal::CaptureStderr();
    VISetNextFrameBuffer(s_frames[0]);
    VIFlush();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("frame-1.png"), std::string::npos);
    // One newline means the failure took a single line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(host::VIFramesShown(), 1u);
}

// A variable of the environment set or unset for a test, put back afterwards.
class EnvFor {
public:
    EnvFor(const char* name, const char* value) : name_(name) {
        // The flag tells a variable that was unset from one that was empty. The text is copied
        // because setenv may invalidate what getenv returned.
        if (const char* old = getenv(name)) had_ = true, old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvFor() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST_F(VIPresent, WithoutADisplayTheWindowIsSaidOnceAndTheGamePlaysOn) {
    const struct {
        const char* window;
        const char* said;
    } cases[] = {
        {nullptr, "window: no display (DISPLAY and WAYLAND_DISPLAY are not set); running without a window\n"},
        {"auto", "window: no display (DISPLAY and WAYLAND_DISPLAY are not set); running without a window\n"},
        {"0", ""},
    };
    // One is unset and the other empty: both count as no display.
    EnvFor display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window ? c.window : "(unset)");
        // Made inside the loop, so each case's value is undone before the next one is set.
        EnvFor window("ENGINE_WINDOW", c.window);
        host::ResetVI();
        VIInit();
        VIConfigure(&GXNtsc480IntDf);
        VISetBlack(FALSE);
        testing::internal::CaptureStderr();
        for (int n = 0; n < 3; ++n) {
            VISetNextFrameBuffer(s_frames[n % 2]);
            VIFlush();
        }
        // Three frames were flushed, so a message repeated for each would not match.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(host::VIFramesShown(), 3u);
    }
}

}  // namespace
