/*
 * Builds the pet page shown when there is nothing to look after, and a feed button with a painted
 * icon. Both are set up in their constructors: the compact layout, the translated strings, the
 * play button's visibility and the offgrid state are read once there, so a later change needs a
 * new widget. The click handlers hold the app context by reference and the server id by value, so
 * the context must outlive the widgets. The hooks themselves are looked up again at each click.
 */
#include "kit/pets/pet_none_view.h"

#include <QPainter>
#include <QVBoxLayout>

#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_hooks.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/pets/pet_glyphs.h"
#include "kit/pets/pet_list_parts.h"
#include "kit/pets/pet_sprite.h"
#include "kit/theme/style_roles.h"

namespace {

constexpr qreal kNoneEggOpacity = 0.45;
constexpr int kTextMaxWidth = 520; // px

TextStyleSpec spec(qreal size, int weight, qreal lineHeight = 0)
{
    TextStyleSpec s;
    s.size = size;
    s.weight = weight;
    s.lineHeight = lineHeight;
    return s;
}

} // namespace

PetNoneView::PetNoneView(AppContext &app, const QString &serverId, const QString &serverName, bool compact,
                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pet_none"));
    auto *column = new QVBoxLayout(this);
    if (compact)
        column->setContentsMargins(22, 24, 22, 24);
    else
        column->setContentsMargins(40, 40, 40, 40);
    // The layout's own spacing is zero, so the distances between the parts come from the
    // addSpacing() calls alone and may differ from one pair to the next.
    const int gap = compact ? 14 : 16;
    column->setSpacing(0);

    // The egg stands still, greyed: there is none yet.
    auto *egg = new PetSprite(app, PetCoat::ginger, PetCell::egg(PetEggStage::egg, 0), compact ? 220 : 260, {}, this);
    egg->setLook(PetLook::noneEgg, kNoneEggOpacity);
    column->addWidget(egg, 0, Qt::AlignHCenter);
    column->addSpacing(gap);

    // The server's name is isolated so that its direction cannot turn the sentence round.
    const QString title = serverName.isEmpty()
                              ? i18n::tr(QStringLiteral("pet_none_title_plain"))
                              : i18n::trArgs(QStringLiteral("pet_none_title"),
                                             {{QStringLiteral("server"), QChar(0x2068) + serverName + QChar(0x2069)}});
    m_title = new KitText(title, spec(compact ? 30 : 32, 800, 1.15), &PetType::strongText, KitText::Mode::wrap, this);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setObjectName(QStringLiteral("pet_none_title"));
    column->addWidget(m_title);
    column->addSpacing(gap);

    auto *text = new KitText(i18n::tr(QStringLiteral("pet_none_text")), spec(16, 600, 1.4), &AppColors::textSecondary,
                             KitText::Mode::wrap, this);
    text->setAlignment(Qt::AlignHCenter);
    // An aligned layout item gets its preferred width, not the full column, so on a wide page the
    // paragraph stays centred and its lines stop at 520 px.
    text->setMaximumWidth(kTextMaxWidth);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addSpacing(compact ? 24 : 26);

    m_play = new QPushButton(i18n::tr(QStringLiteral("pet_none_play")), this);
    m_play->setObjectName(QStringLiteral("pet_none_play"));
    setButtonVariant(m_play, ButtonVariant::filled);
    QFont playFont = m_play->font();
    playFont.setPixelSize(18);
    m_play->setFont(playFont);
    m_play->setMinimumHeight(compact ? 58 : 60);
    // Measured after the 18 px font is set, since the widget's metrics follow its font; a label
    // 100 px wide gives at least 172.
    m_play->setMinimumWidth(m_play->fontMetrics().horizontalAdvance(m_play->text()) + 2 * 36);
    // An empty egg-game hook hides its button.
    m_play->setVisible(petHooks(app).canPlayKessoTrail());
    connect(m_play, &QPushButton::clicked, this, [&app, serverId] { playKessoTrail(petHooks(app), serverId); });
    if (compact)
        column->addWidget(m_play);
    else
        column->addWidget(m_play, 0, Qt::AlignHCenter);
    column->addSpacing(gap);

    auto *note = new KitText(i18n::tr(QStringLiteral("pet_none_note")), spec(13, 600, 1.45), &AppColors::textTertiary,
                             KitText::Mode::wrap, this);
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    // The stretch takes the spare height, so the content stays at the top.
    column->addStretch(1);
}

PetFeedButton::PetFeedButton(AppContext &app, const QString &serverId, const QString &name, QWidget *parent)
    : QPushButton(i18n::trArgs(QStringLiteral("pet_feed_button"), {{QStringLiteral("name"), name}}), parent)
{
    setObjectName(QStringLiteral("pet_feed_button"));
    setButtonVariant(this, ButtonVariant::outlined);
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);
    setMinimumHeight(40);
    // Room for the bowl before the label: 18 px sides, the 16 px glyph and its gap.
    setMinimumWidth(fontMetrics().horizontalAdvance(text()) + 2 * 18 + 16 + 8);
    // The fixed size of zero replaces the minimum set above, and the early return leaves the
    // button without a click handler.
    if (app.offgridMode()) {
        hide();
        setFixedSize(0, 0);
        return;
    }
    connect(this, &QPushButton::clicked, this, [this, &app, serverId] { showPetFeed(petHooks(app), this, serverId); });
}

void PetFeedButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter p(this);
    const QFontMetricsF metrics(font());
    const qreal labelWidth = metrics.horizontalAdvance(text());
    // The label is taken as centred and the bowl goes to its left: in a 200 px button with a 100
    // px label the label starts at 50, the glyph covers 26 to 42 and 8 px stay free.
    const qreal start = (width() - labelWidth) / 2 - 16 - 8;
    paintPetGlyph(&p, QRectF(start, (height() - 16) / 2.0, 16, 16), PetGlyphKind::bowl, PetType::strongText());
}
