/*
 * Builds two screens of a pet's early life, the egg with its progress and the reveal of the chosen
 * name, each from one PetView read in the constructor. Neither view keeps that snapshot or follows
 * later loads, so PetEggFlow replaces the whole widget when a new one arrives. The exception is
 * the row of faces on the egg: it starts hidden and is filled through setMembers once members are
 * known. The sheet flag picks tighter sizes and drops the hero's close button, and both screens
 * end in a button that closes the dialog around them.
 */
#include "features/pets/pet_egg_views.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/context/app_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_egg.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_name.h"
#include "core/theme/app_colors.h"
#include "kit/controls/avatar/user_avatar.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/pets/pet_dialog.h"
#include "kit/pets/pet_egg_pips.h"
#include "kit/pets/pet_list_parts.h"
#include "kit/pets/pet_sprite.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/style_roles.h"

namespace pets_ui {

namespace {

// A size or weight is always given; line height and letter spacing stay 0 unless the caller sets
// them.
TextStyleSpec eggSpec(qreal size, int weight, qreal lineHeight = 0, qreal letterSpacing = 0)
{
    TextStyleSpec s;
    s.size = size;
    s.weight = weight;
    s.lineHeight = lineHeight;
    s.letterSpacing = letterSpacing;
    return s;
}

// The pet screens' title: strong ink, weight 600, tight letters.
TextStyleSpec titleSpec(qreal size)
{
    // The spacing grows with the size, so titles look equally tight: 32 gives -0.96 and 44 gives
    // -1.32.
    return eggSpec(size, 600, 1.05, -0.03 * size);
}

// The colour comes as a role, such as &AppColors::textSecondary without a call, not as a colour
// already worked out. Every text made here wraps.
KitText *text(const QString &value, const TextStyleSpec &style, KitText::ColorRole color, QWidget *parent,
              const char *name = nullptr, bool centred = false)
{
    auto *t = new KitText(value, style, std::move(color), KitText::Mode::wrap, parent);
    if (name)
        t->setObjectName(QString::fromLatin1(name));
    if (centred)
        t->setAlignment(Qt::AlignHCenter);
    return t;
}

QPushButton *bigButton(const QString &label, int height, QWidget *parent, const char *name)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(QString::fromLatin1(name));
    setButtonVariant(button, ButtonVariant::filled);
    // Starting from the button's own font keeps its family; just the size and weight change.
    QFont f = button->font();
    f.setPixelSize(16);
    f.setWeight(QFont::DemiBold);
    button->setFont(f);
    button->setFixedHeight(height);
    return button;
}

} // namespace

// The two outlines are independent flags: the border is a solid line painted with the box, the
// dashes are a second pass on top of it. With both off, only the filled card is left.
PetEggProgressCard::PetEggProgressCard(bool border, bool dashed, QWidget *parent)
    : QWidget(parent), m_border(border), m_dashed(dashed)
{
    setObjectName(QStringLiteral("pet_egg_progress"));
}

void PetEggProgressCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side centres a 1 px line on whole pixels and keeps it inside the
    // widget: at a width of 100 the box runs from 0.5 to 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    decoration::paintBox(&p, box, 18, AppColors::cardBackground(),
                         m_border ? std::optional<BorderSide>(BorderSide{AppColors::divider()}) : std::nullopt);
    if (m_dashed) {
        QPen pen(AppColors::onSurfaceAlpha(0.24), 1);
        // Dash lengths count in pen widths, so with this 1 px pen they are 5 px drawn and 4 px
        // open.
        pen.setDashPattern({5, 4});
        p.setPen(pen);
        // Without this, a brush left on the painter would fill the path and cover the card just
        // painted.
        p.setBrush(Qt::NoBrush);
        p.drawPath(decoration::roundedRect(box, 18));
    }
}

