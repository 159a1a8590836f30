// The window shows the frame as it is dumped: a virtual X server of 24-bit depth, a
// frame of many colours shown with ENGINE_WINDOW=1, and the window read back with
// xwd and compared pixel by pixel with the frame the display stand-in keeps. A window
// resized with xdotool keeps the picture's aspect, black beside it, scaled smoothly;
// a widescreen console setting opens a 16:9 window; F11 toggles fullscreen.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "sdk/gx.h"
#include "sdk/hostcontrol_sc.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/sc.h"
#include "sdk/vi.h"
#include "tests/support/FloatTraps.h"

namespace viwindow_test {
namespace {

constexpr u32 kWidth = 640, kLines = 480;
alignas(32) u8 s_frame[kWidth * kLines * 2];

// A virtual X server on a display of its choosing, ended with the test.
class VirtualDisplay {
public:
    // False (with the reason) when no server starts within a few seconds.
    bool Start(const char* screen, std::string* why) {
        int fds[2];
        if (pipe(fds) != 0) return *why = "no pipe", false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            // The server's chatter and our output streams stay apart.
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) dup2(null, 1), dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return *why = "cannot fork", false;
        }
        // The server writes its display number once it takes connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return *why = "Xvfb did not start (is the package xvfb installed?)", false;
        display_ = ":" + number;
        return true;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Name() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The paths of the libraries loaded in the process.
std::set<std::string> LoadedLibraries() {
    std::set<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && *info->dlpi_name) static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
            return 0;
        },
        &paths);
    return paths;
}

