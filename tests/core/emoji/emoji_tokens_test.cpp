// Token grammar: whole-string parsing of both forms, agreement with the message markup's finder,
// and the start-of-edit rewrite.
#include <QtTest>

#include "core/utils/text/emoji_tokens.h"
#include "test_registry.h"

using emoji_tokens::TokenParts;

// Runs emoji_tokens::parse over a table of accepted and refused texts, then checks the two
// rewrites between shortcodes and tokens. The metatype declaration lets an optional TokenParts be
// a table column, where an empty optional means "not a token".
Q_DECLARE_METATYPE(std::optional<TokenParts>)

class TestEmojiTokens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<TokenParts>>("parts");
        const auto p = [](QString id, QString name, std::optional<QString> server, bool animated) {
            return std::optional<TokenParts>(TokenParts{id, name, server, animated});
        };
        const std::optional<TokenParts> none;
        QTest::newRow("static") << "<:party_parrot:0f9c2d4e>" << p("0f9c2d4e", "party_parrot", {}, false);
        QTest::newRow("animated") << "<a:party_parrot:0f9c2d4e>" << p("0f9c2d4e", "party_parrot", {}, true);
        QTest::newRow("with server") << "<:party_parrot:0f9c2d4e@1a2b3c4d>"
                                     << p("0f9c2d4e", "party_parrot", QStringLiteral("1a2b3c4d"), false);
        // An upper-case A is accepted, but only a lower-case one marks the token as animated.
        QTest::newRow("upper A is static") << "<A:wave:0f9c2d4e>" << p("0f9c2d4e", "wave", {}, false);
        // Case is ignored in matching and kept in the parts.
        QTest::newRow("case ignored") << "<:Wave:0F9C2D4E>" << p("0F9C2D4E", "Wave", {}, false);
        // The compact form carries no name, so the name is empty, and animated is false.
        QTest::newRow("compact") << "custom:0f9c2d4e@1a2b3c4d" << p("0f9c2d4e", "", QStringLiteral("1a2b3c4d"), false);
        QTest::newRow("compact upper") << "CUSTOM:0f9c2d4e" << p("0f9c2d4e", "", {}, false);
        QTest::newRow("1-char name") << "<:a:0f9c2d4e>" << none;
        QTest::newRow("33-char name") << ("<:" + QString(33, u'a') + ":0f9c2d4e>") << none;
        QTest::newRow("32-char name") << ("<:" + QString(32, u'a') + ":0f9c2d4e>") << p("0f9c2d4e", QString(32, u'a'), {}, false);
        QTest::newRow("7-char id") << "<:wave:0f9c2d4>" << none;
        QTest::newRow("short server id") << "<:wave:0f9c2d4e@1a2b>" << none;
        QTest::newRow("text after") << "<:wave:0f9c2d4e> " << none;
        QTest::newRow("text before") << "x<:wave:0f9c2d4e>" << none;
        // Under Unicode case folding U+212A matches k and, in the next row, U+017F matches s.
        // Ignoring case must therefore stop at ASCII.
        QTest::newRow("Kelvin sign name") << QString::fromUtf16(u"<:\u212Aiwi:0f9c2d4e>") << none;
        QTest::newRow("long s prefix") << QString::fromUtf16(u"cu\u017Ftom:0f9c2d4e") << none;
        QTest::newRow("compact short id") << "custom:0f9c2d4" << none;
        QTest::newRow("compact trailing") << "custom:0f9c2d4e@" << none;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<TokenParts>, parts);
        QCOMPARE(emoji_tokens::parse(text), parts);
        QCOMPARE(emoji_tokens::isCustomEmojiToken(text), parts.has_value());
    }

    // Every token the markup draws is one the rewrite keeps.
    void rewriteKeepsEveryFoundToken()
    {
        // The lookup answers any name, so whatever counts as a shortcode would change. Only the
        // free-standing :wave: does; the same text inside the first token stays, as does :w: in a
        // token whose name is too short to parse.
        const QString text = QStringLiteral("a <:wave:0f9c2d4e> b <A:X_y:0F9C2D4E@1A2B3C4D> :wave: <:w:12345678>");
        const auto lookup = [](const QString &) { return std::optional<QString>(QStringLiteral("[T]")); };
        const QString out = emoji_tokens::rewriteShortcodes(text, lookup);
        QCOMPARE(out, QStringLiteral("a <:wave:0f9c2d4e> b <A:X_y:0F9C2D4E@1A2B3C4D> [T] <:w:12345678>"));
    }

    void startOfEdit()
    {
        // Id, server and the animated mark are dropped; the text around the token stays.
        QCOMPARE(emoji_tokens::tokensToShortcodes("go <a:dance:0f9c2d4e@1a2b3c4d>!"), QStringLiteral("go :dance:!"));
        QCOMPARE(emoji_tokens::tokensToShortcodes("plain"), QStringLiteral("plain"));
    }
};

VEBRIN_TEST(TestEmojiTokens)
#include "emoji_tokens_test.moc"
