// A poll card in the channel's list, driven with the mouse: its "more" menu by who the user is,
// ending after the confirmation (or not, when cancelled or refused), editing through the poll
// dialog, and the voters dialog with its options and named voters.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "chat/chat_fixture.h"
#include "core/api/api_config.h"
#include "core/chat/channel_chat_state.h"
#include "core/l10n/translations.h"
#include "core/models/channel.h"
#include "core/models/user.h"
#include "core/utils/permissions/permissions.h"
#include "features/bubbles/bubble_list.h"
#include "features/bubbles/poll_dialogs.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "features/composer/poll_dialog.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "screens.h"
#include "test_registry.h"

using namespace chattest;
using namespace bubbles;

namespace {

constexpr int kMember = 3; // view and send
// A moderator differs from a member by this one bit, so what the two see differently comes from
// the right to manage messages.
constexpr int kModerator = kMember | int(permissions::kManageMessages);

// Builds the poll the tests share: "Yes" with two voters, "No" with none and no list of voters,
// "Later" with one. The counts agree with the lists, which the voters dialog's tests rely on.
// `ended` sets the end to the moment of creation.
Json cardPoll(const QString &author, const QStringList &myVotes, bool ended = false)
{
    Json poll{
        {"id", "p1"},
        {"message_id", "m3"},
        {"channel_id", "c1"},
        {"author_id", author.toStdString()},
        {"question", "Lunch?"},
        {"created_at", isoAt(kBaseMs)},
        {"options",
         Json::array(
             {Json{{"id", "o1"},
                   {"poll_id", "p1"},
                   {"text", "Yes"},
                   {"count", 2},
                   {"voters", Json::array({"u2", "u9"})}},
              Json{{"id", "o2"}, {"poll_id", "p1"}, {"text", "No"}, {"count", 0}},
              Json{
                  {"id", "o3"}, {"poll_id", "p1"}, {"text", "Later"}, {"count", 1}, {"voters", Json::array({"u3"})}}})},
        {"my_votes", Json::array()}};
    for (const QString &v : myVotes)
        poll["my_votes"].push_back(v.toStdString());
    if (ended)
        poll["ends_at"] = isoAt(kBaseMs);
    return poll;
}

// Answers like a server call, with nullopt for a refusal. Nothing is awaited, so the task is
// finished when the caller gets it. The JSON is taken by value because a coroutine keeps its own
// copy of such a parameter, where a reference could outlive its argument.
QCoro::Task<std::optional<Poll>> pollLater(std::optional<Json> poll)
{
    if (!poll)
        co_return std::nullopt;
    co_return Poll::fromJson(*poll);
}

// The same for profiles: nullopt says that nobody has that id.
QCoro::Task<std::optional<User>> profileLater(std::optional<User> user)
{
    co_return user;
}

// Holds the answers to votes until released.
class VoteGate : public QObject
{
    Q_OBJECT
signals:
    // Reaches only the votes already waiting on it; a release sent before the vote is not
    // remembered, so a test has to emit it after the click.
    void released();
};

// A vote's answer that stays pending until the gate opens. The guarded pointer turns null if the
// gate is destroyed, in which case the answer comes at once. After the wait the gate is not
// touched again, only the coroutine's own copy of the poll.
QCoro::Task<std::optional<Poll>> pollAfter(QPointer<VoteGate> gate, Json poll)
{
    if (gate)
        co_await qCoro(gate.data(), &VoteGate::released);
    co_return Poll::fromJson(poll);
}

// What the list asked of its host, written by the handlers set in open() and read by the tests. It
// is held by shared pointer, so a handler still alive in an older list writes to its own record
// and not to that of the next test.
struct Sent
{
    QStringList ended;
    // The poll's id and the new question joined by a space, as in "p1 Dinner?", so one comparison
    // covers both.
    QString question;
    QList<PollOptionEdit> options;
    int edits = 0;
    QStringList votes;
};

} // namespace

// Each test calls open() to build a real chat view whose poll calls are answered locally, finds
// its targets through the painter's layout, and clicks them with real mouse events. What was sent
// is read from `sent`, what is shown from a layout placed anew.
class TestPollCard : public QObject
{
    Q_OBJECT

