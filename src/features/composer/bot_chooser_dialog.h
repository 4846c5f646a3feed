#pragma once
// When several bots of a server offer the command typed: the dialog that asks which one. Its
// title is "/" and the command's name; under a caption, one row per candidate in the order given
// (the bot's picture, its name or else its id, the command's description on up to two lines); a
// tap on a row picks that candidate, "cancel" or dismissing picks none.
#include <QDialog>
#include <QList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/models/bot_command.h"

class QAbstractButton;
class RemoteImages;

// A row's text: cut to its width on at most `lines` lines, the last ending in an ellipsis when cut,
// in the font it has when painted and a colour of the theme read while painting.
class ChooserText : public QWidget
{
    Q_OBJECT
public:
    // `width`: the width its row gives it, which its height follows.
    ChooserText(QString text, int lines, int width, int pixelSize, int weight, std::function<QColor()> color,
                QWidget *parent = nullptr);
    const QString &fullText() const { return m_text; }
    // The lines as drawn at the present width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_lines;
    int m_width;
    std::function<QColor()> m_color;
};

class BotChooserDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 420; // px of content
    static constexpr int kAvatar = 28; // px

    // `images` outlives the dialog.
    BotChooserDialog(RemoteImages &images, QList<BotCommand> candidates, QWidget *parent = nullptr);

    const std::optional<BotCommand> &chosen() const { return m_chosen; }
    // The candidates' rows, in order ("bot-choice-<index>").
    QList<QAbstractButton *> rows() const { return m_rows; }

    // Opens the dialog under `context`'s overlay host and answers the chosen candidate.
    static QCoro::Task<std::optional<BotCommand>> ask(QWidget *context, RemoteImages &images,
                                                      QList<BotCommand> candidates);

private:
    std::optional<BotCommand> m_chosen;
    QList<QAbstractButton *> m_rows;
};
