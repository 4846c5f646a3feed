/*
 * Shows the emoji picker and opens it as a modal dialog, an anchored panel or a full-window sheet.
 * Sections flow from the state object to the rail, grid and footer through applySections; search
 * text flows back into the state and triggers another pass. A clicked cell goes through activate,
 * which either shows a notice for blocked entries or asks the state for the text and passes it to
 * deliver. Each opener wraps the caller's callback so that its container closes before the value
 * arrives. The two coroutine openers finish when their container is destroyed, which happens after
 * a pick has been handed over.
 */
#include "features/emoji/emoji_picker_dialog.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/emoji/emoji_picker_rules.h"
#include "core/emoji/emoji_settings_launcher.h"
#include "core/home/open_community.h"
#include "core/l10n/translations.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/format/responsive.h"
#include "features/emoji/emoji_picker_grid.h"
#include "features/emoji/emoji_picker_icons.h"
#include "features/emoji/emoji_picker_parts.h"
#include "features/emoji/picker_custom_art.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace {

// The pixmap holds physical pixels while painting uses logical ones: at size 18 and a ratio of 2
// it is 36 by 36 pixels, drawn on as 0 to 18, with a glyph of 16. Without the ratio the icon would
// look blurred on dense screens.
QIcon glyphIcon(Glyph g, int size, const QColor &color)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    glyph::paint(&p, QRectF(0, 0, size, size), g, size - 2, color);
    // Painting ends before the icon takes its copy, because a pixmap must not be shared while a
    // painter is active on it.
    p.end();
    return QIcon(pixmap);
}

// The transparent layer over a whole window that holds an anchored panel or a sheet: a press
// outside the panel, Escape, a pick or onClose removes it (and the picker with it).
class PickerLayer : public QWidget
{
public:
    // The place function turns the window's size into the panel's rectangle. The layer covers the
    // window's whole rectangle, so window coordinates and layer coordinates are the same.
    PickerLayer(QWidget *window, std::function<QRect(const QSize &)> place)
        : QWidget(window), m_window(window), m_place(std::move(place))
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(window->rect());
        // A child widget is not told when its parent resizes, so the layer watches the window's
        // events to keep covering it and to place the panel again.
        window->installEventFilter(this);
    }
    void setPanel(QWidget *panel)
    {
        m_panel = panel;
        panel->setParent(this);
        relayout();
    }
    // Hiding takes effect at once, but deletion waits for the event loop, since this often runs
    // inside a signal handler of the picker that the layer owns. Until then guarded pointers to
    // the layer are still set, so a second call can arrive; m_closing makes it do nothing.
    void close()
    {
        if (m_closing)
            return;
        m_closing = true;
        hide();
        deleteLater();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Resize)
            relayout();
        // The base filter returns false, so the window still handles its own resize.
        return QWidget::eventFilter(watched, event);
    }
    void mousePressEvent(QMouseEvent *) override { close(); }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    void relayout()
    {
        setGeometry(m_window->rect());
        // The layer may be resized before setPanel has been called, or after the panel is gone;
        // then just the layer itself is fitted.
        if (!m_panel)
            return;
        const QRect box = m_place(m_window->size());
        m_panel->setGeometry(box);
        // Corners of radius 10, content clipped.
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box.size())), CustomEmojiPickerDialog::kPanelRadius,
                            CustomEmojiPickerDialog::kPanelRadius);
        // A mask is given in the panel's own coordinates, which is why the path starts at (0, 0)
        // and not at the box's position. It depends on the size, so it is rebuilt with each new
        // geometry.
        m_panel->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    // The layer's parent widget, which deletes the layer along with itself.
    QWidget *m_window;
    QPointer<QWidget> m_panel;
    std::function<QRect(const QSize &)> m_place;
    bool m_closing = false;
};

} // namespace

