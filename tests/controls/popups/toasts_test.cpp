/*
 * Checks toasts, the hosts that show them inside dialogs, and the popup that opens above an
 * anchor. A messenger is installed on a window or comes with a dialog host; it shows one toast,
 * queues the rest and moves on when a timer fires or a button is clicked. Popups are coroutines: a
 * test opens one, acts on it through the window's children and then awaits the result, which is
 * empty unless the content picked something. Timers are fired by hand and animations are off, so
 * most results can be read straight after each step.
 */
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include "kit/controls/toasts/above_popup.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/motion.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "await.h"
#include "manual_timers.h"
#include "screens.h"
#include "core/theme/app_colors.h"
#include "test_registry.h"

using namespace std::chrono_literals;

namespace {

// A block of a fixed height, standing for a dialog's content.
QWidget *block(int height)
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    // With no margins or spacing the block is exactly `height` tall, and a widget added to its
    // layout later adds exactly its own height.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *part = new QWidget;
    part->setFixedHeight(height);
    layout->addWidget(part);
    return w;
}

} // namespace

class TestToasts : public QObject
{
    Q_OBJECT

private:
    // Messengers get a raw pointer to this, so it has to outlive them. The windows are locals of
    // the test functions and are gone before cleanup() resets it.
    std::unique_ptr<testsupport::ManualTimers> m_timers;

private slots:
    void init()
    {
        m_timers = std::make_unique<testsupport::ManualTimers>();
        // Geometry and the current toast are read right after a change, which an animation still
        // running would upset.
        motion::setAnimationsEnabled(false);
    }
    void cleanup() { m_timers.reset(); }

    void toastsShowOneAtATimeAndExpire()
    {
        QWidget window;
        window.resize(640, 400);
        window.show();
        ToastMessenger *messenger = ToastMessenger::install(&window, m_timers.get());
        // Installing twice on one window gives the same messenger back and does not start a second
        // queue.
        QCOMPARE(ToastMessenger::install(&window, m_timers.get()), messenger);
        QSignalSpy hidden(messenger, &ToastMessenger::toastHidden);

        // With nothing on screen the first toast shows at once; the next one has to wait.
        messenger->show(Toast{"first", kToastDuration, {}, {}});
        messenger->show(Toast{"second", 2s, {}, {}});
        messenger->show(Toast{"second", 2s, {}, {}}); // the same text waiting last is not queued twice
        QVERIFY(messenger->current());
        QCOMPARE(messenger->current()->text(), QString("first"));
        QVERIFY(messenger->current()->isVisible());
        QCOMPARE(messenger->waiting(), 1);
        // Only the visible toast has its time running. The second one's 2 s start when it comes
        // up, as checked further down.
        QCOMPARE(m_timers->started().back(), 4000ms);

        // Floating over the bottom edge, centred.
        const QRect g = messenger->current()->geometry();
        QVERIFY(g.bottom() < window.height());
        QVERIFY(g.bottom() > window.height() - 24);
        QCOMPARE(g.left() + g.width() / 2, window.width() / 2);

        QVERIFY(m_timers->fireNext());
        QCOMPARE(messenger->current()->text(), QString("second"));
        QCOMPARE(m_timers->started().back(), 2000ms);
        QVERIFY(m_timers->fireNext());
        QVERIFY(!messenger->current());
        // Both toasts ran out, and each is counted once, including the last one with nothing
        // behind it.
        QCOMPARE(hidden.count(), 2);

        // The card follows the window's width.
        messenger->show(Toast{"third", kToastDuration, {}, {}});
        window.resize(300, 400);
        // The card keeps 16 px free on each side, 300 - 32 = 268 px here. The widget is wider than
        // the card by the shadow margin on both sides.
        QCOMPARE(messenger->current()->geometry().width(), 300 - 2 * 16 + 2 * ToastView::kShadowMargin);
    }

    void waitingToastsAreBounded()
    {
        QWidget window;
        window.resize(400, 300);
        ToastMessenger *messenger = ToastMessenger::install(&window, m_timers.get());
        // The first toast is shown and never enters the queue, so 19 are left to wait and the
        // queue cuts them down to its limit.
        for (int i = 0; i < 20; ++i)
            messenger->show(Toast{QString::number(i), kToastDuration, {}, {}});
        QCOMPARE(messenger->current()->text(), QString("0"));
        QCOMPARE(messenger->waiting(), ToastMessenger::kMaxWaiting);
        // The newest ones are kept.
        messenger->clear();
        QVERIFY(!messenger->current());
        QCOMPARE(messenger->waiting(), 0);
    }