    Fixture f;
    // Owns the widgets; `view` is its child, so that pointer is valid only from open() until
    // cleanup().
    std::unique_ptr<QWidget> host;
    ChatView *view = nullptr;
    std::shared_ptr<Sent> sent;
    // Made once for the test object and kept across tests, unlike `sent`, which open() renews.
    std::unique_ptr<VoteGate> gate = std::make_unique<VoteGate>();

    // The channel with the poll message "m3" by u2 whose poll is `poll`, the user's rights
    // `permissions`; the host's end and edit answer `answer` (none: refused).
    void open(int permissions, Json poll, std::optional<Json> answer, std::shared_ptr<bool> manages = {})
    {
        // The fixture comes first: the view takes its session and the server's address from it.
        f.setUp(permissions, QList<Json>{message("m3", "u2", kBaseMs, "[Poll]")});
        host = std::make_unique<QWidget>();
        host->resize(900, 700);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ChatView(f.fx->session(), CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")),
                            Channel::fromJson(Json{{"id", "c1"}, {"name", "general"}}));
        layout->addWidget(view);
        host->show();
        // The rights decide whether the menu button is there, so they must have arrived before a
        // test looks for it, as must the messages.
        QTRY_VERIFY(!view->state().showSkeleton() && view->state().permissionsLoaded());
        sent = std::make_shared<Sent>();
        // Starts from the session's own host and replaces single calls, so whatever is not set
        // below behaves as in the running program.
        BubbleListHost h = BubbleList::sessionHost(f.fx->session(), view->state(), list());
        h.fetchPoll = [poll](QString) { return pollLater(poll); };
        // The handlers hold copies of the shared record and of the answer, because they outlive
        // this function's parameters.
        h.endPoll = [s = sent, answer](QString pollId) {
            s->ended << pollId;
            return pollLater(answer);
        };
        h.editPoll = [s = sent, answer](QString pollId, QString question, QList<PollOptionEdit> options) {
            ++s->edits;
            s->question = pollId + ' ' + question;
            s->options = options;
            return pollLater(answer);
        };
        // Covers three outcomes: u9 is not found, u2 has the display name "Ada", and others have
        // an empty display name and must fall back to the username.
        h.voterProfile = [](QString id) {
            if (id == QLatin1String("u9")) // nobody by that id
                return profileLater(std::nullopt);
            return profileLater(User::fromJson(Json{{"id", id.toStdString()},
                                                    {"username", id.toStdString()},
                                                    {"display_name", id == QLatin1String("u2") ? "Ada" : ""}}));
        };
        // Without `manages` the right follows from `permissions` through the session's host; with
        // it a test can change the right while the card is on screen.
        if (manages)
            h.canManageMessages = [manages] { return *manages; };
        // The answer is the same poll with the clicked option as the only own vote; the counts
        // stay as they were, so tests look at the selection and not at the figures.
        h.vote = [s = sent, g = QPointer<VoteGate>(gate.get()), poll](QString optionId, QString) mutable {
            s->votes << optionId;
            Json answer = poll;
            answer["my_votes"] = Json::array({optionId.toStdString()});
            return pollAfter(g, answer);
        };
        bubbles()->setHost(h);
        list().viewport()->update();
        // The total has a place to click only once the fetched poll is laid out. A test that finds
        // no menu button after open() therefore knows it is absent, not just late.
        QTRY_VERIFY(!hitAt(HitKind::pollTotal).isNull());
    }

    ChatListView &list() { return *view->list(); }
    BubbleList *bubbles() { return list().findChild<BubbleList *>(); }

