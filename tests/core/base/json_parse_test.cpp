// json::parse builds its values itself: it must give exactly what the library's own reader gives
// (kinds of numbers, key order, repeated keys, escapes) and refuse what it refuses.
#include <QtTest>

#include "core/base/json.h"
#include "test_registry.h"

class TestJsonParse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsTheLibrary_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("nested, key order kept")
            << QByteArray("{\"z\":1,\"a\":{\"y\":[1,{\"b\":null,\"a\":true}],\"x\":\"t\"},\"m\":[]}");
        QTest::newRow("repeated key: first place, last value") << QByteArray("{\"a\":1,\"b\":2,\"a\":3}");
        QTest::newRow("numbers") << QByteArray("[0,-1,18446744073709551615,9223372036854775807,"
                                               "-9223372036854775808,2.5,-0.0,-0,1E2]");
        QTest::newRow("number too large") << QByteArray("[1e400]");
        QTest::newRow("escapes and surrogates")
            << QByteArray("[\"a\\\"b\\\\c\\/\\n\\t\",\"\\u00e9\\ud83d\\ude00\"]");
        QTest::newRow("empty containers") << QByteArray("{\"a\":{},\"b\":[],\"c\":[[],{}]}");
        QTest::newRow("scalar") << QByteArray("  \"text\"  ");
        QTest::newRow("deep") << QByteArray(5000, '[') + QByteArray(5000, ']');
        QTest::newRow("trailing garbage") << QByteArray("{\"a\":1} x");
        QTest::newRow("two values") << QByteArray("1 2");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << QByteArray("{\"a\":[1,2");
        QTest::newRow("invalid UTF-8") << QByteArray("[\"\xff\"]");
        QTest::newRow("lone surrogate") << QByteArray("[\"\\ud800\"]");
        QTest::newRow("comment") << QByteArray("[1] /* note */");
    }
    void sameAsTheLibrary()
    {
        QFETCH(QByteArray, input);
        const Json expected = Json::parse(input.constBegin(), input.constEnd(), nullptr, false);
        const std::optional<Json> parsed = json::parse(input);
        QCOMPARE(parsed.has_value(), !expected.is_discarded());
        if (parsed) {
            QCOMPARE(json::dump(*parsed), json::dump(expected));
            // The same kind of every value (signed, unsigned and real numbers compare equal otherwise).
            const Json a = parsed->is_structured() ? parsed->flatten() : Json::array({*parsed});
            const Json b = expected.is_structured() ? expected.flatten() : Json::array({expected});
            QCOMPARE(a.size(), b.size());
            for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
                QCOMPARE(int(ia->type()), int(ib->type()));
        }
    }
};

VEBRIN_TEST(TestJsonParse)
#include "json_parse_test.moc"
