// The balloon tooltip: its geometry, the real window following the mouse over
// an owner's controls, and the application object filling it by control id.
#include "tessaro/core/controls/MyTooltip.h"
#include "tests/tessaro/app_fixture.h"
#include "widget_test_util.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace tessaro {
namespace {

// Worked rows: text 100x20 without an icon gives a 124x40 body (24 wider, 20 taller). A 32x32 icon
// adds 37 to the width (161). With 10x5 text the icon's 32 sets the height. The window adds 25
// below the body for the tail, and the tail's point sits 12 left of the body's right edge and 15
// below it: for 124x40 that is (112, 55) in a 124x65 window.
TEST(BalloonGeometry, SizesTailAndPlacement) {
    const struct {
        const char* name;
        QSize text;
        QSize icon;
        QSize body;
    } cases[] = {
        {"text only", {100, 20}, {}, {124, 40}},
        {"icon widens by 37", {100, 20}, {32, 32}, {161, 40}},
        {"icon sets the least height", {10, 5}, {32, 32}, {71, 32}},
    };
    for (const auto& c : cases) {
        const BalloonGeometry g = ComputeBalloonGeometry(c.text, c.icon);
        EXPECT_EQ(g.body, c.body) << c.name;
        EXPECT_EQ(g.window, QSize(c.body.width(), c.body.height() + 25)) << c.name;
        EXPECT_EQ(g.tip, QPoint(c.body.width() - 12, c.body.height() + 15)) << c.name;
        // Any origin works; TopLeftFor has to place the window so that the tail's point lands on
        // it.
        const QPoint origin(500, 400);
        EXPECT_EQ(g.TopLeftFor(origin) + g.tip, origin) << c.name;
        // The body and the tail are in the region; the corner outside the tail is not.
        EXPECT_TRUE(g.region.contains(QPoint(c.body.width() / 2, c.body.height() / 2))) << c.name;
        EXPECT_TRUE(g.region.contains(g.tip - QPoint(1, 3))) << c.name;
        // x = 1 in the band below the body lies outside the region, because the tail is near the
        // right edge.
        EXPECT_FALSE(g.region.contains(QPoint(1, c.body.height() + 20))) << c.name;
        EXPECT_FALSE(g.region.contains(QPoint(0, 0))) << c.name; // rounded corner
    }
}

// Uses the widget's real font metrics, so the test fixes no pixel counts and checks only that a
// second line makes the balloon taller.
TEST(BalloonGeometry, TwoLinesMakeATallerBalloon) {
    CMyTooltip tip;
    const QFontMetrics metrics = tip.fontMetrics();
    const QSize one = metrics.size(0, QStringLiteral("Check if IC is blank"));
    const QSize two = metrics.size(0, QStringLiteral("Check if IC is blank\nand erased"));
    EXPECT_GT(ComputeBalloonGeometry(two, {}).body.height(), ComputeBalloonGeometry(one, {}).body.height());
}

TEST(BalloonGeometry, IconSizeIsTwiceTheHotSpotCutTo8Bits) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::red);
    const struct {
        QPoint hotSpot;
        QSize size;
    } cases[] = {{{16, 16}, {32, 32}}, {{0x110, 8}, {32, 16}}};
    for (const auto& c : cases) {
        EXPECT_EQ((CMyTooltip::TipIcon{pixmap, c.hotSpot}.Size()), c.size);
    }
    // The icon's effect is measured against the same tip without an icon, so the font in use does
    // not matter.
    CMyTooltip tip;
    tip.Show(QStringLiteral("Check if IC is blank"), QPoint(100, 100));
    const int plain = tip.Geometry().body.width();
    tip.SetIcon({pixmap, {16, 16}});
    EXPECT_EQ(tip.Geometry().body.width(), plain + 37);
    EXPECT_GE(tip.Geometry().body.height(), 32);
}

