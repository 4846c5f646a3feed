#pragma once
// Parse rules shared by every JSON record (replies, socket frames, local caches).
//
// How a record is written
// -----------------------
// - A record is an immutable value: private fields set by `fromJson` (or a constructor used by
//   `copyWith`), read through accessors named after the wire keys in lowerCamelCase
//   (`channel_id` -> `channelId()`).
// - `static X fromJson(const Json &object)` reads each key with one of the rules below. A strict
//   rule throws `RecordParseError` when a present value has the wrong kind, which fails the whole
//   record; lenient rules never throw. `fromJson` of a value that is not an object reads every
//   key as missing.
// - `static std::optional<X> tryParse(const Json &value)`: none for a non-object (and whatever
//   the record's own test rejects); strict rules still throw. `static QList<X> listFrom(const
//   Json &value)` follows `lenientRecordListOf`.
// - `Json toJson() const` writes the same snake_case keys; `fromJson(toJson(r))` gives back every
//   written field. `nullable()` writes an absent value as JSON null.
// - Changing fields: `X copyWith(const X::Changes &changes) const`, where `Changes` is a small
//   aggregate with one member per changeable field, used with designated initialisers:
//       poll.copyWith({.myVotes = QStringList{}});
//   An always-present field is a `std::optional<T>` (nullopt keeps the current value); a field
//   that may be absent is a `rules::Clearable<T>` (left out keeps it, `std::nullopt` clears it).
// - Equality and `qHash` go by the identifying value (as a rule the id) only; `toString()` gives
//   the text form for logs ("Poll(id: ..., question: ...)").
// - Values derived on first use are kept with the value they derive from: a time text is a
//   `rules::TimeText` (its time parsed once), a raw value with a typed view is a
//   `rules::RawView<&Builder>` (built once; a builder that throws gives an empty view and the raw
//   value is kept, so nothing throws while a row is built or painted).
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/base/json.h"

// A present value of the wrong kind under a strict rule. Carries the key, never the value.
class RecordParseError : public std::runtime_error
{
public:
    RecordParseError(std::string_view key, std::string_view expected, const Json &got);
    const std::string &key() const { return m_key; }

private:
    std::string m_key;
};

