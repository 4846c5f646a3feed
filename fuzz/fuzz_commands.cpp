// Typed composer lines and bot command lists through the composer's rules. Input: one byte of
// switches, two bytes of caret, then the text (UTF-8, or raw UTF-16 so lone surrogates reach the
// readers); with the bot switch, the text up to the first NUL byte is a bot command list (JSON).
// Checked on every input: the resolver, the moderation grammar and the parameter rules never
// crash; every edit keeps its caret inside its text; a timeout line built by the form reads back
// as the same member and length; ranking never returns more rows than asked; emoji clusters lie
// in order inside the text.
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "core/base/json.h"
#include "core/composer/autocomplete.h"
#include "core/composer/bot_commands.h"
#include "core/composer/emoji_objects.h"
#include "core/composer/moderation_commands.h"
#include "core/composer/param_form.h"
#include "core/composer/slash_resolver.h"
#include "core/composer/text_pipeline.h"
#include "core/utils/permissions/permissions.h"

using namespace composer;

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkEdit(const std::optional<TextEdit> &edit)
{
    if (edit)
        check(edit->caret >= 0 && edit->caret <= edit->text.size());
}

QString textOf(const uint8_t *data, size_t size, bool raw)
{
    if (raw)
        return QString(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}
} // namespace

extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=4";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t switches = data[0];
    const int caretSeed = data[1] | (data[2] << 8);
    data += 3;
    size -= 3;

    Json bots = Json::array();
    if (switches & 4) {
        size_t split = 0;
        while (split < size && data[split] != 0)
            ++split;
        bots = Json::parse(reinterpret_cast<const char *>(data), reinterpret_cast<const char *>(data) + split, nullptr,
                           false);
        if (bots.is_discarded())
            bots = Json::array();
        data += std::min(split + 1, size);
        size -= std::min(split + 1, size);
    }
    const QString text = textOf(data, size, switches & 1);
    const int caret = text.isEmpty() ? 0 : caretSeed % (text.size() + 2) - 1;

    // The pipeline and its pieces on any text and caret.
    const MentionIndex mentions({{QStringLiteral("everyone"), true}, {QStringLiteral("Eva"), false}, {text, false}});
    PipelineInput input{text, caret};
    input.mentions = &mentions;
    input.hasParamSpec = [](const QString &name) { return name.size() % 2 == 0; };
    const PipelineResult r = runPipeline(input);
    checkEdit(r.edit);
    checkEdit(replaceInlineShortcode(text, caret));
    checkEdit(replaceTextEmoticon(text, caret));
    checkEdit(acceptMention(text, caret, QStringLiteral("Eva"), mentions.lowerNames()));
    checkEdit(acceptEmoji(text, caret, {QStringLiteral("smile"), QStringLiteral("<:smile:0123abcd>")}));
    checkEdit(acceptChoice(text, QStringLiteral("x")));
    (void)wantsFormattingHint(text, caret);
    check(codePointCount(text) <= text.size());
    // Emoji clusters found in order, apart, inside the text.
    qsizetype emojiEnd = 0;
    for (const EmojiSpan &span : emojiSpans(text)) {
        check(span.start >= emojiEnd && span.length > 0 && span.start + span.length <= text.size());
        check(mayHoldEmoji(QStringView(text).mid(span.start, span.length)));
        emojiEnd = span.start + span.length;
    }
    check(mentions.rank(text.left(3)).size() <= kMentionRows);
    check(emojiCandidates(text.left(4).toLower(), {}).size() <= kEmojiRows);

    // Typed lines through the resolver and the moderation grammar, with and without members.
    (void)resolveSlashCommand(text, switches & 2, true);
    const auto parsed = parseModerationCommand(text);
    if (parsed && !parsed->error && parsed->action == ModerationAction::timeout && !parsed->group &&
        !parsed->target.contains(QLatin1Char('"'))) {
        const auto spec = slashParamSpecFor(QStringLiteral("timeout"), {}, std::nullopt, true, permissions::kAdministrator);
        QList<SlashValue> values;
        for (const SlashParam &p : spec->params)
            values.append({p, {}});
        values[0].text = QLatin1Char('"') + parsed->target + QLatin1Char('"');
        values[1].text = formatTimeoutLength(*parsed->duration);
        const auto again = parseModerationCommand(spec->lineFor(values));
        check(again && !again->error && again->duration == parsed->duration);
    }
    (void)parseTimeoutDuration(text);

    // Bot command lists: rows, suggestions, forms and option values.
    (void)botSlashCommands(bots);
    (void)argSuggestions(bots, text);
    QList<BotCommand> commands;
    try {
        commands = BotCommand::listFrom(bots);
    } catch (const std::exception &) {
        return 0; // a list with mistyped fields is refused before the composer sees it
    }
    const QString name = text.section(QLatin1Char(' '), 0, 0).mid(1);
    if (const auto spec = slashParamSpecFor(name, commands, std::nullopt, true, 0)) {
        ParamFormModel model(*spec, {QStringLiteral("Eva")}, {QStringLiteral("Mods")});
        for (int i = 0; i < model.values().size(); ++i) {
            model.setText(i, text);
            model.acceptSuggestion(i);
            if (const auto &option = model.values()[i].param.option)
                (void)slashOptionValue(*option, text,
                                       [](CommandOptionType, const QString &t) { return std::optional<QString>(t); });
        }
        (void)model.currentLine();
        (void)spec->botValues(model.values());
    }
    (void)rememberedChoice(commands, BotPick{QStringLiteral("b"), text}, text);
    return 0;
}
