#include "features/voice/voice_mode_views.h"

#include <QPainter>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/voice/voice_list_body.h"
#include "features/voice/voice_room_paint.h"
#include "kit/controls/buttons/glyph.h"

using voice_view::VoiceViewMode;

QWidget *makeVoiceModeView(VoiceViewMode mode, const VoiceModeViewContext &context, QWidget *parent)
{
    QWidget *view = nullptr;
    switch (mode) {
    case VoiceViewMode::list:
        view = new VoiceListBody(*context.app, parent);
        break;
    case VoiceViewMode::bubbles:
    case VoiceViewMode::waves:
    case VoiceViewMode::quorins:
    case VoiceViewMode::quorinWorld:
    case VoiceViewMode::tivroDash:
    case VoiceViewMode::chess:
    case VoiceViewMode::kessoTrail:
        view = new VoiceModePlaceholder(mode, parent);
        break;
    }
    view->setObjectName(QStringLiteral("voice-mode-") + voice_view::modeName(mode));
    updateVoiceModeView(view, mode, context);
    return view;
}

void updateVoiceModeView(QWidget *view, VoiceViewMode mode, const VoiceModeViewContext &context)
{
    if (mode == VoiceViewMode::list)
        if (auto *list = qobject_cast<VoiceListBody *>(view))
            list->setContext(context);
}

VoiceModePlaceholder::VoiceModePlaceholder(VoiceViewMode mode, QWidget *parent) : QWidget(parent), m_mode(mode)
{
    setMinimumHeight(120);
}

void VoiceModePlaceholder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(16, 8, -16, -16);
    p.setPen(QPen(AppColors::divider(), 1, Qt::DashLine));
    p.setBrush(AppColors::onSurface10());
    p.drawRoundedRect(box, 12, 12);
    const double y = box.center().y();
    voice_paint::modeIcon(p, QRectF(box.center().x() - 20, y - 56, 40, 40), m_mode, 40, AppColors::onSurface38());
    QFont f = font();
    f.setPixelSize(16);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(AppColors::onSurface70());
    p.drawText(QRectF(box.left(), y - 8, box.width(), 22), Qt::AlignCenter,
               i18n::tr(voice_view::modeLabelKey(m_mode)));
    f.setPixelSize(13);
    f.setWeight(QFont::Normal);
    p.setFont(f);
    p.setPen(AppColors::textSecondary());
    p.drawText(QRectF(box.left(), y + 16, box.width(), 20), Qt::AlignCenter, i18n::tr(QStringLiteral("voice_view_placeholder")));
}
