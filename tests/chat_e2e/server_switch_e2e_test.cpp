// What the user does in a channel stays with that channel's server when they switch to another
// server before it is done, through the program's real windows against the local service, signed
// in as Ada with two communities of her own. The service holds the answers: queued sends, a failed
// send retried from its row, an edit, a reaction and a pin all reach the first community after the
// second was opened, in the order they were made, and nothing reaches the second.
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/home/open_community.h"
#include "features/bubbles/bubble_editor.h"
#include "features/bubbles/bubble_list.h"
#include "features/bubbles/bubble_row_painter.h"
#include "features/bubbles/bubble_view.h"
#include "features/bubbles/reaction_popup.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/composer/composer_field.h"
#include "home/channel_driver.h"
#include "localsvc/second_client.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::click;

using namespace svctest;

class TestChatServerSwitch : public QObject, private testsupport::ChannelDriver
{
    Q_OBJECT

    Account ada;
    QString firstId, firstUrl, firstChannel, secondId, secondUrl, secondChannel;
    // The writes of messages the service handled (method, path and "content"), in the order it
    // handled them; read marks and the like are left out.
    struct Write
    {
        QByteArray method;
        QString path;
        QString content;
    };
    std::shared_ptr<QList<Write>> writes = std::make_shared<QList<Write>>();

    static QString pathOf(const QString &url) { return QUrl(url).path(); }
    QList<Write> writesUnder(const QString &apiUrl) const
    {
        QList<Write> out;
        for (const Write &w : std::as_const(*writes))
            if (w.path.startsWith(pathOf(apiUrl) + QLatin1Char('/')))
                out.append(w);
        return out;
    }
    QStringList postedTo(const QString &apiUrl, const QString &channelId) const
    {
        QStringList contents;
        for (const Write &w : writesUnder(apiUrl))
            if (w.method == "POST" && w.path == pathOf(apiUrl) + "/channels/" + channelId + "/messages")
                contents.append(w.content);
        return contents;
    }
    // The channel's messages as the service lists them (oldest first), with the page's reactions.
    Json page(const QString &apiUrl, const QString &channelId) const
    {
        return request("GET", apiUrl + QStringLiteral("/channels/") + channelId + QStringLiteral("/messages"),
                       std::nullopt, ada.access)
            .body;
    }
    QStringList contentsOf(const QString &apiUrl, const QString &channelId) const
    {
        QStringList out;
        for (const Json &m : page(apiUrl, channelId).value("messages", Json::array()))
            out.append(json::text(m.value("content", Json())).value_or(QString()));
        return out;
    }

