// The voice room's views end to end: the owner in the program's windows, the member on the chat
// driver's voice engine in its own process, over the real media server. The member's 200 Hz tone
// drives its wave at the owner (the level taps read the member's real track) and its row's glow
// (the media server's talking events); the member's mute flattens the wave. Swings ride the room's
// data topic both ways: the owner's double click reaches the member as its packet, the member's
// swings play on the owner's chart, limited to a burst of eight, and an over-long packet plays
// nothing. What the member puts on mid-call (a hat, a weapon, a banner) shows on its row.
#include <QtTest>

#include "channel_list_probe.h"
#include "core/channel_list/channel_list_state.h"
#include "core/dm/dm_sidebar_rows.h"
#include "core/dm/dm_sidebar_state.h"
#include "core/home/rail_tile_model.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/voice/voice_engine.h"
#include "core/voice_view/bubble_chart.h"
#include "core/voice_view/bubble_packet.h"
#include "features/channel_list/channel_list_pane.h"
#include "features/channel_list/voice_panel.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_view.h"
#include "features/dm/dm_sidebar.h"
#include "features/home/centre_switcher.h"
#include "features/home/home_screen.h"
#include "features/home/server_rail.h"
#include "features/voice/voice_bubble_chart.h"
#include "features/voice/voice_channel_content.h"
#include "features/voice/voice_list_body.h"
#include "features/voice/voice_member_list.h"
#include "features/voice/voice_wave_view.h"
#include "screens.h"
#include "test_registry.h"
#include "voice_e2e_fixture.h"

using voice_view::VoiceViewMode;
using voicee2e::VoiceRoomFixture;

namespace {

// The pitch the level taps give a 200 Hz voice.
constexpr double k200HzPitch = 0.569;

QString swingAt(const QString &target, qsizetype padTo = 0)
{
    QString packet = QStringLiteral(R"({"t":"s","to":"%1","combo":1)").arg(target);
    // Spaces before the closing brace keep it a well-formed packet of the length asked for.
    while (packet.size() < padTo - 1)
        packet += u' ';
    return packet + u'}';
}

} // namespace

class TestVoiceViewEndToEnd : public VoiceRoomFixture
{
    Q_OBJECT

