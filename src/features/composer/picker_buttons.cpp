/*
 * Builds a row of three icon buttons and turns a click into a picker whose result goes to one of
 * the host's callbacks. Emoji picks come back through a callback, whichever form the picker takes,
 * while sticker and GIF picks are awaited in the two coroutines below. A picker can stay open for
 * as long as the user likes, so the widget and the session are held through QPointer and the
 * widget is tested again before a pick is delivered.
 */
#include "features/composer/picker_buttons.h"

#include <QHBoxLayout>

#include "kit/controls/buttons/glyph_button.h"
#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "features/composer/gif_picker.h"
#include "features/emoji/emoji_picker_dialog.h"
#include "features/stickers/sticker_picker_sheet.h"

namespace {
constexpr Glyph kEmojiGlyph{0xe7f2};   // mood
constexpr Glyph kStickerGlyph{0xf1fc}; // sticky note, as the sticker screens draw it
constexpr Glyph kGifGlyph{0xe908};     // gif
constexpr int kIconPx = 22;
constexpr int kButtonPx = 36; // square: an icon button is no wider than it is high

// The parameters are taken by value so that they live in the coroutine frame; the copied handler
// stays usable while the sheet is open.
QCoro::Task<> runStickerPicker(QPointer<PickerButtons> owner, QPointer<SessionContext> session,
                               std::function<void(const Sticker &)> onSticker)
{
    if (!owner || !session)
        co_return;
    auto picking = StickerPickerSheet::pick(owner.data(), *session);
    const std::optional<Sticker> sticker = co_await std::move(picking);
    // The widget may have been destroyed during the wait, so it is tested again. No pick arrives
    // as an empty optional, and a host may leave the handler unset; in these cases nothing is
    // called.
    if (owner && sticker && onSticker)
        onSticker(*sticker);
}

QCoro::Task<> runGifPicker(QPointer<PickerButtons> owner, QPointer<SessionContext> session,
                           std::function<void(const QString &)> onGif)
{
    if (!owner || !session)
        co_return;
    auto picking = GifPickerSheet::pick(owner, *session);
    const std::optional<QString> url = co_await std::move(picking);
    if (owner && url && onGif)
        onGif(*url);
}
} // namespace

PickerButtons::PickerButtons(SessionContext &session, Handlers handlers, QWidget *parent)
    : QWidget(parent), m_session(&session), m_handlers(std::move(handlers)),
      m_emoji(new GlyphButton(QString(), kEmojiGlyph, kIconPx, ButtonVariant::text, this)),
      m_sticker(new GlyphButton(QString(), kStickerGlyph, kIconPx, ButtonVariant::text, this)),
      m_gif(new GlyphButton(QString(), kGifGlyph, kIconPx, ButtonVariant::text, this))
{
    setObjectName(QStringLiteral("picker_buttons"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_emoji->setObjectName(QStringLiteral("composer_emoji_button"));
    m_sticker->setObjectName(QStringLiteral("composer_sticker_button"));
    m_gif->setObjectName(QStringLiteral("composer_gif_button"));
    m_emoji->setToolTip(i18n::tr(QStringLiteral("picker_emoji_tip")));
    m_sticker->setToolTip(i18n::tr(QStringLiteral("picker_sticker_tip")));
    m_gif->setToolTip(i18n::tr(QStringLiteral("picker_gif_tip")));
    // The order of this list is the order of the buttons from left to right.
    for (GlyphButton *b : {m_emoji, m_sticker, m_gif}) {
        b->setFixedSize(kButtonPx, kButtonPx);
        row->addWidget(b);
    }
    connect(m_emoji, &QPushButton::clicked, this, &PickerButtons::openEmoji);
    connect(m_sticker, &QPushButton::clicked, this, &PickerButtons::openStickers);
    connect(m_gif, &QPushButton::clicked, this, &PickerButtons::openGifs);
}

void PickerButtons::openEmoji()
{
    if (!m_session)
        return;
    QPointer<PickerButtons> self(this);
    // Shared by both forms of the emoji picker. It looks the handler up when an emoji is picked
    // and does nothing once the widget is gone.
    const auto picked = [self](const QString &emoji) {
        if (self && self->m_handlers.onEmoji)
            self->m_handlers.onEmoji(emoji);
    };
    // Measures the top-level window, not this small row: at 600 px the panel is anchored to the
    // button, at 599 px the sheet opens.
    if (window()->width() >= kNarrowWindow) {
        CustomEmojiPickerDialog::showAnchored(this, *m_session, m_emoji, m_handlers.isDm, picked);
        return;
    }
    async::detach(this, CustomEmojiPickerDialog::showMobileSheet(this, *m_session, picked), "picking an emoji");
}

void PickerButtons::openStickers()
{
    // No session test is needed here, because the coroutine makes it before it dereferences the
    // pointer.
    async::detach(this, runStickerPicker(this, m_session, m_handlers.onSticker), "picking a sticker");
}

void PickerButtons::openGifs()
{
    async::detach(this, runGifPicker(this, m_session, m_handlers.onGif), "picking a GIF");
}
