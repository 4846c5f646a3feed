// The chat view around its composer: the upload line while a file uploads and once it is ready,
// a send held until then, "/tiphat", a member list that cannot be read shown in the "@" list with
// its retry, the channel's draft, and a welcome name drawn inside its box.
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>

#include "chat_fixture.h"
#include "chat_view_host.h"
#include "core/api/api_client.h"
#include "core/api/token_manager.h"
#include "core/chat/chat_attachments.h"
#include "core/chat/welcome_layout.h"
#include "core/l10n/translations.h"
#include "core/models/channel.h"
#include "core/services/messaging/drafts.h"
#include "features/chat/chat_view.h"
#include "features/chat/welcome_name_on_image.h"
#include "features/composer/autocomplete_overlay.h"
#include "features/composer/composer_field.h"
#include "features/composer/message_input.h"
#include "kit/cosmetics/chat_snow.h"
#include "screens.h"
#include "test_registry.h"
#include "time_scale.h"

using namespace chattest;
using testpeer::Reply;

namespace {

PendingAttachment pdf(const QString &name)
{
    PendingAttachment::Options kinds;
    kinds.isFile = true;
    return PendingAttachment(QByteArray("%PDF-1.4 body"), name, QStringLiteral("application/pdf"), kinds);
}

WelcomeOverlay goldOverlay()
{
    WelcomeOverlay::Changes changes;
    changes.color = QStringLiteral("gold");
    changes.glow = true;
    return WelcomeOverlay::editorDefault().copyWith(changes);
}

QImage backdrop()
{
    QImage image(300, 160, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x30, 0x48));
    return image;
}

} // namespace

class TestChatCompose : public QObject
{
    Q_OBJECT

    Fixture f;
    std::unique_ptr<QWidget> host;
    ChatView *view = nullptr;

