/*
 * Builds the picker as a filtered view over a growing list of groups. pick() puts the picker in a
 * bottom sheet, starts the loading and waits for the sheet to end; load() reads the emoji policy,
 * then hands arriving groups to addGroup(), which sorts them in. New groups, search edits and
 * language changes end in rebuild(), which makes a fresh list widget from m_groups, the query and
 * m_allowExternal and chooses one of three views. A click travels from StickerCell::clicked
 * through picked to the sheet, which closes with the sticker.
 */
#include "features/stickers/sticker_picker_sheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/controls/buttons/glyph.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/tips/loaders.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/home/open_community.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/stickers/sticker_grid.h"
#include "features/stickers/sticker_image.h"

namespace {

constexpr Glyph kStickerPickerSheetStickerNote{0xf1fc};
constexpr Glyph kLock{0xe897};
constexpr Glyph kPeople{0xe7fb};
constexpr Glyph kServer{0xe875};
constexpr int kHeaderIcon = 18;   // px
constexpr int kEmptyIcon = 48;    // px
constexpr int kSmallLoader = 20;  // px
constexpr int kPadding = 12;      // px around the list

// A server icon from the network, 18 px with rounded corners; the fallback glyph until it loads.
class HeaderIcon : public QWidget
{
public:
    HeaderIcon(RemoteImages &images, const std::optional<QString> &url, Glyph fallback, QWidget *parent)
        : QWidget(parent), m_fallback(fallback)
    {
        setFixedSize(kHeaderIcon, kHeaderIcon);
        // A missing URL and an empty one both leave m_image null, which paintEvent() takes as the
        // sign to draw the fallback.
        if (url && !url->isEmpty()) {
            images.fetch(QUrl(*url), this, [this](const QImage &image) {
                m_image = image;
                update();
            });
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_image.isNull()) {
            glyph::paint(&p, rect(), m_fallback, kHeaderIcon, AppColors::onSurface54());
            return;
        }
        // The clip has to be set before the drawing to cut the corners. The image is stretched to
        // the square whatever its proportions.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 4, 4);
        p.setClipPath(clip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), m_image);
    }

private:
    Glyph m_fallback;
    QImage m_image;
};

using stickers::plain;

} // namespace

// ---- StickerCell

StickerCell::StickerCell(std::shared_ptr<RemoteImages> images, QString serverBaseUrl, Sticker sticker, bool locked,
                         QWidget *parent)
    : QWidget(parent), m_sticker(std::move(sticker)), m_locked(locked),
      m_image(new StickerImage(std::move(images), std::move(serverBaseUrl), m_sticker, kImageSize, false, this))
{
    setObjectName(QStringLiteral("sticker_cell"));
    // The `sticker` argument has been moved from by now, so m_sticker is read instead. The image
    // relies on the same thing: m_sticker is declared before m_image and is therefore initialised
    // first.
    setToolTip(locked ? i18n::tr(QStringLiteral("sticker_external_locked")) : StickerImage::tooltipText(m_sticker));
    if (locked)
        m_image->setOpacity(kLockedOpacity);
    else
        setCursor(Qt::PointingHandCursor);
    // The image lies over the middle of the cell; letting mouse events through it makes presses
    // and releases land on the cell itself.
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Qt sends the release to the widget that was pressed even when the pointer has left it, so the
// position is checked: dragging out before letting go cancels the pick. A locked cell is connected
// like the others and stays unpickable because nothing is emitted here.
void StickerCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_locked && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(m_sticker);
    QWidget::mouseReleaseEvent(event);
}

void StickerCell::resizeEvent(QResizeEvent *event)
{
    // The image is a centred square that shrinks with the cell but never grows past kImageSize. A
    // 104 by 104 cell gives side 88 at (8, 8); a 60 by 80 cell gives side 60 at (0, 10).
    const int side = qMin(kImageSize, qMin(width(), height()));
    m_image->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    QWidget::resizeEvent(event);
}

// ---- StickerGroupHeader

StickerGroupHeader::StickerGroupHeader(std::shared_ptr<RemoteImages> images, const StickerGroup &group, bool locked,
                                       QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 4);
    row->setSpacing(8);
    // The pointer is dereferenced here, so `images` must not be null.
    row->addWidget(new HeaderIcon(*images, group.iconUrl, group.isCurrent ? kPeople : kServer, this));
    const QString name = group.name.isEmpty() ? i18n::tr(QStringLiteral("emoji_tab_server")) : group.name;
    m_title = plain(name.toUpper(), this);
    QFont f = m_title->font();
    f.setPixelSize(12);
    f.setWeight(QFont::Bold);
    m_title->setFont(f);
    m_title->setForegroundRole(QPalette::PlaceholderText);
    // The stretch gives the title the spare width, which pushes a lock to the far end of the row.
    row->addWidget(m_title, 1);
    if (locked) {
        auto *lock = new GlyphView(kLock, 16, [] { return AppColors::onSurface54(); }, this);
        lock->setObjectName(QStringLiteral("sticker_group_lock"));
        lock->setToolTip(i18n::tr(QStringLiteral("sticker_external_locked")));
        row->addWidget(lock);
        m_lock = lock;
    }
}

