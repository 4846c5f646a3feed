/*
 * Shows the available screens as picture tiles beside the share options and hands back the chosen
 * source with those options, or nothing. A timer starts the first listing, whose result fills
 * m_table; after that a repeating timer asks the capturer to update, and the capturer's added and
 * removed events change the table. Each change ends in redraw(), which rebuilds the grid from the
 * table and sets the confirm button. All ways out pass through finish(), which stops the timer and
 * subscriptions before it calls back, and m_closed makes late results harmless to the closed
 * dialog.
 */
#include "features/screen_share/source_picker.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/caught.h"
#include "core/base/log.h"
#include "core/l10n/translations.h"
#include "core/media/plugin/desktop_capture.h"
#include "core/theme/app_colors.h"
#include "features/screen_share/share_options_panel.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

using screen_share::ScreenSelectMode;

namespace {

constexpr Glyph kPickerCloseGlyph{0xe5cd};   // close
constexpr Glyph kPickerMonitorGlyph{0xe30c}; // desktop_windows
// A cell 290 px wide is 290 / 1.45 = 200 high, the name strip included.
constexpr double kTileAspect = 1.45;         // a cell's width over its height
constexpr int kTileGap = 12;                 // px between rows and columns
constexpr int kTileColumns = 2;
constexpr int kTileNameHeight = 24;       // px under the picture
constexpr int kTileBorder = 2;            // px, the selected picture's accent border
constexpr qreal kTileRadius = 10;         // px
constexpr int kNarrowSourcesHeight = 280; // px
constexpr int kPickerPadding = 20;        // px
constexpr int kWindowMargin = 32;         // px the dialog leaves of the window's width
constexpr int kWindowMarginHigh = 64;     // px it leaves of the window's height
constexpr int kLoaderSize = 32;           // px
constexpr int kMonitorGlyphSize = 36;     // px

// Used by both the first listing and the later updates, so the two ask for the same kind of
// source.
const QStringList kScreenTypes{QStringLiteral("screen")};

} // namespace

// ---- tile ----------------------------------------------------------------------------------

ScreenSourceTile::ScreenSourceTile(media::DesktopSourcePtr source, std::function<void(const QString &)> onSelect,
                                   QWidget *parent)
    : QAbstractButton(parent), m_source(std::move(source))
{
    setObjectName(QStringLiteral("source_") + m_source->id);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The tile reports only the id. It does not mark itself as selected; the picker does that
    // through setSelected() when it redraws.
    connect(this, &QAbstractButton::clicked, this, [this, onSelect] {
        if (onSelect)
            onSelect(m_source->id);
    });
    // The tile follows its own source for name and picture, so these changes need no rebuild of
    // the grid.
    m_subscriptions << m_source->nameChanged().listen(this, [this](const QString &) { refresh(); });
    m_subscriptions << m_source->thumbnailChanged().listen(this, [this](const QByteArray &) { refresh(); });
    refresh();
}

void ScreenSourceTile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

// Takes the name and picture over from the source. A missing or empty thumbnail clears the
// picture, and paintEvent then draws the monitor glyph instead.
void ScreenSourceTile::refresh()
{
    if (m_source->thumbnail && !m_source->thumbnail->isEmpty()) {
        // Decoded into a local first, so that a failed load cannot spoil m_picture.
        QImage decoded;
        if (decoded.loadFromData(*m_source->thumbnail))
            m_picture = decoded; // an undecodable one leaves the previous picture up
    } else {
        m_picture = QImage();
    }
    setToolTip(m_source->name);
    update();
}

QSize ScreenSourceTile::sizeHint() const
{
    return {290, heightForWidth(290)};
}

int ScreenSourceTile::heightForWidth(int width) const
{
    return int(std::lround(width / kTileAspect));
}

// The tile without the name strip: for a tile of 290 x 200 this is 290 x 176.
QRect ScreenSourceTile::pictureArea() const
{
    return rect().adjusted(0, 0, 0, -kTileNameHeight);
}

// QAbstractButton asks this for mouse presses, so the name strip under the picture does not select
// the tile.
bool ScreenSourceTile::hitButton(const QPoint &pos) const
{
    return pictureArea().contains(pos);
}

