/*
 * Implements the rules that records use to read JSON keys, plus the number and time parsing behind
 * them. Nearly every rule goes through value(), which treats JSON null as missing and tries the
 * alternative key; the rule then checks the kind and either converts, throws RecordParseError or
 * gives none. The forms with a fallback wrap the optional forms, so a fallback replaces a missing
 * value but never hides a wrong kind under a strict rule. Times are held as text and parsed only
 * when asked for.
 */
#include "core/models/record_rules.h"

#include <cmath>
#include <limits>

namespace {

// Separates reals from integers, which the library's own type_name() reports alike as "number".
// Null, arrays and objects fall through to that name.
std::string kindName(const Json &value)
{
    if (value.is_number_float())
        return "real";
    if (value.is_number_integer())
        return "integer";
    if (value.is_string())
        return "text";
    if (value.is_boolean())
        return "flag";
    return value.type_name();
}

const Json *lookup(const Json &object, std::string_view key)
{
    // An empty key means "no alternative given" and must not match a member whose name happens to
    // be empty. The returned pointer points into `object` and is valid only while that stays alive
    // and unchanged.
    if (key.empty() || !object.is_object())
        return nullptr;
    // Linear scan of the ordered map without building a std::string per key.
    for (const auto &member : object.get_ref<const Json::object_t &>())
        if (member.first == key)
            return &member.second;
    return nullptr;
}

// The key a failing value was read under, for the error text.
std::string_view usedKey(const Json &object, rules::Key key)
{
    // Repeats the choice made by value(): with "author_id" null and "sender_id" holding 5, the
    // error names "sender_id". Both must change together.
    const Json *first = lookup(object, key.first);
    return (first && !first->is_null()) || key.second.empty() ? key.first : key.second;
}

qint64 integerOf(const Json &value)
{
    // Unsigned values above the qint64 maximum are held at that maximum; a plain conversion would
    // turn 2^63 into a negative number.
    if (value.is_number_unsigned()) {
        const auto u = value.get<quint64>();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    return value.get<qint64>();
}

bool allDigits(QStringView s, int base)
{
    // Only ASCII digits pass, so signs, spaces and digits of other scripts are refused before Qt's
    // conversion, which by itself ignores surrounding white space. Empty input fails, which
    // rejects a lone "-" or "0x".
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool dec = u >= '0' && u <= '9';
        const bool hex = (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!(dec || (base == 16 && hex)))
            return false;
    }
    return true;
}

// Reads exactly `count` decimal digits at `pos`.
bool readDigits(QStringView s, qsizetype &pos, int count, int &out)
{
    // `pos` and `out` change only on success, so a failed read leaves the caller's position where
    // it was.
    if (pos + count > s.size())
        return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t u = s[pos + i].unicode();
        if (u < '0' || u > '9')
            return false;
        v = v * 10 + (u - '0');
    }
    out = v;
    pos += count;
    return true;
}

