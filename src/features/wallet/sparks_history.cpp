/*
 * Shows a Sparks history as hand-painted rows that load page by page as the reader nears the end.
 * The list starts its first load while it is being built; an answer may carry a cursor, which is
 * sent with the next request, and the list ends when none comes. Later loads are set off by the
 * scroll bar of the nearest enclosing scroll area, or by a check made once new rows are laid out.
 * The loading, failed and loaded flags decide both whether a request may start and what shows, so
 * a change to them is followed by a render.
 */
#include "features/wallet/sparks_history.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/utils/text/message_helpers.h"
#include "features/wallet/wallet_glyphs.h"
#include "kit/controls/badges/badges.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/tips/loaders.h"

namespace {

constexpr int kCirclePx = 36;
constexpr int kIconPx = 18;
constexpr int kGapPx = 12;

// Zero leaves the switch and takes the neutral text colour, as would a value outside the enum.
QColor toneColor(wallet::Tone tone)
{
    const bool light = AppColors::isLight();
    switch (tone) {
    case wallet::Tone::positive:
        return light ? QColor(0x03, 0x5E, 0x44) : QColor(0x10, 0xB9, 0x81);
    case wallet::Tone::negative:
        return light ? QColor(0xA8, 0x23, 0x1C) : QColor(0xE5, 0x73, 0x73);
    case wallet::Tone::zero:
        break;
    }
    return AppColors::textSecondary();
}

// The formatter takes the time as text, so it is written as UTC with milliseconds, which names one
// instant whatever the local zone.
QString whenText(const QDateTime &at)
{
    return messages::formatMessageTime(at.toUTC().toString(Qt::ISODateWithMs), QDateTime::currentDateTime());
}

} // namespace

