/*
 * Hosts the emoji manager in two screens by filling an EmojiManagerConfig with load, upload and
 * delete steps that run against the session's emoji service. The server screen works on the server
 * it was given, and adds policy switches when the user may edit the policy. Each finished listing
 * leads to refreshMeta, which passes the emoji limit and the managing right from the service to
 * the manager. Policy switches change the screen and the service's cached flags first, then roll
 * both back if the request is refused. Work that outlives a wait checks a QPointer before it
 * touches the screen again.
 */
#include "features/emoji/emoji_screens.h"

#include <QPointer>
#include <QVBoxLayout>

#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/base/session_ended.h"
#include "core/home/open_community.h"
#include "core/l10n/translations.h"
#include "core/services/community/server_service.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "core/services/messaging/read_state_service.h"
#include "features/emoji/emoji_manager.h"

namespace {

// The server selected now: the screen names none of its own.
CommunityTarget selectedServer(SessionContext &session)
{
    return CommunityTarget::atUrl(home::openCommunityUrl(session.api()));
}
bool flagOr(const Json &settings, const char *key)
{
    // Only an explicit boolean false turns the flag off: a missing key, a null or a value of
    // another type such as the string "false" all read as true.
    const auto it = settings.find(key);
    return it == settings.end() || !it->is_boolean() || it->get<bool>();
}

// The manager's steps on one collection of the service, each holding the service by QPointer: once
// the session has ended a step still asked for fails instead of touching a freed service.
using Service = QPointer<CustomEmojiService>;
EmojiManagerConfig::Upload
uploadTo(Service service, QCoro::Task<CustomEmoji> (CustomEmojiService::*upload)(QString, QByteArray, QString, QString))
{
    // The check for a live service runs on each call, not when the step is built, because the
    // manager may keep the step long after the session is gone.
    return [service, upload](QString name, QByteArray bytes, QString fileName, QString mimeType) {
        if (!service)
            return sessionEndedTask<CustomEmoji>();
        // QPointer has no ->* operator, so the service is dereferenced first and the member
        // pointer applied to the reference.
        return ((*service).*upload)(std::move(name), std::move(bytes), std::move(fileName), std::move(mimeType));
    };
}
EmojiManagerConfig::Delete deleteFrom(Service service, QCoro::Task<> (CustomEmojiService::*remove)(QString))
{
    return [service, remove](QString id) {
        if (!service)
            return sessionEndedTask();
        return ((*service).*remove)(std::move(id));
    };
}
} // namespace

ServerEmojisScreen::ServerEmojisScreen(SessionContext &session, CommunityTarget server, bool canEditPolicy,
                                       QWidget *parent)
    : QWidget(parent), m_session(&session), m_server(std::move(server)), m_canEditPolicy(canEditPolicy)
{
    setObjectName(QStringLiteral("server_emojis"));
    const Service emojis(&session.customEmojis());
    QPointer<ServerEmojisScreen> self(this);
    const CommunityTarget target = m_server;
    EmojiManagerConfig config;
    config.loadEmojis = [emojis, self, target]() -> QCoro::Task<QList<CustomEmoji>> {
        if (!emojis)
            return sessionEndedTask<QList<CustomEmoji>>();
        // The coroutine lambda captures nothing and takes its state as parameters: parameters are
        // copied into the coroutine frame, while captures would die with the closure object if
        // that went away during the wait.
        return [](Service service, QPointer<ServerEmojisScreen> screen,
                  CommunityTarget server) -> QCoro::Task<QList<CustomEmoji>> {
            auto listing = service->listServer(std::move(server));
            QList<CustomEmoji> list = co_await std::move(listing);
            // The screen may be closed while the listing is under way; the list is still returned,
            // and only the update of the limit and the managing right is skipped.
            if (screen)
                screen->refreshMeta();
            co_return list;
        }(emojis, self, target);
    };
    config.uploadEmoji = [emojis, target](QString name, QByteArray bytes, QString fileName, QString mimeType) {
        if (!emojis)
            return sessionEndedTask<CustomEmoji>();
        return emojis->uploadServer(target, std::move(name), std::move(bytes), std::move(fileName),
                                    std::move(mimeType));
    };
    config.deleteEmoji = [emojis, target](QString id) {
        return emojis ? emojis->deleteServer(target, std::move(id)) : sessionEndedTask();
    };
    // Limit and managing right are provisional here; refreshMeta replaces both after the first
    // listing.
    config.emojiLimit = 0;
    config.titleKey = QStringLiteral("emoji_server_subtitle");
    config.canManage = m_canEditPolicy;
    config.followSocket = true;
    // Without the right to edit the policy no switches are built, so m_personal and m_external
    // stay null and the policy is not loaded either.
    config.policyHeader = m_canEditPolicy ? buildToggles() : nullptr;
    m_manager = new EmojiManager(session, std::move(config), this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_manager);
    if (m_canEditPolicy)
        async::detach(this, loadPolicy(), "loading the emoji policy");
}