    VoiceChannelContent *memberArea() const { return find<VoiceChannelContent>(QStringLiteral("voice-member-area")); }
    // The member area of the owner's room switched to `mode`; its body.
    template <typename View> View *showMode(VoiceViewMode mode)
    {
        VoiceChannelContent *area = memberArea();
        if (!area)
            return nullptr;
        area->setMode(mode);
        return qobject_cast<View *>(area->body());
    }
    // The owner's chart once both bubbles are placed apart (a hit test on each finds it).
    VoiceBubbleChart *chartOfBoth()
    {
        auto *chart = showMode<VoiceBubbleChart>(VoiceViewMode::bubbles);
        const auto placed = [&](const QString &id) {
            const auto at = chart->chart().positionOf(id);
            return at && chart->bubbleAt(*chart->bubbleCenter(id)) == std::optional(id);
        };
        return chart && svctest::spinUntil([&] { return placed(bobId) && placed(adaId); }, 5000) ? chart : nullptr;
    }
    // The member and the owner in "Voice", the member's tone then switched to `hz` (the test
    // devices list no such tone, so it is not the microphone a join opens); empty, or why not.
    QString inVoiceAt(int hz)
    {
        if (const QString failed = bothInVoice(); !failed.isEmpty())
            return failed;
        const auto toned = ask(Json{{"cmd", "voice_tone"}, {"hz", hz}}, "voice_tone");
        if (!toned || !toned->value("ok", false))
            return QStringLiteral("the member's tone did not change");
        memberHz = hz;
        if (!ownerHearsMember(10000))
            return whole(QStringLiteral("the owner does not hear the member's new tone: ") + why());
        return QString();
    }
    // The sidebar's row of `identity` under the voice channel; none while it has none.
    std::optional<channel_rows::Row> sidebarRow(const QString &identity) const
    {
        const ChannelListView *list = testsupport::channelListIn(home());
        if (!list)
            return std::nullopt;
        for (const channel_rows::Row &row : list->model().rows().rows)
            if (row.kind == channel_rows::RowKind::voiceMember && row.parentId == voiceId && row.id == identity)
                return row;
        return std::nullopt;
    }
    bool sidebarMarksSpeaking(const QString &identity) const
    {
        const std::optional<channel_rows::Row> row = sidebarRow(identity);
        return row && row->speaking;
    }
    // The window in the dark palette once the sidebar and the room are drawn again after the
    // switch, then in the light one as the switch leaves it (the centre's fade run to its end).
    void saveWindow(const QString &name)
    {
        const auto save = [&](const char *suffix) {
            home()->centre()->finishAnimation();
            home()->window()->grab().toImage().save(
                QDir(testsupport::screensDir()).filePath(name + QString::fromLatin1(suffix)));
        };
        testsupport::applyTheme(false);
        QVERIFY(svctest::spinUntil(
            [&] {
                const VoiceChannelContent *area = memberArea();
                return sidebarRow(adaId) && area && area->isVisible() && !home()->centre()->isAnimating();
            },
            5000));
        save("-dark.png");
        testsupport::applyTheme(true);
        save("-light.png");
    }
    // The payloads the member received on `topic` from `sender` since event `from`.
    QStringList memberReceived(qsizetype from, const QString &topic, const QString &sender) const
    {
        QStringList out;
        for (qsizetype i = from; i < member->events.size(); ++i) {
            const Json &e = member->events[i];
            if (e.value("event", std::string()) == "voice_data" && json::text(e.value("topic", Json())) == topic &&
                json::text(e.value("sender", Json())) == sender)
                out << json::text(e.value("payload", Json())).value_or(QString());
        }
        return out;
    }
    // Sends `payload` `count` times, `everyMs` apart, on the bubbles' topic from the member.
    bool memberSends(const QString &payload, int count = 1, int everyMs = 0)
    {
        const auto sent = ask(Json{{"cmd", "voice_data"},
                                   {"topic", voice_view::kBubbleTopic},
                                   {"payload", payload},
                                   {"count", count},
                                   {"every_ms", everyMs}},
                              "voice_data_sent");
        return sent && sent->value("sent", 0) == count;
    }

private Q_SLOTS:
    void cleanup() { endRoom(); }

    // The member's tone: its wave at the owner is loud with the pitch of 200 Hz, and the owner's
    // own wave follows the owner's microphone; the member's mute flattens its wave within 0.5 s.
    void aTonesWaveFollowsItAndAMuteFlattensIt()
    {
        const QString failed = inVoiceAt(200);
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        VoiceWaveView *waves = showMode<VoiceWaveView>(VoiceViewMode::waves);
        QVERIFY(waves);
        const auto wave = [&](const QString &identity) { return waves->engine().member(identity); };
        QString seen;
        QVERIFY2(svctest::spinUntil(
                     [&] {
                         const voice_wave::VoiceWaveMember *bea = wave(bobId);
                         if (!bea)
                             return false;
                         seen = QStringLiteral("level %1 pitch %2").arg(bea->level()).arg(bea->pitchFollower.value);
                         return bea->level() > 0.5 && std::abs(bea->pitchFollower.value - k200HzPitch) <= 0.05;
                     },
                     10000),
                 qPrintable(seen));
        // Above what the room's own speaking flag alone would give (0.35): the owner's own tap.
        QVERIFY(svctest::spinUntil([&] { return wave(adaId) && wave(adaId)->level() > 0.5; }, 5000));

        QElapsedTimer since;
        since.start();
        member->command(Json{{"cmd", "voice_mute"}, {"muted", true}});
        QVERIFY(svctest::spinUntil([&] { return wave(bobId)->level() == 0; }, 3000));
        QVERIFY2(since.elapsed() <= 500 * testsupport::timeScale(), qPrintable(QString::number(since.elapsed())));
    }

