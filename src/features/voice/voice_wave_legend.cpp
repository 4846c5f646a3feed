/*
 * Paints the legend's chips and places them in the view. A new state, size, font, palette or
 * direction drops a chip's kept picture, and the next paint makes it again through paintPill();
 * other paints just lay it. The avatar is a child widget that draws itself, so the pill only
 * leaves room for it. sizeHint() and paintPill() step through the same paddings, gaps and elided
 * name, and layWaveLegend() gives chips that hinted width, so the two must change together.
 */
#include "features/voice/voice_wave_legend.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "core/theme/app_colors.h"
#include "kit/controls/avatar/user_avatar.h"

namespace {
constexpr int kChipPad = 6;
constexpr int kChipGap = 6;
constexpr int kChipMark = 14;
constexpr int kChipNameMost = 140;

QFont waveChipFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

QColor waveSoundboardPurple()
{
    return AppColors::palette().isLight() ? QColor(0xFF6D28D9) : QColor(0xFFA259FF);
}
} // namespace

WaveLegendChip::WaveLegendChip(std::shared_ptr<RemoteImages> images, QString identity, QWidget *parent)
    : QWidget(parent), m_identity(std::move(identity))
{
    setObjectName(QStringLiteral("wave_") + m_identity);
    UserAvatarSpec spec;
    spec.userId = m_identity;
    spec.radius = kAvatar / 2.0;
    m_avatar = new UserAvatar(std::move(images), spec, this);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar->setFixedSize(kAvatar, kAvatar);
}

void WaveLegendChip::setState(const WaveChipState &state)
{
    // The view sends each chip its state at every legend refresh; an equal one keeps the picture
    // and asks for no repaint.
    if (state == m_state)
        return;
    const bool avatarChanged = state.name != m_state.name || state.avatarUrl != m_state.avatarUrl;
    m_state = state;
    if (avatarChanged) {
        // Starts from the avatar's present spec so that the user id and radius set in the
        // constructor stay.
        UserAvatarSpec spec = m_avatar->spec();
        spec.name = state.name;
        spec.avatarUrl = state.avatarUrl;
        m_avatar->setSpec(spec);
        updateGeometry();
    }
    m_art = QImage();
    update();
}

QRectF WaveLegendChip::avatarBox() const
{
    return QRectF(m_avatar->geometry());
}

QString WaveLegendChip::elidedName() const
{
    return QFontMetrics(waveChipFont(font())).elidedText(m_state.name, Qt::ElideRight, kChipNameMost);
}

// With a 50 px name and only the muted mark: 6 + 22 + 6 + 50 + 20 + 6 + 4 = 114 px. Each mark
// brings its own gap, so an absent one takes no room.
QSize WaveLegendChip::sizeHint() const
{
    const int name = QFontMetrics(waveChipFont(font())).horizontalAdvance(elidedName());
    const int marks = (m_state.soundboard ? kChipMark + kChipGap : 0) + (m_state.muted ? kChipMark + kChipGap : 0) +
                      (m_state.sharing ? kChipMark + kChipGap : 0);
    return {kChipPad + kAvatar + kChipGap + name + marks + kChipPad + 4, kHeight};
}

void WaveLegendChip::resizeEvent(QResizeEvent *)
{
    m_art = QImage();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? width() - kChipPad - kAvatar : kChipPad;
    m_avatar->move(x, (height() - kAvatar) / 2);
}

void WaveLegendChip::changeEvent(QEvent *event)
{
    // The avatar changes sides without a resize; resizeEvent() does not read its event, so null
    // will do.
    if (event->type() == QEvent::LayoutDirectionChange)
        resizeEvent(nullptr);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::FontChange)
        m_art = QImage();
    QWidget::changeEvent(event);
}

QColor WaveLegendChip::base() const
{
    return m_state.soundboard ? waveSoundboardPurple() : m_state.color;
}

void WaveLegendChip::paintEvent(QPaintEvent *)
{
    const qreal dpr = devicePixelRatioF();
    const bool light = AppColors::palette().isLight();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    // The checks also catch what no handler above drops the picture for, such as a new pixel
    // ratio.
    if (m_art.size() != pixels || m_art.devicePixelRatio() != dpr || m_artLight != light || m_artRightToLeft != rtl) {
        m_art = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_art.setDevicePixelRatio(dpr);
        // A new QImage holds uninitialised pixels, and the corners outside the pill must stay
        // clear.
        m_art.fill(Qt::transparent);
        m_artLight = light;
        m_artRightToLeft = rtl;
        QPainter a(&m_art);
        paintPill(a);
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), m_art);
}