// The order of construction matters: the art exists before the rail, grid and footer that take a
// reference to it, and the state before the search field whose handler writes to it. The first
// applySections comes last, when every part it fills has been made.
CustomEmojiPickerDialog::CustomEmojiPickerDialog(SessionContext &session, Options options, QWidget *parent)
    : QWidget(parent), m_session(&session), m_options(std::move(options))
{
    setAttribute(Qt::WA_StyledBackground, false);
    m_art = std::make_unique<PickerCustomArt>(&session.customEmojis(), session.app().ui());
    AppContext &app = session.app();
    // The preferences are passed as a function, so they are looked up when the state asks for
    // them. openCommunity is called once, at construction.
    m_state = new EmojiPickerState({.preferences = [&app]() -> Preferences & { return app.preferences(); },
                                    .api = session.api(),
                                    .customEmojis = session.customEmojis(),
                                    .servers = session.servers()},
                                   {.isDm = m_options.isDm,
                                    .unicodeOnly = m_options.unicodeOnly,
                                    .preferShortcode = m_options.preferShortcode,
                                    .server = home::openCommunity(session.api())},
                                   this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    buildTopBar(bar);
    column->addWidget(bar);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    m_rail = new EmojiPickerRail(*m_art, this);
    middle->addWidget(m_rail);
    auto *divider = new QFrame(this);
    // This frame just reserves a one pixel column in the layout. It paints nothing itself;
    // paintEvent of the picker draws the line there.
    divider->setFixedWidth(1);
    divider->setFrameShape(QFrame::NoFrame);
    divider->setAutoFillBackground(false);
    divider->setObjectName(QStringLiteral("emojiPickerDivider"));
    middle->addWidget(divider);
    m_grid = new EmojiPickerGrid(*m_art, this);
    middle->addWidget(m_grid, 1);
    column->addLayout(middle, 1);

    m_footer = new EmojiPickerFooter(*m_art, m_options.unicodeOnly, this);
    column->addWidget(m_footer);

    // The grid asks the same question that activate asks on a click, so what it marks as blocked
    // and what a click refuses agree.
    m_grid->setMostUsedBlocked([this](const QString &entry) { return m_state->isMostUsedBlocked(entry); });
    connect(m_grid, &EmojiPickerGrid::cellClicked, this, &CustomEmojiPickerDialog::activate);
    connect(m_grid, &EmojiPickerGrid::hoverChanged, m_footer, &EmojiPickerFooter::setHover);
    // The index counts in the state's full section list, which is what the rail was given, and not
    // in the list shown by the grid, which can differ. A locked section gives its notice instead
    // of scrolling.
    connect(m_rail, &EmojiPickerRail::entryClicked, this, [this](int index) {
        if (index < 0 || index >= m_state->sections().size())
            return;
        const EmojiSection &section = m_state->sections()[index];
        if (section.locked) {
            showLockedNotice(section.label);
            return;
        }
        // The id is copied because the section list may be replaced before the timer fires. With
        // this as the timer's context, the call is dropped if the picker is deleted first.
        const QString id = section.id;
        // After the current frame, so a layout in progress has settled.
        QTimer::singleShot(0, this, [this, id] { m_grid->scrollToSection(id); });
    });
    connect(m_state, &EmojiPickerState::sectionsChanged, this, [this] { applySections(true); });
    connect(m_state, &EmojiPickerState::searchChanged, this, [this] { applySections(false); });
    retranslate();
    refreshIcons();
    applySections(false);
}

CustomEmojiPickerDialog::~CustomEmojiPickerDialog() = default;

void CustomEmojiPickerDialog::buildTopBar(QWidget *bar)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 10, 10, 8);
    row->setSpacing(8);
    m_search = new QLineEdit(bar);
    m_search->setFixedHeight(kSearchHeight);
    m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    auto *clear = m_search->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_clearIcon = clear;
    clear->setVisible(false);
    // retranslate finds the action by this name to set its tooltip, so the two strings must stay
    // equal.
    clear->setObjectName(QStringLiteral("emojiSearchClear"));
    connect(clear, &QAction::triggered, m_search, &QLineEdit::clear);
    connect(m_search, &QLineEdit::textChanged, this, [this, clear](const QString &text) {
        clear->setVisible(!text.isEmpty());
        m_state->setSearchText(text);
    });
    row->addWidget(m_search, 1);
    // The application context outlives the dialog and its session.
    const AppModeState &mode = m_session->app().mode();
    // When this condition fails no button is made, so other methods test m_addButton before using
    // it.
    if (!m_options.unicodeOnly && EmojiSettingsLauncher::canOpen(mode)) {
        m_addButton = new QPushButton(bar);
        setButtonVariant(m_addButton, ButtonVariant::outlined);
        m_addButton->setFixedHeight(kSearchHeight);
        m_addButton->setCursor(Qt::PointingHandCursor);
        connect(m_addButton, &QPushButton::clicked, this, [this, &mode] {
            // The picker closes before the settings open. The callback is copied first, as the
            // host may dispose of the picker, and its options with it, while the callback runs.
            const auto onClose = m_options.onClose;
            if (onClose)
                onClose();
            EmojiSettingsLauncher::open(mode);
        });
        row->addWidget(m_addButton);
    }
}

