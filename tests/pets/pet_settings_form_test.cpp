// The pet settings form and its small rules: hours and zone names, the answer count, the
// personality limit on code points, the zones offered and filtered, the diary's channels, the
// roles holding a pet bit; and the form itself: clean defaults, edits undone leaving it clean,
// server changes taking only untouched groups, the zone sent only when it changed, the zone
// claimed once by a manager.
#include <QtTest>

#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/models/channel.h"
#include "core/models/role.h"
#include "core/pets/pet_settings_form.h"
#include "test_registry.h"

namespace {

// Parses a server-shaped body through PetView::fromJson, so the form tests start from the same
// parsing step as a real answer. With no arguments it gives a manager's view without settings.
PetView petView(const Json &settings = nullptr, bool manage = true, const char *personality = "Shy",
                const char *coat = "snow")
{
    Json body{{"remote", {{"pet", {{"name", "Miso"}, {"coat", coat}, {"personality", personality}}}}},
              {"can", {{"manage", manage}}}};
    // A null argument leaves the "settings" key out altogether instead of sending a JSON null. The
    // tests of the default values depend on that absence.
    if (!settings.is_null())
        body["settings"] = settings;
    return PetView::fromJson(body);
}

// Apart from the two arguments, the values equal the defaults checked in defaultsAreClean (sleep
// 23 to 7, 20 answers, visits closed), so a test that passes one argument changes exactly one
// setting.
Json settingsJson(bool greet = true, const char *tz = "UTC")
{
    return Json{{"greet", greet}, {"diary", true},         {"diary_channel", nullptr},
                {"sleep", true},  {"sleep_from", 23},      {"sleep_to", 7},
                {"tz", tz},       {"answers_per_day", 20}, {"visits_open", false}};
}

// This character lies outside the 16-bit range, so each one takes two QChars: wide(2001) has a
// size() of 4002 but only 2001 code points.
QString wide(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QString::fromUcs4(U"\U0001F408", 1);
    return out;
}

} // namespace

