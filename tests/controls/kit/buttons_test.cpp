// Buttons, cards and rows: taps and keys, the disabled and loading states, wrapping of the
// primary button's label, the filter count, the sliding action slot and the password toggle.
#include <QHBoxLayout>
#include <QLineEdit>
#include <QtTest>

#include "kit/controls/buttons/card_and_slot.h"
#include "kit/controls/buttons/gamified_buttons.h"
#include "kit_test_util.h"
#include "test_registry.h"

// Puts kit controls in a window from kittest::host, sends them mouse and key events, then reads
// back handler counts, geometry and colours. Tests that need no more than a size hint, a text or a
// colour build the control on the stack and show no window. A slot whose name ends in _data fills
// the table for the slot of the same name, which runs once per row and reads it with QFETCH. The
// hosted window stays in a local, so the control remains on screen until the slot ends.
class TestKitButtons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test. cardKeepsItsMarginOutsideTheFace calls the
    // same function again to undo its palette change.
    void initTestCase() { kittest::installStyle(); }

    void primaryButtonRunsOnlyWhenActive_data()
    {
        QTest::addColumn<bool>("handler");
        QTest::addColumn<bool>("loading");
        // Each row gets one click and one Return key, so a working button counts 2 and a blocked
        // one 0.
        QTest::addColumn<int>("runs");
        QTest::newRow("active") << true << false << 2;
        QTest::newRow("no handler") << false << false << 0;
        QTest::newRow("loading") << true << true << 0;
    }
    void primaryButtonRunsOnlyWhenActive()
    {
        QFETCH(bool, handler);
        QFETCH(bool, loading);
        QFETCH(int, runs);
        int count = 0;
        auto *button = new GamifiedPrimaryButton(QStringLiteral("Continue"), {}, glyphs::add);
        if (handler)
            button->setOnPressed([&] { ++count; });
        button->setLoading(loading);
        auto window = kittest::host(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, 8));
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(count, runs);
        // Focus depends on the handler alone: the loading row still expects StrongFocus although
        // its presses are ignored.
        QCOMPARE(button->focusPolicy(), handler ? Qt::StrongFocus : Qt::NoFocus);
        // The count is still 0 here, so one click must give exactly 1. A higher number would mean
        // that presses made while loading had been kept and run later.
        if (loading) {
            button->setLoading(false);
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, 8));
            QCOMPARE(count, 1);
        }
    }

    void loadingSpinnerRunsOnlyWhileShown()
    {
        auto *button = new GamifiedPrimaryButton(QStringLiteral("Save"), [] {});
        auto window = kittest::host(button);
        // Taken before loading starts, as the reference that the spinner picture must differ from.
        const QImage idle = button->grab().toImage();
        button->setLoading(true);
        QVERIFY(button->isSpinning());
        QVERIFY(button->grab().toImage() != idle); // the label gave way to the spinner
        // Hiding stops the spinner but leaves the loading state set, so showing the window again
        // must resume it without another setLoading call.
        window->hide();
        QVERIFY(!button->isSpinning());
        window->show();
        QVERIFY(button->isSpinning());
        button->setLoading(false);
        QVERIFY(!button->isSpinning());
    }

    void primaryButtonLabelWrapsOnlyWhenBounded()
    {
        const QString label = QStringLiteral("Join the community and start talking with everyone here");
        auto *free = new GamifiedPrimaryButton(label, [] {});
        // With 1200 pixels on offer the label has no reason to wrap, and the button must keep its
        // hinted width instead of stretching.
        auto window = kittest::host(free, {1200, 200});
        QCOMPARE(free->labelLineCount(), 1);
        QCOMPARE(free->width(), free->sizeHint().width());

        auto *narrow = new QWidget;
        auto *row = new QHBoxLayout(narrow);
        // Without margins the whole 220 pixels set below go to the button, so its width can be
        // compared with that number directly.
        row->setContentsMargins(0, 0, 0, 0);
        auto *bounded = new GamifiedPrimaryButton(label, [] {});
        row->addWidget(bounded);
        narrow->setFixedWidth(220);
        auto window2 = kittest::host(narrow, {400, 300});
        QVERIFY(bounded->width() <= 220);
        QVERIFY(bounded->labelLineCount() > 1);
        // Extra lines must add height; otherwise the wrapped label would be cut off.
        QVERIFY(bounded->height() > free->height());
    }

    void subtleButtonUsesTheLightPrimaryInk()
    {
        GamifiedPrimaryButton subtle(
            QStringLiteral("Later"), [] {}, {}, true);
        QCOMPARE(subtle.foreground(), AppColors::primaryLight());
        // Both labels are short and stay on one line, so the ledge is the one thing left to make
        // the two heights differ.
        GamifiedPrimaryButton solid(QStringLiteral("Now"), [] {});
        // Solid buttons stand on their ledge.
        QCOMPARE(solid.sizeHint().height() - subtle.sizeHint().height(), GamifiedPrimaryButton::kLedgeDepth);
    }

    void filterButtonShowsPositiveCounts_data()
    {
        QTest::addColumn<int>("count"); // -1: none
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << -1 << QString();
        QTest::newRow("zero") << 0 << QString();
        QTest::newRow("twelve") << 12 << QStringLiteral("12");
    }
    void filterButtonShowsPositiveCounts()
    {
        QFETCH(int, count);
        QFETCH(QString, shown);
        // A negative count stands for an absent one and becomes nullopt, while 0 is passed on as a
        // real value. Both must show an empty text.
        FilterButton button(QStringLiteral("Online"), false, {}, count < 0 ? std::nullopt : std::optional<int>(count));
        QCOMPARE(button.countText(), shown);
        FilterButton bare(QStringLiteral("Online"), false, {});
        // The pill must be wider exactly when a count is shown. For 12 it grows; for 0 it may not
        // keep room for a number that isn't there.
        QCOMPARE(button.sizeHint().width() > bare.sizeHint().width(), !shown.isEmpty());
    }

    void filterPillTakesTapsButNotItsEndSpace()
    {
        int taps = 0;
        auto *button = new FilterButton(
            QStringLiteral("All"), true, [&] { ++taps; }, 3);
        auto window = kittest::host(button);
        QCOMPARE(button->height(), FilterButton::kHeight);
        // The first click lands 2 pixels inside the pill. The next one lands 2 pixels from the
        // right edge, in the empty end space, and must not count, which leaves one tap.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 16));
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 2, 16));
        QCOMPARE(taps, 1);
        QVERIFY(button->isSelected());
        // Mirrored, the end space moves to the left, so the pill has to start at kEndSpace instead
        // of 0.
        window->setLayoutDirection(Qt::RightToLeft);
        QApplication::processEvents();
        QCOMPARE(button->pillRect().left(), FilterButton::kEndSpace);
    }

    void featuredRowActivatesByMouseAndKey()
    {
        int taps = 0;
        auto *row =
            new FeaturedRow(glyphs::autoAwesome, QStringLiteral("Sparks"), QStringLiteral("Boost"), [&] { ++taps; });
        auto window = kittest::host(row);
        QVERIFY(row->height() >= FeaturedRow::kMinHeight);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        row->setFocus();
        QTest::keyClick(row, Qt::Key_Space);
        QCOMPARE(taps, 2);
    }

    void actionSlotReversesFromWhereItIs()
    {
        auto *child = new QWidget;
        child->setFixedSize(120, 32);
        auto *slot = new AnimatedActionSlot(true, child);
        auto window = kittest::host(slot);
        QCOMPARE(slot->sizeHint(), QSize(120, 32));

        slot->setSlotVisible(false);
        // Both animations are paused as soon as they start, so the clock can't move them.
        // setCurrentTime then places them at exactly 90 ms, however slow the machine is.
        slot->widthAnimation()->pause();
        slot->opacityAnimation()->pause();
        slot->widthAnimation()->setCurrentTime(90);
        slot->opacityAnimation()->setCurrentTime(90);
        const qreal width = slot->widthFactor();
        const qreal opacity = slot->opacity();
        // The width is checked as a range because only the opacity is expected to be linear.
        QVERIFY(width > 0 && width < 1);
        QVERIFY(qAbs(opacity - 0.5) < 0.01); // linear: halfway after 90 of 180 ms

        slot->setSlotVisible(true);
        // The way back must start from the value reached so far. Starting from 0 would make the
        // slot jump when it is reversed halfway.
        QCOMPARE(slot->widthAnimation()->startValue().toReal(), width);
        QCOMPARE(slot->opacityAnimation()->startValue().toReal(), opacity);
        slot->widthAnimation()->pause();
        slot->widthAnimation()->setCurrentTime(0);
        QCOMPARE(slot->widthFactor(), width); // no jump at the turn
        slot->widthAnimation()->setCurrentTime(AnimatedActionSlot::kWidthMs);
        QCOMPARE(slot->widthFactor(), 1.0);
        QCOMPARE(slot->sizeHint().height(), 32);
    }

    void passwordToggleIsSkippedByTab()
    {
        auto *form = new QWidget;
        auto *row = new QHBoxLayout(form);
        auto *password = new QLineEdit;
        int presses = 0;
        auto *toggle = new PasswordVisibilityToggle(false, [&] { ++presses; });
        auto *next = new QLineEdit;
        row->addWidget(password);
        row->addWidget(toggle);
        row->addWidget(next);
        auto window = kittest::host(form);
        // A widget reports focus only in the active window, so hasFocus below depends on this
        // call.
        window->activateWindow();
        password->setFocus();
        QTest::keyClick(password, Qt::Key_Tab);
        // The toggle sits between the two fields in the row, yet Tab must pass over it.
        QVERIFY(next->hasFocus());
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show password"));
        QVERIFY(toggle->icon() == glyphs::visibility);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(presses, 1);
        // The click was checked through the handler count; the state is now set explicitly, and
        // the tooltip and icon must follow it.
        toggle->setPasswordVisible(true);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Hide password"));
        QVERIFY(toggle->icon() == glyphs::visibilityOff);
    }

    void gifStarShowsItsStateAndTakesRoundTaps()
    {
        int taps = 0;
        auto *star = new GifStarButton(false, [&] { ++taps; });
        auto window = kittest::host(star);
        QCOMPARE(star->size(), QSize(28, 28));
        QCOMPARE(star->toolTip(), QStringLiteral("Add to favourites"));
        QCOMPARE(star->starColor(), QColor(Qt::white));
        // The button is 28 pixels square, so its disc has radius 14 around (14, 14). The point (1,
        // 1) is about 18.4 away from there and must be ignored.
        QTest::mouseClick(star, Qt::LeftButton, {}, QPoint(1, 1)); // a corner outside the disc
        QTest::mouseClick(star, Qt::LeftButton, {}, QPoint(14, 14));
        QCOMPARE(taps, 1);
        star->setFavourite(true);
        QCOMPARE(star->toolTip(), QStringLiteral("Remove from favourites"));
        QCOMPARE(star->starColor(), QColor(0xFFE8C98A));
    }

    void cardKeepsItsMarginOutsideTheFace()
    {
        // On the light palette, where a shadow shows.
        testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, true));
        // QCOMPARE and QVERIFY return from the slot when they fail, so a guard is needed to
        // restore the style on that path too. It is declared before the window and therefore runs
        // after the window is gone.
        auto restore = qScopeGuard([] { kittest::installStyle(); });
        auto *content = new QWidget;
        content->setFixedSize(100, 40);
        auto *card = new GamifiedCard(content, QMargins(16, 16, 16, 16), QMargins(8, 8, 8, 8));
        auto *page = new QWidget;
        page->setAutoFillBackground(true);
        auto *column = new QVBoxLayout(page);
        // The 20 pixels at the bottom keep a strip of plain page below the card, which serves as
        // the brightness reference.
        column->setContentsMargins(0, 0, 0, 20);
        column->addWidget(card);
        auto window = kittest::host(page);
        QCOMPARE(card->faceRect(), card->rect().adjusted(8, 8, -8, -8));
        // The margin of 8 plus the padding of 16 puts the content at 24 on both axes.
        QCOMPARE(content->geometry().topLeft(), QPoint(24, 24));
        // The shadow falls below the face, into the margin.
        const QImage shot = page->grab().toImage();
        // Three pixels below the face is still within the card's 8 pixel margin, where the shadow
        // falls. A lower qGray value means darker.
        const QPoint below = card->mapTo(page, QPoint(card->width() / 2, card->faceRect().bottom() + 3));
        QVERIFY(qGray(shot.pixel(below)) < qGray(shot.pixel(below.x(), page->height() - 2)));
    }
};

VEBRIN_TEST(TestKitButtons)
#include "buttons_test.moc"