    // The member's row glows while the member's tone plays and is dark within 2 s of its end.
    void theRowGlowsWhileTheTonePlays()
    {
        const QString failed = inVoiceAt(200);
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        auto *list = showMode<VoiceListBody>(VoiceViewMode::list);
        QVERIFY(list && list->members());
        VoiceMemberList *rows = list->members();
        QVERIFY2(svctest::spinUntil([&] { return rows->speaking(bobId); }, 10000), qPrintable(why()));
        const auto ended = ask(Json{{"cmd", "voice_tone"}, {"hz", 0}}, "voice_tone");
        QVERIFY(ended && ended->value("ok", false));
        QElapsedTimer since;
        since.start();
        QVERIFY(svctest::spinUntil([&] { return !rows->speaking(bobId); }, 5000));
        QVERIFY2(since.elapsed() <= 2000 * testsupport::timeScale(), qPrintable(QString::number(since.elapsed())));
        // The tone again: the row glows again.
        QVERIFY(ask(Json{{"cmd", "voice_tone"}, {"hz", 200}}, "voice_tone"));
        QVERIFY(svctest::spinUntil([&] { return rows->speaking(bobId); }, 10000));
    }

    // Whoever speaks is marked in every view while the voice lasts: the room's list row, the
    // bubble (it grows) and the sidebar's row under the voice channel; the member by its tone,
    // oneself by one's microphone. Silence takes the marks away.
    void everyViewMarksWhoSpeaks_data()
    {
        QTest::addColumn<bool>("own");
        QTest::newRow("the member") << false;
        QTest::newRow("oneself") << true;
    }
    void everyViewMarksWhoSpeaks()
    {
        QFETCH(bool, own);
        const QString failed = inVoiceAt(200);
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QString who = own ? adaId : bobId;
        auto *list = showMode<VoiceListBody>(VoiceViewMode::list);
        QVERIFY(list && list->members());
        QVERIFY2(svctest::spinUntil([&] { return list->members()->speaking(who); }, 10000), qPrintable(why()));
        QVERIFY(svctest::spinUntil([&] { return sidebarMarksSpeaking(who); }, 5000));
        saveWindow(own ? QStringLiteral("voice_speaking_own") : QStringLiteral("voice_speaking_member"));
        auto *chart = showMode<VoiceBubbleChart>(VoiceViewMode::bubbles);
        QVERIFY(chart);
        QVERIFY(svctest::spinUntil([&] { return chart->chart().energyOf(who) > 0.3; }, 10000));
        QVERIFY(chart->chart().radiusFor(who) > chart->chart().minRadius());

        if (own) {
            home()->controller().voice().toggleMic();
        } else {
            const auto ended = ask(Json{{"cmd", "voice_tone"}, {"hz", 0}}, "voice_tone");
            QVERIFY(ended && ended->value("ok", false));
        }
        QVERIFY(svctest::spinUntil([&] { return !sidebarMarksSpeaking(who); }, 5000));
        list = showMode<VoiceListBody>(VoiceViewMode::list);
        QVERIFY(list && list->members());
        QVERIFY(svctest::spinUntil([&] { return !list->members()->speaking(who); }, 5000));
    }