    // Ada's two communities with a channel each, the first one's channel open in her window.
    void openFirst(const QStringList &before = {})
    {
        ada = fx->signUp(QStringLiteral("ada"));
        std::tie(firstId, firstUrl) = makeCommunity(ada, QStringLiteral("First Room"));
        std::tie(secondId, secondUrl) = makeCommunity(ada, QStringLiteral("Second Room"));
        firstChannel = makeChannel(firstUrl, ada, QStringLiteral("first-talk"));
        secondChannel = makeChannel(secondUrl, ada, QStringLiteral("second-talk"));
        for (const QString &content : before)
            request("POST", firstUrl + QStringLiteral("/channels/") + firstChannel + QStringLiteral("/messages"),
                    Json{{"content", content}}, ada.access);
        fx->service->setRequestObserver([writes = writes](const localsvc::HttpRequest &req,
                                                          const localsvc::HttpResponse &) {
            if (req.method == "GET" || !req.path.contains("/messages"))
                return;
            const Json body = json::parse(req.body).value_or(Json());
            writes->append({req.method, QString::fromUtf8(QByteArray::fromPercentEncoding(req.path)),
                            json::text(body.is_object() ? body.value("content", Json()) : Json()).value_or(QString())});
        });
        QVERIFY(signIn(ada));
        QVERIFY(openChannel(firstId, firstChannel));
        QVERIFY(spinUntil([&] { return chat()->state().messages().size() == before.size(); }, kPatienceMs));
    }
    // The service holds every write of a message (a send, an edit, a reaction, a pin).
    void holdMessageWrites()
    {
        fx->service->holdRequests([](const localsvc::HttpRequest &req) {
            return req.method != "GET" && (req.path.endsWith("/messages") || req.path.contains("/messages/"));
        });
    }
    // The second community opened from the rail: the home window has it selected.
    [[nodiscard]] bool switchToSecond()
    {
        return testsupport::clickTile(home(), secondId) && spinUntil([&] {
                   const auto &selected = home()->controller().state().selectedServer;
                   return selected && selected->id() == secondId &&
                          CommunityTarget::atUrl(home::openCommunityUrl(fx->session.session().api())).baseUrl ==
                              CommunityTarget::atUrl(secondUrl).baseUrl;
               });
    }
    void write(const QString &text)
    {
        ComposerField *composer = chat()->composer();
        composer->setFocus();
        QTest::keyClicks(composer, text);
        QTest::keyClick(composer, Qt::Key_Return);
    }
    QString shownIdOf(const QString &content) const
    {
        for (const ChatMessage &m : chat()->state().messages())
            if (m.content() == content)
                return m.id();
        return {};
    }
    bubbles::BubbleList *bubbles() const { return chat()->list()->findChild<bubbles::BubbleList *>(); }
    // The action bar of the row of `id`, shown by hovering its text.
    bubbles::BubbleActionBar *barOf(const QString &id)
    {
        ChatListView *list = chat()->list();
        list->reveal(id, false);
        ChatListModel &model = *chat()->model();
        const QRectF row = list->rowRect(id);
        const auto placed = bubbles()->painter().place(model.content(model.rowOfId(id)), int(row.width()));
        for (const bubbles::Piece &p : placed.layout->pieces)
            if (p.kind == bubbles::PieceKind::text) {
                const QPoint at = (row.topLeft() + QPointF(0, placed.top) + p.rect.center()).toPoint();
                QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                                 Qt::NoModifier);
                QApplication::sendEvent(list->viewport(), &move);
                break;
            }
        return bubbles()->actionBar();
    }
    // A click on the retry link of the failed row `id`, found through the row painter's hit test.
    [[nodiscard]] bool clickRetry(const QString &id)
    {
        ChatListView *list = chat()->list();
        list->reveal(id, false);
        ChatListModel &model = *chat()->model();
        const QRectF row = list->rowRect(id);
        const ChatRowContent content = model.content(model.rowOfId(id));
        const int width = list->viewport()->width();
        for (int y = int(row.top()) + 1; y < int(row.bottom()); y += 2)
            for (int x = 1; x < width; x += 3)
                if (bubbles()->painter().hitTest(content, width, QPointF(x, y - row.top()), false).kind ==
                    ChatRowHit::Kind::retry) {
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(x, y));
                    return true;
                }
        return false;
    }