void ScreenSourceTile::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ScreenSourceTile::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ScreenSourceTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the accent border, whose pen is centred on this edge and so
    // reaches 1 px outside it.
    const QRectF area = QRectF(pictureArea()).adjusted(kTileBorder, kTileBorder, -kTileBorder, -kTileBorder);
    QPainterPath clip;
    clip.addRoundedRect(area, kTileRadius, kTileRadius);
    p.fillPath(clip, AppColors::onSurface10());
    if (!m_picture.isNull()) {
        // The whole picture is shown, never cropped. In a 290 x 200 tile the area is 286 x 172, so
        // a 1920 x 1080 picture becomes 286 x about 161, and the background shows as bands of
        // about 5.5 px above and below.
        const QSizeF fitted = QSizeF(m_picture.size()).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        // The clip rounds the picture's corners. It is undone before the borders are drawn, as it
        // would cut off their outer half.
        p.save();
        p.setClipPath(clip);
        p.drawImage(target, m_picture);
        p.restore();
    } else {
        const QRectF icon(area.center() - QPointF(kMonitorGlyphSize / 2.0, kMonitorGlyphSize / 2.0),
                          QSizeF(kMonitorGlyphSize, kMonitorGlyphSize));
        glyph::paint(&p, icon, kPickerMonitorGlyph, kMonitorGlyphSize, AppColors::onSurface30());
    }
    // Selection wins over hovering. The wide translucent stroke goes first, so that the thin
    // accent line lies on top of it.
    if (m_selected) {
        p.setPen(QPen(AppColors::glowPrimary(0.35), kTileBorder * 3));
        p.drawRoundedRect(area, kTileRadius, kTileRadius);
        p.setPen(QPen(AppColors::primary(), kTileBorder));
        p.drawRoundedRect(area, kTileRadius, kTileRadius);
    } else if (m_hovered) {
        p.setPen(QPen(AppColors::onSurface24(), 1));
        p.drawRoundedRect(area, kTileRadius, kTileRadius);
    }
    // The same font is used for drawing and for shortening the name; the selected weight is wider,
    // so measuring with the other one could give a wrong cut.
    QFont font = TextStyleSpec{13, m_selected ? 600 : 400}.font();
    p.setFont(font);
    p.setPen(m_selected ? AppColors::onSurface() : AppColors::textSecondary());
    const QRect nameBox(0, height() - kTileNameHeight, width(), kTileNameHeight);
    p.drawText(nameBox, Qt::AlignCenter, QFontMetrics(font).elidedText(m_source->name, Qt::ElideRight, width()));
}

// ---- dialog --------------------------------------------------------------------------------