// The owner holds one control registered by pointer, one registered by control id and a label with
// no tip. The cursor and the owner's activity are read from members, so a test can move the cursor
// or deactivate the owner without the window system.
class TooltipWidget : public ::testing::Test {
protected:
    void SetUp() override {
        m_blank = new QPushButton("Blank", &m_owner);
        m_program = new QPushButton("Program", &m_owner);
        m_plain = new QLabel("No tip here", &m_owner);
        m_blank->setGeometry(10, 10, 100, 30);
        m_program->setGeometry(120, 10, 100, 30);
        m_plain->setGeometry(230, 10, 100, 30);
        m_owner.resize(360, 60);
        test::ShowActive(m_owner);
        ASSERT_TRUE(m_tip.Create(&m_owner));
        ASSERT_TRUE(m_tip.Create(&m_owner)); // a second call answers at once
        m_tip.AddTool(m_blank, QStringLiteral("Check if IC is blank"));
        // The id property is set before AddTool by id, which is how the tip later finds this
        // button.
        m_program->setProperty(CMyTooltip::kControlIdProperty, 1002);
        m_tip.AddTool(1002, "Program the IC");
        m_tip.SetCursorSource([this] { return m_cursor; });
        m_tip.SetOwnerActiveSource([this] {
            ++m_ticks; // asked at each tick of the balloon's timers
            return m_active;
        });
    }

    // Updates the fake cursor before sending the move, then processes events so that the tip has
    // seen the move before the caller checks anything.
    void MoveOnto(QWidget* control, QPoint offset = {20, 10}) {
        m_cursor = control->mapToGlobal(offset);
        QTest::mouseMove(control, offset);
        QCoreApplication::processEvents();
    }

    QWidget m_owner;
    QPushButton* m_blank = nullptr;
    QPushButton* m_program = nullptr;
    QLabel* m_plain = nullptr;
    CMyTooltip m_tip;
    QPoint m_cursor;
    bool m_active = true;
    int m_ticks = 0;
};

