// The chat view's frame around the list: what takes the composer's place (lock, archived thread,
// missing permission, timeout), the new-messages banner with its jump and mark-read, the plain
// composer, the skeleton's shapes, and pictures of each in both palettes.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "chat_fixture.h"
#include "core/chat/channel_chat_state.h"
#include "core/chat/channel_chat_store.h"
#include "core/composer/text_pipeline.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/models/channel.h"
#include "core/services/messaging/read_state_service.h"
#include "features/chat/chat_banners.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "features/chat/empty_channel_view.h"
#include "features/chat/message_skeleton.h"
#include "features/composer/composer_field.h"
#include "features/composer/message_input.h"
#include "screens.h"
#include "test_registry.h"

using namespace chattest;
using namespace std::chrono_literals;

namespace {
enum class Opening { onScreen, builtHidden, windowShortened, rowBelowGrows };
}

class TestChatViewStates : public QObject
{
    Q_OBJECT

    Fixture f;
    std::unique_ptr<QWidget> host;
    ChatView *view = nullptr;

    ChatView *make(const Json &channel, QWidget *parent = nullptr)
    {
        auto *v = new ChatView(f.fx->session(), CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")),
                               Channel::fromJson(channel), std::nullopt, parent);
        return v;
    }

    void open(const Json &channel = Json{{"id", "c1"}, {"name", "general"}}, bool waitLoaded = true)
    {
        host = std::make_unique<QWidget>();
        host->resize(1100, 700);
        auto *layout = new QVBoxLayout(host.get());
        view = make(channel);
        layout->addWidget(view);
        host->show();
        if (waitLoaded)
            QTRY_VERIFY(!view->state().showSkeleton() && view->state().permissionsLoaded());
        QApplication::processEvents();
    }

    bool composerShown() const { return view->composer() && view->composer()->isVisibleTo(view); }

    // Once the first page is in: the skeleton's fade out and the rows' fade in run to their end.
    static bool loaded(ChatView *v)
    {
        if (v->state().showSkeleton())
            return false;
        for (QVariantAnimation *fade : {v->skeleton()->fadeAnimation(), v->list()->fadeAnimation()}) {
            if (fade->state() == QAbstractAnimation::Running)
                fade->setCurrentTime(fade->duration());
        }
        return true;
    }

    // Opens `build`'s view in both palettes once it is ready and keeps the pictures.
    void shoot(const QString &name, const std::function<QWidget *()> &build,
               const std::function<bool(QWidget *)> &ready)
    {
        testsupport::saveScreens(
            name,
            [&] {
                QWidget *w = build();
                w->resize(760, 560);
                w->show();
                (void)QTest::qWaitFor([&] { return ready(w); });
                QApplication::processEvents();
                return w;
            },
            QSize(760, 560));
    }

private Q_SLOTS:
    void cleanup()
    {
        host.reset();
        f.tearDown();
    }

    // Exactly one thing sits below the list.
    void bottomOfTheView_data()
    {
        QTest::addColumn<QByteArray>("channel");
        QTest::addColumn<int>("permissions");
        QTest::addColumn<QString>("line"); // the key of the line shown, or empty for the composer
        QTest::newRow("may send") << QByteArray(R"({"id":"c1","name":"general"})") << 3 << QString();
        QTest::newRow("view only") << QByteArray(R"({"id":"c1"})") << 1 << "no_send_permission";
        QTest::newRow("administrator") << QByteArray(R"({"id":"c1"})") << 0x40 << QString();
        QTest::newRow("archived thread, may send")
            << QByteArray(R"({"id":"c1","parent_channel_id":"c0","is_archived":true})") << 3 << "thread_archived";
    }
    void bottomOfTheView()
    {
        QFETCH(QByteArray, channel);
        QFETCH(int, permissions);
        QFETCH(QString, line);
        f.setUp(permissions, history(0, 5));
        open(*json::parse(channel));
        QCOMPARE(composerShown(), line.isEmpty());
        QCOMPARE(view->bottomLine()->isVisibleTo(view), !line.isEmpty());
        if (!line.isEmpty())
            QCOMPARE(view->bottomLine()->text(), i18n::tr(line));
    }

