// Editing a message in place: shortcodes in the field, the tokens put back on saving (those of
// other servers too), what counts as unchanged, and the history's time lines.
#include <QtTest>

#include <cstdlib>
#include <ctime>

#include "core/bubbles/edit_rules.h"
#include "core/utils/text/emoji_tokens.h"
#include "test_registry.h"

using namespace bubbles;

namespace {

const QString kWave = QStringLiteral("<:wave:0123456789abcdef>");
// The part after the @ marks the other server. resolveHere has no entry for "party", so this token
// can only come back from what startEdit remembered.
const QString kOtherServer = QStringLiteral("<a:party:fedcba9876543210@aaaaaaaa-bbbb>");

// This server's emoji: "wave" and "smile" resolve; everything else stays a shortcode.
QString resolveHere(const QString &text)
{
    return emoji_tokens::rewriteShortcodes(text, [](const QString &name) -> std::optional<QString> {
        if (name == QLatin1String("smile"))
            return QStringLiteral("<:smile:1111111111111111>");
        if (name == QLatin1String("wave"))
            return kWave;
        // No value leaves the shortcode as typed, so ":nope:" goes out as plain text.
        return std::nullopt;
    });
}

} // namespace

// Qt Test runs the private slots; one ending in _data fills a table, and the slot of the same name
// without it then runs once per row.
class TestBubbleEditRules : public QObject
{
    Q_OBJECT

private slots:
    void fieldShowsShortcodes()
    {
        const EditStart start = startEdit(QStringLiteral("hi ") + kWave + QStringLiteral(" and ") + kOtherServer);
        QCOMPARE(start.fieldText, QStringLiteral("hi :wave: and :party:"));
        // Keyed by the bare name, without colons; the value is the whole token, server part
        // included.
        QCOMPARE(start.tokens.value(QStringLiteral("party")), kOtherServer);
    }

    void saving_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("field"); // empty: the field as it opened
        QTest::addColumn<QString>("sent");  // empty: nothing sent
        const QString waveText = QStringLiteral("hello ") + kWave;
        QTest::newRow("unchanged with a token") << waveText << QString() << QString();
        QTest::newRow("blanks only") << waveText << QStringLiteral("   \n ") << QString();
        QTest::newRow("unchanged once trimmed") << waveText << QStringLiteral("  hello :wave:\n") << QString();
        // The outer blanks go and the shortcode turns back into its token, while the blank before
        // "again" stays.
        QTest::newRow("trimmed before sending")
            << waveText << QStringLiteral("  hello :wave: again ") << QStringLiteral("hello ") + kWave + " again";
        QTest::newRow("other server's token comes back")
            << kOtherServer + QStringLiteral(" yay") << QStringLiteral(":party: yay!")
            << kOtherServer + QStringLiteral(" yay!");
        QTest::newRow("a new shortcode resolves") << QStringLiteral("plain") << QStringLiteral("plain :smile:")
                                                  << QStringLiteral("plain <:smile:1111111111111111>");
        QTest::newRow("an unknown shortcode stays")
            << QStringLiteral("plain") << QStringLiteral("plain :nope:") << QStringLiteral("plain :nope:");
    }
    void saving()
    {
        QFETCH(QString, content);
        QFETCH(QString, field);
        QFETCH(QString, sent);
        const EditStart start = startEdit(content);
        // An empty cell means the field was left alone, so a row that tests a blanked field needs
        // white space in it, as "blanks only" has.
        const auto result = editResult(field.isEmpty() ? start.fieldText : field, content, start, resolveHere);
        // No result becomes a null string, which compares equal to the empty cell.
        QCOMPARE(result.value_or(QString()), sent);
    }

    void historyTimes_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("time");
        // 10:00 UTC plus two hours gives 12:00, with the day written before the month.
        QTest::newRow("two hours ahead of UTC")
            << QByteArray(R"({"edited_at":"2024-05-01T10:00:00Z","old_content":"a"})") << "01.05.2024 12:00";
        QTest::newRow("not a time") << QByteArray(R"({"edited_at":"yesterday"})") << "yesterday";
        QTest::newRow("no time") << QByteArray(R"({"old_content":"a"})") << "";
    }
    void historyTimes()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, time);
        // A null array means TZ was not set at all, which the restore below keeps apart from set
        // but empty.
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", "UTC-2"); // POSIX: two hours ahead of UTC
        // The C library rereads TZ here; the second call does the same after the restore.
        tzset();
        const QString got = historyTimeLabel(Json::parse(entry.toStdString()));
        if (saved.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved);
        tzset();
        // Compared only after TZ is back, because a failing QCOMPARE returns at once and would
        // leave the changed zone to later tests.
        QCOMPARE(got, time);
    }
};

VEBRIN_TEST(TestBubbleEditRules)
#include "edit_rules_test.moc"
