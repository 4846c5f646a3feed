// What the profile card reads from a profile map: the public birthday and its pill, the status
// pill, the activity's detail lines, who may join a game, the member-since date and the worn
// weapon's row.
#include <QtTest>

#include "core/base/json.h"
#include "core/people/profile_facts.h"
#include "scoped_time_zone.h"
#include "test_registry.h"

using namespace people;

namespace {
// Rows keep their profiles as text, which reads more easily in a table than nested builders.
// toStdString hands the parser UTF-8.
Json parse(const QString &text)
{
    return Json::parse(text.toStdString());
}
} // namespace

// Checks what the profile card derives from a raw profile map whose keys may be absent, of the
// wrong type or out of range, and whose top level may not be a map at all. Most slots write the
// map as JSON text in a row, parse it and compare the derived value. An optional without a value
// means the card shows nothing for that fact. The time zone, the locale and the forge's stock are
// passed in or fixed by the test, so the results do not depend on the machine.
class TestProfileFacts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("handle");
        QTest::newRow("display name") << R"({"display_name":"Ada","username":"ada"})" << "Ada" << "@ada";
        // The shown name falls from the display name to the username and then to a fixed word. An
        // empty display name counts as missing, while the handle is built from the username alone.
        QTest::newRow("empty display name") << R"({"display_name":"","username":"ada"})" << "ada" << "@ada";
        QTest::newRow("nothing") << "{}" << "Anonymous" << "@unknown";
        // An array where a map is expected gives the same defaults as an empty map.
        QTest::newRow("not a map") << "[]" << "Anonymous" << "@unknown";
    }
    void names()
    {
        QFETCH(QString, profile);
        QFETCH(QString, name);
        QFETCH(QString, handle);
        QCOMPARE(profileShownName(parse(profile)), name);
        QCOMPARE(profileHandle(parse(profile)), handle);
    }

    void birthday_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("month"); // 0: none shown
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("pill");
        // A piece of a map without its outer braces, so the rows can wrap it together with
        // different flags.
        const char *feb29 = R"("birthday":{"month":2,"day":29})";
        QTest::newRow("public, today") << QString("{%1,\"birthday_public\":true,\"birthday_today\":true}").arg(feb29)
                                       << 2 << 29 << true;
        // Only an explicit false hides the birthday; a profile lacking the flag is treated as
        // public.
        QTest::newRow("visibility absent counts as public")
            << QString("{%1,\"birthday_today\":true}").arg(feb29) << 2 << 29 << true;
        // Privacy outranks the today flag, so the pill cannot give away a date its owner has
        // hidden.
        QTest::newRow("private, even today")
            << QString("{%1,\"birthday_public\":false,\"birthday_today\":true}").arg(feb29) << 0 << 0 << false;
        QTest::newRow("public, not today") << QString("{%1,\"birthday_public\":true}").arg(feb29) << 2 << 29 << false;
        // February has at most 29 days, so the 30th is rejected. Without a valid birthday the pill
        // stays away too, although the today flag is set.
        QTest::newRow("today without a valid birthday")
            << R"({"birthday":{"month":2,"day":30},"birthday_today":true})" << 0 << 0 << false;
        QTest::newRow("none") << "{}" << 0 << 0 << false;
    }
    void birthday()
    {
        QFETCH(QString, profile);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(bool, pill);
        const Json p = parse(profile);
        // Both functions get the same map: the pill must agree with the birthday that is shown,
        // and neither takes the current date, since the today flag comes with the profile.
        QCOMPARE(publicBirthday(p), month ? std::optional<ProfileBirthday>(ProfileBirthday(month, day)) : std::nullopt);
        QCOMPARE(showsBirthdayPill(p), pill);
    }

    void statusPills_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("tone");
        QTest::newRow("online") << "online" << "status_online" << int(StatusTone::online);
        QTest::newRow("busy") << "busy" << "status_busy" << int(StatusTone::busy);
        QTest::newRow("away") << "away" << "status_away" << int(StatusTone::away);
        // Offline has its own text key but shares its tone with statuses that are not recognised.
        QTest::newRow("offline") << "offline" << "status_offline" << int(StatusTone::other);
        // A status outside the known set falls back to the key "unknown", so the raw word does not
        // reach the card.
        QTest::newRow("invisible") << "invisible" << "unknown" << int(StatusTone::other);
    }
    void statusPills()
    {
        QFETCH(QString, status);
        QFETCH(QString, key);
        QFETCH(int, tone);
        // The tone travels through the table as an int and is cast back here. The extra
        // parentheses protect the comma inside the braces from the macro.
        QCOMPARE(statusPill(status), (StatusPill{key, StatusTone(tone)}));
    }

    void detailLines()
    {
        // Details come before state, each trimmed. A line of spaces is dropped, so the next case
        // has one line and not a blank one above it.
        QCOMPARE(activityDetailLines(parse(R"({"activity_details":" Ranked ","activity_state":"2 of 5"})")),
                 (QStringList{"Ranked", "2 of 5"}));
        QCOMPARE(activityDetailLines(parse(R"({"activity_details":"  ","activity_state":"Lobby"})")),
                 QStringList{"Lobby"});
        QCOMPARE(activityDetailLines(parse("{}")), QStringList{});
    }

    void joining_data()
    {
        QTest::addColumn<QString>("visibility"); // empty: absent
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("isMe");
        QTest::addColumn<bool>("isFriend");
        QTest::addColumn<bool>("offered");
        // An absent visibility behaves like "friends": the friend in this row may join, the
        // stranger in the next one may not.
        QTest::newRow("absent: a friend") << "" << true << false << true << true;
        QTest::newRow("absent: a stranger") << "" << true << false << false << false;
        QTest::newRow("friends: a stranger") << "friends" << true << false << false << false;
        QTest::newRow("everyone: a stranger") << "everyone" << true << false << false << true;
        // One's own card offers no joining even where everyone else could join.
        QTest::newRow("everyone: my own card") << "everyone" << true << true << false << false;
        QTest::newRow("nobody: a friend") << "nobody" << true << false << true << false;
        // Joining needs a running activity; neither friendship nor open visibility makes up for
        // its absence.
        QTest::newRow("no activity running") << "everyone" << false << false << true << false;
    }
    void joining()
    {
        QFETCH(QString, visibility);
        QFETCH(bool, active);
        QFETCH(bool, isMe);
        QFETCH(bool, isFriend);
        QFETCH(bool, offered);
        Json p{{"activity_join_id", "j1"}};
        if (!visibility.isEmpty())
            p["activity_join_visibility"] = visibility.toStdString();
        // The id is the same in every row, so only the visibility and the three flags decide
        // whether it is returned.
        QCOMPARE(activityJoinId(p, active, isMe, isFriend),
                 offered ? std::optional<QString>(QStringLiteral("j1")) : std::nullopt);
        p["activity_join_id"] = "";
        QVERIFY(!activityJoinId(p, active, isMe, isFriend));
    }

    void memberSinceDates_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("shown"); // empty: none
        QTest::newRow("a date") << "2025-06-09T10:00:00Z" << "Jun 9, 2025";
        // 23:30 UTC plus nine hours is 08:30 on 10 June, so the date has to be taken after
        // converting to local time. The row above moves only to 19:00 and keeps its day.
        QTest::newRow("late in UTC: the next day nine hours ahead") << "2025-06-09T23:30:00Z" << "Jun 10, 2025";
        QTest::newRow("not a date") << "yesterday" << "";
        QTest::newRow("absent") << "" << "";
    }
    void memberSinceDates()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, shown);
        // In POSIX zone strings the sign counts west of Greenwich, so JST-9 means nine hours ahead
        // of UTC. The object is named so that it lives through the comparison below; an unnamed
        // one would be gone at the end of this line.
        const testsupport::ScopedTimeZone zone("JST-9");
        // The absent case is an empty map without the key, which is different from the row whose
        // key holds text that is no date.
        Json p = Json::object();
        if (!createdAt.isEmpty())
            p["created_at"] = createdAt.toStdString();
        QCOMPARE(memberSince(p, QStringLiteral("en_US")), shown.isEmpty() ? std::nullopt : std::optional<QString>(shown));
    }

    // The weapon row: the profile's own catalogue weapon before the one the wearer is known to
    // hold; a reason only for the profile's own weapon, from its source, to its owner or about them;
    // no source, no reason, unless the forge sells the item.
    // The hat on display gets the row; only the profile's own worn hat says why it is worn.
    void wornHat_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("given"); // empty: the card was given none
        QTest::addColumn<bool>("isMe");
        QTest::addColumn<QString>("hat"); // empty: no row
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");
        // The same source is worded for its reader: "You joined" on one's own card, "Joined" when
        // the card is about somebody else.
        QTest::newRow("own, to its owner") << R"({"worn_hat_id":"crown","worn_hat_source":"register"})"
                                           << "" << true << "crown"
                                           << "Crown · Legendary"
                                           << "You joined Vebrin";
        QTest::newRow("own, about them") << R"({"worn_hat_id":"crown","worn_hat_source":"register"})"
                                         << "" << false << "crown"
                                         << "Crown · Legendary"
                                         << "Joined Vebrin";
        // The source in the profile belongs to the crown. Once the fedora is on display, quoting
        // that source would explain the wrong hat, so the reason is left out.
        QTest::newRow("a role's hat over the worn one: no reason")
            << R"({"worn_hat_id":"crown","worn_hat_source":"register"})"
            << "fedora" << true << "fedora"
            << "Fedora · Common"
            << "";
        // A JSON null for the hat id counts as no hat, not as an error.
        QTest::newRow("none on display") << R"({"worn_hat_id":null})"
                                         << "" << true << ""
                                         << ""
                                         << "";
        // A hat the catalogue lacks has no name or rarity to show, so the whole row is left out.
        QTest::newRow("not in the catalogue") << "{}"
                                              << "laser" << true << ""
                                              << ""
                                              << "";
    }
    void wornHat()
    {
        QFETCH(QString, profile);
        QFETCH(QString, given);
        QFETCH(bool, isMe);
        QFETCH(QString, hat);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        const Json map = parse(profile);
        // Two steps: shownHat picks the hat on display from the given one and the profile, then
        // wornHatFacts looks at the profile again to decide whether that hat may carry a reason.
        const std::optional<WornHatFacts> facts =
            wornHatFacts(map, shownHat(given.isEmpty() ? std::nullopt : std::optional<QString>(given), map), isMe, {});
        QCOMPARE(facts.has_value(), !hat.isEmpty());
        // Leaves before the optional is read: in the rows without a hat it holds nothing, and
        // reading through it would be undefined behaviour.
        if (!facts)
            return;
        QCOMPARE(facts->hatId, hat);
        QCOMPARE(facts->value, value);
        QCOMPARE(facts->reason, reason);
    }

    void wornWeapon_data()
    {
        QTest::addColumn<QString>("profile");
        // A weapon the caller already knows the wearer holds. It is used only when the profile
        // names none that the catalogue contains.
        QTest::addColumn<QString>("known"); // empty: none known
        QTest::addColumn<bool>("isMe");
        QTest::addColumn<bool>("forgeSells");
        QTest::addColumn<QString>("weapon"); // empty: no row
        QTest::addColumn<QString>("value");
        // The rarity is checked twice: capitalised inside the value, and here as the lower-case
        // name the facts carry separately.
        QTest::addColumn<QString>("rarity");
        QTest::addColumn<QString>("reason");
        // Both a profile weapon and a known one are present; the profile's sword wins over the
        // dagger.
        QTest::newRow("own, to its owner") << R"({"worn_weapon_id":"sword","worn_weapon_source":"register"})"
                                           << "dagger" << true << false << "sword"
                                           << "Sword · Uncommon"
                                           << "uncommon"
                                           << "You joined Vebrin";
        QTest::newRow("own, about them") << R"({"worn_weapon_id":"sword","worn_weapon_source":"register"})"
                                         << "" << false << false << "sword"
                                         << "Sword · Uncommon"
                                         << "uncommon"
                                         << "Joined Vebrin";
        // A source the code does not recognise is not an error: it gets the wording for a
        // hand-granted item, not an empty reason.
        QTest::newRow("unknown source: hand-granted") << R"({"worn_weapon_id":"dagger","worn_weapon_source":"lottery"})"
                                                      << "" << false << false << "dagger"
                                                      << "Dagger · Common"
                                                      << "common"
                                                      << "Awarded by the Vebrin team";
        // This row and the next share one profile and differ only in whether the forge sells the
        // dagger. That alone turns no reason into the forge's reason.
        QTest::newRow("no source: no reason") << R"({"worn_weapon_id":"dagger"})"
                                              << "" << true << false << "dagger"
                                              << "Dagger · Common"
                                              << "common"
                                              << "";
        QTest::newRow("no source, sold by the forge") << R"({"worn_weapon_id":"dagger"})"
                                                      << "" << true << true << "dagger"
                                                      << "Dagger · Common"
                                                      << "common"
                                                      << "Available in the Zuriv Aroro";
        // The profile's laser is not in the catalogue, so the known sword takes its place. The
        // source in the profile spoke of the laser, and it must not be attached to the sword.
        QTest::newRow("not in the catalogue: the known weapon, no reason")
            << R"({"worn_weapon_id":"laser","worn_weapon_source":"register"})"
            << "sword" << true << false << "sword"
            << "Sword · Uncommon"
            << "uncommon"
            << "";
        // A number where text is expected is treated as no weapon, and the lookup goes on to the
        // known one.
        QTest::newRow("not a text: the known weapon") << R"({"worn_weapon_id":7})"
                                                      << "dagger" << false << false << "dagger"
                                                      << "Dagger · Common"
                                                      << "common"
                                                      << "";
        QTest::newRow("nothing known") << R"({"worn_weapon_id":null})"
                                       << "" << true << false << ""
                                       << ""
                                       << ""
                                       << "";
        // The fallback has to be in the catalogue as well; otherwise there is no row.
        QTest::newRow("known one outside the catalogue") << "{}"
                                                         << "laser" << true << false << ""
                                                         << ""
                                                         << ""
                                                         << "";
        // Even a profile that is no map leaves the known weapon usable, because it comes from
        // outside the profile.
        QTest::newRow("not a map") << "[]"
                                   << "dagger" << false << false << "dagger"
                                   << "Dagger · Common"
                                   << "common"
                                   << "";
    }
    void wornWeapon()
    {
        QFETCH(QString, profile);
        QFETCH(QString, known);
        QFETCH(bool, isMe);
        QFETCH(bool, forgeSells);
        QFETCH(QString, weapon);
        QFETCH(QString, value);
        QFETCH(QString, rarity);
        QFETCH(QString, reason);
        rewards::ReasonScope scope;
        QString asked;
        // Answers for the forge and notes which item it was asked about. asked is captured by
        // reference, so the call has to happen while this slot is still running.
        scope.isForgeItem = [forgeSells, &asked](const QString &itemId) {
            asked = itemId;
            return forgeSells;
        };
        const std::optional<WornWeaponFacts> facts = wornWeaponFacts(
            parse(profile), known.isEmpty() ? std::nullopt : std::optional<QString>(known), isMe, scope);
        // The presence of a row is checked against the expectation before the early return, so a
        // missing row cannot slip through as a pass.
        QCOMPARE(facts.has_value(), !weapon.isEmpty());
        if (!facts)
            return;
        QCOMPARE(facts->weaponId, weapon);
        QCOMPARE(facts->value, value);
        QCOMPARE(facts->rarityName, rarity);
        QCOMPARE(facts->reason, reason);
        // The forge is asked by a prefixed id, "weapon:dagger", not by the bare weapon id. Rows
        // where it sells nothing do not fix whether the question is asked at all.
        if (forgeSells)
            QCOMPARE(asked, QStringLiteral("weapon:") + weapon);
    }
};

VEBRIN_TEST(TestProfileFacts)
#include "profile_facts_test.moc"
