/*
 * Turns the raw fields of a poll dialog into a checked Result, and that Result into the request
 * for a new poll or the list of edits. check() has to run first: newPoll() and edits() copy what
 * they get without testing it again, so they expect the result of a Check whose problem is empty.
 * A poll without a time limit carries no number of seconds at all, rather than zero.
 */
#include "core/composer/poll_form.h"

#include "core/l10n/translations.h"

namespace poll_form {

QList<Duration> durations()
{
    return {Duration::none,  Duration::min5,   Duration::min15, Duration::min30, Duration::hour1,
            Duration::hour6, Duration::hour12, Duration::day1,  Duration::day3,  Duration::week1};
}

std::optional<qint64> seconds(Duration duration)
{
    switch (duration) {
    case Duration::none:
        return std::nullopt;
    case Duration::min5:
        return 300;
    case Duration::min15:
        return 900;
    case Duration::min30:
        return 1800;
    case Duration::hour1:
        return 3600;
    case Duration::hour6:
        return 21600;
    case Duration::hour12:
        return 43200;
    case Duration::day1:
        return 86400;
    case Duration::day3:
        return 259200;
    case Duration::week1:
        return 604800;
    }
    // Reached only by a value outside the enumerators, which then counts as no limit.
    return std::nullopt;
}

QString label(Duration duration)
{
    // Only the unit is translated, so each case must pick the key that fits its number: 1 takes
    // "poll_hour", 6 takes "poll_hours".
    const auto with = [](int n, const char *key) { return QString::number(n) + QLatin1Char(' ') + i18n::tr(key); };
    switch (duration) {
    case Duration::none:
        return i18n::tr("poll_no_limit");
    case Duration::min5:
        return with(5, "poll_minutes");
    case Duration::min15:
        return with(15, "poll_minutes");
    case Duration::min30:
        return with(30, "poll_minutes");
    case Duration::hour1:
        return with(1, "poll_hour");
    case Duration::hour6:
        return with(6, "poll_hours");
    case Duration::hour12:
        return with(12, "poll_hours");
    case Duration::day1:
        return with(1, "poll_day");
    case Duration::day3:
        return with(3, "poll_days");
    case Duration::week1:
        return with(1, "poll_week");
    }
    return {};
}

Check check(const QString &question, const QList<Field> &fields, bool multiple, Duration duration)
{
    Check out;
    Result &r = out.result;
    r.question = question.trimmed();
    r.multiple = multiple;
    r.durationSecs = seconds(duration);
    // Text and id are appended together, so both lists keep the same indexes: fields "A", " ", "B"
    // give two options, with B and its id at index 1.
    for (const Field &f : fields) {
        const QString text = f.text.trimmed();
        if (text.isEmpty())
            continue;
        r.options.append(text);
        r.optionIds.append(f.id);
    }
    if (r.question.isEmpty())
        out.problem = QStringLiteral("poll_needs_question");
    else if (r.options.size() < kMinOptions)
        out.problem = QStringLiteral("poll_needs_two_options");
    else if (r.options.size() > kMaxOptions)
        out.problem = QStringLiteral("poll_too_many_options");
    if (!out.problem.isEmpty())
        out.result = {};
    return out;
}

QString problemText(const QString &problem)
{
    if (problem == QLatin1String("poll_too_many_options"))
        return i18n::trArgs(problem, {{QStringLiteral("max"), QString::number(kMaxOptions)}});
    return i18n::tr(problem);
}

QList<Field> fieldsFrom(const PollDraft &draft)
{
    QList<Field> out;
    for (const QString &o : draft.options)
        out.append({std::nullopt, o});
    // A draft with one option gets one empty field after it. Longer drafts are not cut here;
    // check() refuses them.
    while (out.size() < kMinOptions)
        out.append(Field{});
    return out;
}

NewPoll newPoll(const Result &result, const QString &channelId, const QDateTime &nowUtc)
{
    NewPoll p;
    p.channelId = channelId;
    p.question = result.question;
    p.options = result.options;
    p.multiple = result.multiple;
    if (result.durationSecs)
        p.endsAt = nowUtc.toUTC().addSecs(*result.durationSecs).toString(Qt::ISODateWithMs);
    return p;
}

QList<PollOptionEdit> edits(const Result &result)
{
    QList<PollOptionEdit> out;
    // value(i) answers none when optionIds is shorter than options, so a Result without ids yields
    // new options instead of reading past the end.
    for (qsizetype i = 0; i < result.options.size(); ++i)
        out.append({result.optionIds.value(i), result.options[i]});
    return out;
}

} // namespace poll_form
