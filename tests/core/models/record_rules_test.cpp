// The shared parse rules of the JSON records: one table of (rule, object, outcome) rows, the time
// parser, the copyWith marker and the typed view of a raw value.
#include <QtTest>

#include "core/models/record_rules.h"
#include "test_registry.h"

namespace {

Json parsedRecordRules(const char *text)
{
    return Json::parse(text);
}

// The quotes separate an empty text, shown as "", from an absent one, shown as none.
QString show(const std::optional<QString> &v)
{
    return v ? QStringLiteral("\"%1\"").arg(*v) : QStringLiteral("none");
}
QString show(const std::optional<qint64> &v)
{
    return v ? QString::number(*v) : QStringLiteral("none");
}
QString show(const std::optional<double> &v)
{
    return v ? QString::number(*v) : QStringLiteral("none");
}
QString show(const std::optional<bool> &v)
{
    return v ? (*v ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("none");
}
// Serves rules that give a plain bool. Without this exact match the call would be ambiguous,
// because a bool converts equally well to several of the optionals above.
QString show(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

// Runs the named rule on the key "k" and renders what it gave, or "FAIL" for a RecordParseError.
QString run(const QString &rule, const Json &object)
{
    // Reading and rendering both happen inside the try, so every row ends in one string that can
    // be compared, failures included.
    try {
        if (rule == u"text")
            return show(rules::text(object, "k"));
        if (rule == u"lenientText")
            return show(rules::lenientText(object, "k"));
        if (rule == u"flag")
            return show(rules::flag(object, "k"));
        if (rule == u"strictFlag")
            return show(rules::strictFlag(object, "k"));
        if (rule == u"notFalseFlag")
            return show(rules::notFalseFlag(object, "k"));
        if (rule == u"integer")
            return show(rules::integer(object, "k"));
        if (rule == u"numberAsInteger")
            return show(rules::numberAsInteger(object, "k"));
        if (rule == u"numberAsReal")
            return show(rules::numberAsReal(object, "k"));
        if (rule == u"looseInteger")
            return show(rules::looseInteger(object, "k"));
        if (rule == u"anyAsText")
            return show(rules::anyAsText(object, "k"));
        // The brackets make an empty list visible as [], and the bars show where one element ends
        // and the next begins.
        if (rule == u"textList")
            return rules::textList(object, "k").join(u'|').prepend(u'[').append(u']');
        if (rule == u"object") {
            auto o = rules::object(object, "k");
            return o ? json::dumpText(*o) : QStringLiteral("none");
        }
        if (rule == u"raw")
            return json::dumpText(rules::raw(object, "k"));
        if (rule == u"timeText") {
            auto t = rules::timeText(object, "k");
            // Shows two things at once: the text that was kept, and whether it could be read as a
            // time.
            return t ? QStringLiteral("\"%1\" %2")
                           .arg(t->text(), t->time() ? QStringLiteral("time") : QStringLiteral("no-time"))
                     : QStringLiteral("none");
        }
        if (rule == u"alternative")
            return show(rules::text(object, {"k", "alt"}));
    } catch (const RecordParseError &) {
        return QStringLiteral("FAIL");
    }
    // A misspelled rule name in the table ends here and fails the comparison, so it can't pass
    // unnoticed.
    return QStringLiteral("unknown rule");
}

// A small record with two ways to build it, used to try the list and nested-record rules. fromJson
// accepts a missing id as empty, while tryParse turns an empty id into none.
struct Element
{
    QString id;
    static Element fromJson(const Json &o) { return {rules::text(o, "id", QString())}; }
    // This goes through fromJson first, so an id of the wrong kind throws out of here as well and
    // doesn't become none.
    static std::optional<Element> tryParse(const Json &o)
    {
        Element e = fromJson(o);
        return e.id.isEmpty() ? std::nullopt : std::optional<Element>(e);
    }
};

// Has three outcomes: none for a non-object, a length for an object (0 when name is missing), and
// a RecordParseError when name isn't text. RawView is tested with it because it can throw.
std::optional<int> strictLength(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    return int(rules::text(value, "name", QString()).size());
}

} // namespace

// The table handles rules whose result fits in one string. Lists of records, times, copyWith
// markers, raw views and writing have their own slots.
class TestRecordRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("expected");
        // The arguments are the row name, a rule name known to run(), the input object, and the
        // outcome exactly as show() renders it, which is why expected texts carry their own
        // quotes.
        auto row = [](const char *name, const char *rule, const char *object, const char *expected) {
            QTest::newRow(name) << QString::fromUtf8(rule) << QString::fromUtf8(object) << QString::fromUtf8(expected);
        };
        row("text", "text", R"({"k":"a"})", "\"a\"");
        // An empty string counts as a value for text, while lenientText below turns it into none.
        row("text empty stays", "text", R"({"k":""})", "\"\"");
        row("text missing", "text", R"({})", "none");
        row("text null", "text", R"({"k":null})", "none");
        // A wrong kind fails under text but reads as none under lenientText. That is the main
        // choice between the two rules.
        row("text number fails", "text", R"({"k":5})", "FAIL");
        row("text flag fails", "text", R"({"k":true})", "FAIL");
        row("lenient text", "lenientText", R"({"k":"a"})", "\"a\"");
        row("lenient text empty", "lenientText", R"({"k":""})", "none");
        row("lenient text number", "lenientText", R"({"k":5})", "none");
        row("flag true", "flag", R"({"k":true})", "true");
        // Only the JSON value true gives true. Text and numbers give false without failing.
        row("flag text true", "flag", R"({"k":"true"})", "false");
        row("flag number 1", "flag", R"({"k":1})", "false");
        row("flag missing", "flag", R"({})", "false");
        row("strict flag false", "strictFlag", R"({"k":false})", "false");
        // strictFlag keeps null apart from false and throws for other kinds, so a caller can tell
        // "not said" from "no".
        row("strict flag null", "strictFlag", R"({"k":null})", "none");
        row("strict flag text fails", "strictFlag", R"({"k":"true"})", "FAIL");
        row("strict flag number fails", "strictFlag", R"({"k":1})", "FAIL");
        row("not-false missing", "notFalseFlag", R"({})", "true");
        row("not-false null", "notFalseFlag", R"({"k":null})", "true");
        row("not-false false", "notFalseFlag", R"({"k":false})", "false");
        // Only the JSON value false switches this flag off; the text "false" leaves it on.
        row("not-false text", "notFalseFlag", R"({"k":"false"})", "true");
        row("integer", "integer", R"({"k":7})", "7");
        row("integer negative", "integer", R"({"k":-7})", "-7");
        // integer looks at how the number is written: 2.0 is a real and fails, while
        // numberAsInteger below accepts it as 2.
        row("integer real 2.0 fails", "integer", R"({"k":2.0})", "FAIL");
        row("integer text fails", "integer", R"({"k":"7"})", "FAIL");
        // This is the largest unsigned 64-bit value. It is held at the largest signed one; a plain
        // conversion would wrap it to -1.
        row("integer too big held", "integer", R"({"k":18446744073709551615})", "9223372036854775807");
        row("number as integer real", "numberAsInteger", R"({"k":2.9})", "2");
        // The cut goes toward zero, so -2.9 gives -2; rounding down would give -3.
        row("number as integer negative real", "numberAsInteger", R"({"k":-2.9})", "-2");
        row("number as integer 2.0", "numberAsInteger", R"({"k":2.0})", "2");
        // Converting a real this large straight to a 64-bit integer is undefined in C++, so the
        // limit has to be applied before the conversion.
        row("number as integer huge real held", "numberAsInteger", R"({"k":1e300})", "9223372036854775807");
        row("number as integer text fails", "numberAsInteger", R"({"k":"2"})", "FAIL");
        row("number as real integer", "numberAsReal", R"({"k":3})", "3");
        row("number as real real", "numberAsReal", R"({"k":0.5})", "0.5");
        row("number as real flag fails", "numberAsReal", R"({"k":false})", "FAIL");
        row("loose integer", "looseInteger", R"({"k":12})", "12");
        row("loose integer real", "looseInteger", R"({"k":3.7})", "3");
        row("loose integer text", "looseInteger", R"({"k":"12"})", "12");
        row("loose integer signed text", "looseInteger", R"({"k":"-12"})", "-12");
        row("loose integer plus text", "looseInteger", R"({"k":"+12"})", "12");
        // Text may carry a sign and a 0x prefix: 0x1F is 16 + 15 = 31, and -0x10 is -16.
        row("loose integer hex text", "looseInteger", R"({"k":"0x1F"})", "31");
        row("loose integer negative hex", "looseInteger", R"({"k":"-0x10"})", "-16");
        row("loose integer word", "looseInteger", R"({"k":"twelve"})", "none");
        // A JSON real such as 3.7 is cut to 3, but the same kind of number given as text is not
        // accepted.
        row("loose integer decimal text", "looseInteger", R"({"k":"1.5"})", "none");
        row("loose integer bare prefix", "looseInteger", R"({"k":"0x"})", "none");
        row("loose integer blank", "looseInteger", R"({"k":" 12"})", "none");
        // Text beyond the 64-bit range gives none, unlike an oversized JSON number under integer,
        // which is held at the limit.
        row("loose integer overflow", "looseInteger", R"({"k":"99999999999999999999"})", "none");
        row("loose integer flag", "looseInteger", R"({"k":true})", "none");
        row("any as text number", "anyAsText", R"({"k":5})", "\"5\"");
        row("any as text text", "anyAsText", R"({"k":"x"})", "\"x\"");
        row("any as text flag", "anyAsText", R"({"k":true})", "\"true\"");
        row("any as text real", "anyAsText", R"({"k":2.5})", "\"2.5\"");
        row("any as text null", "anyAsText", R"({"k":null})", "none");
        // The elements may be of mixed kinds and are turned into text. The container is strict: a
        // missing key gives an empty list, but an object or a text in its place fails.
        row("text list", "textList", R"({"k":["a",1,true]})", "[a|1|true]");
        row("text list missing", "textList", R"({})", "[]");
        row("text list object fails", "textList", R"({"k":{"a":1}})", "FAIL");
        row("text list text fails", "textList", R"({"k":"a"})", "FAIL");
        row("object", "object", R"({"k":{"a":1}})", R"({"a":1})");
        row("object array fails", "object", R"({"k":[1]})", "FAIL");
        row("object null", "object", R"({"k":null})", "none");
        // The 2.0 has to come back as 2.0, which shows that raw hands on the value without
        // normalising it.
        row("raw keeps kind", "raw", R"({"k":[1,"a",2.0]})", R"([1,"a",2.0])");
        row("raw missing", "raw", R"({})", "null");
        row("time text", "timeText", R"({"k":"2024-05-01T10:00:00Z"})", "\"2024-05-01T10:00:00Z\" time");
        // Unreadable text is kept and only the time is missing, whereas a value that isn't text
        // fails.
        row("time text bad keeps text", "timeText", R"({"k":"yesterday"})", "\"yesterday\" no-time");
        row("time text number fails", "timeText", R"({"k":17})", "FAIL");
        row("alternative first", "alternative", R"({"k":"a","alt":"b"})", "\"a\"");
        // Null counts as missing, so the search moves on to the next key.
        row("alternative when null", "alternative", R"({"k":null,"alt":"b"})", "\"b\"");
        row("alternative when missing", "alternative", R"({"alt":"b"})", "\"b\"");
        // Falling back doesn't soften the rule: the second key is read as strictly as the first.
        row("alternative wrong kind fails", "alternative", R"({"alt":3})", "FAIL");
        row("non-object reads as missing", "text", R"([1,2])", "none");
    }
    void rules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, object);
        QFETCH(QString, expected);
        // The object is parsed outside run(), so malformed JSON in a row isn't mistaken for an
        // expected FAIL.
        QCOMPARE(run(rule, Json::parse(object.toStdString())), expected);
    }

    void failureNamesTheKeyNotTheValue()
    {
        try {
            // The value is an object where text is expected. The error may name the key, but its
            // message must not carry the content, since such messages can end up in logs.
            rules::text(parsedRecordRules(R"({"content":{"secret":"body"}})"), "content");
            QFAIL("no failure");
        } catch (const RecordParseError &e) {
            QCOMPARE(e.key(), std::string("content"));
            QVERIFY(!QString::fromUtf8(e.what()).contains(u"body"));
        }
        try {
            // author_id is absent, so the search goes on to sender_id, which holds the number. The
            // error has to name the key that held the bad value, not the first one asked for.
            rules::text(parsedRecordRules(R"({"sender_id":4})"), {"author_id", "sender_id"});
            QFAIL("no failure");
        } catch (const RecordParseError &e) {
            QCOMPARE(e.key(), std::string("sender_id"));
        }
    }

    void recordLists()
    {
        const Json mixed = parsedRecordRules(R"({"k":[5,{"id":"a"},"x",{"id":""},{"id":"b"}]})");
        // Lenient: non-objects skipped; a build that yields none is skipped.
        auto lenient = rules::lenientRecordList<Element>(mixed, "k", &Element::tryParse);
        // Of five elements, 5 and "x" aren't objects and the empty id makes tryParse give none,
        // which leaves a and b.
        QCOMPARE(lenient.size(), 2);
        QCOMPARE(lenient[1].id, QStringLiteral("b"));
        // With no builder passed, the element with the empty id stays, so three objects remain.
        QCOMPARE(rules::lenientRecordList<Element>(mixed, "k").size(), 3);
        // A value that isn't an array gives an empty list here, while the strict recordList below
        // throws for it.
        QVERIFY(rules::lenientRecordList<Element>(parsedRecordRules(R"({"k":{"id":"a"}})"), "k").isEmpty());
        // A strict key inside an element still fails a lenient list.
        QVERIFY_THROWS_EXCEPTION(RecordParseError,
                                 rules::lenientRecordList<Element>(parsedRecordRules(R"({"k":[{"id":1}]})"), "k"));
        // Strict: every element must be an object; the list itself must be an array.
        QVERIFY_THROWS_EXCEPTION(RecordParseError, rules::recordList<Element>(mixed, "k"));
        QVERIFY_THROWS_EXCEPTION(RecordParseError, rules::recordList<Element>(parsedRecordRules(R"({"k":"a"})"), "k"));
        // An empty object is still an object, so it counts as an element, with an empty id.
        QCOMPARE(rules::recordList<Element>(parsedRecordRules(R"({"k":[{"id":"a"},{}]})"), "k").size(), 2);
        // Null is treated as a missing list and not as a wrong kind, even by the strict rule.
        QVERIFY(rules::recordList<Element>(parsedRecordRules(R"({"k":null})"), "k").isEmpty());
        // Nested record: anything but an object is none.
        QVERIFY(!rules::nestedRecord<Element>(parsedRecordRules(R"({"k":[1]})"), "k"));
        QCOMPARE(rules::nestedRecord<Element>(parsedRecordRules(R"({"k":{"id":"n"}})"), "k")->id, QStringLiteral("n"));
    }

    void times_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc"); // expected instant in UTC, "local:" + local wall time, or "none"
        QTest::newRow("zulu") << "2024-02-29T13:45:30Z"
                              << "2024-02-29T13:45:30.000Z";
        QTest::newRow("micro fraction") << "2024-02-29T13:45:30.123456Z"
                                        << "2024-02-29T13:45:30.123Z";
        // The digits are a fraction of a second, so .5 means 500 milliseconds and not 5.
        QTest::newRow("short fraction") << "2024-02-29T13:45:30.5Z"
                                        << "2024-02-29T13:45:30.500Z";
        // Digits past the milliseconds are cut, not rounded: .987654321 gives .987, where rounding
        // would give .988.
        QTest::newRow("nano fraction") << "2024-02-29T13:45:30.987654321Z"
                                       << "2024-02-29T13:45:30.987Z";
        QTest::newRow("offset colon") << "2024-02-29T13:45:30+02:00"
                                      << "2024-02-29T11:45:30.000Z";
        // A negative offset is added to reach UTC: 13:45:30 plus 1:30 is 15:15:30.
        QTest::newRow("offset plain") << "2024-02-29T13:45:30-0130"
                                      << "2024-02-29T15:15:30.000Z";
        // A space may stand in for the T, and the seconds may be left out.
        QTest::newRow("space minutes") << "2024-02-29 13:45Z"
                                       << "2024-02-29T13:45:00.000Z";
        // Without a zone the text means local wall time. The expected value is a wall time too, so
        // the row doesn't depend on the time zone of the machine.
        QTest::newRow("local") << "2024-02-29T13:45:30"
                               << "local:2024-02-29T13:45:30.000";
        QTest::newRow("date only") << "2024-02-29"
                                   << "local:2024-02-29T00:00:00.000";
        QTest::newRow("empty") << ""
                               << "none";
        QTest::newRow("no leap day") << "2023-02-29T00:00:00Z"
                                     << "none";
        QTest::newRow("hour 25") << "2024-01-01T25:00:00Z"
                                 << "none";
        QTest::newRow("trailing junk") << "2024-01-01T10:00:00Zjunk"
                                       << "none";
        // An offset needs its minutes; hours alone make the whole text unreadable.
        QTest::newRow("hour-only offset") << "2024-01-01T10:00:00+02"
                                          << "none";
        QTest::newRow("empty fraction") << "2024-01-01T10:00:00.Z"
                                        << "none";
        QTest::newRow("word") << "soon"
                              << "none";
    }
    void times()
    {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const auto t = rules::parseTime(text);
        if (utc == u"none") {
            QVERIFY(!t);
        } else if (utc.startsWith(u"local:")) {
            QVERIFY(t);
            QCOMPARE(t->timeSpec(), Qt::LocalTime);
            // mid(6) drops the six characters of the "local:" marker.
            QCOMPARE(t->toString(Qt::ISODateWithMs), utc.mid(6));
        } else {
            QVERIFY(t);
            // Input with an offset has to come back converted to UTC, not as a time that still
            // carries its offset.
            QCOMPARE(t->timeSpec(), Qt::UTC);
            QCOMPARE(t->toString(Qt::ISODateWithMs), utc);
        }
        // A TimeText keeps its text whatever the parse gave.
        rules::TimeText kept(text);
        QCOMPARE(kept.text(), text);
        QCOMPARE(bool(kept.time()), bool(t));
    }

    void clearableCopyWithParameter()
    {
        const std::optional<QString> current = QStringLiteral("old");
        // A marker built from nothing means "not given" and keeps the current value, just as the
        // explicit notGiven does.
        QCOMPARE(rules::Clearable<QString>().applyTo(current), current);
        QCOMPARE(rules::Clearable<QString>(rules::notGiven).applyTo(current), current);
        QCOMPARE(rules::Clearable<QString>(std::nullopt).applyTo(current), std::nullopt);
        QCOMPARE(rules::Clearable<QString>("new").applyTo(current), std::optional<QString>(QStringLiteral("new")));
        // An empty optional passed in counts as given, so it clears the value. Treating it like
        // the default would make clearing through a variable impossible.
        QCOMPARE(rules::Clearable<QString>(std::optional<QString>()).applyTo(current), std::nullopt);
        // The two members differ in what none means. For content it means "unchanged"; for
        // editedAt none is itself a value to set, so a plain optional couldn't tell clearing from
        // leaving alone.
        struct Changes
        {
            rules::Clearable<QString> editedAt;
            std::optional<QString> content;
        };
        const Changes cleared{.editedAt = std::nullopt};
        QVERIFY(cleared.editedAt.isGiven());
        QVERIFY(!cleared.content);
        // content was left out of the braces, so keepOr falls back to the value passed as the
        // current one.
        QCOMPARE(rules::keepOr(cleared.content, QStringLiteral("kept")), QStringLiteral("kept"));
    }

    void rawViewNeverThrowsAndKeepsTheValue()
    {
        const Json bad = parsedRecordRules(R"({"name":5})");
        // strictLength throws for a numeric name. The view has to turn that into none and still
        // hand back the raw value unchanged.
        rules::RawView<&strictLength> view(bad);
        QVERIFY(!view.view());
        QCOMPARE(view.raw(), bad);
        // Present but unreadable is a state of its own: isPresent is true although view() gives
        // none. A default-built view, checked at the end, isn't present at all.
        QVERIFY(view.isPresent());
        rules::RawView<&strictLength> good(parsedRecordRules(R"({"name":"abc"})"));
        QCOMPARE(good.view(), std::optional<int>(3));
        QVERIFY(!rules::RawView<&strictLength>().isPresent());
    }

    void writing()
    {
        QCOMPARE(rules::nullable(std::optional<QString>()), Json(nullptr));
        QCOMPARE(rules::nullable(std::optional<QString>(QStringLiteral("a"))), Json("a"));
        // "t" isn't a readable time, yet it is written out as it stands, so text that couldn't be
        // parsed isn't lost on writing.
        QCOMPARE(rules::nullable(std::optional<rules::TimeText>(rules::TimeText(QStringLiteral("t")))), Json("t"));
        QCOMPARE(rules::array({QStringLiteral("a"), QStringLiteral("b")}), parsedRecordRules(R"(["a","b"])"));
    }
};
VEBRIN_TEST(TestRecordRules)

#include "record_rules_test.moc"
