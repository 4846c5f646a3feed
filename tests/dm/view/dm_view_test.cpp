// The direct-message view offscreen against the scripted peer, on manual timers and a set clock:
// typing and sending (the length limit in code points, the 11th send's countdown, a text with three
// files, a discard in flight, a send held by an upload), the composer slot and its bands, the
// request banner's accept, decline and block, picked and dropped files beyond the ten that fit or
// past 50 MiB, which messages offer editing, link and invite cards (a sealed message's preview
// behind its gate), search from the header, the retry row of a first page that failed, the draft
// and the reply bar, the partner's profile fetched again, the call buttons, the call panel and the
// incoming card, with pictures of each state in both palettes.
#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrlQuery>
#include <QtTest>

#include <algorithm>

#include "core/bubbles/preview_opt_ins.h"
#include "core/cache/cache_manager.h"
#include "core/context/state_services.h"
#include "core/crypto/dm_crypto.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/dm/dm_call_service.h"
#include "core/dm/dm_chat_state.h"
#include "core/dm/dm_outbox.h"
#include "core/home/voice_session.h"
#include "core/l10n/translations.h"
#include "core/services/env.h"
#include "dm/dm_peer.h"
#include "features/bubbles/bubble_list.h"
#include "features/bubbles/bubble_view.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/composer/attachment_strip.h"
#include "features/composer/composer_field.h"
#include "features/composer/message_input.h"
#include "features/composer/typing_line.h"
#include "features/dm/dm_call_views.h"
#include "features/dm/dm_search_panel.h"
#include "features/dm/dm_view.h"
#include "features/e2ee/e2ee_flows.h"
#include "features/e2ee/safety_number_dialogs.h"
#include "features/voice/voice_channel.h"
#include "features/voice/voice_controls_row.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "screens.h"
#include "test_registry.h"

using namespace dm_view;
using namespace std::chrono_literals;
using bubbles::Action;
using testpeer::Reply;
using namespace dmtest;
using testsupport::await;
using testsupport::isoAt;
using testsupport::kBaseMs;

// Both enums are used as data columns, which store their values through the meta-type system. The
// declarations have to stand at global scope, before the first addColumn or QFETCH that names the
// types.
Q_DECLARE_METATYPE(bubbles::PieceKind)
Q_DECLARE_METATYPE(bubbles::HoldOutcome)

namespace {

// The size of most views and pictures here. Its width of 720 also serves as the narrow window of
// the long press test, so widening it could change which sheet that test gets.
const QSize kViewSize(720, 640);

// A one-to-one conversation between the user and Bea. The keys of `extra` replace whole values and
// are not merged: {"id", "c9"} makes it another conversation, and a "participants" entry swaps the
// full list, which is how a test gets a Bea without a display name.
Json conversationDmView(const Json &extra = Json::object())
{
    Json c{{"id", "c1"},
           {"participants", Json::array({Json{{"user_id", "me"}, {"username", "me"}},
                                         Json{{"user_id", "u2"}, {"username", "bea"}, {"display_name", "Bea"}}})}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c[it.key()] = it.value();
    return c;
}

// The expected column of the composer slot test holds these exact words, and screens() puts them
// into picture names such as dm_band_keyChanged. Renaming one here means renaming it in both uses.
// The switch has no default, so a compiler that checks enum switches can point out a slot that was
// added without a name.
QString slotName(ComposerSlot slot)
{
    switch (slot) {
    case ComposerSlot::none:
        return QStringLiteral("none");
    case ComposerSlot::blockedByYou:
        return QStringLiteral("blockedByYou");
    case ComposerSlot::blockedByThem:
        return QStringLiteral("blockedByThem");
    case ComposerSlot::keyChanged:
        return QStringLiteral("keyChanged");
    case ComposerSlot::locked:
        return QStringLiteral("locked");
    case ComposerSlot::keyBlocked:
        return QStringLiteral("keyBlocked");
    case ComposerSlot::noPeer:
        return QStringLiteral("noPeer");
    case ComposerSlot::composer:
        return QStringLiteral("composer");
    }
    return {};
}

} // namespace

// The helpers work on `view`, so a test calls open(), or makes the view itself, before rows(),
// type(), hover() or the piece helpers. Time stands still unless a test moves `now`, and a timer
// on the manual clock runs when the test fires it.
class TestDmView : public QObject, private dmtest::DmPeerSession
{
    Q_OBJECT

    std::unique_ptr<DmView> view;
    // The window's voice session: calls are answered with the call service, without media.
    std::unique_ptr<PresenceVoiceSession> voice;

    // The voice session is made at the first call and reused after that. The two lambdas hold it
    // as a bare pointer, so it has to outlive every view that was given this host; after
    // voice.reset() a view needs a new host before it calls again.
    DmCallHost callHost()
    {
        if (!voice)
            voice = std::make_unique<PresenceVoiceSession>(presenceVoiceServicesOf(fx->session()));
        PresenceVoiceSession *session = voice.get();
        return {session,
                [session](const Conversation &c, bool) {
                    async::detach(session, session->connectToCall(c.id(), c.id(), std::nullopt), "test call");
                },
                [session] { session->disconnectVoice(); }};
    }

    // Answers every later send in c1 with status 403 and the given code, until another handler
    // takes the route. screens() calls echoPosts() after its block pictures for that reason.
    void refuseSends(const QString &code)
    {
        peer->routeHandler("POST", kMessages, [code](const testpeer::Request &) {
            return Reply::json(403, QByteArray::fromStdString(Json{{"code", code}}.dump()));
        });
    }

    // Routes the page, builds and shows the view and waits until it has reported the conversation
    // as read. It puts its own page on the route, so a test about a page that fails or never
    // answers builds its view directly, as that route would be overwritten and the read report
    // might not come.
    DmView &open(const Json &conv = conversationDmView(), const QList<Json> &page = {})
    {
        peer->route("GET", kMessages, Reply::json(200, pageOf(page)));
        // Several tests open the conversation more than once, so the wait below looks for a report
        // beyond those already counted. Waiting for the first one ever would let a second open()
        // return too early.
        const int reads = peer->count("PUT", "/dm/conversations/c1/read");
        view = std::make_unique<DmView>(fx->session(), Conversation::fromJson(conv));
        view->setCallHost(callHost());
        view->resize(kViewSize);
        view->show();
        // QTRY_VERIFY leaves the enclosing function with a bare return when it fails, which does
        // not compile in a function that returns a reference. Inside the lambda it does; after a
        // timeout the failure is recorded and open() still hands back the view.
        [&] { QTRY_VERIFY(peer->count("PUT", "/dm/conversations/c1/read") > reads); }();
        QApplication::processEvents();
        return *view;
    }

    int rows() const { return view->model()->rowCount(); }
    void type(const QString &text) { QTest::keyClicks(view->input()->field(), text); }
    void clickSend() { QTest::mouseClick(view->input()->sendButton(), Qt::LeftButton); }
    // Sends a mouse move with no button to the middle of the row, which brings up the action bar
    // the tests then look at. A running animation is finished first, because the row's rectangle
    // would otherwise still be on its way to its final place.
    void hover(const QString &id)
    {
        ChatListView &list = *view->list();
        list.finishAnimation();
        const QPoint at = list.rowRect(id).center().toPoint();
        QMouseEvent move(QEvent::MouseMove, at, list.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &move);
    }
    // The bubble of `id` in `in` (the test's view when null).
    std::shared_ptr<const bubbles::BubbleLayout> layoutOf(const QString &id, DmView *in = nullptr)
    {
        // Places the bubble with the view's own painter at the width of the list's viewport, so
        // the pieces are the ones the view shows at that size. Other widths can break lines
        // elsewhere and move the pieces, so ask again after a resize.
        DmView &v = in ? *in : *view;
        ChatListModel &model = *v.model();
        return v.bubbles()->painter().place(model.content(model.rowOfId(id)), v.list()->viewport()->width()).layout;
    }
    // Gathers the pieces of one kind in the order of the layout. An empty list means the bubble
    // has none, which the tests use to show that a card or gate is absent; value(0) and value(1)
    // on the result give an empty piece rather than failing when there are fewer.
    QList<bubbles::Piece> piecesOf(const QString &id, bubbles::PieceKind kind, DmView *in = nullptr)
    {
        QList<bubbles::Piece> out;
        for (const bubbles::Piece &p : layoutOf(id, in)->pieces)
            if (p.kind == kind)
                out.append(p);
        return out;
    }
    // Clicks the middle of the first piece of `kind` in the bubble of `id`.
    void clickPiece(const QString &id, bubbles::PieceKind kind)
    {
        ChatListView &list = *view->list();
        const QList<bubbles::Piece> pieces = piecesOf(id, kind);
        // A missing piece ends this helper but not its caller: the failure is recorded, nothing is
        // clicked, and the test goes on to its next line.
        QVERIFY(!pieces.isEmpty());
        ChatListModel &model = *view->model();
        const auto placed =
            view->bubbles()->painter().place(model.content(model.rowOfId(id)), list.viewport()->width());
        // A piece's rectangle is relative to its bubble, the bubble starts `placed.top` below the
        // top of its row, and the row is placed in the viewport. With a row at y 100, a top of 8
        // and a piece centred at y 20, the click lands at y 128.
        const QPointF at = list.rowRect(id).topLeft() + QPointF(0, placed.top) + pieces.first().rect.center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at.toPoint());
    }
    // A preview for every link and a server behind the "lounge" join link, as the central service
    // gives them.
    void routeCards()
    {
        // The same preview answers whatever link is asked about, a join link included. The tests
        // therefore tell lookups apart by counting requests, not by the title that shows.
        peer->route("GET", "/unfurl",
                    Reply::json(200, QByteArray::fromStdString(Json{
                                         {"title", "A page worth reading"},
                                         {"description", "What we learnt on the way."},
                                         {"site_name", "Example"}}.dump())));
        peer->route(
            "GET", "/j/lounge",
            Reply::json(200, QByteArray::fromStdString(Json{{"name", "The Lounge"}, {"member_count", 12}}.dump())));
    }
    // The message keeps its readable text in `content`, where the links of the cards are found,
    // and gets `content_enc` beside it, which makes it count as sealed. Leaving out the second
    // field would turn it into a plain message with open previews.
    static Json sealedMessage(const QString &id, const QString &content, qint64 ms)
    {
        Json m = serverMessage(id, "u2", content, ms);
        m["content_enc"] = "sealed-body";
        return m;
    }

    // Gives an empty text while the notice is hidden, so words left over in a hidden label do not
    // count as something the user was told.
    QString noticeText() const
    {
        return view->input()->notice()->isVisible() ? view->input()->notice()->text() : QString();
    }

    // Drags `paths` onto the view's window and drops them there.
    void drop(const QStringList &paths)
    {
        // Plays both halves of a drop: the enter event has to be accepted before the drop is sent,
        // and if it is not, the check returns without dropping. Both go to the window, as a user
        // may let go anywhere on it. sendEvent() returns after delivery, so the local mime data
        // lives long enough.
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at = view->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->window(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->window(), &dropped);
    }
    // Uploads answer at once (or once `gate` opens), each with its own address; counts them.
    void routeUploads(int *count, std::shared_ptr<testpeer::Gate> gate = nullptr)
    {
        // The count goes up when the request arrives, not when it is answered, so a test can see
        // an upload that its gate still holds. The handler keeps `count` as a pointer, so the
        // variable must live as long as uploads can come in. The second upload gets the address u2
        // and the key att/u2.
        peer->routeHandler("POST", "/uploads/image", [count, gate](const testpeer::Request &) {
            ++*count;
            Reply reply = Reply::json(200, QByteArray::fromStdString(Json{
                                               {"url", QStringLiteral("http://files/u%1").arg(*count).toStdString()},
                                               {"key", QStringLiteral("att/u%1").arg(*count).toStdString()}}
                                                                         .dump()));
            if (gate)
                reply.heldBy(gate);
            return reply;
        });
    }

private Q_SLOTS:
    void init()
    {
        // The session has to be up before anything else, since it also provides the peer that is
        // given routes here. Calls are off by default; a test about calls puts its own answer on
        // this route and has the call service refresh.
        QVERIFY(startDm());
        peer->route("GET", "/dm/calls", Reply::json(200, R"({"enabled":false,"calls":[]})"));
    }
    void cleanup()
    {
        // Taken down in the reverse order of use: the view may hold the call host's pointer to the
        // voice session, and the voice session was made from services of the signed-in session.
        // Resetting them the other way round would leave pointers to things already gone.
        view.reset();
        voice.reset();
        stopSignedIn();
    }

