#pragma once
// The quick reactions as a popup grid: colour emoji in rows, placed at the pointer and kept inside
// the window that asked for it. A pick calls back with the emoji and closes the popup.
#include <QWidget>

#include <functional>

class ReactionPopup : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kColumns = 8;
    static constexpr int kCell = 36;     // px of one emoji's button
    static constexpr int kEmojiPx = 22;  // px of the emoji itself

    ReactionPopup(const QStringList &emojis, std::function<void(const QString &)> picked, QWidget *parent);

    // Shows the popup with its top left at `globalPos`, moved as needed to lie inside `window`.
    void popupAt(QPoint globalPos, const QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;
};
