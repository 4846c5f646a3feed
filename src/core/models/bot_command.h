#pragma once
// A bot's slash command with its options and choices, and the rules the composer applies to a
// typed command line: which commands "/word" names, the argument text, how it fills an option,
// and whether sending opens the parameter form first.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/base/json_fwd.h"

struct CommandChoice
{
    QString name;
    // A text unchanged, any other value in its plain text form (5 -> "5").
    QString value;
};

enum class CommandOptionType { string, integer, boolean, user, channel, role, unsupported };

class CommandOption
{
public:
    // None for a missing or empty name. Throws RecordParseError for a text key of another kind.
    static std::optional<CommandOption> fromJson(const Json &object);

    const QString &name() const { return m_name; }
    const QString &description() const { return m_description; }
    CommandOptionType type() const { return m_type; }
    bool required() const { return m_required; }
    std::optional<qint64> min() const { return m_min; }
    std::optional<qint64> max() const { return m_max; }
    const QList<CommandChoice> &choices() const { return m_choices; }
    const QStringList &channelTypes() const { return m_channelTypes; }
    bool hasChoices() const { return !m_choices.isEmpty(); }

private:
    QString m_name;
    QString m_description;
    CommandOptionType m_type = CommandOptionType::unsupported;
    bool m_required = false;
    std::optional<qint64> m_min;
    std::optional<qint64> m_max;
    QList<CommandChoice> m_choices;
    QStringList m_channelTypes;
};

class BotCommand
{
public:
    // Throws RecordParseError for a text key of another kind (in the command or an option).
    static BotCommand fromJson(const Json &object);
    // The commands of an array with a non-empty name, in order; anything else gives an empty list.
    static QList<BotCommand> listFrom(const Json &value);

    const QString &name() const { return m_name; }
    const QString &description() const { return m_description; }
    const QString &botId() const { return m_botId; }
    const QString &botName() const { return m_botName; }
    const std::optional<QString> &botIconUrl() const { return m_botIconUrl; }
    const QList<CommandOption> &options() const { return m_options; }

    // The options the composer can fill (type not unsupported), in order.
    QList<CommandOption> inputOptions() const;
    // False when a required option is of an unsupported type.
    bool canRun() const;
    // Some input option is required.
    bool needsInput() const;
    // The first input option of type string without choices.
    std::optional<CommandOption> firstTextOption() const;
    // A required input option that the typed argument does not fill.
    bool needsInputFor(const QString &args) const;
    // Whether sending the typed command opens the parameter form first.
    bool opensFormFor(const QString &args) const;

    // The argument text of a typed command line: everything after the first white space, trimmed.
    static QString argsIn(const QString &text);
    // The commands whose lower-cased name equals the word typed after "/", in the given order.
    static QList<BotCommand> matchAll(const QList<BotCommand> &commands, const QString &text);

private:
    QString m_name;
    QString m_description;
    QString m_botId;
    QString m_botName;
    std::optional<QString> m_botIconUrl;
    QList<CommandOption> m_options;
};

// The options a typed argument text fills: option name -> value. The whole text fills the first
// text option; without one, a choice of a string option whose value or name matches the text
// (ignoring case) fills that option with the choice's value.
QMap<QString, QString> optionsFromArgs(const BotCommand &command, const QString &args);

// White space as the composer's patterns ("\s") count it: the ECMAScript set, which differs from
// QChar::isSpace() at U+FEFF and U+0085.
bool isPatternSpace(QChar c);
