// The composer's actions around the field: the "+" button, the picker buttons and, in a narrow
// window, the chevron that brings them back while the field has the focus.
#include "features/composer/message_input.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "features/composer/attachment_strip.h"
#include "features/composer/autocomplete_overlay.h"
#include "features/composer/composer_buttons.h"
#include "features/composer/composer_emoji_dock.h"
#include "features/composer/composer_field.h"
#include "features/composer/picker_buttons.h"
#include "kit/controls/buttons/glyph_button.h"

static_assert(MessageInput::kNarrowWindow == PickerButtons::kNarrowWindow,
              "the composer and its emoji picker agree on what a narrow window is");

void MessageInput::setHintText(const QString &hint, const QString &narrowHint)
{
    m_hintWide = hint;
    m_hintNarrow = narrowHint;
    m_field->setPlaceholderText(narrow() && !narrowHint.isEmpty() ? narrowHint : hint);
}

void MessageInput::setPickers(SessionContext &session)
{
    if (m_pickers)
        return;
    m_session = &session;
    PickerButtons::Handlers handlers;
    handlers.isDm = m_dm;
    handlers.onEmoji = [this](const QString &emoji) { insertAtCaret(emoji); };
    handlers.onSticker = [this](const Sticker &sticker) {
        if (m_handlers.onSendSticker)
            m_handlers.onSendSticker(sticker);
    };
    handlers.onGif = [this](const QString &url) {
        if (m_handlers.onAttachGif)
            m_handlers.onAttachGif(url);
    };
    m_pickers = new PickerButtons(session, std::move(handlers));
    connect(m_pickers->emojiButton(), &QPushButton::pressed, m_emojiOverlay, &AutocompleteOverlay::dismiss);
    auto *row = static_cast<QHBoxLayout *>(m_box->layout());
    row->insertWidget(row->indexOf(m_plus) + 1, m_pickers, 0, Qt::AlignBottom);
    for (QToolButton *b : {m_showActions, m_plus, m_send})
        composer_buttons::matchSize(b, *m_pickers->emojiButton());
    m_strip->setImages(session.app().ui().imagesPtr());
    // Text another screen hands to the composer on screen (a bot command from its card).
    session.composerInsert().listen(this, [this](const QString &text) {
        if (isVisible() && m_field->isEnabled())
            insertAtCaret(text);
    });
    refreshActions();
}

void MessageInput::showEvent(QShowEvent *event)
{
    watchWindow();
    refreshActions();
    QWidget::showEvent(event);
}

void MessageInput::watchWindow()
{
    QWidget *top = window();
    if (top == m_window)
        return;
    if (m_window && m_window != this)
        m_window->removeEventFilter(this);
    m_window = top;
    if (top != this)
        top->installEventFilter(this);
}

bool MessageInput::narrow() const
{
    return window()->width() < kNarrowWindow;
}

bool MessageInput::offersGifs() const
{
    return m_handlers.onAttachGif && m_session && !m_session->app().offgridMode();
}

void MessageInput::setActionsExpanded(bool expanded)
{
    if (m_actionsExpanded == expanded)
        return;
    m_actionsExpanded = expanded;
    refreshActions();
}

void MessageInput::focusChanged(bool focused, Qt::FocusReason reason)
{
    // A narrow window gives the field the row while it is typed into; going back to the field
    // closes the dock (not the focus a closing menu or the window's return hands back).
    if (focused && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
        closeEmojiDock();
    setActionsExpanded(!focused);
}

void MessageInput::toggleEmojiPicker()
{
    m_emojiOverlay->dismiss();
    if (!narrow()) {
        if (m_pickers)
            m_pickers->openEmoji();
        return;
    }
    if (m_emojiDock) {
        closeEmojiDock();
        return;
    }
    if (!m_session)
        return;
    if (!m_emojiDockHeight)
        m_emojiDockHeight = ComposerEmojiDock::firstHeight(window()->height());
    ComposerEmojiDock::Handlers handlers;
    handlers.onPicked = [this](const QString &emoji) { insertAtCaret(emoji, false); };
    handlers.onClose = [this] { closeEmojiDock(); };
    handlers.onDrag = [this](int dy) {
        m_emojiDockHeight = ComposerEmojiDock::dragged(*m_emojiDockHeight, dy, window()->height());
        placeEmojiDock();
    };
    m_emojiDock = new ComposerEmojiDock(*m_session, m_dm, std::move(handlers));
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->insertWidget(column->indexOf(m_box) + 1, m_emojiDock);
    placeEmojiDock();
    // The dock holds the focus while open (also once a menu that opened it hands the focus
    // back); the field gaining it closes the dock again.
    m_emojiDock->setFocusPolicy(Qt::StrongFocus);
    m_emojiDock->setFocus(Qt::OtherFocusReason);
}

void MessageInput::closeEmojiDock()
{
    if (!m_emojiDock)
        return;
    m_emojiDock->hide();
    m_emojiDock->deleteLater(); // a pick or the close button may be running inside it
    m_emojiDock = nullptr;
}

void MessageInput::placeEmojiDock()
{
    if (!m_emojiDock)
        return;
    m_emojiDock->setFixedHeight(ComposerEmojiDock::shownHeight(*m_emojiDockHeight, window()->height()));
    // Last: hiding it hands its focus on, and the field taking the focus closes the dock.
    m_emojiDock->setVisible(narrow());
}

void MessageInput::refreshActions()
{
    const bool isNarrow = narrow();
    const bool collapsed = isNarrow && !m_actionsExpanded;
    m_showActions->setVisible(collapsed);
    // Narrow, the "+" menu holds the pickers too.
    const bool plusShown = bool(m_handlers.onPickFile) || bool(m_handlers.onCreatePoll) || (isNarrow && m_pickers);
    m_plus->setVisible(plusShown && !collapsed);
    m_plus->setToolTip(m_handlers.onPickFile     ? i18n::tr(QStringLiteral("add_file"))
                       : m_handlers.onCreatePoll ? i18n::tr(QStringLiteral("create_poll"))
                                                 : QString());
    if (m_pickers) {
        m_pickers->setVisible(!isNarrow);
        m_pickers->gifButton()->setVisible(offersGifs());
        m_pickers->stickerButton()->setVisible(bool(m_handlers.onSendSticker));
    }
    m_field->setPlaceholderText(isNarrow && !m_hintNarrow.isEmpty() ? m_hintNarrow : m_hintWide);
    placeEmojiDock();
}