// Moves on only when the character matches, which lets parseTime probe for optional separators one
// after another.
bool readChar(QStringView s, qsizetype &pos, char16_t c)
{
    if (pos < s.size() && s[pos].unicode() == c) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

RecordParseError::RecordParseError(std::string_view key, std::string_view expected, const Json &got)
    : std::runtime_error("record key \"" + std::string(key) + "\": expected " + std::string(expected) + ", got " +
                         kindName(got)),
      m_key(key)
{}

namespace rules {

const Json *value(const Json &object, Key key)
{
    const Json *v = lookup(object, key.first);
    // A null under the first key counts as missing, so the alternative is still tried. The result
    // is never a pointer to a null value, and callers need no null check of their own.
    if (v && !v->is_null())
        return v;
    v = lookup(object, key.second);
    return v && !v->is_null() ? v : nullptr;
}

bool has(const Json &object, std::string_view key)
{
    // Unlike value(), this sees a key holding null, so a caller can tell "sent as null" from "not
    // sent".
    return lookup(object, key) != nullptr;
}

std::optional<QString> text(const Json &object, Key key)
{
    const Json *v = value(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw RecordParseError(usedKey(object, key), "text", *v);
    return QString::fromStdString(v->get_ref<const std::string &>());
}

QString text(const Json &object, Key key, const QString &fallback)
{
    return text(object, key).value_or(fallback);
}

std::optional<QString> lenientText(const Json &object, Key key)
{
    const Json *v = value(object, key);
    if (!v || !v->is_string() || v->get_ref<const std::string &>().empty())
        return std::nullopt;
    return QString::fromStdString(v->get_ref<const std::string &>());
}

QString lenientText(const Json &object, Key key, const QString &fallback)
{
    return lenientText(object, key).value_or(fallback);
}

bool flag(const Json &object, Key key)
{
    const Json *v = value(object, key);
    return v && v->is_boolean() && v->get<bool>();
}

std::optional<bool> strictFlag(const Json &object, Key key)
{
    const Json *v = value(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        throw RecordParseError(usedKey(object, key), "flag", *v);
    return v->get<bool>();
}

bool strictFlag(const Json &object, Key key, bool fallback)
{
    return strictFlag(object, key).value_or(fallback);
}

bool notFalseFlag(const Json &object, Key key)
{
    const Json *v = value(object, key);
    // Missing, null and values of other kinds all give true, the reverse of flag(), which gives
    // false for them.
    return !(v && v->is_boolean() && !v->get<bool>());
}

std::optional<qint64> integer(const Json &object, Key key)
{
    const Json *v = value(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number_integer())
        throw RecordParseError(usedKey(object, key), "integer", *v);
    return integerOf(*v);
}

qint64 integer(const Json &object, Key key, qint64 fallback)
{
    return integer(object, key).value_or(fallback);
}

std::optional<qint64> numberAsInteger(const Json &object, Key key)
{
    const Json *v = value(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        throw RecordParseError(usedKey(object, key), "number", *v);
    return numberValue(*v);
}

qint64 numberAsInteger(const Json &object, Key key, qint64 fallback)
{
    return numberAsInteger(object, key).value_or(fallback);
}

std::optional<double> numberAsReal(const Json &object, Key key)
{
    const Json *v = value(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        throw RecordParseError(usedKey(object, key), "number", *v);
    return v->get<double>();
}

double numberAsReal(const Json &object, Key key, double fallback)
{
    return numberAsReal(object, key).value_or(fallback);
}

std::optional<qint64> looseInteger(const Json &object, Key key)
{
    const Json *v = value(object, key);
    if (!v)
        return std::nullopt;
    if (v->is_number())
        return numberValue(*v);
    if (v->is_string())
        return parseWholeNumber(QString::fromStdString(v->get_ref<const std::string &>()));
    return std::nullopt;
}

std::optional<QString> anyAsText(const Json &object, Key key)
{
    const Json *v = value(object, key);
    return v ? std::optional<QString>(plainText(*v)) : std::nullopt;
}

QStringList textList(const Json &object, Key key)
{
    QStringList out;
    const Json *v = value(object, key);
    if (!v)
        return out;
    if (!v->is_array())
        throw RecordParseError(usedKey(object, key), "array", *v);
    out.reserve(qsizetype(v->size()));
    // Elements are converted, not checked: ["a", 7, null] gives "a", "7" and "null". Order and
    // duplicates are kept.
    for (const Json &element : *v)
        out.append(plainText(element));
    return out;
}

std::optional<Json> object(const Json &object, Key key)
{
    const Json *v = value(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_object())
        throw RecordParseError(usedKey(object, key), "object", *v);
    return *v;
}

Json raw(const Json &object, Key key)
{
    const Json *v = value(object, key);
    return v ? *v : Json();
}

QString plainText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    return json::dumpText(value);
}

qint64 truncToInteger(double value)
{
    // NaN fails every comparison below and would reach the cast, where converting it is undefined;
    // the range checks guard the cast in the same way.
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    // 2^63 is exactly representable; anything at or beyond it is held at the limit.
    if (t >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (t <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(t);
}

std::optional<qint64> numberValue(const Json &value)
{
    if (value.is_number_integer())
        return integerOf(value);
    if (value.is_number_float())
        return truncToInteger(value.get<double>());
    return std::nullopt;
}

std::optional<qint64> parseWholeNumber(const QString &text)
{
    QStringView s(text);
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'+' || s.front() == u'-')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    int base = 10;
    // The prefix is looked for after the sign, so "-0x1F" gives -31. Only a lower-case x counts:
    // "0X1F" stays in base 10 and fails at the X.
    if (s.startsWith(u"0x")) {
        base = 16;
        s = s.mid(2);
    }
    if (!allDigits(s, base))
        return std::nullopt;
    bool ok = false;
    const qulonglong magnitude = s.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    // The negative side reaches one further than the positive: "-9223372036854775808" is accepted,
    // the same digits without the sign are not.
    const qulonglong limit =
        negative ? qulonglong(std::numeric_limits<qint64>::max()) + 1 : qulonglong(std::numeric_limits<qint64>::max());
    if (magnitude > limit)
        return std::nullopt;
    // The lowest value is returned directly, since its magnitude does not fit a qint64 that could
    // then be negated.
    if (negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

std::optional<QDateTime> parseTime(const QString &text)
{
    const QStringView s(text);
    qsizetype pos = 0;
    int year = 0, month = 0, day = 0;
    if (!readDigits(s, pos, 4, year) || !readChar(s, pos, u'-') || !readDigits(s, pos, 2, month) ||
        !readChar(s, pos, u'-') || !readDigits(s, pos, 2, day))
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;

    int hour = 0, minute = 0, second = 0, msec = 0;
    // Without a separator the time stays 00:00, and a zone may still follow the date directly.
    if (readChar(s, pos, u'T') || readChar(s, pos, u' ')) {
        if (!readDigits(s, pos, 2, hour) || !readChar(s, pos, u':') || !readDigits(s, pos, 2, minute))
            return std::nullopt;
        if (readChar(s, pos, u':')) {
            if (!readDigits(s, pos, 2, second))
                return std::nullopt;
            if (readChar(s, pos, u'.')) {
                // Any number of fraction digits; the first three give the milliseconds.
                int digits = 0;
                // ".123456" gives 123, the later digits being read but ignored. ".5" first gives 5
                // and is then scaled by the loop below to 500 milliseconds.
                while (pos < s.size() && s[pos].unicode() >= '0' && s[pos].unicode() <= '9') {
                    if (digits < 3)
                        msec = msec * 10 + (s[pos].unicode() - '0');
                    ++digits;
                    ++pos;
                }
                if (digits == 0)
                    return std::nullopt;
                for (int i = digits; i < 3; ++i)
                    msec *= 10;
            }
        }
    }
    // readDigits checks only the digits, so the ranges are tested here: 24:00 or a second of 60 is
    // refused.
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return std::nullopt;

    // Unset means no zone was written and the time is local; "Z" sets 0, which is a known offset
    // and must stay distinct from unset.
    std::optional<int> offsetSecs;
    if (readChar(s, pos, u'Z')) {
        offsetSecs = 0;
    } else if (pos < s.size() && (s[pos] == u'+' || s[pos] == u'-')) {
        const int sign = s[pos] == u'-' ? -1 : 1;
        ++pos;
        int oh = 0, om = 0;
        if (!readDigits(s, pos, 2, oh))
            return std::nullopt;
        // The result is ignored because the colon is optional: "+05:30" and "+0530" both give
        // 19800 seconds.
        readChar(s, pos, u':');
        if (!readDigits(s, pos, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offsetSecs = sign * (oh * 3600 + om * 60);
    }
    // Anything left over, such as a trailing space, makes the whole text fail.
    if (pos != s.size())
        return std::nullopt;

    // An offset is turned into UTC: 12:00+05:30 becomes 06:30 UTC.
    QDateTime result = offsetSecs ? QDateTime(date, time, Qt::OffsetFromUTC, *offsetSecs).toUTC()
                                  : QDateTime(date, time, Qt::LocalTime);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

const std::optional<QDateTime> &TimeText::time() const
{
    // The outer optional records that parsing was tried, the inner one holds its outcome, so a
    // text that does not parse is not parsed again on each call.
    if (!m_time)
        m_time.emplace(m_text.isEmpty() ? std::nullopt : parseTime(m_text));
    return *m_time;
}

std::optional<TimeText> timeText(const Json &object, Key key)
{
    // Only the kind is checked here. A text that is no valid time does not fail the record; it
    // shows later as none from time().
    auto t = text(object, key);
    return t ? std::optional<TimeText>(TimeText(std::move(*t))) : std::nullopt;
}

TimeText timeText(const Json &object, Key key, const QString &fallback)
{
    return TimeText(text(object, key, fallback));
}

Json array(const QStringList &texts)
{
    Json out = Json::array();
    for (const QString &t : texts)
        out.push_back(t.toStdString());
    return out;
}

void to_json(Json &j, const TimeText &t)
{
    // Lets nullable() build JSON from a TimeText. An empty one is written as an empty text, not as
    // null.
    j = t.text().toStdString();
}

} // namespace rules
