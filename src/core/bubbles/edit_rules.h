#pragma once
// Editing a message in place and reading its edit history, as plain rules. The editor shows
// custom-emoji tokens as readable shortcodes; saving puts the tokens the text began with back
// (those of other servers too, which no lookup of this server would find) before the remaining
// shortcodes go through the host's resolver.
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

#include "core/base/json.h"

namespace bubbles {

// Windows narrower than this show the edit history full-screen.
inline constexpr int kHistoryDialogMinWidth = 600; // px
inline constexpr int kHistoryDialogWidth = 460;    // px of the dialog's body

struct EditStart
{
    QString fieldText;              // the content with every token as ":name:"
    QHash<QString, QString> tokens; // lower-cased name -> the first token of that name
};
EditStart startEdit(const QString &content);

// The text to send for `fieldText`, or none when there is nothing to send: blank, or the same
// as `currentContent` once trimmed and resolved. `resolve` turns the shortcodes it knows into
// tokens (the custom-emoji service's rule); it sees the text after the original tokens are back.
std::optional<QString> editResult(const QString &fieldText, const QString &currentContent, const EditStart &start,
                                  const std::function<QString(const QString &)> &resolve);

// The time line of one history entry: "edited_at" as local "dd.MM.yyyy HH:mm", the raw text when
// it is not a time, empty without it.
QString historyTimeLabel(const Json &entry);
QString historyOldContent(const Json &entry);

} // namespace bubbles
