/*
 * Builds the popup menu of the "+" button from the handlers set on the MessageInput at the moment
 * of the click. A row is added only for an action that is on offer, and addPlusRow ties it to the
 * composer so that it does nothing once the composer is gone. The menu opens without blocking, so
 * the file and poll rows look their handler up again when chosen.
 */
#include "features/composer/composer_plus_menu.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include <functional>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/composer/message_input.h"
#include "features/composer/picker_buttons.h"
#include "kit/controls/buttons/glyph.h"

namespace {

constexpr Glyph kPlusFileGlyph{0xe226};    // attach file
constexpr Glyph kPlusPollGlyph{0xe801};    // poll
constexpr Glyph kPlusGifGlyph{0xe908};     // gif
constexpr Glyph kPlusStickerGlyph{0xf1fc}; // sticky note
constexpr Glyph kPlusEmojiGlyph{0xe7f2};   // mood
constexpr int kPlusIconPx = 20;

// Paints at the screen's pixel ratio to stay sharp: at a ratio of 2 the pixmap holds 40 x 40
// pixels, while the glyph is still placed in a 20 x 20 square.
QIcon plusRowIcon(Glyph g)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(kPlusIconPx, kPlusIconPx) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    glyph::paint(&p, QRectF(0, 0, kPlusIconPx, kPlusIconPx), g, kPlusIconPx - 2, AppColors::onSurface());
    p.end();
    return QIcon(pixmap);
}

// One row: its icon and label; choosing it runs `run` on the composer while it lives.
void addPlusRow(QMenu &menu, MessageInput &input, const QString &value, Glyph icon, const QString &labelKey,
                std::function<void(MessageInput &)> run)
{
    QPointer<MessageInput> self(&input);
    QAction *row = menu.addAction(plusRowIcon(icon), i18n::tr(labelKey), &input, [self, run = std::move(run)] {
        if (self)
            run(*self);
    });
    // The object name is the fixed value, not the label, so it is the same in every language.
    row->setObjectName(value);
}

} // namespace

void openPlusMenu(MessageInput &input, QToolButton &plus)
{
    const MessageInputHandlers &h = input.handlers();
    const bool narrow = input.narrow();
    // With a handler missing there is at most one thing to run; with both missing the click does
    // nothing.
    if (!narrow && (!h.onPickFile || !h.onCreatePoll)) {
        if (h.onPickFile)
            h.onPickFile();
        else if (h.onCreatePoll)
            h.onCreatePoll();
        return;
    }
    auto *menu = new QMenu(&input);
    menu->setObjectName(QStringLiteral("composer_plus_menu"));
    // popup() returns at once and nobody keeps the pointer, so the menu deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (h.onPickFile)
        addPlusRow(*menu, input, QStringLiteral("add_file"), kPlusFileGlyph, QStringLiteral("add_file"),
                   [](MessageInput &in) {
                       if (in.handlers().onPickFile)
                           in.handlers().onPickFile();
                   });
    if (h.onCreatePoll)
        addPlusRow(*menu, input, QStringLiteral("create_poll"), kPlusPollGlyph, QStringLiteral("create_poll"),
                   [](MessageInput &in) {
                       if (in.handlers().onCreatePoll)
                           in.handlers().onCreatePoll();
                   });
    // The pickers' buttons are folded away in a narrow window; their rows stand in for them.
    if (narrow && input.pickers()) {
        if (input.offersGifs())
            addPlusRow(*menu, input, QStringLiteral("gif"), kPlusGifGlyph, QStringLiteral("gif"), [](MessageInput &in) {
                if (in.pickers())
                    in.pickers()->openGifs();
            });
        if (h.onSendSticker)
            addPlusRow(*menu, input, QStringLiteral("sticker"), kPlusStickerGlyph, QStringLiteral("sticker"),
                       [](MessageInput &in) {
                           if (in.pickers())
                               in.pickers()->openStickers();
                       });
        addPlusRow(*menu, input, QStringLiteral("emoji"), kPlusEmojiGlyph, QStringLiteral("emoji"),
                   [](MessageInput &in) { in.toggleEmojiPicker(); });
    }
    // Puts the menu's bottom edge at the button's top: a menu 120 px high starts 120 px above the
    // button.
    menu->popup(plus.mapToGlobal(QPoint(0, -menu->sizeHint().height())));
}
