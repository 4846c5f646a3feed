/*
 * Checks the i18n module's lookups, plural choice and language switching, and then the JSON
 * language tables it reads. The first class works on state shared by the whole process, so init()
 * puts back the normal table reader, resets i18n and empties the preferences before each test. A
 * typical test sets a language, awaits the load and only then reads texts. The second class reads
 * the tables straight from the resources through the helpers below, without switching language. It
 * gathers what it finds in a list, so one run reports every problem in a table.
 */
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "await.h"
#include "core/base/json.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "test_context.h"
#include "test_registry.h"

using testsupport::await;

namespace {

// Code "pl" reads ":/l10n/pl.json". A file that cannot be opened gives empty bytes, which
// parsedTable() turns into an empty object and everyLanguage() reports as a missing table.
QByteArray resourceTable(const QString &code)
{
    i18n::tr(QStringLiteral("warm_up")); // registers the resources
    QFile f(QStringLiteral(":/l10n/%1.json").arg(code));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A table that is missing, malformed or not an object comes back as an empty object, so callers
// can look up keys without checking first.
Json parsedTable(const QString &code)
{
    auto parsed = json::parse(resourceTable(code));
    return parsed && parsed->is_object() ? *parsed : Json::object();
}

// Collects the names inside braces, each once and in order of appearance: "{votes} of {count}
// votes." gives votes, count. Only lowercase letters and underscores count as a name, so "{0}" is
// not seen.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("\\{([a-z_]+)\\}"));
    QStringList names;
    for (auto it = re.globalMatch(text); it.hasNext();)
        names << it.next().captured(1);
    names.removeDuplicates();
    return names;
}

// Splits a plural key into its base and its form: "poll_total_votes.few" gives "poll_total_votes"
// and "few". A dotted key with any other ending does not match and is treated as a plain key. The
// reference stays valid because the expression is static.
const QRegularExpression &variantPattern()
{
    static const QRegularExpression re(QStringLiteral("^(.+)\\.(zero|one|two|few|many|other)$"));
    return re;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private:
    // Holds the preferences file, so the tests leave the user's own settings alone. The directory
    // is deleted together with the test object.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void init()
    {
        // An empty reader means the built-in tables. Without this, a reader left by a test that
        // stopped at a failed check would feed the next one.
        i18n::setTableReaderForTesting({});
        i18n::resetForTesting();
        testsupport::app().setPreferences(
            std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("prefs.json"))));
        // Every test uses the same path, so a language stored by an earlier test could still be in
        // the file. Remove it first, then reload, so that the new object sees no stored values.
        QFile::remove(m_dir.filePath(QStringLiteral("prefs.json")));
        testsupport::app().preferences().reload();
    }
    // The i18n state outlives this class, so the last test's reader and language are cleared for
    // whatever runs next in the process.
    void cleanupTestCase()
    {
        i18n::setTableReaderForTesting({});
        i18n::resetForTesting();
    }

    void lookupFallsBackToEnglishThenKey()
    {
        QCOMPARE(i18n::tr(QStringLiteral("appearance_mode")), QStringLiteral("Light or dark"));
        QCOMPARE(i18n::tr(QStringLiteral("no_such_key")), QStringLiteral("no_such_key"));
        QCOMPARE(i18n::trOr(QStringLiteral("no_such_key"), QStringLiteral("fallback")), QStringLiteral("fallback"));
        // The fallback is used only when the key is found nowhere, so "x" is ignored here.
        QCOMPARE(i18n::trOr(QStringLiteral("appearance_mode_dark"), QStringLiteral("x")), QStringLiteral("Dark"));

        // A Polish table lacking a key: that key comes from English.
        i18n::setTableReaderForTesting([](const QString &code) -> std::optional<QByteArray> {
            // Only Polish gets a table, and it holds a single key. The reader has nothing for
            // English, yet the English texts must still be there to fall back on.
            if (code == QLatin1String("pl"))
                return QByteArray(R"({"appearance_mode_dark": "Ciemny"})");
            return std::nullopt;
        });
        // The switch finishes asynchronously, so it has to be awaited before any text is read.
        await(i18n::setLanguage(QStringLiteral("pl")));
        QCOMPARE(i18n::tr(QStringLiteral("appearance_mode_dark")), QStringLiteral("Ciemny"));
        QCOMPARE(i18n::tr(QStringLiteral("appearance_mode_light")), QStringLiteral("Light"));
        QCOMPARE(i18n::trOr(QStringLiteral("no_such_key"), QStringLiteral("fb")), QStringLiteral("fb"));
    }

    void pluralForms_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("form");
        const auto rows = [](const char *code, std::initializer_list<std::pair<qint64, const char *>> cases) {
            // The row name joins code and number, as in "pl 22", so a failure shows which number
            // went wrong.
            for (const auto &[n, form] : cases)
                QTest::addRow("%s %lld", code, n) << QString::fromLatin1(code) << n << QString::fromLatin1(form);
        };
        // Only exactly 1 is "one", so 21 is "many". Numbers ending in 2 to 4 are "few" unless they
        // end in 12 to 14: 22 is "few", but 12 and 112 are "many". The sign is not dropped, or -2
        // would be "few".
        rows("pl", {{1, "one"},
                    {2, "few"},
                    {5, "many"},
                    {12, "many"},
                    {21, "many"},
                    {22, "few"},
                    {112, "many"},
                    {0, "many"},
                    {-2, "many"}});
        // Unlike Polish, the last digit decides "one" as well: 21 is "one", while 11 and 111 are
        // "many". Here too -1 is not treated as 1.
        rows("ru", {{1, "one"}, {11, "many"}, {21, "one"}, {22, "few"}, {111, "many"}, {25, "many"}, {-1, "many"}});
        // Beyond 2 the last two digits decide: 110 ends in 10 and is "few" like 3, while 100 and
        // 102 end in 00 and 02 and are "other".
        rows("ar", {{0, "zero"},
                    {1, "one"},
                    {2, "two"},
                    {3, "few"},
                    {11, "many"},
                    {100, "other"},
                    {102, "other"},
                    {110, "few"},
                    {-1, "many"}});
        rows("en", {{1, "one"}, {0, "other"}, {2, "other"}, {-1, "other"}});
        rows("tr", {{1, "one"}, {21, "other"}});
        // An unknown code follows the same one and other split as English.
        rows("xx", {{1, "one"}, {3, "other"}});
    }
    void pluralForms()
    {
        QFETCH(QString, code);
        QFETCH(qint64, n);
        QFETCH(QString, form);
        QCOMPARE(i18n::pluralForm(code, n), form);
    }

    void trArgs_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("args"); // name, value, name, value ...
        QTest::addColumn<QString>("expected");
        QTest::newRow("en one") << "en"
                                << "members_count" << QStringList{"count", "1"} << "1 member";
        QTest::newRow("en other") << "en"
                                  << "members_count" << QStringList{"count", "2"} << "2 members";
        // With no "count" among the arguments, "n" chooses the form, here the ".one" text.
        QTest::newRow("en only n") << "en"
                                   << "people_picker_count" << QStringList{"n", "1"} << "1 match";
        // "many" is no number, so no variant is chosen and the value goes into the base text as it
        // stands.
        QTest::newRow("en count not a number") << "en"
                                               << "members_count" << QStringList{"count", "many"} << "many members";
        // A count that does not parse is not replaced by n.
        QTest::newRow("en bad count, good n")
            << "en"
            << "people_picker_count" << QStringList{"count", "x", "n", "1"} << "1 matches";
        // With neither count nor n the base text is used, and a placeholder without a value stays
        // visible in the result.
        QTest::newRow("en no count") << "en"
                                     << "pet_named_votes" << QStringList{"votes", "4"} << "4 of {count} votes.";
        // The count is found by its name and not its position: it comes second here, and its 1
        // still selects "vote" rather than "votes".
        QTest::newRow("en order of args")
            << "en"
            << "pet_named_votes" << QStringList{"votes", "2", "count", "1"} << "2 of 1 vote.";
        QTest::newRow("pl few") << "pl"
                                << "members_count" << QStringList{"count", "22"} << "22 osoby";
        QTest::newRow("pl many") << "pl"
                                 << "members_count" << QStringList{"count", "25"} << "25 osób";
        // Polish has only ".one" of this key: few uses the Polish base text, never an English variant.
        QTest::newRow("pl missing variant") << "pl"
                                            << "joined_threads" << QStringList{"count", "3"} << "DOŁĄCZONE WĄTKI: 3";
        QTest::newRow("ru 21 is one") << "ru"
                                      << "members_count" << QStringList{"count", "21"} << "21 участник";
        QTest::newRow("ru only n") << "ru"
                                   << "people_presence_days" << QStringList{"n", "3"} << "3 дня назад";
        QTest::newRow("ar two") << "ar"
                                << "members_count" << QStringList{"count", "2"} << "عضوان";
        QTest::newRow("ar many") << "ar"
                                 << "members_count" << QStringList{"count", "11"} << "11 عضوًا";
        // "pet_food_left" has no ".other" in Arabic: 100 uses the base text.
        QTest::newRow("ar missing other") << "ar"
                                          << "pet_food_left" << QStringList{"count", "100"} << "بقي 100 إجابة";
        // There is no table for "xx", so the English base text is used. The English ".one" variant
        // is not, which is why the result reads "1 members".
        QTest::newRow("unknown language") << "xx"
                                          << "members_count" << QStringList{"count", "1"} << "1 members";
    }
    void trArgs()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        await(i18n::setLanguage(language));
        i18n::Args pairs;
        // Takes the flat list two at a time. The bound i + 1 keeps a last name without a value
        // from reading past the end.
        for (int i = 0; i + 1 < args.size(); i += 2)
            pairs.emplace_back(args[i], args[i + 1]);
        QCOMPARE(i18n::trArgs(key, pairs), expected);
    }

    void trArgsInsertsValuesUnchanged()
    {
        // The date value looks like a placeholder itself. It has to come out as typed, neither
        // looked up again nor removed.
        const QString text =
            i18n::trArgs(QStringLiteral("new_messages_since"), {{QStringLiteral("count"), QStringLiteral("3")},
                                                                {QStringLiteral("time"), QStringLiteral("9:05 PM")},
                                                                {QStringLiteral("date"), QStringLiteral("{x}")}});
        QCOMPARE(text, QStringLiteral("3 new messages since 9:05 PM on {x}"));
    }

    void trWithPrefixKeepsOnlyVariantsOfCurrentLanguage()
    {
        await(i18n::setLanguage(QStringLiteral("pl")));
        Json texts = i18n::trWithPrefix(QStringLiteral("poll_total"));
        QStringList keys;
        for (auto it = texts.begin(); it != texts.end(); ++it)
            keys << QString::fromStdString(it.key());
        // The comparison depends on order, with ".one" ahead of ".few", so the keys must not come
        // back sorted by name. Polish has no ".many" for this key, and none is made up from
        // English.
        QCOMPARE(keys, (QStringList{"poll_total_votes", "poll_total_votes.one", "poll_total_votes.few"}));
        QCOMPARE(texts["poll_total_votes.few"].get<std::string>(), std::string("{count} głosy"));

        // Russian has no variants of this key while English has ".one": none is handed out.
        await(i18n::setLanguage(QStringLiteral("ru")));
        texts = i18n::trWithPrefix(QStringLiteral("joined_threads"));
        QCOMPARE(int(texts.size()), 1);
        QCOMPARE(texts["joined_threads"].get<std::string>(), std::string("ВЕТКИ С ВАШИМ УЧАСТИЕМ: {count}"));

        // A language whose table is missing: English texts, no variants.
        await(i18n::setLanguage(QStringLiteral("xx")));
        texts = i18n::trWithPrefix(QStringLiteral("members_count"));
        QCOMPARE(int(texts.size()), 1);
        QCOMPARE(texts["members_count"].get<std::string>(), std::string("{count} members"));
    }

    void deviceLanguage_data()
    {
        QTest::addColumn<QStringList>("locales");
        QTest::addColumn<QString>("expected");
        // "xx" is passed over, and "de_AT" is cut to "de" before it is compared.
        QTest::newRow("first supported wins") << QStringList{"xx", "de_AT"} << "de";
        QTest::newRow("dash form") << QStringList{"fr-CA", "en-US"} << "fr";
        QTest::newRow("region ignored pt_PT") << QStringList{"pt_PT"} << "pt";
        QTest::newRow("region ignored pt-BR") << QStringList{"pt-BR"} << "pt";
        QTest::newRow("script ignored") << QStringList{"ar-Arab-EG"} << "ar";
        QTest::newRow("none supported") << QStringList{"ja_JP", "zh-Hans"} << "en";
        QTest::newRow("empty") << QStringList{} << "en";
        // Both entries are supported, so the list's own order decides.
        QTest::newRow("order kept") << QStringList{"tr-TR", "ru"} << "tr";
    }
    void deviceLanguage()
    {
        QFETCH(QStringList, locales);
        QFETCH(QString, expected);
        QCOMPARE(i18n::detectDeviceLanguage(locales), expected);
    }

    void storedPreferenceWinsAndDetectedIsNotStored()
    {
        // Stored before the load, so loadLanguagePreference() finds it and does not need the
        // device's language.
        QVERIFY(testsupport::app().preferences().setValue(QStringLiteral("language"), "ru"));
        await(i18n::loadLanguagePreference(testsupport::app().preferences()));
        QCOMPARE(i18n::currentLanguage(), QStringLiteral("ru"));
        QVERIFY(i18n::isLanguageLoaded(QStringLiteral("ru")));
        QCOMPARE(i18n::tr(QStringLiteral("appearance_mode_dark")), QStringLiteral("Тёмная"));

        // Drops the Russian state from the first half, so the second load has to choose the
        // language afresh.
        i18n::resetForTesting();
        QVERIFY(testsupport::app().preferences().remove(QStringLiteral("language")));
        await(i18n::loadLanguagePreference(testsupport::app().preferences()));
        // The expected value comes from the same detection, so the test holds on a machine set to
        // any language.
        QCOMPARE(i18n::currentLanguage(), i18n::detectDeviceLanguage());
        // The detected language is not written back. Storing it would make it look like the user's
        // choice and would hide a later change of the device language.
        QVERIFY(!testsupport::app().preferences().contains(QStringLiteral("language")));
    }

    void unsupportedStoredCodeIsKeptWithEnglishTexts()
    {
        QVERIFY(testsupport::app().preferences().setValue(QStringLiteral("language"), "xx"));
        await(i18n::loadLanguagePreference(testsupport::app().preferences()));
        // The stored code stays current although it has no table. Only the texts and the date
        // locale fall back to English.
        QCOMPARE(i18n::currentLanguage(), QStringLiteral("xx"));
        QCOMPARE(i18n::getDateLocale(), QStringLiteral("en_US"));
        QCOMPARE(i18n::tr(QStringLiteral("appearance_mode_light")), QStringLiteral("Light"));
    }

    void dateLocale_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("locale");
        // The region is a fixed choice per language: "pt" always gives pt_BR, and "ar" has none.
        // "PL" gives en_US because codes are compared with their case.
        const char *rows[][2] = {{"en", "en_US"}, {"pl", "pl_PL"}, {"de", "de_DE"}, {"ru", "ru_RU"}, {"es", "es_ES"},
                                 {"fr", "fr_FR"}, {"pt", "pt_BR"}, {"tr", "tr_TR"}, {"ar", "ar"},    {"PL", "en_US"}};
        for (auto &r : rows)
            QTest::newRow(r[0]) << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1]);
    }
    void dateLocale()
    {
        QFETCH(QString, code);
        QFETCH(QString, locale);
        await(i18n::setLanguage(code));
        QCOMPARE(i18n::getDateLocale(), locale);
    }

    void switchingNotifiesOnlyOnChange()
    {
        QObject owner;
        QStringList heard;
        // Listening alone reports nothing: a first call with the current language would add an
        // entry ahead of "de" and fail the comparison below.
        i18n::languageChanges().listen(&owner, [&](const QString &code) { heard << code; });
        await(i18n::setLanguage(QStringLiteral("de")));
        // Repeats the current language, so it has to finish without a second "de" in the list.
        await(i18n::setLanguage(QStringLiteral("de")));
        await(i18n::setLanguage(QStringLiteral("en")));
        QCOMPARE(heard, (QStringList{"de", "en"}));
        QCOMPARE(i18n::languageChanges().value(), QStringLiteral("en"));
        // Tables are loaded when a language is asked for, and nothing here asked for French.
        QVERIFY(!i18n::isLanguageLoaded(QStringLiteral("fr")));
    }

    void overlappingSwitchesBothComplete()
    {
        // Both switches are started before either is awaited, so their loads may overlap.
        auto first = i18n::setLanguage(QStringLiteral("fr"));
        auto second = i18n::setLanguage(QStringLiteral("es"));
        await(std::move(first));
        await(std::move(second));
        QVERIFY(i18n::isLanguageLoaded(QStringLiteral("fr")));
        QVERIFY(i18n::isLanguageLoaded(QStringLiteral("es")));
        // Either language may end up current. What matters is that the current code, the announced
        // value and the texts all agree on the same one.
        QVERIFY(i18n::currentLanguage() == QLatin1String("fr") || i18n::currentLanguage() == QLatin1String("es"));
        QCOMPARE(i18n::languageChanges().value(), i18n::currentLanguage());
        QCOMPARE(i18n::tr(QStringLiteral("appearance_mode_dark")),
                 i18n::currentLanguage() == QLatin1String("fr") ? QStringLiteral("Sombre") : QStringLiteral("Oscuro"));
    }

    void failedLoadFallsBackAndIsRetried_data()
    {
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("unreadable") << true;
        QTest::newRow("not json") << false;
    }
    void failedLoadFallsBackAndIsRetried()
    {
        QFETCH(bool, unreadable);
        // The flag is captured by value because i18n keeps the reader. If a check below fails, the
        // test returns early and the reader outlives this function's variables until the next
        // init().
        i18n::setTableReaderForTesting([unreadable](const QString &) -> std::optional<QByteArray> {
            if (unreadable)
                return std::nullopt;
            // A table cut off in the middle, so reading works and parsing fails.
            return QByteArray("{\"broken\": ");
        });
        await(i18n::setLanguage(QStringLiteral("de")));
        QCOMPARE(i18n::currentLanguage(), QStringLiteral("de"));
        // The language is switched although its table did not load. Not counting it as loaded is
        // what lets a later call try again.
        QVERIFY(!i18n::isLanguageLoaded(QStringLiteral("de")));
        QCOMPARE(i18n::getDateLocale(), QStringLiteral("de_DE"));
        QCOMPARE(i18n::tr(QStringLiteral("appearance_mode_dark")), QStringLiteral("Dark"));
        // Without a table the base key is used, even where English has a variant.
        QCOMPARE(i18n::trArgs(QStringLiteral("members_count"), {{QStringLiteral("count"), QStringLiteral("1")}}),
                 QStringLiteral("1 members"));

        i18n::setTableReaderForTesting({});
        // German is already current, yet the call must read the table again instead of returning
        // early. The plural variant then comes back: "1 Mitglied".
        await(i18n::setLanguage(QStringLiteral("de")));
        QVERIFY(i18n::isLanguageLoaded(QStringLiteral("de")));
        QCOMPARE(i18n::trArgs(QStringLiteral("members_count"), {{QStringLiteral("count"), QStringLiteral("1")}}),
                 QStringLiteral("1 Mitglied"));
    }
};

