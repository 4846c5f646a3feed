#include "features/pets/pet_member_section.h"

#include <QPainter>
#include <QVBoxLayout>

#include "core/context/app_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_name.h"
#include "core/pets/pet_states.h"
#include "core/pets/pet_voice.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/pets/pet_avatar.h"
#include "kit/pets/pet_list_parts.h"

namespace {

constexpr int kMemberSide = 12;
constexpr int kFoodBar = 6;

QFont memberNameFont()
{
    QFont font;
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont memberNoteFont()
{
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

PetMemberRow::PetMemberRow(AppContext &app, QWidget *parent) : QAbstractButton(parent), m_app(app)
{
    setObjectName(QStringLiteral("pet-member-row"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PetMemberRow::setView(const PetView &view)
{
    m_view = view;
    m_away = pet_member::awayLine(view).value_or(QString());
    const QString name = petName(view.pet);
    setAccessibleName(name);
    setAccessibleDescription(
        m_away.isEmpty() ? i18n::trArgs(QStringLiteral("pet_food_left"),
                                        {{QStringLiteral("count"), QString::number(view.pet ? view.pet->food : 0)}})
                         : m_away);
    update();
}

double PetMemberRow::foodFill() const
{
    return pet_member::foodFill(m_view && m_view->pet ? m_view->pet->food : 0);
}

QColor PetMemberRow::foodColor() const
{
    const bool hungry = !m_view || !m_view->pet || m_view->pet->food < 1;
    if (hungry)
        return AppColors::isLight() ? QColor(0xFFB42318) : QColor(0xFFF44336);
    return AppColors::primaryLight();
}

QSize PetMemberRow::sizeHint() const
{
    return {240, kHeight};
}

void PetMemberRow::paintEvent(QPaintEvent *)
{
    if (!m_view)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto flip = [&](const QRectF &box) {
        return rtl ? QRectF(width() - box.right(), box.top(), box.width(), box.height()) : box;
    };
    if (underMouse() || hasFocus() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::onSurface10());
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 8, 8);
    }
    const PetCoat coat = m_view->pet ? petCoatOr(m_view->pet->coat) : PetCoat::ginger;
    const bool away = m_view->place.kind == PetPlaceKind::away;
    const QRectF avatar(kMemberSide, (height() - kAvatar) / 2.0, kAvatar, kAvatar);
    paintPetAvatar(&p, flip(avatar), m_app.ui().pets(), std::nullopt, coat, pet_member::cellOf(*m_view), away);

    const qreal textX = avatar.right() + 12;
    const qreal textW = std::max<qreal>(0, width() - textX - kMemberSide);
    const Qt::Alignment side = rtl ? Qt::AlignRight : Qt::AlignLeft;
    p.setFont(memberNameFont());
    p.setPen(PetType::strongText());
    const QString name = QFontMetrics(memberNameFont()).elidedText(petName(m_view->pet), Qt::ElideRight, int(textW));
    p.drawText(flip(QRectF(textX, 12, textW, 20)), side | Qt::AlignVCenter, name);
    if (!m_away.isEmpty()) {
        p.setFont(memberNoteFont());
        p.setPen(AppColors::textTertiary());
        const QString line = QFontMetrics(memberNoteFont()).elidedText(m_away, Qt::ElideRight, int(textW));
        p.drawText(flip(QRectF(textX, 34, textW, 18)), side | Qt::AlignVCenter, line);
        return;
    }
    const QRectF track(textX, 40, std::min<qreal>(textW, 140), kFoodBar);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::onSurface10());
    p.drawRoundedRect(flip(track), kFoodBar / 2.0, kFoodBar / 2.0);
    const double fill = foodFill();
    if (fill > 0) {
        p.setBrush(foodColor());
        p.drawRoundedRect(flip(QRectF(track.left(), track.top(), track.width() * fill, kFoodBar)), kFoodBar / 2.0,
                          kFoodBar / 2.0);
    }
}

PetMemberSection::PetMemberSection(AppContext &app, PetStates &states, const QString &serverId, QWidget *parent)
    : QWidget(parent), m_app(app), m_serverId(serverId),
      m_header(new KitText(i18n::tr(QStringLiteral("pet_section")), TextStyleSpec{12, 800},
                           [] { return AppColors::textTertiary(); })),
      m_row(new PetMemberRow(app))
{
    setObjectName(QStringLiteral("pet_section"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    m_header->setContentsMargins(16, 0, 16, 0);
    column->addWidget(m_header);
    column->addWidget(m_row);
    connect(m_row, &QAbstractButton::clicked, this, [this] { showPetCard(petHooks(m_app), m_row, m_serverId); });
    hide();
    m_watch = states.watch(serverId);
    m_state = m_watch->state().watch(this, [this](const PetLoad &load) { follow(load.view); });
}

PetMemberSection::~PetMemberSection()
{
    m_state.cancel();
}

void PetMemberSection::follow(const std::optional<PetView> &view)
{
    const auto entry = pet_member::entryOf(view);
    if (entry)
        m_row->setView(*entry);
    setVisible(entry.has_value());
}
