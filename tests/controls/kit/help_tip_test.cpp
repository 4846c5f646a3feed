// Help tips (hover, pin, grace time, outside taps, action, placement) and the loaders.
#include <QHBoxLayout>
#include <QImage>
#include <QtTest>

#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/tips/help_tip.h"
#include "kit/controls/tips/loaders.h"
#include "core/context/app_context.h"
#include "core/utils/media/thumbhash.h"
#include "kit_test_util.h"
#include "manual_timers.h"
#include "test_context.h"
#include "test_registry.h"

// Checks where a help tip's panel goes and when it opens and closes, then the loading indicators.
// The placement tests call the pure functions with plain numbers, while the behaviour tests drive
// a real tip with hover, clicks and keys. Time is never waited for: a ManualTimers object is
// created first, and the test fires the pending timer itself or checks that none is left. A panel
// stays open for one of several reasons, such as hover, a pin or the grace time, and the tests
// remove these one by one to see which still holds it.
class TestHelpTip : public QObject
{
    Q_OBJECT

private:
    // The window is owned here, while tip and elsewhere are plain pointers to widgets inside it.
    // They are valid only as long as the Scene lives.
    struct Scene
    {
        std::unique_ptr<QWidget> window;
        HelpTip *tip = nullptr;
        QWidget *elsewhere = nullptr;
    };
    // Builds a tip beside an empty widget that serves as a place to click outside it. The tip
    // takes its timers from testsupport::app(), so callers create their ManualTimers before
    // calling this; otherwise they couldn't control the grace time.
    Scene scene(const QString &actionLabel = {}, std::function<void()> onAction = {})
    {
        auto *holder = new QWidget;
        auto *row = new QHBoxLayout(holder);
        Scene s;
        s.tip =
            new HelpTip(testsupport::app().timers(), QStringLiteral("Lower values use less bandwidth."), 18, 280,
                        actionLabel, std::move(onAction));
        s.elsewhere = new QWidget;
        s.elsewhere->setMinimumSize(80, 40);
        row->addWidget(s.tip);
        row->addWidget(s.elsewhere);
        s.window = kittest::host(holder, {500, 400});
        return s;
    }

private Q_SLOTS:
    void initTestCase() { kittest::installStyle(); }

    void placement_data()
    {
        QTest::addColumn<QSize>("overlay");
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("panel");
        QTest::addColumn<QPoint>("at");
        // The icon ends at 100 + 24 = 124, and a gap of 6 puts the panel at 130, level with the
        // icon's left edge.
        QTest::newRow("below the icon") << QSize(800, 600) << QRect(100, 100, 24, 24) << QSize(200, 80)
                                        << QPoint(100, 130);
        // Starting at 700 the panel would end at 900, so it moves left to 800 - 200 - 8 = 592.
        QTest::newRow("near the right edge")
            << QSize(800, 600) << QRect(700, 100, 24, 24) << QSize(200, 80) << QPoint(592, 130);
        // Below, the panel would end at 560 + 24 + 6 + 80 = 670, past the window's 600. Above, it
        // starts at 560 - 6 - 80 = 474.
        QTest::newRow("near the bottom: above")
            << QSize(800, 600) << QRect(100, 560, 24, 24) << QSize(200, 80) << QPoint(100, 474);
        // Below it would end at 150 of 120, and above it would start at -46. It is moved to 120 -
        // 80 - 8 = 32 and covers the icon.
        QTest::newRow("no room either way")
            << QSize(800, 120) << QRect(100, 40, 24, 24) << QSize(200, 80) << QPoint(100, 32);
        // Keeping the bottom edge inside would give 60 - 80 - 8 = -28, so the top margin of 8
        // wins. The left edge moves from 4 to 8 for the same reason.
        QTest::newRow("taller than the window")
            << QSize(800, 60) << QRect(4, 10, 24, 24) << QSize(200, 80) << QPoint(8, 8);
    }
    void placement()
    {
        QFETCH(QSize, overlay);
        QFETCH(QRect, anchor);
        QFETCH(QSize, panel);
        QFETCH(QPoint, at);
        QCOMPARE(helpTipPanelPosition(overlay, anchor, panel), at);
    }

