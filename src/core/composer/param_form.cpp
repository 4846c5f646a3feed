/*
 * Turns a slash command's name into a list of typed fields, keeps what is entered in them and
 * writes the result back as a command line. slashParamSpecFor chooses the fields, from fixed lists
 * for built-in commands or from a bot command's options, and ParamFormModel holds one value per
 * box along with the focused box, the highlighted suggestion and the box marked as missing. Edits
 * go through setText, which may add boxes and returns the index to focus. For moderation commands,
 * lineFor has to write what parseModerationCommand can read.
 */
#include "core/composer/param_form.h"

#include "core/composer/moderation_commands.h"
#include "core/utils/text/text_basics.h"

namespace composer {

namespace {

// Leaves option unset, which is how botValues knows to pass over a built-in field.
SlashParam param(const char *name, SlashParamKind kind, bool required, bool repeats = false, QStringList choices = {})
{
    return SlashParam{QString::fromLatin1(name), kind, required, repeats, std::move(choices), std::nullopt};
}

// Empty parts are dropped, so a blank optional field leaves no doubled or trailing space.
QString join(const QStringList &parts)
{
    QStringList kept;
    for (const QString &p : parts)
        if (!p.isEmpty())
            kept.append(p);
    return kept.join(QLatin1Char(' '));
}

QString firstText(const QList<SlashValue> &values, const QString &paramName)
{
    for (const SlashValue &v : values) {
        const QString t = text::trimmed(v.text);
        if (v.param.name == paramName && !t.isEmpty())
            return t;
    }
    return {};
}

// Choices win over the type, so an integer option with a fixed list becomes a choice and not a
// number. An unsupported type falls back to plain text.
SlashParamKind kindOf(const CommandOption &option)
{
    if (option.hasChoices())
        return SlashParamKind::choice;
    switch (option.type()) {
    case CommandOptionType::integer:
        return SlashParamKind::number;
    case CommandOptionType::boolean:
        return SlashParamKind::boolean;
    case CommandOptionType::user:
        return SlashParamKind::member;
    case CommandOptionType::channel:
        return SlashParamKind::channel;
    case CommandOptionType::role:
        return SlashParamKind::role;
    case CommandOptionType::string:
    case CommandOptionType::unsupported:
        break;
    }
    return SlashParamKind::text;
}

// slashParamSpecFor stops at these names before it looks at bot commands. Someone without the
// permission for /kick therefore gets no form, not that of a bot's command called kick.
const QStringList &builtInNames()
{
    static const QStringList names{QStringLiteral("poll"),    QStringLiteral("roll"),      QStringLiteral("spoiler"),
                                   QStringLiteral("tiphat"),  QStringLiteral("style"),     QStringLiteral("discord"),
                                   QStringLiteral("timeout"), QStringLiteral("untimeout"), QStringLiteral("kick"),
                                   QStringLiteral("ban"),     QStringLiteral("unban")};
    return names;
}

} // namespace

// Text starting with @ is kept, and the parser finds the end of the name from the member list.
// Other text is quoted so that a name with spaces is read as one. Inner quotes are removed because
// the parser ends the name at the next quote.
QString memberToken(const QString &text)
{
    const QString t = text::trimmed(text);
    if (t.isEmpty() || t.startsWith(QLatin1Char('@')))
        return t;
    QString bare = t;
    bare.remove(QLatin1Char('"'));
    return QLatin1Char('"') + bare + QLatin1Char('"');
}

QString SlashParamSpec::lineFor(const QList<SlashValue> &values) const
{
    const QString slashName = QLatin1Char('/') + name;
    // Gives for example /poll Lunch? | Pizza | Soup. Blank answers are left out, so the empty box
    // that grow adds never reaches the line.
    if (name == QLatin1String("poll")) {
        QString line = QStringLiteral("/poll ") + firstText(values, QStringLiteral("question"));
        for (const SlashValue &v : values) {
            const QString t = text::trimmed(v.text);
            if (v.param.name == QLatin1String("answer") && !t.isEmpty())
                line += QStringLiteral(" | ") + t;
        }
        return line;
    }
    const QString member = memberToken(firstText(values, QStringLiteral("member")));
    const QString reason = firstText(values, QStringLiteral("reason"));
    if (name == QLatin1String("timeout")) {
        QString length = firstText(values, QStringLiteral("duration"));
        // The parser takes the word after the member as the length, so a reason alone would be
        // refused. The default is written out instead: member @ann and reason spam give /timeout
        // @ann 10m spam.
        if (length.isEmpty() && !reason.isEmpty())
            length = formatTimeoutLength(kDefaultTimeout);
        return join({slashName, member, length, reason});
    }
    if (name == QLatin1String("untimeout") || name == QLatin1String("kick") || name == QLatin1String("ban") ||
        name == QLatin1String("unban"))
        return join({slashName, member, reason});
    QStringList parts{slashName};
    for (const SlashValue &v : values)
        parts.append(text::trimmed(v.text));
    return join(parts);
}

std::optional<int> SlashParamSpec::firstMissing(const QList<SlashValue> &values) const
{
    for (int i = 0; i < values.size(); ++i) {
        const SlashValue &v = values[i];
        if (!v.param.required || !text::trimmed(v.text).isEmpty())
            continue;
        // A repeating field needs two filled boxes in total, not text in each box. The answers A,
        // blank, B pass; A and blank give the index of the blank one.
        if (!v.param.repeats)
            return i;
        int filled = 0;
        for (const SlashValue &other : values)
            if (other.param.name == v.param.name && !text::trimmed(other.text).isEmpty())
                ++filled;
        if (filled < 2)
            return i;
    }
    return std::nullopt;
}

// Blank fields are left out of the map, not stored as empty text.
QMap<QString, QString> SlashParamSpec::botValues(const QList<SlashValue> &values) const
{
    QMap<QString, QString> out;
    for (const SlashValue &v : values) {
        const QString t = text::trimmed(v.text);
        if (v.param.option && !t.isEmpty())
            out.insert(v.param.option->name(), t);
    }
    return out;
}

std::optional<SlashParamSpec> slashParamSpecFor(const QString &rawName, const QList<BotCommand> &botCommands,
                                                const std::optional<QString> &botId, bool inChannel, qint64 permissions)
{
    const QString name = rawName.toLower();
    using K = SlashParamKind;
    if (name == QLatin1String("poll") || name == QLatin1String("tiphat") || name == QLatin1String("discord")) {
        if (!inChannel)
            return std::nullopt;
        if (name == QLatin1String("poll"))
            return SlashParamSpec{name, {param("question", K::text, true), param("answer", K::text, true, true)}};
        if (name == QLatin1String("tiphat"))
            return SlashParamSpec{name, {param("member", K::member, false)}};
        return SlashParamSpec{name,
                              {param("action", K::choice, false, false,
                                     {QStringLiteral("link"), QStringLiteral("status"), QStringLiteral("unlink")})}};
    }
    if (name == QLatin1String("roll"))
        return SlashParamSpec{name, {param("dice", K::text, true)}};
    if (name == QLatin1String("spoiler"))
        return SlashParamSpec{name, {param("text", K::text, true)}};
    // Outside a channel the mask is 0, which grants no row, so a moderation name runs on to the
    // reserved names below and gets no form.
    for (const ModerationCommandSpec &row : moderationCommandsFor(inChannel ? permissions : 0)) {
        if (row.name != name)
            continue;
        SlashParamSpec spec{name, {param("member", K::member, true)}};
        if (row.takesDuration)
            spec.params.append(param("duration", K::duration, false));
        if (row.action != ModerationAction::untimeout && row.action != ModerationAction::unban)
            spec.params.append(param("reason", K::text, false));
        return spec;
    }
    if (builtInNames().contains(name))
        return std::nullopt;

    QList<BotCommand> candidates;
    for (const BotCommand &c : botCommands)
        if (c.name().toLower() == name)
            candidates.append(c);
    std::optional<BotCommand> chosen;
    // A name used by a single command is taken whichever bot owns it. When several share it botId
    // has to decide, and without one there is no form.
    if (candidates.size() == 1) {
        chosen = candidates.first();
    } else {
        for (const BotCommand &c : candidates)
            if (botId && c.botId() == *botId)
                chosen = c;
    }
    if (!chosen || !chosen->canRun() || chosen->inputOptions().isEmpty())
        return std::nullopt;
    // Keeping the command in the spec marks the form as a bot's; setText and currentLine both test
    // it. The name keeps the bot's own spelling, not the lowered one.
    SlashParamSpec spec{chosen->name(), {}, chosen};
    for (const CommandOption &option : chosen->inputOptions()) {
        QStringList choices;
        for (const CommandChoice &c : option.choices())
            choices.append(c.name);
        spec.params.append(SlashParam{option.name(), kindOf(option), option.required(), false, choices, option});
    }
    return spec;
}

// Candidates that start with the query come before those that merely contain it, each group in its
// original order. For a duration, typing 1 finds 10m, 1h and 1d, and typing d finds 1d and 7d.
QStringList slashSuggestions(const SlashParam &param, const QString &text, const QStringList &memberNames,
                             const QStringList &roleNames)
{
    QStringList candidates;
    switch (param.kind) {
    case SlashParamKind::member:
        candidates = memberNames;
        break;
    case SlashParamKind::duration:
        candidates = {QStringLiteral("5m"), QStringLiteral("10m"), QStringLiteral("1h"), QStringLiteral("1d"),
                      QStringLiteral("7d")};
        break;
    case SlashParamKind::choice:
        candidates = param.choices;
        break;
    case SlashParamKind::boolean:
        candidates = {QStringLiteral("true"), QStringLiteral("false")};
        break;
    case SlashParamKind::role:
        candidates = roleNames;
        break;
    case SlashParamKind::text:
    case SlashParamKind::number:
    case SlashParamKind::channel:
        break;
    }
    QString query = text::trimmed(text);
    if (query.startsWith(QLatin1Char('@')) || query.startsWith(QLatin1Char('#')))
        query.remove(0, 1);
    query = query.toLower();
    QStringList out;
    if (query.isEmpty()) {
        out = candidates;
    } else {
        QStringList later;
        for (const QString &c : std::as_const(candidates)) {
            const QString lower = c.toLower();
            if (lower.startsWith(query))
                out.append(c);
            else if (lower.contains(query))
                later.append(c);
        }
        out += later;
        // When the text equals the only match there is nothing left to offer. With the choices
        // link, status and unlink, typing status closes the list, while link keeps it open because
        // unlink contains it.
        if (out.size() == 1 && out.first().toLower() == query)
            return {};
    }
    if (out.size() > kSuggestionRows)
        out.resize(kSuggestionRows);
    return out;
}

// A repeating parameter starts with two boxes, the number firstMissing wants filled.
ParamFormModel::ParamFormModel(SlashParamSpec spec, QStringList memberNames, QStringList roleNames)
    : m_spec(std::move(spec)), m_memberNames(std::move(memberNames)), m_roleNames(std::move(roleNames))
{
    for (const SlashParam &p : std::as_const(m_spec.params)) {
        m_values.append({p, {}});
        if (p.repeats)
            m_values.append({p, {}});
    }
}

int ParamFormModel::countOf(const SlashParam &param) const
{
    int n = 0;
    for (const SlashValue &v : m_values)
        n += v.param.name == param.name ? 1 : 0;
    return n;
}

// Keeps a blank box after the last filled repeating one until repeatCap is reached. The cap counts
// boxes, blank ones included.
void ParamFormModel::grow()
{
    for (int i = int(m_values.size()) - 1; i >= 0; --i) {
        const SlashParam &p = m_values[i].param;
        if (!p.repeats)
            continue;
        const bool last = i + 1 == m_values.size() || m_values[i + 1].param.name != p.name;
        // The new SlashValue copies p before the insertion moves the items. p refers into the
        // list, so it must not be read afterwards.
        if (last && !m_values[i].text.isEmpty() && countOf(p) < m_spec.repeatCap)
            m_values.insert(i + 1, SlashValue{p, {}});
        if (last)
            break;
    }
}

// The returned index differs from the given one when poll text was spread over several boxes. An
// index out of range changes nothing and returns the current focus.
int ParamFormModel::setText(int index, const QString &text)
{
    if (index < 0 || index >= m_values.size())
        return m_focused;
    m_highlight = 0;
    if (m_missing == index)
        m_missing.reset();
    int focusTo = index;
    const bool poll = !m_spec.command && m_spec.name == QLatin1String("poll");
    // Entering Lunch? | Pizza | Soup | Tea in the question of a new form fills it and both
    // answers, then adds a box for Tea and returns 3, if the cap allows a third answer. Text
    // already in those boxes is overwritten, and parts beyond the cap are dropped.
    if (poll && text.contains(QLatin1Char('|'))) {
        const QStringList parts = text.split(QLatin1Char('|'));
        m_values[index].text = text::trimmed(parts.first());
        int box = index;
        for (qsizetype k = 1; k < parts.size(); ++k) {
            ++box;
            if (box >= m_values.size() || !m_values[box].param.repeats) {
                // One more answer box when the answers are not at their cap.
                const SlashParam *answer = nullptr;
                for (const SlashValue &v : std::as_const(m_values))
                    if (v.param.repeats)
                        answer = &v.param;
                if (!answer || countOf(*answer) >= m_spec.repeatCap)
                    break;
                m_values.insert(box, SlashValue{*answer, {}});
            }
            m_values[box].text = text::trimmed(parts[k]);
            focusTo = box;
        }
    } else {
        m_values[index].text = text;
    }
    grow();
    m_focused = focusTo;
    return focusTo;
}

void ParamFormModel::focus(int index)
{
    if (index < 0 || index >= m_values.size())
        return;
    m_focused = index;
    m_highlight = 0;
}

QStringList ParamFormModel::suggestions(int index) const
{
    if (index < 0 || index >= m_values.size())
        return {};
    return slashSuggestions(m_values[index].param, m_values[index].text, m_memberNames, m_roleNames);
}

void ParamFormModel::moveHighlight(int step)
{
    const int n = int(suggestions(m_focused).size());
    if (n == 0)
        return;
    // The list may have shrunk since the highlight was set, hence the clamp. Adding n handles
    // steps back, as a C++ remainder keeps the sign: with five rows, -1 from row 0 gives (-1 % 5 +
    // 5) % 5 = 4.
    m_highlight = ((std::clamp(m_highlight, 0, n - 1) + step) % n + n) % n;
}

bool ParamFormModel::acceptSuggestion(int index)
{
    // Also empty for an index out of range, so m_values[index] below is reached only with a valid
    // one.
    const QStringList list = suggestions(index);
    if (list.isEmpty())
        return false;
    const QString chosen = list[std::clamp(m_highlight, 0, int(list.size()) - 1)];
    const bool member = m_values[index].param.kind == SlashParamKind::member;
    // The @ makes memberToken leave the name unquoted. setText also resets the highlight and lets
    // the boxes grow.
    setText(index, member ? QLatin1Char('@') + chosen : chosen);
    return true;
}

// Not a plain query: the missing box is also marked and focused. setText clears the mark once that
// box is edited.
std::optional<int> ParamFormModel::checkMissing()
{
    const std::optional<int> missing = m_spec.firstMissing(m_values);
    if (missing)
        markMissing(*missing);
    return missing;
}

void ParamFormModel::markMissing(int index)
{
    if (index < 0 || index >= m_values.size())
        index = 0;
    m_missing = index;
    m_focused = index;
}

QString ParamFormModel::currentLine() const
{
    // Built-in commands need lineFor for their quotes and separators. A bot's line is just the
    // filled values in order, without option names; botValues supplies the named ones.
    if (!m_spec.command)
        return m_spec.lineFor(m_values);
    QStringList parts;
    for (const SlashValue &v : m_values) {
        const QString t = text::trimmed(v.text);
        if (!t.isEmpty())
            parts.append(t);
    }
    QString line = QLatin1Char('/') + m_spec.name;
    if (!parts.isEmpty())
        line += QLatin1Char(' ') + parts.join(QLatin1Char(' '));
    return line;
}

} // namespace composer