    // Places the message anew from the model at each call, so a test sees the present state.
    // Callers that keep iterators into the result must first keep the layout or a copy of its
    // pieces, as the returned pointer may be the last owner.
    std::shared_ptr<const BubbleLayout> layout()
    {
        ChatListModel &model = *view->model();
        return bubbles()
            ->painter()
            .place(model.content(model.rowOfId(QStringLiteral("m3"))), list().viewport()->width())
            .layout;
    }
    // Gives the centre of the first region of that kind in the viewport's coordinates: a row at
    // (0, 100) with its bubble 8 lower and a region centred on (50, 20) gives (50, 128). A kind
    // that is not laid out gives a null point, which tests use to state that a button is absent.
    QPoint hitAt(HitKind kind)
    {
        ChatListModel &model = *view->model();
        const QRectF row = list().rowRect(QStringLiteral("m3"));
        const auto placed =
            bubbles()->painter().place(model.content(model.rowOfId(QStringLiteral("m3"))), int(row.width()));
        for (const HitRegion &hit : placed.layout->hits)
            if (hit.kind == kind)
                return (row.topLeft() + QPointF(0, placed.top) + hit.rect.center()).toPoint();
        return {};
    }
    // Counts the options that can still be clicked: three on the open poll, none once it has
    // ended, though the bars are still drawn.
    int optionHits()
    {
        int n = 0;
        for (const HitRegion &hit : layout()->hits)
            n += hit.kind == HitKind::pollOption;
        return n;
    }
    // Reads the flag from the option's bar; an option that has no bar counts as not selected.
    bool selected(const QString &optionId)
    {
        for (const Piece &p : layout()->pieces)
            if (p.kind == PieceKind::pollBar && p.key == optionId)
                return p.flags & kSelected;
        return false;
    }
    void click(HitKind kind)
    {
        // Looked up at the moment of the click, since an answer may have changed the card's
        // layout. A failed check returns from this helper alone; the calling test runs on with the
        // failure recorded.
        const QPoint at = hitAt(kind);
        QVERIFY(!at.isNull());
        QTest::mouseMove(list().viewport(), at);
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, at);
    }
    // Found by object name under the viewport; null while no such menu exists, which is why
    // callers wait for it.
    QMenu *menu() { return list().viewport()->findChild<QMenu *>(QStringLiteral("poll_menu")); }
    // Opens the menu and chooses the entry named `entry`.
    void choose(const QString &entry)
    {
        click(HitKind::pollMenu);
        QTRY_VERIFY(menu() && menu()->isVisible());
        QAction *action = menu()->findChild<QAction *>(entry);
        QVERIFY(action);
        // A menu's entries are not widgets, so the click goes to the menu itself at the middle of
        // the entry's rectangle.
        QTest::mouseClick(menu(), Qt::LeftButton, {}, menu()->actionGeometry(action).center());
    }
    // Looks below the host first, then among the top-level windows, so a test need not know how a
    // dialog is embedded. Hidden ones are passed over: a dialog that was closed but not yet
    // deleted counts as gone. Null if none is visible.
    template <typename T> T *shown()
    {
        for (T *t : host->findChildren<T *>())
            if (t->isVisible())
                return t;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
                return t;
        return nullptr;
    }