    // One's own microphone is drawn alike on the server's tile and in the sidebar, whatever the
    // mode: live unmuted, crossed out muted, and in push-to-talk live (gated) while the key waits,
    // speaking while it is held, live again once it is let go and the server heard of it,
    // crossed out once the button muted the key. The sidebar's voice panel agrees, and its
    // push-to-talk dot is the room's: red while the key waits, green while it is held.
    void ownMicrophoneIsOneStateEverywhere_data()
    {
        QTest::addColumn<int>("act");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("tone");
        QTest::addColumn<bool>("micShown");
        QTest::addColumn<int>("dot"); // 0 none, 1 red, 2 green
        using Icon = home::VoiceRailBadge::Icon;
        using Tone = home::VoiceRailBadge::Tone;
        QTest::newRow("unmuted") << 0 << int(Icon::speaker) << int(Tone::live) << true << 0;
        QTest::newRow("muted") << 1 << int(Icon::micOff) << int(Tone::self) << false << 0;
        QTest::newRow("push-to-talk waiting") << 2 << int(Icon::mic) << int(Tone::self) << true << 1;
        QTest::newRow("push-to-talk held") << 3 << int(Icon::mic) << int(Tone::live) << true << 2;
        QTest::newRow("push-to-talk let go") << 4 << int(Icon::mic) << int(Tone::self) << true << 1;
        QTest::newRow("push-to-talk muted") << 5 << int(Icon::micOff) << int(Tone::self) << false << 0;
    }
    void ownMicrophoneIsOneStateEverywhere()
    {
        QFETCH(int, act);
        QFETCH(int, icon);
        QFETCH(int, tone);
        QFETCH(bool, micShown);
        QFETCH(int, dot);
        const QString failed = bothInVoice();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        voice::VoiceEngine *voice = engine();
        QVERIFY(voice);
        if (act == 1)
            home()->controller().voice().toggleMic();
        if (act >= 2)
            testsupport::await(voice->mic().setPttEnabled(true));
        if (act == 5)
            home()->controller().voice().toggleMic();
        if (act == 3 || act == 4)
            voice->mic().activatePtt();
        if (act == 4) {
            // The server's own entry says the key is held, then that it is not.
            const auto pttInPresence = [&](bool held) {
                const auto *pane = home()->findChild<ChannelListPane *>();
                if (!pane || !pane->state())
                    return false;
                for (const Json &entry : pane->state()->voicePresence().value(voiceId))
                    if (json::text(entry.value("user_id", Json())) == adaId)
                        return entry.value("ptt_active", false) == held;
                return false;
            };
            QVERIFY(svctest::spinUntil([&] { return pttInPresence(true); }, 5000));
            voice->mic().deactivatePtt();
            QVERIFY(svctest::spinUntil([&] { return pttInPresence(false); }, 5000));
        }
        const home::VoiceRailBadge expected{home::VoiceRailBadge::Icon(icon), home::VoiceRailBadge::Tone(tone)};
        QVERIFY(svctest::spinUntil([&] { return home()->rail()->voiceBadge(serverId) == expected; }, 5000));
        QVERIFY(svctest::spinUntil(
            [&] {
                const std::optional<channel_rows::Row> row = sidebarRow(adaId);
                return row && row->micEnabled == micShown && (act != 3 || row->speaking);
            },
            5000));
        const VoicePanel *panel = testsupport::channelListIn(home())->voicePanel();
        QVERIFY(panel);
        QCOMPARE(panel->showsMicOff(), !micShown);
        QCOMPARE(panel->pttDot(), (voice_view::PttDot{dot > 0, dot == 2}));
        saveWindow(QStringLiteral("voice_own_mic_") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        if (act == 3)
            voice->mic().deactivatePtt();
        if (act >= 2)
            testsupport::await(voice->mic().setPttEnabled(false));
    }

    // The member renames itself: the owner sees the new name at once on the member's message
    // in the open channel, in the voice room's list and, renamed again, in the conversations
    // of the home view, each already on screen before the change.
    void aNewNameReachesEveryPlaceItIsDrawn()
    {
        const QString failed = bothInVoice();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(svctest::request("POST", fx->base() + QStringLiteral("/dm/conversations"),
                                  Json{{"participant_ids", Json::array({bobId.toStdString()})}}, ada.access)
                         .status /
                     100,
                 2);
        const auto rename = [&](const char *name) {
            return svctest::request("PATCH", fx->base() + QStringLiteral("/profiles/me"), Json{{"display_name", name}},
                                    bob.access)
                       .status == 200;
        };

        QVERIFY(testsupport::clickChannelRow(home(), textId));
        const auto sent = ask(Json{{"cmd", "send"}, {"content", "tea?"}}, "sent");
        QVERIFY(sent && sent->value("result", std::string()) == "ok");
        const auto label = [&]() -> QString {
            auto *chat = home()->findChild<ChatView *>();
            if (!chat || !chat->model())
                return {};
            for (int row = 0; row < chat->model()->rowCount(); ++row)
                if (chat->model()->content(row).body == QLatin1String("tea?"))
                    return chat->model()->content(row).author;
            return {};
        };
        QVERIFY2(svctest::spinUntil([&] { return label() == QLatin1String("bob"); }, 5000), qPrintable(label()));
        QVERIFY(rename("Bea One"));
        QVERIFY2(svctest::spinUntil([&] { return label() == QLatin1String("Bea One"); }, 5000), qPrintable(label()));

        QVERIFY(testsupport::clickChannelRow(home(), voiceId));
        const auto listed = [&]() -> QString {
            auto *list = showMode<VoiceListBody>(VoiceViewMode::list);
            if (!list || !list->members())
                return {};
            const voice_view::MemberInputs &in = list->members()->members();
            for (const voice::VoiceParticipant &p : in.participants)
                if (p.identity == bobId)
                    return voice_view::displayName(in, p);
            return {};
        };
        QVERIFY2(svctest::spinUntil([&] { return listed() == QLatin1String("Bea One"); }, 5000), qPrintable(listed()));

        QTest::mouseClick(home()->rail()->homeButton(), Qt::LeftButton);
        const auto conversation = [&]() -> QString {
            auto *sidebar = home()->findChild<DmSidebar *>();
            if (!sidebar)
                return {};
            for (const dm::SidebarRow &row : sidebar->state().rows())
                if (row.partnerId == bobId)
                    return row.name;
            return {};
        };
        QVERIFY2(svctest::spinUntil([&] { return conversation() == QLatin1String("Bea One"); }, 10000),
                 qPrintable(conversation()));
        QVERIFY(rename("Bea Two"));
        QVERIFY2(svctest::spinUntil([&] { return conversation() == QLatin1String("Bea Two"); }, 5000),
                 qPrintable(conversation()));
        testsupport::applyTheme(false);
        QVERIFY(svctest::spinUntil([&] { return conversation() == QLatin1String("Bea Two"); }, 5000));
        home()->centre()->finishAnimation();
        testsupport::saveLive(QStringLiteral("renamed_conversations"), home()->window());
    }

    // What the member puts on in the room shows on its row at the owner: the fedora in the row's
    // inputs (the server's member list), the katana and the storm banner in the session's registry
    // for the user behind the row, which the sidebar's row under the channel draws its banner from;
    // the member's bubble wears the hat and holds the katana.
    void aMembersGearShowsOnItsRow()
    {
        const QString failed = bothInVoice();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(fx->service->grantReward(bobId, QStringLiteral("hat:fedora")));
        QVERIFY(fx->service->grantReward(bobId, QStringLiteral("weapon:katana")));
        const auto [keepId, keepApi] = makeCommunity(bob, QStringLiteral("Storm Keep"));
        fx->service->setClanTreasury(keepId, 1000, {});
        QCOMPARE(svctest::request("PATCH", fx->base() + QStringLiteral("/servers/") + keepId, Json{{"clan_tag", "STM"}},
                                  bob.access)
                     .status,
                 200);
        auto *list = showMode<VoiceListBody>(VoiceViewMode::list);
        QVERIFY(list && list->members());
        VoiceMemberList *rows = list->members();

        const auto dressed = ask(Json{{"cmd", "wear"},
                                      {"hat", "fedora"},
                                      {"weapon", "katana"},
                                      {"banner", "storm"},
                                      {"clan_server_id", keepId},
                                      {"clan_url", keepApi}},
                                 "worn");
        QVERIFY2(dressed && dressed->value("ok", false), dressed ? dressed->dump().c_str() : "no answer");
        WornCosmetics &worn = home()->controller().session()->cosmetics();
        const auto gear = [&]() -> QString {
            const voice_view::MemberInputs &in = rows->members();
            for (const voice::VoiceParticipant &p : in.participants)
                if (const std::optional<QString> user = voice_view::memberUserId(in, p); user == bobId)
                    return QStringList{in.hatsByIdentity.value(p.identity, QStringLiteral("-")),
                                       worn.weaponOf(*user).value_or(QStringLiteral("-")),
                                       worn.bannerOf(*user).value_or(QStringLiteral("-"))}
                        .join(u' ');
            return QStringLiteral("no row");
        };
        QVERIFY2(
            svctest::spinUntil([&] { return gear() == QLatin1String("fedora katana storm"); }, svctest::kPatienceMs),
            qPrintable(gear()));
        QVERIFY(sidebarRow(bobId));
        // The bubbles draw the hat and hold the weapon.
        auto *chart = showMode<VoiceBubbleChart>(VoiceViewMode::bubbles);
        QVERIFY(chart);
        const auto bubble = [&]() -> QString {
            for (const BubbleMember &m : chart->members())
                if (m.userId == bobId)
                    return m.hatId.value_or(QStringLiteral("-")) + u' ' +
                           chart->chart().weaponOf(m.identity).value_or(QStringLiteral("-"));
            return QStringLiteral("no bubble");
        };
        QVERIFY2(svctest::spinUntil([&] { return bubble() == QLatin1String("fedora katana"); }, 5000),
                 qPrintable(bubble()));
    }

    // A double click on the member's bubble swings at the member, who gets the packet from the
    // owner.
    void aDoubleClickReachesTheMember()
    {
        const QString failed = bothInVoice();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        VoiceBubbleChart *chart = chartOfBoth();
        QVERIFY(chart);
        const qsizetype from = member->events.size();
        const QPoint at = chart->bubbleCenter(bobId)->toPoint();
        QTest::mouseMove(chart, at);
        QTest::mouseDClick(chart, Qt::LeftButton, {}, at);
        QVERIFY(chart->chart().attackOf(adaId));
        QVERIFY2(
            svctest::spinUntil([&] { return !memberReceived(from, voice_view::kBubbleTopic, adaId).isEmpty(); }, 5000),
            qPrintable(why()));
        QCOMPARE(memberReceived(from, voice_view::kBubbleTopic, adaId), QStringList{swingAt(bobId)});
    }

    // The member's swing at the owner plays on the owner's chart and lands one hit on the owner.
    void aMembersSwingPlaysAndLandsOneHit()
    {
        const QString failed = bothInVoice();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        VoiceBubbleChart *chart = chartOfBoth();
        QVERIFY(chart);
        QSignalSpy started(&chart->chart(), &voice_view::BubbleChart::attackStarted);
        QSignalSpy landed(&chart->chart(), &voice_view::BubbleChart::hitLanded);
        QVERIFY(memberSends(swingAt(adaId)));
        QVERIFY2(svctest::spinUntil([&] { return !landed.isEmpty(); }, 5000), qPrintable(why()));
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().at(0).toString(), bobId);
        // The swing is over well within a second: one hit, on the owner.
        QVERIFY(svctest::spinUntil([&] { return !chart->chart().attackOf(bobId); }, 3000));
        QCOMPARE(landed.size(), 1);
        QCOMPARE(landed.first().at(0).toString(), bobId);
        QCOMPARE(landed.first().at(1).toString(), adaId);
    }