    // The composer's hint names the channel: "#" before a text channel's name, nothing before a
    // voice channel's (its side chat), the plain hint for a channel without a name; a narrow
    // window shows the short hint.
    void composerHintNamesTheChannel_data()
    {
        QTest::addColumn<QByteArray>("channel");
        QTest::addColumn<QString>("hint");
        QTest::newRow("text channel") << QByteArray(R"({"id":"c1","name":"general"})")
                                      << i18n::trArgs(QStringLiteral("message_channel_hint"),
                                                      {{QStringLiteral("channel"), QStringLiteral("general")}});
        QTest::newRow("voice channel") << QByteArray(R"({"id":"c1","name":"Lounge","type":"voice"})")
                                       << i18n::trArgs(QStringLiteral("message_voice_channel_hint"),
                                                       {{QStringLiteral("channel"), QStringLiteral("Lounge")}});
        QTest::newRow("no name") << QByteArray(R"({"id":"c1"})") << i18n::tr(QStringLiteral("type_message"));
    }
    void composerHintNamesTheChannel()
    {
        QFETCH(QByteArray, channel);
        QFETCH(QString, hint);
        f.setUp(3, history(0, 5));
        open(*json::parse(channel));
        QCOMPARE(view->composer()->placeholderText(), hint);
        // A narrow window has room for the short hint only.
        host->resize(560, 700);
        QTRY_COMPARE(view->composer()->placeholderText(), i18n::tr(QStringLiteral("type_message_short")));
    }

    // Without access the view is only the lock; nothing else is built.
    void lockedChannel()
    {
        f.setUp(3, history(0, 5));
        open(Json{{"id", "c1"}, {"has_access", false}}, false);
        auto *text = view->findChild<QLabel *>(QStringLiteral("chat-locked"));
        QVERIFY(text && text->isVisible());
        QCOMPARE(text->text(), i18n::tr(QStringLiteral("no_channel_access")));
        QVERIFY(!view->composer());
        QVERIFY(!view->list());
        shoot(
            QStringLiteral("chat-lock"),
            [this] {
                return make(Json{{"id", "c1"}, {"has_access", false}});
            },
            [](QWidget *) { return true; });
    }

    // A timeout frame for the user replaces the composer with the banner, which counts down each
    // second and gives the composer back when the time is up; one for someone else changes nothing.
    void timeoutBanner()
    {
        f.setUp(3, history(0, 5));
        open();
        view->state().onRawFrame(
            Json{{"type", "member_timed_out"}, {"user_id", "u9"}, {"until", isoAt(f.now + 65000)}});
        QVERIFY(!view->timeoutBanner());
        view->state().onRawFrame(
            Json{{"type", "member_timed_out"}, {"user_id", "me"}, {"until", isoAt(f.now + 65000)}, {"reason", "spam"}});
        QVERIFY(view->timeoutBanner());
        QVERIFY(!composerShown());
        QCOMPARE(
            view->timeoutBanner()->remainingText(),
            i18n::trArgs(QStringLiteral("timed_out_remaining"), {{QStringLiteral("time"), QStringLiteral("1:05")}}));
        f.now += 1000;
        QVERIFY(f.timers().fire(TimeoutBanner::kTick));
        QCOMPARE(
            view->timeoutBanner()->remainingText(),
            i18n::trArgs(QStringLiteral("timed_out_remaining"), {{QStringLiteral("time"), QStringLiteral("1:04")}}));
        QCOMPARE(view->state().send(QStringLiteral("blocked")), ChannelChatState::SendOutcome::locked);
        f.now += 64000;
        QVERIFY(f.timers().fire(TimeoutBanner::kTick));
        QApplication::processEvents();
        QVERIFY(!view->timeoutBanner());
        QVERIFY(composerShown());
    }