QString StickerGroupHeader::title() const
{
    return m_title->text();
}

// ---- StickerPickerSheet

StickerPickerSheet::StickerPickerSheet(SessionContext &session, CommunityTarget open, QWidget *parent)
    : QWidget(parent), m_session(&session), m_open(std::move(open)), m_images(session.app().ui().imagesPtr()), m_search(new QLineEdit(this))
{
    // Without a cached policy the stickers of other servers start out unlocked; load() corrects
    // this once the policy has been read.
    m_allowExternal = session.stickers().cachedAllowsExternal().value_or(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, 0, kPadding, kPadding);
    column->setSpacing(8);
    m_search->setObjectName(QStringLiteral("sticker_search"));
    m_search->setClearButtonEnabled(true);
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    searchRow->addWidget(new GlyphView(glyphs::search, 20, [] { return AppColors::onSurface54(); }, this));
    searchRow->addWidget(m_search, 1);
    column->addLayout(searchRow);

    auto *body = new QWidget(this);
    // The three views are pages of one stacked layout, and rebuild() switches between them by
    // widget, so all of them must be added before it first runs.
    m_stack = new QStackedLayout(body);
    m_scroll = new QScrollArea(body);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_scroll);

    m_loader = new QWidget(body);
    auto *loaderBox = new QVBoxLayout(m_loader);
    loaderBox->addWidget(new CustomLoader(28, std::nullopt, m_loader), 0, Qt::AlignCenter);
    m_stack->addWidget(m_loader);

    m_empty = new QWidget(body);
    auto *emptyBox = new QVBoxLayout(m_empty);
    emptyBox->addStretch(1);
    emptyBox->addWidget(new GlyphView(kStickerPickerSheetStickerNote, kEmptyIcon, [] { return AppColors::onSurface38(); }, m_empty), 0,
                        Qt::AlignHCenter);
    m_emptyTitle = plain(QString(), m_empty);
    m_emptyTitle->setAlignment(Qt::AlignHCenter);
    QFont tf = m_emptyTitle->font();
    tf.setPixelSize(15);
    tf.setWeight(QFont::DemiBold);
    m_emptyTitle->setFont(tf);
    emptyBox->addWidget(m_emptyTitle);
    m_emptyHint = plain(QString(), m_empty);
    m_emptyHint->setAlignment(Qt::AlignHCenter);
    m_emptyHint->setWordWrap(true);
    m_emptyHint->setForegroundRole(QPalette::PlaceholderText);
    emptyBox->addWidget(m_emptyHint);
    emptyBox->addStretch(1);
    m_stack->addWidget(m_empty);
    column->addWidget(body, 1);

    // Connected after the pages exist, because rebuild() uses m_scroll and m_stack. The first
    // rebuild() below finds no groups and m_loading true, so the picker opens on the loader.
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    retranslate();
    rebuild();
}

QCoro::Task<std::optional<Sticker>> StickerPickerSheet::pick(QPointer<QWidget> context, SessionContext &session)
{
    if (!context)
        co_return std::nullopt;
    // The sheet covers the session's root and goes with it.
    QPointer<BottomSheet> sheet = new BottomSheet(context);
    auto *picker = new StickerPickerSheet(session, home::openCommunity(session.api()));
    sheet->setContent(picker);
    // The holder is shared between the slot and this coroutine. The slot fills it before it calls
    // finish(true), so the sticker is in place when the wait below returns.
    auto chosen = std::make_shared<std::optional<Sticker>>();
    connect(picker, &StickerPickerSheet::picked, sheet, [sheet, chosen](const Sticker &s) {
        *chosen = s;
        if (sheet)
            sheet->finish(true);
    });
    picker->start();
    const bool accepted = co_await BottomSheet::run(sheet);
    if (!accepted)
        co_return std::nullopt;
    co_return std::optional<Sticker>(*chosen);
}

void StickerPickerSheet::start()
{
    // A second load would show groups twice, since addGroup() appends without looking for
    // duplicates.
    if (m_started)
        return;
    m_started = true;
    async::detach(this, load(), "loading stickers");
}

QCoro::Task<> StickerPickerSheet::load()
{
    // The guard tells after a wait whether the picker was destroyed meanwhile, so it is checked
    // before members are touched again. m_session is tested apart from it, because the session can
    // end while the picker still exists.
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    auto reading = m_session->stickers().readAllowsExternal(m_open);
    const std::optional<bool> allows = co_await std::move(reading);
    if (!guard || !m_session)
        co_return;
    // No answer keeps the value the constructor took. A changed policy needs a rebuild, because
    // cells and headers get their locked state when they are made.
    if (allows && *allows != m_allowExternal) {
        m_allowExternal = *allows;
        rebuild();
    }
    QPointer<StickerPickerSheet> self(this);
    // The callback is given away to the service, so it holds a QPointer: a group that arrives
    // after the picker is gone is dropped.
    std::function<void(const StickerGroup &)> onGroup = [self](const StickerGroup &group) {
        if (self)
            self->addGroup(group);
    };
    std::exception_ptr failure;
    auto loading = m_session->stickers().loadAll(m_open, std::move(onGroup));
    // caught() turns an exception into a value, so the steps that end the loading run after a
    // failure too. The exception is rethrown last, once the view is settled and loadFinished has
    // been emitted, and leaves through the task given to async::detach().
    auto call = caught(std::move(loading));
    const auto called = co_await std::move(call);
    failure = called.error;
    if (!guard)
        co_return;
    // A failed load ends the loading too: the groups that came stay, else the empty view shows.
    m_loading = false;
    // m_loading must already be false here: rebuild() reads it to drop the small loader, or to
    // swap the large one for the empty view.
    rebuild();
    emit loadFinished();
    if (failure)
        std::rethrow_exception(failure);
}

