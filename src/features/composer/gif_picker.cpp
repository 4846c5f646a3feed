/*
 * Shows GIFs as a scrolling grid of tiles, with a search line and a second tab for the user's
 * favourites. GifPickerSheet holds the state (tab, query, items, next page) and its rebuild()
 * turns that into what is on screen. Typing, scrolling and the first opening all load through
 * loadPage(), where a generation number discards replies that a newer query has overtaken.
 * GifMasonryGrid creates tiles only for the band in view, and their picks and star toggles travel
 * as signals through the grid to the sheet. pick() runs it all in a bottom sheet and returns the
 * chosen URL.
 */
#include "features/composer/gif_picker.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/gestures/held_press.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/theme/style_roles.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/state.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/base/session_ended.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace {
constexpr int kTileRadius = 8;        // px
constexpr int kStarInset = 4;         // px from the tile's top and end edges
// 52 px in all.
constexpr int kMoreBox = 20 + 2 * 16; // px: the loading-more indicator with its space
constexpr Glyph kBrokenImage{0xe3ad};
constexpr Glyph kGifBox{0xe908};

QLabel *centred(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

// ---- tile -----------------------------------------------------------------------------------

GifTile::GifTile(const GifItem &item, bool favourite, std::shared_ptr<RemoteImages> images, TimerSource &timers,
                 QWidget *parent)
    : QWidget(parent), m_item(item), m_images(std::move(images)),
      m_star(new GifStarButton(
          favourite, [this] { emit toggled(m_item); }, this)),
      m_held(new HeldPress(
          timers, [this] { emit toggled(m_item); }, this))
{
    setObjectName(QStringLiteral("gif_tile"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_star->setVisible(favourite);
}

// The star stays while the pointer is on the tile, so a GIF that was just unstarred can be starred
// again at once.
void GifTile::setFavourite(bool favourite)
{
    m_star->setFavourite(favourite);
    m_star->setVisible(favourite || m_hovered);
}

// Top right, or top left in a right-to-left layout: a star 24 px wide in a tile of 100 px goes to
// x = 100 - 24 - 4 = 72, or to x = 4.
void GifTile::placeStar()
{
    const QSize s = m_star->sizeHint();
    const int x = layoutDirection() == Qt::RightToLeft ? kStarInset : width() - s.width() - kStarInset;
    m_star->setGeometry(x, kStarInset, s.width(), s.height());
}

void GifTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeStar();
}

void GifTile::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    m_star->setVisible(true);
    QWidget::enterEvent(event);
}

void GifTile::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_star->setVisible(m_star->isFavourite());
    QWidget::leaveEvent(event);
}

void GifTile::mousePressEvent(QMouseEvent *event)
{
    m_held->press(*event);
}

void GifTile::mouseMoveEvent(QMouseEvent *event)
{
    m_held->move(*event);
}

void GifTile::mouseReleaseEvent(QMouseEvent *event)
{
    // HeldPress sees the whole press first. A release it reports as its own must not pick the GIF
    // as well.
    if (m_held->release(*event))
        return;
    // Letting go outside the tile cancels the pick.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit picked(m_item);
}

// Asks for the picture once. m_fetched is set before anything else, so neither a missing image
// source nor a failed load makes later repaints ask again.
void GifTile::fetch()
{
    m_fetched = true;
    if (!m_images)
        return;
    QPointer<GifTile> self(this);
    // The preview is preferred, with the GIF's own URL in its place when there is none.
    m_images->fetch(QUrl(m_item.previewUrl.isEmpty() ? m_item.url : m_item.previewUrl), this,
                    [self](const QImage &image) {
                        if (!self)
                            return;
                        self->m_image = image;
                        // A null image is how a failed load arrives; paintEvent() then draws the
                        // broken-image glyph.
                        self->m_failed = image.isNull();
                        self->update();
                    });
}