    // Reopening with unread messages shows the banner and the separator above the first unread
    // one and opens the list there; the banner jumps back there, and both go with "mark as read"
    // or once back at the newest.
    void unreadBanner_data()
    {
        QTest::addColumn<bool>("markRead");
        QTest::newRow("mark as read") << true;
        QTest::newRow("back at the newest") << false;
    }
    void unreadBanner()
    {
        QFETCH(bool, markRead);
        f.setUp(3, history(0, 40));
        f.setUnread(20);
        open();
        QVERIFY(view->banner()->isVisible());
        QCOMPARE(view->banner()->text().left(3), QStringLiteral("20 "));
        const QString firstUnread = QStringLiteral("m20");
        ChatListModel &model = *view->model();
        QCOMPARE(model.content(model.rowOfId(firstUnread)).separator, ChatRowContent::Separator::unread);
        QTRY_VERIFY(view->list()->visibleIds().contains(firstUnread));
        QCOMPARE(view->list()->rowRect(firstUnread).top(), 0.0);
        view->list()->reveal(QStringLiteral("m0"), false); // read further back
        QApplication::processEvents();
        QVERIFY(!view->list()->visibleIds().contains(firstUnread));
        QVERIFY(view->banner()->isVisible());
        QTest::mouseClick(view->banner(), Qt::LeftButton, {}, QPoint(40, view->banner()->height() / 2));
        view->list()->finishAnimation();
        QVERIFY(view->list()->visibleIds().contains(firstUnread));
        QCOMPARE(view->list()->rowRect(firstUnread).top(), 0.0);
        QVERIFY(view->banner()->isVisible()); // jumping does not mark read
        if (markRead) {
            QTest::mouseClick(view->banner()->markReadButton(), Qt::LeftButton);
        } else {
            view->list()->scrollToNewest(false);
        }
        QVERIFY(!view->banner()->isVisible());
        QCOMPARE(model.content(model.rowOfId(firstUnread)).separator, ChatRowContent::Separator::none);
    }

    // Unread messages in the middle of one person's run: the first one under "New" names its
    // author with the time again (what is copied of it too); the rest of the run does not, and
    // once marked read the run is one block again.
    void firstUnreadInARunNamesItsAuthor()
    {
        QList<Json> run;
        for (int i = 0; i < 6; ++i)
            run.append(message(QStringLiteral("m%1").arg(i), QStringLiteral("u2"), kBaseMs + qint64(i) * 60000));
        f.setUp(3, run);
        f.setUnread(2);
        open();
        ChatListModel &model = *view->model();
        const ChatRowContent &first = model.content(model.rowOfId(QStringLiteral("m4")));
        QCOMPARE(first.separator, ChatRowContent::Separator::unread);
        QVERIFY(first.header);
        QVERIFY(!first.time.isEmpty());
        QCOMPARE(view->list()->rowPainter().texts(first).author, first.author + QLatin1Char(' ') + first.time);
        QVERIFY(!model.content(model.rowOfId(QStringLiteral("m3"))).header);
        QVERIFY(!model.content(model.rowOfId(QStringLiteral("m5"))).header);
        {
            QVERIFY(loaded(view));
            QApplication::processEvents();
            testsupport::saveLive(QStringLiteral("chat-unread-in-a-run"), host.get());
        }
        QTest::mouseClick(view->banner()->markReadButton(), Qt::LeftButton);
        QTRY_VERIFY(!model.content(model.rowOfId(QStringLiteral("m4"))).header);
    }

    // However the view comes to show (built on screen, or built hidden and shown later, as the
    // home window does behind a transition) and whatever the window does after, the first unread
    // row stays at the top, whole, under the banner: never behind it.
    void unreadBannerLeavesTheFirstUnreadWhole_data()
    {
        QTest::addColumn<int>("opening");
        QTest::newRow("built on screen") << int(Opening::onScreen);
        QTest::newRow("built hidden, shown later") << int(Opening::builtHidden);
        QTest::newRow("window made shorter") << int(Opening::windowShortened);
        QTest::newRow("a row below it grows") << int(Opening::rowBelowGrows);
    }
    void unreadBannerLeavesTheFirstUnreadWhole()
    {
        QFETCH(int, opening);
        const bool builtHidden = opening == int(Opening::builtHidden);
        f.setUp(3, history(0, 40));
        f.setUnread(20);
        host = std::make_unique<QWidget>();
        host->resize(1100, 700);
        auto *layout = new QVBoxLayout(host.get());
        view = make(Json{{"id", "c1"}, {"name", "general"}});
        layout->addWidget(view);
        if (builtHidden) {
            view->hide();
            host->show();
            QTRY_VERIFY(!view->state().showSkeleton() && view->state().unreadSeparatorIndex() >= 0);
            QApplication::processEvents();
            view->show();
        } else {
            host->show();
        }
        const QString firstUnread = QStringLiteral("m20");
        QTRY_VERIFY(view->banner()->isVisible());
        QTRY_VERIFY(view->list()->visibleIds().contains(firstUnread));
        QApplication::processEvents();
        if (opening == int(Opening::windowShortened)) {
            const int before = view->list()->viewport()->height();
            host->resize(1100, 560);
            QTRY_VERIFY(view->list()->viewport()->height() < before);
        }
        if (opening == int(Opening::rowBelowGrows)) {
            // An edit makes a row on screen under the first unread one many lines taller.
            Json edited = history(22, 1).first();
            edited["content"] = QStringLiteral("a longer text\n").repeated(6).toStdString();
            edited["edited_at"] = isoAt(f.now).toStdString();
            const double before = view->list()->rowRect(QStringLiteral("m22")).height();
            view->state().onMessageUpdated(edited);
            QTRY_VERIFY(view->list()->rowRect(QStringLiteral("m22")).height() > before + 40);
        }
        const int bannerBottom = view->banner()->mapTo(host.get(), QPoint(0, view->banner()->height())).y();
        const QRectF row = view->list()->rowRect(firstUnread);
        const int rowTop = view->list()->viewport()->mapTo(host.get(), row.topLeft().toPoint()).y();
        QVERIFY2(rowTop >= bannerBottom,
                 qPrintable(QStringLiteral("row at %1, banner ends at %2").arg(rowTop).arg(bannerBottom)));
        if (opening == int(Opening::windowShortened)) {
            QVERIFY(loaded(view));
            QApplication::processEvents();
            testsupport::saveLive(QStringLiteral("chat-unread-banner-shortened"), host.get());
        }
        QVERIFY2(row.top() == 0.0,
                 qPrintable(QStringLiteral("row top %1 vp %2").arg(row.top()).arg(view->list()->viewport()->height())));
    }

