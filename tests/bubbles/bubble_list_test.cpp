// Bubbles in the channel's message list, driven with the mouse: the action bar on the hovered
// row, reaction chips and poll options through the host, editing in place (the editor keeps its
// text until the host confirms), the edit history at 599/600 px, long presses and the sheets, and
// copying that reports only what reached the clipboard.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/controls/toasts/toast_messenger.h"
#include "chat/chat_fixture.h"
#include "core/chat/channel_chat_state.h"
#include "core/l10n/translations.h"
#include "features/bubbles/action_sheet.h"
#include "features/bubbles/bubble_list.h"
#include "features/bubbles/bubble_view.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "screens.h"
#include "test_registry.h"

using namespace chattest;
using namespace bubbles;

Q_DECLARE_METATYPE(bubbles::HoldOutcome)

namespace {

Json pollJson(const QStringList &myVotes, qint64 yes)
{
    return Json{{"id", "p1"},
                {"message_id", "m3"},
                {"channel_id", "c1"},
                {"author_id", "u2"},
                {"question", "Lunch?"},
                {"created_at", at(kBaseMs)},
                {"options", Json::array({Json{{"id", "o1"}, {"poll_id", "p1"}, {"text", "Yes"}, {"count", yes}},
                                         Json{{"id", "o2"}, {"poll_id", "p1"}, {"text", "No"}, {"count", 1}}})},
                {"my_votes", myVotes.isEmpty() ? Json::array() : Json::array({myVotes.first().toStdString()})}};
}

QCoro::Task<std::optional<Poll>> pollNow(Json poll)
{
    co_return Poll::fromJson(poll);
}

QCoro::Task<bool> answer(bool ok)
{
    co_return ok;
}

QCoro::Task<QList<Json>> historyOf(QList<Json> edits)
{
    co_return edits;
}

} // namespace

class TestBubbleList : public QObject
{
    Q_OBJECT

    Fixture f;
    std::unique_ptr<QWidget> host;
    ChatView *view = nullptr;
    QStringList reacted;
    QStringList voted;
    QStringList sentEdits;
    QList<bool> editAnswers;

    void open(int width = 1200, int height = 700)
    {
        const QString wave = QStringLiteral("<:wave:0123456789abcdef>");
        f.setUp(3, {message("m1", "me", kBaseMs, "mine " + wave), message("m2", "u2", kBaseMs + 60000, "theirs"),
                    message("m3", "u2", kBaseMs + 120000, "[Poll]")});
        host = std::make_unique<QWidget>();
        host->resize(width, height);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ChatView(f.fx->session(), QStringLiteral("s1"), Json{{"id", "c1"}, {"name", "general"}});
        layout->addWidget(view);
        host->show();
        QTRY_VERIFY(!view->state().showSkeleton() && view->state().permissionsLoaded());
        view->state().onReactions(QStringLiteral("m2"),
                                  {Json{{"emoji", "👍"}, {"count", 2}, {"user_ids", Json::array({"u2", "u3"})}}});
        BubbleListHost h = BubbleList::sessionHost(f.fx->session(), view->state());
        h.toggleReaction = [this](const ChatMessage &m, const QString &emoji) { reacted << m.id() + ' ' + emoji; };
        h.fetchPoll = [](QString) { return pollNow(pollJson({}, 2)); };
        h.vote = [this](QString option, QString poll) {
            voted << poll + ' ' + option;
            return pollNow(pollJson({option}, 3));
        };
        h.sendEdit = [this](QString id, QString content) {
            sentEdits << id + ' ' + content;
            return answer(editAnswers.isEmpty() ? true : editAnswers.takeFirst());
        };
        h.action = [](const ChatMessage &, Action) {};
        h.loadHistory = [](QString) {
            return historyOf({Json{{"edited_at", "2024-05-01T10:00:00Z"}, {"old_content", "first"}}});
        };
        bubbles()->setHost(h);
        list().viewport()->update();
        QApplication::processEvents();
    }

    ChatListView &list() { return *view->list(); }
    BubbleList *bubbles() { return list().findChild<BubbleList *>(); }

    // The viewport point at the centre of the first piece of `kind` in the bubble of `id`.
    QPoint pieceAt(const QString &id, PieceKind kind, const QString &text = QString())
    {
        ChatListModel &model = *view->model();
        const QRectF row = list().rowRect(id);
        const auto placed = bubbles()->painter().place(model.content(model.rowOfId(id)), int(row.width()));
        for (const Piece &p : placed.layout->pieces)
            if (p.kind == kind && (text.isEmpty() || p.text == text))
                return (row.topLeft() + QPointF(0, placed.top) + p.rect.center()).toPoint();
        return {};
    }
    void moveTo(QPoint at)
    {
        QMouseEvent move(QEvent::MouseMove, at, list().viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list().viewport(), &move);
    }

private Q_SLOTS:
    void cleanup()
    {
        host.reset();
        f.tearDown();
        reacted.clear();
        voted.clear();
        sentEdits.clear();
        editAnswers.clear();
    }

