#pragma once
// Parameters of slash commands and the inline form that fills them: which commands have a form,
// the command line the boxes make, the suggestions for a box, and the form's own rules (boxes that
// grow, "|" that splits a poll, what Backspace and Escape leave behind).
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/models/bot_command.h"

namespace composer {

enum class SlashParamKind { text, member, duration, number, choice, boolean, channel, role };

struct SlashParam
{
    QString name;
    SlashParamKind kind = SlashParamKind::text;
    bool required = false;
    bool repeats = false;
    QStringList choices;
    std::optional<CommandOption> option;
};

struct SlashValue
{
    SlashParam param;
    QString text;
};

constexpr int kRepeatCap = 10;
constexpr int kSuggestionRows = 8;

struct SlashParamSpec
{
    QString name; // without "/"
    QList<SlashParam> params;
    std::optional<BotCommand> command;
    int repeatCap = kRepeatCap;

    QString lineFor(const QList<SlashValue> &values) const;
    std::optional<int> firstMissing(const QList<SlashValue> &values) const;
    QMap<QString, QString> botValues(const QList<SlashValue> &values) const;
};

std::optional<SlashParamSpec> slashParamSpecFor(const QString &name, const QList<BotCommand> &botCommands,
                                                const std::optional<QString> &botId, bool inChannel,
                                                qint64 permissions);
QStringList slashSuggestions(const SlashParam &param, const QString &text, const QStringList &memberNames,
                             const QStringList &roleNames);
// A member as the moderation grammar reads it: "@name" unchanged, anything else between quotes.
QString memberToken(const QString &text);

// The form's boxes and the rules that change them; the widget draws it and feeds it keys.
class ParamFormModel
{
public:
    ParamFormModel(SlashParamSpec spec, QStringList memberNames, QStringList roleNames);

    const SlashParamSpec &spec() const { return m_spec; }
    const QList<SlashValue> &values() const { return m_values; }
    int focused() const { return m_focused; }
    int highlight() const { return m_highlight; }
    std::optional<int> missing() const { return m_missing; }

    // Sets box `index` to `text` (a poll box splits at "|"); answers the box to focus.
    int setText(int index, const QString &text);
    void focus(int index);
    QStringList suggestions(int index) const;
    // Moves the highlight through the focused box's suggestions (wrapping).
    void moveHighlight(int step);
    // Writes the highlighted suggestion into the box; false when there is none.
    bool acceptSuggestion(int index);
    // The box to mark before submitting, or none when the form may be submitted.
    std::optional<int> checkMissing();
    void markMissing(int index);
    // The line Escape and the close button leave in the composer.
    QString currentLine() const;
    // The line Backspace in the empty first box leaves.
    QString bareLine() const { return QLatin1Char('/') + m_spec.name; }

private:
    void grow();
    int countOf(const SlashParam &param) const;

    SlashParamSpec m_spec;
    QStringList m_memberNames, m_roleNames;
    QList<SlashValue> m_values;
    int m_focused = 0;
    int m_highlight = 0;
    std::optional<int> m_missing;
};

} // namespace composer
