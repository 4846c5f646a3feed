/*
 * Runs the rewards page on top of the session's rewards state. Each view the state publishes goes
 * to build, which sets the status line and hands loaded rewards to buildContent, where the
 * scrolled content is made anew. Taps go the other way: pick, takeOffAll and setCollectionPublic
 * wrap a call on the state in runChange, which holds m_busy so that one change runs at a time.
 * m_shown keeps the last rewards received, so a failed load or a late profile can still work with
 * them. Calls that wait may outlast the screen or the session, hence the guards and weak pointers.
 */
#include "features/rewards/rewards_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/rewards/quest_list.h"
#include "core/rewards/rewards_state.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/profile_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/links/share_links.h"
#include "features/rewards/feedback_dialog.h"
#include "features/rewards/quest_section.h"
#include "features/server_settings/flow_layout.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace {

// Both colours are opaque, with alpha in the top byte. Gold also tints the card in either theme,
// while brown is used only for the light theme's icon.
constexpr QRgb kGold = 0xffe8c98a;
constexpr QRgb kBrown = 0xff6b4f14;
constexpr Glyph kFireGlyph{0xef55};
constexpr Glyph kChevron{0xe5cc};

KitText *pageText(const QString &value, qreal size, int weight, KitText::ColorRole color, QWidget *parent = nullptr)
{
    return new KitText(value, TextStyleSpec{size, weight}, std::move(color), KitText::Mode::wrap, parent);
}

// Works on its own copy of the colour; `alpha` runs from 0 (clear) to 1 (opaque).
QColor doorTint(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// The forge's door: a gold-tinted card that runs its action when tapped.
class ForgeDoor : public QWidget
{
public:
    ForgeDoor(std::function<void()> open, QWidget *parent) : QWidget(parent), m_open(std::move(open))
    {
        setObjectName(QStringLiteral("rewards_open_forge"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(12);
        auto *fire = new QLabel(this);
        fire->setFont(glyph::iconFont(22));
        fire->setText(QString(QChar(kFireGlyph.code)));
        // name() gives the colour as #rrggbb without its alpha, so the gold becomes #e8c98a.
        fire->setStyleSheet(
            QStringLiteral("color: %1;").arg(QColor::fromRgba(AppColors::isLight() ? kBrown : kGold).name()));
        row->addWidget(fire);
        // The texts are made without a parent. They become children of the door when this layout
        // joins the row below.
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(
            pageText(i18n::tr(QStringLiteral("forge_title")), 15, 700, [] { return AppColors::onSurface(); }));
        texts->addWidget(
            pageText(i18n::tr(QStringLiteral("forge_door_hint")), 12, 400, [] { return AppColors::textSecondary(); }));
        row->addLayout(texts, 1);
        auto *chevron = new QLabel(this);
        chevron->setFont(glyph::iconFont(22));
        // The arrow depends on the layout direction, so that it points to the end of the row in
        // right-to-left languages too.
        chevron->setText(QString(QChar(glyph::chevronToEnd(layoutDirection()).code)));
        chevron->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textSecondary().name()));
        row->addWidget(chevron);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        // The solid panel colour goes down first and the 7 % gold over it, so the tint mixes with
        // the panel and not with whatever lies behind the card.
        p.setBrush(AppColors::panelBackground());
        p.drawRoundedRect(box, 16, 16);
        p.setBrush(doorTint(QColor::fromRgba(kGold), 0.07));
        p.setPen(QPen(doorTint(QColor::fromRgba(kGold), 0.45), 1));
        p.drawRoundedRect(box, 16, 16);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a left button released inside the card opens the forge; dragging off it first
        // cancels.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_open)
            m_open();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) && m_open)
            m_open();
        else
            QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_open;
};

} // namespace

