#pragma once
// The arguments of "/poll": a question and options separated by "|".
#include <QString>
#include <QStringList>

struct PollDraft
{
    QString question;    // the first part, trimmed (may be empty)
    QStringList options; // the other parts, trimmed, empty ones left out, in order

    // "Lunch? | pizza || sushi |" gives "Lunch?" with pizza and sushi.
    static PollDraft parse(const QString &arguments);
    bool isEmpty() const { return question.isEmpty() && options.isEmpty(); }

    bool operator==(const PollDraft &other) const = default;
};