private Q_SLOTS:
    void init()
    {
        writes->clear();
        QVERIFY(startService());
    }
    void cleanup()
    {
        if (fx && fx->service)
            fx->service->setRequestObserver({});
        stopService();
    }

    // Three messages written one after another while the first one's answer is held: the queue
    // posts the other two after the switch, each to the server it was written for.
    void queuedSendsReachTheirServer()
    {
        openFirst();
        holdMessageWrites();
        write(QStringLiteral("one"));
        write(QStringLiteral("two"));
        write(QStringLiteral("three"));
        QVERIFY(spinUntil([&] { return fx->service->heldRequests() == 1; }));
        QCOMPARE(chat()->state().messages().size(), 3);
        QVERIFY(switchToSecond());

        fx->service->releaseHeld();
        const QStringList sent{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
        QVERIFY2(spinUntil([&] { return postedTo(firstUrl, firstChannel) == sent; }, kPatienceMs),
                 qPrintable(postedTo(firstUrl, firstChannel).join(QLatin1Char(','))));
        QCOMPARE(contentsOf(firstUrl, firstChannel), sent);
        QVERIFY(writesUnder(secondUrl).isEmpty());
        QVERIFY(contentsOf(secondUrl, secondChannel).isEmpty());
    }

    // A send the server gave up on, retried from its row behind a send that is held, goes out
    // after the switch, to the first server, after the one it waited behind.
    void retriedSendReachesItsServer()
    {
        openFirst();
        holdMessageWrites();
        write(QStringLiteral("lost once"));
        QVERIFY(spinUntil([&] { return fx->service->heldRequests() == 1; }));
        fx->service->failHeld(503);
        const QString lost = shownIdOf(QStringLiteral("lost once"));
        QVERIFY(!lost.isEmpty());
        QVERIFY(spinUntil([&] { return chat()->state().canRetry(lost); }, kPatienceMs));

        holdMessageWrites();
        write(QStringLiteral("ahead"));
        QVERIFY(spinUntil([&] { return fx->service->heldRequests() == 1; }));
        QApplication::processEvents();
        QVERIFY(clickRetry(lost));
        QVERIFY(spinUntil([&] { return !chat()->state().canRetry(lost); }));
        QVERIFY(switchToSecond());

        fx->service->releaseHeld();
        const QStringList sent{QStringLiteral("ahead"), QStringLiteral("lost once")};
        QVERIFY2(spinUntil([&] { return contentsOf(firstUrl, firstChannel) == sent; }, kPatienceMs),
                 qPrintable(contentsOf(firstUrl, firstChannel).join(QLatin1Char(','))));
        QCOMPARE(postedTo(firstUrl, firstChannel), sent);
        QVERIFY(writesUnder(secondUrl).isEmpty());
        QVERIFY(contentsOf(secondUrl, secondChannel).isEmpty());
    }

    // An edit, a reaction and a pin made just before the switch, all held, change the first
    // server's message.
    void editReactionAndPinReachTheirServer()
    {
        openFirst({QStringLiteral("tea at four")});
        const QString id = chat()->state().messages().first().id();
        QVERIFY(spinUntil([&] { return bubbles() && barOf(id) != nullptr; }, kPatienceMs));
        QVERIFY(spinUntil([&] { return chat()->state().canManageMessages(); }, kPatienceMs));
        holdMessageWrites();

        bubbles::BubbleActionBar *bar = barOf(id);
        QVERIFY(bar && bar->button(bubbles::Action::react));
        click(bar->button(bubbles::Action::react));
        ReactionPopup *menu = nullptr;
        QVERIFY(spinUntil([&] {
            return (menu = chat()->list()->viewport()->findChild<ReactionPopup *>("reaction-menu")) != nullptr;
        }));
        menu->findChild<QToolButton *>(QStringLiteral("reaction-0"))->click();

        bar = barOf(id);
        QVERIFY(bar && bar->button(bubbles::Action::pin));
        click(bar->button(bubbles::Action::pin));

        bar = barOf(id);
        QVERIFY(bar && bar->button(bubbles::Action::edit));
        click(bar->button(bubbles::Action::edit));
        bubbles::BubbleEditor *editor = bubbles()->editor();
        QVERIFY(editor);
        editor->field()->setPlainText(QStringLiteral("tea at five"));
        click(editor->saveButton());
        QVERIFY(spinUntil([&] { return fx->service->heldRequests() == 3; }));
        QVERIFY(switchToSecond());

        fx->service->releaseHeld();
        QVERIFY(spinUntil([&] { return writesUnder(firstUrl).size() == 3; }, kPatienceMs));
        const Json listed = page(firstUrl, firstChannel);
        const Json &message = listed["messages"][0];
        QCOMPARE(json::text(message.value("content", Json())).value_or(QString()), QStringLiteral("tea at five"));
        QCOMPARE(listed["reactions"].value(id.toStdString(), Json::array()).size(), std::size_t(1));
        const Json pins =
            request("GET", firstUrl + QStringLiteral("/channels/") + firstChannel + QStringLiteral("/pinned"),
                    std::nullopt, ada.access)
                .body;
        QCOMPARE(pins.value("messages", Json::array()).size(), std::size_t(1));
        QVERIFY(writesUnder(secondUrl).isEmpty());
    }
};

VEBRIN_TEST(TestChatServerSwitch)
#include "server_switch_e2e_test.moc"