namespace rules {

// The key a rule reads: one key, or a key and an alternative that is read only when the first is
// missing or JSON null: `rules::text(object, {"author_id", "sender_id"})`.
struct Key
{
    Key(const char *key) : first(key) {}
    Key(std::string_view key) : first(key) {}
    Key(std::string_view key, std::string_view alternative) : first(key), second(alternative) {}
    std::string_view first;
    std::string_view second;
};

// The value under `key` (or its alternative); nullptr when missing or JSON null, and for any key
// of a value that is not an object.
const Json *value(const Json &object, Key key);
// Whether `object` has the key at all, JSON null included.
bool has(const Json &object, std::string_view key);

// --- Rules. Each reads one key of `object`. The forms without a fallback give none for a
// missing key or JSON null; the forms with one give the fallback. ---

// text: a text unchanged (empty stays empty); another kind throws.
std::optional<QString> text(const Json &object, Key key);
QString text(const Json &object, Key key, const QString &fallback);
// lenient text: a non-empty text; anything else (an empty text too) gives none / the fallback.
std::optional<QString> lenientText(const Json &object, Key key);
QString lenientText(const Json &object, Key key, const QString &fallback);
// flag: true only for JSON true.
bool flag(const Json &object, Key key);
// strict flag: true or false; another kind throws.
std::optional<bool> strictFlag(const Json &object, Key key);
bool strictFlag(const Json &object, Key key, bool fallback);
// not-false flag: false only for JSON false.
bool notFalseFlag(const Json &object, Key key);
// integer: a JSON integer; a real (2.0 too) or another kind throws.
std::optional<qint64> integer(const Json &object, Key key);
qint64 integer(const Json &object, Key key, qint64 fallback);
// number as integer: an integer, or a real cut toward zero; another kind throws.
std::optional<qint64> numberAsInteger(const Json &object, Key key);
qint64 numberAsInteger(const Json &object, Key key, qint64 fallback);
// number as real: an integer or a real, as a real; another kind throws.
std::optional<double> numberAsReal(const Json &object, Key key);
double numberAsReal(const Json &object, Key key, double fallback);
// loose integer: an integer, a real cut toward zero, or a text holding a whole number ("-12",
// "+7", "0x1F"); anything else gives none. Never throws.
std::optional<qint64> looseInteger(const Json &object, Key key);
// any as text: any value but null in its plain text form (42 -> "42", true -> "true").
std::optional<QString> anyAsText(const Json &object, Key key);
// text list: an array, each element in its plain text form; missing gives an empty list; another
// kind throws.
QStringList textList(const Json &object, Key key);
// object: an object, stored unchanged; another kind throws.
std::optional<Json> object(const Json &object, Key key);
// raw: any value exactly as received (JSON null when missing).
Json raw(const Json &object, Key key);

// --- Value-level helpers ---

// The plain text form of any value: a text unchanged, a number or flag as written, null as
// "null", arrays and objects as compact JSON.
QString plainText(const Json &value);
// A real cut toward zero, held within the qint64 range.
qint64 truncToInteger(double value);
// The value as an integer: an integer as is, a real cut toward zero; none for other kinds.
std::optional<qint64> numberValue(const Json &value);
// Whether `text` is a whole number by the loose-integer rule, and its value.
std::optional<qint64> parseWholeNumber(const QString &text);

// record list: an array whose elements are all objects, each built by `build` (T::fromJson);
// missing gives an empty list; another kind, or an element that is not an object, throws.
template <typename T, typename Build> QList<T> recordList(const Json &object, Key key, Build build)
{
    QList<T> out;
    const Json *v = value(object, key);
    if (!v)
        return out;
    if (!v->is_array())
        throw RecordParseError(key.first, "array", *v);
    out.reserve(qsizetype(v->size()));
    for (const Json &element : *v) {
        if (!element.is_object())
            throw RecordParseError(key.first, "array of objects", element);
        out.append(build(element));
    }
    return out;
}
template <typename T> QList<T> recordList(const Json &object, Key key)
{
    return recordList<T>(object, key, [](const Json &e) { return T::fromJson(e); });
}

// lenient record list of an array value: elements that are not objects are skipped, the others
// built by `build`, which returns a T or a std::optional<T> (none is skipped). Anything but an
// array gives an empty list. Throws only what `build` throws.
template <typename T, typename Build> QList<T> lenientRecordListOf(const Json &array, Build build)
{
    QList<T> out;
    if (!array.is_array())
        return out;
    for (const Json &element : array) {
        if (!element.is_object())
            continue;
        using Result = std::remove_cvref_t<std::invoke_result_t<Build, const Json &>>;
        if constexpr (std::is_same_v<Result, std::optional<T>>) {
            if (auto built = build(element))
                out.append(std::move(*built));
        } else {
            out.append(build(element));
        }
    }
    return out;
}
template <typename T, typename Build> QList<T> lenientRecordList(const Json &object, Key key, Build build)
{
    const Json *v = value(object, key);
    return v ? lenientRecordListOf<T>(*v, build) : QList<T>{};
}
template <typename T> QList<T> lenientRecordList(const Json &object, Key key)
{
    return lenientRecordList<T>(object, key, [](const Json &e) { return T::fromJson(e); });
}

// nested record: an object built by `build` (T::fromJson or T::tryParse); anything else is none.
template <typename T, typename Build> std::optional<T> nestedRecord(const Json &object, Key key, Build build)
{
    const Json *v = value(object, key);
    if (!v || !v->is_object())
        return std::nullopt;
    return std::optional<T>(build(*v));
}
template <typename T> std::optional<T> nestedRecord(const Json &object, Key key)
{
    return nestedRecord<T>(object, key, [](const Json &e) { return T::fromJson(e); });
}

// --- Times ---

// An ISO-8601 date-time: YYYY-MM-DD, optionally "T" or " " and HH:MM, HH:MM:SS or HH:MM:SS with a
// fraction, then optionally "Z" or a +/- offset of hours and minutes (with or without a colon).
// With "Z" or an offset the result is a UTC instant, without it local time. None when the text
// does not parse; never throws.
std::optional<QDateTime> parseTime(const QString &text);

// A time kept as the text the server sent; its time value is parsed on first use and kept.
class TimeText
{
public:
    TimeText() = default;
    explicit TimeText(QString text) : m_text(std::move(text)) {}
    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    // None for an empty text or one that does not parse.
    const std::optional<QDateTime> &time() const;
    friend bool operator==(const TimeText &a, const TimeText &b) { return a.m_text == b.m_text; }

private:
    QString m_text;
    mutable std::optional<std::optional<QDateTime>> m_time;
};

// time text: a text by the rule `text`, kept as a TimeText.
std::optional<TimeText> timeText(const Json &object, Key key);
TimeText timeText(const Json &object, Key key, const QString &fallback);

// --- Raw values with a typed view ---

// A raw value kept exactly as received, with a typed view built on first use by `Build`
// (a function `View (const Json &)`, such as `&Sticker::tryParse`). Whatever the builder throws
// on a malformed value gives an empty view (`View{}`: none or an empty list); the raw value stays
// as it was and is written back unchanged.
template <auto Build> class RawView
{
public:
    using View = std::remove_cvref_t<std::invoke_result_t<decltype(Build), const Json &>>;

    RawView() = default;
    explicit RawView(Json raw) : m_raw(std::move(raw)) {}

    const Json &raw() const { return m_raw; }
    // Present when the value was given and is not JSON null.
    bool isPresent() const { return !m_raw.is_null(); }
    const View &view() const
    {
        if (!m_view)
            m_view = m_raw.is_null() ? ofNull() : built(m_raw);
        return *m_view;
    }

private:
    static std::shared_ptr<const View> built(const Json &raw)
    {
        try {
            return std::make_shared<const View>(Build(raw));
        } catch (const std::exception &) {
            return std::make_shared<const View>();
        }
    }
    // The view of an absent value, made once and shared by every value without one.
    static const std::shared_ptr<const View> &ofNull()
    {
        static const std::shared_ptr<const View> view = built(Json());
        return view;
    }

    Json m_raw;
    // Behind a pointer: most values are absent, and an inline view (a sticker, a pet event) would
    // cost every record its full size. Copies share the view built before they were made.
    mutable std::shared_ptr<const View> m_view;
};

// --- Changing fields (copyWith) ---

// The "not given" marker of a clearable copyWith field.
struct NotGiven
{
};
inline constexpr NotGiven notGiven{};

// A copyWith parameter of a field that may be absent: not given (the default) keeps the current
// value, `std::nullopt` clears it, a value replaces it.
template <typename T> class Clearable
{
public:
    Clearable() = default;
    Clearable(NotGiven) {}
    Clearable(std::nullopt_t) : m_given(true) {}
    Clearable(std::optional<T> value) : m_given(true), m_value(std::move(value)) {}
    template <typename U>
    requires(std::constructible_from<T, U &&> && !std::same_as<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::same_as<std::remove_cvref_t<U>, NotGiven> &&
             !std::same_as<std::remove_cvref_t<U>, std::optional<T>> &&
             !std::same_as<std::remove_cvref_t<U>, Clearable>) Clearable(U &&value)
        : m_given(true), m_value(T(std::forward<U>(value)))
    {}

    bool isGiven() const { return m_given; }
    std::optional<T> applyTo(const std::optional<T> &current) const { return m_given ? m_value : current; }

private:
    bool m_given = false;
    std::optional<T> m_value;
};

// Keeps `current` unless `change` holds a value (for always-present fields).
template <typename T> T keepOr(const std::optional<T> &change, const T &current)
{
    return change ? *change : current;
}

// --- Writing ---

// The value, or JSON null when absent.
template <typename T> Json nullable(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}
Json array(const QStringList &texts);
// A TimeText is written as its text.
void to_json(Json &j, const TimeText &t);

} // namespace rules