void CustomEmojiPickerDialog::refreshIcons()
{
    // Icons are pictures: drawn again in the colours of a new palette.
    m_searchIcon->setIcon(glyphIcon(picker_icons::search, 18, AppColors::onSurface54()));
    m_clearIcon->setIcon(glyphIcon(picker_icons::close, 16, AppColors::onSurface54()));
    if (m_addButton)
        m_addButton->setIcon(glyphIcon(picker_icons::add, 18, AppColors::primary()));
}

void CustomEmojiPickerDialog::retranslate()
{
    m_search->setPlaceholderText(i18n::tr(QStringLiteral("emoji_search_hint")));
    if (auto *clear = m_search->findChild<QAction *>(QStringLiteral("emojiSearchClear")))
        clear->setToolTip(i18n::tr(QStringLiteral("emoji_search_clear")));
    if (m_addButton)
        m_addButton->setText(i18n::tr(QStringLiteral("emoji_add")));
    m_grid->setEmptyText(i18n::tr(m_state->searchText().isEmpty() ? QStringLiteral("emoji_empty")
                                                                 : QStringLiteral("emoji_no_match")));
}

// The grid receives the shown sections, but the rail receives the full list, so it keeps its
// entries during a search.
void CustomEmojiPickerDialog::applySections(bool keepScroll)
{
    m_grid->setEmptyText(i18n::tr(m_state->searchText().isEmpty() ? QStringLiteral("emoji_empty")
                                                                 : QStringLiteral("emoji_no_match")));
    m_grid->setSections(m_state->shownSections(), keepScroll);
    m_rail->setSections(m_state->sections(), [this](const QString &label) { return m_state->lockedNotice(label); });
    // The hovered cell may no longer exist after the sections change, so the footer's preview is
    // cleared.
    m_footer->setHover(std::nullopt);
    m_footer->setLockNotice(m_state->allowExternalEmojis() || m_options.unicodeOnly
                                ? QString()
                                : i18n::trArgs(QStringLiteral("emoji_external_blocked"),
                                               {{QStringLiteral("server"), m_state->openServerName()}}));
}

// A cell's index runs through three lists in a row: most used, custom, then unicode. With 5 most
// used and 10 custom emoji, index 12 becomes 7 and picks customEmojis[7]; index 17 becomes 12,
// then 2, and picks unicodeEmojis[2]. The section comes from the grid's own list, because the cell
// refers to what the grid displays. An index past the last list does nothing.
void CustomEmojiPickerDialog::activate(const EmojiCellRef &cell)
{
    const QList<EmojiSection> &sections = m_grid->sections();
    if (!cell.isValid() || cell.section >= sections.size())
        return;
    const EmojiSection &section = sections[cell.section];
    int i = cell.index;
    if (i < section.mostUsed.size()) {
        const QString entry = section.mostUsed[i];
        // Only entries that start with "<" and parse as a token can be blocked here; a plain
        // unicode entry goes straight to the pick.
        if (entry.startsWith(QLatin1Char('<')) && emoji_picker::parseMostUsedToken(entry) &&
            m_state->isMostUsedBlocked(entry)) {
            showLockedNotice(section.label);
            return;
        }
        deliver(m_state->pickMostUsed(entry));
        return;
    }
    i -= int(section.mostUsed.size());
    if (i < section.customEmojis.size()) {
        // The lock is tested for custom emoji alone, so unicode emoji in the same section can
        // still be picked.
        if (section.locked) {
            showLockedNotice(section.label);
            return;
        }
        deliver(m_state->pickCustom(section.customEmojis[i], section.serverId));
        return;
    }
    i -= int(section.customEmojis.size());
    if (i < section.unicodeEmojis.size())
        deliver(m_state->pickUnicode(section.unicodeEmojis[i].text));
}

