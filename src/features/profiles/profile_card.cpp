/*
 * Builds the profile card of a person or a bot and shows it in a dialog or, in a narrow window, in
 * a bottom sheet. The constructor lays out the fixed frame once; showProfile() then pours
 * m_in.profile into it and calls buildPills() and buildFacts(), while rebuildActions() makes the
 * buttons from the friend store, the viewer's rights and the clock. For a person, load() replaces
 * m_in.profile and redraws, again on each tick of a timer, and notices of the friend store redraw
 * facts and buttons. A bot has no such loads here and gets a BotSections instead. The card does
 * not close itself: it emits closeRequested(), and the container made by showUserProfile() acts on
 * it.
 */
#include "features/profiles/profile_card.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <QFrame>
#include <QScrollArea>

#include "core/api/api_errors.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/home/open_community.h"
#include "core/l10n/translations.h"
#include "core/models/user.h"
#include "core/people/birthday_form.h"
#include "core/people/profile_facts.h"
#include "core/services/caps.h"
#include "core/services/community/bot_service.h"
#include "core/services/community/staff_service.h"
#include "core/services/cosmetics/hat_tints.h"
#include "core/services/friend_service.h"
#include "core/services/games/join_launcher.h"
#include "core/services/messaging/message_actions.h"
#include "core/services/profile_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/format/status_helper.h"
#include "core/utils/permissions/member_rank.h"
#include "core/utils/permissions/permissions.h"
#include "core/utils/profiles/channel_profile_merge.h"
#include "features/home/account_pane.h"
#include "features/profiles/bot_sections.h"
#include "features/profiles/profile_parts.h"
#include "features/reports/report_dialog.h"
#include "features/rewards/reward_collection_strip.h"
#include "features/staff/staff_sheets.h"
#include "kit/controls/avatar/user_avatar.h"
#include "kit/controls/avatar/user_tag.h"
#include "kit/controls/badges/badges.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/dialogs/in_window.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/cosmetics/clan_tag_chip.h"
#include "kit/theme/app_theme.h"

