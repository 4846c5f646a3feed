#pragma once
// The "/style" dialog: the slash commands of the channel (the built-in ones, then the bots'),
// the message markup beside how it shows, and the composer's keyboard shortcuts.
#include <QDialog>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/base/json.h"

struct StyleHelpCommand
{
    QString name; // with its "/"
    QString description;
    QString usage; // empty when it would only repeat the name
    bool operator==(const StyleHelpCommand &) const = default;
};

// The command rows: "/poll" (with `polls`), "/roll", "/spoiler", "/style", then each bot command
// (JSON maps with "name", "description", "usage") whose name is not listed yet.
QList<StyleHelpCommand> styleHelpCommands(const Json &botCommands, bool polls);

class StyleHelpDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWideWidth = 560;     // px, in a window at least 600 wide
    static constexpr int kNarrowWindow = 600;  // px
    static constexpr double kMaxHeight = 0.85; // of the window's height

    StyleHelpDialog(const Json &botCommands, bool polls, QWidget *parent = nullptr);

    // Opens the dialog over `context`'s window, under its session's root, and waits until it closes.
    static QCoro::Task<> ask(QWidget *context, Json botCommands, bool polls);
};
