#include "features/profiles/profile_card.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/controls/avatar/user_avatar.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/theme/app_theme.h"
#include "core/api/api_errors.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/home/open_community.h"
#include "core/l10n/translations.h"
#include "core/models/user.h"
#include "core/services/cosmetics/hat_tints.h"
#include "core/services/friend_service.h"
#include "core/services/messaging/message_actions.h"
#include "core/services/profile_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/profiles/channel_profile_merge.h"
#include "features/bubbles/message_dialogs.h"

namespace profiles {
namespace {

constexpr qreal kAvatarRadius = 50; // px
constexpr int kActionGap = 10;      // px between the action buttons
constexpr int kGlyphSize = 22;      // px
constexpr auto kNoteTime = std::chrono::seconds(4);

inline constexpr Glyph kPersonAdd{0xe7fe};
inline constexpr Glyph kPersonRemove{0xe7ff};
inline constexpr Glyph kUndo{0xe166};
inline constexpr Glyph kCheck{0xe5ca};
inline constexpr Glyph kLockOpen{0xe898};
inline constexpr Glyph kBlock{0xe14b};
inline constexpr Glyph kFlag{0xe153};

QString text(const Json &profile, const char *key)
{
    const auto it = profile.is_object() ? profile.find(key) : profile.end();
    return it != profile.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QCoro::Task<ReportReceipt> reportUser(QPointer<SessionContext> session, QString userId, QString username,
                                      QString reason, std::optional<QString> details)
{
    if (!session)
        throw NetworkException(QStringLiteral("signed out"));
    auto call =
        session->messageActions().report(QStringLiteral("user"), userId, reason, details, Json{{"username", username}});
    co_return co_await std::move(call);
}

} // namespace

ProfileCard::ProfileCard(SessionContext &session, ProfileCardInputs inputs, QWidget *parent)
    : QWidget(parent), m_session(&session), m_in(std::move(inputs))
{
    setObjectName(QStringLiteral("profile-card"));
    if (!m_in.profile.is_object())
        m_in.profile = Json::object();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(8);
    m_avatar = new UserAvatar(session.app().ui().imagesPtr(), UserAvatarSpec{}, this, &session);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    auto *nameRow = new QHBoxLayout;
    nameRow->addStretch(1);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("profile-name"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(TextStyleSpec{22, 700}.font());
    nameRow->addWidget(m_name);
    m_clan = new QLabel(this);
    m_clan->setObjectName(QStringLiteral("profile-clan"));
    m_clan->setTextFormat(Qt::PlainText);
    m_clan->setFont(TextStyleSpec{12, 700}.font());
    nameRow->addWidget(m_clan);
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    m_handle = new QLabel(this);
    m_handle->setObjectName(QStringLiteral("profile-username"));
    m_handle->setTextFormat(Qt::PlainText);
    m_handle->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_handle);
    m_roles = new QLabel(this);
    m_roles->setObjectName(QStringLiteral("profile-roles"));
    m_roles->setTextFormat(Qt::PlainText);
    m_roles->setWordWrap(true);
    m_roles->setAlignment(Qt::AlignHCenter);
    m_roles->hide();
    column->addWidget(m_roles);
    column->addStretch(1);
    m_actions = new QWidget(this);
    m_actionRow = new QHBoxLayout(m_actions);
    m_actionRow->setContentsMargins(0, 8, 0, 0);
    m_actionRow->setSpacing(kActionGap);
    column->addWidget(m_actions);
    showProfile();
    rebuildActions();
    if (!m_in.isBot) {
        m_friendsSub = session.friends().listen(this, [this] { rebuildActions(); });
        async::detach(this, session.friends().ensureLoaded(), "loading friends for a profile card");
        async::detach(this, session.friends().ensureBlockedLoaded(), "loading blocked users for a profile card");
        async::detach(this, load(), "loading a profile");
    } else {
        m_loading = false;
    }
}

ProfileCard::~ProfileCard() = default;

QString ProfileCard::profileText(const char *key) const
{
    return text(m_in.profile, key);
}

QString ProfileCard::shownName() const
{
    if (const QString display = profileText("display_name"); !display.isEmpty())
        return display;
    if (const QString username = profileText("username"); !username.isEmpty())
        return username;
    return i18n::tr(QStringLiteral("anonymous"));
}

void ProfileCard::showProfile()
{
    const QString me = m_session ? m_session->app().tokens().currentUserId().value_or(QString()) : QString();
    UserAvatarSpec spec;
    spec.name = shownName();
    spec.userId = m_in.userId;
    spec.radius = kAvatarRadius;
    if (const QString url = profileText("avatar_url"); !url.isEmpty())
        spec.avatarUrl = url;
    spec.hatId = m_in.hatId ? m_in.hatId : cosmetics::resolveHatFromProfile(m_in.profile);
    if (m_session)
        spec.hatTint = cosmetics::hatTintOf(m_session->cosmetics(), m_in.userId, me);
    spec.fitCosmetics = true;
    m_avatar->setSpec(spec);
    m_name->setText(shownName());
    if (m_in.isBot) {
        m_handle->hide();
    } else {
        const QString username = profileText("username");
        m_handle->setText(QLatin1Char('@') + (username.isEmpty() ? QStringLiteral("unknown") : username));
    }
    const std::optional<ClanTag> clan =
        m_session ? cosmetics::clanForMember(m_session->cosmetics(), m_in.userId, m_in.profile, m_in.isBot)
                  : std::nullopt;
    m_clan->setVisible(clan.has_value());
    if (clan) {
        m_clan->setText(clan->tag);
        m_clan->setToolTip(clan->serverName);
        m_clan->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:4px;padding:1px 5px;}")
                                  .arg(AppColors::primary().name(), QStringLiteral("white")));
    }
}