// The texts, tone and icon are worked out once here, so the time wording stays as it was when the
// row was built.
SparksHistoryRow::SparksHistoryRow(const SparksHistoryItem &item, bool mine, QWidget *parent)
    : QWidget(parent), m_row(wallet::historyRowFor(item, mine, whenText(item.createdAt)))
{
    setObjectName(QStringLiteral("sparks_history_%1").arg(item.id));
    // The row paints its text itself and has no child labels, so a screen reader has only this
    // name to read.
    setAccessibleName(m_row.title + QStringLiteral(", ") + m_row.subtitle + QStringLiteral(", ") + m_row.amount);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SparksHistoryRow::sizeHint() const
{
    return {240, kHeight};
}

void SparksHistoryRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int w = width();
    const qreal top = (height() - kCirclePx) / 2.0;
    const QRectF circle(rtl ? w - kCirclePx : 0, top, kCirclePx, kCirclePx);
    QColor wash = AppColors::primary();
    wash.setAlphaF(0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawEllipse(circle);
    glyph::paint(&p, circle, wallet::historyGlyph(m_row.icon), kIconPx, AppColors::primaryLight());

    // The amount stays left to right in every language, with its spark after it.
    const QColor tone = toneColor(m_row.tone);
    QFont amountFont = font();
    amountFont.setPixelSize(14);
    amountFont.setBold(true);
    const QFontMetrics am(amountFont);
    // The width is the digits, a 4 px gap and the 14 px spark. Digits 40 px wide give 58: the text
    // gets 58 - 18 = 40 and the spark takes the last 14.
    const int amountW = am.horizontalAdvance(m_row.amount) + 4 + 14;
    const QRectF amountBox(rtl ? 0 : w - amountW, 0, amountW, height());
    p.setFont(amountFont);
    p.setPen(tone);
    const QRectF digits(amountBox.left(), 0, amountW - 18, height());
    p.drawText(digits, Qt::AlignVCenter | Qt::AlignLeft, m_row.amount);
    const QRectF spark(amountBox.right() - 14, height() / 2.0 - 7, 14, 14);
    glyph::paintIconOrSpark(&p, spark, glyphs::autoAwesome, 14, tone); // the spark in the amount's colour

    const int textStart = kCirclePx + kGapPx;
    // The title and subtitle get what the circle and amount leave, less an 8 px gap. In a 240 px
    // row with a 58 px amount that is 240 - 48 - 58 - 8 = 126; the clamp keeps a very narrow row
    // from giving a negative width.
    const int textW = std::max(0, w - textStart - amountW - 8);
    const QRectF text(rtl ? amountW + 8 : textStart, 0, textW, height());
    QFont titleFont = font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    QFont subFont = font();
    subFont.setPixelSize(12);
    const QFontMetrics tm(titleFont);
    const QFontMetrics sm(subFont);
    const qreal block = tm.height() + 2 + sm.height();
    const qreal y = (height() - block) / 2.0;
    const Qt::Alignment side = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
    p.setFont(titleFont);
    p.setPen(AppColors::onSurface());
    p.drawText(QRectF(text.left(), y, textW, tm.height()), side, tm.elidedText(m_row.title, Qt::ElideRight, textW));
    p.setFont(subFont);
    p.setPen(AppColors::textTertiary());
    p.drawText(QRectF(text.left(), y + tm.height() + 2, textW, sm.height()), side,
               sm.elidedText(m_row.subtitle, Qt::ElideRight, textW));
}

ServerSparksHistory::ServerSparksHistory(FetchPage fetch, bool mine, QWidget *parent)
    : QWidget(parent), m_fetch(std::move(fetch)), m_mine(mine)
{
    setObjectName(mine ? QStringLiteral("my_sparks_history") : QStringLiteral("sparks_history"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(12); // 6 px above and below each row
    outer->addLayout(m_rowsLayout);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("sparks_history_empty"));
    auto *emptyRow = new QHBoxLayout(m_empty);
    auto *emptyIcon = new QLabel(m_empty);
    emptyIcon->setFont(glyph::iconFont(20));
    emptyIcon->setText(QString(QChar(wallet::historyGlyph(QStringLiteral("receipt_long")).code)));
    emptyIcon->setStyleSheet(QStringLiteral("color: %1").arg(AppColors::textTertiary().name()));
    auto *emptyText = new QLabel(
        i18n::tr(mine ? QStringLiteral("sparks_history_my_empty") : QStringLiteral("sparks_history_empty")), m_empty);
    QFont small = emptyText->font();
    small.setPixelSize(13);
    emptyText->setFont(small);
    emptyText->setStyleSheet(QStringLiteral("color: %1").arg(AppColors::textSecondary().name()));
    emptyRow->addWidget(emptyIcon);
    emptyRow->addSpacing(10);
    emptyRow->addWidget(emptyText, 1);
    outer->addWidget(m_empty);

    m_spinner = new CustomLoader(24, std::nullopt, this);
    m_spinner->setObjectName(QStringLiteral("sparks_history_loading"));
    outer->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_retry = new QPushButton(i18n::tr(QStringLiteral("sparks_history_load_failed")), this);
    m_retry->setObjectName(QStringLiteral("sparks_history_retry"));
    m_retry->setFlat(true);
    connect(m_retry, &QPushButton::clicked, this, &ServerSparksHistory::retry);
    outer->addWidget(m_retry, 0, Qt::AlignHCenter);
    // Render touches the empty note, the spinner and the retry button, so it can run only once all
    // three exist.
    render();
    follow();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    loadMore();
}

bool ServerSparksHistory::event(QEvent *event)
{
    // Its own parent may change, or the page it sits in may go into a scroll area later: it looks
    // again for the area it lies in whenever it is moved or shown.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        follow();
    return QWidget::event(event);
}

// Finds the nearest scroll area above and moves the bar connections over to it. An unchanged area
// returns early, so repeated show events don't connect the same signals twice.
void ServerSparksHistory::follow()
{
    QScrollArea *area = nullptr;
    for (QWidget *up = parentWidget(); up; up = up->parentWidget())
        if ((area = qobject_cast<QScrollArea *>(up)))
            break;
    if (area == m_area)
        return;
    for (const QMetaObject::Connection &c : std::as_const(m_barLinks))
        disconnect(c);
    m_barLinks.clear();
    m_area = area;
    m_bar = area ? area->verticalScrollBar() : nullptr;
    if (m_bar) {
        m_barLinks << connect(m_bar, &QScrollBar::valueChanged, this, &ServerSparksHistory::checkScroll);
        // The range changes when rows are added or the view is resized, which can bring the end
        // within reach without any scrolling.
        m_barLinks << connect(m_bar, &QScrollBar::rangeChanged, this, &ServerSparksHistory::checkScroll);
        checkScroll();
    }
}

void ServerSparksHistory::checkScroll()
{
    // Until the first page is in, the bar says nothing about the list, and the first load is
    // already started elsewhere.
    if (!m_bar || !m_loaded)
        return;
    const int left = std::max(0, m_bar->maximum() - m_bar->value());
    if (left < kAheadPx)
        loadMore();
}

// The failed flag must be cleared first, since loadMore refuses to run while it is set. The cursor
// was left alone by the failure, so the same page is asked for again.
void ServerSparksHistory::retry()
{
    m_failed = false;
    render();
    loadMore();
}

QCoro::Task<> ServerSparksHistory::loadMore()
{
    // One request runs at a time, a failure waits for retry, and a loaded list without a cursor is
    // complete. Before the first page the cursor is also empty, which is why it counts as the end
    // only together with m_loaded.
    if (m_loading || m_failed || (m_loaded && !m_cursor))
        co_return;
    const async::OwnerGuard guard(this);
    m_loading = true;
    ++m_asked;
    render();
    auto call = caught(m_fetch(m_cursor));
    Caught<SparksHistoryPage> page = co_await std::move(call);
    // The widget may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!guard)
        co_return;
    m_loading = false;
    if (page.error) {
        m_failed = true;
        render();
        Q_EMIT pageSettled();
        co_return;
    }
    // A page's rows go into a block of their own: the list's layout then holds a block per page,
    // and a new page lays out its own rows rather than every row loaded before it.
    if (!page.value->items.isEmpty()) {
        auto *block = new QWidget(this);
        // The number counts requests, not pages: if the first request fails and its retry
        // succeeds, the first block is named sparks_history_page_2.
        block->setObjectName(QStringLiteral("sparks_history_page_%1").arg(m_asked));
        auto *rows = new QVBoxLayout(block);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(m_rowsLayout->spacing());
        for (const SparksHistoryItem &item : std::as_const(page.value->items)) {
            auto *row = new SparksHistoryRow(item, m_mine, block);
            rows->addWidget(row);
            m_rows.append(row);
            m_items.append(item);
        }
        m_rowsLayout->addWidget(block);
    }
    const std::optional<QString> next = page.value->nextCursor;
    // An empty cursor string ends the list just as a missing one does; kept as a value, it would
    // let loadMore go on asking.
    m_cursor = next && !next->isEmpty() ? next : std::nullopt;
    m_loaded = true;
    render();
    Q_EMIT pageSettled();
    if (m_cursor) {
        // Once the new rows are laid out, the page may still end within reach of the view.
        QTimer::singleShot(0, this, [this] {
            // Activating the page's layout applies the pending geometry now, so checkScroll
            // measures with the new rows counted. If the end is still near, another page loads and
            // this repeats until the view is filled or the cursor runs out.
            if (QWidget *page = m_area ? m_area->widget() : nullptr)
                if (QLayout *layout = page->layout())
                    layout->activate();
            checkScroll();
        });
    }
}

void ServerSparksHistory::render()
{
    m_empty->setVisible(m_loaded && m_items.isEmpty() && !m_failed);
    // The spinner stands for the first load even before a request is marked as running. After a
    // failed first load it gives way to the retry button; a later failure leaves the loaded rows
    // in place above that button.
    const bool first = !m_loaded && !m_failed;
    m_spinner->setVisible(first || m_loading);
    m_spinner->setContentsMargins(first ? QMargins(16, 16, 16, 16) : QMargins(12, 12, 12, 12));
    m_retry->setVisible(m_failed);
}
