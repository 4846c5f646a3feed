// Ranking of the completion lists and the edits that accept a row.
#include <QtTest>

#include "core/composer/autocomplete.h"
#include "test_registry.h"

using namespace composer;

namespace {

// Keeps the order of the rows but drops their flag, so a comparison on names checks ranking,
// filtering and the length of the list at once.
QStringList namesOf(const QList<MentionSuggestion> &rows)
{
    QStringList names;
    for (const MentionSuggestion &r : rows)
        names.append(r.name);
    return names;
}

} // namespace

// Qt Test runs each private slot as a test and first calls the slot of the same name with _data
// added, if there is one. Column names and types there must match the QFETCH lines that read them.
class TestComposerAutocomplete : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mentionOrder_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("names");
        // "Kevin" only contains the query, so it comes last although it is a member and two
        // flagged entries stand before it: a match at the beginning outweighs the flag.
        QTest::newRow("ev") << "ev" << QStringList{"Eva", "Events", "everyone", "Kevin"};
        QTest::newRow("capital query") << "EV" << QStringList{"Eva", "Events", "everyone", "Kevin"};
        QTest::newRow("inside only") << "vin" << QStringList{"Kevin"};
        QTest::newRow("nobody") << "zz" << QStringList{};
    }

    void mentionOrder()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, names);
        // Listed in another order than any row expects, so an index that merely kept its input
        // order would fail.
        const MentionIndex index({{QStringLiteral("everyone"), true},
                                  {QStringLiteral("Kevin"), false},
                                  {QStringLiteral("Eva"), false},
                                  {QStringLiteral("Events"), true}});
        QCOMPARE(namesOf(index.rank(query)), names);
    }

    // Nine members compete for eight rows. "Ida" sorts ninth and is cut, and the two flagged
    // entries find no room, even though "Admins" would come before "Al" by plain sorting.
    void emptyQueryListsMembersFirst()
    {
        QList<MentionSuggestion> list{{QStringLiteral("everyone"), true}};
        for (const char *name : {"Hal", "Bea", "Gus", "Ida", "Cy", "Al", "Fay", "Dee", "Eli"})
            list.append({QString::fromLatin1(name), false});
        list.append({QStringLiteral("Admins"), true});
        const MentionIndex index(list);
        QCOMPARE(namesOf(index.rank(QString())), (QStringList{"Al", "Bea", "Cy", "Dee", "Eli", "Fay", "Gus", "Hal"}));
        // The first three entries are "everyone", "Hal" and "Bea". With room to spare the flagged
        // one does show, after both members.
        const MentionIndex few(list.mid(0, 3));
        QCOMPARE(namesOf(few.rank(QString())), (QStringList{"Bea", "Hal", "everyone"}));
    }

    void tenThousandMembersKeepTheBestEight()
    {
        QList<MentionSuggestion> list;
        // Counts down, so the eight names wanted are among the last added. A search that stopped
        // at its first eight matches would return the wrong ones.
        for (int i = 9999; i >= 0; --i)
            list.append({QStringLiteral("member%1").arg(i, 5, 10, QLatin1Char('0')), false});
        // Contains "member0000" one letter in, so it matches the first query too but ranks behind
        // the ten names that begin with it. The second query proves it can be found.
        list.append({QStringLiteral("xmember00001"), false});
        const MentionIndex index(list);
        const QStringList top = namesOf(index.rank(QStringLiteral("MEMBER0000")));
        QCOMPARE(top, (QStringList{"member00000", "member00001", "member00002", "member00003", "member00004",
                                   "member00005", "member00006", "member00007"}));
        QCOMPARE(namesOf(index.rank(QStringLiteral("xmember"))), QStringList{"xmember00001"});
    }

    void emojiCandidatesPutCustomFirst()
    {
        const QList<std::pair<QString, QString>> custom{
            {QStringLiteral("party_smile"), QStringLiteral("<:party_smile:0123abcd>")},
            {QStringLiteral("smile_big"), QStringLiteral("<:smile_big:0123abce>")}};
        // "party_smile" only contains the query and still precedes "smiley", which begins with it:
        // custom emoji come first as a group, and each group is ordered by itself. "smiley" before
        // "smile" shows that an exact match gets no lead.
        const QList<EmojiCandidate> rows = emojiCandidates(QStringLiteral("smile"), custom);
        QCOMPARE(rows.size(), kEmojiRows);
        QCOMPARE(rows[0].shortcode, QStringLiteral("smile_big"));
        QCOMPARE(rows[1].shortcode, QStringLiteral("party_smile"));
        QCOMPARE(rows[2], (EmojiCandidate{QStringLiteral("smiley"), QStringLiteral("😃")}));
        QCOMPARE(rows[3], (EmojiCandidate{QStringLiteral("smile"), QStringLiteral("😄")}));
        // Shortcodes that begin with the query come before earlier ones that only contain it.
        const QList<EmojiCandidate> cats = emojiCandidates(QStringLiteral("cat"), {});
        QCOMPARE(cats[0].shortcode, QStringLiteral("cat"));
        QCOMPARE(cats[1].shortcode, QStringLiteral("cat2"));
        QCOMPARE(cats[2].shortcode, QStringLiteral("smiley_cat"));
        QVERIFY(emojiCandidates(QStringLiteral("qqq"), custom).isEmpty());
    }

    void acceptingRows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("resultText");
        QTest::addColumn<int>("resultCaret");
        // The caret counts UTF-16 units. Here "@jo" fills 3 to 6 and becomes "@John " with its own
        // space, so two spaces precede "and" and the caret lands at 3 + 6 = 9.
        QTest::newRow("member") << "mention"
                                << "hi @jo and" << 6 << "John"
                                << "hi @John  and" << 9;
        QTest::newRow("everyone") << "mention"
                                  << "@" << 1 << "everyone"
                                  << "@everyone " << 10;
        // The "@" follows a letter, so it starts no mention. A caret of -1 means that no edit is
        // expected, and the text "none" is not compared.
        QTest::newRow("no query") << "mention"
                                  << "mail@jo" << 7 << "John"
                                  << "none" << -1;
        // The emoji takes two units, which puts the caret at 3 + 2 = 5. Unlike a mention, it gets
        // no space after it.
        QTest::newRow("unicode emoji") << "emoji"
                                       << "so :fi" << 6 << "🔥"
                                       << "so 🔥" << 5;
        QTest::newRow("custom emoji as shortcode") << "emoji"
                                                   << ":par!" << 4 << "<:party:0123abcd>"
                                                   << ":party:!" << 7;
        // The row replaces the whole text, so " and more" goes as well.
        QTest::newRow("slash row") << "slash"
                                   << "/ro and more" << 3 << "/roll"
                                   << "/roll " << 6;
        QTest::newRow("choice") << "choice"
                                << "/weather lo" << 11 << "London"
                                << "/weather London " << 16;
    }

    void acceptingRows()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, value);
        QFETCH(QString, resultText);
        QFETCH(int, resultCaret);
        // Stays empty when there is nothing to complete at the caret.
        std::optional<TextEdit> edit;
        if (kind == QLatin1String("mention"))
            edit = acceptMention(text, caret, value, {QStringLiteral("john")});
        else if (kind == QLatin1String("emoji"))
            edit = acceptEmoji(text, caret, {QStringLiteral("party"), value});
        else if (kind == QLatin1String("slash"))
            edit = acceptSlashRow(value);
        else
            edit = acceptChoice(text, value);
        if (resultCaret < 0) {
            QVERIFY(!edit);
            return;
        }
        QVERIFY(edit);
        QCOMPARE(edit->text, resultText);
        QCOMPARE(edit->caret, resultCaret);
    }
};

VEBRIN_TEST(TestComposerAutocomplete)
#include "autocomplete_test.moc"