QWidget *ServerEmojisScreen::buildToggles()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new SettingsSectionTitle(i18n::tr("emoji_server_policy")));
    // Both rows start from the member defaults, which are true, and show the real policy once
    // loadPolicy has its answer.
    m_personal = new SettingsToggleRow(i18n::tr("allow_personal_emojis"), i18n::tr("allow_personal_emojis_desc"),
                                       m_allowPersonal, [this](bool v) {
                                           async::detach(this, setPolicy(true, v), "switching the emoji policy");
                                       });
    m_personal->setObjectName(QStringLiteral("allow_personal_emojis"));
    m_external = new SettingsToggleRow(i18n::tr("allow_external_emojis"), i18n::tr("allow_external_emojis_desc"),
                                       m_allowExternal, [this](bool v) {
                                           async::detach(this, setPolicy(false, v), "switching the emoji policy");
                                       });
    m_external->setObjectName(QStringLiteral("allow_external_emojis"));
    column->addWidget(new SettingsGroup({m_personal, m_external}));
    return box;
}

QCoro::Task<> ServerEmojisScreen::loadPolicy()
{
    QPointer<ServerEmojisScreen> self(this);
    if (!m_session)
        co_return;
    auto reading = m_session->servers().getServerSettings(selectedServer(*m_session));
    // When no settings come back the switches keep their current values. The self check must come
    // first, since the members are gone if the screen was destroyed during the wait.
    const std::optional<Json> settings = co_await std::move(reading);
    if (!self || !settings)
        co_return;
    m_allowPersonal = flagOr(*settings, "allow_personal_emojis");
    m_allowExternal = flagOr(*settings, "allow_external_emojis");
    if (m_personal)
        m_personal->setValue(m_allowPersonal);
    if (m_external)
        m_external->setValue(m_allowExternal);
}

// The switch and the cached flag take the new value at once, so the pickers follow; a refused
// request puts both back (unless the switch was flipped again meanwhile) and says so.
QCoro::Task<> ServerEmojisScreen::setPolicy(bool personal, bool value)
{
    QPointer<ServerEmojisScreen> self(this);
    if (!m_session)
        co_return;
    SessionContext *session = m_session.data();
    CustomEmojiService &emojis = session->customEmojis();
    QPointer<CustomEmojiService> service(&emojis);
    // The screen's value and the service's cached flag can differ, so each is remembered for its
    // own rollback. With the switch on and the cached flag false, switching off shows false for
    // both; a refusal then restores true on the switch and false in the cache.
    const bool before = personal ? m_allowPersonal : m_allowExternal;
    const bool cachedBefore = personal ? emojis.serverAllowsPersonal() : emojis.serverAllowsExternal();
    SettingsToggleRow *row = personal ? m_personal : m_external;
    // Sets the member, the row and the cached flag together, for the new value as well as for the
    // rollback. If the service is gone, the screen's part is still updated.
    const auto show = [this, personal, row, service](bool shown, bool cached) {
        (personal ? m_allowPersonal : m_allowExternal) = shown;
        row->setValue(shown);
        if (!service)
            return;
        if (personal)
            service->setServerAllowsPersonal(cached);
        else
            service->setServerAllowsExternal(cached);
    };
    // Only the field of the flipped switch is set in the patch; the other one is left untouched.
    ServerSettingsPatch patch;
    (personal ? patch.allowPersonalEmojis : patch.allowExternalEmojis) = value;
    // The ledger is keyed by the switch, so a change of one is tracked apart from a change of the
    // other. An answer of false counts as a refusal.
    auto changing = optimistic::change<bool>(
        this, m_policyChanges, personal,
        {
            .apply = [show, value] { show(value, value); },
            .send = [session, patch] { return session->servers().updateServerSettings(selectedServer(*session), patch); },
            .refused = [](const bool &ok) { return !ok; },
            .rollBack = [show, before, cachedBefore] { show(before, cachedBefore); },
        });
    const auto settled = co_await std::move(changing);
    if (!self)
        co_return;
    const bool ok = settled.result;
    if (!ok) {
        const QString key = QString::fromLatin1(ReadStateService::kSwitchFailedKey);
        if (ToastMessenger *toasts = ToastMessenger::of(this))
            toasts->show(Toast{i18n::tr(key)});
    }
    Q_EMIT policySaved(ok);
}

void ServerEmojisScreen::refreshMeta()
{
    if (!m_session)
        return;
    const CustomEmojiService &emojis = m_session->customEmojis();
    // The first listing must get past this test even if its values equal the member defaults. With
    // limit 0 and no managing right they match at once, yet the manager was built with canManage
    // from m_canEditPolicy and would keep a true without m_metaArrived.
    if (m_metaArrived && emojis.serverEmojiLimit() == m_limit && emojis.serverCanManageEmojis() == m_canManage)
        return;
    m_limit = emojis.serverEmojiLimit();
    m_canManage = emojis.serverCanManageEmojis();
    m_metaArrived = true;
    m_manager->setEmojiLimit(m_limit);
    m_manager->setCanManage(m_canManage);
}

// The personal collection needs no server, so the service's methods fit the plain upload and
// delete helpers. Managing is on from the start, and no limit or policy header is set here.
PersonalEmojisScreen::PersonalEmojisScreen(SessionContext &session, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("personal_emojis"));
    const Service emojis(&session.customEmojis());
    EmojiManagerConfig config;
    config.loadEmojis = [emojis] { return emojis ? emojis->listPersonal() : sessionEndedTask<QList<CustomEmoji>>(); };
    config.uploadEmoji = uploadTo(emojis, &CustomEmojiService::uploadPersonal);
    config.deleteEmoji = deleteFrom(emojis, &CustomEmojiService::deletePersonal);
    config.titleKey = QStringLiteral("emoji_personal_subtitle");
    config.canManage = true;
    m_manager = new EmojiManager(session, std::move(config), this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_manager);
}