    // More unread messages than the first page holds: older pages are read until the first
    // unread one is there, the banner tells its time, and the list opens at it.
    void unreadBeyondTheFirstPage()
    {
        f.setUp(3, {});
        const int total = 250;
        const int unread = 151;
        f.peer->routeHandler("GET", "/channels/c1/messages", [total](const testpeer::Request &r) {
            const QString cursor = QUrlQuery(r.query).queryItemValue(QStringLiteral("cursor"), QUrl::FullyDecoded);
            const qint64 before = cursor.isEmpty()
                                      ? std::numeric_limits<qint64>::max()
                                      : QDateTime::fromString(cursor, Qt::ISODateWithMs).toMSecsSinceEpoch();
            QList<Json> older;
            for (const Json &m : history(0, total))
                if (QDateTime::fromString(*json::text(m["created_at"]), Qt::ISODateWithMs).toMSecsSinceEpoch() < before)
                    older.append(m);
            const bool more = older.size() > 100;
            return testpeer::Reply::json(200, messagePage(older.mid(std::max<qsizetype>(0, older.size() - 100)), more));
        });
        f.setUnread(unread);
        open();
        const QString firstUnread = QStringLiteral("m%1").arg(total - unread);
        QTRY_VERIFY(view->state().indexOf(firstUnread) >= 0);
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(kBaseMs + qint64(total - unread) * 60000).toLocalTime();
        QTRY_VERIFY(view->banner()->isVisible());
        QVERIFY2(view->banner()->text().contains(QLocale::c().toString(at, QStringLiteral("HH:mm"))),
                 qPrintable(view->banner()->text()));
        QVERIFY(view->banner()->text().startsWith(QStringLiteral("151 ")));
        ChatListModel &model = *view->model();
        QCOMPARE(model.content(model.rowOfId(firstUnread)).separator, ChatRowContent::Separator::unread);
        QTRY_VERIFY2(
            view->list()->visibleIds().contains(firstUnread),
            qPrintable(view->list()->visibleIds().join(",") + QString::number(view->state().messages().size())));
        QCOMPARE(view->list()->rowRect(firstUnread).top(), 0.0);
    }

    // Enter sends (the message shows at once, pending), Shift+Enter breaks the line, and a text
    // over 4000 code points stays in the composer with a notice instead of going out.
    void composerTyping()
    {
        f.setUp(3, history(0, 3));
        open();
        ComposerField *composer = view->composer();
        composer->setFocus();
        QTest::keyClicks(composer, QStringLiteral("hello"));
        QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(composer, QStringLiteral("world"));
        QTest::keyClick(composer, Qt::Key_Return);
        QCOMPARE(composer->text(), QString());
        const ChatMessage &sent = view->state().messages().last();
        QCOMPARE(sent.content(), QStringLiteral("hello\nworld"));
        QVERIFY(sent.isPending() || view->state().messages().size() == 4);
        QVERIFY(view->list()->visibleIds().contains(sent.id()));
        const QString tooLong = QStringLiteral("😀").repeated(composer::kMaxMessageLength + 1);
        composer->setText(tooLong);
        QTest::keyClick(composer, Qt::Key_Return);
        QCOMPARE(composer->text(), tooLong);
        QCOMPARE(view->state().messages().last().content(), QStringLiteral("hello\nworld"));
        QVERIFY(view->messageInput()->notice()->isVisibleTo(view));
    }