    void buttonsCloseTheToast_data()
    {
        QTest::addColumn<bool>("action");
        QTest::newRow("action") << true;
        QTest::newRow("close") << false;
    }
    void buttonsCloseTheToast()
    {
        QFETCH(bool, action);
        QWidget window;
        window.resize(500, 300);
        window.show();
        ToastMessenger *messenger = ToastMessenger::install(&window, m_timers.get());
        int ran = 0;
        messenger->show(Toast{"Saved", kToastDuration, "Undo", [&] { ++ran; }});
        messenger->show(Toast{"Next", kToastDuration, {}, {}});
        ToastView *view = messenger->current();
        QVERIFY(view->actionButton());
        QCOMPARE(view->actionButton()->text(), QString("Undo"));
        // Both buttons close the toast and bring up the next one, but only the action button runs
        // the callback.
        QTest::mouseClick(action ? view->actionButton() : view->closeButton(), Qt::LeftButton);
        QCOMPARE(ran, action ? 1 : 0);
        QCOMPARE(messenger->current()->text(), QString("Next"));
        // The first toast's timer is gone with it: the next timer is the second toast's.
        QCOMPARE(m_timers->activeCount(), 1);
    }

    void nearestMessengerIsTheDialogs()
    {
        QWidget window;
        window.resize(800, 600);
        ToastMessenger *windowMessenger = ToastMessenger::install(&window, m_timers.get());
        auto *inWindow = new QLabel(&window);

        QDialog dialog(&window);
        auto *content = new QWidget;
        auto *button = new QPushButton(content);
        // The host wraps the content and has a messenger of its own, which a widget inside the
        // dialog finds before the window's.
        auto *host = new DialogToastHost(content, false, &dialog);
        (new QVBoxLayout(&dialog))->addWidget(host);

        QCOMPARE(ToastMessenger::of(inWindow), windowMessenger);
        QVERIFY(ToastMessenger::of(button) != windowMessenger);
        QCOMPARE(ToastMessenger::of(button)->host(), host);
        // A widget with no messenger on itself or above it gets null, so callers have to check.
        QLabel orphan;
        QVERIFY(!ToastMessenger::of(&orphan));

        dialog.resize(400, 300);
        dialog.show();
        ToastMessenger::of(button)->show(Toast{"In the dialog", kToastDuration, {}, {}});
        // The toast becomes a child of the dialog's host, and the window behind the dialog shows
        // nothing.
        QCOMPARE(ToastMessenger::of(button)->current()->parentWidget(), host);
        QVERIFY(!windowMessenger->current());
    }

