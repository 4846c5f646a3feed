// The moderation tab's values: what a settings document holds, the pickers' entries (a stored
// value outside the choices stays visible) and what a save sends.
#include <QtTest>

#include "core/base/json.h"
#include "core/server_settings/moderation_settings.h"
#include "test_registry.h"

using namespace server_settings;

// Follows the moderation values from a stored document through the pickers to the body of a save.
// Reading falls back key by key and does not clamp, so an unusual stored value survives and its
// picker adds an entry for it. Saving does clamp, and the spam values and the guest autokick go
// out in two separate bodies. Bodies are compared as whole JSON text, so an additional key fails a
// test just as a wrong value does.
class TestModerationSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsDocument_data()
    {
        QTest::addColumn<QString>("document"); // empty: the read failed
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<qint64>("timeout");
        QTest::addColumn<qint64>("autokick");
        // The fallbacks are 0 for the rate, 300 s for the timeout and 0 for the autokick. A failed
        // read, an empty object and an array all end there.
        QTest::newRow("failed read") << "" << 0LL << 300LL << 0LL;
        QTest::newRow("keys missing") << "{}" << 0LL << 300LL << 0LL;
        QTest::newRow("not an object") << "[5]" << 0LL << 300LL << 0LL;
        // Neither 7, 120 nor 45 is among the pickers' choices, and reading keeps them as they are.
        QTest::newRow("stored values")
            << R"({"spam_max_messages_per_minute":7,"spam_timeout_seconds":120,"guest_autokick_days":45})" << 7LL
            << 120LL << 45LL;
        // A value of the wrong type counts as missing: the text "5" is not turned into a number.
        QTest::newRow("mistyped keys")
            << R"({"spam_max_messages_per_minute":"5","spam_timeout_seconds":null,"guest_autokick_days":[]})" << 0LL
            << 300LL << 0LL;
        // A real such as 5.0 is still a number and reads as 5. The missing autokick key keeps its
        // own fallback.
        QTest::newRow("written as reals") << R"({"spam_max_messages_per_minute":5.0,"spam_timeout_seconds":600.0})"
                                          << 5LL << 600LL << 0LL;
    }
    void readsDocument()
    {
        QFETCH(QString, document);
        QFETCH(qint64, rate);
        QFETCH(qint64, timeout);
        QFETCH(qint64, autokick);
        const std::optional<Json> doc = document.isEmpty() ? std::nullopt : json::parse(document.toUtf8());
        // Stops a typo in a row's JSON from passing as a failed read, which would give the same
        // fallbacks and hide the mistake.
        QVERIFY(document.isEmpty() || doc);
        const ModerationSettings s = ModerationSettings::fromDocument(doc);
        QCOMPARE(s.spamMaxPerMinute, rate);
        QCOMPARE(s.spamTimeoutSeconds, timeout);
        QCOMPARE(s.guestAutokickDays, autokick);
    }

    void pickerEntries_data()
    {
        // Picks the function in pickerEntries(). A name other than "rate" or "timeout" lands on
        // the autokick picker.
        QTest::addColumn<QString>("picker");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("lastLabel");
        QTest::newRow("rate off") << "rate" << 0LL << "0,5,10,15,20,30,45,60" << "60 messages per minute";
        QTest::newRow("rate listed") << "rate" << 15LL << "0,5,10,15,20,30,45,60" << "60 messages per minute";
        // The stored value is added at the end and not sorted in, so 7 comes after 60 and the last
        // label is its own.
        QTest::newRow("rate stored off the list")
            << "rate" << 7LL << "0,5,10,15,20,30,45,60,7" << "7 messages per minute";
        QTest::newRow("timeout listed") << "timeout" << 300LL << "60,300,600,3600,86400,604800" << "7 days";
        // An added timeout gets the short form, 2m for 120 s, where a listed one is written out,
        // as in "7 days".
        QTest::newRow("timeout stored off the list")
            << "timeout" << 120LL << "60,300,600,3600,86400,604800,120" << "2m";
        QTest::newRow("autokick never") << "autokick" << 0LL << "0,1,3,7,14,30,90" << "90 days";
        QTest::newRow("autokick stored off the list") << "autokick" << 45LL << "0,1,3,7,14,30,90,45" << "45 days";
    }
    void pickerEntries()
    {
        QFETCH(QString, picker);
        QFETCH(qint64, stored);
        QFETCH(QString, values);
        QFETCH(QString, lastLabel);
        const QList<ChoiceEntry> entries = picker == u"rate"      ? spamRateChoices(stored)
                                           : picker == u"timeout" ? spamTimeoutChoices(stored)
                                                                  : guestAutokickChoices(stored);
        QStringList got;
        for (const ChoiceEntry &e : entries)
            got << QString::number(e.value);
        // One joined text checks the values, their order and their number together, so a stored
        // value listed twice would show.
        QCOMPARE(got.join(u','), values);
        QCOMPARE(entries.last().label, lastLabel);
    }

    void firstLabels()
    {
        QCOMPARE(spamRateChoices(0).first().label, QStringLiteral("Off"));
        // 300 is a listed value, so nothing is added and the first entry is the 60 s one.
        QCOMPARE(spamTimeoutChoices(300).first().label, QStringLiteral("1 minute"));
        QCOMPARE(guestAutokickChoices(0).first().label, QStringLiteral("Never"));
    }

    void saveBodies_data()
    {
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<qint64>("timeout");
        QTest::addColumn<QString>("body");
        // Turning the limit off still sends the timeout, so the chosen length is not lost. 120 is
        // no picker choice but lies within the range, and goes out unchanged.
        QTest::newRow("off keeps the timeout")
            << 0LL << 120LL << R"({"spam_max_messages_per_minute":0,"spam_timeout_seconds":120})";
        QTest::newRow("at the edges")
            << 60LL << 604800LL << R"({"spam_max_messages_per_minute":60,"spam_timeout_seconds":604800})";
        // One step past each upper edge is pulled back to it: 61 becomes 60 and 604801 becomes
        // 604800. Under the bottom, -1 becomes 0 and 59 becomes 60.
        QTest::newRow("past the top")
            << 61LL << 604801LL << R"({"spam_max_messages_per_minute":60,"spam_timeout_seconds":604800})";
        QTest::newRow("under the bottom")
            << -1LL << 59LL << R"({"spam_max_messages_per_minute":0,"spam_timeout_seconds":60})";
    }
    void saveBodies()
    {
        QFETCH(qint64, rate);
        QFETCH(qint64, timeout);
        QFETCH(QString, body);
        ModerationSettings s;
        s.spamMaxPerMinute = rate;
        s.spamTimeoutSeconds = timeout;
        s.guestAutokickDays = 30; // never part of the spam save
        QCOMPARE(json::dumpText(spamSaveBody(s).toJson()), body);
    }

    void autokickBody_data()
    {
        QTest::addColumn<qint64>("days");
        QTest::addColumn<qint64>("sent");
        // Never is sent as a plain 0. Leaving the key out would not tell the server to switch it
        // off.
        QTest::newRow("never") << 0LL << 0LL;
        QTest::newRow("at the edge") << 365LL << 365LL;
        QTest::newRow("past the edge") << 366LL << 365LL;
    }
    void autokickBody()
    {
        QFETCH(qint64, days);
        QFETCH(qint64, sent);
        const Json body = autokickSaveBody(days).toJson();
        // The autokick body holds this one key, so saving it does not touch the spam values.
        QCOMPARE(json::dumpText(body), QStringLiteral(R"({"guest_autokick_days":%1})").arg(sent));
    }
};

VEBRIN_TEST(TestModerationSettings)
#include "moderation_settings_test.moc"
