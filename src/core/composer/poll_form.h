#pragma once
// What the poll dialog collects and the order in which it refuses input: a question first, then at
// least two options, then at most ten. The dialog only checks and returns; its caller sends.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/services/messaging/message_actions.h"
#include "core/utils/text/poll_draft.h"

namespace poll_form {

constexpr int kMinOptions = 2;
constexpr int kMaxOptions = 10;

enum class Duration { none, min5, min15, min30, hour1, hour6, hour12, day1, day3, week1 };
// Every duration in the order the dialog lists them.
QList<Duration> durations();
// Seconds, none for `none`.
std::optional<qint64> seconds(Duration duration);
// "No time limit", "5 min", "1 hour", ... (translated).
QString label(Duration duration);

struct Field
{
    std::optional<QString> id; // the option's id when editing a poll; none for a new option
    QString text;
};

struct Result
{
    QString question;
    QStringList options;
    bool multiple = false;
    std::optional<qint64> durationSecs;
    QList<std::optional<QString>> optionIds; // parallel to `options`
};

struct Check
{
    QString problem; // a translation key, empty when the poll is fine
    Result result;   // set when there is no problem
};

// Trims the question and the options (empty options left out, each keeping its id) and names the
// first rule broken: "poll_needs_question", "poll_needs_two_options", "poll_too_many_options".
Check check(const QString &question, const QList<Field> &fields, bool multiple, Duration duration);
// The problem's text as the dialog shows it (the option limit filled in).
QString problemText(const QString &problem);

// The fields a dialog opened from "/poll" starts with: the draft's options, at least two fields.
QList<Field> fieldsFrom(const PollDraft &draft);

// The request for a new poll in `channelId`: the end time is `nowUtc` plus the duration.
NewPoll newPoll(const Result &result, const QString &channelId, const QDateTime &nowUtc);
// The pairs (id or none, text) of an edit.
QList<PollOptionEdit> edits(const Result &result);

} // namespace poll_form
