// The composer in a window narrower than 600 px: typing folds the actions behind a chevron, the
// "+" menu holds the pickers, and the placeholder takes its short form.
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

#include "composer_fixture.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "features/composer/picker_buttons.h"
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
        }
        shownMenu()->findChild<QAction *>(QStringLiteral("add_file"))->trigger();
        QCOMPARE(h.calls, QStringList{"file"});
    }

    // The menu's emoji row opens the picker a narrow window uses, over the whole window.
    void emojiRowOpensThePicker()
    {
        NarrowHost h(*fx, 500);
        h.other->setFocus();
        QTRY_VERIFY(h.plus()->isVisible());
        QTest::mouseClick(h.plus(), Qt::LeftButton);
        QTRY_VERIFY(shownMenu());
        shownMenu()->findChild<QAction *>(QStringLiteral("emoji"))->trigger();
        QWidget *sheet = nullptr;
        QTRY_VERIFY((sheet = h.window->findChild<QWidget *>(QStringLiteral("emojiPickerSheet"))) && sheet->isVisible());
        QCOMPARE(sheet->size(), h.window->size());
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
