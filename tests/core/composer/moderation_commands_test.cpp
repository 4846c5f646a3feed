// The moderation grammar: targets, groups, lengths, refusals and the overlay rows.
#include <QtTest>

#include "core/base/json.h"
#include "core/composer/moderation_commands.h"
#include "core/models/member.h"
#include "core/utils/permissions/permissions.h"
#include "test_registry.h"

using namespace composer;
using namespace std::chrono_literals;

namespace {

// Goes through Member::fromJson so that tests use members read the way JSON members are. An empty
// nickname leaves the key out altogether, and the owner is marked by "role", apart from the
// "roles" array.
Member member(const QString &userId, const QString &username, const QString &nickname = {},
              const Json &roles = Json::array(), bool owner = false)
{
    Json j{{"user_id", userId}, {"roles", roles}, {"profiles", {{"id", userId}, {"username", username}}}};
    if (!nickname.isEmpty())
        j["nickname"] = nickname;
    if (owner)
        j["role"] = "owner";
    return Member::fromJson(j);
}

// A higher position means a higher rank: in ladder() the holder of 5 may act on the holder of 2.
Json role(const char *id, const char *name, int position)
{
    return Json{{"id", id}, {"name", name}, {"position", position}};
}

// Chosen for the lookup cases: a nickname of two words, two members both called "Sam", and one
// role, "Mods", which is known only because bob holds it.
QList<Member> server()
{
    return {member(QStringLiteral("u-john"), QStringLiteral("jsmith"), QStringLiteral("John Smith")),
            member(QStringLiteral("u-jojo"), QStringLiteral("jj"), QStringLiteral("Jo Jo")),
            member(QStringLiteral("u-bob"), QStringLiteral("bob"), {}, Json::array({role("r-mods", "Mods", 5)})),
            member(QStringLiteral("u-sam1"), QStringLiteral("sam1"), QStringLiteral("Sam")),
            member(QStringLiteral("u-sam2"), QStringLiteral("sam2"), QStringLiteral("Sam"))};
}

// "action|target|group|seconds|reason|error" with empty fields for none.
QString describe(const std::optional<ParsedModerationCommand> &c)
{
    if (!c)
        return QStringLiteral("none");
    // Indexed by the number of the action, so the order here has to follow the order of the enum.
    static const char *names[] = {"timeout", "untimeout", "kick", "ban", "unban"};
    return QStringList{QString::fromLatin1(names[int(c->action)]),
                       c->target,
                       c->group ? c->group->label() + QLatin1Char('=') + c->group->roleId.value_or(QString())
                                : QString(),
                       c->duration ? QString::number(c->duration->count()) : QString(),
                       c->reason,
                       c->error.value_or(QString())}
        .join(QLatin1Char('|'));
}

} // namespace

class TestModerationCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("withMembers");
        QTest::addColumn<QString>("parsed");
        QTest::newRow("not moderation") << "/roll 2d6" << false << "none";
        // A moderation command with something missing still yields a result, with its action and
        // an error. Only a line with another command gives none.
        QTest::newRow("no target") << "/kick" << false << "kick|||||cmd_needs_a_member";
        // Names may hold spaces, so the known members decide where the target ends: "John Smith"
        // is matched whole and "spamming" is left as the reason. Without members, as two rows
        // below, the first word is the target and "Smith" falls into the reason.
        QTest::newRow("longest name") << "/kick John Smith spamming" << true << "kick|John Smith|||spamming|";
        QTest::newRow("longest name with at") << "/kick @John Smith spamming" << true << "kick|John Smith|||spamming|";
        QTest::newRow("first word without members")
            << "/KICK John Smith spamming" << false << "kick|John|||Smith spamming|";
        // Quotes mark the end of a target with spaces. An opening quote without its partner, as in
        // the next row, leaves no target at all.
        QTest::newRow("quoted target") << "/timeout \"Jo Jo\" 2h flood" << true << "timeout|Jo Jo||7200|flood|";
        QTest::newRow("missing quote") << "/timeout \"Jo Jo 2h" << true << "timeout|||||cmd_needs_a_member";
        // After the target of a timeout the next word has to be a length. It is not quietly
        // treated as a reason with the default length, so the command is refused.
        QTest::newRow("reason read as length") << "/timeout bob flood" << false << "timeout|bob||||cmd_bad_duration";
        QTest::newRow("bare number is minutes") << "/timeout bob 10" << false << "timeout|bob||600||";
        // The next four rows walk the limits from both sides: 59s and 8d are refused, while 1m (60
        // seconds) and 7d (604800 seconds) are accepted.
        QTest::newRow("under a minute") << "/timeout bob 59s" << false << "timeout|bob||||cmd_bad_duration";
        QTest::newRow("over a week") << "/timeout bob 8d" << false << "timeout|bob||||cmd_bad_duration";
        QTest::newRow("one minute") << "/timeout bob 1m" << false << "timeout|bob||60||";
        QTest::newRow("seven days") << "/timeout bob 7d" << false << "timeout|bob||604800||";
        QTest::newRow("capital unit") << "/timeout bob 10M" << false << "timeout|bob||600||";
        QTest::newRow("default length") << "/timeout bob" << false << "timeout|bob||600||";
        // The number itself is the largest that 64 signed bits can hold, so it parses, but turning
        // hours into seconds would overflow. The row after it has too many digits to parse at all.
        // Both must end as a bad length, not as a wrapped value.
        QTest::newRow("hours that overflow")
            << "/timeout bob 9223372036854775807h" << false << "timeout|bob||||cmd_bad_duration";
        QTest::newRow("too many digits") << "/timeout bob 99999999999999999999" << false
                                         << "timeout|bob||||cmd_bad_duration";
        // The target keeps the capital as typed, while the group has its fixed label and no role
        // id. No member list is needed for it.
        QTest::newRow("everyone") << "/timeout @Everyone 1h raid" << false << "timeout|Everyone|@everyone=|3600|raid|";
        // The role id comes from the roles of the members passed in, which is why this row needs
        // them.
        QTest::newRow("role") << "/untimeout @Mods" << true << "untimeout|Mods|@Mods=r-mods|||";
        QTest::newRow("member before role") << "/timeout @bob 5m" << true << "timeout|bob||300||";
        // Groups exist for timeouts and their removal only. Here "everyone" stays an ordinary name
        // for the caller to look up.
        QTest::newRow("kick everyone is no group") << "/kick @everyone" << true << "kick|everyone||||";
        QTest::newRow("unban") << "/unban somebody" << false << "unban|somebody||||";
    }

    void parse()
    {
        QFETCH(QString, line);
        QFETCH(bool, withMembers);
        QFETCH(QString, parsed);
        const QList<Member> members = server();
        // A null pointer means that the members are unknown, which selects the first-word rule for
        // targets.
        QCOMPARE(describe(parseModerationCommand(line, withMembers ? &members : nullptr)), parsed);
    }

    void durations_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<qint64>("seconds"); // -1 for none
        QTest::addColumn<QString>("formatted");
        QTest::newRow("minutes") << "10m" << qint64(600) << "10m";
        // A bare number counts minutes, so 90 becomes 5400 seconds. It is written back as 90m
        // because it is no whole number of hours.
        QTest::newRow("ninety minutes") << "90" << qint64(5400) << "90m";
        QTest::newRow("two days") << " 2D " << qint64(172800) << "2d";
        // Parsing alone sets no lower limit. The one-minute minimum belongs to
        // parseModerationCommand, which refuses 59s.
        QTest::newRow("seconds") << "45s" << qint64(45) << "45s";
        QTest::newRow("hours") << "3h" << qint64(10800) << "3h";
        QTest::newRow("sign") << "-5m" << qint64(-1) << "";
        QTest::newRow("unit alone") << "h" << qint64(-1) << "";
        // 106751991167300 days still fit in 64 signed bits as seconds. This is one day more, the
        // smallest count that overflows.
        QTest::newRow("days that overflow") << "106751991167301d" << qint64(-1) << "";
    }

    void durations()
    {
        QFETCH(QString, token);
        QFETCH(qint64, seconds);
        QFETCH(QString, formatted);
        const auto length = parseTimeoutDuration(token);
        QCOMPARE(length ? length->count() : qint64(-1), seconds);
        if (length)
            QCOMPARE(formatTimeoutLength(*length), formatted);
    }

    void memberLookup()
    {
        const QList<Member> members = server();
        QCOMPARE(findMemberNamed(members, QStringLiteral(" JSMITH "))->userId(), QStringLiteral("u-john"));
        QCOMPARE(findMemberNamed(members, QStringLiteral("u-bob"))->userId(), QStringLiteral("u-bob"));
        // Two members have the nickname "Sam", so the name is ambiguous and finds nobody instead
        // of the first one.
        QVERIFY(!findMemberNamed(members, QStringLiteral("sam")));
        QVERIFY(!findMemberNamed(members, QString()));
        QVERIFY(findRoleNamed(rolesHeldBy(members), QStringLiteral("mods")));
        // "everyone" is not a role that a member holds, so it has to be recognised apart from this
        // lookup.
        QVERIFY(!findRoleNamed(rolesHeldBy(members), QStringLiteral("everyone")));
        QVERIFY(!findRoleNamed(rolesHeldBy(members), QStringLiteral("admins")));
    }

    void ladder_data()
    {
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("owner acts on anyone") << "u-owner"
                                              << "u-high"
                                              << "";
        QTest::newRow("target is the owner") << "u-high"
                                             << "u-owner"
                                             << "cmd_target_owner";
        // One's own rank equals itself, and equal rank is refused, so this needs no message of its
        // own. The row with two members without roles shows the same rule.
        QTest::newRow("oneself") << "u-high"
                                 << "u-high"
                                 << "cmd_target_outranks";
        QTest::newRow("lower rank") << "u-high"
                                    << "u-low"
                                    << "";
        QTest::newRow("higher rank") << "u-low"
                                     << "u-high"
                                     << "cmd_target_outranks";
        QTest::newRow("both without roles") << "u-none"
                                            << "u-none2"
                                            << "cmd_target_outranks";
        // The acting user is not in the list, so the ranks cannot be compared and no refusal is
        // given.
        QTest::newRow("me not loaded") << "u-stranger"
                                       << "u-high"
                                       << "";
    }

    void ladder()
    {
        QFETCH(QString, me);
        QFETCH(QString, target);
        QFETCH(QString, refusal);
        // The owner has no roles here, so the first row can only pass through the owner mark, not
        // through rank.
        const QList<Member> members{
            member(QStringLiteral("u-owner"), QStringLiteral("owner"), {}, Json::array(), true),
            member(QStringLiteral("u-high"), QStringLiteral("high"), {}, Json::array({role("r1", "Mods", 5)})),
            member(QStringLiteral("u-low"), QStringLiteral("low"), {}, Json::array({role("r2", "Crew", 2)})),
            member(QStringLiteral("u-none"), QStringLiteral("none")),
            member(QStringLiteral("u-none2"), QStringLiteral("none2"))};
        const Member *t = findMemberNamed(members, target);
        QVERIFY(t);
        QCOMPARE(ladderRefusal(members, *t, me).value_or(QString()), refusal);
    }

    void pickerEntries_data()
    {
        QTest::addColumn<qint64>("permissions");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("none") << qint64(0) << QStringList{};
        QTest::newRow("timeouts") << permissions::kTimeoutMembers
                                  << QStringList{"/timeout", "/timeout @everyone", "/untimeout",
                                                 "/untimeout @everyone"};
        // Either permission opens only its own commands. Administrator, in the next row, opens
        // both sets, with the timeouts first.
        QTest::newRow("manage members") << permissions::kManageMembers << QStringList{"/kick", "/ban", "/unban"};
        QTest::newRow("administrator") << permissions::kAdministrator
                                       << QStringList{"/timeout",   "/timeout @everyone",
                                                      "/untimeout", "/untimeout @everyone",
                                                      "/kick",      "/ban",
                                                      "/unban"};
    }

    void pickerEntries()
    {
        QFETCH(qint64, permissions);
        QFETCH(QStringList, commands);
        QStringList shown;
        for (const ModerationPickerEntry &e : moderationPickerEntriesFor(permissions))
            shown.append(e.command);
        QCOMPARE(shown, commands);
        // first() needs a list with at least one entry, and the row without permissions has none.
        if (!commands.isEmpty()) {
            const ModerationPickerEntry first = moderationPickerEntriesFor(permissions).first();
            // mid(1) drops the slash, so "/timeout" gives "cmd_timeout_desc" and "/kick" gives
            // "cmd_kick_desc".
            QCOMPARE(first.descriptionKey, QStringLiteral("cmd_") + first.command.mid(1) + QStringLiteral("_desc"));
        }
    }
};

VEBRIN_TEST(TestModerationCommands)
#include "moderation_commands_test.moc"