TEST_F(TooltipWidget, RestingShowsTheTipWithItsTailOnTheMouse) {
    MoveOnto(m_blank);
    EXPECT_EQ(m_tip.Relay().CurrentTimer(), CTooltipRelay::kShowTimer);
    EXPECT_FALSE(m_tip.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(m_tip.isVisible(), 5000);
    EXPECT_EQ(m_tip.Relay().Text(), "Check if IC is blank");
    // The tail's point lands exactly on the cursor.
    EXPECT_EQ(m_tip.pos() + m_tip.Geometry().tip, m_cursor);
    EXPECT_EQ(m_tip.size(), m_tip.Geometry().window);

    // The same point again: neither restarted nor hidden.
    const unsigned starts = m_tip.Relay().TimerStarts();
    MoveOnto(m_blank);
    EXPECT_EQ(m_tip.Relay().TimerStarts(), starts);
    EXPECT_TRUE(m_tip.isVisible());

    // Another registered control (found by its id): the delay again, with its text.
    MoveOnto(m_program);
    EXPECT_EQ(m_tip.Relay().CurrentTimer(), CTooltipRelay::kShowTimer);
    EXPECT_EQ(m_tip.Relay().Text(), "Program the IC");
    // Reaching the leave timer shows that the program button's tip was shown in turn.
    QTRY_VERIFY_WITH_TIMEOUT(m_tip.Relay().CurrentTimer() == CTooltipRelay::kLeaveTimer, 5000);

    // A press hides it.
    QTest::mousePress(m_program, Qt::LeftButton, {}, QPoint(20, 10));
    // A press hides the tip at once, without waiting for a timer.
    EXPECT_FALSE(m_tip.isVisible());
    QTest::mouseRelease(m_program, Qt::LeftButton, {}, QPoint(20, 10));
}

TEST_F(TooltipWidget, AControlWithoutATipHidesIt) {
    MoveOnto(m_blank);
    QTRY_VERIFY_WITH_TIMEOUT(m_tip.isVisible(), 5000);
    MoveOnto(m_plain);
    EXPECT_FALSE(m_tip.isVisible());
    // kNoTimer: after the hide, no timer runs at all.
    EXPECT_EQ(m_tip.Relay().CurrentTimer(), CTooltipRelay::kNoTimer);
}

TEST_F(TooltipWidget, NothingAppearsWhileTheOwnerIsInactive) {
    m_active = false;
    MoveOnto(m_blank);
    m_ticks = 0;
    // The counter is reset after the move, so only ticks taken while inactive are counted; the
    // timeout leaves room for two show delays.
    QTRY_VERIFY_WITH_TIMEOUT(m_ticks >= 2, 10000); // two ticks of the show delay
    EXPECT_FALSE(m_tip.isVisible());
    EXPECT_EQ(m_tip.Relay().CurrentTimer(), CTooltipRelay::kShowTimer);
    m_active = true;
    // Once the owner is active, a later tick shows the tip.
    QTRY_VERIFY_WITH_TIMEOUT(m_tip.isVisible(), 5000);
}

TEST_F(TooltipWidget, LeavingThePointHidesItOnTheNextCheck) {
    MoveOnto(m_blank);
    QTRY_VERIFY_WITH_TIMEOUT(m_tip.isVisible(), 5000);
    // No mouse event reaches the owner; only the cursor source changes, and the leave check finds
    // the cursor away from the tip's point.
    m_cursor += QPoint(300, 300); // gone without a move the owner saw
    QTRY_VERIFY_WITH_TIMEOUT(!m_tip.isVisible(), 5000);
}

// The tip outlives its owner: after the owner is destroyed, its timer has stopped and it is
// hidden.
TEST(TooltipOwner, MayGoBeforeTheTooltip) {
    CMyTooltip tip;
    {
        QWidget owner;
        test::ShowActive(owner);
        ASSERT_TRUE(tip.Create(&owner));
        tip.Show(QStringLiteral("Going"), owner.mapToGlobal(QPoint(5, 5)));
        EXPECT_EQ(tip.Relay().CurrentTimer(), CTooltipRelay::kShowTimer);
    }
    EXPECT_EQ(tip.Relay().CurrentTimer(), CTooltipRelay::kNoTimer);
    EXPECT_FALSE(tip.isVisible());
}

// ---- filled by the application object ---------------------------------------------

class ToolTipFromApp : public test::AppTest {
protected:
    // Puts a copy of the Polish language file under the sandbox program folder's languages folder,
    // where the test expects the application to read it from.
    void SetUp() override {
        AppTest::SetUp();
        UseProgramFolder();
        const auto languages = m_sandbox->Program() / "languages";
        std::filesystem::create_directories(languages);
        std::filesystem::copy_file(std::filesystem::path(QUILLON_DATA_DIR) / "languages" / "Polski.lang",
                                   languages / "Polski.lang",
                                   std::filesystem::copy_options::overwrite_existing);
    }
};

// An empty language name gives the built-in English text. Each language is applied to the same
// tip, and AddToolTip returns 1 both times.
TEST_F(ToolTipFromApp, AddToolTipFillsTheControlByIdWithTheTranslatedText) {
    QWidget owner;
    auto* blank = new QPushButton("Blank", &owner);
    blank->setProperty(CMyTooltip::kControlIdProperty, 1001);
    CMyTooltip tip;
    ASSERT_TRUE(tip.Create(&owner));
    const struct {
        const char* language;
        const char* text;
    } cases[] = {{"", "Check if IC is blank"}, {"Polski.lang", "Sprawdź, czy układ jest czysty"}};
    for (const auto& c : cases) {
        app().m_sCurLang = c.language;
        EXPECT_EQ(app().AddToolTip(tip, 1001, 68), 1);
        // ToolFor looks the entry up by widget pointer, although it was added by control id.
        const CMyTooltip::TipToolInfo* info = tip.ToolFor(blank);
        ASSERT_NE(info, nullptr) << c.language;
        EXPECT_EQ(info->szText.toStdString(), c.text) << c.language;
    }
}

} // namespace
} // namespace tessaro