// Builds the lasting frame: a status row with its retry button over the scroll area. The content
// inside the scroll area comes later, from build. The three widgets are created without a parent
// and get one from the layouts.
RewardsScreen::RewardsScreen(SessionContext &session, Options options, QWidget *parent)
    : QWidget(parent), m_session(session), m_options(std::move(options)), m_status(new QLabel),
      m_retry(new QPushButton(i18n::tr(QStringLiteral("retry")))), m_scroll(new QScrollArea)
{
    setObjectName(QStringLiteral("rewards_screen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(28, 16, 28, 8);
    m_status->setObjectName(QStringLiteral("rewards_status"));
    m_status->setWordWrap(true);
    // Plain text keeps any markup in a message from being interpreted.
    m_status->setTextFormat(Qt::PlainText);
    statusRow->addWidget(m_status, 1);
    m_retry->setObjectName(QStringLiteral("rewards_retry"));
    setButtonVariant(m_retry, ButtonVariant::outlined);
    statusRow->addWidget(m_retry);
    column->addLayout(statusRow);
    m_scroll->setObjectName(QStringLiteral("rewards_scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll, 1);

    rewards::RewardsState &state = m_session.rewards();
    connect(m_retry, &QPushButton::clicked, this,
            [this] { async::detach(this, m_session.rewards().reload(), "reloading the rewards"); });
    // Subscribes only after the status row and scroll area are set up, because build writes to
    // them, and before ensureLoaded, so the views of that load reach the page.
    state.rewards().watch(this, [this](const rewards::RewardsView &view) { build(view); });
    // New quests usually touch only their own section, which leaves the rest of the page alone.
    // Without a section, as after a build with no quests, the whole content is built so that one
    // can appear. Before the first rewards there is nothing to do: buildContent asks for the
    // quests itself.
    m_questWatch = state.questChanges().listen(this, [this](const qint64 &) {
        if (m_shown && m_quests)
            m_quests->setQuests(quests(*m_shown));
        else if (m_shown)
            buildContent(*m_shown);
    });
    state.ensureLoaded();
    if (m_options.serverId)
        async::detach(this, state.ensureCommunityQuests(*m_options.serverId), "loading a server's quests");
    // Runs beside the loading of the rewards, and either may finish first. Until the profile is
    // there the card uses the default name.
    async::detach(this, loadMe(), "loading the own profile for the rewards");
}

RewardsScreen::~RewardsScreen()
{
    m_questWatch.cancel();
}

// The scope carries a function that may be called later, so it holds the session weakly. Once the
// session is gone, no item counts as a forge item.
rewards::ReasonScope RewardsScreen::reasonScope() const
{
    rewards::ReasonScope scope;
    scope.offgrid = m_session.app().mode().offgrid();
    QPointer<SessionContext> session(&m_session);
    scope.isForgeItem = [session](const QString &itemId) { return session && session->rewards().isForgeItem(itemId); };
    return scope;
}

QCoro::Task<> RewardsScreen::loadMe()
{
    async::OwnerGuard guard(this);
    const std::optional<User> me = co_await m_session.profiles().getMyProfile();
    // The screen may have been destroyed during the wait, so the guard is tested before any member
    // is touched. Without a profile the defaults stay and there is no invite link.
    if (!guard || !me)
        co_return;
    m_me.name = me->displayName().value_or(me->username());
    // value_or covers only a missing display name. One that is present but empty falls back to the
    // username here.
    if (m_me.name.isEmpty())
        m_me.name = me->username();
    m_me.userId = me->id();
    m_me.avatarUrl = me->avatarUrl();
    m_username = me->username();
    // Rewards that came first were shown with the default name, so they are built again. Otherwise
    // the first build picks up the profile by itself.
    if (m_shown)
        buildContent(*m_shown);
}

// Takes one view of the state. The view may lack rewards, while loading or after a failure, and
// m_shown then keeps the earlier ones.
void RewardsScreen::build(const rewards::RewardsView &view)
{
    if (view.rewards)
        m_shown = view.rewards;
    // A failed load is never shown as an empty collection: it says so and offers a retry, over
    // what was shown before.
    if (view.failed)
        m_statusKey = QStringLiteral("rewards_failed");
    else if (!view.rewards)
        m_statusKey = QStringLiteral("loading");
    else if (view.rewards->items().isEmpty())
        m_statusKey = QStringLiteral("rewards_empty");
    else
        m_statusKey.clear();
    m_status->setText(m_statusKey.isEmpty() ? QString() : i18n::tr(m_statusKey));
    m_status->setVisible(!m_statusKey.isEmpty());
    m_retry->setVisible(view.failed);
    // Off while a load runs, so a second click can't start another reload.
    m_retry->setEnabled(!view.loading);
    // Three outcomes: loaded items are built; with nothing to show now or before, the content is
    // removed; otherwise the old content stays. For example, a reload that fails without rewards
    // after a good load changes only the status row.
    if (view.rewards && !view.rewards->items().isEmpty())
        buildContent(*view.rewards);
    else if (!m_shown || m_shown->items().isEmpty()) {
        m_shownItems = 0;
        if (m_content) {
            // takeWidget hands the content back to the caller, so it has to be deleted here.
            // Clearing the pointer tells buildContent that there is no old content or scroll
            // position.
            m_scroll->takeWidget();
            m_content->deleteLater();
            m_content = nullptr;
        }
    }
}

QList<rewards::Quest> RewardsScreen::quests(const Rewards &rewards) const
{
    QList<CommunityQuest> community;
    // Community quests that are not loaded yet count as none, so the user's own quests show
    // without waiting for them.
    if (m_options.serverId)
        community = m_session.rewards().communityQuests(*m_options.serverId).value_or(QList<CommunityQuest>());
    return rewards::buildQuests(rewards, community);
}

// Replaces the whole content for the given rewards. Only the quest section and the scroll position
// carry over, and both must be saved before the old content goes.
void RewardsScreen::buildContent(const Rewards &rewards)
{
    const rewards_ui::Collected collected = rewards_ui::collectedOf(rewards);
    m_shownItems = collected.owned;
    const int scroll = m_content ? m_scroll->verticalScrollBar()->value() : 0;
    // The quest section keeps its collapsed categories across builds.
    QPointer<rewards_ui::QuestSection> questSection = m_quests;
    // Without a parent the section survives the deletion of the old content, whose child it was.
    if (questSection)
        questSection->setParent(nullptr);
    if (m_content) {
        // Deletion is put off because this may run from a tap on a widget inside the old content,
        // whose handler has yet to return.
        m_scroll->takeWidget();
        m_content->deleteLater();
    }
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("rewards_content"));
    m_sections = new QVBoxLayout(m_content);
    m_sections->setContentsMargins(28, 8, 28, 32);
    m_sections->setSpacing(0);

    m_sections->addWidget(header(rewards, collected));
    m_sections->addSpacing(16);
    m_worn = new rewards_ui::WornCard(
        m_session, rewards, collected, m_me, reasonScope(), [this] { takeOffAll(); }, m_content);
    // New widgets start enabled. A view that arrives in the middle of a change rebuilds the page,
    // so the lock has to be applied again here and to the visibility switch below.
    m_worn->setBusy(m_busy);
    m_sections->addWidget(m_worn);
    // Without a handler to open the forge there is no door.
    if (m_options.onOpenForge) {
        m_sections->addSpacing(12);
        m_sections->addWidget(forgeDoor());
    }
    if (collected.owned > 0) {
        m_sections->addSpacing(28);
        m_sections->addWidget(new SettingsSectionTitle(i18n::tr(QStringLiteral("rewards_owned_section"))));
        m_sections->addWidget(collectionGrid(rewards, collected));
    }
    const QList<rewards::Quest> list = quests(rewards);
    if (!list.isEmpty()) {
        if (questSection)
            questSection->setQuests(list);
        else
            questSection = new rewards_ui::QuestSection(
                list,
                [this](const QString &trigger) -> rewards_ui::QuestAction {
                    if (trigger == u"referral")
                        return [this] { copyInviteLink(); };
                    if (trigger == u"feedback")
                        return [this] { openFeedback(); };
                    return {};
                },
                m_session.app().mode().offgrid());
        m_quests = questSection;
        m_sections->addSpacing(28);
        m_sections->addWidget(questSection);
    } else if (questSection) {
        // The last quest is gone. The section was detached from its parent above, so nothing else
        // would delete it.
        questSection->deleteLater();
    }

    m_sections->addSpacing(28);
    m_visibility = new SettingsToggleRow(i18n::tr(QStringLiteral("reward_collection_public")),
                                         i18n::tr(QStringLiteral("reward_collection_public_hint")),
                                         rewards.collectionPublic(), [this](bool on) { setCollectionPublic(on); });
    m_visibility->setObjectName(QStringLiteral("reward_collection_public"));
    m_visibility->setEnabled(!m_busy);
    m_sections->addWidget(new SettingsGroup({m_visibility}));
    m_sections->addStretch(1);
    // The scroll area becomes the owner of the content. The position is restored after this,
    // because the bar's range belongs to the widget it shows; a value past the end of shorter
    // content is clamped.
    m_scroll->setWidget(m_content);
    m_scroll->verticalScrollBar()->setValue(scroll);
}

QWidget *RewardsScreen::header(const Rewards &rewards, const rewards_ui::Collected &collected)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("rewards_header"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(
        pageText(i18n::tr(QStringLiteral("rewards_subtitle")), 14, 400, [] { return AppColors::onSurface(); }), 1);
    // With nothing unseen there is no pill at all, rather than one with a zero.
    if (rewards.unseenCount() > 0) {
        auto *pill =
            new QLabel(i18n::tr(QStringLiteral("rewards_new_badge")) + u' ' + QString::number(rewards.unseenCount()));
        pill->setObjectName(QStringLiteral("rewards_new_pill"));
        const QColor accent = AppColors::secondary();
        // The background is the accent at 18 % strength: an accent of 10, 20, 30 gives
        // rgba(10,20,30,0.18). Each arg call fills the lowest number still open, so their order
        // matters.
        pill->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2,%3,%4,0.18); border-radius: 9px; "
                                           "padding: 2px 8px; font-weight: 700;")
                                .arg(accent.name())
                                .arg(accent.red())
                                .arg(accent.green())
                                .arg(accent.blue()));
        row->addWidget(pill, 0, Qt::AlignTop);
    }
    column->addLayout(row);
    auto *count = pageText(i18n::trArgs(QStringLiteral("rewards_collected"),
                                        {{QStringLiteral("n"), QString::number(collected.owned)},
                                         {QStringLiteral("total"), QString::number(collected.total)}}),
                           13, 600, [] { return AppColors::textSecondary(); });
    count->setObjectName(QStringLiteral("rewards_collected"));
    column->addWidget(count);
    return box;
}

