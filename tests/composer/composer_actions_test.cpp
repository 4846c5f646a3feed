// What the composer offers around its field, clicked and typed as a user: the "+" button (files,
// polls, or a menu of both), the staged files as chips with their remove buttons, pasted files,
// and edit mode (Up asks for the last message, Esc and the bar's close button give it back).
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "composer_fixture.h"
#include "core/l10n/translations.h"
#include "features/composer/attachment_strip.h"
#include "features/composer/style_help_dialog.h"
#include "test_registry.h"

using namespace composertest;

namespace {

PendingAttachment file(const QString &name)
{
    PendingAttachment::Options kinds;
    kinds.isFile = true;
    return PendingAttachment(QByteArray("body"), name, QStringLiteral("application/pdf"), kinds);
}

QMenu *openMenu()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(w); menu && menu->isVisible())
            return menu;
    return nullptr;
}

} // namespace

class TestComposerActions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { i18n::resetForTesting(); }

    // The "+" button goes straight to the one action given, or asks which of the two.
    void plusButton_data()
    {
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("poll");
        QTest::addColumn<QString>("choose"); // a menu entry, or empty for a direct call
        QTest::addColumn<QStringList>("called");
        QTest::newRow("nothing: hidden") << false << false << QString() << QStringList{};
        QTest::newRow("file only") << true << false << QString() << QStringList{"file"};
        QTest::newRow("poll only") << false << true << QString() << QStringList{"poll"};
        QTest::newRow("both: add file") << true << true << "add_file" << QStringList{"file"};
        QTest::newRow("both: create poll") << true << true << "create_poll" << QStringList{"poll"};
    }
    void plusButton()
    {
        QFETCH(bool, file);
        QFETCH(bool, poll);
        QFETCH(QString, choose);
        QFETCH(QStringList, called);
        Host h;
        QStringList calls;
        if (file)
            h.input->handlers().onPickFile = [&] { calls.append(QStringLiteral("file")); };
        if (poll)
            h.input->handlers().onCreatePoll = [&] { calls.append(QStringLiteral("poll")); };
        h.input->refreshActions();
        QToolButton *plus = h.input->plusButton();
        QCOMPARE(plus->isVisible(), file || poll);
        if (!plus->isVisible())
            return;
        QTest::mouseClick(plus, Qt::LeftButton);
        if (!choose.isEmpty()) {
            QVERIFY(calls.isEmpty());
            QTRY_VERIFY(openMenu());
            QAction *entry = openMenu()->findChild<QAction *>(choose);
            QVERIFY(entry);
            entry->trigger();
        }
        QCOMPARE(calls, called);
    }

    // The chips follow the host's list; a chip's remove button names its index.
    void stagedFilesAsChips()
    {
        Host h;
        QList<int> removed;
        h.input->handlers().onRemoveAttachment = [&](int index) { removed.append(index); };
        AttachmentStrip *strip = h.input->attachmentStrip();
        QVERIFY(!strip->isVisible());
        h.input->setAttachments({file(QStringLiteral("a.pdf")), file(QStringLiteral("b.pdf"))});
        QVERIFY(strip->isVisible());
        QCOMPARE(strip->chips().size(), 2);
        QCOMPARE(strip->chips().at(1)->caption(), QStringLiteral("b.pdf"));
        QTest::mouseClick(strip->chips().at(1)->removeButton(), Qt::LeftButton);
        QCOMPARE(removed, QList<int>{1});
        h.input->setAttachments({});
        QVERIFY(!strip->isVisible());
    }

    // Files copied in a file manager are handed over as files, not pasted as their paths.
    void pastedFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.txt"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("hello");
        out.close();
        Host h;
        QList<QUrl> got;
        h.input->handlers().onPasteImage = [](const QByteArray &, const QString &) {};
        h.input->handlers().onPasteFiles = [&](const QList<QUrl> &files) { got = files; };
        auto *mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(path)});
        mime->setText(path);
        QApplication::clipboard()->setMimeData(mime);
        h.key(Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(got, QList<QUrl>{QUrl::fromLocalFile(path)});
        QCOMPARE(h.input->text(), QString());
    }

    // Up in an empty field asks for the last message; in edit mode Esc or the bar's close button
    // ends it, while an open list takes Esc first.
    void editMode()
    {
        Host h;
        int cancelled = 0;
        h.input->handlers().onCancelEditing = [&] { ++cancelled; };
        h.input->handlers().onEditLastOwnMessage = [&] {
            ++h.editLast;
            h.input->setEditing(true);
            h.input->setText(QStringLiteral("old words"));
        };
        h.key(Qt::Key_Up);
        QCOMPARE(h.editLast, 1);
        QVERIFY(h.input->editing());
        QVERIFY(h.input->findChild<QWidget *>(QStringLiteral("composer_editing_bar"))->isVisible());
        // Up with text in the field moves the caret and asks for nothing.
        h.key(Qt::Key_Up);
        QCOMPARE(h.editLast, 1);

        h.input->setMentionSuggestions({{QStringLiteral("Eva"), false}});
        h.type(QStringLiteral(" @ev"));
        QVERIFY(h.input->mentionOverlay()->isVisible());
        h.key(Qt::Key_Escape);
        QVERIFY(!h.input->mentionOverlay()->isVisible());
        QCOMPARE(cancelled, 0);
        h.key(Qt::Key_Escape);
        QCOMPARE(cancelled, 1);

        auto *close = h.input->findChild<QToolButton *>(QStringLiteral("composer_editing_close"));
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(cancelled, 2);
        // Out of edit mode Esc is no cancel.
        h.input->setEditing(false);
        h.key(Qt::Key_Escape);
        QCOMPARE(cancelled, 2);
    }

    // The "/style" dialog's command rows: built-ins first, then bots without repeats.
    void styleHelpRows_data()
    {
        QTest::addColumn<QString>("bots");
        QTest::addColumn<bool>("polls");
        QTest::addColumn<QStringList>("rows"); // name|description|usage of the rows after the built-ins
        QTest::addColumn<QStringList>("names");
        QTest::newRow("direct message") << "[]" << false << QStringList{} << QStringList{"/roll", "/spoiler", "/style"};
        QTest::newRow("bots") << R"([{"name": "/style", "description": "theirs"}, {"name": "roll"},
                                    {"name": " /weather ", "description": " Forecast ", "usage": " /weather <city> "},
                                    {"name": "weather", "description": "again"}, {"name": "  "},
                                    {"name": "ping"}, {"name": "echo", "description": "Says it", "usage": "/echo"}])"
                              << true
                              << QStringList{"/weather|Forecast|/weather <city>", "/ping|ping|", "/echo|Says it|"}
                              << QStringList{"/poll", "/roll", "/spoiler", "/style", "/weather", "/ping", "/echo"};
    }
    void styleHelpRows()
    {
        QFETCH(QString, bots);
        QFETCH(bool, polls);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, names);
        const QList<StyleHelpCommand> got = styleHelpCommands(Json::parse(bots.toStdString()), polls);
        QStringList gotNames;
        for (const StyleHelpCommand &c : got)
            gotNames.append(c.name);
        QCOMPARE(gotNames, names);
        QStringList tail;
        for (qsizetype i = names.size() - rows.size(); i < got.size(); ++i)
            tail.append(got[i].name + QLatin1Char('|') + got[i].description + QLatin1Char('|') + got[i].usage);
        QCOMPARE(tail, rows);
        QCOMPARE(got.first().description,
                 i18n::tr(polls ? QStringLiteral("cmd_poll_desc") : QStringLiteral("cmd_roll_desc")));
    }
};

VEBRIN_TEST(TestComposerActions)
#include "composer_actions_test.moc"
