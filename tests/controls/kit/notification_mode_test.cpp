// The notification mode selector: what the track shows for each mode, which taps are reported,
// and that it keeps showing its owner's mode.
#include <QSignalSpy>
#include <QtTest>

#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/notification_mode_selector.h"
#include "core/theme/app_colors.h"
#include "kit_test_util.h"
#include "test_registry.h"

// Each test builds a selector, drives it with synthetic clicks or a key, or just reads it, and
// checks its stops, labels and bars. A choice leaves the selector by two routes, the callback
// given to the constructor and the modeChosen signal; neither moves the selection, which waits for
// setMode. A selector passed to kittest::host belongs to the returned window, so that unique_ptr
// has to stay alive while the raw pointer is used. The metatype declaration lets the enum serve as
// a test data column and be read back from a recorded signal argument.
Q_DECLARE_METATYPE(NotificationMode)

class TestNotificationModeSelector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { kittest::installStyle(); }

    void trackIsColouredUpToTheSelectedStop_data()
    {
        QTest::addColumn<NotificationMode>("mode");
        QTest::addColumn<QList<bool>>("filled");
        QTest::addColumn<QList<bool>>("barsPrimary");
        // Filling runs from the first stop up to the chosen one, and bar b is primary exactly when
        // stop b + 1 is filled. For mentionsOnly, index 1, stops 0 and 1 are filled, so bar 0 is
        // primary and bar 1 keeps the divider colour.
        QTest::newRow("all") << NotificationMode::all << QList<bool>{true, false, false} << QList<bool>{false, false};
        QTest::newRow("mentions") << NotificationMode::mentionsOnly << QList<bool>{true, true, false}
                                  << QList<bool>{true, false};
        QTest::newRow("muted") << NotificationMode::muted << QList<bool>{true, true, true} << QList<bool>{true, true};
    }
    void trackIsColouredUpToTheSelectedStop()
    {
        QFETCH(NotificationMode, mode);
        QFETCH(QList<bool>, filled);
        QFETCH(QList<bool>, barsPrimary);
        auto *selector = new NotificationModeSelector(mode);
        auto window = kittest::host(selector);
        // The order has to match the data columns, because filled[i] is read with the same index
        // as modes[i].
        const QList<NotificationMode> modes{NotificationMode::all, NotificationMode::mentionsOnly,
                                            NotificationMode::muted};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(selector->stop(modes[i])->isFilled(), filled[i]);
            // Filled and selected are separate states: with muted chosen three stops are filled,
            // yet one is selected.
            QCOMPARE(selector->stop(modes[i])->isSelected(), modes[i] == mode);
            const KitText *label = selector->label(modes[i]);
            QCOMPARE(label->spec().weight, modes[i] == mode ? 600 : 500);
            QCOMPARE(label->color(), modes[i] == mode ? AppColors::onSurface() : AppColors::textSecondary());
        }
        for (int b = 0; b < 2; ++b) {
            const QColor expected = barsPrimary[b] ? AppColors::primary() : AppColors::divider();
            QCOMPARE(selector->barColor(b), expected);
            // What is on screen: the middle of each bar.
            const QImage shot = window->grab().toImage();
            const QPoint mid = selector->mapTo(window.get(), selector->barRect(b).center());
            // The bar's centre is mapped into the window because the grab covers the window, not
            // the selector. Comparing through rgb() leaves alpha out, so just the colour channels
            // have to match.
            QCOMPARE(shot.pixelColor(mid).rgb(), expected.rgb());
        }
    }

    void onlyOtherStopsAreReported()
    {
        // Declared before the window so that it outlives the selector, whose callback holds a
        // reference to it.
        QList<NotificationMode> reported;
        auto *selector = new NotificationModeSelector(NotificationMode::mentionsOnly,
                                                      [&](NotificationMode m) { reported.append(m); });
        QSignalSpy chosen(selector, &NotificationModeSelector::modeChosen);
        auto window = kittest::host(selector);
        QTest::mouseClick(selector->stop(NotificationMode::mentionsOnly), Qt::LeftButton);
        // A tap on the stop that is already chosen is swallowed, so an owner hears of real changes
        // alone.
        QVERIFY(reported.isEmpty());
        QTest::mouseClick(selector->stop(NotificationMode::all), Qt::LeftButton);
        QCOMPARE(reported.size(), 1);
        QVERIFY(reported.front() == NotificationMode::all);
        QCOMPARE(chosen.count(), 1);
        // It shows the owner's mode until the owner gives it the new one.
        QVERIFY(selector->mode() == NotificationMode::mentionsOnly);
        QVERIFY(selector->stop(NotificationMode::mentionsOnly)->isSelected());
        // The clicked stop must not keep a check mark of its own either, or it would disagree with
        // mode() while the owner decides.
        QVERIFY(!selector->stop(NotificationMode::all)->isChecked());
        selector->setMode(NotificationMode::all);
        QVERIFY(selector->stop(NotificationMode::all)->isSelected());
        QVERIFY(!selector->stop(NotificationMode::mentionsOnly)->isFilled());
    }

    void labelsAndHeaderDoNotReact()
    {
        auto *selector = new NotificationModeSelector(NotificationMode::all);
        QSignalSpy chosen(selector, &NotificationModeSelector::modeChosen);
        auto window = kittest::host(selector);
        QTest::mouseClick(selector->label(NotificationMode::muted), Qt::LeftButton);
        // The click goes straight to the selector widget, so it tests the selector's own
        // background and not a child lying at that point.
        QTest::mouseClick(selector, Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(chosen.count(), 0);
    }

    void keyboardChoosesAStop()
    {
        auto *selector = new NotificationModeSelector(NotificationMode::all);
        QSignalSpy chosen(selector, &NotificationModeSelector::modeChosen);
        auto window = kittest::host(selector);
        NotificationModeStop *muted = selector->stop(NotificationMode::muted);
        muted->setFocus();
        QTest::keyClick(muted, Qt::Key_Space);
        QCOMPARE(chosen.count(), 1);
        // The first front() is the first emission, the second its first argument, held as a
        // QVariant.
        QVERIFY(chosen.front().front().value<NotificationMode>() == NotificationMode::muted);
        QCOMPARE(muted->accessibleName(), QStringLiteral("Muted"));
    }

    void layoutFollowsReadingDirection()
    {
        auto *selector = new NotificationModeSelector(NotificationMode::all);
        auto window = kittest::host(selector);
        QCOMPARE(selector->width(), NotificationModeSelector::kWidth);
        // Maps through the selector, so it does not matter how deep the stops are nested. It reads
        // the geometry afresh on each call, which lets the same lambda serve after the direction
        // changes.
        const auto x = [&](NotificationMode m) { return selector->stop(m)->mapTo(selector, QPoint(0, 0)).x(); };
        QVERIFY(x(NotificationMode::all) < x(NotificationMode::mentionsOnly));
        QVERIFY(x(NotificationMode::mentionsOnly) < x(NotificationMode::muted));
        QCOMPARE(NotificationModeStop::kSide, 30);
        window->setLayoutDirection(Qt::RightToLeft);
        // The mirrored layout is applied through posted events; without this the positions would
        // still be the left-to-right ones.
        QApplication::processEvents();
        QVERIFY(x(NotificationMode::all) > x(NotificationMode::muted));
    }

    void textsAreTranslatedAndNamed()
    {
        NotificationModeSelector selector(NotificationMode::muted);
        QCOMPARE(selector.label(NotificationMode::all)->text(), QStringLiteral("All"));
        QCOMPARE(selector.label(NotificationMode::mentionsOnly)->text(), QStringLiteral("Mentions"));
        // toString gives the qualified enum name, which is not the text on the label.
        QCOMPARE(toString(NotificationMode::mentionsOnly), QStringLiteral("NotificationMode.mentionsOnly"));
        QCOMPARE(toString(NotificationMode::muted), QStringLiteral("NotificationMode.muted"));
    }
};

VEBRIN_TEST(TestNotificationModeSelector)
#include "notification_mode_test.moc"
