// Emoji held as inline objects in an edited document: which clusters become objects, the text
// spelled out again, positions both ways, and undoing the turning.
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include "core/composer/emoji_objects.h"
#include "test_registry.h"

using namespace composer;

namespace {

constexpr QChar kObject(0xFFFC);

QTextDocument *documentWith(const QString &text, QObject *parent)
{
    auto *document = new QTextDocument(parent);
    QTextCursor(document).insertText(text);
    replaceEmojiText(*document);
    return document;
}

} // namespace

class TestEmojiObjects : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void spans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<EmojiSpan>>("spans");
        using L = QList<EmojiSpan>;
        QTest::newRow("plain") << QStringLiteral("hello, world") << L{};
        QTest::newRow("astral") << QStringLiteral("a😄b") << L{{1, 2}};
        QTest::newRow("skin tone") << QStringLiteral("👍🏽!") << L{{0, 4}};
        QTest::newRow("flag") << QStringLiteral("🇩🇪") << L{{0, 4}};
        QTest::newRow("joined family") << QStringLiteral("x👨‍👩‍👧") << L{{1, 8}};
        QTest::newRow("heart with selector") << QStringLiteral("❤️❤") << L{{0, 2}};
        QTest::newRow("bmp shown as emoji") << QStringLiteral("⭐ ✅") << L{{0, 1}, {2, 1}};
        QTest::newRow("keycap") << QStringLiteral("1️⃣ 1") << L{{0, 3}};
        QTest::newRow("text symbols") << QStringLiteral("© ® ™ → 𝕏 🄰") << L{};
        QTest::newRow("lone surrogate") << QString(QChar(0xD83D)) + QStringLiteral("a") << L{};
        // Joined with the mark into one cluster, the two units would read as an astral emoji.
        QTest::newRow("lone surrogate with a mark")
            << QString(QChar(0xD86E)) + QChar(0x1DD9) + QStringLiteral("✨") << L{{2, 1}};
        QTest::newRow("object char") << QString(kObject) << L{};
    }

    void spans()
    {
        QFETCH(QString, text);
        QFETCH(QList<EmojiSpan>, spans);
        QCOMPARE(emojiSpans(text), spans);
    }

    void textAndPositions()
    {
        QObject owner;
        const QString text = QStringLiteral("a😄b👍🏽c\n🇩🇪\u00A0d");
        QTextDocument *document = documentWith(text, &owner);
        QCOMPARE(document->toPlainText(), QStringLiteral("a%1b%1c\n%1 d").arg(kObject));
        QString spelled = text;
        spelled.replace(QChar::Nbsp, QLatin1Char(' ')); // as toPlainText gives it
        QCOMPARE(documentText(*document), spelled);
        QCOMPARE(documentText(*document, 1, 4), QStringLiteral("😄b👍🏽"));
        QCOMPARE(documentText(*document, 4, 7), QStringLiteral("c\n🇩🇪"));
        // Document position -> text position, and back.
        const QList<std::pair<int, int>> pairs{{0, 0}, {1, 1},  {2, 3},  {3, 4}, {4, 8},
                                               {5, 9}, {6, 10}, {7, 14}, {9, 16}};
        for (const auto &[doc, txt] : pairs) {
            QCOMPARE(textPosition(*document, doc), txt);
            QCOMPARE(documentPosition(*document, txt), doc);
        }
        // Inside an emoji: the start of its object; past the end: the end.
        QCOMPARE(documentPosition(*document, 2), 1);
        QCOMPARE(documentPosition(*document, 6), 3);
        QCOMPARE(documentPosition(*document, 100), 9);
    }

    void undoTakesTheTurningBack()
    {
        // An edit block and its turning: one step.
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertText(QStringLiteral("hi"));
        cursor.setPosition(0);
        cursor.beginEditBlock();
        cursor.insertText(QStringLiteral("😄🎉 "));
        cursor.endEditBlock();
        QCOMPARE(replaceEmojiText(document), 2);
        QCOMPARE(document.toPlainText(), QStringLiteral("%1%1 hi").arg(kObject));
        QCOMPARE(replaceEmojiText(document), 0);
        document.undo();
        QCOMPARE(document.toPlainText(), QStringLiteral("hi"));
        document.redo();
        QCOMPARE(documentText(document), QStringLiteral("😄🎉 hi"));
        QCOMPARE(document.toPlainText(), QStringLiteral("%1%1 hi").arg(kObject));
        // A lone insert: the turning is a step of its own, undone first.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral(" 👋"));
        QCOMPARE(replaceEmojiText(document), 1);
        document.undo();
        QCOMPARE(document.toPlainText(), QStringLiteral("%1%1 hi 👋").arg(kObject));
        document.undo();
        QCOMPARE(document.toPlainText(), QStringLiteral("%1%1 hi").arg(kObject));
        document.redo();
        document.redo();
        QCOMPARE(document.toPlainText(), QStringLiteral("%1%1 hi %1").arg(kObject));
        QCOMPARE(documentText(document), QStringLiteral("😄🎉 hi 👋"));
    }
};

VEBRIN_TEST(TestEmojiObjects)
#include "emoji_objects_test.moc"
