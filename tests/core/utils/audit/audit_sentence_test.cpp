// Audit-log sentences, information lines and change lists.
#include <QtTest>

#include "core/l10n/translations.h"
#include "core/models/audit_log.h"
#include "core/utils/audit/audit_sentence.h"
#include "test_registry.h"

using namespace audit;

namespace {

// Builds an entry with a fixed id and no target, for the tests of info lines and changes, which
// depend on the action and details alone. Without a second argument the details are an empty
// object, not null.
AuditEntry entry(const char *action, Json details = Json::object())
{
    return AuditEntry::fromJson({{"id", "e1"}, {"action", action}, {"details", std::move(details)}});
}

// Stands in for the member list and knows only u1. For any other id it returns nullopt, which
// makes the sentence fall back to the name stored in the entry.
std::optional<QString> names(const QString &id)
{
    if (id == QLatin1String("u1"))
        return QStringLiteral("Ann");
    return std::nullopt;
}

// Wraps a text as an optional so that it can be compared with, or placed in, the optional fields
// of a Change.
std::optional<QString> some(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Each slot feeds a JSON entry to one of three functions: auditSentence for the headline,
// auditInfoLines for extra facts, auditChanges for before and after values. The expected results
// are exact English texts, so rewording a translation that they use means updating the rows here
// too.
class TestAuditSentence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Resets the translation state before every slot, so a language chosen by another test cannot
    // change the expected English texts.
    void init() { i18n::resetForTesting(); }

    // The details column holds JSON text, which sentences() parses. An empty targetId or
    // targetName is still passed on as an empty string, so these rows also check that empty counts
    // as unknown.
    void sentences_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("targetId");
        QTest::addColumn<QString>("targetName");
        QTest::addColumn<QString>("sentence");
        // The name in the details wins over the target name "Old".
        QTest::newRow("role name from details") << "role_create"
                                                << R"({"name":"Mods"})"
                                                << ""
                                                << "Old"
                                                << "Created the role Mods";
        QTest::newRow("role name from target") << "role_delete"
                                               << "{}"
                                               << ""
                                               << "Old"
                                               << "Deleted the role Old";
        // An empty name is treated like a missing one, and with no target name either, the generic
        // "a role" is used.
        QTest::newRow("unknown role") << "role_move"
                                      << R"({"name":""})"
                                      << ""
                                      << ""
                                      << "Moved the role a role";
        // The current name from the lookup is preferred to the name recorded in the entry, so
        // "ann_old" does not appear.
        QTest::newRow("grant, known member") << "member_role_add"
                                             << R"({"role_name":"VIP"})"
                                             << "u1"
                                             << "ann_old"
                                             << "Gave VIP to Ann";
        // The lookup does not know u9, so the recorded target name is the next choice.
        QTest::newRow("removal mirrors the grant") << "member_role_remove"
                                                   << R"({"role_name":"VIP"})"
                                                   << "u9"
                                                   << "bob"
                                                   << "Removed VIP from bob";
        // The last step of the fallback: no lookup result and no recorded name gives "Unknown
        // user", and a missing role name gives "a role".
        QTest::newRow("grant, nothing known") << "member_role_add"
                                              << "{}"
                                              << "u9"
                                              << ""
                                              << "Gave a role to Unknown user";
        // For a member override the person is found through override_target_id. The lookup result
        // Ann replaces the recorded name "x".
        QTest::newRow("override of a member")
            << "override_set"
            << R"({"override_target_type":"member","override_target_id":"u1","override_target_name":"x","channel_name":"general"})"
            << ""
            << ""
            << "Changed the permissions of Ann in general";
        // In an override entry the target is the channel, so "chan" fills in for the missing
        // channel_name and is not used as the member's name.
        QTest::newRow("override of an unknown member")
            << "override_delete"
            << R"({"override_target_type":"member","override_target_id":"u9"})"
            << ""
            << "chan"
            << "Removed the channel permissions of Unknown user in chan";
        // Without a target type the override is worded as one for a role, with the recorded name
        // used as it stands.
        QTest::newRow("override of a role") << "override_set"
                                            << R"({"override_target_name":"Mods"})"
                                            << ""
                                            << ""
                                            << "Changed the permissions of Mods in a channel";
        QTest::newRow("kick") << "member_kick"
                              << "{}"
                              << "u1"
                              << ""
                              << "Kicked Ann";
        QTest::newRow("timeout") << "member_timeout"
                                 << R"({"duration_seconds":3600})"
                                 << ""
                                 << "bob"
                                 << "Timed out bob for 1h";
        // A duration written as text is accepted too: "600" is 600 / 60 = 10 minutes.
        QTest::newRow("timeout, seconds as text") << "member_timeout"
                                                  << R"({"duration_seconds":"600"})"
                                                  << ""
                                                  << "bob"
                                                  << "Timed out bob for 10m";
        // 86400 seconds are 24 * 3600, so the largest fitting unit is used and the text is "1d",
        // not "24h".
        QTest::newRow("group timeout") << "group_timeout"
                                       << R"({"role_name":"New","duration_seconds":86400})"
                                       << ""
                                       << ""
                                       << "Timed out everyone with New for 1d";
        // No role name means the timeout applied to everyone. The missing duration is written as
        // "none" and does not break the sentence.
        QTest::newRow("group timeout, everyone, no duration") << "group_timeout"
                                                              << "{}"
                                                              << ""
                                                              << ""
                                                              << "Timed out everyone for none";
        QTest::newRow("group timeout clear") << "group_timeout_clear"
                                             << R"({"role_name":"New"})"
                                             << ""
                                             << ""
                                             << "Lifted the timeout on New";
        QTest::newRow("group timeout clear, everyone") << "group_timeout_clear"
                                                       << "{}"
                                                       << ""
                                                       << ""
                                                       << "Lifted the timeout on everyone";
        QTest::newRow("settings") << "settings_update"
                                  << "{}"
                                  << ""
                                  << ""
                                  << "Changed the server settings";
        // Three wordings depend on which side is filled: an empty new name means cleared, only a
        // new name means set, and both mean changed from one to the other.
        QTest::newRow("nickname cleared") << "nickname_change"
                                          << R"({"from":"A","to":""})"
                                          << "u1"
                                          << ""
                                          << "Cleared the nickname of Ann";
        QTest::newRow("nickname set") << "nickname_change"
                                      << R"({"to":"Bee"})"
                                      << "u1"
                                      << ""
                                      << "Set the nickname of Ann to Bee";
        QTest::newRow("nickname changed") << "nickname_change"
                                          << R"({"from":"A","to":"Bee"})"
                                          << "u1"
                                          << ""
                                          << "Changed the nickname of Ann from A to Bee";
        // An action without a sentence of its own still gives a readable line: its identifier is
        // shown with the underscores turned into spaces.
        QTest::newRow("unknown action") << "role_color_sync"
                                        << "{}"
                                        << ""
                                        << ""
                                        << "Made a change this app cannot show yet (role color sync)";
        // Once the underscores are gone nothing is left to show, so a question mark takes the
        // place of the name.
        QTest::newRow("only underscores") << "___"
                                          << "{}"
                                          << ""
                                          << ""
                                          << "Made a change this app cannot show yet (?)";
    }
    void sentences()
    {
        QFETCH(QString, action);
        QFETCH(QString, details);
        QFETCH(QString, targetId);
        QFETCH(QString, targetName);
        QFETCH(QString, sentence);
        // The parse result is dereferenced directly, so the details text of every row has to be
        // valid JSON. Texts are converted to std::string because that is the string form the JSON
        // values are built from.
        const AuditEntry e = AuditEntry::fromJson({{"action", action.toStdString()},
                                                   {"target_id", targetId.toStdString()},
                                                   {"target_name", targetName.toStdString()},
                                                   {"details", *json::parse(details.toUtf8())}});
        QCOMPARE(auditSentence(e, names), sentence);
    }

