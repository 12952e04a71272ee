// Geometry and painting with pictures the test hands over, as the library would: no camera.

#include "replay/plugin/hexley/tests/hexleyHost.h"

#include "platform/user/inbound.h"
#include "platform/user/input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using hexleytest::HexleyTest;
namespace inbound = platform::inbound;

namespace {

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kWhite = 0xFFFFFF;

// A picture of 100 x 100 in four quarters: red, green above; yellow, white below.
uint32_t quarters(int x, int y)
{
    if (y < 50)
        return x < 50 ? kRed : kGreen;
    return x < 50 ? kYellow : kWhite;
}

struct Corners {
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
    bool operator==(const Corners& o) const
    {
        return topLeft == o.topLeft && topRight == o.topRight && bottomLeft == o.bottomLeft &&
               bottomRight == o.bottomRight;
    }
};

std::ostream& operator<<(std::ostream& out, const Corners& c)
{
    return out << std::hex << c.topLeft << " " << c.topRight << " / " << c.bottomLeft << " " << c.bottomRight;
}

// No stream: only the pictures the test hands over are shown.
class HexleyPicture : public HexleyTest {
protected:
    void SetUp() override
    {
        writeSettings("");
        ASSERT_EQ(startup(), 1);
        hexleytest::deliverPicture(hexley(), true, 100, 100, 1, quarters);
    }

    // Near the corners of the window, 5 pixels in.
    Corners corners()
    {
        const platform::Pixels p = shown();
        if (p.width < width || p.height < height)
            return {};
        return {p.at(5, 5), p.at(width - 6, 5), p.at(5, height - 6), p.at(width - 6, height - 6)};
    }
};

} // namespace

TEST_F(HexleyPicture, ZoomAndPanChooseThePartOfThePictureShown)
{
    const double nan = std::nan("");
    const Corners whole{kRed, kGreen, kYellow, kWhite};
    struct Row {
        const char* name;
        double zoom, x, y;
        Corners expected;
    };
    const Row rows[] = {
        {"whole picture", 1, 0.5, 0.5, whole},
        {"bottom-right quarter", 2, 1, 1, {kWhite, kWhite, kWhite, kWhite}},
        {"top-left quarter", 2, 0, 0, {kRed, kRed, kRed, kRed}},
        {"middle half", 2, 0.5, 0.5, whole},
        {"zoom below 1", 0.5, 0.5, 0.5, whole},
        {"zoom not a number", nan, 1, 1, whole},
        {"pan not a number", 2, nan, nan, whole},
        {"one pixel", 1e9, 1, 0, {kGreen, kGreen, kGreen, kGreen}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(replay_zoom(row.zoom), -1);
        EXPECT_EQ(replay_midposition(row.x, row.y), -1);
        EXPECT_EQ(corners(), row.expected);
    }
}

TEST_F(HexleyPicture, ResizeFitsASixteenByNineVideoIntoTheArea)
{
    struct Row {
        int w, h;
        vwin::vRect video;
    };
    const Row rows[] = {
        {800, 450, vwin::vRect(0, 0, 800, 450)},
        // Narrower than 16:9: the sides are cut.
        {640, 480, vwin::vRect(-106, 0, 853, 480)},
        {300, 100, vwin::vRect(61, 0, 177, 100)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.w) + " x " + std::to_string(row.h));
        EXPECT_EQ(replay_resize(row.w, row.h, 0), 1);
        hexleytest::pump();
        const vwin::vRect g = hexley().geometry();
        EXPECT_EQ(g.left, row.video.left);
        EXPECT_EQ(g.top, row.video.top);
        EXPECT_EQ(g.width(), row.video.width());
        EXPECT_EQ(g.height(), row.video.height());
    }
}

TEST_F(HexleyPicture, APictureOfTheSourceNotShownIsDropped)
{
    hexleytest::deliverPicture(hexley(), false, 100, 100, 7, [](int, int) { return kWhite; });
    EXPECT_EQ(corners(), (Corners{kRed, kGreen, kYellow, kWhite}));
    EXPECT_DOUBLE_EQ(position(), 1.0) << "the frame of a dropped picture was taken";
}

