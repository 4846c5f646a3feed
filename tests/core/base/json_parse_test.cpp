// json::parse builds its values itself: it must give exactly what the library's own reader gives
// (kinds of numbers, key order, repeated keys, escapes) and refuse what it refuses; and it refuses
// input past its limits, at the limit's edge, whatever the input holds after that point.
#include <QtTest>

#include "core/base/json.h"
#include "core/base/json_reader.h"
#include "test_registry.h"

// Runs three table-driven checks on the JSON functions; Qt Test calls the `_data` slot of each
// first, then runs the slot of the same name once for each row. The first check takes its expected
// result from the library at run time, so its rows hold input alone. The second names the expected
// refusal in each row and holds json::read and json::parse to the same answer. The third passes
// its own limits and looks only at whether the input was accepted. The slots share no state, so a
// row can be added to one table without touching the others.
class TestJsonParse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsTheLibrary_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("nested, key order kept")
            << QByteArray("{\"z\":1,\"a\":{\"y\":[1,{\"b\":null,\"a\":true}],\"x\":\"t\"},\"m\":[]}");
        // The result is {"a":3,"b":2}: the later value replaces the first one where it stands, and
        // "a" does not move behind "b".
        QTest::newRow("repeated key: first place, last value") << QByteArray("{\"a\":1,\"b\":2,\"a\":3}");
        // The integers sit at the ends of the unsigned and signed 64-bit ranges, where a wrong
        // choice of type would overflow. 1E2 is whole but must come out as a real number because
        // of its exponent.
        QTest::newRow("numbers") << QByteArray("[0,-1,18446744073709551615,9223372036854775807,"
                                               "-9223372036854775808,2.5,-0.0,-0,1E2]");
        // Too large for a double, so the library discards the whole input instead of storing
        // infinity.
        QTest::newRow("number too large") << QByteArray("[1e400]");
        QTest::newRow("escapes and surrogates")
            << QByteArray("[\"a\\\"b\\\\c\\/\\n\\t\",\"\\u00e9\\ud83d\\ude00\"]");
        QTest::newRow("empty containers") << QByteArray("{\"a\":{},\"b\":[],\"c\":[[],{}]}");
        QTest::newRow("scalar") << QByteArray("  \"text\"  ");
        QTest::newRow("as deep as the limit") << QByteArray(64, '[') + QByteArray(64, ']');
        QByteArray manyKeys = "{";
        // Keys k0 to k999 come twice and k1000 to k1999 once, so k1 ends as 2001 while k1000 stays
        // 1000. k0 comes a third time after the loop and ends as true.
        for (int i = 0; i < 3000; ++i)
            manyKeys += "\"k" + QByteArray::number(i % 2000) + "\":" + QByteArray::number(i) + ",";
        QTest::newRow("many keys, a third of them repeated") << manyKeys + "\"k0\":true}";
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
        // With exceptions turned off, bad input gives a discarded value, which the next comparison
        // can test.
        const Json expected = Json::parse(input.constBegin(), input.constEnd(), nullptr, false);
        const std::optional<Json> parsed = json::parse(input);
        QCOMPARE(parsed.has_value(), !expected.is_discarded());
        if (parsed) {
            // The text shows key order and tells {} from []; the flattened comparison below
            // cannot, since flatten() turns both into null.
            QCOMPARE(json::dump(*parsed), json::dump(expected));
            // The same kind of every value (signed, unsigned and real numbers compare equal otherwise).
            const Json a = parsed->is_structured() ? parsed->flatten() : Json::array({*parsed});
            const Json b = expected.is_structured() ? expected.flatten() : Json::array({expected});
            // Equal sizes let the loop below test only the end of `a` while it advances both
            // iterators.
            QCOMPARE(a.size(), b.size());
            for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
                QCOMPARE(int(ia->type()), int(ib->type()));
        }
    }

    void refusesPastItsLimits_data()
    {
        const auto nested = [](int depth, char open, char close) {
            return QByteArray(depth, open) + QByteArray(depth, close);
        };
        // Depth 2 gives {"a":{"a":null}}.
        const auto nestedObjects = [](int depth) {
            QByteArray out;
            for (int i = 0; i < depth; ++i)
                out += "{\"a\":";
            return out + "null" + QByteArray(depth, '}');
        };
        const auto object = [](int keys) {
            QByteArray out = "{";
            for (int i = 0; i < keys; ++i)
                out += (i ? ",\"" : "\"") + QByteArray::number(i) + "\":0";
            return out + "}";
        };
        // The first item is written before the loop, so the result holds at least one; array(3,
        // "0") gives [0,0,0].
        const auto array = [](int items, const QByteArray &item) {
            QByteArray out = "[" + item;
            for (int i = 1; i < items; ++i)
                out += "," + item;
            return out + "]";
        };
        // The member, item and byte rows take their edges from these defaults. The depth rows
        // spell out 64 and 65, so a changed default depth means editing them by hand.
        const json::Limits defaults;
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("refusal");

        const QString none = json::toString(json::Refusal::none);
        const QString tooDeep = json::toString(json::Refusal::tooDeep);
        QTest::newRow("64 deep") << nested(64, '[', ']') << none;
        QTest::newRow("65 deep") << nested(65, '[', ']') << tooDeep;
        // The missing brackets would make this invalid too; expecting tooDeep shows that the limit
        // is met before the end of the input.
        QTest::newRow("65 deep, cut short") << QByteArray(65, '[') << tooDeep;
        QTest::newRow("objects 65 deep") << nestedObjects(65) << tooDeep;
        QTest::newRow("30,000 deep") << nested(30'000, '[', ']') << tooDeep;
        QTest::newRow("objects 30,000 deep") << nestedObjects(30'000) << tooDeep;
        QTest::newRow("deep inside a string is text") << "[\"" + QByteArray(30'000, '[') + "\"]" << none;

        const int keys = int(defaults.maxMembers);
        QTest::newRow("keys at the limit") << object(keys) << none;
        QTest::newRow("one key more") << object(keys + 1) << json::toString(json::Refusal::tooManyMembers);
        QTest::newRow("80,000 keys") << object(80'000) << json::toString(json::Refusal::tooManyMembers);
        // Dropping the array's brackets leaves a bare member list to put in braces: for two
        // members, [{"a":1,"a":1}]. The object would end up with one key, so the count must be of
        // members read, not of keys kept.
        QTest::newRow("repeated keys count") << array(1, "{" + array(keys + 1, "\"a\":1").mid(1).chopped(1) + "}")
                                             << json::toString(json::Refusal::tooManyMembers);

        const int items = int(defaults.maxItems);
        QTest::newRow("elements at the limit") << array(items, "0") << none;
        QTest::newRow("one element more") << array(items + 1, "0") << json::toString(json::Refusal::tooManyItems);
        QTest::newRow("one container more") << array(items + 1, "[]") << json::toString(json::Refusal::tooManyItems);

        // One digit and maxBytes - 1 spaces make exactly maxBytes: trailing blanks count towards
        // the size although they add nothing to the value.
        const QByteArray padded = "0" + QByteArray(defaults.maxBytes - 1, ' ');
        QTest::newRow("size at the limit") << padded << none;
        QTest::newRow("one byte more") << padded + ' ' << json::toString(json::Refusal::tooLarge);
        QTest::newRow("not JSON") << QByteArray("{\"a\":}") << json::toString(json::Refusal::notJson);
    }
    void refusesPastItsLimits()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, refusal);
        const json::Reading reading = json::read(input);
        // Compared as text, so a failure prints the names of both refusals.
        QCOMPARE(json::toString(reading.refusal), refusal);
        // A value is present exactly when nothing was refused; a partial result must not come with
        // a refusal.
        QCOMPARE(reading.value.has_value(), reading.refusal == json::Refusal::none);
        QCOMPARE(json::parse(input).has_value(), reading.value.has_value());
    }

    // Limits other than the defaults (the preferences file nests deeper).
    void limitsAreTheCallers_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("maxDepth");
        QTest::addColumn<int>("maxMembers");
        QTest::addColumn<int>("maxItems");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<bool>("read");
        const QByteArray deep = QByteArray(128, '[') + QByteArray(128, ']');
        QTest::newRow("128 deep allowed") << deep << 128 << 10 << 10 << 1000 << true;
        QTest::newRow("128 deep, 127 allowed") << deep << 127 << 10 << 10 << 1000 << false;
        // Only the member limit is passed here: the input is one level deep and 19 bytes long.
        QTest::newRow("3 keys, 2 allowed") << QByteArray(R"({"a":1,"b":2,"c":3})") << 8 << 2 << 10 << 100 << false;
        QTest::newRow("3 elements, 3 allowed") << QByteArray("[1,2,3]") << 8 << 2 << 3 << 100 << true;
        QTest::newRow("7 bytes, 6 allowed") << QByteArray("[1,2,3]") << 8 << 2 << 3 << 6 << false;
        // A scalar outside any container uses no depth and counts as no element, so zero limits
        // still admit it.
        QTest::newRow("a scalar at depth 0") << QByteArray("1") << 0 << 0 << 0 << 1 << true;
        // The two bytes fit and there are no elements, so depth alone refuses it: even an empty
        // container takes one level.
        QTest::newRow("a container at depth 0") << QByteArray("[]") << 0 << 0 << 0 << 2 << false;
    }
    void limitsAreTheCallers()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, maxDepth);
        QFETCH(int, maxMembers);
        QFETCH(int, maxItems);
        QFETCH(int, maxBytes);
        QFETCH(bool, read);
        // The values go in by position, and members and items have the same type here, so swapping
        // them would still compile.
        const json::Limits limits{maxDepth, std::size_t(maxMembers), std::size_t(maxItems), maxBytes};
        // The reason for a refusal is not checked, so a refused row should break just one limit to
        // prove anything about it.
        QCOMPARE(json::parse(input, limits).has_value(), read);
    }
};

VEBRIN_TEST(TestJsonParse)
#include "json_parse_test.moc"