// The optional parts depend on the snapshot: the paused line is made only while paused, the faces
// and today's line only when eggToday is there. Code that uses those members later must check for
// null, as setMembers does.
PetEggView::PetEggView(AppContext &app, const PetView &view, const QString &serverName, bool sheet, QWidget *parent)
    : QWidget(parent), m_app(app), m_sheet(sheet)
{
    setObjectName(QStringLiteral("pet_egg_view"));
    // A view without an egg still builds, from a default EggView.
    const EggView egg = view.egg.value_or(EggView{});
    const bool gift = egg.foundBy.isEmpty();
    // The picture's stage, the day line, the days to go and the pips all take this one clamped
    // value, so they cannot disagree.
    const qint64 days = petEggDaysClamped(egg.livelyDays);
    // Without eggToday the egg counts as not paused.
    const bool paused = view.eggToday && view.eggToday->paused;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, sheet ? 20 : 26);
    column->setSpacing(0);

    m_picture = new PetEggImage(app, petEggStageOf(days), sheet ? 210 : 240, paused, true,
                                i18n::tr(QStringLiteral("pet_egg_label")));
    auto *hero = new PetHero(sheet ? 190 : 220, m_picture, sheet ? 210 : 240, sheet ? 24 : 26, false, this);
    if (!sheet)
        new PetHeroClose(hero, true);
    column->addWidget(hero);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(sheet ? 22 : 32, sheet ? 14 : 18, sheet ? 22 : 32, 0);
    body->setSpacing(sheet ? 12 : 14);
    column->addLayout(body);

    const QString server = petIsolate(serverName);
    // Two choices give four texts: gift or found, with or without the server's name. The flow may
    // open before it knows the name; it then builds this view again once the name arrives.
    const QString title =
        serverName.isEmpty()
            ? i18n::tr(gift ? QStringLiteral("pet_egg_title_gift_plain") : QStringLiteral("pet_egg_title_plain"))
            : i18n::trArgs(gift ? QStringLiteral("pet_egg_title_gift") : QStringLiteral("pet_egg_title"),
                           {{QStringLiteral("server"), server}});
    m_title = text(title, titleSpec(sheet ? 28 : 32), &PetType::strongText, this, "pet_egg_title");
    body->addWidget(m_title);
    // The sheet is tested first, so a gift egg in a sheet gets the short lead and not the gift
    // one.
    const QString lead = sheet  ? i18n::tr(QStringLiteral("pet_egg_lead_short"))
                         : gift ? i18n::tr(QStringLiteral("pet_egg_lead_gift"))
                                : i18n::tr(QStringLiteral("pet_egg_lead"));
    body->addWidget(text(lead, eggSpec(15, 600, 1.4), &AppColors::textSecondary, this, "pet_egg_lead"));

    // The progress card: the day, the days to go, the pips, the pause and today's activity.
    m_outlined = paused && !sheet;
    // An egg that is not paused gets the solid border, a paused one in the dialog gets the dashes
    // instead, and a paused one in a sheet gets neither.
    auto *card = new PetEggProgressCard(!paused, m_outlined, this);
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(18, 16, 18, 16);
    inside->setSpacing(10);
    auto *dayRow = new QHBoxLayout;
    dayRow->setSpacing(8);
    m_day = new KitText(days == 0 ? i18n::tr(QStringLiteral("pet_egg_day_zero"))
                                  : i18n::trArgs(QStringLiteral("pet_egg_day"),
                                                 {{QStringLiteral("day"), QString::number(days)}}),
                        eggSpec(15, 700), &PetType::strongText, KitText::Mode::elide, card);
    m_day->setObjectName(QStringLiteral("pet_egg_day"));
    m_toGo = new KitText(
        i18n::trArgs(QStringLiteral("pet_egg_to_go"), {{QStringLiteral("count"), QString::number(kPetEggDays - days)}}),
        eggSpec(13, 700), &AppColors::textTertiary, KitText::Mode::elide, card);
    m_toGo->setObjectName(QStringLiteral("pet_egg_to_go"));
    m_toGo->setAlignment(Qt::AlignTrailing);
    // The day line takes the spare width, which pushes the days to go to the trailing edge.
    dayRow->addWidget(m_day, 1);
    dayRow->addWidget(m_toGo, 0);
    inside->addLayout(dayRow);
    m_pips = new PetEggPips(days, paused, 10, 5, card);
    inside->addWidget(m_pips);
    if (paused) {
        m_paused = text(i18n::tr(QStringLiteral("pet_egg_paused_line")), eggSpec(13, 600, 1.4),
                        &AppColors::textSecondary, card, "pet_egg_paused_line");
        inside->addWidget(m_paused);
    }
    if (view.eggToday) {
        auto *todayRow = new QHBoxLayout;
        todayRow->setSpacing(10);
        m_faces = new QWidget(card);
        m_faces->setObjectName(QStringLiteral("pet_egg_faces"));
        m_faces->hide();
        todayRow->addWidget(m_faces, 0, Qt::AlignVCenter);
        m_today = text(petEggTodayLine(view.eggToday->active), eggSpec(13, 600, 1.4), &AppColors::textSecondary, card,
                       "pet_egg_today");
        todayRow->addWidget(m_today, 1);
        inside->addLayout(todayRow);
        // Kept because the members arrive after construction, when the snapshot is no longer at
        // hand.
        m_faceIds = view.eggToday->faces;
    }
    body->addWidget(card);

    body->addWidget(text(i18n::tr(sheet ? QStringLiteral("pet_egg_rule_short") : QStringLiteral("pet_egg_rule")),
                         eggSpec(13, 600, 1.45), &AppColors::textTertiary, this, "pet_egg_rule"));
    m_gotIt = bigButton(i18n::tr(QStringLiteral("pet_egg_got_it")), 56, this, "pet_egg_got_it");
    connect(m_gotIt, &QPushButton::clicked, this, [this] { closePetDialog(this); });
    body->addSpacing(4);
    body->addWidget(m_gotIt);
    column->addStretch(1);
}

