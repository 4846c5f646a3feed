#pragma once
// Helpers for the record tests: JSON from text, and comparisons that keep integer and real apart.
#include <QByteArray>
#include <QString>
#include <QtTest>

#include "core/base/json.h"
#include "core/models/record_rules.h"

#include <functional>

namespace recordcheck {

inline Json parse(const QByteArray &text)
{
    return Json::parse(text.constBegin(), text.constEnd());
}

inline QString show(const Json &value)
{
    return json::dumpText(value);
}

// Every key of `expected` is in `actual` with the same value written the same way (2 and 2.0
// differ); nested objects are compared the same way, key by key. Returns a description of the first difference, or an
// empty text.
inline QString subsetDiff(const Json &expected, const Json &actual)
{
    if (!expected.is_object() || !actual.is_object())
        return QStringLiteral("not objects: ") + show(expected) + QStringLiteral(" / ") + show(actual);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const auto found = actual.find(it.key());
        if (it.value().is_string() && it.value().get<std::string>() == "<absent>") {
            if (found != actual.end())
                return QStringLiteral("key %1 should be absent, is %2")
                    .arg(QString::fromStdString(it.key()), show(*found));
            continue;
        }
        if (found == actual.end())
            return QStringLiteral("key %1 missing").arg(QString::fromStdString(it.key()));
        if (it.value().is_object() && found->is_object()) {
            const QString inner = subsetDiff(it.value(), *found);
            if (!inner.isEmpty())
                return QString::fromStdString(it.key()) + QStringLiteral(".") + inner;
            continue;
        }
        if (show(*found) != show(it.value()))
            return QStringLiteral("key %1: expected %2, got %3")
                .arg(QString::fromStdString(it.key()), show(it.value()), show(*found));
    }
    return {};
}

} // namespace recordcheck

// Compares `actual` against the keys of the JSON text `expected` ("<absent>" asks for a key that
// is not written).
#define RECORD_EXPECT(actual, expected)                                                                                \
    do {                                                                                                               \
        const QString diff_ = recordcheck::subsetDiff(recordcheck::parse(expected), (actual));                         \
        if (!diff_.isEmpty())                                                                                          \
            QFAIL(qPrintable(diff_ + QStringLiteral("\n  in ") + recordcheck::show(actual)));                          \
    } while (false)

namespace recordcheck {

// One row of a parse table, `write` being fromJson then toJson of the record under test: an empty
// `expected` asks for a parse failure, "=" followed by JSON for exactly that output, any other
// JSON for those keys in the output.
inline void checkParsed(const std::function<Json(const Json &)> &write, const QByteArray &input,
                        const QByteArray &expected)
{
    const Json in = parse(input);
    if (expected.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(RecordParseError, write(in));
        return;
    }
    if (expected.startsWith('=')) {
        QCOMPARE(show(write(in)), show(parse(expected.mid(1))));
        return;
    }
    RECORD_EXPECT(write(in), expected);
}

} // namespace recordcheck