namespace profiles {
namespace {

constexpr qreal kAvatarRadius = 50; // px
constexpr int kActionGap = 10;      // px between the action buttons
constexpr int kActionRunGap = 14;   // px between rows of action buttons
constexpr int kActionsPerRow = 5;   // steps side by side in the 400 px card
constexpr int kFriendSpinner = 20;  // px, while the friend list first loads
constexpr int kGlyphSize = 22;      // px
constexpr int kScrollMinCap = 300;  // px of facts shown before they scroll
constexpr auto kNoteTime = std::chrono::seconds(4);

inline constexpr Glyph kPersonAdd{0xe7fe};
inline constexpr Glyph kPersonRemove{0xef66};
inline constexpr Glyph kLeave{0xe9ba};
inline constexpr Glyph kUndo{0xe166};
inline constexpr Glyph kCheck{0xe5ca};
inline constexpr Glyph kLockOpen{0xe898};
inline constexpr Glyph kBlock{0xe14b};
inline constexpr Glyph kFlag{0xe153};
inline constexpr Glyph kShield{0xe9e0};
inline constexpr Glyph kGavel{0xe90e};
inline constexpr Glyph kTimerOff{0xe426};
inline constexpr Glyph kVerified{0xe8e8};
inline constexpr Glyph kTune{0xe429};
inline constexpr Glyph kDelete{0xe872};

// An absent key, a null and a value of another type all read as an empty text. Numbers are not
// converted.
QString text(const Json &profile, const char *key)
{
    const auto it = profile.is_object() ? profile.find(key) : profile.end();
    return it != profile.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Treats an empty text like an absent one, so an accent colour of "" counts as no colour rather
// than as one to be parsed.
std::optional<QString> optionalText(const Json &profile, const char *key)
{
    const QString value = text(profile, key);
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// The switch has no default, so a compiler can warn when a tone is added. What falls out of it
// gets the grey at the end.
QColor toneColor(people::StatusTone tone)
{
    switch (tone) {
    case people::StatusTone::online:
        return AppColors::success();
    case people::StatusTone::busy:
        return AppColors::danger();
    case people::StatusTone::away:
        return QColor(0xFFFAA61A);
    case people::StatusTone::other:
        break;
    }
    return QColor(0xFF80848E);
}

} // namespace

// The order matters: the inputs are put right first, because the layout and the loads below branch
// on m_in.isBot; then all widgets are made, because showProfile() and rebuildActions() use them
// without a test; the loads come last.
ProfileCard::ProfileCard(SessionContext &session, ProfileCardInputs inputs, QWidget *parent)
    : QWidget(parent), m_session(&session), m_in(std::move(inputs))
{
    setObjectName(QStringLiteral("profile-card"));
    // Later code calls empty() and find() on the profile as on a map. A stray text value, for
    // instance, would count as not empty and keep the loader from showing.
    if (!m_in.profile.is_object())
        m_in.profile = Json::object();
    // The server in use: the one the card was opened in, else the one the home window has open.
    const CommunityTarget server = m_in.community ? m_in.community->target : home::openCommunity(session.api());
    // The cached member record can turn an unmarked user into a bot, but a caller's "is a bot" is
    // not taken back, since the lookup is skipped in that case.
    if (const auto overlay = m_in.isBot ? std::nullopt : overlayOn(session.caches(), server, m_in.userId))
        m_in.isBot = overlay->isBot;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_loader = new CustomLoader(32, std::nullopt, this);
    m_loader->setObjectName(QStringLiteral("profile-loader"));
    outer->addWidget(m_loader, 1, Qt::AlignCenter);

    m_band = new ProfileBand(this);
    // The avatar starts with an empty spec; showProfile() sets the real one on each redraw.
    m_avatar = new UserAvatar(session.app().ui().imagesPtr(), UserAvatarSpec{}, m_band, &session);
    m_band->setAvatar(m_avatar);
    // A sheet brings its own close button below the card, so the one in the corner is made for the
    // dialog only.
    if (!m_in.asSheet) {
        auto *close = new GlyphButton(QString(), profile_glyphs::close, kGlyphSize, ButtonVariant::text, m_band);
        close->setObjectName(QStringLiteral("profile-close-corner"));
        close->setFixedSize(44, 44);
        close->setForegroundRole([] { return QColor(Qt::white); });
        close->setAccessibleName(i18n::tr(QStringLiteral("close")));
        close->setToolTip(i18n::tr(QStringLiteral("close")));
        // Keeps 8 px from the right edge of a card of full width. The button is placed by hand,
        // not by a layout, so showUserProfile() moves it again when the dialog is narrower.
        close->move(kProfileCardWidth - 44 - 8, 8);
        connect(close, &QAbstractButton::clicked, this, &ProfileCard::closeRequested);
        m_cornerClose = close;
    }
    outer->addWidget(m_band);

    auto *identity = new QWidget(this);
    auto *column = new QVBoxLayout(identity);
    column->setContentsMargins(20, 4, 20, 8);
    column->setSpacing(6);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addStretch(1);
    m_name = new QLabel(identity);
    m_name->setObjectName(QStringLiteral("profile-name"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(TextStyleSpec{22, 700}.font());
    m_name->setWordWrap(true);
    m_name->setAlignment(Qt::AlignHCenter);
    // Caps a wrapped name at two lines of its font, so a very long one cannot push the rest of the
    // card down.
    m_name->setMaximumHeight(2 * m_name->fontMetrics().lineSpacing());
    nameRow->addWidget(m_name);
    m_guest = new GuestBadge(identity);
    m_guest->setObjectName(QStringLiteral("profile-guest"));
    nameRow->addWidget(m_guest, 0, Qt::AlignVCenter);
    m_clan = new cosmetics::ClanTagChip(std::nullopt, kClanChipSize, identity);
    m_clan->setObjectName(QStringLiteral("profile-clan"));
    nameRow->addWidget(m_clan, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    auto *handleRow = new QHBoxLayout;
    handleRow->setSpacing(4);
    handleRow->addStretch(1);
    m_handle = new QLabel(identity);
    m_handle->setObjectName(QStringLiteral("profile-username"));
    m_handle->setTextFormat(Qt::PlainText);
    handleRow->addWidget(m_handle);
    m_tag = new QLabel(identity);
    m_tag->setObjectName(QStringLiteral("profile-tag"));
    m_tag->setTextFormat(Qt::PlainText);
    handleRow->addWidget(m_tag);
    handleRow->addStretch(1);
    column->addLayout(handleRow);
    m_pills = new QWidget(identity);
    m_pills->setObjectName(QStringLiteral("profile-pills"));
    m_pillRow = new QHBoxLayout(m_pills);
    m_pillRow->setContentsMargins(0, 4, 0, 0);
    m_pillRow->setSpacing(8);
    column->addWidget(m_pills);
    m_roles = new QLabel(identity);
    m_roles->setObjectName(QStringLiteral("profile-roles"));
    m_roles->setTextFormat(Qt::PlainText);
    m_roles->setWordWrap(true);
    m_roles->setAlignment(Qt::AlignHCenter);
    m_roles->hide();
    column->addWidget(m_roles);
    outer->addWidget(identity);

    m_scroll = new QScrollArea(this);
    // This name and those given below are how accessors such as pill(), row() and action() find
    // their widgets, so a rename has to be made on both sides.
    m_scroll->setObjectName(QStringLiteral("profile-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 4, 16, 4);
    bodyColumn->setSpacing(12);
    auto *bioPanel = new ProfilePanel;
    m_bioPanel = bioPanel;
    m_bioPanel->setObjectName(QStringLiteral("profile-bio"));
    bioPanel->column()->setContentsMargins(16, 12, 16, 12);
    bioPanel->column()->setSpacing(6);
    auto *bioHeading = new QLabel(i18n::tr(QStringLiteral("settings_bio")).toUpper());
    bioHeading->setFont(TextStyleSpec{11, 800}.font());
    bioPanel->column()->addWidget(bioHeading);
    m_bio = new QLabel;
    m_bio->setTextFormat(Qt::PlainText);
    m_bio->setWordWrap(true);
    bioPanel->column()->addWidget(m_bio);
    bodyColumn->addWidget(m_bioPanel);
    auto *facts = new ProfilePanel;
    m_facts = facts;
    m_facts->setObjectName(QStringLiteral("profile-facts"));
    m_factColumn = facts->column();
    bodyColumn->addWidget(m_facts);
    if (!m_in.isBot)
        bodyColumn->addWidget(
            new rewards_ui::ProfileCollection(session, m_in.userId, people::shownHat(m_in.hatId, m_in.profile), body));
    if (m_in.isBot) {
        // The sections start their own loading when constructed; the card only listens for a
        // chosen command, whose text is in the composer by then, and asks to be closed.
        m_bot = new BotSections(session, m_in.userId, server, body);
        bodyColumn->addWidget(m_bot);
        connect(m_bot, &BotSections::commandChosen, this, &ProfileCard::closeRequested);
    }
    bodyColumn->addStretch(1);
    m_scroll->setWidget(body);
    outer->addWidget(m_scroll, 1);

    m_actions = new QWidget(this);
    m_actionRows = new QVBoxLayout(m_actions);
    m_actionRows->setContentsMargins(16, 8, 16, 12);
    m_actionRows->setSpacing(kActionRunGap);
    outer->addWidget(m_actions);
    // First drawing from what the caller passed in, so a card opened with a known profile has
    // content before any answer arrives.
    showProfile();
    showRoles();
    rebuildActions();
    if (!m_in.isBot) {
        // Registered before the loads below are started, so a notice that they cause finds the
        // card listening.
        m_friendsSub = session.friends().listen(this, [this] {
            rebuildActions();
            // The join button follows the friendship.
            buildFacts();
        });
        async::detach(this, session.friends().ensureLoaded(), "loading friends for a profile card");
        async::detach(this, session.friends().ensureBlockedLoaded(), "loading blocked users for a profile card");
        async::detach(this, load(), "loading a profile");
        if (m_in.community)
            async::detach(this, loadMembers(), "a server's members for a profile card");
        // The staff entry shows once the session knows the user is staff.
        if (!session.staff().knownStaff())
            async::detach(
                this,
                [](QPointer<ProfileCard> card) -> QCoro::Task<> {
                    // The card is a parameter and not a capture on purpose: a coroutine copies its
                    // parameters into its frame, while captures live in the lambda object, which
                    // is gone once this statement ends. The pointer is tested again after the
                    // wait, as the card may have been closed.
                    if (!card || !card->m_session)
                        co_return;
                    auto asking = card->m_session->staff().isStaff();
                    const bool staff = co_await std::move(asking);
                    if (card && staff)
                        card->rebuildActions();
                }(this),
                "the staff flag");
        scheduleRefresh();
    } else {
        // A bot's profile is not requested, so no answer would ever end the loading state. Without
        // this, a bot opened with an empty profile would show the loader for good.
        m_loading = false;
        showProfile();
        async::detach(this, loadBotClan(), "a bot's clan");
    }
}

// Stops the refresh timer, which has one more tick pending as long as the card lives. The pointer
// is null for a bot, since scheduleRefresh() is not called for it.
ProfileCard::~ProfileCard()
{
    if (m_refresh)
        m_refresh->cancel();
}

QString ProfileCard::profileText(const char *key) const
{
    return text(m_in.profile, key);
}

QString ProfileCard::shownName() const
{
    return people::profileShownName(m_in.profile);
}

QWidget *ProfileCard::guestBadge() const
{
    return m_guest;
}

QWidget *ProfileCard::loader() const
{
    return m_loader;
}

// Builds the full object name from the short one: "status" finds "profile_status_pill". Gives null
// when that pill is not shown.
ProfilePill *ProfileCard::pill(const QString &name) const
{
    return m_pills->findChild<ProfilePill *>(QStringLiteral("profile_") + name + QStringLiteral("_pill"));
}

// Walks the layout instead of searching the children, because rows taken out by buildFacts() stay
// children until Qt deletes them. Divider lines sit in the same layout and fall out at the cast.
ProfileInfoRow *ProfileCard::row(const QString &key) const
{
    const QString name = QStringLiteral("profile_row_") + key;
    for (int i = 0; i < m_factColumn->count(); ++i)
        if (auto *r = qobject_cast<ProfileInfoRow *>(m_factColumn->itemAt(i)->widget()); r && r->objectName() == name)
            return r;
    return nullptr;
}

// Cuts the 12 characters of the prefix, so "profile_row_hat" gives "hat". The keys come in the
// order of the rows on screen.
QStringList ProfileCard::rowKeys() const
{
    QStringList keys;
    for (int i = 0; i < m_factColumn->count(); ++i)
        if (auto *r = qobject_cast<ProfileInfoRow *>(m_factColumn->itemAt(i)->widget()))
            keys << r->objectName().mid(int(QStringLiteral("profile_row_").size()));
    return keys;
}

// What the user is now (name, status, facts) as the map shown tells it.
QString ProfileCard::statusNow() const
{
    if (!m_session)
        return {};
    // A profile without a status gives an empty text, which showProfile() and buildPills() take as
    // "show none". The helper is asked only when there is something to work from, so unknown is
    // not turned into a status.
    const auto status = m_in.profile.find("status");
    if (status == m_in.profile.end() || status->is_null())
        return {};
    return display::getActualUserStatus(m_in.profile, m_session->app().clock().now());
}

// Redraws everything that depends on m_in.profile and can be called any number of times. It runs
// once from the constructor, again for bots, and after the answers that load() applies.
void ProfileCard::showProfile()
{
    // Nothing to show yet: the loader stands in for the whole card.
    const bool waiting = m_loading && m_in.profile.empty();
    m_loader->setVisible(waiting);
    // The name's parent is the whole identity block, with handle, pills and roles. The action area
    // is not in this list because rebuildActions() decides on its visibility.
    for (QWidget *part : {static_cast<QWidget *>(m_band), m_name->parentWidget(), static_cast<QWidget *>(m_scroll)})
        part->setVisible(!waiting);
    // Empty when the session is gone or no user id is known; the code below treats that as
    // nobody's card being one's own.
    const QString me = m_session ? m_session->app().tokens().currentUserId().value_or(QString()) : QString();
    UserAvatarSpec spec;
    spec.name = shownName();
    spec.userId = m_in.userId;
    spec.radius = kAvatarRadius;
    if (const QString url = profileText("avatar_url"); !url.isEmpty())
        spec.avatarUrl = url;
    spec.hatId = people::shownHat(m_in.hatId, m_in.profile);
    if (m_session)
        spec.hatTint = cosmetics::hatTintOf(m_session->cosmetics(), m_in.userId, me);
    if (const QString status = statusNow(); !status.isEmpty())
        spec.status = status;
    spec.fitCosmetics = true;
    m_avatar->setSpec(spec);
    m_band->setAccents(parseAccentColor(optionalText(m_in.profile, "accent_color")),
                       parseAccentColor(optionalText(m_in.profile, "accent_secondary")));
    m_name->setText(shownName());
    const auto guest = m_in.profile.find("is_guest");
    // Only a real JSON true shows the badge. An absent field, a null or a text such as "true"
    // hides it.
    m_guest->setVisible(guest != m_in.profile.end() && guest->is_boolean() && guest->get<bool>());
    if (m_in.isBot) {
        m_handle->hide();
        m_tag->hide();
    } else {
        m_handle->setText(people::profileHandle(m_in.profile));
        // The tag label is restyled on each redraw because text, font and colour all come from the
        // span. Without a tag it is hidden and keeps its old text.
        const std::optional<TagSpan> tag = UserTag::spanFor(optionalText(m_in.profile, "tag"), 14);
        m_tag->setVisible(tag.has_value());
        if (tag) {
            m_tag->setText(tag->text);
            m_tag->setFont(tag->font);
            QPalette palette = m_tag->palette();
            palette.setColor(QPalette::WindowText, tag->color);
            m_tag->setPalette(palette);
        }
    }
    const std::optional<ClanTag> clan =
        m_session ? cosmetics::clanForMember(m_session->cosmetics(), m_in.userId, m_in.profile, m_in.isBot)
                  : std::nullopt;
    m_clan->setClan(clan);
    m_clan->setVisible(clan.has_value());
    const QString bio = m_in.isBot ? QString() : profileText("bio").trimmed();
    m_bio->setText(bio);
    m_bioPanel->setVisible(!bio.isEmpty());
    buildPills();
    buildFacts();
}

void ProfileCard::buildPills()
{
    // Removes the pills and also the stretches, whose items have no widget; deleting the null
    // pointer then does nothing. Pills have no click handler here, so they can be deleted at once,
    // unlike the rows in buildFacts().
    while (QLayoutItem *item = m_pillRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // This stretch and the one after the pills share the free width, which centres whatever stands
    // between them.
    m_pillRow->addStretch(1);
    bool any = false;
    if (const QString status = m_in.isBot ? QString() : statusNow(); !status.isEmpty()) {
        const people::StatusPill shown = people::statusPill(status);
        auto *pill = new ProfilePill(i18n::tr(shown.labelKey), toneColor(shown.tone), 0.16, {}, m_pills);
        pill->setObjectName(QStringLiteral("profile_status_pill"));
        m_pillRow->addWidget(pill);
        any = true;
    }
    if (people::showsBirthdayPill(m_in.profile)) {
        auto *pill = new ProfilePill(i18n::tr(QStringLiteral("pet_birthday_today")), AppColors::primary(), 0.22,
                                     profile_glyphs::cake, m_pills);
        pill->setObjectName(QStringLiteral("profile_birthday_pill"));
        m_pillRow->addWidget(pill);
        any = true;
    }
    m_pillRow->addStretch(1);
    // With no pill the row is hidden altogether, so its top margin leaves no gap above the roles.
    m_pills->setVisible(any);
}

// Makes the fact rows anew in a fixed order. It runs on a redraw of the profile and also on each
// notice of the friend store, because the join button depends on the friendship.
void ProfileCard::buildFacts()
{
    // A row may hold the join button, and a rebuild may come while its click is being handled.
    // deleteLater() keeps it alive until control is back in the event loop; hide() takes it out of
    // sight now.
    while (QLayoutItem *item = m_factColumn->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (!m_session)
        return;
    const QString me = m_session->app().tokens().currentUserId().value_or(QString());
    // The test for an empty id keeps a viewer without an id from being taken for the owner of a
    // card whose user id is empty too.
    const bool isMe = !me.isEmpty() && me == m_in.userId;
    const QDateTime now = m_session->app().clock().now();
    const QString locale = i18n::getDateLocale();
    int rows = 0;
    // Names the row for row() and rowKeys(), adds it and returns it so that the caller can go on
    // filling it. A divider goes before each row but the first: `rows` is read before it is
    // raised, so three rows get two lines.
    const auto add = [this, &rows](const QString &key, ProfileInfoRow *row) {
        row->setObjectName(QStringLiteral("profile_row_") + key);
        if (rows++ > 0) {
            auto *line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("QFrame{background:%1;border:none;margin-left:16px;}")
                                    .arg(AppColors::dividerLight().name(QColor::HexArgb)));
            m_factColumn->addWidget(line);
        }
        m_factColumn->addWidget(row);
        return row;
    };
    if (const std::optional<ProfileBirthday> birthday = people::publicBirthday(m_in.profile))
        add(QStringLiteral("birthday"),
            new ProfileInfoRow(profile_glyphs::cake, i18n::tr(QStringLiteral("pet_birthday_title")),
                               people::birthdayLabel(*birthday, locale)));
    // Trimming serves only to skip a blank message; the text is shown with its spaces as the user
    // wrote it.
    if (const QString message = profileText("status_message"); !message.trimmed().isEmpty())
        add(QStringLiteral("status_message"),
            new ProfileInfoRow(profile_glyphs::chat, i18n::tr(QStringLiteral("status_message_label")), message));
    const std::optional<display::ActivitySummary> activity = display::getActiveActivity(m_in.profile, now);
    if (activity) {
        ProfileInfoRow *row =
            add(QStringLiteral("activity"),
                new ProfileInfoRow(profile_glyphs::game, i18n::tr(QStringLiteral("activity")),
                                   i18n::tr(QStringLiteral("activity_playing")) + QLatin1Char(' ') + activity->name,
                                   QColor(0xFF43B581)));
        for (const QString &line : people::activityDetailLines(m_in.profile))
            row->addLine(line);
        // The friendship is read at build time, so the answer is only as fresh as the last
        // rebuild. That is why the store's listener calls this method and not just
        // rebuildActions().
        const bool isFriend = m_session->friends().stateOf(m_in.userId) == FriendState::friends;
        if (const std::optional<QString> joinId = people::activityJoinId(m_in.profile, true, isMe, isFriend)) {
            auto *button = new GlyphButton(i18n::tr(QStringLiteral("activity_join")), profile_glyphs::game, 18,
                                           ButtonVariant::outlined);
            button->setObjectName(QStringLiteral("profile-join"));
            // The next rebuild may delete this button while the join is still waiting for its
            // answer. The QPointer turns null then, and the id is copied so that the handler does
            // not depend on the profile map.
            QPointer<QAbstractButton> guarded(button);
            connect(button, &QAbstractButton::clicked, this,
                    [this, id = *joinId, guarded] { async::detach(this, join(id, guarded), "joining a game"); });
            row->setTrailing(button);
        }
    }
    if (const std::optional<display::ActivitySummary> music = display::getActiveMusic(m_in.profile, now))
        add(QStringLiteral("music"),
            new ProfileInfoRow(profile_glyphs::music, i18n::tr(QStringLiteral("spotify_section")),
                               i18n::tr(QStringLiteral("activity_listening")) + QLatin1Char(' ') + music->name,
                               QColor(0xFF1DB954)));
    // A person gets this row in every case: if no date can be made from the profile, the word for
    // "recently" stands in.
    if (!m_in.isBot)
        add(QStringLiteral("member_since"),
            new ProfileInfoRow(
                profile_glyphs::calendar, i18n::tr(QStringLiteral("member_since")),
                people::memberSince(m_in.profile, locale).value_or(i18n::tr(QStringLiteral("recently")))));
    // The lambda holds a plain pointer to the session's cosmetics, so this scope must not be kept
    // beyond the session. Here it is used for the hat and the weapon within this call.
    const rewards::ReasonScope scope{
        m_session->app().offgridMode(),
        [worn = &m_session->cosmetics()](const QString &id) { return worn->isForgeItem(id); }};
    // Uses the same shownHat() result as the avatar in showProfile(), so the row tells of the hat
    // that is drawn above it.
    if (const auto hat = people::wornHatFacts(m_in.profile, people::shownHat(m_in.hatId, m_in.profile), isMe, scope))
        add(QStringLiteral("hat"), wornHatRow(*hat));
    if (const auto weapon =
            people::wornWeaponFacts(m_in.profile, m_session->cosmetics().weaponOf(m_in.userId), isMe, scope))
        add(QStringLiteral("weapon"), wornWeaponRow(*weapon, m_session->cosmetics().kingsSwordVariant()));
    // Shows the server's name and falls back to the bare tag when that name is empty.
    if (const std::optional<ClanTag> clan =
            cosmetics::clanForMember(m_session->cosmetics(), m_in.userId, m_in.profile, m_in.isBot))
        add(QStringLiteral("clan"), new ProfileInfoRow(profile_glyphs::shield, i18n::tr(QStringLiteral("clan_label")),
                                                       clan->serverName.isEmpty() ? clan->tag : clan->serverName));
    // Hides the empty panel. This can happen only for a bot, since a person has at least the
    // "member since" row.
    m_facts->setVisible(rows > 0);
    // The dialog grows with its facts up to its cap; beyond that the facts scroll.
    m_scroll->setMinimumHeight(std::min(m_scroll->widget()->sizeHint().height(), kScrollMinCap));
}

// The disabled button is the mark of a join under way: a second call with it returns at the first
// test. The card and the button are tested apart after the wait, because a rebuild can remove the
// button while the card stays.
QCoro::Task<> ProfileCard::join(QString joinId, QPointer<QAbstractButton> button)
{
    if (!m_session || !button || !button->isEnabled())
        co_return;
    QPointer<ProfileCard> self(this);
    button->setEnabled(false);
    auto joining = JoinLauncher::join(m_session->api().coreApi, joinId);
    const JoinOutcome outcome = co_await std::move(joining);
    if (!self)
        co_return;
    if (button)
        button->setEnabled(true);
    // A launched game is its own answer, so no note is shown; each of the other outcomes has its
    // own text.
    switch (outcome) {
    case JoinOutcome::launched:
        break;
    case JoinOutcome::denied:
        note(i18n::tr(QStringLiteral("activity_join_denied")));
        break;
    case JoinOutcome::gone:
        note(i18n::tr(QStringLiteral("activity_join_unavailable")));
        break;
    case JoinOutcome::cannotOpen:
        note(i18n::tr(QStringLiteral("activity_join_no_client")));
        break;
    }
}

// Each tick starts one load and sets the next timer, so the refresh goes on until the destructor
// cancels it. The next tick does not wait for the answer, so loads may overlap; the numbering in
// load() deals with that.
void ProfileCard::scheduleRefresh()
{
    if (!m_session)
        return;
    QPointer<ProfileCard> self(this);
    m_refresh = m_session->app().timers().start(this, kProfileRefresh, [self] {
        if (!self)
            return;
        async::detach(self.data(), self->load(), "refreshing a profile");
        self->scheduleRefresh();
    });
}

// Asks for the profile and redraws the card with it. The constructor calls it once and the timer
// afterwards.
QCoro::Task<> ProfileCard::load()
{
    QPointer<ProfileCard> self(this);
    // There is nothing to ask for, but the loading state must still end, or the loader would stay.
    if (!m_session || m_in.userId.isEmpty()) {
        m_loading = false;
        showProfile();
        co_return;
    }
    // Numbers the requests. Suppose 1 and 2 are out and 2 answers first: m_newestShown becomes 2,
    // and when 1 arrives, 1 < 2 holds, so it is counted in m_answersDropped and ignored.
    const int number = ++m_loadsSent;
    // The server the card was opened on.
    const CommunityTarget server = home::openCommunity(m_session->api());
    // The server was read before this wait, so opening another community meanwhile does not change
    // which overlay is laid over the answer.
    auto call = m_session->profiles().getProfile(m_in.userId);
    const std::optional<User> user = co_await std::move(call);
    if (!self || !m_session)
        co_return;
    // Kept because the two kinds of failure differ: a failed first load has to take the loader
    // away and draw what there is, while a failed refresh leaves the card as it stands.
    const bool wasLoading = m_loading;
    m_loading = false;
    if (!user) {
        if (wasLoading)
            showProfile();
        co_return;
    }
    // A slow earlier load never replaces what a later one showed.
    if (number < m_newestShown) {
        ++m_answersDropped;
        co_return;
    }
    m_newestShown = number;
    // Inside a community the member's nickname and server avatar are laid over the profile.
    m_in.profile = m_in.inCommunity ? buildChannelProfileMap(*user, overlayOn(m_session->caches(), server, m_in.userId),
                                                             server, m_session->cosmetics())
                                    : user->toJson();
    showProfile();
    // The buttons are worked out again as well, as one of them depends on the time: the step to
    // end one's own timeout is tested against the clock.
    rebuildActions();
}

QAbstractButton *ProfileCard::action(const QString &key) const
{
    return m_actions->findChild<QAbstractButton *>(QStringLiteral("profile-action-") + key);
}

// Counts buttons only. The spinner tile shown while friends load is a plain widget and so has no
// key. "profile-action-kick" gives "kick".
QStringList ProfileCard::actionKeys() const
{
    QStringList keys;
    for (QAbstractButton *b : m_actions->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly))
        keys << b->objectName().mid(int(QStringLiteral("profile-action-").size()));
    return keys;
}

void ProfileCard::rebuildActions()
{
    // The store may tell of a change while one of these buttons is still sending its click: they
    // leave the card now and are deleted once that is over.
    for (QWidget *old : m_actions->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Taking the parent away at once, and not just hiding, makes action() and actionKeys() see
        // the new buttons alone. deleteLater() then does the deleting, as nobody else owns them
        // now.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    // Deletes the row layouts only; a layout does not own its widgets, and those were dealt with
    // above.
    while (QLayoutItem *row = m_actionRows->takeAt(0))
        delete row;
    if (!m_session)
        return;
    QList<QWidget *> steps;
    // The steps stand centred, kActionsPerRow to a row.
    const auto place = [this, &steps] {
        // `row` is set before its first use, because i = 0 opens a row. Seven steps give a row of
        // five and one of two: rows open at i = 0 and 5, and the closing stretch that centres them
        // is added at i = 4 and 6.
        QHBoxLayout *row = nullptr;
        for (int i = 0; i < steps.size(); ++i) {
            if (i % kActionsPerRow == 0) {
                row = new QHBoxLayout;
                row->setSpacing(kActionGap);
                row->addStretch(1);
                m_actionRows->addLayout(row);
            }
            row->addWidget(steps.at(i), 0, Qt::AlignTop);
            if (i % kActionsPerRow == kActionsPerRow - 1 || i == steps.size() - 1)
                row->addStretch(1);
        }
        m_actions->setVisible(!steps.isEmpty());
    };
    SessionContext &session = *m_session;
    const QString me = session.app().tokens().currentUserId().value_or(QString());
    const bool mine = !me.isEmpty() && m_in.userId == me;
    // Steps that act on another account need a viewer who is neither this user nor a guest. Note
    // that `other` is not simply the opposite of `mine`: for a guest both are false on someone
    // else's card.
    const bool other = !mine && !session.app().tokens().isGuest();
    FriendStore &friends = session.friends();
    // A snapshot for this rebuild. When the friendship changes, the store's notice calls this
    // method again instead of any button being altered in place.
    const FriendState relation = friends.stateOf(m_in.userId);
    QPointer<ProfileCard> self(this);
    using Tone = ProfileAction::Tone;
    // Captures by reference, so it may be called during this rebuild only; just `run` lives on,
    // moved into the connection. The button joins `steps` and reaches the layout when place() is
    // called.
    const auto add = [&](const QString &key, Glyph icon, Tone tone, std::function<void()> run) {
        auto *button = new ProfileAction(i18n::tr(key), icon, tone, m_actions);
        button->setObjectName(QStringLiteral("profile-action-") + key);
        connect(button, &QAbstractButton::clicked, this, std::move(run));
        steps << button;
    };
    // A bot or a card without a user id gets none of the friend, report or moderation steps.
    // Managing the bot depends on what the caller passed in canManageBots.
    if (m_in.isBot || m_in.userId.isEmpty()) {
        if (m_in.isBot && m_in.canManageBots && m_bot) {
            add(QStringLiteral("bot_permissions_edit"), kTune, Tone::plain,
                [this] { async::detach(this, botAction(false), "a bot's permissions from its card"); });
            add(QStringLiteral("bot_remove_from_server"), kDelete, Tone::danger,
                [this] { async::detach(this, botAction(true), "removing a bot from its card"); });
        }
        place();
        return;
    }
    // What each step changes reaches the card through the store's notice; a refusal is told.
    const auto step = [self](QCoro::Task<bool> task, bool closeOnSuccess, QString doneKey, QString failKey) {
        // The request is already running when it is passed in, since a QCoro task starts when
        // called; this coroutine only waits for it. Card, task and keys are parameters, so they
        // live in its frame after step() has returned.
        async::detach(
            self.data(),
            [](QPointer<ProfileCard> card, QCoro::Task<bool> t, bool close, QString done,
               QString fail) -> QCoro::Task<> {
                // The request goes on even if the card is closed; its result is then dropped.
                // Otherwise a failure is told with `fail`, a success with `done` unless that key
                // is empty.
                const bool ok = co_await std::move(t);
                if (!card)
                    co_return;
                if (!ok)
                    card->note(i18n::tr(fail));
                else if (!done.isEmpty())
                    card->note(i18n::tr(done));
                // Comes after the note, because note() needs the card and its window, and closing
                // may take both away. A failure leaves the card open so that the user can try
                // again.
                if (ok && close)
                    Q_EMIT card->closeRequested();
            }(self, std::move(task), closeOnSuccess, std::move(doneKey), std::move(failKey)),
            "a profile card's friend step");
    };
    // The handlers below outlive this call, so they take a copy of the id.
    const QString id = m_in.userId;
    if (other && !friends.loaded()) {
        // The friendship step waits for the first friend list.
        auto *pending = new QWidget(m_actions);
        pending->setObjectName(QStringLiteral("profile-friend-pending"));
        // Takes up exactly the room of a real button, so the row does not shift when the friend
        // step replaces it.
        pending->setFixedSize(ProfileAction::kTileWidth, ProfileAction::tileHeight());
        auto *spinner = new CustomLoader(kFriendSpinner, std::nullopt, pending);
        // Centred across the tile but, in height, within ProfileAction::kShell rather than the
        // whole tile.
        spinner->move((pending->width() - spinner->width()) / 2, (ProfileAction::kShell - spinner->height()) / 2);
        steps << pending;
    }
    if (other && friends.loaded()) {
        // Exactly one friend step is offered for each relation, so contrary steps such as adding
        // and removing do not stand side by side.
        switch (relation) {
        case FriendState::none:
            add(QStringLiteral("add_friend"), kPersonAdd, Tone::primaryFill, [this] { addFriend(); });
            break;
        case FriendState::pendingOut:
            add(QStringLiteral("cancel_request"), kUndo, Tone::plain, [this, step, id] {
                // The request is looked up at the click and not when the button is built, because
                // it may have been answered or withdrawn by then. In that case nothing is sent.
                if (const auto request = m_session ? m_session->friends().outgoingTo(id) : std::nullopt)
                    step(m_session->friends().cancel(request->id()), false, {}, QStringLiteral("action_failed"));
            });
            break;
        case FriendState::pendingIn:
            add(QStringLiteral("accept"), kCheck, Tone::successFill, [this, step, id] {
                // Looked up at the click for the same reason as an outgoing request.
                if (const auto request = m_session ? m_session->friends().incomingFrom(id) : std::nullopt)
                    step(m_session->friends().accept(request->id()), false, {}, QStringLiteral("action_failed"));
            });
            break;
        case FriendState::friends:
            add(QStringLiteral("remove_friend"), kPersonRemove, Tone::danger, [this, step, id] {
                // The session is tested only in the inner function, after the user has confirmed,
                // as it may end while the question is open. A success closes the card.
                confirmThen(QStringLiteral("remove_friend"), QStringLiteral("remove_friend_confirm"), [this, step, id] {
                    if (m_session)
                        step(m_session->friends().remove(id), true, {}, QStringLiteral("action_failed"));
                });
            });
            break;
        case FriendState::blocked:
            add(QStringLiteral("unblock"), kLockOpen, Tone::plain, [this, step, id] {
                if (m_session)
                    step(m_session->friends().unblock(id), false, {}, QStringLiteral("unblock_failed"));
            });
            break;
        }
    }
    // For a blocked user the switch above offers "unblock" in its place.
    if (!mine && relation != FriendState::blocked)
        add(QStringLiteral("block_user"), kBlock, Tone::plain, [this, step, id] {
            confirmThen(QStringLiteral("block_user"), QStringLiteral("block_user_confirm"), [this, step, id] {
                if (m_session)
                    step(m_session->friends().block(id), true, QStringLiteral("user_blocked"),
                         QStringLiteral("action_failed"));
            });
        });
    // Comparing safety numbers needs encryption on and this device's identity unlocked.
    if (other && caps::e2ee(session.app().mode()) && session.e2ee().service().identity())
        add(QStringLiteral("e2ee_verify_open"), kVerified, Tone::plain,
            [this] { async::detach(this, showSafetyNumber(), "a safety number from a card"); });
    if (other && m_session && !m_session->app().offgridMode())
        add(QStringLiteral("report_user"), kFlag, Tone::danger, [this] { report(); });
    // Moderation in the server the card was opened in: the one ladder rule of the member pane.
    if (m_in.community && !m_in.userId.isEmpty()) {
        const ProfileCommunity &c = *m_in.community;
        // The ladder is built from the member list and the viewer's id, and it decides below
        // whether the viewer may act on this member.
        const permissions::ModerationLadder ladder = permissions::ModerationLadder::of(c.members, me);
        const Member *target = nullptr;
        // `target` points into the card's own member list and must not be captured by a handler,
        // as the list can change. It stays null if the user is not in it, and then no moderation
        // step is offered.
        for (const Member &m : c.members)
            if (m.userId() == m_in.userId)
                target = &m;
        // Either right is enough: with just kManageMembers set, the masked value is not zero.
        const bool manages = (c.permissions & (permissions::kAdministrator | permissions::kManageMembers)) != 0;
        if (!mine && target && manages && ladder.canActOn(*target)) {
            add(QStringLiteral("kick"), kLeave, Tone::danger,
                [this] { async::detach(this, kick(), "kicking from a card"); });
            add(QStringLiteral("ban_from_server"), kGavel, Tone::danger,
                [this] { async::detach(this, ban(), "banning from a card"); });
        }
        // Only for an owner looking at their own card. The timeout is compared with the current
        // time, so the step disappears with the first rebuild after the timeout has run out.
        const bool ownerOnSelf = mine && target && target->isOwner();
        if (target &&
            permissions::ownerSelfLifts(ownerOnSelf, target->timeout(), session.app().clock().nowMs()).timeout)
            add(QStringLiteral("owner_end_own_timeout"), kTimerOff, Tone::plain,
                [this] { async::detach(this, endOwnTimeout(), "ending the own timeout from a card"); });
    }
    // Staff act on the account from their own sheet (the flag is the session's, asked once).
    if (other && !session.app().offgridMode() && session.staff().knownStaff().value_or(false))
        add(QStringLiteral("staff_actions"), kShield, Tone::danger, [this] {
            if (!m_session)
                return;
            // Read from the profile at the click, so a name that a refresh brought in is used. The
            // username stands in for an empty display name.
            const QString name =
                profileText("display_name").isEmpty() ? profileText("username") : profileText("display_name");
            async::detach(this, staff::showStaffUserSheet(this, *m_session, name, m_in.userId), "staff user sheet");
        });
    // Has to come last: a button added after this would be a child of the action area but stand in
    // no row.
    place();
}

// Shows the text on the window that holds the card for kNoteTime, four seconds. If that window
// yields no messenger, the text is dropped.
void ProfileCard::note(const QString &text)
{
    if (ToastMessenger *messenger = ToastMessenger::install(window()))
        messenger->show(Toast{text, kNoteTime});
}

// Opens the card and returns it without waiting for it to close. The container owns the card, so a
// caller who keeps the pointer should hold it in a QPointer: the dialog deletes itself, and the
// card with it, when closed.
ProfileCard *showUserProfile(QWidget *context, SessionContext &session, ProfileCardInputs inputs)
{
    // Without a context there is no window to measure, and the card opens as a dialog of full
    // width.
    QWidget *window = context ? context->window() : nullptr;
    if (window && window->width() < kNarrowProfileWidth) {
        // Set before the card is constructed, because the constructor reads it to decide on the
        // corner button.
        inputs.asSheet = true;
        auto *sheet = new BottomSheet(context);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 8);
        auto *card = new ProfileCard(session, std::move(inputs), content);
        column->addWidget(card, 1);
        auto *close = new QPushButton(i18n::tr(QStringLiteral("close")), content);
        close->setObjectName(QStringLiteral("profile-close"));
        close->setFlat(true);
        column->addWidget(close, 0, Qt::AlignHCenter);
        QObject::connect(close, &QPushButton::clicked, sheet, [sheet] { sheet->dismiss(); });
        sheet->setContent(content);
        sheet->setBounds(BottomSheet::kMinFraction, BottomSheet::kMaxFraction, BottomSheet::kMaxFraction);
        // The card merely asks to be closed, so without this connection a chosen bot command or a
        // removed friend would leave the sheet open.
        QObject::connect(card, &ProfileCard::closeRequested, sheet, [sheet] { sheet->dismiss(); });
        sheet->open();
        return card;
    }
    inputs.asSheet = false;
    // The card belongs to the window's root, not to what opened it (a member list may be rebuilt
    // under it).
    auto *dialog = overlay::inWindow(new QDialog, context);
    dialog->setObjectName(QStringLiteral("profile-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The card's normal width, or the window's less 32 px if that is smaller, but with a floor of
    // 240 px: a 260 px window would leave 228, and 240 is used.
    const int width = window ? std::min(kProfileCardWidth, std::max(240, window->width() - 32)) : kProfileCardWidth;
    dialog->setFixedWidth(width);
    // Nine tenths of the window's height up to the fixed cap, so a window 600 px high allows at
    // most 540. Facts that do not fit scroll inside the card.
    if (window)
        dialog->setMaximumHeight(std::min(kProfileDialogMaxHeight, window->height() * 9 / 10));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *card = new ProfileCard(session, std::move(inputs), dialog);
    layout->addWidget(card);
    // Places the button again for the real width. In a dialog 380 px wide, a 44 px button goes to
    // x = 380 - 44 - 8 = 328.
    if (QAbstractButton *corner = card->cornerClose())
        corner->move(width - corner->width() - 8, 8);
    QObject::connect(card, &ProfileCard::closeRequested, dialog, &QDialog::close);
    // Taken once, from the name known at opening; a name that arrives later changes the card's
    // label but not this text.
    dialog->setAccessibleName(card->shownName());
    dialog->show();
    return card;
}

} // namespace profiles
