// The marks of the members in a voice channel offscreen: each mark's tooltip, and a share's mark
// that watches (in the call) or joins and watches (elsewhere), or is only a mark.
#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QtTest>

#include "../core/channel_list/channel_list_fixture.h"
#include "core/l10n/translations.h"
#include "features/channel_list/channel_list_view.h"
#include "screens.h"
#include "test_registry.h"

using testpeer::Reply;

class TestVoiceMemberMarks : public QObject, public testsupport::ChannelListFixture
{
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    QPointer<ChannelListView> view;
    QStringList hooked;

    // The list with v1's members as the server lists them; `inCall`: the user is in v1.
    // `allMembers`: every one of them is a member of the server (else only "me" and "bea" are).
    void open(const Json &members, bool inCall, bool shareHooks = true, bool allMembers = false,
              const QHash<QString, channel_rows::LiveMember> &live = {})
    {
        QVERIFY(startList());
        hooked.clear();
        if (allMembers) {
            Json all = Json::array();
            for (const Json &m : members) {
                Json member{{"user_id", m["user_id"]}, {"roles", Json::array()}};
                if (m.contains("worn_hat_id")) // a hat a role of theirs gives
                    member["roles"] = Json::array(
                        {Json{{"id", "hat"}, {"name", "Hat"}, {"position", 1}, {"hat_id", m["worn_hat_id"]}}});
                all.push_back(member);
            }
            peer->route("GET", QStringLiteral("/members"),
                        Reply::json(200, QByteArray::fromStdString(Json{{"members", all}}.dump())));
        }
        peer->route("GET", QStringLiteral("/voice/presence"),
                    Reply::json(200, QByteArray::fromStdString(Json{{"channels", {{"v1", members}}}}.dump())));
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        view = new ChannelListView(fx->session(), *list, window.get());
        view->resize(320, 700);
        ChannelListHooks hooks;
        if (shareHooks) {
            hooks.watchShare = [this](const QString &user) { hooked << QStringLiteral("watch:") + user; };
            hooks.joinAndWatch = [this](const Channel &c, const QString &user) {
                hooked << QStringLiteral("join:") + c.id() + QLatin1Char(':') + user;
            };
        }
        view->setHooks(hooks);
        window->show();
        ChannelListParams params = paramsFor(QStringLiteral("s1"));
        if (inCall)
            params.connectedVoiceChannelId = QStringLiteral("v1");
        params.liveVoiceMembers = live;
        startOn(QStringLiteral("s1"), params);
        const QString first =
            QStringLiteral("voice-member-v1-") + QString::fromStdString(members[0].value("user_id", ""));
        QTRY_VERIFY(view->rowRect(first));
    }
    QWidget *viewport() const { return view->rowsView()->viewport(); }
    QString tipAt(const QPoint &at) const
    {
        QHelpEvent help(QEvent::ToolTip, at, viewport()->mapToGlobal(at));
        QApplication::sendEvent(viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

private Q_SLOTS:
    void cleanup()
    {
        window.reset();
        if (list)
            stopList();
    }

    // Every mark says what it means; the share's mark alone takes a tap, where the host can open it.
    void tooltipsAndTheShareTap_data()
    {
        QTest::addColumn<Json>("member");
        QTest::addColumn<bool>("inCall");
        QTest::addColumn<bool>("shareHooks");
        QTest::addColumn<QStringList>("tips"); // translation keys, in the order the marks follow the name
        QTest::addColumn<QString>("tapped");   // what a tap on the last mark asked of the host
        const auto bea = [](Json flags) {
            flags["user_id"] = "bea";
            flags["username"] = "Bea";
            return flags;
        };
        QTest::newRow("own mute, deafened elsewhere")
            << Json::array({bea({{"mic_enabled", false}, {"deafened", true}})}) << false << true
            << QStringList{"deafen"} << "";
        QTest::newRow("muted by a moderator") << Json::array({bea({{"mic_enabled", false}, {"server_muted", true}})})
                                              << false << true << QStringList{"voice_server_muted_tooltip"} << "";
        QTest::newRow("sharing in another channel")
            << Json::array({bea({{"mic_enabled", false}, {"camera_enabled", true}, {"screen_sharing", true}})}) << false
            << true << QStringList{"mute", "camera_on", "join_to_watch"} << "join:v1:bea";
        QTest::newRow("sharing, a host that cannot open shares")
            << Json::array({bea({{"screen_sharing", true}})}) << false << false << QStringList{"sharing_screen"} << "";
        QTest::newRow("sharing in the call") << Json::array({bea({{"screen_sharing", true}})}) << true << true
                                             << QStringList{"watch_stream"} << "watch:bea";
        QTest::newRow("the own stale row elsewhere")
            << Json::array({Json{{"user_id", "me"}, {"username", "Bee"}, {"screen_sharing", true}}}) << false << true
            << QStringList{"sharing_screen"} << "";
    }
    void tooltipsAndTheShareTap()
    {
        QFETCH(Json, member);
        QFETCH(bool, inCall);
        QFETCH(bool, shareHooks);
        QFETCH(QStringList, tips);
        QFETCH(QString, tapped);
        open(member, inCall, shareHooks);
        const QString id = QStringLiteral("voice-member-v1-") + QString::fromStdString(member[0]["user_id"]);
        const QList<QRect> marks = view->markRects(id);
        QCOMPARE(marks.size(), tips.size());
        const QRect row = view->rowRect(id).value();
        QStringList shown;
        for (const QRect &mark : marks) {
            QVERIFY(row.contains(mark));
            shown << tipAt(mark.center());
        }
        QStringList expected;
        for (const QString &key : tips)
            expected << i18n::tr(key);
        QCOMPARE(shown, expected);
        // Marks follow the name towards the row's end.
        for (qsizetype i = 1; i < marks.size(); ++i)
            QVERIFY(marks[i].left() > marks[i - 1].right());
        // The name's part of the row is the row itself (its menu), not a mark.
        const int index = view->rowsView()->indexAt(row.center()).row();
        QCOMPARE(view->zoneAt(index, QPoint(row.left() + ChannelListView::kMemberIndent + 30, row.center().y())),
                 ChannelListView::Zone::row);

        // The pointing hand over a mark that takes a tap only.
        QTest::mouseMove(viewport(), marks.last().center());
        QCOMPARE(viewport()->cursor().shape(), tapped.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        QEvent leave(QEvent::Leave); // the pointer leaves the list from the mark
        QApplication::sendEvent(view->rowsView(), &leave);
        QCOMPARE(viewport()->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseMove(viewport(), marks.last().center());
        QTest::mouseMove(viewport(), QPoint(row.left() + ChannelListView::kMemberIndent + 30, row.center().y()));
        QCOMPARE(viewport()->cursor().shape(), Qt::ArrowCursor);

        QTest::mouseClick(viewport(), Qt::LeftButton, {}, marks.last().center());
        QCOMPARE(hooked.join(QLatin1Char(',')), tapped);
    }

    // A member of the call the user turned down wears the badge, its percentage in the tooltip;
    // the user's own row in the call says it is theirs.
    void aTurnedDownMemberShowsTheBadge()
    {
        QHash<QString, channel_rows::LiveMember> live;
        live[QStringLiteral("bea")].volume = 0.1;
        live[QStringLiteral("me")].volume = 0.1;
        open(Json::array({Json{{"user_id", "bea"}, {"username", "Bea"}, {"camera_enabled", true}},
                          Json{{"user_id", "me"}, {"username", "Bee"}}}),
             true, true, false, live);
        const QList<QRect> marks = view->markRects(QStringLiteral("voice-member-v1-bea"));
        QCOMPARE(marks.size(), 2);
        QVERIFY(marks[0].width() > marks[1].width()); // the badge holds its percentage
        QCOMPARE(tipAt(marks[0].center()),
                 i18n::trArgs(QStringLiteral("user_volume_badge_tooltip"), {{QStringLiteral("percent"), "10"}}));
        QCOMPARE(tipAt(marks[1].center()), i18n::tr(QStringLiteral("camera_on")));
        QVERIFY(view->markRects(QStringLiteral("voice-member-v1-me")).isEmpty());
    }

    void pictures()
    {
        const Json members = Json::array(
            {Json{{"user_id", "me"}, {"username", "Bee (stale)"}, {"screen_sharing", true}},
             Json{{"user_id", "bea"}, {"username", "Bea"}, {"mic_enabled", false}},
             Json{{"user_id", "cal"}, {"username", "Cal"}, {"mic_enabled", false}, {"server_muted", true}},
             Json{{"user_id", "dee"}, {"username", "Dee"}, {"deafened", true}},
             Json{{"user_id", "eve"}, {"username", "Eve"}, {"deafened", true}, {"server_deafened", true}},
             Json{{"user_id", "fay"}, {"username", "Fay"}, {"camera_enabled", true}, {"screen_sharing", true}}});
        open(members, false, true, true);
        QTRY_VERIFY(view->rowRect(QStringLiteral("voice-member-v1-fay")));
        const testsupport::ThemedShots shots = testsupport::saveScreens(
            QStringLiteral("channel-list-voice-marks"),
            [this] {
                auto *shown = new ChannelListView(fx->session(), *list);
                shown->setServerName(QStringLiteral("Garden club"));
                return shown;
            },
            QSize(300, 360));
        QVERIFY(shots.dark != shots.light);
    }

    // The call the user is in: a member playing a sound, one speaking in a hat, one of a clan
    // turned down, and the user's own row.
    void livePictures()
    {
        QHash<QString, channel_rows::LiveMember> live;
        live[QStringLiteral("bea")].playingSound = true;
        live[QStringLiteral("cal")].speaking = true;
        live[QStringLiteral("dee")].volume = 0.05;
        open(Json::array({Json{{"user_id", "bea"}, {"username", "Bea"}},
                          Json{{"user_id", "cal"}, {"username", "Cal"}, {"worn_hat_id", "fedora"}},
                          Json{{"user_id", "dee"}, {"username", "Dee"}}, Json{{"user_id", "me"}, {"username", "Bee"}}}),
             true, true, true, live);
        QTRY_VERIFY(view->rowRect(QStringLiteral("voice-member-v1-me")));
        fx->session().cosmetics().rememberClan(QStringLiteral("dee"), Json{{"clan_tag", "STM"}});
        const testsupport::ThemedShots shots = testsupport::saveScreens(
            QStringLiteral("channel-list-voice-live"),
            [this] {
                auto *shown = new ChannelListView(fx->session(), *list);
                shown->setServerName(QStringLiteral("Garden club"));
                return shown;
            },
            QSize(300, 300));
        QVERIFY(shots.dark != shots.light);
    }
};

VEBRIN_TEST(TestVoiceMemberMarks)
#include "voice_member_marks_test.moc"