    // The limit counts code points: 4000 faces (8000 UTF-16 units) go; with one more the send button
    // is off and Enter keeps the text and says why.
    void lengthLimit_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("sent");
        QTest::newRow("4000 code points") << 4000 << true;
        QTest::newRow("4001 code points") << 4001 << false;
    }
    // The two ways of sending differ on purpose. An enabled button can be clicked, but over the
    // limit it is off and a click would prove nothing, so Enter is pressed to show that the
    // keyboard is stopped as well and that the reason appears.
    void lengthLimit()
    {
        QFETCH(int, count);
        QFETCH(bool, sent);
        open();
        // Each face lies outside the basic plane and becomes a surrogate pair, so 4000 of them
        // give a QString of length 8000. A limit that used the string's length would refuse the
        // row that has to go.
        const QString text = QString::fromUcs4(std::u32string(count, U'\U0001F600').c_str());
        view->input()->setText(text);
        QCOMPARE(view->input()->sendButton()->isEnabled(), sent);
        if (sent)
            clickSend();
        else
            QTest::keyClick(view->input()->field(), Qt::Key_Return);
        QCOMPARE(rows(), sent ? 1 : 0);
        QCOMPARE(view->input()->text().isEmpty(), sent);
        QCOMPARE(noticeText().isEmpty(), sent);
        // The row is there at once under a temporary id. It becomes s1 when the service's answer
        // is taken in, so this waits where the checks above do not.
        if (sent)
            QTRY_COMPARE(view->state().messages().last().id(), QStringLiteral("s1"));
    }

    // A conversation in the cache shows at once, with both sides' names, before its page answers.
    void opensFromTheCacheAtOnce()
    {
        // The page never answers, so the three rows can come from nowhere but the cache, and they
        // are compared without waiting.
        peer->route("GET", kMessages, Reply::noAnswer());
        QList<DmMessage> cached;
        for (int i = 0; i < 3; ++i)
            cached.append(DmMessage::fromJson(serverMessage(QStringLiteral("m%1").arg(i), i == 1 ? "me" : "u2",
                                                            QStringLiteral("cached %1").arg(i), now - 60000 + i)));
        fx->session().dms().setCachedMessages(QStringLiteral("c1"), cached);
        view = std::make_unique<DmView>(fx->session(), Conversation::fromJson(conversationDmView()));
        QCOMPARE(rows(), 3);
        QStringList authors;
        // Row 0 is the newest, so counting down from the last row lists the authors from the
        // oldest message to the newest: m0 by Bea, m1 by the user, m2 by Bea.
        for (int row = rows() - 1; row >= 0; --row)
            authors.append(view->model()->data(view->model()->index(row), ChatListModel::AuthorRole).toString());
        QCOMPARE(authors, (QStringList{QStringLiteral("Bea"), QStringLiteral("Me"), QStringLiteral("Bea")}));
    }

    // Ten sends go; the eleventh within 10 s keeps its text and shows the countdown until it ends.
    void eleventhSendWaitsForTheCountdown()
    {
        open();
        // The clock is not moved during the loop, so the ten sends share one instant and all count
        // against the same window. The next one is then refused with the full wait of 10 seconds.
        for (int i = 0; i < dm::DmChatState::kRateLimitSends; ++i) {
            type(QStringLiteral("m%1").arg(i));
            QTest::keyClick(view->input()->field(), Qt::Key_Return);
        }
        QCOMPARE(rows(), 10);
        QVERIFY(view->input()->text().isEmpty());
        QVERIFY(view->cooldownLine()->isHidden());
        type(QStringLiteral("eleven"));
        QTest::keyClick(view->input()->field(), Qt::Key_Return);
        QCOMPARE(rows(), 10);
        QCOMPARE(view->input()->text(), QStringLiteral("eleven"));
        QVERIFY(!view->cooldownLine()->isHidden());
        QCOMPARE(view->cooldownLine()->text(),
                 i18n::trArgs(QStringLiteral("slow_down_wait"), {{QStringLiteral("seconds"), QStringLiteral("10")}}));
        // The window is passed by one millisecond, but the line goes by its ticks, so the timers
        // have to be fired as well. Each fire must find a tick still waiting, which makes the
        // countdown run for ten ticks, from 10 down to the end.
        now += 10'001;
        for (int i = 0; i < 10; ++i)
            QVERIFY(fx->timers->fire(dm::DmChatState::kCooldownTick));
        QVERIFY(view->cooldownLine()->isHidden());
        QTest::keyClick(view->input()->field(), Qt::Key_Return);
        QCOMPARE(rows(), 11);
        QTRY_COMPARE(posted, 11);
    }

    // A text with three staged files becomes four rows at once, all confirmed by the service.
    void textWithThreeFilesMakesFourRows()
    {
        open();
        // uploaded() gives files that already have their addresses, so the send has no upload to
        // wait for and the four rows can be checked straight away: one for the text and one for
        // each file.
        for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")})
            QVERIFY(view->state().stage(uploaded(name, QStringLiteral("text/plain"))));
        QCOMPARE(view->strip()->chips().size(), 3);
        type(QStringLiteral("three files"));
        clickSend();
        QCOMPARE(rows(), 4);
        QVERIFY(view->strip()->isHidden());
        QTRY_COMPARE(posted, 4);
        // Once no message is pending, the row count is taken again: the confirmed messages must
        // have replaced the temporary ones and not joined them, which would give up to eight rows.
        QTRY_VERIFY(std::none_of(view->state().messages().begin(), view->state().messages().end(),
                                 [](const DmMessage &m) { return m.isPending(); }));
        QCOMPARE(rows(), 4);
    }

    // Deleting an own message still in flight (the list's remove action) takes its row away; the
    // service's late answer does not bring it back, and the stored copy is deleted.
    void discardInFlight()
    {
        open();
        // The gate holds the answer that names the stored message s7. Until it opens, the view
        // knows its message by a temporary id alone.
        auto gate = std::make_shared<testpeer::Gate>();
        peer->routeOnce(
            "POST", kMessages,
            Reply::json(200, QByteArray::fromStdString(serverMessage("s7", "me", "oops", now).dump())).heldBy(gate));
        peer->route("DELETE", "/dm/conversations/c1/messages/s7", Reply::json(200, "{}"));
        type(QStringLiteral("oops"));
        clickSend();
        // The delete has to meet a send that is already on its way. Without this wait the message
        // could go before its request went out, which is a different case from the one tested.
        QVERIFY(peer->waitForRequests("POST", kMessages, 1));
        QCOMPARE(rows(), 1);
        QVERIFY(view->model()->content(0).pending);
        await(view->state().deleteMessage(view->state().messages().first().id()));
        QCOMPARE(rows(), 0);
        // The DELETE for s7 can be sent after this point at the earliest, as the answer is what
        // tells the client that id. Seeing the request proves the late answer was handled, so the
        // row count after it is a real check.
        gate->open();
        QVERIFY(peer->waitForRequests("DELETE", "/dm/conversations/c1/messages/s7", 1));
        QCOMPARE(rows(), 0);
    }

    // The composer slot, first match wins.
    void composerSlot_data()
    {
        using K = crypto::ConvKeyState;
        // The rows walk down the order of precedence: a declined request, then a block, then the
        // key state. needsRestore has a say when the key is blocked, where it turns keyBlocked
        // into locked; the last row sets it without a key state and still gets the composer.
        QTest::addColumn<bool>("declined");
        QTest::addColumn<QString>("block");
        QTest::addColumn<int>("key"); // -1: no key state
        QTest::addColumn<bool>("needsRestore");
        QTest::addColumn<QString>("expected");
        QTest::newRow("declined beats a block") << true << "BLOCKED_BY_YOU" << -1 << false << "none";
        QTest::newRow("declined beats a key problem") << true << "" << int(K::Kind::blocked) << false << "none";
        QTest::newRow("blocked by you") << false << "BLOCKED_BY_YOU" << -1 << false << "blockedByYou";
        QTest::newRow("blocked by them") << false << "BLOCKED_BY_THEM" << -1 << false << "blockedByThem";
        QTest::newRow("another code reads as theirs") << false << "BLOCKED" << -1 << false << "blockedByThem";
        QTest::newRow("a block beats a changed key")
            << false << "BLOCKED_BY_THEM" << int(K::Kind::peerChanged) << false << "blockedByThem";
        QTest::newRow("key changed") << false << "" << int(K::Kind::peerChanged) << false << "keyChanged";
        QTest::newRow("key blocked, device locked") << false << "" << int(K::Kind::blocked) << true << "locked";
        QTest::newRow("key blocked") << false << "" << int(K::Kind::blocked) << false << "keyBlocked";
        QTest::newRow("no peer") << false << "" << int(K::Kind::noPeer) << false << "noPeer";
        QTest::newRow("peer not ready still sends") << false << "" << int(K::Kind::peerNotReady) << false << "composer";
        QTest::newRow("ready") << false << "" << int(K::Kind::ready) << false << "composer";
        QTest::newRow("plain") << false << "" << -1 << true << "composer";
    }
    void composerSlot()
    {
        QFETCH(bool, declined);
        QFETCH(QString, block);
        QFETCH(int, key);
        QFETCH(bool, needsRestore);
        QFETCH(QString, expected);
        SlotInputs in;
        in.declined = declined;
        // No block is an unset value, not an empty code. As any code other than BLOCKED_BY_YOU
        // reads as the other side's block, passing the empty text on would be a different input.
        if (!block.isEmpty())
            in.userBlock = block;
        // These two kinds carry something with them, the user whose key changed and the reason, so
        // they have their own constructors; the others are made from the kind alone. A negative
        // number leaves the key state unset.
        if (key == int(crypto::ConvKeyState::Kind::peerChanged))
            in.keyState = crypto::ConvKeyState::peerChanged(QStringLiteral("u2"));
        else if (key == int(crypto::ConvKeyState::Kind::blocked))
            in.keyState = crypto::ConvKeyState::blocked(QStringLiteral("no key"));
        else if (key >= 0)
            in.keyState = crypto::ConvKeyState::of(crypto::ConvKeyState::Kind(key));
        in.needsRestore = needsRestore;
        QCOMPARE(slotName(composerSlotFor(in)), expected);
    }

    // A send the service refuses for a block puts the block band in the composer's place; "Unblock"
    // (only for a block of the user's own) brings the composer back, a failed unblock says so.
    void refusedSendShowsTheBlockBand_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("unblockStatus"); // 0: no unblock button
        QTest::newRow("blocked by them") << "BLOCKED_BY_THEM" << 0;
        QTest::newRow("blocked by you, unblocked") << "BLOCKED_BY_YOU" << 200;
        QTest::newRow("blocked by you, unblock fails") << "BLOCKED_BY_YOU" << 500;
    }
    // Both codes take the same path up to the band; then the test returns early for the other
    // side's block, which has no button to try. For an own block it goes on to the unblock, once
    // answered with success and once with an error.
    void refusedSendShowsTheBlockBand()
    {
        QFETCH(QString, code);
        QFETCH(int, unblockStatus);
        open();
        refuseSends(code);
        // A status of 0 in the table stands for a band without a button, so no unblock is
        // expected; the route still needs a valid status, hence the 200.
        peer->route("DELETE", "/friends/blocked/u2", Reply::json(unblockStatus ? unblockStatus : 200, "{}"));
        type(QStringLiteral("hello?"));
        clickSend();
        // The refusal comes back over the network, so the slot changes some time after the click.
        // The checks that follow do not wait and rely on this one.
        QTRY_VERIFY(view->composerSlot() != ComposerSlot::composer);
        QVERIFY(!view->input()->isVisible());
        QVERIFY(view->slotBand()->isVisible());
        const bool mine = code == QLatin1String("BLOCKED_BY_YOU");
        QCOMPARE(view->slotBand()->label()->text(),
                 i18n::tr(mine ? QStringLiteral("dm_blocked_by_you") : QStringLiteral("dm_blocked_by_them")));
        QCOMPARE(view->slotBand()->actionButton()->isVisible(), unblockStatus != 0);
        if (!unblockStatus)
            return;
        // With the composer away, what went wrong shows as a toast over the window.
        QSignalSpy toasts(ToastMessenger::install(view.get()), &ToastMessenger::toastShown);
        QTest::mouseClick(view->slotBand()->actionButton(), Qt::LeftButton);
        QVERIFY(peer->waitForRequests("DELETE", "/friends/blocked/u2", 1));
        // Success has to bring the composer back to the screen. Failure has to leave the band
        // where it was, and as the composer's notice is out of sight then, the single toast is the
        // place where it is told.
        if (unblockStatus == 200) {
            QTRY_COMPARE(view->composerSlot(), ComposerSlot::composer);
            QVERIFY(view->input()->isVisible());
        } else {
            QTRY_COMPARE(toasts.size(), 1);
            QCOMPARE(toasts.first().first().toString(), i18n::tr(QStringLiteral("action_failed")));
            QCOMPARE(view->composerSlot(), ComposerSlot::blockedByYou);
        }
    }

    // The request banner: accept lets the composer stay, decline (after a block when asked) leaves the
    // declined line and no composer; a refused request says "action_failed" and changes nothing.
    void requestBanner_data()
    {
        // bannerAfter stays true for a decline that worked, because the banner is also where the
        // declined line shows. declinedAfter is what tells that from a failure, and the composer
        // goes with it.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("bannerAfter");
        QTest::addColumn<bool>("declinedAfter");
        QTest::newRow("accept") << "dm_request_accept" << 200 << false << false;
        QTest::newRow("accept fails") << "dm_request_accept" << 500 << true << false;
        QTest::newRow("decline") << "dm_request_decline" << 200 << true << true;
        QTest::newRow("decline fails") << "dm_request_decline" << 500 << true << false;
        QTest::newRow("block") << "dm_request_block" << 200 << true << true;
        QTest::newRow("block fails") << "dm_request_block" << 500 << true << false;
    }
    void requestBanner()
    {
        QFETCH(QString, button);
        QFETCH(int, status);
        QFETCH(bool, bannerAfter);
        QFETCH(bool, declinedAfter);
        peer->route("POST", "/dm/conversations/c1/accept", Reply::json(status, "{}"));
        const bool blocking = button == QLatin1String("dm_request_block");
        // The block button makes two requests, a block and then the leave. The row's status
        // belongs to the step under test, so when blocking it goes to the block request and the
        // leave would succeed; that way a refused block can be seen to stop the leave.
        peer->route("DELETE", "/dm/conversations/c1/leave", Reply::json(blocking ? 200 : status, "{}"));
        peer->route("POST", "/friends/block", Reply::json(blocking ? status : 200, "{}"));
        open(conversationDmView(Json{{"request_pending", true}}));
        QVERIFY(view->requestBanner()->isVisible());
        QCOMPARE(view->composerSlot(), ComposerSlot::composer);
        auto *b = view->requestBanner()->findChild<QPushButton *>(button);
        QVERIFY(b && b->isVisible());
        QTest::mouseClick(b, Qt::LeftButton);
        // Each outcome has its own sign that the answer has been handled: a notice, a banner that
        // goes, or the declined flag. The comparisons after this do not wait, so without it they
        // would look at the state before the answer.
        if (status != 200) {
            QTRY_COMPARE(noticeText(), i18n::tr(QStringLiteral("action_failed")));
        } else if (!bannerAfter) {
            QTRY_VERIFY(!view->requestBanner()->isVisible());
        } else {
            QTRY_VERIFY(view->requestDeclined());
        }
        QCOMPARE(view->requestBanner()->isVisible(), bannerAfter);
        QCOMPARE(view->requestDeclined(), declinedAfter);
        QCOMPARE(view->composerSlot(), declinedAfter ? ComposerSlot::none : ComposerSlot::composer);
        QCOMPARE(view->input()->isVisible(), !declinedAfter);
        if (blocking) {
            // The block goes out before the decline; a refused block declines nothing.
            QStringList order;
            for (const testpeer::Request &r : peer->requests())
                if (r.path == QLatin1String("/friends/block") || r.path.endsWith(QLatin1String("/leave")))
                    order.append(r.path);
            QCOMPARE(order, status == 200 ? QStringList({"/friends/block", "/dm/conversations/c1/leave"})
                                          : QStringList({"/friends/block"}));
        }
    }

    // Twelve picked files beside three staged: the first seven are read and uploaded, the rest left.
    void twelvePickedWithThreeStaged()
    {
        // Three places are taken, so 10 - 3 = 7 of the twelve fit. note0 to note6 are staged
        // behind the three in the order picked, and note7 to note11 are left out. The three came
        // with addresses, so exactly seven uploads are expected.
        open();
        int uploads = 0;
        peer->routeHandler("POST", "/uploads/image", [&uploads](const testpeer::Request &) {
            ++uploads;
            return Reply::json(200, QByteArray::fromStdString(
                                        Json{{"url", QStringLiteral("http://files/u%1").arg(uploads).toStdString()},
                                             {"key", QStringLiteral("att/u%1").arg(uploads).toStdString()}}
                                            .dump()));
        });
        for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")})
            view->state().stage(uploaded(name, QStringLiteral("text/plain")));
        // The folder is removed with this object. It has to stay in scope until the waits below
        // have seen the files read.
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 0; i < 12; ++i) {
            const QString path = dir.filePath(QStringLiteral("note%1.txt").arg(i));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("note ") + QByteArray::number(i));
            paths.append(path);
        }
        view->setFilePicker([paths] { return paths; });
        auto *plus = view->input()->findChild<QToolButton *>(QStringLiteral("composer_plus"));
        QVERIFY(plus);
        QTest::mouseClick(plus, Qt::LeftButton);
        QTRY_COMPARE(view->state().staged().size(), 10);
        QTRY_COMPARE(uploads, 7);
        QCOMPARE(view->strip()->chips().size(), 10);
        QCOMPARE(view->state().staged().at(3)->name, QStringLiteral("note0.txt"));
        QCOMPARE(view->state().staged().last()->name, QStringLiteral("note6.txt"));
        // With ten staged the button says so and opens nothing.
        view->setFilePicker([] {
            qFatal("the picker opened with ten files staged");
            return QStringList();
        });
        QTest::mouseClick(plus, Qt::LeftButton);
        QTRY_COMPARE(noticeText(), i18n::trArgs(QStringLiteral("max_attachments"), {{QStringLiteral("limit"), "10"}}));
    }

    // Files dropped on the window: one past 50 MiB is refused before it is read and the others
    // land; kinds the picker does not offer say so; only as many as fit are taken, counted again
    // as each lands, so places taken while the files are read leave the rest out without a word.
    void dropsOnTheWindow_data()
    {
        // Each row gives the dropped files, the places taken before and during the reading, and
        // what must be left of it. A row with fewer landed files than dropped ones and an empty
        // notice says that files beyond the free places are left out silently, unlike ones refused
        // for size or kind.
        QTest::addColumn<QStringList>("names"); // "big.mp4" is 50 MiB and one byte
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("during"); // places taken as the first dropped file lands
        QTest::addColumn<QStringList>("landed");
        QTest::addColumn<QString>("notice");
        const QString tooLarge = i18n::trArgs(QStringLiteral("file_too_large"), {{QStringLiteral("limit"), "50"}});
        QTest::newRow("past 50 MiB") << QStringList{"big.mp4", "note.txt"} << 0 << 0 << QStringList{"note.txt"}
                                     << tooLarge;
        QTest::newRow("no kind offered") << QStringList{"all.zip"} << 0 << 0 << QStringList{}
                                         << i18n::tr(QStringLiteral("only_images_upload"));
        QTest::newRow("two places left") << QStringList{"a.txt", "b.txt", "c.txt"} << 8 << 0
                                         << QStringList{"a.txt", "b.txt"} << QString();
        // Seven are staged, a.txt makes eight, and the two that come in as it lands make ten.
        // b.txt and c.txt then find no place, though three were free when the drop began.
        QTest::newRow("places taken while reading")
            << QStringList{"a.txt", "b.txt", "c.txt"} << 7 << 2 << QStringList{"a.txt"} << QString();
    }
    // Follows a drop from the window to the strip. The staged files named s or d are the test's
    // own fillers, so the result is read by looking for the dropped names among what is staged.
    void dropsOnTheWindow()
    {
        QFETCH(QStringList, names);
        QFETCH(int, before);
        QFETCH(int, during);
        QFETCH(QStringList, landed);
        QFETCH(QString, notice);
        open();
        int uploads = 0;
        routeUploads(&uploads);
        for (int i = 0; i < before; ++i)
            QVERIFY(view->state().stage(uploaded(QStringLiteral("s%1.txt").arg(i), QStringLiteral("text/plain"))));
        QTemporaryDir dir;
        QStringList paths;
        for (const QString &name : names) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (name == QLatin1String("big.mp4"))
                QVERIFY(f.resize(DmView::kMaxPickedBytes + 1)); // sparse: nothing to write
            else
                f.write("some words");
            paths.append(f.fileName());
        }
        // Set up before the drop so its signal cannot be missed. It is expected once for the whole
        // drop, not once for each file.
        QSignalSpy read(view.get(), &DmView::filesStaged);
        // As the first dropped file lands, other files (a paste, a pick) take `during` places.
        bool taken = false;
        connect(&view->state(), &dm::DmChatState::chromeChanged, view.get(), [&] {
            const auto &staged = view->state().staged();
            if (taken || during == 0 || staged.isEmpty() || !names.contains(staged.last()->name))
                return;
            // Set before the files are staged, because staging changes the state again and can run
            // this very handler once more. With the flag still false it would add files from
            // within itself.
            taken = true;
            for (int i = 0; i < during; ++i)
                view->state().stage(uploaded(QStringLiteral("d%1.txt").arg(i), QStringLiteral("text/plain")));
        });
        drop(paths);
        // A drop with no offered kind is turned down before any reading starts, so there is no end
        // of reading to wait for and its notice is checked right away.
        if (notice != i18n::tr(QStringLiteral("only_images_upload")))
            QTRY_COMPARE(read.size(), 1);
        QStringList got;
        for (const auto &a : view->state().staged())
            if (names.contains(a->name))
                got.append(a->name);
        QCOMPARE(got, landed);
        // In the last row of the table that is 7 + 2 + 1 = 10. The upload count below is the
        // landed files alone, since the fillers already have addresses.
        QCOMPARE(view->state().staged().size(), before + during + landed.size());
        QCOMPARE(noticeText(), notice);
        QTRY_COMPARE(uploads, landed.size());
    }

    // A send while a staged file has no address yet keeps the text and says why: while its upload
    // runs, and when its upload ended without one (that upload starts again). Once the file is
    // up the same Enter sends.
    void uploadWaitSaysWhy_data()
    {
        QTest::addColumn<bool>("uploadEnded");
        QTest::newRow("upload running") << false;
        QTest::newRow("upload ended without an address") << true;
    }
    // Enter is pressed twice with the same text: first while the file has no address, which must
    // leave both text and file in place, then once the address is there, which sends them.
    void uploadWaitSaysWhy()
    {
        QFETCH(bool, uploadEnded);
        open();
        int uploads = 0;
        auto gate = std::make_shared<testpeer::Gate>();
        routeUploads(&uploads, gate);
        // Unlike the files of uploaded(), a picked one comes without an address, so staging it
        // starts an upload, which the gate then holds.
        QVERIFY(view->state().stage(pickedAttachment(QByteArray("notes"), QStringLiteral("notes.txt"))));
        QTRY_COMPARE(uploads, 1);
        // Clearing the flag by hand gives the state of an upload that is over but left no address.
        // The held request is still out, which is why the count below reaches 2 when the send
        // attempt starts another one.
        if (uploadEnded)
            view->state().staged().first()->uploading = false;
        type(QStringLiteral("with a file"));
        QTest::keyClick(view->input()->field(), Qt::Key_Return);
        QCOMPARE(noticeText(), i18n::tr(QStringLiteral("dm_upload_wait")));
        QCOMPARE(view->input()->text(), QStringLiteral("with a file"));
        QCOMPARE(rows(), 0);
        QTRY_COMPARE(uploads, uploadEnded ? 2 : 1);
        gate->open();
        // Both conditions are needed: no upload running alone is also true for one that ended
        // without an address, and that would hold the send again.
        QTRY_VERIFY(!view->state().uploading() && view->state().staged().first()->uploadedUrl);
        QTest::keyClick(view->input()->field(), Qt::Key_Return);
        // The text and the file are a message each, hence two rows and two posts. The last line
        // looks at the peer's own count, so a message posted twice would show.
        QCOMPARE(rows(), 2);
        QTRY_COMPARE(posted, 2);
        QCOMPARE(peer->count("POST", kMessages), 2);
    }

    // The header's toggle lays the search panel over the list; a result closes it, and the list
    // goes to the message and washes it for 2 s; the toggle and Escape close it too.
    void searchFromTheHeader()
    {
        // The words differ so that the search can match m1 alone, and m1 is the older of the two,
        // so the list has to be able to go to a message that is not the newest.
        open(conversationDmView(), {serverMessage("m1", "u2", "a kumquat for you", now - 120'000),
                                    serverMessage("m2", "me", "thanks", now - 60'000)});
        QVERIFY(!view->searchPanel());
        QCOMPARE(view->searchToggle()->toolTip(), i18n::tr(QStringLiteral("search_messages")));
        QTest::mouseClick(view->searchToggle(), Qt::LeftButton);
        DmSearchPanel *panel = view->searchPanel();
        QVERIFY(panel && panel->isVisible());
        QApplication::processEvents();
        QCOMPARE(panel->geometry(), view->list()->geometry());
        // Typed in capitals against a lower-case message, so this also shows that case does not
        // matter. Nothing is searched while typing: the search runs when the debounce timer is
        // fired, and its result is there right after.
        QTest::keyClicks(panel->field(), QStringLiteral("KUMQUAT"));
        QVERIFY(timers().fire(DmSearchPanel::kDebounce));
        QCOMPARE(panel->results().size(), 1);
        QCOMPARE(panel->results().first().id(), QStringLiteral("m1"));
        // The results need a layout pass before their rectangles can be asked for; without it the
        // click would have no reliable place to go.
        QApplication::processEvents();
        const std::optional<QRect> hit = panel->resultRect(QStringLiteral("m1"));
        QVERIFY(hit);
        QTest::mouseClick(panel->resultsView()->viewport(), Qt::LeftButton, {}, hit->center());
        QVERIFY(!view->searchPanel());
        QTRY_COMPARE(view->list()->highlightedId(), QStringLiteral("m1"));
        QVERIFY(view->list()->visibleIds().contains(QStringLiteral("m1")));
        // The wash ends with this timer, not by itself, so the test can first see the highlight
        // and then see it gone without waiting two seconds.
        QVERIFY(timers().fire(DmView::kHighlight));
        QTRY_VERIFY(!view->model()->content(view->model()->rowOfId(QStringLiteral("m1"))).highlighted);

        QTest::mouseClick(view->searchToggle(), Qt::LeftButton);
        QVERIFY(view->searchPanel());
        QTest::mouseClick(view->searchToggle(), Qt::LeftButton);
        QVERIFY(!view->searchPanel());
        QTest::mouseClick(view->searchToggle(), Qt::LeftButton);
        QTest::keyClick(view->searchPanel()->field(), Qt::Key_Escape);
        QVERIFY(!view->searchPanel());
    }

    // The first page failed after its retries: a row says so; its retry loads the page.
    void firstPageFailureOffersRetry()
    {
        peer->route("GET", kMessages, Reply::json(500, "{}"));
        view = std::make_unique<DmView>(fx->session(), Conversation::fromJson(conversationDmView()));
        view->resize(kViewSize);
        view->show();
        // The wait grows with each try: one step before the first retry, two before the second,
        // and so on. Firing by the exact length proves the right wait was set. The band must stay
        // hidden while a retry is still to come, and it shows when the request after the last one
        // has failed too.
        for (int i = 1; i <= dm::DmChatState::kMaxRetries; ++i) {
            QTRY_COMPARE(view->state().loadRetries(), i);
            QVERIFY(view->loadFailedBand()->isHidden());
            QVERIFY(timers().fire(dm::DmChatState::kRetryStep * i));
        }
        QTRY_VERIFY(view->loadFailedBand()->isVisible());
        QCOMPARE(view->loadFailedBand()->label()->text(), i18n::tr(QStringLiteral("dm_load_failed")));
        QCOMPARE(view->loadFailedBand()->actionButton()->text(), i18n::tr(QStringLiteral("retry")));
        // The good page is routed before the click, because the button asks again at once and
        // would otherwise meet the old error.
        peer->route("GET", kMessages, Reply::json(200, pageOf({serverMessage("m1", "u2", "at last", now)})));
        QTest::mouseClick(view->loadFailedBand()->actionButton(), Qt::LeftButton);
        QTRY_COMPARE(rows(), 1);
        QVERIFY(view->loadFailedBand()->isHidden());
    }

    // The other side's profile is fetched when the view opens and every 30 s after; the header
    // follows it.
    void partnerRefresh()
    {
        // The handler reads the status when a request comes in, so changing it between two
        // requests is like the partner changing theirs. It is shared because the handler stays on
        // the peer beyond this function.
        auto status = std::make_shared<std::string>("online");
        int asked = 0;
        peer->routeHandler("GET", "/profiles/u2", [this, status, &asked](const testpeer::Request &) {
            ++asked;
            return Reply::json(200, QByteArray::fromStdString(Json{
                                        {"id", "u2"},
                                        {"username", "bea"},
                                        {"display_name", "Bea"},
                                        {"status", *status},
                                        {"last_seen", isoAt(now)}}.dump()));
        });
        open();
        QTRY_COMPARE(view->subtitle()->text(), i18n::tr(QStringLiteral("status_online")));
        *status = "busy";
        // The clock is moved one millisecond past the interval before the timer is fired, so that
        // a check of the elapsed time would agree with the timer that a refresh is due.
        now += DmView::kPartnerRefresh.count() + 1;
        QVERIFY(timers().fire(DmView::kPartnerRefresh));
        QTRY_COMPARE(view->subtitle()->text(), i18n::tr(QStringLiteral("status_busy")));
        QCOMPARE(asked, 2);
        // After two fetches there must still be exactly one timer of this length. A refresh that
        // started another without ending the last would show 2 here and ask more often as time
        // went on.
        QCOMPARE(timers().activeCount(DmView::kPartnerRefresh), 1);
    }

    // Until the profile answers, the header shows the participant's record (its username without a
    // display name, its presence); the profile's name and presence then take their place.
    void partnerFromTheRecordThenTheProfile()
    {
        // The profile is held back, which leaves time to look at the header before it arrives.
        // open() can still return, as it waits for the read report and not for the profile.
        auto gate = std::make_shared<testpeer::Gate>();
        peer->routeHandler("GET", "/profiles/u2", [this, gate](const testpeer::Request &) {
            return Reply::json(200, QByteArray::fromStdString(Json{
                                        {"id", "u2"},
                                        {"username", "bea"},
                                        {"display_name", "Bea Lind"},
                                        {"status", "away"},
                                        {"last_seen", isoAt(now)}}.dump()))
                .heldBy(gate);
        });
        // This list takes the place of the default one and gives Bea no display name, so the title
        // has to fall back to "bea". Her status here is busy and the profile's is away, so the
        // subtitle tells which of the two it was made from.
        open(conversationDmView(Json{
            {"participants",
             Json::array(
                 {Json{{"user_id", "me"}, {"username", "me"}},
                  Json{{"user_id", "u2"}, {"username", "bea"}, {"status", "busy"}, {"last_seen", isoAt(now)}}})}}));
        QCOMPARE(view->title()->text(), QStringLiteral("bea"));
        QCOMPARE(view->subtitle()->text(), i18n::tr(QStringLiteral("status_busy")));
        gate->open();
        QTRY_COMPARE(view->title()->text(), QStringLiteral("Bea Lind"));
        QCOMPARE(view->subtitle()->text(), i18n::tr(QStringLiteral("status_away")));
    }

    // Unsent text and the message being replied to stay as the conversation's draft when the view
    // goes and are back when it opens again; a cancelled reply and a sent text do not come back.
    void draftAndReply()
    {
        // The view is opened four times on the same session, which keeps the draft between them:
        // first text and reply are left behind, then both are found and the reply is cancelled,
        // then the text alone is found and sent, and at last nothing is left.
        const QList<Json> page{serverMessage("m1", "u2", "hi", now - 1000)};
        open(conversationDmView(), page);
        type(QStringLiteral("half a thought"));
        hover(QStringLiteral("m1"));
        QVERIFY(view->bubbles()->actionBar() && view->bubbles()->actionBar()->button(Action::reply));
        QTest::mouseClick(view->bubbles()->actionBar()->button(Action::reply), Qt::LeftButton);
        QVERIFY(view->replyBar()->isVisible());
        QCOMPARE(view->replyLabel()->text(),
                 i18n::trArgs(QStringLiteral("replying_to"), {{QStringLiteral("name"), QStringLiteral("Bea")}}));
        // The old view has to be gone before open() makes the next one. Assigning over it would
        // build the new view first and destroy the old one after, so the new one would look for
        // the draft before it had been put away.
        view.reset();

        open(conversationDmView(), page);
        QCOMPARE(view->input()->text(), QStringLiteral("half a thought"));
        QCOMPARE(view->state().replyTo(), std::optional<QString>(QStringLiteral("m1")));
        QVERIFY(view->replyBar()->isVisible());
        QTest::mouseClick(view->replyBar()->findChild<QPushButton *>(QStringLiteral("dm_reply_cancel")),
                          Qt::LeftButton);
        QVERIFY(!view->replyBar()->isVisible());
        QVERIFY(!view->state().replyTo());
        view.reset();

        open(conversationDmView(), page);
        QVERIFY(!view->state().replyTo());
        clickSend();
        // The view is not closed until the post has arrived, so the last opening shows what a
        // finished send leaves behind and not one cut off halfway.
        QTRY_COMPARE(posted, 1);
        view.reset();
        open(conversationDmView(), page);
        QVERIFY(view->input()->text().isEmpty());
    }

    // Picked kinds: MIME types of the picker's table, the octet-stream fallback and the kind flags.
    void pickedKinds_data()
    {
        // The names try the edges of the lookup: capitals in the extension, no extension at all,
        // and extensions that have no type of their own. A flag value of 0 does not mean refused:
        // a picture has none of the three flags either.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<int>("flags"); // 1 video, 2 audio, 4 document
        QTest::newRow("jpeg") << "Photo.JPG"
                              << "image/jpeg" << 0;
        QTest::newRow("heic has no type") << "photo.heic"
                                          << "application/octet-stream" << 0;
        QTest::newRow("no extension") << "README"
                                      << "application/octet-stream" << 0;
        QTest::newRow("mov") << "clip.mov"
                             << "video/quicktime" << 1;
        QTest::newRow("m4a") << "voice.m4a"
                             << "audio/mp4" << 2;
        QTest::newRow("log") << "run.log"
                             << "text/plain" << 4;
        QTest::newRow("zip") << "all.zip"
                             << "application/octet-stream" << 0;
    }
    void pickedKinds()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(int, flags);
        const PickedKind kind = pickedKindOf(name);
        QCOMPARE(kind.mimeType, mime);
        // Packs the three flags into one number so that a row can state them together: a document
        // alone gives 4. The shifts bind tighter than the bars, so no further brackets are needed.
        QCOMPARE(int(kind.isVideo) | int(kind.isAudio) << 1 | int(kind.isFile) << 2, flags);
    }

    // Editing is offered exactly for own confirmed plain messages without attachments; in an
    // encrypted conversation only for messages bound to a client message id.
    void canEdit_data()
    {
        // Each row is an own plain message with one thing changed, so a wrong result points at
        // that thing. The last two rows differ by the client id alone. The messages travel as JSON
        // text because a QByteArray can be a column without any declaration.
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<bool>("editable");
        const auto m = [](const Json &extra) {
            Json j = serverMessage("m1", "me", "hello", kBaseMs - 60'000);
            for (auto it = extra.begin(); it != extra.end(); ++it)
                j[it.key()] = it.value();
            return QByteArray::fromStdString(j.dump());
        };
        QTest::newRow("own plain") << m(Json::object()) << false << true;
        QTest::newRow("someone else's") << m(Json{{"sender_id", "u2"}}) << false << false;
        QTest::newRow("with an attachment") << m(Json{{"attachment_url", "http://files/a.png"}}) << false << false;
        QTest::newRow("with an attachment key") << m(Json{{"attachment_key", "att/a"}}) << false << false;
        QTest::newRow("plain in an encrypted conversation") << m(Json::object()) << true << false;
        QTest::newRow("client id in an encrypted conversation") << m(Json{{"client_msg_id", "k1"}}) << true << true;
    }
    // An encrypted one-to-one conversation shows the shield in its header, which opens the safety
    // number with the other person; a plain, group or notes-to-self conversation shows none.
    void safetyNumberShield_data()
    {
        // The encrypted conversation has been so for a day, 86,400,000 ms before kBaseMs. The
        // group and the notes carry the same mark, which shows that encryption alone does not
        // bring the shield.
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("shown");
        const std::string since = isoAt(kBaseMs - 86'400'000).toStdString();
        QTest::newRow("encrypted") << QByteArray::fromStdString(Json{{"e2ee_since", since}}.dump()) << true;
        QTest::newRow("plain") << QByteArray("{}") << false;
        QTest::newRow("encrypted group") << QByteArray::fromStdString(
                                                Json{{"e2ee_since", since}, {"is_group", true}}.dump())
                                         << false;
        QTest::newRow("notes to self") << QByteArray::fromStdString(
                                              Json{{"e2ee_since", since}, {"is_self", true}}.dump())
                                       << false;
    }
    void safetyNumberShield()
    {
        QFETCH(QByteArray, extra);
        QFETCH(bool, shown);
        open(conversationDmView(Json::parse(extra.toStdString())));
        GlyphButton *shield = view->safetyNumberButton();
        QVERIFY(shield);
        // The button exists in every conversation and is shown or hidden, so its being there says
        // nothing. isVisibleTo() asks whether it would show inside the view.
        QCOMPARE(shield->isVisibleTo(view.get()), shown);
        if (!shown)
            return;
        QCOMPARE(shield->toolTip(), i18n::tr(QStringLiteral("e2ee_verify_title")));
        QTest::mouseClick(shield, Qt::LeftButton);
        SafetyNumberDialog *dialog = nullptr;
        // The dialog may open a little after the click, so the search is repeated and its last
        // result kept. It is closed again at the end so that no dialog is left over when the view
        // is taken down.
        QTRY_VERIFY((dialog = view->findChild<SafetyNumberDialog *>(QStringLiteral("e2eeSafetyNumber"))) != nullptr);
        dialog->reject();
    }

    // A one-to-one conversation that goes out plain because this account never set encryption up
    // says so in its header and above the composer, and both offer to set it up; a sealed, group
    // or notes-to-self conversation, or a server without encryption, says nothing of the kind.
    void plainUntilEncryptionIsSetUp_data()
    {
        // `offered` says whether the server has encryption at all, `shown` whether the hint is
        // expected. The first and the last row have the same conversation and differ in the server
        // alone.
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("shown");
        const std::string since = isoAt(kBaseMs - 86'400'000).toStdString();
        QTest::newRow("plain one-to-one") << QByteArray("{}") << true << true;
        QTest::newRow("already encrypted")
            << QByteArray::fromStdString(Json{{"e2ee_since", since}}.dump()) << true << false;
        QTest::newRow("group") << QByteArray(R"({"is_group":true})") << true << false;
        QTest::newRow("notes to self") << QByteArray(R"({"is_self":true})") << true << false;
        QTest::newRow("server without encryption") << QByteArray("{}") << false << false;
    }
    void plainUntilEncryptionIsSetUp()
    {
        QFETCH(QByteArray, extra);
        QFETCH(bool, offered);
        QFETCH(bool, shown);
        // This replaces the whole set of settings, so the address of the peer has to be in it
        // again; without it the session would lose its server.
        QHash<QString, QString> settings{{QStringLiteral("CORE_SERVER_URL"), peer->baseUrl()}};
        if (offered)
            settings.insert(QStringLiteral("E2EE_ENABLED"), QStringLiteral("true"));
        EnvFile::setForTesting(settings);
        // No stored identity key is how an account that never set encryption up looks to the
        // service.
        peer->route("GET", "/keys/identity", Reply::json(404, R"({"code":"NOT_FOUND"})"));
        crypto::E2eeService &e2ee = fx->session().e2ee().service();
        // The status has to be known before the view is made, and the line after it makes sure the
        // scene is the one meant: with a status other than the expected one, a hidden hint would
        // prove nothing.
        await(e2ee.evaluate());
        QCOMPARE(e2ee.status() == crypto::E2eeStatus::needsEnrollment, offered);

        open(conversationDmView(Json::parse(extra.toStdString())));
        GlyphButton *mark = view->notEncryptedMark();
        DmBand *band = view->notEncryptedBand();
        QCOMPARE(mark->isVisibleTo(view.get()), shown);
        QCOMPARE(band->isVisibleTo(view.get()), shown);
        if (!shown)
            return;
        QCOMPARE(mark->text(), i18n::tr(QStringLiteral("dm_not_encrypted_header")));
        QCOMPARE(band->label()->text(), i18n::tr(QStringLiteral("dm_not_encrypted_setup")));
        QCOMPARE(band->actionButton()->text(), i18n::tr(QStringLiteral("e2ee_turn_on")));
        // Another language reaches the mark in place, as the window tells its widgets.
        const QString english = mark->text();
        // The text is compared with the translation and with the English one, since a mark that
        // simply kept its text could pass one of the two checks. The language belongs to the whole
        // program and not to the view, so English is put back and the view told again.
        await(i18n::setLanguage(QStringLiteral("de")));
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(view.get(), &change);
        QCOMPARE(mark->text(), i18n::tr(QStringLiteral("dm_not_encrypted_header")));
        QVERIFY(mark->text() != english);
        await(i18n::setLanguage(QStringLiteral("en")));
        QCoreApplication::sendEvent(view.get(), &change);
        QCOMPARE(mark->text(), english);
        // The band sits right above the composer.
        const auto top = [this](const QWidget *w) { return w->mapTo(view.get(), QPoint(0, 0)).y(); };
        QVERIFY(top(band) + band->height() <= top(view->input()));
        testsupport::saveLive(QStringLiteral("dm_view_not_set_up"), view.get());
        // The mark in the header and the band's button must lead to the same first step. Each
        // round waits until its dialog is really gone, as the next search could otherwise find the
        // one just closed and take it for a new one.
        for (QAbstractButton *offer : QList<QAbstractButton *>{mark, band->actionButton()}) {
            QTest::mouseClick(offer, Qt::LeftButton);
            E2eeEnrollFlow *flow = nullptr;
            QTRY_VERIFY((flow = view->findChild<E2eeEnrollFlow *>()) && flow->isVisible());
            QCOMPARE(flow->step(), E2eeEnrollFlow::Step::intro);
            flow->reject();
            QTRY_VERIFY(!view->findChild<E2eeEnrollFlow *>());
        }
    }

    // Setting encryption up from the band: once the flow completes, the conversation says no more
    // that the account has none, and it is loaded again with the new keys.
    void settingUpFromTheBand()
    {
        // Runs the whole enrolment against the peer. The identity is missing at first, then the
        // uploads of the identity, the device and the backup all succeed, and the view has to
        // notice the new status without being opened again.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), peer->baseUrl()},
                                {QStringLiteral("E2EE_ENABLED"), QStringLiteral("true")}});
        peer->route("GET", "/keys/identity", Reply::json(404, R"({"code":"NOT_FOUND"})"));
        // The key pair is made on the client, so its public half is not known in advance. The
        // answer hands back the one that was sent, as a service that stored it would.
        peer->routeHandler("PUT", "/keys/identity", [](const testpeer::Request &request) {
            const Json sent = Json::parse(request.body.toStdString());
            return Reply::json(200, QByteArray::fromStdString(Json{
                                        {"user_id", "me"},
                                        {"key_id", "k-new"},
                                        {"identity_pub", sent["identity_pub"]},
                                        {"alg", 1},
                                        {"opted_out", false}}.dump()));
        });
        peer->route("PUT", "/keys/devices", Reply::json(200, "{}"));
        peer->route("POST", "/keys/backup", Reply::json(200, "{}"));
        crypto::E2eeService &e2ee = fx->session().e2ee().service();
        await(e2ee.evaluate());
        open();
        QVERIFY(view->notEncryptedBand()->isVisibleTo(view.get()));
        // Taken before the flow begins, so that the later check can tell the load with the new
        // keys from the one at opening.
        const int loads = peer->count("GET", kMessages);

        QTest::mouseClick(view->notEncryptedBand()->actionButton(), Qt::LeftButton);
        E2eeEnrollFlow *flow = nullptr;
        QTRY_VERIFY((flow = view->findChild<E2eeEnrollFlow *>()) && flow->isVisible());
        // Buttons are found by object name and must be enabled, so a step that is not ready fails
        // with the name of its button. The check returns from this lambda alone, so the test
        // itself goes on.
        const auto press = [&](const char *name) {
            auto *button = flow->findChild<QPushButton *>(QString::fromLatin1(name));
            QVERIFY2(button && button->isEnabled(), name);
            QTest::mouseClick(button, Qt::LeftButton);
        };
        press("continue");
        press("written");
        QCOMPARE(flow->step(), E2eeEnrollFlow::Step::confirm);
        // The flow asks for two words of its phrase by position, counted from 1: for position 3
        // the field is word3 and the word is at index 2. The positions are read from the flow and
        // not assumed.
        const QStringList words = flow->phrase().split(u' ');
        for (const int at : {flow->positions().first, flow->positions().second})
            QTest::keyClicks(flow->findChild<QLineEdit *>(QStringLiteral("word%1").arg(at)), words.at(at - 1));
        press("confirm");
        QTRY_COMPARE(e2ee.status(), crypto::E2eeStatus::ready);
        QTRY_VERIFY(!view->findChild<E2eeEnrollFlow *>());
        QTRY_VERIFY(peer->count("GET", kMessages) > loads);
        QVERIFY(!view->notEncryptedMark()->isVisibleTo(view.get()));
        // The band may still be there for another reason, so either it is hidden or it says
        // something other than the offer to set encryption up.
        QVERIFY(!view->notEncryptedBand()->isVisibleTo(view.get()) ||
                view->notEncryptedBand()->label()->text() != i18n::tr(QStringLiteral("dm_not_encrypted_setup")));
    }

    // The conversation is encrypted or plain by the column, the message comes ready from the
    // table. The bar has to be visible before the edit button is looked for, as a missing bar
    // would otherwise pass for an edit that is not offered.
    void canEdit()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, encrypted);
        QFETCH(bool, editable);
        const Json extra = encrypted ? Json{{"e2ee_since", isoAt(kBaseMs - 86'400'000)}} : Json::object();
        open(conversationDmView(extra), {Json::parse(message.toStdString())});
        QCOMPARE(rows(), 1);
        hover(QStringLiteral("m1"));
        bubbles::BubbleActionBar *bar = view->bubbles()->actionBar();
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->button(Action::edit) != nullptr, editable);
    }

    // A link in a direct message gets the channel list's cards, its preview from the central
    // service. A sealed message's preview waits behind the gate and nothing is asked for it until
    // the user lets it through; its invite card names the slug and looks nothing up.
    void cardsAndTheSealedGate_data()
    {
        // The same two texts are used plain and sealed. For the join link the plain row expects
        // the server's name, its member count and one lookup; the sealed row expects the slug, the
        // line for an invite that was not resolved, and no lookup at all.
        QTest::addColumn<bool>("sealed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("inviteName"); // empty: no invite card
        QTest::addColumn<QString>("inviteLine");
        QTest::addColumn<int>("slugLookups");
        const QString members = i18n::trArgs(QStringLiteral("members_count"), {{QStringLiteral("count"), "12"}});
        const QString unresolved = i18n::tr(QStringLiteral("invite_preview_unresolved"));
        QTest::newRow("plain link") << false << "read https://example.org/post"
                                    << ""
                                    << "" << 0;
        QTest::newRow("sealed link") << true << "read https://example.org/post"
                                     << ""
                                     << "" << 0;
        QTest::newRow("plain join link") << false << "come over https://app.vebrin.chat/j/lounge"
                                         << "The Lounge" << members << 1;
        QTest::newRow("sealed join link") << true << "come over https://app.vebrin.chat/j/lounge"
                                          << "lounge" << unresolved << 0;
    }
    // A sealed message is first checked closed, then opened by its button; from there both kinds
    // share the checks on cards, row height and request counts.
    void cardsAndTheSealedGate()
    {
        QFETCH(bool, sealed);
        QFETCH(QString, text);
        QFETCH(QString, inviteName);
        QFETCH(QString, inviteLine);
        QFETCH(int, slugLookups);
        routeCards();
        const Json message =
            sealed ? sealedMessage("m1", text, kBaseMs - 60'000) : serverMessage("m1", "u2", text, kBaseMs - 60'000);
        open(sealed ? conversationDmView(Json{{"e2ee_since", isoAt(kBaseMs - 86'400'000)}}) : conversationDmView(),
             {message});
        using bubbles::PieceKind;
        // The events are processed before the count is taken, so a lookup that was about to go out
        // would be seen. The row's rectangle is kept to show later that opening the gate made the
        // list measure it again.
        if (sealed) {
            QCOMPARE(piecesOf("m1", PieceKind::gateNotice).value(0).text,
                     i18n::tr(QStringLiteral("e2ee_preview_hidden")));
            QVERIFY(piecesOf("m1", PieceKind::linkCard).isEmpty());
            QApplication::processEvents();
            QCOMPARE(peer->count("GET", "/unfurl"), 0);
            const QRectF closed = view->list()->rowRect("m1");
            clickPiece("m1", PieceKind::revealButton);
            QTRY_VERIFY(piecesOf("m1", PieceKind::previewGate).isEmpty());
            QTRY_VERIFY(view->list()->rowRect("m1") != closed);
        } else {
            QVERIFY(piecesOf("m1", PieceKind::previewGate).isEmpty());
        }
        // This holds for the join link too, since it gets a link card beside its invite card and
        // /unfurl answers any address with the same title.
        QTRY_COMPARE(piecesOf("m1", PieceKind::cardTitle).value(0).text, QStringLiteral("A page worth reading"));
        if (inviteName.isEmpty()) {
            QVERIFY(piecesOf("m1", PieceKind::inviteCard).isEmpty());
        } else {
            QTRY_COMPARE(piecesOf("m1", PieceKind::cardName).value(0).text, inviteName);
            // The second heading of the bubble holds the line with the member count or the
            // unresolved text, so the index depends on the order of the pieces in the layout.
            QCOMPARE(piecesOf("m1", PieceKind::cardHeading).value(1).text, inviteLine);
        }
        // The row is as tall as its cards once measured again (a turn after they arrive), and
        // nothing more is asked when it is laid out again.
        QTRY_COMPARE(view->list()->rowRect("m1").height(),
                     view->bubbles()->painter().heightFor(view->model()->content(view->model()->rowOfId("m1")),
                                                          view->list()->viewport()->width()));
        // Narrowing the view by 80 forces a new layout of the same cards. The preview still has to
        // have been asked for once in total, not once for each layout.
        view->resize(kViewSize - QSize(80, 0));
        QApplication::processEvents();
        QCOMPARE(peer->count("GET", "/unfurl"), 1);
        QCOMPARE(peer->count("GET", "/j/lounge"), slugLookups);
    }

    // A long press in a conversation follows the conversation's rules: the short sheet on a wide
    // window, the full one on a narrow window, the image's menu on a picture.
    void longPressInAConversation_data()
    {
        // The widths lie on either side of the point where the layout changes from narrow to wide.
        // The picture is tried on the narrow one, where text gives the full sheet, so its menu
        // cannot be mistaken for a sheet chosen by width.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bubbles::HoldOutcome>("outcome");
        QTest::newRow("wide, text") << 1200 << "m1" << bubbles::HoldOutcome::shortSheet;
        QTest::newRow("narrow, text") << 720 << "m1" << bubbles::HoldOutcome::fullSheet;
        QTest::newRow("narrow, image") << 720 << "m2" << bubbles::HoldOutcome::imageMenu;
    }
    void longPressInAConversation()
    {
        QFETCH(int, width);
        QFETCH(QString, id);
        QFETCH(bubbles::HoldOutcome, outcome);
        Json image = serverMessage("m2", "u2", "[Image]", kBaseMs - 50'000);
        image["attachment_url"] = "/uploads/a.png";
        open(conversationDmView(), {serverMessage("m1", "u2", "hello", kBaseMs - 60'000), image});
        view->resize(width, kViewSize.height());
        QApplication::processEvents();
        ChatListView &list = *view->list();
        QVERIFY(!list.rowRect(id).isEmpty());
        QPointF at = list.rowRect(id).center();
        // The middle of the row may lie beside the picture, so the point is worked out from the
        // image piece itself: the row's corner, the bubble's offset in it, and the centre of the
        // piece.
        if (id == "m2") {
            ChatListModel &model = *view->model();
            const auto placed =
                view->bubbles()->painter().place(model.content(model.rowOfId(id)), int(list.rowRect(id).width()));
            at = list.rowRect(id).topLeft() + QPointF(0, placed.top) +
                 piecesOf(id, bubbles::PieceKind::image).value(0).rect.center();
        }
        // holdAt() reports what it did, and the line after checks it against what is on the
        // screen: the two sheet outcomes must have opened a sheet, and the image menu must not.
        QCOMPARE(view->bubbles()->holdAt(at), outcome);
        QCOMPARE(bool(view->bubbles()->sheet()),
                 outcome == bubbles::HoldOutcome::fullSheet || outcome == bubbles::HoldOutcome::shortSheet);
    }

    // An invite in a conversation joins through the window as a channel's does: the card's button
    // and the invite's own link card hand the link and the slug to the view's joinRequested.
    void invitesJoinThroughTheWindow_data()
    {
        // The sealed message is tried with its button alone, as its link card stays behind the
        // gate. Its name is the slug, because the server is not asked about it.
        QTest::addColumn<bool>("sealed");
        QTest::addColumn<bubbles::PieceKind>("tapped");
        QTest::addColumn<QString>("name"); // on the invite card once it is filled in
        QTest::newRow("join button") << false << bubbles::PieceKind::joinButton << "The Lounge";
        QTest::newRow("link card") << false << bubbles::PieceKind::cardTitle << "The Lounge";
        QTest::newRow("sealed, join button") << true << bubbles::PieceKind::joinButton << "lounge";
    }
    void invitesJoinThroughTheWindow()
    {
        QFETCH(bool, sealed);
        QFETCH(bubbles::PieceKind, tapped);
        QFETCH(QString, name);
        routeCards();
        const QString link = QStringLiteral("https://app.vebrin.chat/j/lounge");
        const QString text = QStringLiteral("come over ") + link;
        const Json message =
            sealed ? sealedMessage("m1", text, kBaseMs - 60'000) : serverMessage("m1", "u2", text, kBaseMs - 60'000);
        open(sealed ? conversationDmView(Json{{"e2ee_since", isoAt(kBaseMs - 86'400'000)}}) : conversationDmView(),
             {message});
        QTRY_COMPARE(piecesOf("m1", bubbles::PieceKind::cardName).value(0).text, name);
        QTRY_VERIFY(!piecesOf("m1", tapped).isEmpty());
        // The cards arrive after the row was first measured. The click is worked out from the
        // row's place and the new layout together, so both have to agree first; otherwise it would
        // land beside the piece.
        QTRY_COMPARE(view->list()->rowRect("m1").height(),
                     view->bubbles()->painter().heightFor(view->model()->content(view->model()->rowOfId("m1")),
                                                          view->list()->viewport()->width()));
        // Both ways of joining have to give one signal with the full link first and the slug
        // second.
        QSignalSpy joins(view.get(), &DmView::joinRequested);
        clickPiece("m1", tapped);
        QCOMPARE(joins.size(), 1);
        QCOMPARE(joins.first().value(0).toString(), link);
        QCOMPARE(joins.first().value(1).toString(), QStringLiteral("lounge"));
    }

    // One consent opens the previews of that message alone; a lock of the encryption closes every
    // gate again and takes the opened texts with their links: what shows is the placeholder of a
    // sealed message, without a card, and nothing is asked again.
    void consentIsPerMessageUntilTheLock()
    {
        routeCards();
        open(conversationDmView(Json{{"e2ee_since", isoAt(kBaseMs - 86'400'000)}}),
             {sealedMessage("m1", "read https://example.org/post", kBaseMs - 120'000),
              sealedMessage("m2", "and https://example.org/other", kBaseMs - 60'000)});
        using bubbles::PieceKind;
        // Opens the gate of m1 alone. m2 must keep its own, and the count of 1 shows that the link
        // behind it has not been asked about.
        clickPiece("m1", PieceKind::revealButton);
        QTRY_VERIFY(!piecesOf("m1", PieceKind::linkCard).isEmpty());
        QVERIFY(!piecesOf("m2", PieceKind::previewGate).isEmpty());
        QCOMPARE(peer->count("GET", "/unfurl"), 1);

        QVERIFY(fx->session().previewOptIns().allowed(QStringLiteral("m1")));

        // The lock takes effect on the consents and the texts at once, so they are checked without
        // waiting; the list's bubbles follow a little later.
        fx->session().e2ee().service().lock();
        QVERIFY(!fx->session().previewOptIns().allowed(QStringLiteral("m1")));
        const QString placeholder = crypto::DmCrypto::placeholderFor(EncState::unavailable);
        for (const DmMessage &m : view->state().messages())
            QCOMPARE(m.content(), placeholder);
        QTRY_VERIFY(piecesOf("m1", PieceKind::linkCard).isEmpty());
        // The gate goes as well, not just the card: the placeholder has no link in it, so there is
        // nothing left to hide. The request count is still the 1 from before the lock.
        QVERIFY(piecesOf("m1", PieceKind::previewGate).isEmpty());
        QVERIFY(piecesOf("m2", PieceKind::previewGate).isEmpty());
        QCOMPARE(peer->count("GET", "/unfurl"), 1);
    }

    // A picture or video poster whose presigned address stops loading gets one fresh address from
    // the central service: the picture then shows, or the picture's failure box does (never a
    // waiting box), and a poster counts as missing and is asked for no more.
    void presignedAddressesRefreshOnce_data()
    {
        // A picture starts from its stored address and asks for a fresh one when that fails, so it
        // makes one request at most. A poster has no address of its own: it asks for one under the
        // attachment's key with .jpg added, and once more if that fails, which makes two.
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("presignKey");
        QTest::addColumn<QList<int>>("served"); // status of the first and second fresh address
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("presigns");
        QTest::newRow("picture: fresh address loads") << "[Image]"
                                                      << "k1" << QList<int>{200, 200} << true << 1;
        QTest::newRow("picture: fresh address fails too") << "[Image]"
                                                          << "k1" << QList<int>{404, 200} << false << 1;
        QTest::newRow("poster: first address loads") << "[Video]"
                                                     << "k1.jpg" << QList<int>{200, 200} << true << 1;
        QTest::newRow("poster: refreshed once") << "[Video]"
                                                << "k1.jpg" << QList<int>{404, 200} << true << 2;
        QTest::newRow("poster: missing after its refresh") << "[Video]"
                                                           << "k1.jpg" << QList<int>{404, 404} << false << 2;
    }
    void presignedAddressesRefreshOnce()
    {
        QFETCH(QString, placeholder);
        QFETCH(QString, presignKey);
        QFETCH(QList<int>, served);
        QFETCH(bool, shown);
        QFETCH(int, presigns);
        QImage red(64, 48, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(red.save(&buffer, "PNG"));
        const QString base = peer->baseUrl();
        const bool video = placeholder == QLatin1String("[Video]");
        const QString stored = base + (video ? "/files/clip.mp4" : "/files/old.png");
        // The stored picture address always fails here, as an expired one does, so a red pixel can
        // come from a fresh address alone.
        peer->route("GET", "/files/old.png", Reply::empty(404));
        auto keys = std::make_shared<QStringList>();
        // Notes the key of every request and numbers the addresses in the order asked: the first
        // gets fresh1.png, the second fresh2.png. That is how the two statuses of `served` become
        // the first and the second try.
        peer->routeHandler("GET", "/uploads/presign", [keys, base](const testpeer::Request &r) {
            *keys << QUrlQuery(r.query).queryItemValue(QStringLiteral("key"));
            const QString url = base + QStringLiteral("/files/fresh%1.png").arg(keys->size());
            return Reply::json(200, QByteArray::fromStdString(Json{{"url", url}, {"expires_in", 900}}.dump()));
        });
        for (int i = 0; i < served.size(); ++i)
            peer->route("GET", QStringLiteral("/files/fresh%1.png").arg(i + 1),
                        served[i] == 200 ? Reply::json(200, png).header("Content-Type", "image/png")
                                         : Reply::empty(served[i]));
        Json m = serverMessage("m1", "u2", placeholder, kBaseMs - 60'000);
        m["attachment_url"] = stored;
        m["attachment_key"] = "k1";
        open(conversationDmView(), {m});
        using bubbles::PieceKind;
        const PieceKind kind = video ? PieceKind::videoBox : PieceKind::image;
        ChatListView &list = *view->list();
        list.finishAnimation();
        const auto placed = view->bubbles()->painter().place(view->model()->content(view->model()->rowOfId("m1")),
                                                             list.viewport()->width());
        QVERIFY(!piecesOf("m1", kind).isEmpty());
        // Beside the play mark of a video.
        const QPoint at = (list.rowRect("m1").topLeft() + QPointF(0, placed.top) +
                           piecesOf("m1", kind).first().rect.topLeft() + QPointF(12, 12))
                              .toPoint();
        // Grabs the viewport anew at each call, so the waiting check below looks at the current
        // picture and also makes the list paint, again and again until the image has loaded.
        const auto colour = [&] { return list.viewport()->grab().toImage().pixelColor(at); };
        // Each ending has its own sign: the red of the picture, the entry for a missing poster, or
        // the failure box. Waiting for the right one matters, since no red is also what shows
        // while the picture is still loading.
        if (shown) {
            QTRY_COMPARE(colour(), QColor(Qt::red));
        } else if (video) {
            QTRY_VERIFY(fx->session().caches().failedImages.get(QStringLiteral("k1.jpg")).has_value());
        } else {
            QTRY_VERIFY(view->bubbles()->showsFailure(stored));
        }
        // One more paint after things have settled gives a surplus request the chance to go out
        // before the keys are compared.
        list.viewport()->repaint();
        QApplication::processEvents();
        // The constructor repeats the key: two requests for a poster give k1.jpg twice. This
        // checks the number of requests and what they asked for in one go.
        QCOMPARE(*keys, QStringList(presigns, presignKey));
        if (!shown)
            QVERIFY(colour() != QColor(Qt::red));
        QCOMPARE(view->bubbles()->showsFailure(stored), !shown && !video);
    }

    // Live frames reach the open view: a partner's message adds a row, typing shows the line with
    // the partner's name, right above the field and under the staged files.
    void partnerMessageAndTyping()
    {
        open();
        // Hands the message to the state as the socket would, so the row has to follow from the
        // state's change alone. The author is the display name from the conversation's
        // participants.
        view->state().onNewMessage(DmMessage::fromJson(serverMessage("p1", "u2", "hi from Bea", now)));
        QCOMPARE(rows(), 1);
        QCOMPARE(view->model()->content(0).author, QStringLiteral("Bea"));
        QVERIFY(view->state().stage(uploaded(QStringLiteral("a.txt"), QStringLiteral("text/plain"))));
        view->state().onTyping(Json{{"conversation_id", "c1"}, {"user_id", "u2"}});
        QVERIFY(view->typingLine()->showsRow());
        QVERIFY(view->typingLine()->text().contains(QStringLiteral("Bea")));
        QApplication::processEvents();
        const auto top = [this](const QWidget *w) { return w->mapTo(view.get(), QPoint(0, 0)).y(); };
        // The places are compared from top to bottom in the view's own coordinates: strip, typing
        // line, field. A file is staged because the strip would otherwise be hidden and its place
        // would say nothing.
        QVERIFY(view->strip()->isVisible());
        QVERIFY(top(view->strip()) + view->strip()->height() <= top(view->typingLine()));
        QVERIFY(top(view->typingLine()) + view->typingLine()->height() <= top(view->input()->field()));
    }

    // The partner's message ends their typing line at once, with no wait for its time to run out;
    // a message of the user's own leaves the partner's typing shown.
    void aMessageEndsItsAuthorsTyping_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("stillTyping");
        QTest::newRow("the typer's message") << "u2" << false;
        QTest::newRow("an own message") << "me" << true;
    }
    void aMessageEndsItsAuthorsTyping()
    {
        QFETCH(QString, sender);
        QFETCH(bool, stillTyping);
        open();
        view->state().onTyping(Json{{"conversation_id", "c1"}, {"user_id", "u2"}});
        QVERIFY(view->typingLine()->showsRow());
        // No timer is fired in this test, so the typing line cannot run out. If it goes, the
        // message has ended it; if it stays, a message by the user has rightly left it alone.
        view->state().onNewMessage(DmMessage::fromJson(serverMessage("p1", sender, "done typing", now)));
        QCOMPARE(rows(), 1);
        QCOMPARE(view->typingLine()->showsRow(), stillTyping);
    }

    // Notes to self: the header names the conversation once, as the title.
    void notesToSelfNamedOnce()
    {
        open(conversationDmView(Json{{"is_self", true}}));
        const QString notes = i18n::tr(QStringLiteral("share_self_subtitle"));
        QStringList shown;
        // Only labels that show and hold text are gathered, so a hidden subtitle may keep any
        // text. A count of 2 would mean the header says it twice, 0 that the title is missing.
        for (const QLabel *label : {view->title(), view->subtitle()})
            if (label->isVisibleTo(view.get()) && !label->text().isEmpty())
                shown << label->text();
        QCOMPARE(shown.count(notes), 1);
    }

    // Call buttons need calls on and another side; a call going on turns the voice button into
    // "join", hides the video button and shows the join banner with the room's count.
    void callButtonsAndBanner()
    {
        open(conversationDmView(Json{{"is_self", true}}));
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("dm_call_voice"))->isHidden());
        // The first view goes before calls are switched on, so that the next one is the only view
        // that can react to the call.
        view.reset();
        peer->route(
            "GET", "/dm/calls",
            Reply::json(200, QByteArray::fromStdString(Json{
                                 {"enabled", true},
                                 {"calls", Json::array({Json{{"id", "call1"},
                                                             {"conversation_id", "c1"},
                                                             {"started_by", "u2"},
                                                             {"members", Json::array({Json{{"user_id", "u2"},
                                                                                           {"state", "joined"},
                                                                                           {"in_room", true}}})}}})}}
                                                           .dump())));
        open();
        // The session started with calls off. Changing the route alone tells nobody, so the
        // service is made to ask again.
        await(fx->session().dmCalls().refresh());
        QApplication::processEvents();
        // This `voice` is the button and hides the voice session member of the same name for the
        // rest of the test.
        auto *voice = view->findChild<QWidget *>(QStringLiteral("dm_call_voice"));
        QVERIFY(!voice->isHidden());
        QCOMPARE(voice->toolTip(), i18n::tr(QStringLiteral("dm_call_join")));
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("dm_call_video"))->isHidden());
        QVERIFY(!view->callBanner()->isHidden());
        const QString bannerText = view->callBanner()->findChild<QLabel *>()->text();
        QCOMPARE(bannerText, i18n::tr(QStringLiteral("dm_call_ongoing")) + QStringLiteral(" · 1"));

        // Joining puts the panel above the conversation and takes the call buttons and the banner
        // away; leaving ends it.
        const Json joined{{"id", "call1"},
                          {"conversation_id", "c1"},
                          {"started_by", "u2"},
                          {"members", Json::array({Json{{"user_id", "u2"}, {"state", "joined"}, {"in_room", true}},
                                                   Json{{"user_id", "me"}, {"state", "joined"}, {"in_room", true}}})}};
        // The answer to the join lists the user as in the room beside Bea. With somebody else
        // already there the panel has nobody to ring, which is why its ringing line stays hidden.
        peer->route(
            "POST", "/dm/conversations/c1/call",
            Reply::json(200, QByteArray::fromStdString(Json{{"call", joined}, {"token", "t"}, {"url", "u"}}.dump())));
        peer->route("POST", "/dm/conversations/c1/call/leave", Reply::json(200, "{}"));
        QTest::mouseClick(view->findChild<QPushButton *>(QStringLiteral("dm_call_join")), Qt::LeftButton);
        QTRY_VERIFY(view->callPanel());
        QVERIFY(view->callPanel()->isVisible());
        QVERIFY(view->callBanner()->isHidden());
        QVERIFY(voice->isHidden());
        QVERIFY(view->callPanel()->ringingLine()->parentWidget()->isHidden()); // someone else is in the room
        QVERIFY(view->callRoom() && view->callRoom()->roomFace()->isVisible());
        QTest::mouseClick(view->callRoom()->controls()->leave(), Qt::LeftButton);
        // The panel has to be gone right after the click, without waiting for the service; that
        // the service is told is checked after it.
        QVERIFY(!view->callPanel());
        QVERIFY(peer->waitForRequests("POST", "/dm/conversations/c1/call/leave", 1));
    }

    // The incoming card: the initial of the caller, "?" without a name, and what each button says.
    void incomingCard_data()
    {
        // The last name starts with an e followed by a separate accent. The initial has to keep
        // the two together as one letter; taking the first code unit would give a bare E.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("lower case") << "bea"
                                    << "B";
        QTest::newRow("empty") << ""
                               << "?";
        QTest::newRow("combining mark") << QStringLiteral("e\u0301mile") << QStringLiteral("E\u0301");
    }
    void incomingCard()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(IncomingCallCard::initialOf(name), initial);
        IncomingCallCard card(name, QString());
        // The three buttons write different numbers into one list, so its content shows that each
        // says the right thing once, and the order shows which click it came from.
        QList<int> answers; // 0 decline, 1 accept, 2 accept with video
        connect(&card, &IncomingCallCard::declined, &card, [&answers] { answers.append(0); });
        connect(&card, &IncomingCallCard::accepted, &card, [&answers](bool video) { answers.append(video ? 2 : 1); });
        QTest::mouseClick(card.declineButton(), Qt::LeftButton);
        QTest::mouseClick(card.acceptButton(), Qt::LeftButton);
        QTest::mouseClick(card.acceptVideoButton(), Qt::LeftButton);
        QCOMPARE(answers, QList<int>({0, 1, 2}));
    }

    // Five ringing participants: four avatars, all five names.
    void callPanelRinging()
    {
        DmCallPanel panel(new QWidget);
        panel.setRinging({"A", "B", "C", "D", "E"});
        panel.resize(600, 300);
        // The panel has to be shown, because isVisible() is false for every avatar inside a hidden
        // parent and the count would be 0.
        panel.show();
        QCOMPARE(panel.ringingLine()->text(),
                 i18n::trArgs(QStringLiteral("dm_call_calling_name"), {{QStringLiteral("name"), "A, B, C, D, E"}}));
        int avatars = 0;
        for (QLabel *l : panel.findChildren<QLabel *>(QStringLiteral("dm_call_ringing_avatar")))
            avatars += l->isVisible() ? 1 : 0;
        QCOMPARE(avatars, DmCallPanel::kMaxRingingAvatars);
    }

    // Pictures of the cards of a plain conversation and of the gates of a sealed one, dark and
    // light.
    void cardScreens()
    {
        // Draws two conversations with the same message ids, one plain and one sealed, and then
        // checks that drawing the sealed one told the servers nothing about its links.
        routeCards();
        const QString link = QStringLiteral("Have a look: https://example.org/post");
        const QString invite = QStringLiteral("Join us there https://app.vebrin.chat/j/lounge");
        peer->route("GET", kMessages,
                    Reply::json(200, pageOf({serverMessage("m1", "u2", link, kBaseMs - 120'000),
                                             serverMessage("m2", "me", invite, kBaseMs - 60'000)})));
        // The sealed conversation names other addresses, so a lookup of the plain one still under
        // way cannot be taken for one of its own.
        peer->route(
            "GET", "/dm/conversations/c9/messages",
            Reply::json(
                200,
                pageOf({sealedMessage("m1", "Have a look: https://example.org/sealed-note", kBaseMs - 120'000),
                        sealedMessage("m2", "Join us there https://app.vebrin.chat/j/hideout", kBaseMs - 60'000)})));
        peer->route("PUT", "/dm/conversations/c9/read", Reply::json(200, "{}"));
        using bubbles::PieceKind;
        // Builds a fresh view for each picture and waits until the cards or gates are there. The
        // result is gathered in `shown` and checked afterwards, because the inner function must
        // return a widget and a failing QVERIFY could not leave it.
        const auto shoot = [this](const QString &name, const Json &conv, PieceKind waitFor) {
            bool shown = true;
            testsupport::saveScreens(
                name,
                [&] {
                    auto *v = new DmView(fx->session(), Conversation::fromJson(conv));
                    v->resize(kViewSize);
                    // Lets the view count as shown and be laid out without putting a window on the
                    // screen, so the bubbles can be measured at their real width.
                    v->setAttribute(Qt::WA_DontShowOnScreen);
                    v->show();
                    shown = shown && QTest::qWaitFor([&] {
                                return v->model()->rowCount() == 2 && !piecesOf("m1", waitFor, v).isEmpty() &&
                                       !piecesOf("m2", PieceKind::inviteCard, v).isEmpty();
                            });
                    v->list()->finishAnimation();
                    return v;
                },
                kViewSize);
            QVERIFY2(shown, qPrintable(name));
        };
        shoot(QStringLiteral("dm_view_link_card"), conversationDmView(), PieceKind::linkCard);
        QVERIFY(peer->count("GET", "/j/lounge") > 0);
        shoot(QStringLiteral("dm_view_preview_gate"),
              conversationDmView(Json{{"id", "c9"}, {"e2ee_since", isoAt(kBaseMs - 86'400'000)}}),
              PieceKind::previewGate);
        // The sealed conversation asked nothing.
        QCOMPARE(peer->count("GET", "/j/hideout"), 0);
        // Looks through the query and the body of every request for the sealed address, whichever
        // route it went to. Counting one route would miss a lookup sent somewhere else.
        const QList<testpeer::Request> asked = peer->requests();
        QVERIFY(std::none_of(asked.begin(), asked.end(), [](const testpeer::Request &r) {
            return r.query.contains(QLatin1String("sealed-note")) || r.body.contains("sealed-note");
        }));
    }

    // Pictures of the view in its states, dark and light.
    void screens()
    {
        const Json callLines = Json::array();
        // A conversation with a bit of everything: text from both sides, a missed call and a call
        // of 754 seconds, which is 12 minutes and 34 seconds. The call lines have no content; what
        // they show comes from kind and meta.
        const QList<Json> page{serverMessage("m1", "u2", "Are we still on for tonight?", kBaseMs - 3'600'000),
                               serverMessage("m2", "me", "Yes! 8 pm at the usual place.", kBaseMs - 3'500'000),
                               Json{{"id", "c1l"},
                                    {"conversation_id", "c1"},
                                    {"sender_id", "u2"},
                                    {"kind", "call"},
                                    {"meta", {{"missed", true}}},
                                    {"created_at", isoAt(kBaseMs - 3'000'000)}},
                               Json{{"id", "c2l"},
                                    {"conversation_id", "c1"},
                                    {"sender_id", "me"},
                                    {"kind", "call"},
                                    {"meta", {{"duration_s", 754}}},
                                    {"created_at", isoAt(kBaseMs - 2'000'000)}},
                               serverMessage("m3", "u2", "Great, see you there.", kBaseMs - 1'000'000)};
        peer->route("GET", kMessages, Reply::json(200, pageOf(page)));
        // Makes one view for each picture, waits for its first rows and then lets `prepare` bring
        // it into the wanted state. Preparing earlier would fail where it names a message, such as
        // replying to m1. An empty function skips the step. qFail() is used because the builder
        // returns a pointer, which a failing QVERIFY cannot do.
        const auto shoot = [this](const QString &name, const Json &conv, const std::function<void(DmView &)> &prepare,
                                  QSize size = kViewSize) {
            testsupport::saveScreens(
                name,
                [this, conv, prepare, size] {
                    auto *v = new DmView(fx->session(), Conversation::fromJson(conv));
                    v->resize(size);
                    if (!QTest::qWaitFor([v] { return v->model()->rowCount() > 0; }))
                        QTest::qFail("the first page never showed", __FILE__, __LINE__);
                    if (prepare)
                        prepare(*v);
                    return v;
                },
                size);
        };
        shoot(QStringLiteral("dm_view_plain"), conversationDmView(), {});
        shoot(QStringLiteral("dm_view_request"), conversationDmView(Json{{"request_pending", true}}), {});
        shoot(QStringLiteral("dm_view_staged_files"), conversationDmView(), [](DmView &v) {
            for (const QString &name :
                 {QStringLiteral("plan.pdf"), QStringLiteral("song.mp3"), QStringLiteral("clip.mp4")}) {
                // The addresses are filled in before staging, so the files show as uploaded and no
                // request goes out for them.
                auto file = pickedAttachment(QByteArray("bytes"), name);
                file->uploadedUrl = QStringLiteral("http://files/") + name;
                file->uploadedKey = QStringLiteral("att/") + name;
                v.state().stage(file);
            }
        });
        shoot(QStringLiteral("dm_view_editing"), conversationDmView(), [](DmView &v) {
            v.state().startEditing(QStringLiteral("m2"));
            v.input()->setText(QStringLiteral("Yes! 8 pm at the usual place."));
        });
        shoot(QStringLiteral("dm_view_typing"), conversationDmView(), [](DmView &v) {
            v.state().onTyping(Json{{"conversation_id", "c1"}, {"user_id", "u2"}});
        });
        // In the call: the panel above the conversation, Bea still being rung.
        const Json ringing{{"id", "call1"},
                           {"conversation_id", "c1"},
                           {"started_by", "me"},
                           {"members", Json::array({Json{{"user_id", "me"}, {"state", "joined"}, {"in_room", true}},
                                                    Json{{"user_id", "u2"}, {"state", "ringing"}}})}};
        // The user is in the room and Bea is still being rung, so the panel shows its ringing
        // state; in the test of the call buttons she has joined already.
        peer->route(
            "POST", "/dm/conversations/c1/call",
            Reply::json(200, QByteArray::fromStdString(Json{{"call", ringing}, {"token", "t"}, {"url", "u"}}.dump())));
        shoot(QStringLiteral("dm_view_in_call"), conversationDmView(), [this](DmView &v) {
            // The host comes before startCall(), since it is what connects the voice session once
            // the service has answered.
            v.setCallHost(callHost());
            v.startCall(false);
            if (!QTest::qWaitFor([&v] { return v.callPanel() != nullptr; }))
                QTest::qFail("the call panel never showed", __FILE__, __LINE__);
        });
        voice.reset(); // out of that call without telling anybody
        // The code becomes part of the picture's name in lower case, for example
        // dm_view_blocked_by_you. Each round puts its own refusal on the route before the view
        // sends.
        for (const char *code : {"BLOCKED_BY_YOU", "BLOCKED_BY_THEM"}) {
            refuseSends(QString::fromLatin1(code));
            shoot(QStringLiteral("dm_view_") + QString::fromLatin1(code).toLower(), conversationDmView(),
                  [](DmView &v) {
                      v.input()->setText(QStringLiteral("hello?"));
                      v.input()->handleSend();
                      if (!QTest::qWaitFor([&v] { return v.composerSlot() != ComposerSlot::composer; }))
                          QTest::qFail("the refusal never showed", __FILE__, __LINE__);
                  });
        }
        // The handler from the loop above would still refuse every send, and the block band would
        // take the place of the countdown in the next picture.
        echoPosts();
        shoot(QStringLiteral("dm_view_cooldown"), conversationDmView(), [](DmView &v) {
            // The loop runs one time more than the limit allows: ten sends go, and the eleventh is
            // held and starts the countdown.
            for (int i = 0; i <= dm::DmChatState::kRateLimitSends; ++i)
                v.state().send(QStringLiteral("quick %1").arg(i));
            v.input()->setText(QStringLiteral("one more"));
        });
        // A conversation of its own: once seen encrypted, it stays so for the session.
        peer->route("GET", "/dm/conversations/c9/messages", Reply::json(200, pageOf(page)));
        peer->route("PUT", "/dm/conversations/c9/read", Reply::json(200, "{}"));
        shoot(QStringLiteral("dm_view_encrypted"),
              conversationDmView(Json{{"id", "c9"}, {"e2ee_since", isoAt(kBaseMs - 86'400'000)}}), {});
        // The shots below each have a conversation of their own, so no draft, cached send or call
        // of another shows in them.
        const auto fresh = [this, &page](const QString &id, Json extra = Json::object()) {
            // Gives a conversation its page, its read report and its leave route under its own id.
            // The id is written last, so it wins over one passed in `extra`.
            const QString base = QStringLiteral("/dm/conversations/") + id;
            peer->route("GET", base + QStringLiteral("/messages"), Reply::json(200, pageOf(page)));
            peer->route("PUT", base + QStringLiteral("/read"), Reply::json(200, "{}"));
            peer->route("DELETE", base + QStringLiteral("/leave"), Reply::json(200, "{}"));
            extra["id"] = id;
            return conversationDmView(extra);
        };
        // The declined request: its line, and no composer.
        shoot(QStringLiteral("dm_view_request_declined"), fresh("c5", Json{{"request_pending", true}}), [](DmView &v) {
            QTest::mouseClick(v.requestBanner()->findChild<QPushButton *>(QStringLiteral("dm_request_decline")),
                              Qt::LeftButton);
            if (!QTest::qWaitFor([&v] { return v.requestDeclined(); }))
                QTest::qFail("the decline never went through", __FILE__, __LINE__);
        });
        // Replying, and a send held by a file still uploading.
        shoot(QStringLiteral("dm_view_reply"), fresh("c6"),
              [](DmView &v) { v.state().setReplyTo(QStringLiteral("m1")); });
        // Search laid over the list, one word typed.
        shoot(QStringLiteral("dm_view_search"), fresh("c3"), [this](DmView &v) {
            // The word typed is found in "Great, see you there." The panel searches when the
            // debounce is fired, so without that the picture would show an empty result.
            v.openSearch();
            QTest::keyClicks(v.searchPanel()->field(), QStringLiteral("see"));
            if (!timers().fire(DmSearchPanel::kDebounce))
                QTest::qFail("the search never ran", __FILE__, __LINE__);
        });
        // A first page that failed after its retries.
        peer->route("GET", "/dm/conversations/c4/messages", Reply::json(500, "{}"));
        // Does not go through shoot(), which waits for a first row that never comes here. The
        // retries are fired by hand, each with a longer wait than the one before, until the state
        // gives up.
        testsupport::saveScreens(
            QStringLiteral("dm_view_load_failed"),
            [this] {
                auto *v = new DmView(fx->session(), Conversation::fromJson(conversationDmView(Json{{"id", "c4"}})));
                v->resize(kViewSize);
                for (int i = 1; i <= dm::DmChatState::kMaxRetries; ++i) {
                    if (!QTest::qWaitFor([v, i] { return v->state().loadRetries() == i; }))
                        QTest::qFail("no retry waited", __FILE__, __LINE__);
                    timers().fire(dm::DmChatState::kRetryStep * i);
                }
                if (!QTest::qWaitFor([v] { return v->state().loadFailed(); }))
                    QTest::qFail("the page never gave up", __FILE__, __LINE__);
                return v;
            },
            kViewSize);
        // The gate stays shut while the picture is taken, so the file is still uploading when the
        // send is tried and the composer shows why it waits. It is opened at the end of the test
        // so that no answer stays held.
        int uploads = 0;
        auto uploadGate = std::make_shared<testpeer::Gate>();
        routeUploads(&uploads, uploadGate);
        shoot(QStringLiteral("dm_view_upload_wait"), fresh("c7"), [](DmView &v) {
            v.state().stage(pickedAttachment(QByteArray("plan"), QStringLiteral("plan.pdf")));
            v.input()->setText(QStringLiteral("Here is the plan"));
            v.input()->handleSend();
        });
        // The bands under the header, each as the view shows it.
        for (const auto &[banner, name] :
             {std::pair{HeaderBanner::locked, "locked"}, std::pair{HeaderBanner::keyChanged, "keyChanged"},
              std::pair{HeaderBanner::notEncrypted, "notEncrypted"}, std::pair{HeaderBanner::notSetUp, "notSetUp"}}) {
            // The bands are drawn alone, without a view or a conversation, by the same function
            // the view uses to fill them. That covers states which would take a lot of key
            // handling to reach.
            testsupport::saveScreens(
                QStringLiteral("dm_banner_") + QString::fromLatin1(name),
                [banner] {
                    auto *band = new DmBand(QStringLiteral("band"));
                    showHeaderBanner(*band, banner);
                    return band;
                },
                QSize(kViewSize.width(), 48));
        }
        // The bands a key state brings, each as the composer slot shows it.
        for (ComposerSlot slot :
             {ComposerSlot::keyChanged, ComposerSlot::locked, ComposerSlot::keyBlocked, ComposerSlot::noPeer}) {
            // slotName() gives the picture its name, so each of the four slots gets a file of its
            // own.
            testsupport::saveScreens(
                QStringLiteral("dm_band_") + slotName(slot),
                [slot] {
                    auto *band = new DmBand(QStringLiteral("band"));
                    showSlotBand(*band, slot, true);
                    return band;
                },
                QSize(kViewSize.width(), 48));
        }
        testsupport::saveScreens(
            QStringLiteral("dm_incoming_call"), [] { return new IncomingCallCard(QStringLiteral("Bea"), QString()); },
            QSize(IncomingCallCard::kMaxWidth, 300));
        testsupport::saveScreens(
            QStringLiteral("dm_call_panel"),
            [] {
                auto *panel = new DmCallPanel(new QWidget);
                panel->setRinging({QStringLiteral("Bea")});
                return panel;
            },
            QSize(kViewSize.width(), 260));
        testsupport::saveScreens(QStringLiteral("dm_forward_warning"), [] { return DmView::forwardWarning(nullptr); });
        // A call going on without the user: the join banner; in it with little room: the strip.
        peer->route(
            "GET", "/dm/calls",
            Reply::json(200, QByteArray::fromStdString(Json{
                                 {"enabled", true},
                                 {"calls", Json::array({Json{{"id", "call8"},
                                                             {"conversation_id", "c8"},
                                                             {"started_by", "u2"},
                                                             {"members", Json::array({Json{{"user_id", "u2"},
                                                                                           {"state", "joined"},
                                                                                           {"in_room", true}}})}}})}}
                                                           .dump())));
        // The join answers with both people in the room, for the second of the two pictures. The
        // first never starts the call, so it shows the banner from the call list alone.
        peer->route(
            "POST", "/dm/conversations/c8/call",
            Reply::json(
                200,
                QByteArray::fromStdString(Json{
                    {"call",
                     Json{{"id", "call8"},
                          {"conversation_id", "c8"},
                          {"started_by", "u2"},
                          {"members", Json::array({Json{{"user_id", "u2"}, {"state", "joined"}, {"in_room", true}},
                                                   Json{{"user_id", "me"}, {"state", "joined"}, {"in_room", true}}})}}},
                    {"token", "t"},
                    {"url", "u"}}.dump())));
        // The call list was read before this route was set, so it is asked for again. The check
        // after it keeps the two pictures from being taken without a call.
        await(fx->session().dmCalls().refresh());
        QVERIFY(fx->session().dmCalls().callIn(QStringLiteral("c8")));
        const Json inCall = fresh("c8");
        shoot(QStringLiteral("dm_view_call_banner"), inCall, [this](DmView &v) { v.setCallHost(callHost()); });
        // The same conversation in a window 480 high and not 640. The lower height is what leaves
        // the call too little room for the full panel.
        shoot(
            QStringLiteral("dm_view_call_strip"), inCall,
            [this](DmView &v) {
                v.setCallHost(callHost());
                v.startCall(false);
                if (!QTest::qWaitFor([&v] { return v.callPanel() != nullptr; }))
                    QTest::qFail("the call never started", __FILE__, __LINE__);
            },
            QSize(kViewSize.width(), 480));
        uploadGate->open();
        // One file stands for them all: if the first picture is in the folder under its name with
        // the palette added, the pictures were really written and not just drawn.
        QVERIFY(QFile::exists(QDir(testsupport::screensDir()).filePath(QStringLiteral("dm_view_plain-dark.png"))));
    }
};

VEBRIN_TEST(TestDmView)
#include "dm_view_test.moc"