    void actionBarFollowsTheHoveredRow()
    {
        open();
        moveTo(list().rowRect("m1").center().toPoint());
        QCOMPARE(bubbles()->hoveredId(), QStringLiteral("m1"));
        BubbleActionBar *bar = bubbles()->actionBar();
        QVERIFY(bar && bar->isVisible());
        QVERIFY(bar->button(Action::edit));
        QVERIFY(!bar->button(Action::report));
        QVERIFY(list().rowRect("m1").contains(bar->geometry().center()));
        moveTo(list().rowRect("m2").center().toPoint());
        bar = bubbles()->actionBar();
        QVERIFY(!bar->button(Action::edit));
        QVERIFY(bar->button(Action::report));
        QVERIFY(list().rowRect("m2").contains(bar->geometry().center()));
    }

    void chipsAndOptionsGoThroughTheHost()
    {
        open();
        const QPoint chip = pieceAt("m2", PieceKind::reactionChip);
        QVERIFY(!chip.isNull());
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, chip);
        QCOMPARE(reacted, QStringList{"m2 👍"});

        // The poll is fetched once when its row is first laid out; a vote redraws it with its answer.
        QTRY_VERIFY(!pieceAt("m3", PieceKind::pollBar).isNull());
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, pieceAt("m3", PieceKind::pollBar));
        QTRY_COMPARE(voted, QStringList{"p1 o1"});
        ChatListModel &model = *view->model();
        QTRY_VERIFY([&] {
            const auto placed =
                bubbles()->painter().place(model.content(model.rowOfId("m3")), list().viewport()->width());
            for (const Piece &p : placed.layout->pieces)
                if (p.kind == PieceKind::pollBar && (p.flags & kSelected))
                    return true;
            return false;
        }());

        // A reaction arriving from the server redraws the chip's count and re-measures the row.
        view->state().onReactions(QStringLiteral("m2"),
                                  {Json{{"emoji", "👍"}, {"count", 3}, {"user_ids", Json::array({"u2", "u3", "me"})}},
                                   Json{{"emoji", "🔥"}, {"count", 1}, {"user_ids", Json::array({"me"})}}});
        QTRY_VERIFY(!pieceAt("m2", PieceKind::reactionChip, QStringLiteral("🔥")).isNull());
    }

    void editInPlaceKeepsTextUntilConfirmed()
    {
        open();
        const double rowBefore = list().rowRect("m1").height();
        moveTo(list().rowRect("m1").center().toPoint());
        QTest::mouseClick(bubbles()->actionBar()->button(Action::edit), Qt::LeftButton);
        BubbleEditor *editor = bubbles()->editor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->field()->toPlainText(), QStringLiteral("mine :wave:"));
        QVERIFY(!bubbles()->actionBar()->isVisible());
        QVERIFY(list().rowRect("m1").contains(editor->geometry().center()));
        QVERIFY(list().rowRect("m1").height() > rowBefore);

        // The host refuses the first time: the editor stays open with the text and says so.
        editAnswers = {false, true};
        editor->field()->setPlainText(QStringLiteral("mine :wave: edited"));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!editor->isSaving());
        QCOMPARE(sentEdits, QStringList{"m1 mine <:wave:0123456789abcdef> edited"});
        QCOMPARE(bubbles()->editor(), editor);
        QCOMPARE(editor->field()->toPlainText(), QStringLiteral("mine :wave: edited"));
        QVERIFY(editor->findChild<QLabel *>("edit-error")->isVisible());

        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!bubbles()->editor());
        QCOMPARE(sentEdits.size(), 2);
        QTRY_COMPARE(list().rowRect("m1").height(), rowBefore);
    }

    void unchangedEditSendsNothing()
    {
        open();
        bubbles()->startEdit(QStringLiteral("m1"));
        QTest::keyClick(bubbles()->editor()->field(), Qt::Key_Return);
        QTRY_VERIFY(!bubbles()->editor());
        QVERIFY(sentEdits.isEmpty());
    }

    void historyLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("599 px") << 599 << true;
        QTest::newRow("600 px") << 600 << false;
    }
    void historyLayout()
    {
        QFETCH(int, width);
        QFETCH(bool, fullScreen);
        QWidget window;
        window.resize(width, 700);
        window.show();
        auto *dialog = new EditHistoryDialog(
            QStringLiteral("m1"), QStringLiteral("now"),
            [](QString) {
                return historyOf(
                    {Json{{"old_content", "before"}}, Json{{"edited_at", "garbled"}, {"old_content", "x"}}});
            },
            &window);
        QCOMPARE(dialog->isFullScreenLayout(), fullScreen);
        QTRY_VERIFY(!dialog->isLoading());
        QCOMPARE(dialog->shownTexts(),
                 (QStringList{"", "before", "garbled", "x", i18n::tr(QStringLiteral("edit_history_current")), "now"}));
        delete dialog;
    }

    void emptyHistorySaysSo()
    {
        QWidget window;
        window.resize(800, 600);
        EditHistoryDialog dialog(
            QStringLiteral("m1"), QStringLiteral("now"), [](QString) { return historyOf({}); }, &window);
        QTRY_VERIFY(!dialog.isLoading());
        QCOMPARE(dialog.shownTexts(), QStringList{i18n::tr(QStringLiteral("no_edit_history"))});
    }

    void longPress_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("id");
        QTest::addColumn<HoldOutcome>("outcome");
        QTest::newRow("narrow, own text") << 800 << "m1" << HoldOutcome::fullSheet;
        QTest::newRow("narrow, poll") << 800 << "m3" << HoldOutcome::fullSheet;
        QTest::newRow("wide, channel text") << 1200 << "m1" << HoldOutcome::nothing;
    }
    void longPress()
    {
        QFETCH(int, width);
        QFETCH(QString, id);
        QFETCH(HoldOutcome, outcome);
        open(width);
        const QPoint at = list().rowRect(id).center().toPoint();
        QTest::mousePress(list().viewport(), Qt::LeftButton, {}, at);
        QVERIFY(f.timers().fire(kLongPress));
        QTest::mouseRelease(list().viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(bool(bubbles()->sheet()), outcome == HoldOutcome::fullSheet);
        QCOMPARE(bubbles()->holdAt(at), outcome);
    }

    void ownSheetRowsAndCopy()
    {
        open(800);
        QCOMPARE(bubbles()->holdAt(list().rowRect("m1").center()), HoldOutcome::fullSheet);
        BubbleActionSheet *sheet = bubbles()->sheet();
        QVERIFY(sheet);
        using R = SheetRow;
        QCOMPARE(sheet->rows(), (QList<R>{R::reply, R::copy, R::forward, R::edit, R::remove}));
        QStringList reactions;
        for (QPushButton *b : sheet->reactionButtons())
            reactions << b->text();
        QCOMPARE(reactions, (QStringList{"👍", "\u2764\uFE0F", "😂", "😮", "🔥", "🎉"}));

        ToastMessenger *toasts = ToastMessenger::install(host->window());
        QSignalSpy shown(toasts, &ToastMessenger::toastShown);
        QTest::mouseClick(sheet->rowButton(R::copy), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("mine <:wave:0123456789abcdef>"));
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).at(0).toString(), i18n::tr(QStringLiteral("message_copied")));
    }

    void screens()
    {
        open(900, 640);
        bubbles()->startEdit(QStringLiteral("m1"));
        QTRY_VERIFY(!pieceAt("m3", PieceKind::pollBar).isNull());
        QApplication::processEvents();
        host->grab().save(QDir(testsupport::screensDir()).filePath("bubble-list-editing.png"));
        testsupport::saveScreens(
            "bubble-history-dialog",
            [] {
                auto *d = new EditHistoryDialog(
                    QStringLiteral("m1"), QStringLiteral("the text now"),
                    [](QString) {
                        return historyOf(
                            {Json{{"edited_at", "2024-05-01T10:00:00Z"}, {"old_content", "the text before"}}});
                    },
                    nullptr);
                for (int i = 0; i < 100 && d->isLoading(); ++i)
                    QCoreApplication::processEvents();
                return d;
            },
            QSize(520, 320));
        SheetInputs in;
        in.isOwn = in.canReply = in.canEdit = in.hasLink = true;
        testsupport::saveScreens(
            "bubble-sheet-full", [in] { return new BubbleActionSheet(fullSheetRows(in), in, true); }, QSize(420, 460));
        testsupport::saveScreens(
            "bubble-sheet-short", [in] { return new BubbleActionSheet(shortSheetRows(in), in, false); },
            QSize(420, 200));
    }
};

VEBRIN_TEST(TestBubbleList)
#include "bubble_list_test.moc"