void WaveLegendChip::paintPill(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    const bool lit = highlighted();
    QColor fill = base();
    fill.setAlphaF(lit ? 0.22 : 0.08);
    QColor border = base();
    border.setAlphaF(lit ? 0.9 : 0.35);
    const qreal bw = lit ? 1.5 : 1.0;
    // Half a border in from the edge, since a pen straddles its path and the outer half would be
    // clipped: at height 30 with a 1 px border the pill is 29 high and its radius 14.5.
    const QRectF pill = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setPen(QPen(border, bw));
    p.setBrush(fill);
    const qreal radius = std::min<qreal>(20, pill.height() / 2);
    p.drawRoundedRect(pill, radius, radius);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool light = AppColors::palette().isLight();
    const QColor ink = lit ? (light ? QColor(0xFF1E1F22) : QColor(Qt::white)) : AppColors::statusText(m_state.color);
    p.setFont(waveChipFont(font()));
    const QString name = elidedName();
    const int nameWidth = p.fontMetrics().horizontalAdvance(name);
    int x = kChipPad + kAvatar + kChipGap;
    // Hands out places in reading order and moves x on at each call, so it may be called only for
    // what is drawn, in that order. Right to left mirrors the place: at width 114, x 34 and w 50
    // it starts at 114 - 34 - 50 = 30.
    const auto slot = [&](int w) {
        const QRect r(rtl ? width() - x - w : x, 0, w, height());
        x += w + kChipGap;
        return r;
    };
    p.setPen(ink);
    p.drawText(slot(nameWidth), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), name);
    const auto markBox = [&] {
        const QRect s = slot(kChipMark);
        return QRectF(s.left(), (height() - kChipMark) / 2.0, kChipMark, kChipMark);
    };
    if (m_state.soundboard) {
        const QRectF b = markBox();
        p.setPen(QPen(waveSoundboardPurple(), 1.6, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            // Bars 6, 10 and 6 high at 3, 7 and 11 px, even about the middle of the 14 px mark.
            const qreal h = (i == 1 ? 10 : 6);
            const qreal cx = b.left() + 3 + i * 4;
            p.drawLine(QPointF(cx, b.center().y() - h / 2), QPointF(cx, b.center().y() + h / 2));
        }
    }
    if (m_state.muted) {
        const QRectF b = markBox().adjusted(2, 1, -2, -1);
        const QColor red = light ? QColor(0xFFB42318) : QColor(0xFFF44336);
        p.setPen(QPen(red, 1.5, Qt::SolidLine, Qt::RoundCap));
        // The painter still holds the pill's fill as its brush.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(b.center().x() - 2.5, b.top(), 5, b.height() - 4), 2.5, 2.5);
        p.drawLine(b.topLeft(), b.bottomRight());
    }
    if (m_state.sharing) {
        const QRectF b = markBox().adjusted(1, 2, -1, -3);
        p.setPen(QPen(QColor(0xFF2196F3), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(b, 2, 2);
        p.drawLine(QPointF(b.center().x(), b.bottom()), QPointF(b.center().x(), b.bottom() + 3));
    }
}

void WaveLegendChip::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged off the chip before the release does nothing, nor does a click on a member
    // who is not sharing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap && m_state.sharing)
        onTap();
    QWidget::mouseReleaseEvent(event);
}

void WaveLegendChip::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_state.menu && onMenu) {
        onMenu();
        event->accept();
        return;
    }
    QWidget::contextMenuEvent(event);
}

namespace {
constexpr int kWaveLegendGap = 8;
constexpr int kWaveLegendPad = 8;
} // namespace

int layWaveLegend(const QList<WaveLegendChip *> &chips, int viewWidth, int viewHeight, bool rtl)
{
    const int width = std::max(0, viewWidth - 2 * kWaveLegendPad);
    // Rows of chips, centred, 8 apart both ways.
    QList<QList<WaveLegendChip *>> rows;
    int rowWidth = 0;
    for (WaveLegendChip *chip : chips) {
        const int w = chip->sizeHint().width();
        // A row breaks only once it holds something, so a chip wider than the view still gets a
        // row of its own. In a view 316 wide the limit is 300: chips of 114 make 114, then 236,
        // and a third would reach 358, so it starts the next row.
        if (rows.isEmpty() || (rowWidth > 0 && rowWidth + kWaveLegendGap + w > width)) {
            rows.append(QList<WaveLegendChip *>());
            rowWidth = 0;
        }
        rowWidth += (rowWidth > 0 ? kWaveLegendGap : 0) + w;
        rows.last().append(chip);
    }
    // The pads count only when there are chips. Two rows take 2 x 30 + 8 + 16 = 84 px; in a view
    // under 76 high y turns negative and the first row starts above the view.
    const int legendHeight = rows.isEmpty() ? 0
                                            : int(rows.size()) * WaveLegendChip::kHeight +
                                                  int(rows.size() - 1) * kWaveLegendGap + 2 * kWaveLegendPad;
    int y = viewHeight - legendHeight + kWaveLegendPad;
    for (const auto &row : rows) {
        int total = 0;
        for (WaveLegendChip *chip : row)
            total += chip->sizeHint().width();
        total += int(row.size() - 1) * kWaveLegendGap;
        int x = (viewWidth - total) / 2;
        for (WaveLegendChip *chip : row) {
            const int w = chip->sizeHint().width();
            chip->setGeometry(rtl ? viewWidth - x - w : x, y, w, WaveLegendChip::kHeight);
            x += w + kWaveLegendGap;
        }
        y += WaveLegendChip::kHeight + kWaveLegendGap;
    }
    return legendHeight;
}