    // The skeleton's shapes follow the list area's size.
    void skeletonShapes_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("groups");
        QTest::newRow("300 px") << 300.0 << 2;
        QTest::newRow("900 px") << 900.0 << 5;
        QTest::newRow("5000 px") << 5000.0 << 20;
        QTest::newRow("100 px") << 100.0 << 2;
    }
    void skeletonShapes()
    {
        QFETCH(double, height);
        QFETCH(int, groups);
        QCOMPARE(message_skeleton::groupCount(height), groups);
        QCOMPARE(message_skeleton::messagesInGroup(0), 1);
        QCOMPARE(message_skeleton::messagesInGroup(4), 2);
        const auto bars = message_skeleton::barWidths(400);
        QCOMPARE(bars.name, 140.0);
        QCOMPARE(bars.firstLine, 368.0);
        QCOMPARE(bars.secondLine, 257.6);
        QCOMPARE(message_skeleton::barWidths(20).firstLine, 0.0);
    }

    // Pictures: banner and separators, skeleton, empty placeholder, timeout.
    void screens()
    {
        f.setUp(3, history(0, 30));
        // A channel of its own for each palette: opening one marks it read.
        int pass = 0;
        for (const char *id : {"c4", "c5"}) {
            f.peer->route("GET", QStringLiteral("/channels/%1/my-permissions").arg(QLatin1String(id)),
                          testpeer::Reply::json(200, R"({"permissions": 3})"));
            f.peer->route("GET", QStringLiteral("/channels/%1/messages").arg(QLatin1String(id)),
                          testpeer::Reply::json(200, messagePage(history(0, 30), false)));
            f.setUnread(6, QLatin1String(id));
        }
        shoot(
            QStringLiteral("chat-banner-separators"),
            [this, &pass] {
                return make(Json{{"id", pass++ ? "c5" : "c4"}, {"name", "general"}});
            },
            [](QWidget *w) {
                auto *v = static_cast<ChatView *>(w);
                if (!loaded(v))
                    return false;
                v->list()->showAtTop(QStringLiteral("m22"), false);
                return true;
            });

        auto gate = std::make_shared<testpeer::Gate>();
        f.peer->route("GET", "/channels/c2/my-permissions", testpeer::Reply::json(200, R"({"permissions": 3})"));
        f.peer->route("GET", "/channels/c2/messages", testpeer::Reply::json(200, messagePage({}, false)).heldBy(gate));
        shoot(
            QStringLiteral("chat-skeleton"),
            [this] {
                f.fx->session().chatStore().clearCached(QStringLiteral("c2"));
                return make(Json{{"id", "c2"}, {"name", "loading"}});
            },
            [](QWidget *w) {
                auto *v = static_cast<ChatView *>(w);
                v->skeleton()->setPhase(0.3);
                return v->skeleton()->isVisible();
            });
        gate->open();

        f.peer->route("GET", "/channels/c3/my-permissions", testpeer::Reply::json(200, R"({"permissions": 3})"));
        f.peer->route("GET", "/channels/c3/messages", testpeer::Reply::json(200, messagePage({}, false)));
        shoot(
            QStringLiteral("chat-placeholder"),
            [this] {
                f.fx->session().chatStore().clearCached(QStringLiteral("c3"));
                return make(Json{{"id", "c3"}, {"name", "empty-room"}});
            },
            [](QWidget *w) {
                auto *v = static_cast<ChatView *>(w);
                return loaded(v) && v->placeholder()->isVisible();
            });

        shoot(
            QStringLiteral("chat-timeout"),
            [this] {
                ChatView *v = make(Json{{"id", "c1"}, {"name", "general"}});
                v->state().onRawFrame(Json{{"type", "member_timed_out"},
                                           {"user_id", "me"},
                                           {"until", isoAt(f.now + 3725000)},
                                           {"reason", "spam"}});
                return v;
            },
            [](QWidget *w) { return loaded(static_cast<ChatView *>(w)); });
    }
};

VEBRIN_TEST(TestChatViewStates)
#include "chat_view_states_test.moc"