// The signal goes out before the callback, since the callback may close the picker. Nothing after
// the callback may touch a member.
void CustomEmojiPickerDialog::deliver(const QString &value)
{
    Q_EMIT picked(value);
    // The host may close (and delete) the picker inside onPicked: keep a copy of the callback.
    const auto onPicked = m_options.onPicked;
    if (onPicked)
        onPicked(value);
}

void CustomEmojiPickerDialog::showLockedNotice(const QString &sectionLabel)
{
    const QString text = m_state->lockedNotice(sectionLabel);
    ToastMessenger *messenger = ToastMessenger::of(this);
    if (!messenger)
        messenger = ToastMessenger::install(window());
    messenger->show({text, std::chrono::milliseconds(kLockedNoticeMs)});
    Q_EMIT lockedNoticeShown(text);
}

void CustomEmojiPickerDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::panelBackground());
    // The 1 px divider between rail and grid.
    const QRect railBox = m_rail->geometry();
    // QRect::right() is the last column inside the rectangle, so a rail at 0 that is 48 wide has
    // right() 47, and the line lands on column 48, where the divider frame sits.
    p.fillRect(QRect(railBox.right() + 1, railBox.top(), 1, railBox.height()), AppColors::divider());
}

void CustomEmojiPickerDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refreshIcons();
    QWidget::changeEvent(event);
}

void CustomEmojiPickerDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The state is started on showing rather than in the constructor, and again whenever the
    // picker is shown anew.
    m_state->start();
    if (m_search)
        m_search->setFocus(Qt::PopupFocusReason);
}

// ---- ways to open --------------------------------------------------------------------------