    // Twenty swings within 50 ms play eight; one 0.3 s later plays; a packet of 1401 characters
    // plays nothing, one of 1400 plays.
    void aBurstIsLimitedAndAnOverlongPacketDropped()
    {
        const QString failed = bothInVoice();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        VoiceBubbleChart *chart = chartOfBoth();
        QVERIFY(chart);
        QSignalSpy started(&chart->chart(), &voice_view::BubbleChart::attackStarted);
        const auto played = [&] { return int(started.size()); };

        QVERIFY(memberSends(swingAt(adaId), 20, 2)); // 20 within 40 ms
        QElapsedTimer since;
        since.start();
        QVERIFY(svctest::spinUntil([&] { return played() >= 8; }, 5000));
        QTest::qWait(int(std::max<qint64>(0, 300 - since.elapsed()))); // the burst's 0.3 s is the limit under test
        QCOMPARE(played(), 8);
        QVERIFY(memberSends(swingAt(adaId)));
        QVERIFY(svctest::spinUntil([&] { return played() == 9; }, 5000));

        QTest::qWait(2500); // the bucket refills: what follows is not refused for tokens
        QVERIFY(memberSends(swingAt(adaId, 1401)));
        QTest::qWait(testsupport::scaledMs(1000)); // a check that nothing plays for it
        QCOMPARE(played(), 9);
        QVERIFY(memberSends(swingAt(adaId, 1400)));
        QVERIFY(svctest::spinUntil([&] { return played() == 10; }, 5000));
    }
};

VEBRIN_TEST(TestVoiceViewEndToEnd)
#include "voice_view_e2e_test.moc"
