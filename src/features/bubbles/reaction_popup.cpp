/*
 * Builds a frameless popup with a grid of one button per emoji and reports the clicked one through
 * a callback. The constructor makes the buttons; popupAt then sizes the popup, fits it into the
 * given window and shows it. Closing the popup also deletes it, so an instance serves for one
 * showing.
 */
#include "features/bubbles/reaction_popup.h"

#include <QGridLayout>
#include <QPainter>
#include <QToolButton>

#include "core/theme/app_colors.h"

namespace {
constexpr int kPadding = 6;
} // namespace

ReactionPopup::ReactionPopup(const QStringList &emojis, std::function<void(const QString &)> picked, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("reaction-menu"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    grid->setSpacing(0);
    // The colour font first: a text font's plain glyph for a heart or a thumb must not win.
    QFont font = this->font();
    font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
    font.setPixelSize(kEmojiPx);
    for (int i = 0; i < emojis.size(); ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("reaction-") + QString::number(i));
        button->setText(emojis.at(i));
        button->setFont(font);
        button->setAutoRaise(true);
        button->setFixedSize(kCell, kCell);
        button->setCursor(Qt::PointingHandCursor);
        // The lambda holds its own copies of the emoji and the callback. close() with
        // WA_DeleteOnClose defers the deletion to the event loop, so these captures are still
        // valid when the callback runs after it.
        const QString emoji = emojis.at(i);
        connect(button, &QToolButton::clicked, this, [this, emoji, picked] {
            close();
            if (picked)
                picked(emoji);
        });
        // Fills row by row: with 8 columns, index 10 lands in row 1, column 2.
        grid->addWidget(button, i / kColumns, i % kColumns);
    }
}

void ReactionPopup::popupAt(QPoint globalPos, const QWidget *window)
{
    // The popup has not been shown yet, so its size must be settled before the box is computed
    // from it.
    adjustSize();
    QRect box(globalPos, size());
    if (window) {
        const QRect bounds(window->mapToGlobal(QPoint(0, 0)), window->size());
        // Right and bottom are corrected first, left and top last, so a popup larger than the
        // window keeps its top left corner in view.
        if (box.right() > bounds.right())
            box.moveRight(bounds.right());
        if (box.bottom() > bounds.bottom())
            box.moveBottom(bounds.bottom());
        if (box.left() < bounds.left())
            box.moveLeft(bounds.left());
        if (box.top() < bounds.top())
            box.moveTop(bounds.top());
    }
    move(box.topLeft());
    show();
}

void ReactionPopup::paintEvent(QPaintEvent *)
{
    // Square and opaque: without a compositor a see-through corner would be drawn black.
    QPainter p(this);
    p.fillRect(rect(), AppColors::cardBackground());
    p.setPen(AppColors::divider());
    // A one-pixel outline extends one pixel past the rectangle's width and height, hence the
    // shrink by 1.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
