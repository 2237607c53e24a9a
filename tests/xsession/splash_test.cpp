// The splash under a window manager: the manager frames a window before the
// server shows it, so a picture painted at the moment of the map is lost, and the
// IC list of a large driver is built before the event loop runs again. The
// splash must show its picture for the time it stands on the screen.
#include "tests/support/xsession.h"

#include "bench/devdb_gen.h"
#include "cfgcodec/CfgCodec.h"

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XSession;
using xsession::XWindow;

class SplashTest : public XSession {};

// How much of the picture's part of a grab is not black, in tenths.
int PaintedTenths(const QImage& shot, int pictureHeight) {
    if (shot.isNull()) {
        return 0;
    }
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    const int height = std::min(pictureHeight, image.height());
    std::int64_t lit = 0;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            lit += (line[x] & 0xFFFFFF) != 0;
        }
    }
    const std::int64_t all = std::int64_t(image.width()) * height;
    return all == 0 ? 0 : static_cast<int>(lit * 10 / all);
}

TEST_F(SplashTest, ALargeDriversSplashShowsItsPictureWhileItStands) {
    const char* shared = std::getenv("QUILLON_BIN_DIR");
    ASSERT_NE(shared, nullptr);
    const std::string sharedBin = shared;
    const fs::path bin = CaseFolder() / "bin";
    ASSERT_NO_FATAL_FAILURE(xsession::MakePrivateProgramFolder(sharedBin, bin));
    for (const auto& entry : fs::directory_iterator(bin)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("DriverMCU_", 0) == 0 || name.rfind("DriverOtherChip_", 0) == 0) {
            fs::remove(entry.path());
        }
    }
    // Large enough that building its IC list keeps the splash up for a while.
    const auto ship = [&](const std::string& name, const std::string& text) {
        const fs::path plain = CaseFolder() / (name + ".txt");
        std::ofstream(plain, std::ios::binary) << text;
        ASSERT_EQ(EncodeCfg(plain, bin / name), 0);
    };
    ship("DriverMCU_20990101_0001.DRV", devdb_bench::GenerateMcuDriver(30000));
    ship("DriverOtherChip_20990101_0001.DRV", devdb_bench::GenerateOtherChipDriver());

    ::setenv("QUILLON_BIN_DIR", bin.c_str(), 1);
    xsession::QuillonOptions options;
    options.waitForMainWindow = false;
    StartQuillon(options);
    ::setenv("QUILLON_BIN_DIR", sharedBin.c_str(), 1);
    ASSERT_FALSE(HasFatalFailure());

    // The picture is 228 rows above the progress bar.
    constexpr int kPictureHeight = 228;
    // Black grabs before the first painted one are the time between the window's map
    // and its first paint, which a busy machine stretches; once painted, it stays.
    int grabs = 0, blackBefore = 0, black = 0;
    QImage painted;
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + 2 * xsession::kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        std::optional<XWindow> splash;
        for (const XWindow& w : Windows()) {
            if (w.type == "SPLASH") {
                splash = w;
            }
        }
        if (!splash) {
            if (seen) {
                break; // gone: the main window follows
            }
            ExpectQuillonAlive();
            ASSERT_FALSE(HasFailure());
            std::this_thread::sleep_for(10ms);
            continue;
        }
        seen = true;
        const QImage shot = Grab(*splash);
        if (shot.isNull()) {
            continue; // went between the listing and the grab
        }
        ++grabs;
        if (PaintedTenths(shot, kPictureHeight) >= 5) {
            painted = shot;
        } else if (painted.isNull()) {
            ++blackBefore;
        } else {
            ++black;
        }
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(seen) << "no splash was shown: " << QuillonLog();
    if (!painted.isNull()) {
        SaveShot(painted, "xsession-splash-large-driver");
    }
    EXPECT_FALSE(painted.isNull()) << "the splash stayed black for its whole life (" << grabs << " grabs)";
    EXPECT_EQ(black, 0) << "the splash lost its picture in " << black << " of " << grabs << " grabs";
    // A picture painted only once the IC list is built comes at the end of the
    // splash's life, if at all.
    EXPECT_LE(2 * blackBefore, grabs)
        << "the picture came only after " << blackBefore << " of " << grabs << " grabs";
}

} // namespace