// Qt Test calls each private slot as a test. A slot with a _data partner runs once per row of the
// table that partner fills. Every test builds its own form, so no edit or claim carries over to
// another.
class TestPetSettingsForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows hold results already computed, so the helpers run while the table is being filled
    // and textRules only compares two strings.
    void textRules_data()
    {
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("want");
        QTest::newRow("hour 0") << pet_settings::hourText(0) << "00:00";
        QTest::newRow("hour 7") << pet_settings::hourText(7) << "07:00";
        QTest::newRow("hour 23") << pet_settings::hourText(23) << "23:00";
        QTest::newRow("city") << pet_settings::zoneCity("America/New_York") << "New York";
        // Only the part after the last slash is kept, and its underscores become spaces. A name
        // without a slash, as in the next row, comes back whole.
        QTest::newRow("deep city") << pet_settings::zoneCity("America/Argentina/Buenos_Aires") << "Buenos Aires";
        QTest::newRow("UTC") << pet_settings::zoneCity("UTC") << "UTC";
    }
    void textRules()
    {
        QFETCH(QString, got);
        QFETCH(QString, want);
        QCOMPARE(got, want);
    }

    void answers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value"); // 0: none
        QTest::newRow("0") << "0" << 0;
        // The accepted range is 1 to 200, both ends included: the rows with 1 and 200 give a
        // value, those with 0 and 201 give none.
        QTest::newRow("201") << "201" << 0;
        // Leading zeros are read as decimal, so this is 50 and not the octal 40.
        QTest::newRow("050") << "050" << 50;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("blanks around") << " 200 " << 200;
        QTest::newRow("1") << "1" << 1;
        // The whole text has to be a number; the leading 12 is not taken on its own.
        QTest::newRow("letters") << "12a" << 0;
        QTest::newRow("sign") << "-5" << 0;
    }
    void answers()
    {
        QFETCH(QString, typed);
        QFETCH(int, value);
        QCOMPARE(pet_settings::answersValue(typed).value_or(0), value);
    }

    void personalityLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("kept");
        QTest::newRow("2500 letters") << QString(2500, QLatin1Char('a')) << qsizetype(2000);
        QTest::newRow("2000 untouched") << QString(2000, QLatin1Char('a')) << qsizetype(2000);
        // The input is 4002 QChars long. Keeping 2000 code points leaves 4000 QChars, whereas a
        // limit of 2000 QChars would keep just 1000 characters.
        QTest::newRow("pairs never split") << wide(2001) << qsizetype(2000);
        QTest::newRow("short") << QStringLiteral("Shy") << qsizetype(3);
    }
    void personalityLimit()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, kept);
        const QString limited = pet_settings::limitPersonality(text);
        QCOMPARE(pet_settings::codePoints(limited), kept);
        // Text may be cut from the end only, so what is left must be a prefix of the input.
        QVERIFY(text.startsWith(limited));
        // back() must not be called on an empty string, hence the first test. A high surrogate at
        // the end would mean that the cut fell inside a pair.
        QVERIFY(limited.isEmpty() || !limited.back().isHighSurrogate());
    }

    void zones()
    {
        // Without a list the current zone is the one choice; an alias the list lacks stays offered.
        QCOMPARE(pet_settings::zoneChoices({}, "UTC"), QStringList{"UTC"});
        // The choices come back sorted, with the missing current zone put in its place in the
        // order rather than at either end.
        QCOMPARE(pet_settings::zoneChoices({"Europe/Paris", "America/New_York"}, "Asia/Calcutta"),
                 (QStringList{"America/New_York", "Asia/Calcutta", "Europe/Paris"}));
        // A current zone that the list already has is not added twice.
        QCOMPARE(pet_settings::zoneChoices({"UTC", "Europe/Paris"}, "UTC"), (QStringList{"Europe/Paris", "UTC"}));
        const QStringList all{"America/New_York", "America/Argentina/Buenos_Aires", "Europe/Berlin"};
        // The typed space matches the underscore in New_York, and case is ignored. A user can
        // therefore type a city as zoneCity shows it.
        QCOMPARE(pet_settings::filterZones(all, "new y"), QStringList{"America/New_York"});
        QCOMPARE(pet_settings::filterZones(all, "BUENOS"), QStringList{"America/Argentina/Buenos_Aires"});
        // An empty filter returns the list in the order given, without sorting it.
        QCOMPARE(pet_settings::filterZones(all, ""), all);
        QCOMPARE(pet_settings::zoneChoices(pet_settings::zoneList()(), "UTC").contains("Europe/Berlin"), true);
    }

    void diaryChannels()
    {
        QList<Channel> channels;
        // Every channel except "a" and "g" differs from a plain one in a single property: private,
        // voice, archived, a parent channel or hidden. A failure thus points at one rule.
        for (const Json &c : Json::array({Json{{"id", "a"}, {"name", "general"}},
                                          Json{{"id", "b"}, {"name", "staff"}, {"visibility", "private"}},
                                          Json{{"id", "c"}, {"name", "Lounge"}, {"type", "voice"}},
                                          Json{{"id", "d"}, {"name", "old"}, {"is_archived", true}},
                                          Json{{"id", "e"}, {"name", "thread"}, {"parent_channel_id", "a"}},
                                          Json{{"id", "f"}, {"name", "hidden"}, {"visibility", "hidden"}},
                                          Json{{"id", "g"}, {"name", "news"}}}))
            channels << Channel::fromJson(c);
        QStringList ids;
        for (const Channel &c : pet_settings::diaryChannels(channels))
            ids << c.id();
        // The remaining channels keep their input order.
        QCOMPARE(ids, (QStringList{"a", "g"}));
    }

    void rolesWithABit()
    {
        QList<Role> roles;
        for (const Json &r : Json::array({Json{{"id", "low"}, {"position", 1}, {"permissions", 0x800000}},
                                          Json{{"id", "none"}, {"position", 5}, {"permissions", 0x8}},
                                          Json{{"id", "admin"}, {"position", 9}, {"permissions", 0x40}},
                                          Json{{"id", "feed"}, {"position", 3}, {"permissions", 0x1000000}}}))
            roles << Role::fromJson(r);
        QStringList ids;
        for (const Role &r : pet_settings::rolesWith(roles, 0x800000))
            ids << r.id();
        // "admin" is included although 0x800000 is not among its bits: 0x40 is enough. The bits
        // 0x8 and 0x1000000 are not. The order is by position, highest first, so 9 comes before 1
        // although the input has them the other way round.
        QCOMPARE(ids, (QStringList{"admin", "low"}));
    }

    void defaultsAreClean()
    {
        PetSettingsForm form;
        form.sync(petView());
        // QVERIFY leaves the test on failure, so the dereference on the next line is not reached
        // with an empty form.
        QVERIFY(form.base && form.form);
        const PetSettings &s = *form.form;
        QVERIFY(s.greet && s.diary && s.sleep && !s.visitsOpen && !s.diaryChannel);
        QCOMPARE(s.sleepFrom, 23);
        QCOMPARE(s.sleepTo, 7);
        QCOMPARE(s.tz, QStringLiteral("UTC"));
        QCOMPARE(s.answersPerDay, 20);
        QVERIFY(!form.dirty());
        // On and off again: clean.
        form.edit([](PetSettings &f) { f.visitsOpen = true; });
        // Dirtiness comes from comparing values, not from remembering that an edit took place,
        // which is why setting the old value again makes the form clean.
        QVERIFY(form.settingsDirty());
        form.edit([](PetSettings &f) { f.visitsOpen = false; });
        QVERIFY(!form.dirty());
    }

    void mergeByGroup()
    {
        PetSettingsForm form;
        form.sync(petView(settingsJson()));
        // Unsaved settings edits: a server change of the settings is not taken in.
        form.edit([](PetSettings &f) { f.answersPerDay = 50; });
        // The incoming settings differ only in greet, which the user never touched. The settings
        // are still held back as one group, so greet stays true beside the edited 50.
        form.sync(petView(settingsJson(false)));
        QVERIFY(form.form->greet);
        QCOMPARE(form.form->answersPerDay, 50);
        // Only the personality typed: the settings follow the server, the text stays.
        PetSettingsForm typed;
        typed.sync(petView(settingsJson()));
        typed.personality = QStringLiteral("Loud");
        // The result is false although settings and coat were both taken in, and true further down
        // where the personality is replaced. It tells about the personality text, not about
        // changes in general.
        QVERIFY(!typed.sync(petView(settingsJson(false), true, "Quiet", "grey")));
        QVERIFY(!typed.form->greet);
        // The base has to move along with the form; otherwise the server's own change would count
        // as an unsaved edit.
        QVERIFY(!typed.base->greet);
        QCOMPARE(typed.personality, QStringLiteral("Loud"));
        QCOMPARE(typed.coat, QStringLiteral("grey")); // untouched coat follows too
        // A clean personality follows the server.
        PetSettingsForm clean;
        clean.sync(petView());
        QVERIFY(clean.sync(petView(nullptr, true, "Quiet")));
        QCOMPARE(clean.personality, QStringLiteral("Quiet"));
    }

    void zoneAloneIsSent()
    {
        PetSettingsForm form;
        form.sync(petView(settingsJson(true, "Europe/Paris")));
        // The hours equal the saved 23 and 7, so the zone is the only difference and alone makes
        // the form dirty.
        form.setSleep(23, 7, QStringLiteral("Europe/Berlin"));
        QVERIFY(form.sendZone);
        QVERIFY(form.dirty());
        form.setSleep(23, 7, QStringLiteral("Europe/Paris")); // back to the saved zone
        QVERIFY(!form.sendZone);
        QVERIFY(!form.dirty());
        // New hours with the saved zone make the settings dirty, yet the zone stays out of what is
        // sent.
        form.setSleep(22, 6, QStringLiteral("Europe/Paris"));
        QVERIFY(!form.sendZone);
        QVERIFY(form.settingsDirty());
    }

    void zoneClaim_data()
    {
        QTest::addColumn<bool>("manage");
        QTest::addColumn<QString>("tz");
        QTest::addColumn<bool>("claims");
        QTest::newRow("manager, UTC") << true << "UTC" << true;
        QTest::newRow("member") << false << "UTC" << false;
        QTest::newRow("zone already set") << true << "Asia/Tokyo" << false;
        // An empty zone is not taken for "UTC", so nothing is claimed.
        QTest::newRow("empty zone") << true << "" << false;
    }
    void zoneClaim()
    {
        QFETCH(bool, manage);
        QFETCH(QString, tz);
        QFETCH(bool, claims);
        PetSettingsForm form;
        // The pointer from constData() is valid only until this statement ends. That is enough,
        // because the JSON value copies the text while it is being built.
        const PetView view = petView(settingsJson(true, tz.toUtf8().constData()), manage);
        // The call changes the form: a successful claim is used up, so this comparison must come
        // before the repeated call below. The form needs no sync first, as the view is passed in.
        QCOMPARE(form.claimsZone(view), claims);
        QVERIFY(!form.claimsZone(view)); // once at most
        if (manage)                      // a view without settings counts as "UTC"
            QCOMPARE(PetSettingsForm{}.claimsZone(petView(nullptr, true)), true);
    }

    void failureTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        QTest::newRow("diary refused") << 400 << "Not here"
                                       << "diary_channel"
                                       << "pet_settings_diary_refused";
        // An empty code becomes nullopt further down, so here the field name inside the error text
        // selects the diary message.
        QTest::newRow("diary in the text") << 400 << "bad diary_channel"
                                           << ""
                                           << "pet_settings_diary_refused";
        QTest::newRow("zone refused") << 400 << "Unknown time zone"
                                      << "tz"
                                      << "pet_settings_tz_refused";
        QTest::newRow("other 400") << 400 << "bad"
                                   << "INVALID_FIELD"
                                   << "pet_settings_save_failed";
        QTest::newRow("busy") << 503 << "later"
                              << ""
                              << "pet_settings_try_later";
        QTest::newRow("refused") << 403 << "no"
                                 << "MISSING_PERMISSION"
                                 << "pet_settings_save_failed";
        // The field name counts only with status 400; the same text under a 409 gets the general
        // message.
        QTest::newRow("diary but 409") << 409 << "diary_channel"
                                       << ""
                                       << "pet_settings_save_failed";
    }
    void failureTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, code);
        QFETCH(QString, key);
        const auto failure = std::make_exception_ptr(
            ApiException(status, error, code.isEmpty() ? std::nullopt : std::optional<QString>(code)));
        QCOMPARE(petSettingsFailureKey(failure), key);
        // A failure that is not an ApiException has neither status nor code and falls back to the
        // general key.
        QCOMPARE(petSettingsFailureKey(std::make_exception_ptr(std::runtime_error("lost"))),
                 QStringLiteral("pet_settings_save_failed"));
    }
};

VEBRIN_TEST(TestPetSettingsForm)
#include "pet_settings_form_test.moc"