    void infoLines()
    {
        QCOMPARE(auditInfoLines(entry("member_ban", {{"reason", "spam"}, {"block_ip", true}})),
                 (QStringList{"Reason: spam", "Their IP address was blocked too"}));
        // An empty reason gives no line, and the flag must be a real boolean: the text "true" does
        // not count.
        QCOMPARE(auditInfoLines(entry("member_ban", {{"reason", ""}, {"block_ip", "true"}})), QStringList());
        // The address line belongs to bans only; the same flag on a kick is ignored.
        QCOMPARE(auditInfoLines(entry("member_kick", {{"block_ip", true}})), QStringList());
        // The count is cut to a whole number, not rounded: 12.7 becomes 12.
        QCOMPARE(auditInfoLines(entry("group_timeout", {{"affected", 12.7}})), QStringList{"Members affected: 12"});
        QCOMPARE(auditInfoLines(entry("group_timeout_clear", {{"affected", "x"}})), QStringList());
        // A member count is shown for group timeouts only, so a kick with the same key gives
        // nothing.
        QCOMPARE(auditInfoLines(entry("member_kick", {{"affected", 3}})), QStringList());
    }

    void roleChanges()
    {
        // Permissions 0x3 -> 0x6: 0x4 added, 0x1 removed.
        const auto changes =
            auditChanges(entry("role_update", {{"changes", {{"permissions", {{"from", 3}, {"to", 6}}}}}}));
        // Bit 0x2 is set on both sides, so it appears in neither list, and both differences belong
        // to one change entry.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].label, QStringLiteral("Permissions"));
        QCOMPARE(changes[0].added, QStringList{"Manage messages"});
        QCOMPARE(changes[0].removed, QStringList{"View channels"});

        const auto fields = auditChanges(entry("role_update", {{"changes",
                                                                {{"name", {{"from", "Old"}, {"to", "New"}}},
                                                                 {"position", {{"from", 2.0}, {"to", 2.5}}},
                                                                 {"color", {{"to", "#ff0000"}}},
                                                                 {"icon_url", {{"from", "a.png"}, {"to", ""}}},
                                                                 {"hat_id", {{"from", "crown"}, {"to", "no_such_hat"}}},
                                                                 {"mentionable", {{"from", false}, {"to", true}}},
                                                                 {"odd", "not a map"}}}}));
        // The checks below go by index, in the order the keys are written above, which is not
        // alphabetical. Even the malformed "odd" entry gives a change, hence seven.
        QCOMPARE(fields.size(), 7);
        QVERIFY(fields[0] == (Change{"Name", some("Old"), some("New"), {}, {}, {}}));
        // A whole number loses its decimals, 2.0 becoming "2", while 2.5 keeps them.
        QVERIFY(fields[1] == (Change{"Position", some("2"), some("2.5"), {}, {}, {}}));
        // A side that is absent from the JSON is shown as "none".
        QVERIFY(fields[2] == (Change{"Colour", some("none"), some("#ff0000"), {}, {}, {}}));
        // Icons report only what happened, in the single value text. The file names are left out,
        // and an empty new value reads as removed.
        QVERIFY(fields[3] == (Change{"Icon", {}, {}, some("removed"), {}, {}}));
        // A catalogue hat shows its name; an unknown id stays as written.
        QVERIFY(fields[4] == (Change{"Hat", some("Crown"), some("no_such_hat"), {}, {}, {}}));
        QVERIFY(fields[5] == (Change{"Mentionable", some("off"), some("on"), {}, {}, {}}));
        // A value that is not a from/to object has neither side, so both read "none". The label is
        // made from the key itself.
        QVERIFY(fields[6] == (Change{"Odd", some("none"), some("none"), {}, {}, {}}));
    }