    void panelLimitInANarrowWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("limit");
        QTest::newRow("wide") << 800 << 280;
        // The margins take 8 on each side: 296 - 16 = 280 is the last width that still allows the
        // full limit, and 200 - 16 leaves 184. The height of 500 becomes 484 in the same way.
        QTest::newRow("exactly 296") << 296 << 280;
        QTest::newRow("narrow") << 200 << 184;
    }
    void panelLimitInANarrowWindow()
    {
        QFETCH(int, width);
        QFETCH(int, limit);
        QCOMPARE(helpTipPanelLimit(QSize(width, 500), 280), QSize(limit, 484));
    }

    void hoverWithoutActionShowsAndHidesAtOnce()
    {
        testsupport::ManualTimers timers;
        Scene s = scene();
        QCOMPARE(s.tip->size(), QSize(24, 24));
        QCOMPARE(s.tip->accessibleName(), QStringLiteral("Lower values use less bandwidth."));
        kittest::hover(s.tip);
        QVERIFY(s.tip->isPanelShown());
        QCOMPARE(s.tip->iconColor(), AppColors::primaryLight());
        // Below the icon, starting at its left edge.
        const QRect icon(s.tip->mapTo(s.window.get(), QPoint(0, 0)), s.tip->size());
        // Uses top plus height because QRect::bottom() is one pixel less than the real lower edge.
        QCOMPARE(s.tip->panel()->geometry().top(), icon.top() + icon.height() + 6);
        QCOMPARE(s.tip->panel()->geometry().left(), icon.left());
        kittest::unhover(s.tip);
        QVERIFY(!s.tip->isPanelShown());
        // Without an action there is nothing in the panel to reach, so hiding must not leave a
        // grace timer running.
        QCOMPARE(timers.activeCount(), 0);
    }

    void withActionThePanelCanBeReached()
    {
        testsupport::ManualTimers timers;
        Scene s = scene(QStringLiteral("Learn more"), [] {});
        kittest::hover(s.tip);
        kittest::unhover(s.tip);
        QVERIFY(s.tip->isPanelShown()); // the grace time runs
        QCOMPARE(timers.started().back(), std::chrono::milliseconds(HelpTip::kHideGraceMs));
        HelpTipPanel *panel = s.tip->panel();
        kittest::hover(panel);
        // fireNext returns false when no timer is waiting, which shows that entering the panel
        // stopped the countdown.
        QVERIFY(!timers.fireNext()); // reaching the panel cancelled it
        QVERIFY(s.tip->isPanelShown());
        // Leaving the panel closes it at once; no timer is fired before the check.
        kittest::unhover(panel);
        QVERIFY(!s.tip->isPanelShown());
    }

    void withActionTheGraceTimeEnds()
    {
        testsupport::ManualTimers timers;
        Scene s = scene(QStringLiteral("Learn more"), [] {});
        kittest::hover(s.tip);
        kittest::unhover(s.tip);
        // Ends the grace time by hand, with the pointer on neither the icon nor the panel.
        QVERIFY(timers.fireNext());
        QVERIFY(!s.tip->isPanelShown());
    }

    void pinnedTipStaysUntilUnpinnedAndLeft()
    {
        testsupport::ManualTimers timers;
        Scene s = scene();
        kittest::hover(s.tip);
        QTest::mouseClick(s.tip, Qt::LeftButton);
        QVERIFY(s.tip->isPinned());
        kittest::unhover(s.tip);
        QVERIFY(s.tip->isPanelShown());
        kittest::hover(s.tip);
        // The second click removes the pin while the pointer rests on the icon, so hover alone now
        // keeps the panel open.
        QTest::mouseClick(s.tip, Qt::LeftButton);
        QVERIFY(!s.tip->isPinned());
        QVERIFY(s.tip->isPanelShown()); // the pointer is still on the icon
        kittest::unhover(s.tip);
        QVERIFY(!s.tip->isPanelShown());
    }

    void tapOutsideClosesAndUnpins()
    {
        testsupport::ManualTimers timers;
        Scene s = scene();
        // No hover comes first: a click by itself must open the panel as well as pin it.
        QTest::mouseClick(s.tip, Qt::LeftButton);
        QVERIFY(s.tip->isPanelShown());
        QTest::mouseClick(s.elsewhere, Qt::LeftButton);
        QVERIFY(!s.tip->isPanelShown());
        QVERIFY(!s.tip->isPinned());
    }

    void keyboardPinsAndEscapeCloses()
    {
        testsupport::ManualTimers timers;
        Scene s = scene();
        s.tip->setFocus();
        QTest::keyClick(s.tip, Qt::Key_Space);
        QVERIFY(s.tip->isPanelShown());
        QTest::keyClick(s.tip, Qt::Key_Escape);
        QVERIFY(!s.tip->isPanelShown());
        QVERIFY(!s.tip->isPinned());
    }

    void actionHidesThenRuns()
    {
        testsupport::ManualTimers timers;
        // Starts as true, so the test also fails if the action never runs.
        bool shownWhenRun = true;
        // The action has to exist before the tip does, so it captures this pointer by reference.
        // The pointer is null until scene returns and is set before anything can be clicked.
        HelpTip *tip = nullptr;
        Scene s = scene(QStringLiteral("Learn more"), [&] { shownWhenRun = tip->isPanelShown(); });
        tip = s.tip;
        QTest::mouseClick(s.tip, Qt::LeftButton);
        QAbstractButton *button = s.tip->panel()->actionButton();
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Learn more"));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!shownWhenRun);
        QVERIFY(!s.tip->isPanelShown());
        QVERIFY(!s.tip->isPinned());
    }

    void panelOpensAboveNearTheBottom()
    {
        testsupport::ManualTimers timers;
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        // The stretch pushes the tip to the bottom, and the right alignment puts it in the corner
        // of a 300 by 200 window. There it has to open upwards and shift left in one go.
        column->addStretch(1);
        auto *tip = new HelpTip(timers, QStringLiteral("A tip at the bottom of the window."));
        column->addWidget(tip, 0, Qt::AlignRight);
        auto window = std::make_unique<QWidget>();
        auto *outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(holder);
        window->resize(300, 200);
        window->show();
        QApplication::processEvents();
        kittest::hover(tip);
        const QRect panel = tip->panel()->geometry();
        const QRect icon(tip->mapTo(window.get(), QPoint(0, 0)), tip->size());
        QCOMPARE(panel.top() + panel.height(), icon.top() - 6);
        // QRect::right() is the last pixel inside the panel, hence the extra 1 after the margin of
        // 8: the expected value is 291.
        QCOMPARE(panel.right(), 300 - 8 - 1);
        QVERIFY(panel.width() <= 280);
    }

    void labelWithHelpHasSmallTip()
    {
        LabelWithHelp label(testsupport::app().timers(), QStringLiteral("Bitrate"), QStringLiteral("Higher is sharper."));
        QCOMPARE(label.tip()->message(), QStringLiteral("Higher is sharper."));
        QCOMPARE(label.tip()->sizeHint(), QSize(24, 24));
        QCOMPARE(label.label()->text(), QStringLiteral("Bitrate"));
    }

    void blurredBoxLayers_data()
    {
        QTest::addColumn<bool>("withHash");
        QTest::addColumn<bool>("loading");
        QTest::newRow("empty, idle") << false << false;
        QTest::newRow("empty, loading") << false << true;
        QTest::newRow("preview, loading") << true << true;
    }
    void blurredBoxLayers()
    {
        QFETCH(bool, withHash);
        QFETCH(bool, loading);
        QByteArray rgba;
        // Four bytes for each of 256 opaque pixels: red climbs from 0 to 240 along a row while the
        // other channels stay fixed.
        for (int i = 0; i < 16 * 16; ++i)
            rgba.append(char(i % 16 * 16)).append(char(200)).append(char(40)).append(char(255));
        const QString hash = withHash ? *media::encodeThumbHash(16, 16, rgba) : QString();
        auto *box = new BlurredLoadingBox(160, 90, hash, loading, true);
        auto window = kittest::host(box);
        QCOMPARE(box->size(), QSize(160, 90));
        // Without a hash the blur layer must not exist at all, rather than exist and be empty.
        QCOMPARE(box->blur() != nullptr, withHash);
        if (withHash)
            QVERIFY(!box->blur()->preview().isNull());
        QCOMPARE(box->isSpinning(), loading);
        window->hide();
        QVERIFY(!box->isSpinning());
    }

    void undecodableHashShowsNothing()
    {
        // The cache is shared by all ThumbHashBlur objects, so it is emptied first to make the
        // count below exact.
        ThumbHashBlur::clearCacheForTesting();
        ThumbHashBlur blur(QStringLiteral("not a hash!"));
        QVERIFY(blur.preview().isNull());
        // The failed decode takes up an entry too, so the same bad text needn't be decoded again.
        QCOMPARE(ThumbHashBlur::cachedCount(), 1);
    }

    void overlayFillsItsParent()
    {
        QWidget parent;
        parent.resize(300, 200);
        auto *overlay = new LoadingOverlay(QStringLiteral("Loading servers..."), &parent);
        parent.show();
        QApplication::processEvents();
        QCOMPARE(overlay->geometry(), parent.rect());
        // No layout manages the overlay and no events are processed here, so it has to follow its
        // parent's resize immediately.
        parent.resize(500, 400);
        QCOMPARE(overlay->geometry(), QRect(0, 0, 500, 400));
        QCOMPARE(overlay->loader()->size(), QSize(32, 32));
        QVERIFY(overlay->loader()->isSpinning());
        parent.hide();
        QVERIFY(!overlay->loader()->isSpinning());
    }
};

VEBRIN_TEST(TestHelpTip)
#include "help_tip_test.moc"