// Can be called repeatedly: the flow calls it right after building the view, with whatever members
// it has, and again when the load ends. Each call rebuilds the row from the kept ids. In a sheet,
// or without today's row, it does nothing.
void PetEggView::setMembers(const QList<Member> &members, const QString &serverBaseUrl, SessionContext *session)
{
    if (!m_faces || m_sheet)
        return;
    // Only direct children are listed: a deeper search would also return widgets inside an avatar,
    // already gone once that avatar is deleted. Deleting at once, not later, keeps old avatars out
    // of faceCount.
    for (QWidget *old : m_faces->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete old;
    const QList<Member> faces = petEggFaces(m_faceIds, members);
    constexpr int kFace = 30;
    constexpr int kStep = 22;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Each face after the first adds 22 px and overlaps its neighbour by 8, so three faces need 30
    // + 2 * 22 = 74. The empty case is separate because the formula would give 8.
    const int width = faces.isEmpty() ? 0 : kFace + kStep * int(faces.size() - 1);
    m_faces->setFixedSize(width, kFace);
    for (int i = 0; i < faces.size(); ++i) {
        UserAvatarSpec spec;
        spec.name = faces[i].effectiveName();
        spec.userId = faces[i].userId();
        spec.radius = kFace / 2.0;
        spec.avatarUrl = faces[i].effectiveAvatarUrl(serverBaseUrl);
        auto *avatar = new UserAvatar(m_app.ui().imagesPtr(), spec, m_faces, session);
        avatar->setObjectName(QStringLiteral("pet_egg_face"));
        avatar->setFixedSize(kFace, kFace);
        // No layout places the faces, so right-to-left is mirrored by hand: three faces stand at
        // 0, 22 and 44, or at 44, 22 and 0.
        avatar->move(rtl ? width - kFace - i * kStep : i * kStep, 0);
        // A child added to a parent that is already visible stays hidden until shown.
        avatar->show();
    }
    // Hidden, the row takes no space in the layout, so today's line starts at the card's inner
    // edge.
    m_faces->setVisible(!faces.isEmpty());
}

int PetEggView::faceCount() const
{
    return m_faces ? int(m_faces->findChildren<UserAvatar *>(Qt::FindDirectChildrenOnly).size()) : 0;
}

// The button's handler keeps a reference to app, so the AppContext must outlive this view.
PetNamedView::PetNamedView(AppContext &app, const QString &serverId, const PetView &view, bool sheet, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pet_named_view"));
    const PetRemote pet = view.pet.value_or(PetRemote{});
    const QString name = petName(view.pet);
    const PetCoat coat = petCoatOr(pet.coat);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, sheet ? 20 : 26);
    column->setSpacing(0);
    const int size = sheet ? 230 : 260;
    // Falls back to the sitting cell if there is none named "happy".
    auto *kitten = new PetSprite(app, coat, PetCell::named(QStringLiteral("happy")).value_or(PetCell::sit()), size, name);
    // The sheet draws its own drag handle above the hero.
    auto *hero = new PetHero(sheet ? 200 : 230, kitten, size, 30, false, this);
    if (!sheet)
        new PetHeroClose(hero, true);
    column->addWidget(hero);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(sheet ? 22 : 32, sheet ? 14 : 18, sheet ? 22 : 32, 0);
    body->setSpacing(12);
    column->addLayout(body);
    body->addWidget(text(i18n::tr(QStringLiteral("pet_named_over")), eggSpec(11, 700, 0, 0.88), &AppColors::textTertiary,
                         this, "pet_named_over", true));
    m_title = text(i18n::trArgs(QStringLiteral("pet_named_title"), {{QStringLiteral("name"), petIsolate(name)}}),
                   titleSpec(sheet ? 36 : 44), &PetType::strongText, this, "pet_named_title", true);
    body->addWidget(m_title);
    // The count line is left out when petNamedCountLine has nothing to say for this result.
    if (const std::optional<QString> line = petNamedCountLine(pet.namedResult(), name)) {
        m_count = text(*line, eggSpec(15, 600, 1.4), &AppColors::textSecondary, this, "pet_named_count", true);
        body->addWidget(m_count);
    }
    // A manager's button leads on to the settings and has a note below it; for other members it
    // only closes the dialog.
    const bool manager = view.can.manage;
    m_button = bigButton(manager ? i18n::trArgs(QStringLiteral("pet_named_tell"), {{QStringLiteral("name"), name}})
                                 : i18n::tr(QStringLiteral("pet_egg_got_it")),
                         56, this, "pet_named_button");
    body->addSpacing(4);
    body->addWidget(m_button);
    if (manager) {
        m_note = text(i18n::tr(QStringLiteral("pet_named_next")), eggSpec(13, 600, 1.45), &AppColors::textTertiary, this,
                      "pet_named_next", true);
        body->addWidget(m_note);
    }
    column->addStretch(1);
    connect(m_button, &QPushButton::clicked, this, [this, &app, serverId, manager] {
        // The settings open over the window the dialog stood in, taken before it goes.
        QWidget *root = this;
        // Climbs to the topmost parent, because the view and its dialog may be gone after closing
        // and cannot anchor the settings.
        while (root->parentWidget())
            root = root->parentWidget();
        // Turns null if closing destroys that window too, and then no settings open.
        QPointer<QWidget> window = root;
        const bool closed = closePetDialog(this);
        if (manager && closed && window)
            openPetSettings(petHooks(app), window, serverId);
    });
}

} // namespace pets_ui