QWidget *RewardsScreen::forgeDoor()
{
    // The content is the parent, so it has to exist before this is called.
    return new ForgeDoor(
        [this] {
            if (m_options.onOpenForge)
                m_options.onOpenForge();
        },
        m_content);
}

// Lays out hats, then weapons, then vehicles. Reasons are looked up in one table per kind, as a
// table is keyed by ref alone.
QWidget *RewardsScreen::collectionGrid(const Rewards &rewards, const rewards_ui::Collected &collected)
{
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("reward_collection_grid"));
    auto *flow = new FlowLayout(grid, 10);
    flow->setContentsMargins(0, 8, 0, 0);
    const rewards::ReasonScope scope = reasonScope();
    const QHash<QString, QString> hatReasons = rewards_ui::ownedReasons(rewards, QStringLiteral("hat"), scope);
    const QHash<QString, QString> weaponReasons = rewards_ui::ownedReasons(rewards, QStringLiteral("weapon"), scope);
    const QHash<QString, QString> vehicleReasons = rewards_ui::ownedReasons(rewards, QStringLiteral("vehicle"), scope);
    const auto tile = [this, flow, grid](const QString &kind, const QString &ref, const QString &name, bool worn,
                                         const QString &reason) {
        // The tap keeps its own copies of kind and ref, since it runs long after this call has
        // returned.
        flow->addWidget(new rewards_ui::CollectionTile(
            kind, ref, name, worn, reason, [this, kind, ref] { pick(kind, ref); }, grid));
    };
    // A hat the catalogue doesn't know gets no tile but still counts in the header: of 5 owned
    // hats with one unknown, the header counts 5 and the grid shows 4. An empty wornHat equals no
    // ref, so no tile is then marked.
    for (const QString &ref : collected.hats)
        if (const cosmetics::Hat *hat = cosmetics::hatById(ref))
            tile(QStringLiteral("hat"), ref, cosmetics::hatDisplayName(*hat), collected.wornHat == ref,
                 hatReasons.value(ref));
    for (const QString &ref : collected.weapons)
        if (const cosmetics::Weapon *weapon = cosmetics::weaponById(ref))
            tile(QStringLiteral("weapon"), ref, cosmetics::weaponDisplayName(*weapon), collected.wornWeapon == ref,
                 weaponReasons.value(ref));
    for (const QString &ref : collected.vehicles)
        if (const cosmetics::VehicleItem *vehicle = cosmetics::vehicleById(ref)) {
            // The rarity comes from the first matching reward item and stays "common" without one.
            // It leads the tooltip in capitals, with the reason on the next line if there is one.
            QString rarity = QStringLiteral("common");
            for (const RewardItem &item : rewards.items())
                if (item.isVehicle() && item.ref() == ref) {
                    rarity = item.rarity();
                    break;
                }
            const QString reason = vehicleReasons.value(ref);
            tile(QStringLiteral("vehicle"), ref, cosmetics::vehicleDisplayName(*vehicle), collected.wornVehicle == ref,
                 rewards::rewardRarityLabel(rarity).toUpper() + (reason.isEmpty() ? QString() : u'\n' + reason));
        }
    return grid;
}