TEST_F(HexleyPicture, TheWheelZoomsWithAKeyHeldAndTheMousePansWithAButtonHeld)
{
    ASSERT_EQ(replay_setcontrol(1), 1);
    window.setFocus();
    const POINT middle{width / 2, height / 2};
    inbound::key(VK_CONTROL, inbound::Press::Down);
    inbound::mouseWheel(middle.x, middle.y, 120);
    inbound::key(VK_CONTROL, inbound::Press::Up);
    hexleytest::pump();
    // Twice as large about the middle: the corners still show the four quarters.
    EXPECT_EQ(corners(), (Corners{kRed, kGreen, kYellow, kWhite}));
    // Dragged to the bottom-right corner, the pan centre follows.
    inbound::mouseButton(middle.x, middle.y, inbound::MouseButton::Right, inbound::Press::Down);
    inbound::mouseMove(width - 1, height - 1);
    inbound::mouseButton(width - 1, height - 1, inbound::MouseButton::Right, inbound::Press::Up);
    hexleytest::pump();
    EXPECT_EQ(corners(), (Corners{kWhite, kWhite, kWhite, kWhite}));
    // Back to the whole picture, however far the wheel turns.
    inbound::key(VK_CONTROL, inbound::Press::Down);
    inbound::mouseWheel(middle.x, middle.y, -120);
    inbound::mouseWheel(middle.x, middle.y, -120);
    inbound::key(VK_CONTROL, inbound::Press::Up);
    hexleytest::pump();
    EXPECT_EQ(corners(), (Corners{kRed, kGreen, kYellow, kWhite}));
}

TEST_F(HexleyPicture, StatusLinesNeedALogLevelAboveZero)
{
    struct Row {
        const char* settings;
        bool logged;
    };
    const Row rows[] = {{"loglevel = 0\n", false}, {"", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.settings);
        replay_cleanup();
        hexleytest::clearWorkingDirectory();
        writeSettings(row.settings);
        ASSERT_EQ(startup(), 1);
        Hexley::onStatus(&hexley(), RtspLib::STATUS_PLAYING, nullptr);
        RtspLib::_uStatusVal rate;
        rate.frameRate = 25.0;
        Hexley::onStatus(&hexley(), RtspLib::STATUS_FRAMERATE, &rate);
        // A line after them: once it is in the file, so are they.
        EXPECT_EQ(replay_setFPS(1.0), 1);
        ASSERT_TRUE(logHas("::setFPS() fps=1.0 ignored"));
        const std::string log = logText();
        EXPECT_EQ(log.find(" --- rtsp-lib --- STATUS: status=3 val=-1") != std::string::npos, row.logged);
        // The payload's first 32 bits: the low half of 25.0 as a double.
        EXPECT_EQ(log.find(" --- rtsp-lib --- STATUS: status=5 val=0") != std::string::npos, row.logged);
    }
}

// The library's pool threads may hand over two pictures at once; the back picture takes one of
// them whole, whatever their sizes, while the window paints.
TEST_F(HexleyPicture, PicturesHandedOverAtOnceNeverShareTheBackPicture)
{
    std::atomic<bool> done{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < 3; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                const int side = 40 + 20 * ((i + t) % 4);
                const uint32_t colour = t ? kGreen : kRed;
                hexleytest::deliverPicture(hexley(), true, side, side, 2 + i, [colour](int, int) { return colour; });
            }
        });
    std::thread end([&] {
        for (std::thread& thread : pool)
            thread.join();
        done = true;
    });
    while (!done)
        corners();
    end.join();
    hexleytest::deliverPicture(hexley(), true, 100, 100, 1000, quarters);
    EXPECT_EQ(corners(), (Corners{kRed, kGreen, kYellow, kWhite}));
}