// The language tables themselves: every language carries every English key, and its plural
// variants and placeholders fit.
class TestLanguageTables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyLanguage_data()
    {
        QTest::addColumn<QString>("code");
        // Rows come from the module's own list, so a newly supported language is checked without a
        // change here.
        for (const auto &l : i18n::supportedLanguages())
            QTest::newRow(qPrintable(l.code)) << l.code;
    }

    void everyLanguage()
    {
        QFETCH(QString, code);
        const QByteArray bytes = resourceTable(code);
        // These two checks stop the test at once, since nothing below makes sense without a table.
        // Later findings are collected instead.
        QVERIFY2(!bytes.isEmpty(), "table missing from the resources");
        auto parsed = json::parse(bytes);
        QVERIFY2(parsed && parsed->is_object(), "table is not one JSON object");
        // English is also a row of its own, so its table is checked against itself for forms,
        // placeholders and empty texts.
        const Json english = parsedTable(QStringLiteral("en"));

        QStringList problems;
        for (auto it = parsed->begin(); it != parsed->end(); ++it)
            if (!it.value().is_string())
                problems << QStringLiteral("not a text: ") + QString::fromStdString(it.key());

        // Every English key that is not a plural variant.
        for (auto it = english.begin(); it != english.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            // English variants are not required elsewhere, because languages differ in their
            // forms. A base key is required, since it is the text used when a variant is missing.
            if (!variantPattern().match(key).hasMatch() && !parsed->contains(it.key()))
                problems << QStringLiteral("missing: ") + key;
        }

        // These lists have to match what pluralForm() can return. Polish and Russian have no
        // "other", so such a variant would never be shown. A new language with different plural
        // rules needs its own branch here.
        QStringList forms;
        if (code == QLatin1String("ar"))
            forms = {"zero", "one", "two", "few", "many", "other"};
        else if (code == QLatin1String("pl") || code == QLatin1String("ru"))
            forms = {"one", "few", "many"};
        else
            forms = {"one", "other"};

        for (auto it = parsed->begin(); it != parsed->end(); ++it) {
            // Already reported by the first loop. Skipping it keeps the string conversion below
            // from throwing.
            if (!it.value().is_string())
                continue;
            const QString key = QString::fromStdString(it.key());
            const QString text = QString::fromStdString(it.value().get<std::string>());
            QString base = key;
            // "members_count.few" is checked under its base "members_count", so a form that
            // English lacks is still accepted.
            if (auto m = variantPattern().match(key); m.hasMatch()) {
                base = m.captured(1);
                if (!forms.contains(m.captured(2)))
                    problems << QStringLiteral("form this language never selects: ") + key;
                if (!parsed->contains(base.toStdString()))
                    problems << QStringLiteral("variant without its base key: ") + key;
            }
            if (!english.contains(base.toStdString())) {
                problems << QStringLiteral("key unknown to English: ") + key;
                // Must skip the rest: reading a key that a const JSON object does not hold is
                // undefined behaviour.
                continue;
            }
            // Names are compared with the English base text. An extra one would get no value and
            // stay visible in braces. A name left out is not reported, because a variant may say
            // the number in words, as the Arabic form for two does.
            const QStringList allowed =
                placeholders(QString::fromStdString(english[base.toStdString()].get<std::string>()));
            for (const QString &name : placeholders(text))
                if (!allowed.contains(name))
                    problems << QStringLiteral("placeholder {%1} not in English: %2").arg(name, key);
            if (text.trimmed().isEmpty())
                problems << QStringLiteral("empty text: ") + key;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Signing in has one name per language on every sign-in form: each text of the act uses the
    // language's term, none the other word for it (or, in French, the other form of address).
    void signingInHasOneName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("otherWords");
        // The term matches "Sign in", "signed in" and "signing-in". The second pattern catches
        // "Log in", "login" and "logged in".
        QTest::newRow("en") << "en"
                            << R"([Ss]ign(ed|ing)?[ -]in)"
                            << R"([Ll]og(ged)? ?in)";
        QTest::newRow("ar") << "ar"
                            << "الدخول"
                            << "ولوج";
        // The stem "meld" covers both "anmelden" and "Anmeldung", and the other pattern catches
        // "einloggen" as well as "eingeloggt".
        QTest::newRow("de") << "de"
                            << "[Mm]eld"
                            << "[Ll]ogin|[Ee]in(ge)?logg";
        QTest::newRow("es") << "es"
                            << "[Ss]esión"
                            << R"([Aa]cced|[Ll]ogin|\bentrar\b)";
        QTest::newRow("fr") << "fr"
                            << "[Cc]onnect|[Cc]onnex"
                            << "[Ii]dentifi|[Ll]ogin|[Tt]e connecter|connecte-toi";
        QTest::newRow("pl") << "pl"
                            << "[Zz]alog|[Ll]ogow"
                            << R"(\b[Ll]ogin\b|[Ww]ejd)";
        QTest::newRow("pt") << "pt"
                            << "[Ee]ntr"
                            << "[Ll]ogin|[Cc]onectad|[Aa]cess";
        // The verb changes its stem, so four are needed, for words such as "вход", "войти",
        // "войдите" and "вошли".
        QTest::newRow("ru") << "ru"
                            << "[Вв]ход|[Вв]ойт|[Вв]ойд|[Вв]ош"
                            << "[Лл]огин|[Аа]вториз";
        QTest::newRow("tr") << "tr"
                            << "[Gg]iriş"
                            << "[Oo]turum aç|[Ll]ogin";
    }
    void signingInHasOneName()
    {
        QFETCH(QString, code);
        QFETCH(QString, term);
        QFETCH(QString, otherWords);
        const QRegularExpression must(term);
        const QRegularExpression mustNot(otherWords);
        // An invalid expression matches nothing, so a typing error in otherWords would let every
        // text pass unnoticed.
        QVERIFY(must.isValid() && mustNot.isValid());
        const Json table = parsedTable(code);
        QStringList problems;
        // The list is kept by hand: a new text about signing in is checked only once its key is
        // added here.
        for (const char *key :
             {"sign_in", "already_have_account", "offgrid_have_account", "back_to_login", "email_not_verified",
              "login_network_blocked", "offgrid_err_not_offgrid", "offgrid_session_expired",
              "offgrid_saved_servers_body", "register_check_email", "sso_error", "sso_account_exists_body",
              "sso_account_exists_body_no_email", "home_placeholder_title", "shell_offgrid_session_body"}) {
            // A missing key gives an empty text, which cannot contain the term and is therefore
            // reported like a wrong one.
            const QString text = QString::fromStdString(table.value(key, std::string()));
            // The patterns may match anywhere in the text. One barred word is enough to fail it,
            // even when the right term is there too.
            if (!must.match(text).hasMatch() || mustNot.match(text).hasMatch())
                problems << QString::fromLatin1(key) + QStringLiteral(": ") + text;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

VEBRIN_TEST(TestTranslations)
VEBRIN_TEST(TestLanguageTables)

#include "translations_test.moc"
