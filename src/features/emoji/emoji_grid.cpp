/*
 * Shows custom emoji as a scrolling grid of tiles, each made of a CustomEmojiInline, a name and an
 * optional delete button. The owner hands over a whole list; the grid throws its tiles away and
 * builds new ones, then relayout computes columns and tile size from the viewport width. A delete
 * click travels from the button through the tile's callback to the grid's callback with the
 * emoji's id.
 */
#include "features/emoji/emoji_grid.h"

#include <QEnterEvent>
#include <QPainter>
#include <QToolButton>

#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/theme/app_theme.h"
#include "core/context/session_context.h"
#include "core/theme/app_colors.h"
#include "features/emoji/custom_emoji_inline.h"

namespace {
constexpr int kNameSize = 12;
constexpr int kCloseSize = 20;
constexpr qreal kRadius = 10;
constexpr Glyph kClose{0xe5cd};
} // namespace

EmojiTile::EmojiTile(SessionContext &session, const CustomEmoji &emoji, std::function<void()> onDelete,
                     QWidget *parent)
    : QWidget(parent), m_emoji(emoji),
      m_picture(new CustomEmojiInline(session, emoji.id(), emoji.name(), emoji.sourceServerId(), emoji.animated(),
                                      kEmojiSize, this)),
      m_name(new KitText(emoji.name(), TextStyleSpec{kNameSize, 400}, [] { return AppColors::textSecondary(); },
                         KitText::Mode::elide, this))
{
    setObjectName(QStringLiteral("emoji_tile"));
    setAttribute(Qt::WA_Hover);
    QFont mono = m_name->font();
    mono.setStyleHint(QFont::Monospace);
    m_name->setFont(mono);
    m_name->setAlignment(Qt::AlignHCenter);
    setToolTip(u':' + emoji.name() + u':');
    // The wake-up delay is the style's (the app theme's tooltip wait).
    if (onDelete) {
        // Made only when there is a callback, so m_close stays null on other tiles and each use
        // tests it.
        m_close = new QToolButton(this);
        m_close->setObjectName(QStringLiteral("emoji_tile_delete"));
        m_close->setFixedSize(kCloseSize, kCloseSize);
        m_close->setText(QString(QChar(kClose.code)));
        m_close->setFont(glyph::iconFont(14));
        m_close->setAutoRaise(true);
        m_close->hide();
        connect(m_close, &QToolButton::clicked, this, [onDelete] { onDelete(); });
    }
}

void EmojiTile::setHover(bool hover)
{
    m_hover = hover;
    if (m_close)
        m_close->setVisible(hover);
    update();
}

void EmojiTile::enterEvent(QEnterEvent *event)
{
    setHover(true);
    QWidget::enterEvent(event);
}

void EmojiTile::leaveEvent(QEvent *event)
{
    setHover(false);
    QWidget::leaveEvent(event);
}

void EmojiTile::resizeEvent(QResizeEvent *)
{
    const int nameHeight = kNameSize + 6;
    // Centres picture and name as one block but keeps 4 px above: a height of 100 gives 15, a
    // height of 60 would give -5 and so uses 4.
    const int top = std::max(4, (height() - EmojiTile::kEmojiSize - nameHeight) / 2);
    m_picture->setGeometry((width() - kEmojiSize) / 2, top, kEmojiSize, kEmojiSize);
    m_name->setGeometry(4, top + kEmojiSize + 2, width() - 8, nameHeight);
    if (m_close) // the corner opposite the badge
        m_close->move(layoutDirection() == Qt::LeftToRight ? width() - kCloseSize - 2 : 2, 2);
}

void EmojiTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_hover ? AppColors::primary() : AppColors::divider(), 1));
    p.setBrush(AppColors::cardBackground());
    // The half pixel inset keeps the 1 px outline inside the widget and on whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    if (m_emoji.animated()) {
        QFont f = font();
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        const QString badge = QStringLiteral("GIF");
        const int w = QFontMetrics(f).horizontalAdvance(badge) + 8;
        const QRectF box(layoutDirection() == Qt::LeftToRight ? 4 : width() - w - 4, 4, w, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::primary());
        p.drawRoundedRect(box, 4, 4);
        p.setPen(AppColors::onFill(AppColors::primary()));
        p.drawText(box, Qt::AlignCenter, badge);
    }
}

EmojiGrid::EmojiGrid(SessionContext &session, QWidget *parent)
    : QScrollArea(parent), m_session(&session), m_content(new QWidget)
{
    setObjectName(QStringLiteral("emoji_grid"));
    setFrameShape(QFrame::NoFrame);
    // relayout sizes the content itself, as its height depends on the column count.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    setWidget(m_content);
    viewport()->setAutoFillBackground(false);
}

void EmojiGrid::setEmojis(const QList<CustomEmoji> &emojis, std::function<void(const QString &)> onDelete)
{
    // Tile pointers obtained earlier are invalid from here on, so the list is cleared at once.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    if (!m_session) // the session has ended
        return;
    for (const CustomEmoji &e : emojis) {
        std::function<void()> remove;
        // The id is captured by value because the list belongs to the caller. Without onDelete,
        // remove stays empty and the tile gets no button.
        if (onDelete)
            remove = [onDelete, id = e.id()] { onDelete(id); };
        auto *tile = new EmojiTile(*m_session, e, remove, m_content);
        // A child added to a parent that is already visible stays hidden until shown.
        tile->show();
        m_tiles.append(tile);
    }
    relayout();
}

EmojiTile *EmojiGrid::tile(const QString &id) const
{
    for (EmojiTile *t : m_tiles)
        if (t->emoji().id() == id)
            return t;
    return nullptr;
}

void EmojiGrid::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // Runs after the base class so that the viewport has its new width.
    relayout();
}

void EmojiGrid::relayout()
{
    const int width = std::max(1, viewport()->width());
    // Rounds up, so tiles shrink rather than exceed kMaxTile. A width of 500 gives 607 / 108 = 5
    // columns and an edge of (500 - 32) / 5 = 93. At 541 there are 6 columns and the edge falls to
    // 83.
    m_columns = std::max(1, (width + kGap + kMaxTile - 1) / (kMaxTile + kGap));
    const int edge = std::min(kMaxTile, (width - (m_columns - 1) * kGap) / m_columns);
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / m_columns, column = i % m_columns;
        // Right-to-left layouts count columns from the right edge: at width 500 and edge 93,
        // column 0 starts at 407 and column 1 at 306.
        const int x = layoutDirection() == Qt::LeftToRight ? column * (edge + kGap) : width - (column + 1) * edge - column * kGap;
        m_tiles[i]->setGeometry(x, row * (edge + kGap), edge, edge);
    }
    const int rows = (int(m_tiles.size()) + m_columns - 1) / m_columns;
    // The last row has no gap under it: 7 tiles in 5 columns with edge 93 need 2 * 101 - 8 = 194.
    // With no tiles the result would be -8, hence the lower bound.
    m_content->resize(width, std::max(0, rows * (edge + kGap) - kGap));
}