QCoro::Task<> CustomEmojiPickerDialog::show(QWidget *context, SessionContext &session,
                                            std::function<void(const QString &)> onPicked, bool isDm,
                                            bool preferShortcode, bool unicodeOnly)
{
    QWidget *window = context ? context->window() : nullptr;
    QPointer<QDialog> dialog = new QDialog(overlay::hostFor(context));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("emojiPickerDialog"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QDialog> guard = dialog;
    Options options;
    options.preferShortcode = preferShortcode;
    options.isDm = isDm;
    options.unicodeOnly = unicodeOnly;
    // The callbacks hold the dialog weakly, because it deletes itself on close and a copy of a
    // callback can outlive it.
    options.onClose = [guard] {
        if (guard)
            guard->reject();
    };
    options.onPicked = [guard, onPicked](const QString &value) {
        // Close first, then hand over.
        if (guard)
            guard->accept();
        if (onPicked)
            onPicked(value);
    };
    layout->addWidget(new CustomEmojiPickerDialog(session, std::move(options), dialog));
    int width = kDialogWidth;
    int height = kDialogHeight;
    if (window) {
        width = std::min(width, window->width() - 2 * kDialogSideMargin);
        height = std::min(height, window->height() - 2 * kDialogVerticalMargin);
    }
    // The lower bound wins over the window's margins: if they leave a width of 150, the dialog is
    // still 200 wide.
    dialog->resize(std::max(width, 200), std::max(height, 200));
    dialog->setModal(true);
    auto done = std::make_shared<async::CompletionSignal>();
    // Destruction is the one event shared by a pick, a cancel and the loss of the parent, so
    // waiting for it cannot miss an ending. The handler shares ownership of the signal object,
    // keeping it alive until then.
    QObject::connect(dialog.data(), &QObject::destroyed, done.get(), [done] { done->complete(); });
    dialog->open();
    // The context and the session are used before this suspension and not after it, so they may
    // disappear while the picker is open.
    co_await done->wait();
}

// The picker embedded in a layer over `window`, placed by `place`; a pick or onClose removes the
// layer first, then the value goes to `onPicked`.
static PickerLayer *openInLayer(QWidget *window, SessionContext &session, std::function<QRect(const QSize &)> place,
                         CustomEmojiPickerDialog::Options options, std::function<void(const QString &)> onPicked,
                         const QString &name)
{
    auto *layer = new PickerLayer(window, std::move(place));
    layer->setObjectName(name);
    QPointer<PickerLayer> guard(layer);
    options.embedded = true;
    options.onClose = [guard] {
        if (guard)
            guard->close();
    };
    options.onPicked = [guard, onPicked](const QString &value) {
        if (guard)
            guard->close();
        if (onPicked)
            onPicked(value);
    };
    auto *picker = new CustomEmojiPickerDialog(session, std::move(options), layer);
    layer->setPanel(picker);
    layer->show();
    // Puts the layer above sibling widgets already in the window.
    layer->raise();
    picker->show();
    return layer;
}

// Returns the layer, or null when the anchor cannot be used and a modal dialog was opened instead.
// Null is therefore not a failure: onPicked is still called on a pick.
QWidget *CustomEmojiPickerDialog::showAnchored(QWidget *context, SessionContext &session, QWidget *anchor, bool isDm,
                                               std::function<void(const QString &)> onPicked)
{
    // The panel's layer covers the session's root (or, outside of one, the window).
    QWidget *window = overlay::hostFor(context ? context : anchor);
    // mapTo needs the window to be the anchor itself or one of its ancestors, and isAncestorOf is
    // false for the widget itself, hence the separate comparison.
    if (!window || !anchor || anchor->size().isEmpty() || !anchor->isVisible() ||
        (anchor != window && !window->isAncestorOf(anchor))) {
        async::detach(show(context, session, std::move(onPicked), isDm, true), "showing the emoji picker");
        return nullptr;
    }
    // The anchor's place is captured once. A window resize computes the panel again from this same
    // box, even if the anchor has moved.
    const QRect anchorBox(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    Options options;
    options.preferShortcode = true;
    options.isDm = isDm;
    return openInLayer(
        window, session,
        [anchorBox](const QSize &windowSize) { return emoji_picker::anchoredPanelGeometry(anchorBox, windowSize); },
        std::move(options), std::move(onPicked), QStringLiteral("emojiPickerLayer"));
}

// Gives the picked emoji, or nothing when the picker was closed without a pick or when the context
// or session was already gone.
QCoro::Task<std::optional<QString>>
CustomEmojiPickerDialog::pickStandard(QPointer<QWidget> context, QPointer<SessionContext> session, bool sheetOnTouch)
{
    if (!context || !session)
        co_return std::nullopt;
    // Shared with the callback, which the picker's options hold, so the storage does not depend on
    // the lifetime of this coroutine's frame.
    auto picked = std::make_shared<std::optional<QString>>();
    const auto keep = [picked](const QString &emoji) { *picked = emoji; };
    QWidget *window = context->window();
    if (sheetOnTouch && window && display::isTouchLayout(window->width()))
        co_await showMobileSheet(context, *session, keep, true);
    else
        co_await show(context, *session, keep, false, false, true);
    co_return *picked;
}

// Waits until the sheet is gone; without a host widget it returns at once and onPicked is not
// called.
QCoro::Task<> CustomEmojiPickerDialog::showMobileSheet(QWidget *context, SessionContext &session,
                                                       std::function<void(const QString &)> onPicked,
                                                       bool unicodeOnly)
{
    QWidget *window = overlay::hostFor(context);
    if (!window)
        co_return;
    Options options;
    options.unicodeOnly = unicodeOnly;
    PickerLayer *layer = openInLayer(
        window, session, [](const QSize &windowSize) { return QRect(QPoint(0, 0), windowSize); }, std::move(options),
        std::move(onPicked), QStringLiteral("emojiPickerSheet"));
    auto done = std::make_shared<async::CompletionSignal>();
    QObject::connect(layer, &QObject::destroyed, done.get(), [done] { done->complete(); });
    co_await done->wait();
}
