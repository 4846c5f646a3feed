// The composer in a window narrower than 600 px: typing folds the actions behind a chevron, the
// "+" menu holds the pickers, the emoji picker docks under the composer, and the placeholder
// takes its short form.
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QtTest>

#include "composer_fixture.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "features/composer/composer_emoji_dock.h"
#include "features/composer/gif_picker.h"
#include "features/composer/picker_buttons.h"
#include "features/emoji/emoji_picker_dialog.h"
#include "features/emoji/emoji_picker_grid.h"
#include "kit/controls/buttons/glyph_button.h"
#include "screens.h"
#include "session_fixture.h"
#include "test_registry.h"

using namespace composertest;

namespace {

QMenu *shownMenu()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(w); menu && menu->isVisible())
            return menu;
    return nullptr;
}

// A press on `grip`, a move of `dy` px, a release: as a user drags it.
void drag(QWidget *grip, int dy)
{
    const QPoint from = grip->rect().center();
    const QPoint to = from + QPoint(0, dy);
    const auto send = [grip](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, grip->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(grip, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

QStringList rowNames(const QMenu &menu)
{
    QStringList names;
    for (const QAction *a : menu.actions())
        names.append(a->objectName());
    return names;
}

// A composer whose window is `width` wide, with the pickers of `fx`'s session.
struct NarrowHost : Host
{
    NarrowHost(testsupport::SessionFixture &fx, int width) : Host(false, {width, 420})
    {
        other = new QLineEdit(window.get());
        other->show(); // a child added to a window on show waits to be shown
        input->handlers().onPickFile = [this] { calls.append(QStringLiteral("file")); };
        input->setPickers(fx.session());
    }
    QToolButton *chevron() const { return input->showActionsButton(); }
    QToolButton *plus() const { return input->plusButton(); }

    QLineEdit *other = nullptr; // somewhere else for the focus to go
    QStringList calls;
};

} // namespace

class TestComposerNarrow : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;

private Q_SLOTS:
    void init()
    {
        i18n::resetForTesting();
        fx = std::make_unique<testsupport::SessionFixture>();
    }
    void cleanup() { fx.reset(); }

    // Narrow, the focused field takes the row and the chevron brings the actions back; losing
    // the focus unfolds them, gaining it folds them again. A wide window never folds.
    void foldsWhileTyping_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("599: narrow") << 599;
        QTest::newRow("600: wide") << 600;
    }
    void foldsWhileTyping()
    {
        QFETCH(int, width);
        const bool narrow = width < 600;
        NarrowHost h(*fx, width);
        QTRY_VERIFY(h.field()->hasFocus());
        QCOMPARE(h.input->narrow(), narrow);
        QCOMPARE(h.chevron()->isVisible(), narrow);
        QCOMPARE(h.plus()->isVisible(), !narrow);
        QCOMPARE(h.input->pickers()->isVisible(), !narrow);
        if (!narrow)
            return;
        QCOMPARE(h.chevron()->toolTip(), QStringLiteral("Show actions"));
        testsupport::saveLive(QStringLiteral("composer-narrow-folded"), h.window.get());

        QTest::mouseClick(h.chevron(), Qt::LeftButton);
        QVERIFY(h.input->actionsExpanded());
        QVERIFY(!h.chevron()->isVisible());
        QVERIFY(h.plus()->isVisible());
        QVERIFY(!h.input->pickers()->isVisible()); // their rows are in the menu
        QVERIFY(h.field()->hasFocus());

        // Focus elsewhere and back folds them again; losing it once more unfolds them.
        h.other->setFocus();
        QTRY_VERIFY(h.other->hasFocus());
        h.field()->setFocus();
        QTRY_VERIFY(h.chevron()->isVisible());
        QVERIFY(!h.plus()->isVisible());
        QVERIFY(!h.input->actionsExpanded());
        h.other->setFocus();
        QTRY_VERIFY(h.plus()->isVisible());
        QVERIFY(!h.chevron()->isVisible());
    }

    // Narrow, "+" is always a menu: file and poll when given, then GIF (not offgrid), sticker
    // and emoji. Wide it keeps to files and polls.
    void plusMenuRows_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("poll");
        QTest::addColumn<bool>("gif");
        QTest::addColumn<bool>("sticker");
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("narrow, everything") << 599 << true << true << true << false
                                            << QStringList{"add_file", "create_poll", "gif", "sticker", "emoji"};
        QTest::newRow("narrow, a file handler only")
            << 599 << false << false << false << false << QStringList{"add_file", "emoji"};
        QTest::newRow("narrow, offgrid: no GIFs")
            << 599 << false << true << true << true << QStringList{"add_file", "sticker", "emoji"};
        QTest::newRow("wide, everything")
            << 600 << true << true << true << false << QStringList{"add_file", "create_poll"};
    }
    void plusMenuRows()
    {
        QFETCH(int, width);
        QFETCH(bool, poll);
        QFETCH(bool, gif);
        QFETCH(bool, sticker);
        QFETCH(bool, offgrid);
        QFETCH(QStringList, rows);
        if (offgrid)
            fx->app().mode().enterOffgrid();
        NarrowHost h(*fx, width);
        MessageInputHandlers &handlers = h.input->handlers();
        if (poll)
            handlers.onCreatePoll = [&] { h.calls.append(QStringLiteral("poll")); };
        if (gif)
            handlers.onAttachGif = [](const QString &) {};
        if (sticker)
            handlers.onSendSticker = [](const Sticker &) {};
        h.input->refreshActions();
        QCOMPARE(h.input->pickers()->gifButton()->isVisibleTo(h.input), width >= 600 && gif && !offgrid);
        h.other->setFocus();
        QTRY_VERIFY(h.plus()->isVisible());
        QTest::mouseClick(h.plus(), Qt::LeftButton);
        QTRY_VERIFY(shownMenu());
        QCOMPARE(rowNames(*shownMenu()), rows);
        QVERIFY(h.calls.isEmpty());
        if (QTest::currentDataTag() == QLatin1String("narrow, everything")) {
            testsupport::saveLive(QStringLiteral("composer-narrow-menu"), h.window.get());
            QCOMPARE(shownMenu()->actions().at(4)->text(), QStringLiteral("Emoji"));
            QVERIFY(!shownMenu()->actions().at(4)->icon().isNull());
            // The GIF row opens the GIF picker, as the wide window's button does.
            shownMenu()->findChild<QAction *>(QStringLiteral("gif"))->trigger();
            QTRY_VERIFY(h.window->findChild<GifPickerSheet *>() && h.window->findChild<GifPickerSheet *>()->isVisible());
        }
        shownMenu()->findChild<QAction *>(QStringLiteral("add_file"))->trigger();
        QCOMPARE(h.calls, QStringList{"file"});
    }

    // In a window 500 x 700 the menu's emoji row docks the picker under the composer at 220 px;
    // dragging its grip up grows it to 440 and no further. Picks land one after another at the
    // caret while it stays open; the field taking the focus closes it, and it comes back as high.
    void emojiDockUnderTheComposer()
    {
        NarrowHost h(*fx, 500);
        h.window->resize(500, 700);
        h.other->setFocus();
        QTRY_VERIFY(h.plus()->isVisible());
        const auto openFromMenu = [&] {
            QTest::mouseClick(h.plus(), Qt::LeftButton);
            QTRY_VERIFY(shownMenu());
            shownMenu()->findChild<QAction *>(QStringLiteral("emoji"))->trigger();
            shownMenu()->close();
        };
        openFromMenu();
        ComposerEmojiDock *dock = h.input->emojiDock();
        QVERIFY(dock);
        QTRY_VERIFY(dock->isVisible());
        QCOMPARE(dock->height(), 220);
        QVERIFY(!h.field()->hasFocus());

        drag(dock->handle(), -300);
        QCOMPARE(h.input->emojiDockHeight(), 440);
        QTRY_COMPARE(dock->height(), 440);
        drag(dock->handle(), -50);
        QCOMPARE(dock->height(), 440);
        testsupport::saveLive(QStringLiteral("composer-narrow-emoji-dock"), h.window.get());

        CustomEmojiPickerDialog *picker = dock->picker();
        const QList<EmojiSection> &sections = picker->grid()->sections();
        int smileys = -1;
        for (int i = 0; i < sections.size(); ++i)
            if (sections[i].id == QLatin1String("unicode_smileys"))
                smileys = i;
        QVERIFY(smileys >= 0);
        picker->activate({smileys, 0});
        const QString one = h.input->text();
        QVERIFY(!one.isEmpty());
        picker->activate({smileys, 1});
        const QString two = h.input->text();
        QVERIFY(two.size() > one.size() && two.startsWith(one)); // the second after the first
        QVERIFY(h.input->emojiDock());
        QVERIFY(!h.field()->hasFocus());

        QApplication::setActiveWindow(h.window.get()); // the menu took the window's activation
        QTRY_VERIFY(h.window->isActiveWindow());
        QVERIFY(h.input->emojiDock()); // getting the window back keeps the dock
        h.field()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(!h.input->emojiDock());
        QCOMPARE(h.input->text(), two);
        h.other->setFocus();
        QTRY_VERIFY(h.plus()->isVisible());
        openFromMenu();
        QVERIFY(h.input->emojiDock());
        QTRY_COMPARE(h.input->emojiDock()->height(), 440);
        // A wide window has no dock to show.
        h.window->resize(800, 700);
        QTRY_VERIFY(!h.input->emojiDock() || !h.input->emojiDock()->isVisible());
    }

    // The dock's heights: a fifth of the window to start (120..260), shown at 220 or more and
    // leaving 260 px of the window, dragged up to the window less 260 but never past 90 % of it.
    void dockHeights_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("shown");     // of the first height
        QTest::addColumn<int>("draggedUp"); // the first height dragged up by 2000 px
        QTest::newRow("500 x 700") << 700 << 140 << 220 << 440;
        QTest::newRow("tall: 1600") << 1600 << 260 << 260 << 1340;
        QTest::newRow("short: 400") << 400 << 120 << 220 << 220;
        QTest::newRow("low: 250, 90 % under 220") << 250 << 120 << 220 << 220;
    }
    void dockHeights()
    {
        QFETCH(int, window);
        QFETCH(int, first);
        QFETCH(int, shown);
        QFETCH(int, draggedUp);
        QCOMPARE(ComposerEmojiDock::firstHeight(window), first);
        QCOMPARE(ComposerEmojiDock::shownHeight(first, window), shown);
        QCOMPARE(ComposerEmojiDock::dragged(first, -2000, window), draggedUp);
        QCOMPARE(ComposerEmojiDock::dragged(draggedUp, 2000, window), ComposerEmojiDock::kMinHeight);
        QCOMPARE(ComposerEmojiDock::dragged(300, -10, window), std::clamp(310, 220, draggedUp));
    }

    // The short placeholder in a narrow window, the full one otherwise, following resizes.
    void placeholderFollowsTheWidth()
    {
        NarrowHost h(*fx, 700);
        h.input->setHintText(QStringLiteral("Message #general"), i18n::tr(QStringLiteral("type_message_short")));
        QCOMPARE(h.field()->placeholderText(), QStringLiteral("Message #general"));
        h.window->resize(599, 420);
        QTRY_COMPARE(h.field()->placeholderText(), QStringLiteral("Message..."));
        QTRY_VERIFY(h.chevron()->isVisible()); // the field has the focus
        h.field()->clear();
        testsupport::saveLive(QStringLiteral("composer-narrow-hint"), h.window.get());
        h.window->resize(600, 420);
        QTRY_COMPARE(h.field()->placeholderText(), QStringLiteral("Message #general"));
        QVERIFY(!h.chevron()->isVisible());
        // Without a short form the full text stays.
        h.input->setHintText(QStringLiteral("Type a message"));
        h.window->resize(500, 420);
        QTRY_VERIFY(h.input->narrow());
        QCOMPARE(h.field()->placeholderText(), QStringLiteral("Type a message"));
    }
};

VEBRIN_TEST(TestComposerNarrow)
#include "composer_narrow_test.moc"