void ProfileCard::setRoles(const QStringList &roles)
{
    m_roles->setText(roles.join(QStringLiteral(" · ")));
    m_roles->setVisible(!roles.isEmpty());
}

QCoro::Task<> ProfileCard::load()
{
    QPointer<ProfileCard> self(this);
    if (!m_session || m_in.userId.isEmpty()) {
        m_loading = false;
        co_return;
    }
    // The server the card was opened on.
    const CommunityTarget server = home::openCommunity(m_session->api());
    auto call = m_session->profiles().getProfile(m_in.userId);
    const std::optional<User> user = co_await std::move(call);
    if (!self || !m_session)
        co_return;
    m_loading = false;
    if (!user)
        co_return;
    // Inside a community the member's nickname and server avatar are laid over the profile.
    m_in.profile = m_in.inCommunity ? buildChannelProfileMap(*user, overlayOn(m_session->caches(), server, m_in.userId),
                                                             server, m_session->cosmetics())
                                    : user->toJson();
    showProfile();
    rebuildActions();
}

QAbstractButton *ProfileCard::action(const QString &key) const
{
    return m_actions->findChild<QAbstractButton *>(QStringLiteral("profile-action-") + key);
}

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
    for (QAbstractButton *old : m_actions->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    while (m_actionRow->count() > 0)
        delete m_actionRow->takeAt(0);
    if (!m_session)
        return;
    SessionContext &session = *m_session;
    const QString me = session.app().tokens().currentUserId().value_or(QString());
    const bool mine = !me.isEmpty() && m_in.userId == me;
    const bool other = !mine && !session.app().tokens().isGuest();
    FriendStore &friends = session.friends();
    const FriendState relation = friends.stateOf(m_in.userId);
    QPointer<ProfileCard> self(this);
    const auto add = [&](const QString &key, Glyph icon, bool danger, std::function<void()> run) {
        auto *button = new GlyphButton(QString(), icon, kGlyphSize, ButtonVariant::outlined, m_actions);
        button->setObjectName(QStringLiteral("profile-action-") + key);
        button->setToolTip(i18n::tr(key));
        button->setAccessibleName(i18n::tr(key));
        if (danger)
            button->setForegroundRole([] { return AppColors::danger(); });
        connect(button, &QAbstractButton::clicked, this, std::move(run));
        m_actionRow->addWidget(button);
    };
    m_actionRow->addStretch(1);
    if (m_in.isBot || m_in.userId.isEmpty()) {
        m_actionRow->addStretch(1);
        return;
    }
    // What each step changes reaches the card through the store's notice; a refusal is told.
    const auto step = [self](QCoro::Task<bool> task, bool closeOnSuccess, QString doneKey, QString failKey) {
        async::detach(
            self.data(),
            [](QPointer<ProfileCard> card, QCoro::Task<bool> t, bool close, QString done,
               QString fail) -> QCoro::Task<> {
                const bool ok = co_await std::move(t);
                if (!card)
                    co_return;
                if (!ok)
                    card->note(i18n::tr(fail));
                else if (!done.isEmpty())
                    card->note(i18n::tr(done));
                if (ok && close)
                    Q_EMIT card->closeRequested();
            }(self, std::move(task), closeOnSuccess, std::move(doneKey), std::move(failKey)),
            "a profile card's friend step");
    };
    const QString id = m_in.userId;
    if (other && friends.loaded()) {
        switch (relation) {
        case FriendState::none:
            add(QStringLiteral("add_friend"), kPersonAdd, false, [this] { addFriend(); });
            break;
        case FriendState::pendingOut:
            add(QStringLiteral("cancel_request"), kUndo, false, [this, step, id] {
                if (const auto request = m_session ? m_session->friends().outgoingTo(id) : std::nullopt)
                    step(m_session->friends().cancel(request->id()), false, {}, QStringLiteral("action_failed"));
            });
            break;
        case FriendState::pendingIn:
            add(QStringLiteral("accept"), kCheck, false, [this, step, id] {
                if (const auto request = m_session ? m_session->friends().incomingFrom(id) : std::nullopt)
                    step(m_session->friends().accept(request->id()), false, {}, QStringLiteral("action_failed"));
            });
            break;
        case FriendState::friends:
            add(QStringLiteral("remove_friend"), kPersonRemove, true, [this, step, id] {
                confirmThen(QStringLiteral("remove_friend"), QStringLiteral("remove_friend_confirm"), [this, step, id] {
                    if (m_session)
                        step(m_session->friends().remove(id), true, {}, QStringLiteral("action_failed"));
                });
            });
            break;
        case FriendState::blocked:
            add(QStringLiteral("unblock"), kLockOpen, false, [this, step, id] {
                if (m_session)
                    step(m_session->friends().unblock(id), false, {}, QStringLiteral("unblock_failed"));
            });
            break;
        }
    }
    if (!mine && relation != FriendState::blocked)
        add(QStringLiteral("block_user"), kBlock, false, [this, step, id] {
            confirmThen(QStringLiteral("block_user"), QStringLiteral("block_user_confirm"), [this, step, id] {
                if (m_session)
                    step(m_session->friends().block(id), true, QStringLiteral("user_blocked"),
                         QStringLiteral("action_failed"));
            });
        });
    if (other && m_session && !m_session->app().offgridMode())
        add(QStringLiteral("report_user"), kFlag, true, [this] { report(); });
    m_actionRow->addStretch(1);
}