void RewardsScreen::setBusy(bool busy)
{
    // The flag is what stops a second change. The tiles aren't disabled, so a tap on one during a
    // change reaches pick and is dropped there. Neither widget exists before the first build,
    // hence the checks.
    m_busy = busy;
    if (m_worn)
        m_worn->setBusy(busy);
    if (m_visibility)
        m_visibility->setEnabled(!busy);
}

// Callers test m_busy before they come here; changes are refused while one runs, not queued.
// `change` is taken by value for a reason: a lambda coroutine reads its captures from the lambda
// object, and the copy in this coroutine's frame keeps that object alive until the wait ends.
QCoro::Task<> RewardsScreen::runChange(std::function<QCoro::Task<>()> change)
{
    async::OwnerGuard guard(this);
    setBusy(true);
    co_await change();
    // The screen may have gone during the wait, and with it the widgets to unlock.
    if (guard)
        setBusy(false);
}

void RewardsScreen::takeOffAll()
{
    if (m_busy || !m_shown)
        return;
    // What is worn is read before the first wait, because taking off the hat may bring a new view
    // that replaces m_shown.
    const rewards_ui::Collected c = rewards_ui::collectedOf(*m_shown);
    const bool hat = c.wornHat.has_value();
    const bool weapon = c.wornWeapon.has_value();
    QPointer<SessionContext> session(&m_session);
    // A worn vehicle stays on.
    async::detach(this, runChange([session, hat, weapon]() -> QCoro::Task<> {
                      // The session is checked before each call, as it can vanish while the hat is
                      // being taken off.
                      if (hat && session)
                          co_await session->rewards().wearHat(std::nullopt);
                      if (weapon && session)
                          co_await session->rewards().wearWeapon(std::nullopt);
                  }),
                  "taking off the worn items");
}