    void createAndDeleteChanges()
    {
        const auto created = auditChanges(entry("role_create", {{"permissions", "3"}}));
        QCOMPARE(created.size(), 1);
        // Permissions given as text are read as a number: "3" is 0x1 + 0x2. For a new role every
        // set bit counts as added.
        QCOMPARE(created[0].added, (QStringList{"View channels", "Send messages"}));
        // A role created without permissions has nothing to list, so there is no empty
        // "Permissions" entry.
        QVERIFY(auditChanges(entry("role_create", {{"permissions", 0}})).isEmpty());

        const auto deleted = auditChanges(entry("role_delete", {{"permissions", 0x41}, {"holders", 4}}));
        QCOMPARE(deleted.size(), 2);
        // 0x41 is 0x40 + 0x1. Administrator comes first although its bit is the higher one, so the
        // order of the names does not follow the bit values. A deleted role lists them as one
        // text, not as removed items.
        QCOMPARE(deleted[0].value, some("Administrator, View channels"));
        // The number of holders becomes an entry of its own, written as text.
        QVERIFY(deleted[1] == (Change{"Members who had it", {}, {}, some("4"), {}, {}}));

        const auto overrides = auditChanges(entry("override_set", {{"allow", 0x80}, {"deny", 0x100}}));
        QCOMPARE(overrides.size(), 2);
        // The two masks are reported separately, each as a joined text: 0x80 under Allowed and
        // 0x100 under Denied.
        QVERIFY(overrides[0] == (Change{"Allowed", {}, {}, some("Connect"), {}, {}}));
        QVERIFY(overrides[1] == (Change{"Denied", {}, {}, some("Speak"), {}, {}}));
        QVERIFY(auditChanges(entry("override_delete")).isEmpty());
        // A kick has no change list, so a "changes" object in its details is ignored.
        QVERIFY(auditChanges(entry("member_kick", {{"changes", {{"a", {{"to", 1}}}}}})).isEmpty());
    }