void GifTile::paintEvent(QPaintEvent *)
{
    // Loading waits for the first paint, so a tile that is never painted costs no request.
    if (!m_fetched)
        fetch();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
    p.setClipPath(clip);
    const bool light = AppColors::palette().isLight();
    p.fillRect(rect(), light ? AppColors::inputFill() : QColor(0xFF424242));
    if (!m_image.isNull()) {
        // With a known size the picture fills the tile and the excess is clipped; otherwise it is
        // shown whole. In a 100 x 100 tile a 200 x 100 picture is drawn 200 x 100 from x = -50 in
        // the first case, and 100 x 50 from y = 25 in the second.
        const bool sized = m_item.width >= 1 && m_item.height >= 1;
        const QSize scaled =
            m_image.size().scaled(size(), sized ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        p.drawImage(target, m_image);
    } else if (m_failed) {
        glyph::paint(&p, QRectF(rect()), kBrokenImage, 28, AppColors::textSecondary());
    }
}

// ---- grid -----------------------------------------------------------------------------------

GifMasonryGrid::GifMasonryGrid(std::shared_ptr<RemoteImages> images, TimerSource &timers, IsFavourite isFavourite,
                               QWidget *parent)
    : QScrollArea(parent), m_images(std::move(images)), m_timers(timers), m_isFavourite(std::move(isFavourite)),
      m_canvas(new QWidget), m_more(new QLabel(QStringLiteral("\u2026"), m_canvas))
{
    setObjectName(QStringLiteral("gif_grid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(m_canvas);
    m_more->setAlignment(Qt::AlignCenter);
    m_more->hide();
    // Tiles exist only around the visible part, so each scroll step has to place them anew before
    // others hear of it.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        placeTiles();
        emit scrolled();
    });
}

void GifMasonryGrid::setItems(const QList<GifItem> &items, bool loadingMore)
{
    m_items = items;
    m_loadingMore = loadingMore;
    relayout();
}

// Touches the existing tiles only; one created later asks m_isFavourite in placeTiles().
void GifMasonryGrid::refreshFavourites()
{
    for (GifTile *tile : std::as_const(m_tiles))
        tile->setFavourite(m_isFavourite && m_isFavourite(tile->item().url));
}

// Pixels still to scroll, and 0 when everything fits, which onScroll() takes as a reason to load
// more.
int GifMasonryGrid::remainingBelow() const
{
    return std::max(0, verticalScrollBar()->maximum() - verticalScrollBar()->value());
}

void GifMasonryGrid::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

// Computes all positions from the items' proportions and the viewport's width, then sizes the
// canvas and places the tiles. It runs for new items and for each resize, since the width decides
// the layout.
void GifMasonryGrid::relayout()
{
    QList<double> ratios;
    ratios.reserve(m_items.size());
    for (const GifItem &item : std::as_const(m_items))
        ratios.append(masonry::ratioOf(item.width, item.height));
    const int width = viewport()->width();
    // The layout leaves out the side padding; placeTiles() adds it back by shifting each tile to
    // the right.
    m_layout = masonry::layout(ratios, width - 2 * masonry::kSidePadding);
    const int height = int(std::ceil(m_layout.height)) + int(masonry::kSidePadding) + (m_loadingMore ? kMoreBox : 0);
    // A shorter canvas can pull the scroll bar back, and its valueChanged runs placeTiles() at
    // once. m_items and m_layout must therefore already match here, as tile indexes from one are
    // used in the other.
    m_canvas->resize(width, height);
    m_more->setVisible(m_loadingMore);
    m_more->setGeometry(0, int(std::ceil(m_layout.height)), width, kMoreBox);
    // Tiles of items no longer listed go; the band decides about the others.
    QSet<QString> urls;
    for (const GifItem &item : std::as_const(m_items))
        urls.insert(item.url);
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (!urls.contains(it.key())) {
            // The deletion waits for the event loop, so the tile is hidden to make it disappear
            // now.
            it.value()->deleteLater();
            it.value()->hide();
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
    placeTiles();
}

// Keeps m_tiles to what tilesInBand() returns for the scroll position: missing tiles are created,
// present ones moved, the rest dropped. A long list thus holds few widgets, and a tile that
// scrolls back in is built afresh.
void GifMasonryGrid::placeTiles()
{
    const double band = viewport()->height();
    const double offset = verticalScrollBar()->value();
    QSet<QString> wanted;
    for (int index : masonry::tilesInBand(m_layout, offset, band)) {
        const GifItem &item = m_items[index];
        // Tiles are keyed by URL, so a URL listed twice gets one tile, at its first place.
        if (wanted.contains(item.url))
            continue;
        wanted.insert(item.url);
        GifTile *tile = m_tiles.value(item.url);
        if (!tile) {
            tile = new GifTile(item, m_isFavourite && m_isFavourite(item.url), m_images, m_timers, m_canvas);
            connect(tile, &GifTile::picked, this, &GifMasonryGrid::picked);
            connect(tile, &GifTile::toggled, this, &GifMasonryGrid::toggled);
            m_tiles.insert(item.url, tile);
        }
        const QRectF r = m_layout.tiles[index].translated(masonry::kSidePadding, 0);
        tile->setGeometry(r.toAlignedRect());
        tile->show();
    }
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (!wanted.contains(it.key())) {
            it.value()->hide();
            it.value()->deleteLater();
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- sheet ----------------------------------------------------------------------------------

GifPickerSheet::GifPickerSheet(SessionContext &session, Source source, QWidget *parent)
    : QWidget(parent), m_session(&session), m_favorites(&session.gifFavorites()), m_source(std::move(source)),
      m_favoritesChip(new QPushButton(i18n::tr(QStringLiteral("gif_tab_favorites")))),
      m_gifsChip(new QPushButton(i18n::tr(QStringLiteral("gif_tab_gifs")))), m_search(new QLineEdit),
      m_noticeRow(new QWidget), m_noticeText(new QLabel), m_body(new QStackedWidget), m_spinner(new QLabel),
      m_empty(new QWidget), m_emptyText(centred({}, m_empty)), m_attribution(new QLabel)
{
    setObjectName(QStringLiteral("gif_picker"));
    // A source given by the caller stays; only missing functions are filled in. They test the
    // session at each call, so a search after its end yields sessionEndedTask instead of reaching
    // for the API.
    if (!m_source.search)
        m_source.search = [session = m_session](QString query, qint64 page) {
            return session ? GiphyService::searchGifs(session->api(), session->app().mode(), std::move(query), page)
                           : sessionEndedTask<GifResults>();
        };
    if (!m_source.trending)
        m_source.trending = [session = m_session](qint64 page) {
            return session ? GiphyService::getTrendingGifs(session->api(), session->app().mode(), page)
                           : sessionEndedTask<GifResults>();
        };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(12, 0, 12, 0);
    for (QPushButton *chip : {m_favoritesChip, m_gifsChip}) {
        setButtonVariant(chip, ButtonVariant::chip);
        chip->setCheckable(true);
        chip->setAutoExclusive(true);
        tabs->addWidget(chip);
    }
    m_favoritesChip->setObjectName(QStringLiteral("gif_tab_favorites"));
    m_gifsChip->setObjectName(QStringLiteral("gif_tab_gifs"));
    m_gifsChip->setChecked(true);
    tabs->addStretch(1);
    column->addLayout(tabs);

    m_search->setObjectName(QStringLiteral("gif_search"));
    m_search->setPlaceholderText(i18n::tr(QStringLiteral("search_gifs")));
    m_search->setClearButtonEnabled(true);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 0);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    auto *noticeLine = new QHBoxLayout(m_noticeRow);
    noticeLine->setContentsMargins(12, 0, 12, 0);
    m_noticeText->setObjectName(QStringLiteral("gif_notice"));
    m_noticeText->setWordWrap(true);
    auto *closeNotice = new QPushButton(QStringLiteral("\u2715"), m_noticeRow);
    closeNotice->setObjectName(QStringLiteral("gif_notice_close"));
    closeNotice->setToolTip(i18n::tr(QStringLiteral("close")));
    closeNotice->setFixedWidth(32);
    noticeLine->addWidget(m_noticeText, 1);
    noticeLine->addWidget(closeNotice);
    m_noticeRow->hide();
    column->addWidget(m_noticeRow);

    const std::shared_ptr<RemoteImages> images = session.app().ui().imagesPtr();
    const QPointer<GifFavorites> favourites = m_favorites;
    // Without the favourites object no GIF counts as starred.
    const auto isFavourite = [favourites](const QString &url) { return favourites && favourites->isFavorite(url); };
    m_grid = new GifMasonryGrid(images, session.app().timers(), isFavourite);
    m_favoritesGrid = new GifMasonryGrid(images, session.app().timers(), isFavourite);
    m_favoritesGrid->setObjectName(QStringLiteral("gif_favorites_grid"));
    m_spinner->setText(QStringLiteral("\u2026"));
    m_spinner->setAlignment(Qt::AlignCenter);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    auto *emptyIcon = new QLabel(m_empty);
    emptyIcon->setObjectName(QStringLiteral("gif_empty_icon"));
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(emptyIcon);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch(1);
    m_emptyText->setObjectName(QStringLiteral("gif_empty"));
    m_body->addWidget(m_spinner);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_grid);
    m_body->addWidget(m_favoritesGrid);
    column->addWidget(m_body, 1);

    m_attribution->setObjectName(QStringLiteral("gif_attribution"));
    m_attribution->setAlignment(Qt::AlignCenter);
    m_attribution->setTextFormat(Qt::PlainText);
    column->addWidget(m_attribution);

    connect(m_search, &QLineEdit::textChanged, this, &GifPickerSheet::onSearchChanged);
    connect(m_gifsChip, &QPushButton::clicked, this, [this] { selectTab(Tab::gifs); });
    connect(m_favoritesChip, &QPushButton::clicked, this, [this] { selectTab(Tab::favorites); });
    connect(closeNotice, &QPushButton::clicked, this, [this] { setNotice({}); });
    for (GifMasonryGrid *grid : {m_grid, m_favoritesGrid}) {
        connect(grid, &GifMasonryGrid::picked, this, [this](const GifItem &item) {
            // Stored before the signal, because pick() reads it back once the sheet has finished.
            m_picked = item.url;
            emit pickedGif(item.url);
        });
        connect(grid, &GifMasonryGrid::toggled, this, &GifPickerSheet::toggleFavourite);
    }
    // Only the GIF grid loads further pages; the favourites are set as a complete list.
    connect(m_grid, &GifMasonryGrid::scrolled, this, &GifPickerSheet::onScroll);

    // Has to come after the pages are built: the watch runs rebuild(), which uses the chips, both
    // grids and the body.
    if (m_favorites) {
        state::watch<QList<GifItem>>(m_favorites->favorites(), this, [this](const QList<GifItem> &) { rebuild(); });
        async::detach(this, m_favorites->load(true), "loading favourite GIFs");
    }
    rebuild();
    load(true);
}

GifPickerSheet::~GifPickerSheet()
{
    if (m_debounce)
        m_debounce->cancel();
}

QString GifPickerSheet::notice() const
{
    // isHidden() tells whether the row itself was hidden, so the notice can be read even while the
    // picker is not on screen.
    return m_noticeRow->isHidden() ? QString() : m_noticeText->text();
}

void GifPickerSheet::setNotice(const QString &text)
{
    m_noticeText->setText(text);
    m_noticeRow->setVisible(!text.isEmpty());
}

void GifPickerSheet::selectTab(Tab tab)
{
    m_tab = tab;
    rebuild();
    // Waits for the event loop so that the grid's scroll range is up to date. The call is dropped
    // if the picker is destroyed first.
    QTimer::singleShot(0, this, &GifPickerSheet::onScroll);
}

void GifPickerSheet::onSearchChanged(const QString &text)
{
    // Each keystroke restarts the wait, so letters typed faster than kDebounce lead to one search.
    // Clearing the field uses a delay of 0 and returns to the trending GIFs.
    if (m_debounce)
        m_debounce->cancel();
    // The search covers GIFs only, so typing leaves the favourites tab.
    if (m_tab == Tab::favorites)
        selectTab(Tab::gifs);
    const QString trimmed = text.trimmed();
    const auto delay = trimmed.isEmpty() ? std::chrono::milliseconds(0) : kDebounce;
    if (!m_session)
        return;
    m_debounce = m_session->app().timers().start(this, delay, [this, trimmed] {
        m_query = trimmed;
        load(true);
    });
}

void GifPickerSheet::load(bool reset)
{
    // A further page needs a next page and no other such load running. A reset is never refused;
    // it overtakes whatever is under way.
    if (!reset && (m_loadingMore || !m_nextPage))
        return;
    async::detach(this, loadPage(reset), "loading GIFs");
}

// Loads page 1 for a reset, or the next page to append. A reset raises m_generation, and each load
// keeps the number it began with. If the load for "a" has number 2 and "ab" starts number 3, the
// late reply for "a" finds 2 != 3 and changes nothing.
QCoro::Task<> GifPickerSheet::loadPage(bool reset)
{
    async::OwnerGuard guard(this);
    if (reset)
        ++m_generation;
    const int generation = m_generation;
    const qint64 page = reset ? 1 : m_nextPage.value_or(1);
    if (reset)
        m_loading = true;
    else
        m_loadingMore = true;
    // Shows the spinner for a reset before the coroutine waits for the reply.
    rebuild();
    const QString query = m_query;
    auto request = query.isEmpty() ? m_source.trending(page) : m_source.search(query, page);
    const GifResults results = co_await std::move(request);
    // The guard is tested first: if the picker was destroyed during the wait, m_generation can no
    // longer be read.
    if (!guard || generation != m_generation)
        co_return; // a newer query's load clears the flags
    if (reset) {
        m_items = results.items;
    } else {
        // Pages may overlap, and the grid keys tiles by URL, so repeats are left out: A, B
        // followed by a page of B, C, C becomes A, B, C.
        QSet<QString> seen;
        for (const GifItem &item : std::as_const(m_items))
            seen.insert(item.url);
        for (const GifItem &item : results.items) {
            if (seen.contains(item.url))
                continue;
            seen.insert(item.url);
            m_items.append(item);
        }
    }
    // A reply that names no provider leaves the earlier attribution standing.
    if (!results.provider.isEmpty())
        m_provider = results.provider;
    // An empty page ends the paging even if it names a next one; otherwise onScroll() could go on
    // asking for nothing.
    m_nextPage = results.items.isEmpty() ? std::nullopt : results.nextPage;
    m_loading = false;
    m_loadingMore = false;
    rebuild();
    // A page too short to fill the grid gives nothing to scroll, so this check fetches the next
    // one. It repeats until kLoadAhead pixels lie below or no page is left.
    QTimer::singleShot(0, this, &GifPickerSheet::onScroll);
}

void GifPickerSheet::onScroll()
{
    if (m_tab != Tab::gifs || m_loading || m_items.isEmpty())
        return;
    if (m_grid->remainingBelow() < kLoadAhead)
        load(false);
}

void GifPickerSheet::toggleFavourite(const GifItem &item)
{
    async::detach(this, runToggle(item), "starring a GIF");
}

// Holds its own copy of the item, because the tile that sent it may be gone before the toggle
// ends. Only a full list or a failure is reported here; a changed star arrives through the watch
// on the favourites.
QCoro::Task<> GifPickerSheet::runToggle(GifItem item)
{
    async::OwnerGuard guard(this);
    if (!m_favorites)
        co_return;
    auto toggling = m_favorites->toggle(std::move(item));
    const GifFavoriteOutcome outcome = co_await std::move(toggling);
    if (!guard)
        co_return;
    if (outcome == GifFavoriteOutcome::full)
        setNotice(i18n::tr(QStringLiteral("gif_favorites_full")));
    else if (outcome == GifFavoriteOutcome::failed)
        setNotice(i18n::tr(QStringLiteral("gif_favorite_failed")));
}

// Chooses the page from the state alone, so it can be called after any change. The favourites tab
// is tested first and is thus undisturbed by a GIF load; then come loading, no results and the
// grid.
void GifPickerSheet::rebuild()
{
    m_favoritesChip->setChecked(m_tab == Tab::favorites);
    m_gifsChip->setChecked(m_tab == Tab::gifs);
    const QList<GifItem> favourites = m_favorites ? m_favorites->favorites().value() : QList<GifItem>{};
    if (m_tab == Tab::favorites) {
        if (favourites.isEmpty()) {
            m_emptyText->setText(i18n::tr(QStringLiteral("gif_favorites_empty")));
            m_body->setCurrentWidget(m_empty);
        } else {
            m_favoritesGrid->setItems(favourites, false);
            // setItems() keeps the tiles of GIFs still listed, so their stars are brought up to
            // date separately.
            m_favoritesGrid->refreshFavourites();
            m_body->setCurrentWidget(m_favoritesGrid);
        }
    } else if (m_loading) {
        m_body->setCurrentWidget(m_spinner);
    } else if (m_items.isEmpty()) {
        m_emptyText->setText(i18n::tr(QStringLiteral("gif_no_results")));
        m_body->setCurrentWidget(m_empty);
    } else {
        if (m_grid->items() != m_items)
            m_grid->setItems(m_items, m_loadingMore);
        m_grid->refreshFavourites();
        m_body->setCurrentWidget(m_grid);
    }
    m_attribution->setText(m_provider.isEmpty() ? QString()
                                                : i18n::trArgs(QStringLiteral("gif_powered_by"),
                                                               {{QStringLiteral("provider"), m_provider.toUpper()}}));
}

// Opens the picker in a bottom sheet and waits for it to finish. The result is the chosen URL, or
// nothing if the sheet was dismissed.
QCoro::Task<std::optional<QString>> GifPickerSheet::pick(QWidget *context, SessionContext &session, Source source)
{
    QPointer<BottomSheet> sheet = new BottomSheet(context);
    sheet->setObjectName(QStringLiteral("gif_picker_sheet"));
    auto *content = new GifPickerSheet(session, std::move(source));
    // Sheet and picker may be destroyed during the wait, so both are held by guarded pointers.
    QPointer<GifPickerSheet> picker(content);
    sheet->setContent(content);
    QObject::connect(content, &GifPickerSheet::pickedGif, sheet, [s = sheet.data()] { s->finish(true); });
    auto running = BottomSheet::run(sheet);
    const bool accepted = co_await std::move(running);
    // Even an accepted sheet gives no result if the picker is gone, as the URL is stored in it.
    if (!accepted || !picker)
        co_return std::nullopt;
    co_return std::optional<QString>(picker->pickedUrl());
}
