/*
 * Paints a view mode as a clickable tile and offers such tiles in two containers. A tile only
 * emits its mode; the container decides what follows. The sheet stores the mode and accepts, so
 * its opener reads choice() afterwards, while the menu closes itself and calls the given function.
 * Neither changes the shown mode itself.
 */
#include "features/voice/voice_mode_sheet.h"

#include <QBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QWidgetAction>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/voice/voice_room_paint.h"

using namespace voice_view;

namespace {

// Leaves 12 pixels above and below the 63 pixel preview: (87 - 63) / 2 = 12.
constexpr int kTileHeight = 87;

} // namespace

VoiceModeTile::VoiceModeTile(VoiceViewMode mode, bool current, bool offgrid, QWidget *parent)
    : QWidget(parent), m_mode(mode), m_current(current), m_offgrid(offgrid)
{
    setObjectName(QStringLiteral("voice_view_preview_") + modeName(mode));
    setCursor(Qt::PointingHandCursor);
    setMinimumWidth(220);
}

QSize VoiceModeTile::sizeHint() const
{
    return {340, kTileHeight};
}

void VoiceModeTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The choice is made on release inside the tile, so dragging off before letting go chooses
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT chosen(m_mode);
}

void VoiceModeTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (m_current) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::selected());
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
    }
    QRectF preview(12, (height() - kPreview.height()) / 2.0, kPreview.width(), kPreview.height());
    // Right-to-left layouts mirror the tile by hand: the preview keeps its 12 pixel margin, but
    // from the right edge.
    if (rtl)
        preview.moveRight(width() - 12);
    // The preview: the mode's icon in a box of the picture's size.
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::inputFill());
    p.drawRoundedRect(preview, 8, 8);
    voice_paint::modeIcon(p, QRectF(preview.center().x() - 16, preview.center().y() - 16, 32, 32), m_mode, 32,
                          AppColors::onSurface70());
    const double x = rtl ? 12 : preview.right() + 12;
    // The 36 is three gaps of 12: before the preview, after it and at the far edge. A 340 pixel
    // tile gives 340 - 112 - 36 = 192, so the text runs from 136 to 328, or from 12 to 204 when
    // mirrored.
    const double w = width() - kPreview.width() - 36;
    voice_paint::modeIcon(p, QRectF(rtl ? x + w - 16 : x, 12, 16, 16), m_mode, 16, AppColors::onSurface());
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(AppColors::onSurface());
    const Qt::Alignment lead = rtl ? Qt::AlignRight : Qt::AlignLeft;
    const QString label = i18n::tr(modeLabelKey(m_mode));
    // The 22 taken from the width is the 16 pixel icon and a gap of 6.
    const QRectF labelBox(rtl ? x : x + 22, 10, w - 22, 20);
    p.drawText(labelBox, Qt::AlignVCenter | lead, p.fontMetrics().elidedText(label, Qt::ElideRight, int(labelBox.width())));
    if (m_mode == VoiceViewMode::kessoTrail) {
        QFont small = f;
        small.setPixelSize(10);
        small.setWeight(QFont::Bold);
        const QString pill = i18n::tr(QStringLiteral("voice_view_new"));
        const double pw = QFontMetrics(small).horizontalAdvance(pill) + 12;
        // Measured while the painter still has the label's font; the pill's smaller one is set
        // only later. A label 80 wide in a box starting at 158 puts the pill at 158 + 80 + 6 =
        // 244.
        const double lw = p.fontMetrics().horizontalAdvance(label);
        QRectF pillBox(rtl ? labelBox.right() - lw - 6 - pw : labelBox.left() + lw + 6, 12, pw, 16);
        p.setBrush(voice_paint::alpha(AppColors::primary(), 0.2));
        p.drawRoundedRect(pillBox, 8, 8);
        p.setFont(small);
        p.setPen(AppColors::primaryLight());
        p.drawText(pillBox, Qt::AlignCenter, pill);
    }
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    p.setFont(f);
    p.setPen(AppColors::textSecondary());
    QString description = i18n::tr(modeDescriptionKey(m_mode));
    if (m_mode == VoiceViewMode::kessoTrail)
        description += QLatin1Char('\n') +
                       i18n::tr(m_offgrid ? QStringLiteral("kessotrail_how_players") : QStringLiteral("kessotrail_picker_sub"));
    // Starts below the label row and ends 4 pixels above the bottom edge: at a height of 87 the
    // text has 51 pixels, wrapped to the column.
    p.drawText(QRectF(x, 32, w, height() - 36), Qt::TextWordWrap | lead | Qt::AlignTop, description);
}

VoiceModeSheet::VoiceModeSheet(const QList<VoiceViewMode> &modes, VoiceViewMode shown, bool offgrid, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("voice_view_mode_sheet_dialog"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    auto *handle = new QWidget(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(AppColors::divider().name()));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("voice_view_mode_sheet"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    for (VoiceViewMode m : modes) {
        auto *tile = new VoiceModeTile(m, m == shown, offgrid, list);
        connect(tile, &VoiceModeTile::chosen, this, [this](VoiceViewMode chosen) {
            // Stored before accept(), so a handler of the accepted signal already finds it.
            // Dismissing the sheet leaves the choice empty.
            m_choice = chosen;
            accept();
        });
        rows->addWidget(tile);
        // The pointers are only for lookup by tile(); the list widget owns the tiles, and the
        // scroll area takes the list over below.
        m_tiles.append(tile);
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

VoiceModeTile *VoiceModeSheet::tile(VoiceViewMode mode) const
{
    for (VoiceModeTile *t : m_tiles)
        if (t->mode() == mode)
            return t;
    // Null when the mode was not among those offered.
    return nullptr;
}

// Builds the menu without showing it; the caller opens it, and it belongs to `parent`.
QMenu *voiceModeMenu(const QList<VoiceViewMode> &modes, VoiceViewMode shown, bool offgrid,
                     std::function<void(VoiceViewMode)> choose, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("voice_view_mode_menu"));
    menu->setMinimumWidth(220);
    menu->setMaximumWidth(380);
    for (VoiceViewMode m : modes) {
        auto *action = new QWidgetAction(menu);
        action->setObjectName(QStringLiteral("voice_view_mode_") + modeName(m));
        action->setCheckable(true);
        action->setChecked(m == shown);
        // Made without a parent because setDefaultWidget hands the tile to the action, which then
        // owns it.
        auto *tile = new VoiceModeTile(m, m == shown, offgrid);
        action->setDefaultWidget(tile);
        // A click on the tile does not trigger its action, so the menu is closed by hand. `choose`
        // is copied into the handler, which runs long after this function has returned.
        QObject::connect(tile, &VoiceModeTile::chosen, menu, [menu, choose](VoiceViewMode chosen) {
            menu->close();
            if (choose)
                choose(chosen);
        });
        menu->addAction(action);
    }
    return menu;
}