// Keeps the libraries loaded since `before` (the window's and the display drivers it
// brought in) until the program ends. Closing the window unloads the display's GL
// driver, and the blocks that only its globals held would read as leaks of a library
// the leak checker can no longer name.
void KeepLoadedSince(const std::set<std::string>& before) {
    for (const std::string& path : LoadedLibraries())
        if (!before.count(path)) dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// A window dump (xwd's format, 32 bits a pixel) as RGB rows; empty when it is not one.
struct Dump {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

int Shift(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
}

Dump ReadXwd(const std::vector<uint8_t>& b) {
    Dump d;
    if (b.size() < 100) return d;
    const uint32_t headerSize = Be32(b, 0), version = Be32(b, 4), format = Be32(b, 8);
    const uint32_t width = Be32(b, 16), height = Be32(b, 20), byteOrder = Be32(b, 28);
    const uint32_t bpp = Be32(b, 44), bytesPerLine = Be32(b, 48);
    const uint32_t red = Be32(b, 56), green = Be32(b, 60), blue = Be32(b, 64), colours = Be32(b, 76);
    if (version != 7 || format != 2 || bpp != 32 || !red || !green || !blue) return d;
    const size_t data = size_t(headerSize) + size_t(colours) * 12;
    if (b.size() < data + size_t(bytesPerLine) * height || bytesPerLine < width * 4) return d;
    d.width = width, d.height = height;
    d.rgb.resize(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &b[data + size_t(y) * bytesPerLine + size_t(x) * 4];
            const uint32_t v = byteOrder == 0 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                                    uint32_t(p[3]) << 24
                                              : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            uint8_t* o = &d.rgb[(size_t(y) * width + x) * 3];
            o[0] = static_cast<uint8_t>((v & red) >> Shift(red));
            o[1] = static_cast<uint8_t>((v & green) >> Shift(green));
            o[2] = static_cast<uint8_t>((v & blue) >> Shift(blue));
        }
    return d;
}

// The window called "engine" on the display, through xwd.
bool GrabWindow(const std::string& display, Dump* out, std::string* why) {
    const std::string command = "xwd -silent -display " + display + " -name engine 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return *why = "cannot run xwd", false;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    const int status = pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return *why = "xwd is missing (package x11-apps)", false;
    *out = ReadXwd(bytes);
    if (out->rgb.empty()) return *why = "xwd gave no 32-bit window dump", false;
    return true;
}

// Bands of luminance across, colour differences down: every column and row differs,
// so a squeezed, shifted or striped picture cannot match.
void FillBands() {
    for (u32 y = 0; y < kLines; ++y)
        for (u32 x = 0; x < kWidth; ++x) {
            const u32 i = y * kWidth + x;
            s_frame[2 * i] = static_cast<u8>(16 + (x * 219) / kWidth);
            s_frame[2 * i + 1] = static_cast<u8>((x & 1) ? 64 + (y * 128) / kLines : 192 - (y * 128) / kLines);
        }
}

class VIWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = getenv("DISPLAY");
        if (display) saved_ = display, hadDisplay_ = true;
    }
    void TearDown() override {
        setenv("ENGINE_WINDOW", "0", 1);
        host::ResetVI();
        if (hadDisplay_)
            setenv("DISPLAY", saved_.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    std::string saved_;
    bool hadDisplay_ = false;
};

TEST_F(VIWindow, ShowsTheFrameAsDumpedOnA24BitDisplay) {
    VirtualDisplay x;
    std::string why;
    if (!x.Start("800x600x24", &why)) GTEST_SKIP() << "no X server: " << why;
    // The display's libraries run their own floating point (the program sets no traps).
    FloatTrapsOff traps;
    // The window closes before the server goes (an X client whose server goes away
    // ends its process).
    struct CloseWindow {
        std::set<std::string> before = LoadedLibraries();
        ~CloseWindow() {
            KeepLoadedSince(before);
            setenv("ENGINE_WINDOW", "0", 1);
            host::ResetVI();
        }
    } closeWindow;
    setenv("DISPLAY", x.Name().c_str(), 1);
    setenv("ENGINE_WINDOW", "1", 1);
    host::ResetVI();
    host::SetRetraceClock(host::RetraceClock::kUnthrottled);
    VIInit();
    VIConfigure(&GXNtsc480IntDf);
    VISetBlack(FALSE);
    FillBands();
    std::vector<u8> shown;
    u32 w = 0, h = 0;
    Dump grabbed;
    // The window maps asynchronously: show the frame until the window holds it.
    for (int attempt = 0; attempt < 20; ++attempt) {
        VISetNextFrameBuffer(s_frame);
        VIFlush();
        ASSERT_TRUE(host::VIPresentedFrame(&shown, &w, &h));
        if (!GrabWindow(x.Name(), &grabbed, &why)) continue;
        if (grabbed.rgb == shown) break;
    }
    if (grabbed.rgb.empty() && why.find("xwd is missing") != std::string::npos) GTEST_SKIP() << why;
    ASSERT_EQ(grabbed.width, w) << why;
    ASSERT_EQ(grabbed.height, h);
    int wrong = 0, firstX = -1, firstY = -1;
    for (u32 y = 0; y < h; ++y)
        for (u32 x2 = 0; x2 < w; ++x2) {
            const size_t at = (size_t(y) * w + x2) * 3;
            bool same = true;
            for (int c = 0; c < 3; ++c) same &= std::abs(int(grabbed.rgb[at + c]) - int(shown[at + c])) <= 1;
            if (!same && wrong++ == 0) firstX = static_cast<int>(x2), firstY = static_cast<int>(y);
        }
    EXPECT_EQ(wrong, 0) << "first at " << firstX << ", " << firstY;
}

// Left half black, right half white.
void FillHalves() {
    for (u32 y = 0; y < kLines; ++y)
        for (u32 x = 0; x < kWidth; ++x) {
            const u32 i = y * kWidth + x;
            s_frame[2 * i] = x < kWidth / 2 ? 16 : 235;
            s_frame[2 * i + 1] = 128;
        }
}

bool HaveXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

// xdotool on the window called "engine" (DISPLAY set): "windowsize 1000 480", "key F11".
bool OnWindow(const std::string& what) {
    const std::string command = "xdotool search --name '^engine$' " + what + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The window opened on a fresh virtual display with ENGINE_WINDOW unset (a display
// is there: the window opens by default), torn down with the test.
class VIWindowShown : public VIWindow {
protected:
    void SetUp() override {
        VIWindow::SetUp();
        if (!HaveXdotool()) GTEST_SKIP() << "no xdotool (package xdotool)";
        std::string why;
        if (!x_.Start("1400x1000x24", &why)) GTEST_SKIP() << "no X server: " << why;
        before_ = LoadedLibraries();
        setenv("DISPLAY", x_.Name().c_str(), 1);
        unsetenv("ENGINE_WINDOW");
        host::ResetVI();
        host::SetRetraceClock(host::RetraceClock::kUnthrottled);
    }
    void TearDown() override {
        if (!before_.empty()) KeepLoadedSince(before_);
        host::ResetSC();
        VIWindow::TearDown();
    }
    void Start() {
        VIInit();
        VIConfigure(&GXNtsc480IntDf);
        VISetBlack(FALSE);
    }
    // Shows the frame until the window, grabbed, is `w` by `h` (it changes size
    // asynchronously); false when it does not within a number of frames.
    bool ShowUntilSized(int w, int h, Dump* grabbed) {
        std::string why;
        for (int attempt = 0; attempt < 40; ++attempt) {
            VISetNextFrameBuffer(s_frame);
            VIFlush();
            // A frame more once the size is there: the first at a new size may be drawn before it is known.
            if (GrabWindow(x_.Name(), grabbed, &why) && int(grabbed->width) == w && int(grabbed->height) == h) {
                VISetNextFrameBuffer(s_frame);
                VIFlush();
                return GrabWindow(x_.Name(), grabbed, &why);
            }
        }
        return false;
    }
    VirtualDisplay x_;
    std::set<std::string> before_;
    FloatTrapsOff traps_;
};

const u8* At(const Dump& d, int x, int y) { return &d.rgb[(size_t(y) * d.width + x) * 3]; }

TEST_F(VIWindowShown, AResizedWindowKeepsThePictureOneToOneWithBlackBesideIt) {
    Start();
    FillBands();
    const struct {
        int w, h;     // the window
        int x, y;     // where the 640 x 480 picture lies in it
    } cases[] = {{1000, 480, 180, 0}, {640, 600, 0, 60}, {640, 480, 0, 0}};
    Dump grabbed;
    ASSERT_TRUE(ShowUntilSized(640, 480, &grabbed)) << "the window did not open at 640 x 480";
    std::vector<u8> shown;
    u32 fw = 0, fh = 0;
    ASSERT_TRUE(host::VIPresentedFrame(&shown, &fw, &fh));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        ASSERT_TRUE(OnWindow("windowsize " + std::to_string(c.w) + " " + std::to_string(c.h)));
        ASSERT_TRUE(ShowUntilSized(c.w, c.h, &grabbed)) << "the window is " << grabbed.width << " x " << grabbed.height;
        int wrong = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool inside = x >= c.x && x < c.x + int(fw) && y >= c.y && y < c.y + int(fh);
                const u8* g = At(grabbed, x, y);
                bool same = true;
                for (int k = 0; k < 3; ++k) {
                    const int want = inside ? shown[(size_t(y - c.y) * fw + (x - c.x)) * 3 + k] : 0;
                    same &= std::abs(int(g[k]) - want) <= 1;
                }
                if (!same && wrong++ == 0) firstX = x, firstY = y;
            }
        EXPECT_EQ(wrong, 0) << "first at " << firstX << ", " << firstY;
    }
}

TEST_F(VIWindowShown, AWindowTwiceTheSizeScalesThePictureSmoothly) {
    Start();
    FillHalves();
    Dump grabbed;
    ASSERT_TRUE(ShowUntilSized(640, 480, &grabbed));
    // At the screen's corner: xwd grabs only what lies on the screen.
    ASSERT_TRUE(OnWindow("windowmove 0 0 windowsize 1280 960"));
    ASSERT_TRUE(ShowUntilSized(1280, 960, &grabbed)) << "the window is " << grabbed.width << " x " << grabbed.height;
    // Far from the edge black and white; at it, the greys between that the nearest
    // pixel would not give.
    for (int y : {0, 500, 959}) {
        SCOPED_TRACE(y);
        EXPECT_LE(At(grabbed, 10, y)[1], 1);
        EXPECT_GE(At(grabbed, 1270, y)[1], 254);
        int greys = 0;
        for (int x = 630; x < 650; ++x) greys += At(grabbed, x, y)[1] > 20 && At(grabbed, x, y)[1] < 235;
        EXPECT_GE(greys, 1);
        // The edge stays in the middle: black up to it, white after.
        EXPECT_LE(At(grabbed, 636, y)[1], 1);
        EXPECT_GE(At(grabbed, 643, y)[1], 254);
    }
}

TEST_F(VIWindowShown, AWidescreenSettingOpensASixteenByNineWindow) {
    host::SetSCAspectRatio(SC_ASPECT_RATIO_16x9);
    Start();
    FillHalves();
    Dump grabbed;
    // 480 lines at 16:9: 853 pixels across, the frame's middle in the window's.
    ASSERT_TRUE(ShowUntilSized(853, 480, &grabbed)) << "no 853 x 480 window";
    int firstWhite = -1;
    for (int x = 0; x < 853 && firstWhite < 0; ++x)
        if (At(grabbed, x, 240)[1] >= 128) firstWhite = x;
    EXPECT_GE(firstWhite, 425);
    EXPECT_LE(firstWhite, 428);
    EXPECT_LE(At(grabbed, 0, 240)[1], 1);
    EXPECT_GE(At(grabbed, 852, 240)[1], 254);
}

TEST_F(VIWindowShown, F11TogglesFullscreen) {
    Start();
    FillHalves();
    Dump grabbed;
    ASSERT_TRUE(ShowUntilSized(640, 480, &grabbed));
    EXPECT_FALSE(host::VIWindowFullscreen());
    for (bool full : {true, false}) {
        SCOPED_TRACE(full);
        ASSERT_TRUE(OnWindow("windowfocus --sync key F11"));
        bool reached = false;
        for (int attempt = 0; attempt < 40 && !reached; ++attempt) {
            VISetNextFrameBuffer(s_frame);
            VIFlush();
            std::string why;
            GrabWindow(x_.Name(), &grabbed, &why);
            reached = host::VIWindowFullscreen() == full;
        }
        EXPECT_TRUE(reached);
    }
}

}  // namespace
}  // namespace viwindow_test