private slots:
    // QtTest runs this after every test function and data row, failed ones included. The view goes
    // before the fixture because it works on the fixture's session.
    void cleanup()
    {
        host.reset();
        f.tearDown();
    }

    // The author edits and ends, a moderator only ends, a member gets no menu; on an ended poll
    // nobody does.
    void menuEntriesByRole_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<int>("permissions");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<QStringList>("entries");
        // The user of the fixture is "me". The list of entries is compared with its order, so
        // ending must come after editing.
        QTest::newRow("author") << "me" << kMember << false << QStringList{"poll_edit", "poll_end"};
        QTest::newRow("moderator") << "u2" << kModerator << false << QStringList{"poll_end"};
        // Holds only the administrator bit, not the one for managing messages, so the button has
        // to follow from the administrator's right itself.
        QTest::newRow("administrator") << "u2" << int(permissions::kAdministrator) << false << QStringList{"poll_end"};
        QTest::newRow("member") << "u2" << kMember << false << QStringList{};
        // Author and moderator at once, the case with the most rights, so an empty menu can only
        // come from the poll having ended.
        QTest::newRow("author, ended") << "me" << kModerator << true << QStringList{};
    }
    void menuEntriesByRole()
    {
        QFETCH(QString, author);
        QFETCH(int, permissions);
        QFETCH(bool, ended);
        QFETCH(QStringList, entries);
        open(permissions, cardPoll(author, {}, ended), std::nullopt);
        // With no entries the button itself is left out, rather than opening an empty menu.
        if (entries.isEmpty()) {
            QVERIFY(hitAt(HitKind::pollMenu).isNull());
            return;
        }
        if (QTest::currentDataTag() == QLatin1String("author")) { // the card with its button, to look at
            list().finishAnimation();
            list().viewport()->grab().save(testsupport::screensDir() + QStringLiteral("/poll-card-menu.png"));
        }
        click(HitKind::pollMenu);
        QTRY_VERIFY(menu() && menu()->isVisible());
        QStringList names;
        for (QAction *a : menu()->actions())
            names << a->objectName();
        QCOMPARE(names, entries);
        QVERIFY(menu()->width() >= 160);
        // Ending is the last entry for the author and the moderator alike, so its translated label
        // can be checked without knowing the role.
        QCOMPARE(menu()->actions().constLast()->text(), i18n::tr(QStringLiteral("end_poll")));
    }

    // While a vote is on its way further clicks send nothing; once it is answered the next one goes.
    void oneVoteAtATime()
    {
        open(kMember, cardPoll("u2", {}), std::nullopt);
        // Like hitAt(), but for the option at `index`. It is worked out again for each click,
        // because the card may be laid out differently after an answer. An index out of range
        // gives a null point.
        const auto optionAt = [this](int index) {
            ChatListModel &model = *view->model();
            const QRectF row = list().rowRect(QStringLiteral("m3"));
            const auto placed =
                bubbles()->painter().place(model.content(model.rowOfId(QStringLiteral("m3"))), int(row.width()));
            QList<QPoint> at;
            for (const HitRegion &hit : placed.layout->hits)
                if (hit.kind == HitKind::pollOption)
                    at << (row.topLeft() + QPointF(0, placed.top) + hit.rect.center()).toPoint();
            return at.value(index);
        };
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, optionAt(0));
        // Clicked while the first answer is still held back; had it been sent, the list below
        // would read o1, o3.
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, optionAt(2));
        QTRY_COMPARE(sent->votes, QStringList{"o1"});
        Q_EMIT gate->released();
        // Waits until the answer has reached the card. Without this the next click could still
        // fall into the time when votes are held off.
        QTRY_VERIFY(selected(QStringLiteral("o1")));
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, optionAt(2));
        QTRY_COMPARE(sent->votes, (QStringList{"o1", "o3"}));
        // Lets the second vote finish, so no answer is left waiting when the view is torn down.
        Q_EMIT gate->released();
        QTRY_VERIFY(selected(QStringLiteral("o3")));
    }

    // The right to manage messages may come after the card was laid out: the button follows it.
    void buttonFollowsALaterRight()
    {
        // Shared with the handler inside the host, so writing to it below changes what the list is
        // told without setting a new host.
        auto manages = std::make_shared<bool>(false);
        open(kMember, cardPoll("u2", {}), std::nullopt, manages);
        QVERIFY(hitAt(HitKind::pollMenu).isNull());
        *manages = true;
        // No new fetch or host lies between the two checks; placing the card again is enough for
        // the button to appear.
        QVERIFY(!hitAt(HitKind::pollMenu).isNull());
    }

    // Ending asks first: cancel sends nothing; confirmed, the server's final figures show (no
    // more votes, the user's own vote kept); refused, a note says so and the poll stays open.
    void endAfterConfirmation_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("refused");
        QTest::newRow("cancelled") << false << false;
        QTest::newRow("ended") << true << false;
        QTest::newRow("refused") << true << true;
    }
    void endAfterConfirmation()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, refused);
        // The successful answer is the ended poll with an empty list of own votes, while the card
        // starts with o1 chosen. The difference is deliberate and is tested at the end.
        open(kModerator, cardPoll("u2", {"o1"}),
             refused ? std::nullopt : std::optional<Json>(cardPoll("u2", {}, true)));
        QCOMPARE(optionHits(), 3);
        // Toasts and spy are in place before the menu is opened, so a note shown early is counted
        // as well.
        ToastMessenger *toasts = ToastMessenger::install(host->window());
        QSignalSpy notes(toasts, &ToastMessenger::toastShown);
        choose(QStringLiteral("poll_end"));
        QTRY_VERIFY(shown<EndPollConfirmDialog>());
        EndPollConfirmDialog *dialog = shown<EndPollConfirmDialog>();
        QCOMPARE(dialog->endButton()->objectName(), QStringLiteral("poll_end_confirm"));
        QTest::mouseClick(confirm ? dialog->endButton() : dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!shown<EndPollConfirmDialog>());
        if (!confirm) {
            // Gives a request sent by mistake the chance to arrive; without it the empty list
            // would say little.
            QApplication::processEvents();
            QVERIFY(sent->ended.isEmpty());
            QCOMPARE(optionHits(), 3);
            return;
        }
        QTRY_COMPARE(sent->ended, QStringList{"p1"});
        if (refused) {
            QTRY_COMPARE(notes.size(), 1);
            QCOMPARE(notes.first().first().toString(), i18n::tr(QStringLiteral("action_failed")));
            // A refusal leaves the options clickable and the menu in place, so the user can try
            // again.
            QCOMPARE(optionHits(), 3);
            QVERIFY(!hitAt(HitKind::pollMenu).isNull());
            return;
        }
        // The dialog closes before the answer is shown, hence the waiting comparison.
        QTRY_COMPARE(optionHits(), 0);
        QVERIFY(hitAt(HitKind::pollMenu).isNull());
        QVERIFY(selected(QStringLiteral("o1"))); // the answer carries no own votes; the card's stay
        QVERIFY(notes.isEmpty());
    }

    // Editing opens the poll dialog filled in; what is sent is the question and the options, the
    // kept ones with their ids and a new one without, and the answer is shown.
    void editThroughThePollDialog()
    {
        // Only the question and the time of editing differ from the first poll. The answer does
        // not follow the options the test sends, so what was sent is checked in `sent` and what is
        // shown by the question and its mark.
        Json edited = cardPoll("me", {});
        edited["question"] = "Dinner?";
        edited["edited_at"] = isoAt(kBaseMs + 1000);
        open(kMember, cardPoll("me", {}), edited);
        choose(QStringLiteral("poll_edit"));
        QTRY_VERIFY(shown<CreatePollDialog>());
        CreatePollDialog *dialog = shown<CreatePollDialog>();
        QVERIFY(dialog->editMode());
        QCOMPARE(dialog->questionField()->text(), QStringLiteral("Lunch?"));
        QCOMPARE(dialog->optionFields().size(), 3);
        QCOMPARE(dialog->optionFields().at(2)->text(), QStringLiteral("Later"));
        dialog->questionField()->setText(QStringLiteral("Dinner?"));
        QTest::mouseClick(dialog->removeButtons().at(1), Qt::LeftButton); // "No" goes
        // The row must be gone before the next one is added: with the count going 3, 2, 3, index 2
        // is sure to be the new empty field.
        QTRY_COMPARE(dialog->optionFields().size(), 2);
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        QTRY_COMPARE(dialog->optionFields().size(), 3);
        QTest::keyClicks(dialog->optionFields().at(2), QStringLiteral("Maybe"));
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(sent->edits, 1);
        QCOMPARE(sent->question, QStringLiteral("p1 Dinner?"));
        QCOMPARE(sent->options.size(), 3);
        // The ids must be o1, o3 and none. Had the dialog numbered the options by place, "Later"
        // would have taken over the id of the removed "No", and with it that option's votes.
        QCOMPARE(sent->options[0].id, std::optional<QString>(QStringLiteral("o1")));
        QCOMPARE(sent->options[1].id, std::optional<QString>(QStringLiteral("o3")));
        QCOMPARE(sent->options[1].text, QStringLiteral("Later"));
        QVERIFY(!sent->options[2].id);
        QCOMPARE(sent->options[2].text, QStringLiteral("Maybe"));
        // The lambda runs again at each attempt, so every try reads a fresh layout instead of the
        // one from before the answer.
        QTRY_VERIFY([&] {
            for (const Piece &p : layout()->pieces)
                if (p.kind == PieceKind::pollCard)
                    return p.text == QLatin1String("Dinner?");
            return false;
        }());
        // The edited poll says so beside its question.
        const QString mark = QLatin1Char('(') + i18n::tr(QStringLiteral("edited")) + QLatin1Char(')');
        // A copy, because the layout returned here is a temporary and the iterators below must not
        // outlive their list.
        const auto pieces = layout()->pieces;
        const auto markPiece =
            std::find_if(pieces.cbegin(), pieces.cend(), [&](const Piece &p) { return p.text == mark; });
        const auto bar =
            std::find_if(pieces.cbegin(), pieces.cend(), [](const Piece &p) { return p.kind == PieceKind::pollBar; });
        QVERIFY(markPiece != pieces.cend() && bar != pieces.cend());
        // Checked by position, as the text alone would not show it: above the first option's bar,
        // and more than 20 to the right of where the bar begins.
        QVERIFY(markPiece->rect.bottom() < bar->rect.top());
        QVERIFY(markPiece->rect.left() > bar->rect.left() + 20); // after the question, not under it
    }

    // The total opens the voters dialog on the first option with voters, named from the
    // profiles the list looked up ("..." for one nobody could find); an option without voters
    // says so.
    void votersDialog()
    {
        open(kMember, cardPoll("u2", {}), std::nullopt);
        click(HitKind::pollTotal);
        QTRY_VERIFY(shown<PollVotersDialog>());
        PollVotersDialog *dialog = shown<PollVotersDialog>();
        // Option 0 is chosen because "Yes" has voters, not simply because it is first;
        // firstOptionWithVoters covers the other cases.
        QCOMPARE(dialog->selected(), 0);
        QCOMPARE(dialog->optionList()->count(), 3);
        QCOMPARE(dialog->optionList()->item(0)->text(), QStringLiteral("Yes (2)"));
        // Names follow the order of the poll's voters, u2 then u9, and a voter who cannot be found
        // keeps a place, so the list agrees with the count of 2.
        QCOMPARE(dialog->shownNames(), (QStringList{"Ada", "..."}));
        dialog->optionList()->setCurrentRow(1);
        QCOMPARE(dialog->selected(), 1);
        QVERIFY(dialog->shownNames().isEmpty());
        QVERIFY(dialog->emptyLabel()->isVisible());
        QCOMPARE(dialog->emptyLabel()->text(), i18n::tr(QStringLiteral("poll_no_voters")));
        // A profile without a display name is named by its username.
        dialog->optionList()->setCurrentRow(2);
        QCOMPARE(dialog->shownNames(), QStringList{"u3"});
        // Checked after the option without voters, so it also shows that the note is hidden again.
        QVERIFY(!dialog->emptyLabel()->isVisible());
    }

    void firstOptionWithVoters()
    {
        Poll poll = Poll::fromJson(cardPoll("u2", {}));
        QList<PollOption> options = poll.options();
        QCOMPARE(PollVotersDialog::firstWithVoters(options), 0);
        // Leaves "No" and "Later"; the index counts within the list passed in, not within the
        // whole poll.
        options.removeFirst();
        QCOMPARE(PollVotersDialog::firstWithVoters(options), 1); // "No" has none, "Later" has
        // Only "No" is left. With no voters anywhere the result is 0 and not a negative index, so
        // it still names an option in the list.
        options.removeLast();
        QCOMPARE(PollVotersDialog::firstWithVoters(options), 0);
    }

    void screens()
    {
        const Poll poll = Poll::fromJson(cardPoll("u2", {}));
        // Holds u2 alone, so the picture shows a voter with a name beside one, u9, without a
        // profile.
        QHash<QString, User> profiles;
        profiles.insert(QStringLiteral("u2"),
                        User::fromJson(Json{{"id", "u2"}, {"username", "ada"}, {"display_name", "Ada Lovelace"}}));
        const auto voters = testsupport::saveScreens(
            QStringLiteral("poll-voters-dialog"), [&] { return new PollVotersDialog(poll, profiles, nullptr); },
            QSize(560, 420));
        // Differing pictures show that the dialog takes its colours from the theme; a null picture
        // is ruled out first, as it would differ too.
        QVERIFY(!voters.dark.isNull() && voters.dark != voters.light);
        const auto confirm = testsupport::saveScreens(QStringLiteral("poll-end-confirm"),
                                                      [] { return new EndPollConfirmDialog(nullptr); });
        QVERIFY(!confirm.dark.isNull() && confirm.dark != confirm.light);
    }
};

// The moc file is included below because both this class and VoteGate declare Q_OBJECT inside a
// source file.
VEBRIN_TEST(TestPollCard)
#include "poll_card_test.moc"