ScreenSourcePicker::ScreenSourcePicker(media::DesktopCapturerNative &capturer, TimerSource &timers, Inputs inputs,
                                       OnDone onDone, QWidget *parent)
    : QDialog(parent), m_capturer(capturer), m_timers(timers), m_inputs(std::move(inputs)), m_onDone(std::move(onDone)),
      m_options(m_inputs.options)
{
    setObjectName(QStringLiteral("screenSourcePicker"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPickerPadding, kPickerPadding, kPickerPadding, kPickerPadding);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = new KitText({}, TextStyleSpec{18, 700}, [] { return AppColors::onSurface(); });
    m_subtitle = new KitText({}, TextStyleSpec{13, 400}, [] { return AppColors::textSecondary(); });
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    auto *close = new GlyphButton(QString(), kPickerCloseGlyph, 20, ButtonVariant::text);
    close->setObjectName(QStringLiteral("pickerClose"));
    connect(close, &QAbstractButton::clicked, this, [this] { cancel(); });
    m_close = close;
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    // Sources: the grid, or the loader and the empty text when there is none.
    auto *sources = new QWidget;
    auto *sourcesColumn = new QVBoxLayout(sources);
    sourcesColumn->setContentsMargins(0, 0, 0, 0);
    m_grid = new QWidget;
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(kTileGap);
    sourcesColumn->addWidget(m_grid);
    // Takes the place of the grid while there are no screens; redraw() shows one or the other.
    m_empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    m_loader = new CustomLoader(kLoaderSize);
    emptyColumn->addWidget(m_loader, 0, Qt::AlignHCenter);
    m_emptyText = new KitText({}, TextStyleSpec{13, 400}, [] { return AppColors::textSecondary(); });
    m_emptyText->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch(1);
    sourcesColumn->addWidget(m_empty, 1);
    sourcesColumn->addStretch(0);
    m_sourcesScroll = new QScrollArea;
    m_sourcesScroll->setObjectName(QStringLiteral("pickerSources"));
    m_sourcesScroll->setWidgetResizable(true);
    m_sourcesScroll->setFrameShape(QFrame::NoFrame);
    m_sourcesScroll->setWidget(sources);

    // The panel keeps no edits by itself: each one is stored here and given back to it. ok() then
    // returns m_options as it stands.
    m_panel = new ScreenShareOptionsPanel(m_timers, m_options,
                                          [this](const ScreenShareOptions &o) {
                                              m_options = o;
                                              m_panel->setOptions(o);
                                          },
                                          {ScreenShareOptionsPanel::Form::compact, true, true, std::nullopt});
    m_optionsScroll = new QScrollArea;
    m_optionsScroll->setObjectName(QStringLiteral("pickerOptions"));
    m_optionsScroll->setWidgetResizable(true);
    m_optionsScroll->setFrameShape(QFrame::NoFrame);
    m_optionsScroll->setWidget(m_panel);

    m_body = new QWidget;
    // The order of the two widgets matters: placeBody() sets their stretch by index, 0 for the
    // sources and 1 for the options.
    auto *body = new QBoxLayout(QBoxLayout::LeftToRight, m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(kTileGap * 2);
    body->addWidget(m_sourcesScroll, 1);
    body->addWidget(m_optionsScroll, 0);
    column->addWidget(m_body, 1);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    m_cancel = new QPushButton;
    m_cancel->setObjectName(QStringLiteral("pickerCancel"));
    setButtonVariant(m_cancel, ButtonVariant::text);
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    m_confirm = new QPushButton;
    m_confirm->setObjectName(QStringLiteral("pickerConfirm"));
    setButtonVariant(m_confirm, ButtonVariant::filled);
    connect(m_confirm, &QPushButton::clicked, this, [this] { ok(); });
    footer->addWidget(m_cancel);
    footer->addWidget(m_confirm);
    column->addLayout(footer);

    retranslate();
    placeBody();

    // The capturer's events keep the table current between listings. A changed thumbnail leaves
    // the table alone and only redraws.
    m_subscriptions << m_capturer.added().listen(this, [this](const media::DesktopSourcePtr &s) {
        m_table.put(s);
        redraw();
    });
    m_subscriptions << m_capturer.removed().listen(this, [this](const media::DesktopSourcePtr &s) {
        m_table.remove(s->id);
        redraw();
    });
    m_subscriptions << m_capturer.thumbnailChanged().listen(this,
                                                            [this](const media::DesktopSourcePtr &) { redraw(); });
    // Not cancelled on close: the listing it starts finds the dialog closed and drops its result.
    // The handle is kept: a timer whose handle goes is cancelled.
    QPointer<ScreenSourcePicker> self(this);
    m_firstListing = m_timers.start(this, kFirstListing, [self] {
        if (self)
            async::detach(self.data(), self->getSources(), "ScreenSourcePicker::getSources");
    });
    // Puts the grid, the empty view and the confirm button in step with the table before the first
    // listing arrives.
    redraw();
}

// Needed for a dialog deleted without finish(). After finish() it does nothing, as the timer
// handle and the subscriptions are already gone.
ScreenSourcePicker::~ScreenSourcePicker()
{
    stopListening();
}

ScreenSourcePicker *ScreenSourcePicker::open(QWidget *context, media::DesktopCapturerNative &capturer,
                                             TimerSource &timers, Inputs inputs, OnDone onDone)
{
    QWidget *host = overlay::hostFor(context);
    auto *picker = new ScreenSourcePicker(capturer, timers, std::move(inputs), std::move(onDone), host);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    const QWidget *window = context ? context->window() : nullptr;
    // The margins apply first and the floor of 320 last: a window 340 px wide leaves 308, so the
    // picker is made 320 wide.
    const int width = window ? std::min(kMaxWidth, window->width() - kWindowMargin) : kMaxWidth;
    const int height = window ? std::min(kMaxHeight, window->height() - kWindowMarginHigh) : kMaxHeight;
    picker->resize(std::max(width, 320), std::max(height, 320));
    picker->show();
    return picker;
}

// Runs the first listing and, if it succeeds, starts the update rounds. A failure is logged and
// shown as a toast, and the dialog stays open.
QCoro::Task<> ScreenSourcePicker::getSources()
{
    QPointer<ScreenSourcePicker> self(this);
    auto listing = caught(m_capturer.getSources(kScreenTypes));
    const Caught<QList<media::DesktopSourcePtr>> listed = co_await std::move(listing);
    // Two cases after the wait: the dialog was deleted, or it is closed and still waits for
    // deletion. The pointer is tested first, because reading m_closed needs a live dialog.
    if (!self || m_closed)
        co_return;
    if (listed.failed()) {
        const QString error = async::describe(listed.error);
        qCInfo(lcShare).noquote() << QStringLiteral("[ScreenShare] getSources failed: ") + error;
        // The loader stops on this path too. No update round is started, so from here only the
        // capturer's own events can bring in sources.
        m_loading = false;
        redraw();
        if (ToastMessenger *toasts = ToastMessenger::of(this))
            toasts->show(
                {i18n::tr(QStringLiteral("screen_sharing_error")) + QStringLiteral(": ") + error, kToastDuration});
        co_return;
    }
    qCInfo(lcShare).noquote()
        << QStringLiteral("[ScreenShare] getSources(screen) -> %1 source(s), 0 of a game").arg(listed.value->size());
    scheduleRefresh();
    // The list goes in before the initial id is applied, and redraw() comes after both because it
    // reads the screens and the selection from the table.
    m_table.replaceAll(*listed.value);
    m_table.preselect(m_inputs.initialSourceId);
    m_loading = false;
    redraw();
}

// Arms a single update; the callback arms the next, so at most one timer is pending. The next
// delay starts without waiting for the answer to the current update.
void ScreenSourcePicker::scheduleRefresh()
{
    // Drops a pending round first, so that two calls cannot leave two chains of timers running.
    if (m_refresh)
        m_refresh->cancel();
    QPointer<ScreenSourcePicker> self(this);
    m_refresh = m_timers.start(this, kRefresh, [self] {
        if (!self || self->m_closed)
            return;
        // The capturer is a parameter and not a capture: captures live in the lambda object, which
        // is gone when this callback returns, while the coroutine may still be waiting. The answer
        // is read only for failure, which is logged and does not stop the rounds.
        auto update = [](media::DesktopCapturerNative &capturer) -> QCoro::Task<> {
            auto asked = caught(capturer.updateSources(kScreenTypes));
            const auto answer = co_await std::move(asked);
            if (answer.failed())
                qCInfo(lcShare).noquote()
                    << QStringLiteral("[ScreenShare] updateSources failed: ") + async::describe(answer.error);
        };
        async::detach(self.data(), update(self->m_capturer), "ScreenSourcePicker::updateSources");
        // Done last, because it cancels and replaces the handle of the very timer whose callback
        // is running.
        self->scheduleRefresh();
    });
}

// May be called more than once: the handle is reset and the list emptied, so a second call finds
// nothing to cancel.
void ScreenSourcePicker::stopListening()
{
    if (m_refresh) {
        m_refresh->cancel();
        m_refresh.reset();
    }
    for (reactive::Subscription &s : m_subscriptions)
        s.cancel();
    m_subscriptions.clear();
}

void ScreenSourcePicker::ok()
{
    // Read from the table at the moment of the click. With no selection the dialog stays open;
    // redraw() also disables the button in that state.
    const media::DesktopSourcePtr chosen = m_table.selected();
    if (!chosen)
        return;
    finish(Selection{chosen, m_options});
}

void ScreenSourcePicker::cancel()
{
    finish(std::nullopt);
}

// Qt calls this for Escape and for closing the window, so both report "nothing" to the callback
// just as the cancel button does.
void ScreenSourcePicker::reject()
{
    cancel();
}

void ScreenSourcePicker::finish(std::optional<Selection> selection)
{
    if (m_closed)
        return;
    // Comes first: the timer callback and a listing still on its way test it, and a repeated
    // finish() stops at it.
    m_closed = true;
    stopListening();
    // Moved out so that it runs once, after the dialog has closed, and with no member used
    // afterwards.
    OnDone done = std::move(m_onDone);
    // The base versions are called by full name; the overridden reject() would lead back here and
    // stop at m_closed without closing the dialog.
    if (selection)
        QDialog::accept();
    else
        QDialog::reject();
    if (done)
        done(std::move(selection));
}

// Gives null for an id with no tile, for example before the first listing or after the source was
// removed.
ScreenSourceTile *ScreenSourcePicker::tile(const QString &id) const
{
    for (const QPointer<ScreenSourceTile> &t : m_tiles) {
        if (t && t->source()->id == id)
            return t;
    }
    return nullptr;
}

// Brings the grid in line with the table, keeping the tiles that still fit so that their decoded
// picture and hover state survive. It is cheap to repeat and is called after each change of the
// table, the selection or the loading flag.
void ScreenSourcePicker::redraw()
{
    const QList<media::DesktopSourcePtr> screens = m_table.screens();
    const media::DesktopSourcePtr selected = m_table.selected();
    // Tiles follow their source by id: one whose source is gone or was replaced is made anew.
    QList<QPointer<ScreenSourceTile>> kept;
    for (const QPointer<ScreenSourceTile> &t : m_tiles) {
        if (!t)
            continue;
        // The pointers are compared, not the ids. A new source object under an old id gets a new
        // tile, because the old tile listens to the old object.
        const bool listed = std::ranges::any_of(screens, [&](const auto &s) { return s == t->source(); });
        if (listed)
            kept << t;
        else
            delete t.data();
    }
    m_tiles.clear();
    // Deletes only the layout's items. The kept tiles are widgets owned by m_grid and are placed
    // again below, in the table's order.
    while (m_gridLayout->count() > 0)
        delete m_gridLayout->takeAt(0);
    for (int i = 0; i < screens.size(); ++i) {
        ScreenSourceTile *t = nullptr;
        for (const QPointer<ScreenSourceTile> &k : kept) {
            if (k && k->source() == screens[i])
                t = k;
        }
        if (!t) {
            // Made without a parent; addWidget gives it to m_grid. A click changes the selection
            // in the table and redraws, which moves the mark from the old tile to the new one.
            t = new ScreenSourceTile(screens[i], [this](const QString &id) {
                m_table.select(id);
                redraw();
            });
        }
        t->setSelected(selected && selected->id == screens[i]->id);
        t->update();
        // Fills row by row: with two columns, index 3 goes to row 1, column 1.
        m_gridLayout->addWidget(t, i / kTileColumns, i % kTileColumns);
        m_tiles << t;
    }
    m_grid->setVisible(!screens.isEmpty());
    m_empty->setVisible(screens.isEmpty());
    // Only the loader depends on m_loading; the empty text stays visible along with it for as long
    // as there are no screens.
    m_loader->setVisible(m_loading);
    m_confirm->setEnabled(bool(selected));
}

// Chooses between sources and options side by side and one above the other. Each branch has to
// undo the limits set by the other, because the dialog can be resized back and forth across the
// threshold.
void ScreenSourcePicker::placeBody()
{
    // The width left inside the padding on both sides: a dialog of 800 px gives 760.
    const int inner = width() - 2 * kPickerPadding;
    m_sideBySide = inner >= kSideColumnAt;
    // The cast holds because the constructor gives m_body a QBoxLayout.
    auto *body = static_cast<QBoxLayout *>(m_body->layout());
    body->setDirection(m_sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (m_sideBySide) {
        // setFixedHeight in the other branch sets both the minimum and the maximum, so both are
        // released here.
        m_sourcesScroll->setMinimumHeight(0);
        m_sourcesScroll->setMaximumHeight(QWIDGETSIZE_MAX);
        m_optionsScroll->setFixedWidth(kOptionsWidth);
        body->setStretch(0, 1);
        body->setStretch(1, 0);
    } else {
        // Stacked, the sources keep a fixed height and the options take what remains; each part
        // scrolls within its own area.
        m_sourcesScroll->setFixedHeight(kNarrowSourcesHeight);
        m_optionsScroll->setMinimumWidth(0);
        m_optionsScroll->setMaximumWidth(QWIDGETSIZE_MAX);
        body->setStretch(0, 0);
        body->setStretch(1, 1);
    }
}

void ScreenSourcePicker::resizeEvent(QResizeEvent *event)
{
    // The new width is already in force here, and placeBody() reads it from width().
    QDialog::resizeEvent(event);
    placeBody();
}

void ScreenSourcePicker::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

// Sets all the texts of the dialog itself, at construction and on a change of language. The mode
// picks the title and the confirm label: one pair for starting a share, the other for changing it.
void ScreenSourcePicker::retranslate()
{
    const bool start = m_inputs.mode == ScreenSelectMode::start;
    const QString title =
        i18n::tr(start ? QStringLiteral("screen_share_dialog_title") : QStringLiteral("screen_share_manage_title"));
    m_title->setText(title);
    setWindowTitle(title);
    m_subtitle->setText(i18n::tr(QStringLiteral("screen_share_dialog_subtitle")));
    m_emptyText->setText(i18n::tr(QStringLiteral("screen_share_no_sources")));
    m_close->setToolTip(i18n::tr(QStringLiteral("close")));
    m_cancel->setText(i18n::tr(QStringLiteral("cancel")));
    m_confirm->setText(i18n::tr(start ? QStringLiteral("screen_share_start") : QStringLiteral("screen_share_apply")));
}