void ProfileCard::addFriend()
{
    const QString username = profileText("username");
    if (username.isEmpty() || !m_session)
        return;
    QPointer<ProfileCard> self(this);
    async::detach(
        this,
        [](QPointer<ProfileCard> card, QPointer<SessionContext> session, QString name, QString id) -> QCoro::Task<> {
            auto call = session->friends().sendRequest(name, id);
            const std::optional<ApiException> error = co_await std::move(call);
            if (!card)
                co_return;
            if (!error) {
                card->note(i18n::tr(QStringLiteral("invite_sent")));
                Q_EMIT card->closeRequested();
            } else {
                card->note(i18n::tr(QStringLiteral("error_prefix")) + QStringLiteral(": ") + error->error);
            }
        }(self, m_session, username, m_in.userId),
        "sending a friend request");
}

void ProfileCard::confirmThen(const QString &titleKey, const QString &questionKey, std::function<void()> then)
{
    const QString name = profileText("display_name").isEmpty() ? profileText("username") : profileText("display_name");
    auto *box = new QMessageBox(QMessageBox::Question, i18n::tr(titleKey),
                                i18n::tr(questionKey) + QLatin1Char(' ') + name + QLatin1Char('?'),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("profile-confirm"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->addButton(i18n::tr(QStringLiteral("cancel")), QMessageBox::RejectRole);
    QPushButton *yes = box->addButton(i18n::tr(titleKey), QMessageBox::AcceptRole);
    connect(yes, &QPushButton::clicked, this, std::move(then));
    box->open();
}

void ProfileCard::report()
{
    auto *dialog = new bubbles::ReportDialog(
        [session = m_session, id = m_in.userId, username = profileText("username")](QString reason,
                                                                                    std::optional<QString> details) {
            return reportUser(session, id, username, std::move(reason), std::move(details));
        },
        overlay::hostFor(this));
    dialog->setModal(true);
    dialog->show();
}

void ProfileCard::note(const QString &text)
{
    if (ToastMessenger *messenger = ToastMessenger::install(window()))
        messenger->show(Toast{text, kNoteTime});
}

ProfileCard *showUserProfile(QWidget *context, SessionContext &session, ProfileCardInputs inputs)
{
    QWidget *window = context ? context->window() : nullptr;
    if (window && window->width() < kNarrowProfileWidth) {
        auto *sheet = new BottomSheet(context);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 8);
        auto *card = new ProfileCard(session, std::move(inputs), content);
        column->addWidget(card);
        auto *close = new QPushButton(i18n::tr(QStringLiteral("close")), content);
        close->setObjectName(QStringLiteral("profile-close"));
        close->setFlat(true);
        column->addWidget(close, 0, Qt::AlignHCenter);
        QObject::connect(close, &QPushButton::clicked, sheet, [sheet] { sheet->dismiss(); });
        sheet->setContent(content);
        QObject::connect(card, &ProfileCard::closeRequested, sheet, [sheet] { sheet->dismiss(); });
        sheet->open();
        return card;
    }
    auto *dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("profile-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(window ? std::min(kProfileCardWidth, std::max(240, window->width() - 32))
                                 : kProfileCardWidth);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *card = new ProfileCard(session, std::move(inputs), dialog);
    layout->addWidget(card);
    auto *close = new QPushButton(i18n::tr(QStringLiteral("close")), dialog);
    close->setObjectName(QStringLiteral("profile-close"));
    close->setFlat(true);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    QObject::connect(card, &ProfileCard::closeRequested, dialog, &QDialog::close);
    dialog->setWindowTitle(card->shownName());
    dialog->show();
    return card;
}

} // namespace profiles