    void settingChanges()
    {
        // One character more than the limit of 80, the shortest text that has to be cut.
        const QString long81(81, QLatin1Char('x'));
        const auto changes = auditChanges(
            entry("settings_update", {{"changes",
                                       {{"welcome_channel_id", {{"from", "c1"}, {"to", "c2"}}},
                                        {"server_icon_url", {{"from", "a"}, {"to", ""}}},
                                        {"welcome_image_overlays", {{"to", Json::array()}}},
                                        {"spam_timeout_seconds", {{"from", 60}, {"to", 7200}}},
                                        {"allow_guest_join", {{"from", false}, {"to", true}}},
                                        {"welcome_message", {{"from", nullptr}, {"to", long81.toStdString()}}},
                                        {"spam_rate_window", {{"from", {1, 2}}, {"to", 3}}}}}}));
        QCOMPARE(changes.size(), 7);
        // Channel ids mean nothing to a reader, so the entry says only that the value changed.
        QCOMPARE(changes[0].value, some("changed"));
        // An emptied value reads as removed, both for an empty text and, in the next check, for an
        // empty list without an old value.
        QCOMPARE(changes[1].value, some("removed"));
        QCOMPARE(changes[2].value, some("removed"));
        // A setting counted in seconds is shown as a duration: 60 becomes "1m" and 7200 becomes
        // "2h".
        QCOMPARE(changes[3].from, some("1m"));
        QCOMPARE(changes[3].to, some("2h"));
        QCOMPARE(changes[4].from, some("off"));
        // An explicit JSON null is shown like a missing side.
        QCOMPARE(changes[5].from, some("none"));
        // The 80 kept characters do not include the dots, so the shown text is 83 characters long.
        QCOMPARE(changes[5].to, QString(80, QLatin1Char('x')) + QStringLiteral("..."));
        // A key without a label is humanised; a list on either side gives changed/removed.
        QCOMPARE(changes[6].label, QStringLiteral("Spam rate window"));
        QCOMPARE(changes[6].value, some("changed"));
        // Labels from the table: translated where a table has the key, else humanised.
        QCOMPARE(settingLabelKey(QStringLiteral("guest_autokick_days")), some("guest_autokick"));
        // The expected label is looked up with the same fallback, so the check holds whether or
        // not a translation for this key is loaded.
        QCOMPARE(changes[4].label, i18n::trOr(QStringLiteral("allow_guest_join"), QStringLiteral("Allow guest join")));
    }

    // A long text is cut in whole characters: an emoji that would straddle the limit is dropped.
    void longValuesCutWithoutSplittingACharacter()
    {
        // The emoji takes two UTF-16 units, at positions 80 and 81. A plain cut after 80 units
        // would keep only its first half, which is not a valid character, so the text must end
        // after the 79 letters.
        const QString text = QString(79, QLatin1Char('a')) + QString::fromUtf8("\U0001F600") + QStringLiteral("b");
        const auto changes =
            auditChanges(entry("role_update", {{"changes", {{"name", {{"to", text.toStdString()}}}}}}));
        QCOMPARE(changes[0].to, QString(79, QLatin1Char('a')) + QStringLiteral("..."));
    }
};

VEBRIN_TEST(TestAuditSentence)
#include "audit_sentence_test.moc"