    void open() { view = openChatView(f, host); }
    // Types as a user does: each key goes to whatever has the focus (a command's form takes it
    // over from the field once the command's name is typed).
    void typeAndSend(const QString &text)
    {
        view->composer()->setFocus();
        for (const QChar c : text)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup()
    {
        host.reset();
        f.tearDown();
    }

    void sendWaitsForUploads()
    {
        auto gate = std::make_shared<testpeer::Gate>();
        f.peer->route("POST", "/uploads", Reply::json(200, R"({"url": "/files/a.pdf"})").heldBy(gate));
        open();
        QSignalSpy notices(view, &ChatView::noticeShown);
        view->attachments()->stage(pdf("notes.pdf"));
        QCOMPARE(view->uploadLine()->text(), i18n::trArgs("attachments_uploading", {{"count", "1"}}));
        typeAndSend(QStringLiteral("see attached"));
        QCOMPARE(notices.last().first().toString(), QStringLiteral("wait_for_upload"));
        QCOMPARE(view->composer()->text(), QStringLiteral("see attached"));
        QVERIFY(view->state().messages().isEmpty());

        gate->open();
        QTRY_COMPARE(view->uploadLine()->text(), i18n::trArgs("attachments_ready", {{"count", "1"}}));
        QTest::keyClick(view->composer(), Qt::Key_Return);
        QCOMPARE(view->composer()->text(), QString());
        QVERIFY(view->attachments()->pending().isEmpty());
        QCOMPARE(view->uploadLine()->text(), QString());
        QCOMPARE(view->state().messages().size(), 2);
        QCOMPARE(view->state().messages().last().attachmentUrl(), std::optional<QString>("/files/a.pdf"));
    }

    // In the season the composer column carries the snow: it covers the column, lets clicks
    // through to the composer, and a send throws its drift up before the box clears.
    void snowOverTheComposer()
    {
        f.now = QDateTime(QDate(2026, 12, 10), QTime(12, 0)).toMSecsSinceEpoch();
        open();
        auto *snow = view->findChild<cosmetics::ChatSnow *>(QStringLiteral("chat_snow"));
        QVERIFY(snow);
        QVERIFY(snow->showing());
        QTRY_VERIFY(snow->ticking());
        QCOMPARE(snow->geometry(), snow->parentWidget()->rect());
        QVERIFY(snow->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(f.timers().fire(cosmetics::ChatSnow::kTick));
        QVERIFY(!snow->sim().pile().empty());
        const std::vector<double> &pile = snow->sim().pile();
        QVERIFY(*std::max_element(pile.begin(), pile.end()) > 4.2); // a drift to throw
        typeAndSend(QStringLiteral("snow day"));
        QCOMPARE(view->composer()->text(), QString());
        for (size_t i = 0; i < snow->sim().pile().size(); ++i)
            QVERIFY(snow->sim().pile()[i] <= 4.2 + 1e-9);
    }

    // A send while signed out keeps the text and says why; nothing goes out.
    void signedOutSendKeepsTheText()
    {
        open();
        QSignalSpy notices(view, &ChatView::noticeShown);
        testsupport::await(f.fx->tokens().clearTokens());
        typeAndSend(QStringLiteral("still here"));
        QVERIFY(!notices.isEmpty());
        QCOMPARE(notices.last().first().toString(), QStringLiteral("send_signed_out"));
        QCOMPARE(view->composer()->text(), QStringLiteral("still here"));
        QVERIFY(view->state().messages().isEmpty());
        QVERIFY(f.peer->requests("POST", "/channels/c1/messages").isEmpty());
    }

    void refusedUploadSaysWhy()
    {
        f.peer->route("POST", "/uploads", Reply::json(413, R"({"error": "File too large"})"));
        open();
        view->attachments()->stage(pdf("huge.pdf"));
        QLabel *notice = view->findChild<QLabel *>(QStringLiteral("composer_notice"));
        QTRY_VERIFY(notice->isVisibleTo(view));
        QCOMPARE(notice->text(), QStringLiteral("File too large"));
        QVERIFY(view->attachments()->pending().isEmpty());
    }

    // "/tiphat" keeps the text when the member is unknown and clears it once the line is sent.
    void tipHatFromTheComposer()
    {
        f.peer->route("GET", "/members", Reply::json(200, R"({"members": [{"id": "m1", "user_id": "u1",
                                                         "nickname": "Anna"}]})"));
        open();
        QSignalSpy notices(view, &ChatView::noticeShown);
        typeAndSend(QStringLiteral("/tiphat zed"));
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("cmd_member_not_found"));
        QCOMPARE(view->composer()->text(), QStringLiteral("/tiphat zed"));
        view->composer()->clear();
        typeAndSend(QStringLiteral("/tiphat @anna"));
        QTRY_COMPARE(view->composer()->text(), QString());
        const QList<testpeer::Request> posts = f.peer->requests("POST", "/channels/c1/messages");
        QCOMPARE(posts.size(), 1);
        QVERIFY(posts.first().body.contains("[tiphat:-:u1:Anna]"));
    }

    // A member list that cannot be read shows in the "@" list as that failure with a retry, under
    // the names it still has; the retry reads it again and the members replace the failure.
    void mentionListFailureAndRetry_data()
    {
        QTest::addColumn<int>("status"); // 0: no answer
        QTest::addColumn<QString>("why");
        QTest::newRow("500") << 500 << "request_failed_refused";
        QTest::newRow("time-out") << 0 << "request_failed_timed_out";
    }
    void mentionListFailureAndRetry()
    {
        QFETCH(int, status);
        QFETCH(QString, why);
        const std::shared_ptr<ApiClient> server =
            f.fx->session().api().clientFor(CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")));
        // The first read is refused; the view's other reads are in before anything times out.
        f.peer->route("GET", "/members", Reply::json(status == 0 ? 500 : status, R"({"error":"down"})"));
        open();
        MessageInput *input = view->messageInput();
        QApplication::setActiveWindow(host.get());
        view->composer()->setFocus();
        if (status == 0) {
            // The time-out is met on a read of the members alone: a peer that never answers is
            // all the short time limit can meet, never the view's other reads.
            QTRY_VERIFY_WITH_TIMEOUT(input->mentionFailure(), 5000);
            server->setRequestTimeout(testsupport::scaled(std::chrono::milliseconds(150)));
            f.peer->route("GET", "/members", Reply::noAnswer());
            Q_EMIT input->mentionRetryRequested(); // as the list's retry row does, picked below
            QTRY_COMPARE_WITH_TIMEOUT(input->mentionFailure(), std::optional<QString>(i18n::tr(why)), 5000);
            server->setRequestTimeout(std::chrono::seconds(30));
        }
        QTRY_COMPARE_WITH_TIMEOUT(input->mentionFailure(), std::optional<QString>(i18n::tr(why)), 5000);

        QTest::keyClicks(view->composer(), QStringLiteral("@"));
        AutocompleteOverlay *list = input->mentionOverlay();
        QVERIFY(list->isVisible());
        QStringList titles;
        for (const OverlayRow &row : list->rows())
            titles << row.title;
        QCOMPARE(titles, (QStringList{"@everyone", i18n::tr("members_load_failed"), i18n::tr("retry")}));
        QCOMPARE(list->rows().at(1).subtitle, i18n::tr(why));

        f.peer->route("GET", "/members", Reply::json(200, R"({"members": [{"id": "m1", "user_id": "u1",
                                                         "nickname": "Anna"}]})"));
        QTest::keyClick(view->composer(), Qt::Key_Up); // from the first row round to the last
        QTest::keyClick(view->composer(), Qt::Key_Return);
        QCOMPARE(view->composer()->text(), QStringLiteral("@"));
        QTRY_VERIFY_WITH_TIMEOUT(!input->mentionFailure(), 5000);
        QVERIFY(list->isVisible());
        titles.clear();
        for (const OverlayRow &row : list->rows())
            titles << row.title;
        QCOMPARE(titles, (QStringList{"Anna", "@everyone"}));
    }

    // What was typed and not sent comes back in the next view of the channel.
    void draftSurvivesTheView()
    {
        open();
        view->composer()->setFocus();
        QTest::keyClicks(view->composer(), QStringLiteral("half a thought"));
        QVERIFY(f.timers().fire(ComposerDraft::kDebounce));
        host.reset();
        open();
        QCOMPARE(view->composer()->text(), QStringLiteral("half a thought"));
    }

    // The name is drawn in its colour inside the overlay's box and nowhere else, however long.
    void welcomeNameStaysInItsBox_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("short") << "Ann";
        QTest::newRow("forty characters") << "Maximiliana Josephine Featherstonehaugh-";
    }
    void welcomeNameStaysInItsBox()
    {
        QFETCH(QString, name);
        WelcomeNameOnImage widget(backdrop(), name, goldOverlay());
        widget.setAttribute(Qt::WA_DontShowOnScreen);
        widget.resize(300, 160);
        widget.show();
        const QImage shot = widget.grab().toImage();
        const QRectF box = welcome::boxRect(goldOverlay(), QSizeF(300, 160));
        bool inside = false;
        bool outside = false;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() < 0xC0 || c.green() < 0xA8) // not the gold of the letters
                    continue;
                (box.adjusted(-1, -1, 1, 1).contains(QPointF(x, y)) ? inside : outside) = true;
            }
        QVERIFY(inside);
        QVERIFY(!outside);
    }

    void screens()
    {
        auto gate = std::make_shared<testpeer::Gate>();
        f.peer->route("POST", "/uploads", Reply::json(200, R"({"url": "/files/a.pdf"})").heldBy(gate));
        const auto shot = [this](const QString &name, const std::function<void(ChatView *)> &stage,
                                 const std::function<bool(ChatView *)> &ready) {
            testsupport::saveScreens(
                name,
                [&] {
                    auto *v =
                        new ChatView(f.fx->session(), CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")),
                                     Channel::fromJson(Json{{"id", "c1"}, {"name", "general"}}));
                    v->resize(760, 420);
                    v->show();
                    (void)QTest::qWaitFor([&] { return !v->state().showSkeleton(); });
                    stage(v);
                    (void)QTest::qWaitFor([&] { return ready(v); });
                    QApplication::processEvents();
                    return v;
                },
                QSize(760, 420));
        };
        shot(
            QStringLiteral("chat-upload-progress"), [](ChatView *v) { v->attachments()->stage(pdf("notes.pdf")); },
            [](ChatView *v) { return v->attachments()->isUploading(); });
        f.peer->route("POST", "/uploads", Reply::json(413, R"({"error": "File too large"})"));
        shot(
            QStringLiteral("chat-upload-error"), [](ChatView *v) { v->attachments()->stage(pdf("huge.pdf")); },
            [](ChatView *v) { return v->attachments()->pending().isEmpty(); });
        testsupport::saveScreens(
            QStringLiteral("chat-welcome-name"),
            [] {
                auto *w = new WelcomeNameOnImage(backdrop(), QStringLiteral("Maximiliana Josephine Featherstonehaugh"),
                                                 goldOverlay());
                w->setFrameColor(QColor(255, 255, 255, 230));
                return w;
            },
            QSize(300, 160));
        gate->open();
    }
};

VEBRIN_TEST(TestChatCompose)
#include "chat_compose_test.moc"
