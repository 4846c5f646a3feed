#pragma once
// The content of a bubble's long-press sheet: full-width rows of commands (reply and copy share
// the first line, copy image and download image another), then for the full sheet the six quick
// reactions and "all emoji". A tap emits what was chosen; the owner closes the sheet and acts.
// Also the clipboard writes of bubbles, which report success only once the clipboard holds
// what was written.
#include <QImage>
#include <QList>
#include <QWidget>

#include "core/bubbles/sheet_rules.h"

class QPushButton;

namespace bubbles {

class BubbleActionSheet : public QWidget
{
    Q_OBJECT

public:
    BubbleActionSheet(const QList<SheetRow> &rows, const SheetInputs &inputs, bool withReactions,
                      QWidget *parent = nullptr);

    const QList<SheetRow> &rows() const { return m_rows; }
    QPushButton *rowButton(SheetRow row) const;
    QList<QPushButton *> reactionButtons() const { return m_reactions; }

signals:
    void chosen(bubbles::SheetRow row);
    void reacted(const QString &emoji);
    void allEmojis();

private:
    QList<SheetRow> m_rows;
    QList<QPushButton *> m_buttons;
    QList<QPushButton *> m_reactions;
};

// Puts text or a picture on the clipboard; copied only when the clipboard reads it back.
CopyOutcome writeClipboardText(const QString &text);
CopyOutcome writeClipboardImage(const QImage &image);

} // namespace bubbles