    void fittedHostTakesItsContentHeight_data()
    {
        QTest::addColumn<int>("content");
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("short content") << 120 << 500 << 120 << false;
        // The height stops at the room there is, 400 of the 900 px wanted, and the rest is reached
        // by scrolling.
        QTest::newRow("content taller than the room") << 900 << 400 << 400 << true;
    }
    void fittedHostTakesItsContentHeight()
    {
        QFETCH(int, content);
        QFETCH(int, windowHeight);
        QFETCH(int, expected);
        QFETCH(bool, scrolls);
        QWidget window;
        window.resize(800, windowHeight);
        QDialog dialog(&window);
        auto *layout = new QVBoxLayout(&dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        // The second argument makes the host take its height from its content.
        auto *host = new DialogToastHost(block(content), true);
        layout->addWidget(host);
        dialog.show();
        // Layout work is partly done through posted events, so these have to run before heights
        // are read.
        QApplication::processEvents();
        // The room comes from the window behind the dialog, not from the screen or from the dialog
        // itself.
        QCOMPARE(host->room(), windowHeight);
        QCOMPARE(host->height(), expected);
        QCOMPARE(host->scrollArea()->verticalScrollBar()->maximum() > 0, scrolls);
    }

    void fittedHostGrowsWithItsContent()
    {
        QWidget window;
        window.resize(800, 600);
        QDialog dialog(&window);
        auto *layout = new QVBoxLayout(&dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget *content = block(100);
        auto *host = new DialogToastHost(content, true);
        layout->addWidget(host);
        dialog.show();
        QApplication::processEvents();
        QCOMPARE(host->height(), 100);
        // An error line appears under the content.
        auto *error = new QWidget;
        error->setFixedHeight(40);
        // The line goes into the content's own layout, so the host has to notice the growth
        // without being told.
        content->layout()->addWidget(error);
        // The new height arrives through later events, hence the retry: 100 + 40 = 140.
        QTRY_COMPARE(host->height(), 140);
    }

    void popupPlacement_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("maxHeight");
        // The anchor's centre is 380 + 20 = 400, so a width of 200 starts at 300. The bottom is 10
        // px above the anchor, 300 - 10 = 290, and 12 px stay free at the top, leaving 278.
        QTest::newRow("centred on the anchor")
            << QSize(800, 600) << QRect(380, 300, 40, 30) << 200 << 300 << 200 << 290 << 278;
        // The width is cut to the window less 12 px on each side, 400 - 24 = 376.
        QTest::newRow("wider than the window")
            << QSize(400, 600) << QRect(180, 500, 40, 30) << 560 << 12 << 376 << 490 << 478;
        // Centring would start at 785 - 180 = 605 and run out of the window, so the left is pulled
        // back to 800 - 12 - 360 = 428.
        QTest::newRow("anchor at the right edge")
            << QSize(800, 600) << QRect(770, 300, 30, 30) << 360 << 428 << 360 << 290 << 278;
        // Centring would start at 15 - 180 = -165, so the left is held at the 12 px margin.
        QTest::newRow("anchor at the left edge")
            << QSize(800, 600) << QRect(0, 300, 30, 30) << 360 << 12 << 360 << 290 << 278;
        QTest::newRow("anchor near the top")
            << QSize(800, 600) << QRect(380, 30, 40, 30) << 200 << 300 << 200 << 20 << 8;
        // The bottom may be negative, 5 - 10 = -5, but the height is held at 0 and not allowed to
        // become -17.
        QTest::newRow("anchor at the very top")
            << QSize(800, 600) << QRect(380, 5, 40, 30) << 200 << 300 << 200 << -5 << 0;
    }
    void popupPlacement()
    {
        QFETCH(QSize, window);
        QFETCH(QRect, anchor);
        QFETCH(int, wanted);
        const AbovePopupPlacement p = placeAbovePopup(window, anchor, wanted);
        QTEST(p.left, "left");
        QTEST(p.width, "width");
        QTEST(p.bottom, "bottom");
        QTEST(p.maxHeight, "maxHeight");
    }

    void popupCloses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("content picks") << "content" << QVariant("picked");
        // An invalid QVariant stands for no result: only a pick by the content gives a value.
        QTest::newRow("click outside") << "outside" << QVariant();
        QTest::newRow("escape") << "escape" << QVariant();
        QTest::newRow("anchor gone after resize") << "resize" << QVariant();
        QTest::newRow("window closed") << "window" << QVariant();
    }
    void popupCloses()
    {
        QFETCH(QString, how);
        QFETCH(QVariant, expected);
        // The window is on the heap so that the last row can destroy it while the popup is open.
        auto window = std::make_unique<QWidget>();
        window->resize(800, 600);
        auto *anchor = new QPushButton("anchor", window.get());
        anchor->setGeometry(380, 500, 40, 30);
        window->show();
        QApplication::processEvents();

        // Set by the builder below, which has run by the time the popup is found.
        QPushButton *pick = nullptr;
        auto task = showAbovePopup(
            anchor,
            [&pick](AbovePopup *popup) {
                auto *content = new QWidget;
                auto *layout = new QVBoxLayout(content);
                pick = new QPushButton("pick");
                pick->setFixedHeight(60);
                layout->addWidget(pick);
                // The popup is the context object, so the connection ends with it and the captured
                // pointer is not used after its death.
                QObject::connect(pick, &QPushButton::clicked, popup, [popup] { popup->finish(QVariant("picked")); });
                return content;
            },
            360);
        auto *popup = window->findChild<AbovePopup *>();
        QVERIFY(popup && popup->isVisible());
        const QRect panel = popup->panel()->geometry();
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge: 10
        // px above the anchor's top at 500.
        QCOMPARE(panel.bottom() + 1, 500 - 10);
        // The anchor's centre is at 380 + 20 = 400, less half of the 360 px width.
        QCOMPARE(panel.left(), 400 - 180);
        QCOMPARE(panel.width(), 360);

        if (how == "content") {
            QTest::mouseClick(pick, Qt::LeftButton);
        } else if (how == "outside") {
            QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(5, 5));
        } else if (how == "escape") {
            QTest::keyClick(popup, Qt::Key_Escape);
        } else if (how == "resize") {
            // Hiding the anchor comes first; the resize after it makes the popup look for its
            // anchor again and close.
            anchor->hide();
            window->resize(700, 600);
        } else {
            // The popup goes down with its window, and the waiting task must still end, with
            // nothing.
            window.reset();
        }
        const std::optional<QVariant> result = testsupport::await(std::move(task), 2000);
        QCOMPARE(result.has_value(), expected.isValid());
        if (result)
            QCOMPARE(*result, expected);
    }

    void popupFollowsItsAnchorOnResize()
    {
        QWidget window;
        window.resize(800, 600);
        auto *anchor = new QPushButton("anchor", &window);
        anchor->setGeometry(380, 500, 40, 30);
        window.show();
        auto task = showAbovePopup(
            anchor, [](AbovePopup *) { return block(50); }, 200);
        auto *popup = window.findChild<AbovePopup *>();
        // The anchor moves before the resize, so the popup has to read its new place and cannot
        // just shift the old one.
        anchor->move(580, 400);
        window.resize(900, 600);
        QTRY_COMPARE(popup->anchorRect(), QRect(580, 400, 40, 30));
        // The anchor's centre is now 580 + 20 = 600, less half of the 200 px width; the bottom
        // edge is 400 - 10 = 390.
        QCOMPARE(popup->panel()->geometry().left(), 600 - 100);
        QCOMPARE(popup->panel()->geometry().bottom() + 1, 390);
        // Finishing without a value counts as no result.
        popup->finish();
        QVERIFY(!testsupport::await(std::move(task), 2000));
    }

    void popupForAnAnchorNotLaidOutOpensNothing()
    {
        QWidget window;
        window.resize(800, 600);
        auto *anchor = new QPushButton("anchor");
        anchor->setParent(&window);
        // A hidden anchor has no place to open above. The task must end at once with nothing, and
        // the builder must not run, as `built` shows.
        anchor->hide();
        window.show();
        int built = 0;
        auto result = testsupport::await(showAbovePopup(
                                             anchor,
                                             [&built](AbovePopup *) {
                                                 ++built;
                                                 return new QWidget;
                                             },
                                             300),
                                         2000);
        QVERIFY(!result);
        QCOMPARE(built, 0);
        QVERIFY(!window.findChild<AbovePopup *>());
    }

    void toneColoursTheCard_data()
    {
        // The tone travels as an int, a type QTest already knows, so the enum needs no
        // registration as a metatype.
        QTest::addColumn<int>("tone");
        QTest::newRow("plain") << int(ToastTone::plain);
        QTest::newRow("success") << int(ToastTone::success);
        QTest::newRow("failure") << int(ToastTone::failure);
    }
    // A status toast stands on the success or the danger colour with white text.
    void toneColoursTheCard()
    {
        QFETCH(int, tone);
        Toast toast{QStringLiteral("Saved")};
        toast.tone = ToastTone(tone);
        ToastView view(toast);
        view.resize(300, 60);
        const QColor fill = tone == int(ToastTone::success)   ? AppColors::success()
                            : tone == int(ToastTone::failure) ? AppColors::danger()
                                                              : AppColors::cardBackground();
        QCOMPARE(view.fill(), fill);
        QCOMPARE(view.textColor(), tone == int(ToastTone::plain) ? AppColors::onSurface() : QColor(Qt::white));
        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Empty render flags leave out the window background and the children, so the picture
        // holds only what the card paints itself, over transparent.
        view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        // The sample lies 4 px inside the shadow margin at half the height, on the card's own
        // fill. Only the colour is compared, not the alpha.
        QCOMPARE(image.pixelColor(ToastView::kShadowMargin + 4, 30).rgb(), fill.rgb());
    }

    void screens()
    {
        // The window is built inside the callback and handed over, with its messenger on the
        // default timers instead of the manual ones.
        testsupport::saveScreens(
            "toast",
            [] {
                auto *window = new QWidget;
                window->setAutoFillBackground(true);
                ToastMessenger::install(window)->show(
                    Toast{"Changes saved. Your server icon will update in a moment.", kToastDuration, "Undo", [] {}});
                return window;
            },
            QSize(520, 160));
        const auto shots = testsupport::saveScreens(
            "toast-plain",
            [] {
                auto *window = new QWidget;
                window->setAutoFillBackground(true);
                ToastMessenger::install(window)->show(Toast{"Only pictures can go here.", kToastDuration, {}, {}});
                return window;
            },
            QSize(420, 120));
        // The same pixel on the toast must differ between the themes, which shows that a plain
        // card follows the theme's colours.
        QVERIFY(shots.dark.pixelColor(210, 80) != shots.light.pixelColor(210, 80));
    }
};

VEBRIN_TEST(TestToasts)
#include "toasts_test.moc"
