#pragma once
// The composer's text rules as pure functions of the text and the caret: length in code points,
// the inline shortcode and emoticon replacements, the queries that open the completion lists,
// the formatting hint, and the order in which a change of text or caret runs them.
// Offsets are UTF-16 offsets; the caret is the selection's anchor.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace composer {

class MentionIndex;

constexpr int kMaxMessageLength = 4000; // code points sent as a message
constexpr int kCounterFrom = 3800;      // code points from which the counter shows

struct TextEdit
{
    QString text;
    int caret = 0;
    bool operator==(const TextEdit &other) const = default;
};

// Code points of `text`: a surrogate pair counts once, an unpaired surrogate once.
int codePointCount(const QString &text);
// `offset` when it lies within the text (0..length), else -1.
int offsetIn(const QString &text, int offset);

enum class SendDecision { send, offerFile, refuse };
// Up to kMaxMessageLength code points is sent; more is offered as a file when the host takes
// files, else refused.
SendDecision sendDecision(const QString &text, bool canSendAsFile);

// ":name:" and the white space just typed, with a known name in any case, becomes the emoji.
std::optional<TextEdit> replaceInlineShortcode(const QString &text, int caret);
// A text emoticon standing alone before the space or line break just typed becomes its emoji;
// the longest emoticon wins.
std::optional<TextEdit> replaceTextEmoticon(const QString &text, int caret);

// The lower-cased word after a ":" that follows no letter, digit or "_" and ends at the caret.
std::optional<QString> emojiQuery(const QString &text, int caret);
// The query after an "@" that starts the text or follows white space and ends the text given
// (the text before the caret). With a space in it, it counts only when some name (lower-cased
// in `lowerNames`) begins with it; without, it must be a plain word.
std::optional<QString> mentionQueryBefore(const QString &before, const QStringList &lowerNames);
// The text between a leading "/" and the caret, when no space stands before the caret.
std::optional<QString> slashQuery(const QString &text, int caret);
// The command name of a text that is exactly "/", a name and one space.
std::optional<QString> paramFormName(const QString &text);
// An unclosed "**", "~~", "||" or code-block marker just typed.
bool wantsFormattingHint(const QString &text, int caret);

// One row of the usage line: a command name with its "/" and its usage text.
struct UsageRow
{
    QString name;
    QString usage;
};
// The usage of the longest row whose name and a space begin the text (any case).
std::optional<QString> usageFor(const QString &text, const QList<UsageRow> &rows);

enum class PipelineStep {
    formKept,   // a parameter form is open and still matches the text
    formClosed, // a parameter form is open and the text left its command
    formOpened, // `formName` has parameters: open its form
    replaced,   // `edit` replaces the text (shortcode or emoticon)
    slash,      // `query` is the slash query
    mention,    // `query` is the mention query
    emoji,      // `query` is the emoji query
    idle,       // no list; `formattingHint` says whether the hint strip shows
};

struct PipelineInput
{
    QString text;
    int caret = 0;
    std::optional<QString> openForm;                   // the command of the open form
    std::function<bool(const QString &)> hasParamSpec; // whether a command name opens a form
    const MentionIndex *mentions = nullptr;            // none or empty: no mention completion
};

struct PipelineResult
{
    PipelineStep step = PipelineStep::idle;
    std::optional<TextEdit> edit;
    QString query;
    QString formName;
    bool formattingHint = false;
    // Steps after the slash step (choices for a bot option, the usage line) run for this change.
    bool runsLateSteps() const
    {
        return step == PipelineStep::mention || step == PipelineStep::emoji || step == PipelineStep::idle;
    }
};

PipelineResult runPipeline(const PipelineInput &input);

} // namespace composer