void RewardsScreen::pick(const QString &kind, const QString &ref)
{
    if (m_busy || !m_shown)
        return;
    const rewards_ui::Collected c = rewards_ui::collectedOf(*m_shown);
    // Any kind other than "hat" or "weapon" is treated as a vehicle, here and in the change below.
    const std::optional<QString> worn = kind == u"hat" ? c.wornHat : kind == u"weapon" ? c.wornWeapon : c.wornVehicle;
    // A tap on what is worn takes it off; on anything else wears it.
    const std::optional<QString> next = worn == ref ? std::nullopt : std::optional<QString>(ref);
    QPointer<SessionContext> session(&m_session);
    async::detach(this, runChange([session, kind, next]() -> QCoro::Task<> {
                      if (!session)
                          co_return;
                      if (kind == u"hat")
                          co_await session->rewards().wearHat(next);
                      else if (kind == u"weapon")
                          co_await session->rewards().wearWeapon(next);
                      else
                          co_await session->rewards().wearVehicle(next);
                  }),
                  "changing what is worn");
}

// Called by the switch with its new state. It shares the lock with the wear changes, so it does
// nothing while one of them runs.
void RewardsScreen::setCollectionPublic(bool visible)
{
    if (m_busy)
        return;
    QPointer<SessionContext> session(&m_session);
    async::detach(this, runChange([session, visible]() -> QCoro::Task<> {
                      if (session)
                          co_await session->rewards().setCollectionPublic(visible);
                  }),
                  "changing the collection's visibility");
}

// Empty until loadMe has stored a username, and callers take that as "no link".
QString RewardsScreen::inviteLink() const
{
    if (!m_username || m_username->isEmpty())
        return {};
    // Percent-encoding keeps a name from breaking the query: "a b&c!" becomes "a%20b%26c!". The
    // listed characters are left as they are. The result is plain ASCII, so fromLatin1 loses
    // nothing.
    return links::appBaseUrl() + QStringLiteral("/?ref=") +
           QString::fromLatin1(QUrl::toPercentEncoding(*m_username, QByteArrayLiteral("!*'()")));
}

void RewardsScreen::copyInviteLink()
{
    const QString link = inviteLink();
    // Without a link the clipboard keeps what it had and no toast claims otherwise.
    if (link.isEmpty())
        return;
    QApplication::clipboard()->setText(link);
    // The link is already copied by now; without a messenger only the notice is left out.
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show({i18n::tr(QStringLiteral("reward_invite_copied")), kToastDuration});
}

void RewardsScreen::openFeedback()
{
    auto *dialog = new FeedbackDialog({}, {}, overlay::hostFor(this));
    // open() returns at once, so the dialog can't live on the stack and deletes itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<SessionContext> session(&m_session);
    // With the screen as context, the connection ends if the screen goes before the dialog does. A
    // dialog closed without being accepted leaves the rewards as they are.
    connect(dialog, &QDialog::finished, this, [session](int result) {
        // A reward granted for the feedback shows at once.
        if (result == QDialog::Accepted && session)
            session->rewards().invalidate();
    });
    dialog->open();
}