// Groups may arrive in any order, so the list is sorted again after each one: the open server
// first, the rest by name without regard to case. With "Zoo" open, "beta" and "Alpha" give Zoo,
// Alpha, beta. Equal names keep their order of arrival, and a nameless group comes before the
// named ones of other servers.
void StickerPickerSheet::addGroup(const StickerGroup &group)
{
    m_groups.append(group);
    std::stable_sort(m_groups.begin(), m_groups.end(), [](const StickerGroup &a, const StickerGroup &b) {
        if (a.isCurrent != b.isCurrent)
            return a.isCurrent;
        return a.name.toLower() < b.name.toLower();
    });
    rebuild();
}

// Makes the whole list anew instead of patching the old one, so filter, locks, order and
// translated texts are settled in one place.
void StickerPickerSheet::rebuild()
{
    const QString query = m_search->text();
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    bool any = false;
    for (const StickerGroup &group : std::as_const(m_groups)) {
        QList<Sticker> matching;
        for (const Sticker &s : group.stickers) {
            if (s.matches(query))
                matching.append(s);
        }
        // A group without a matching sticker is left out together with its header.
        if (matching.isEmpty())
            continue;
        any = true;
        const bool locked = !group.isCurrent && !m_allowExternal;
        column->addWidget(new StickerGroupHeader(m_images, group, locked, list));
        auto *grid = new StickerGrid(kMaxCell, 1.0, kGap, list);
        for (const Sticker &s : matching) {
            auto *cell =
                new StickerCell(m_images, m_session ? m_session->api().baseUrlOf(m_open) : QString(), s, locked);
            // Signal to signal: the cell's sticker is passed on as picked without a slot between.
            connect(cell, &StickerCell::clicked, this, &StickerPickerSheet::picked);
            grid->addCell(cell);
        }
        column->addWidget(grid);
    }
    // While groups are still on their way, a small loader below the list shows that more may
    // follow.
    if (any && m_loading)
        column->addWidget(new CustomLoader(kSmallLoader, std::nullopt, list), 0, Qt::AlignHCenter);
    column->addStretch(1);
    // The scroll area deletes the list it held before, along with its cells and headers. The new
    // list goes in with its layout already filled.
    m_scroll->setWidget(list);

    // Loading wins over empty: a query that matches nothing so far shows the loader until the load
    // has ended, as a later group may still match.
    if (any) {
        m_view = View::list;
        m_stack->setCurrentWidget(m_scroll);
    } else if (m_loading) {
        m_view = View::loading;
        m_stack->setCurrentWidget(m_loader);
    } else {
        m_view = View::empty;
        // The empty texts depend on whether a search is active, so they are refreshed as the view
        // appears.
        retranslate();
        m_stack->setCurrentWidget(m_empty);
    }
}

// The pointers belong to the current list and are valid only until the next rebuild().
QList<StickerCell *> StickerPickerSheet::cells() const
{
    return m_scroll->widget() ? m_scroll->widget()->findChildren<StickerCell *>() : QList<StickerCell *>{};
}

QList<StickerGroupHeader *> StickerPickerSheet::headers() const
{
    return m_scroll->widget() ? m_scroll->widget()->findChildren<StickerGroupHeader *>() : QList<StickerGroupHeader *>{};
}

QString StickerPickerSheet::emptyTitle() const
{
    return m_emptyTitle->text();
}

QString StickerPickerSheet::emptyHint() const
{
    return m_emptyHint->text();
}

void StickerPickerSheet::retranslate()
{
    m_search->setPlaceholderText(i18n::tr(QStringLiteral("sticker_search")));
    // A query of nothing but spaces does not count as a search here.
    const bool searching = !m_search->text().trimmed().isEmpty();
    m_emptyTitle->setText(i18n::tr(searching ? QStringLiteral("sticker_no_match") : QStringLiteral("sticker_none")));
    m_emptyHint->setText(searching ? QString() : i18n::tr(QStringLiteral("sticker_none_hint")));
    m_emptyHint->setVisible(!searching);
}

void StickerPickerSheet::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Headers and tooltips take their translations when they are built, so new texts for the
        // fixed widgets are not enough and the list is rebuilt too.
        retranslate();
        rebuild();
    }
    QWidget::changeEvent(event);
}
