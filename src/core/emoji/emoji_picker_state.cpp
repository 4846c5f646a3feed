/*
 * Loads the picker's sections step by step and keeps two lists together: every section, and what
 * the search text leaves of them. start() detaches load(), which fills the most-used section,
 * waits for the open server's policy, then for up to three requests run side by side, and at the
 * end detaches one loadOtherServer() per remaining server. Those count m_pendingServers down, and
 * the one that reaches zero ends the loading. The member coroutines test an owner guard before
 * they touch members again after a wait, since the picker may be destroyed meanwhile.
 */
#include "core/emoji/emoji_picker_state.h"

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/preferences.h"
#include "core/l10n/translations.h"
#include "core/models/server.h"
#include "core/services/community/server_service.h"
#include "core/services/emoji/custom_emoji_service.h"

namespace {

// Drops every trailing slash, so "host/api//" becomes "host/api"; an empty text stays empty.
QString trimmedUrl(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// The optional lets callers tell a failed request (the empty value they hand to safeApiCall) from
// a reply that is JSON null. The client is held by value, so it lives until the reply is in.
QCoro::Task<std::optional<Json>> getOptionalJson(std::shared_ptr<ApiClient> client, QString path)
{
    Json reply = co_await client->get(std::move(path));
    co_return std::optional<Json>(std::move(reply));
}

// A coroutine's parameters live in its own frame, while a lambda's captures go with the lambda;
// that is why the lambdas in load() only call this function and do not await themselves.
QCoro::Task<QList<CustomEmoji>> personalEmojis(QPointer<CustomEmojiService> service)
{
    if (!service)
        co_return QList<CustomEmoji>();
    co_return co_await service->listPersonal();
}

QCoro::Task<QList<CustomEmoji>> openServerEmojis(QPointer<CustomEmojiService> service, CommunityTarget server)
{
    if (!service)
        co_return QList<CustomEmoji>();
    co_return co_await service->listServer(std::move(server));
}

QCoro::Task<QList<Server>> joinedServers(ServerService *servers)
{
    // A failed load leaves the other servers' sections out, as every failure of the picker does.
    const ListLoad<Server> load = co_await servers->loadServers();
    co_return load.items;
}

// A picture path of another server made absolute with that server's API URL (a path would
// otherwise be read against the open server's URL).
QString absoluteOn(const QString &apiUrl, const QString &url)
{
    const QString u = url.trimmed();
    if (u.isEmpty() || u.startsWith(QLatin1String("http://")) || u.startsWith(QLatin1String("https://")))
        return u;
    // "host/api/" with "a.png" or with "/a.png" gives "host/api/a.png" both times.
    return trimmedUrl(apiUrl) + (u.startsWith(QLatin1Char('/')) ? u : QLatin1Char('/') + u);
}

// A server's "/emojis" list, each emoji tagged with the server's id and its picture's address made
// absolute; items that do not read as an emoji are left out.
QList<CustomEmoji> readServerEmojis(const Json &reply, const QString &serverId, const QString &apiUrl)
{
    QList<CustomEmoji> out;
    if (!reply.is_object())
        return out;
    const auto it = reply.find("emojis");
    // A reply without the list counts as no emoji, and loadOtherServer() then adds no section for
    // that server.
    if (it == reply.end() || !it->is_array())
        return out;
    for (const Json &item : *it) {
        if (!item.is_object())
            continue;
        try {
            const CustomEmoji emoji = CustomEmoji::fromJson(item);
            out.append(emoji.copyWith({.sourceServerId = serverId, .url = absoluteOn(apiUrl, emoji.url())}));
        } catch (const RecordParseError &) {
            // One bad item does not cost the server its section.
        }
    }
    return out;
}

// "allow_..." of the settings map: true when absent or null; none for a value of another type.
std::optional<bool> policyFlag(const Json &settings, const char *key)
{
    const auto it = settings.find(key);
    if (it == settings.end() || it->is_null())
        return true;
    // A wrong type is kept apart from false: the string "false" gives none, and loadPolicy() then
    // leaves the flag at its earlier value.
    if (!it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

} // namespace

EmojiPickerState::EmojiPickerState(Services services, Options options, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_options(options)
{
    // Both lists are filled without a signal, so there are sections to draw before start() is
    // called.
    m_sections = emoji_picker::initialSections();
    m_shown = m_sections;
}

EmojiPickerState::~EmojiPickerState() = default;

void EmojiPickerState::start()
{
    if (m_started)
        return;
    m_started = true;
    // Must be set before load() is detached: a Unicode-only load never waits, so it clears the
    // flag and emits loadFinished() before start() returns. Connect to the signal before calling
    // start().
    m_loading = true;
    async::detach(this, load(), "loading the emoji picker");
}

void EmojiPickerState::setSearchText(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    // Rebuilt before the signal, so that a slot reading shownSections() gets the result for the
    // new text.
    refreshShown();
    Q_EMIT searchChanged();
}

// To be called after every change of m_sections or m_search; it emits nothing, which is left to
// the caller.
void EmojiPickerState::refreshShown()
{
    m_shown = emoji_picker::effectiveSections(m_sections, m_search);
}

void EmojiPickerState::addSections(QList<EmojiSection> added)
{
    emoji_picker::addSections(m_sections, std::move(added));
    refreshShown();
    Q_EMIT sectionsChanged();
}

// Sections already added keep their locked mark, which is computed when they are built, and no
// signal is sent.
void EmojiPickerState::setPolicy(bool allowPersonal, bool allowExternal)
{
    m_allowPersonal = allowPersonal;
    m_allowExternal = allowExternal;
}

QCoro::Task<> EmojiPickerState::load()
{
    async::OwnerGuard guard(this);
    // 1-2: the most-used list (the preferences are read synchronously).
    QStringList entries = emoji_picker::readMostUsed(m_services.preferences());
    // Only this local copy loses the entries that start with '<'; the stored list keeps them.
    if (m_options.unicodeOnly)
        entries.removeIf([](const QString &e) { return e.startsWith(QLatin1Char('<')); });
    for (EmojiSection &s : m_sections)
        if (s.id == QLatin1String(emoji_picker::kMostUsedId))
            s = emoji_picker::mostUsedSection(entries);
    // The section was replaced in place and not through addSections(), so the shown list and the
    // signal have to follow here.
    refreshShown();
    Q_EMIT sectionsChanged();

    if (m_options.unicodeOnly) {
        m_loading = false;
        Q_EMIT loadFinished();
        co_return;
    }

    // 4: the open server's policy.
    if (!m_options.isDm) {
        // Awaited before the sections below are built, because their locked mark is computed once
        // from the policy flags.
        co_await loadPolicy();
        if (!guard)
            co_return;
    }

    // 5: personal emoji, the open server's emoji and the joined servers, side by side.
    QPointer<CustomEmojiService> service(&m_services.customEmojis);
    // All the requests are started before the first one is awaited, so the wait is that of the
    // slowest and not the sum. A result that comes early is kept in its task until it is asked
    // for.
    auto personalTask = async::SharedTask<QList<CustomEmoji>>::start(
        safeApiCall(QList<CustomEmoji>(), [service] { return personalEmojis(service); },
                    QStringLiteral("emojiPickerPersonal")));
    // Stays invalid for direct messages, which is what the isValid() test below looks at.
    async::SharedTask<QList<CustomEmoji>> serverTask;
    if (!m_options.isDm)
        serverTask = async::SharedTask<QList<CustomEmoji>>::start(
            safeApiCall(QList<CustomEmoji>(), [service, server = m_options.server] { return openServerEmojis(service, server); },
                        QStringLiteral("emojiPickerServer")));
    ServerService *servers = &m_services.servers;
    auto serversTask = async::SharedTask<QList<Server>>::start(
        safeApiCall(QList<Server>(), [servers] { return joinedServers(servers); },
                    QStringLiteral("emojiPickerServers")));
    const QList<CustomEmoji> personal = co_await personalTask.result();
    QList<CustomEmoji> serverEmojis;
    if (serverTask.isValid())
        serverEmojis = co_await serverTask.result();
    // Between these waits only locals are used, so one guard check after the last of them is
    // enough.
    const QList<Server> joined = co_await serversTask.result();
    // 6
    if (!guard)
        co_return;

    // 7: the open server among the joined ones, by its API URL.
    if (!m_options.isDm) {
        // Only the joined server's URL is trimmed, so baseUrl has to come without a trailing
        // slash. With no match the id stays unset, the section gets the general label and no
        // server is skipped further down.
        const QString current = m_options.server.baseUrl;
        for (const Server &server : joined)
            if (trimmedUrl(server.apiUrl()) == current) {
                m_openServerId = server.id();
                m_openServerName = server.name();
                break;
            }
    }

    // 8: personal (also when locked and empty) and the open server (even empty).
    QList<EmojiSection> first;
    // Direct messages have no open server and so no policy that could lock anything.
    const bool personalLocked = !m_options.isDm && !m_allowPersonal;
    if (!personal.isEmpty() || personalLocked) {
        EmojiSection s;
        s.id = QStringLiteral("personal");
        s.label = i18n::tr(QStringLiteral("emoji_tab_personal"));
        s.kind = EmojiSectionKind::personal;
        s.icon = EmojiSectionIcon::person;
        s.customEmojis = personal;
        s.locked = personalLocked;
        first.append(std::move(s));
    }
    if (!m_options.isDm) {
        EmojiSection s;
        s.id = QStringLiteral("current");
        s.label = m_openServerName.value_or(QString());
        // One test covers both an open server not found among the joined ones and one whose name
        // is empty.
        if (s.label.isEmpty())
            s.label = i18n::tr(QStringLiteral("emoji_tab_server"));
        s.kind = EmojiSectionKind::currentServer;
        s.icon = EmojiSectionIcon::group;
        s.customEmojis = serverEmojis;
        first.append(std::move(s));
    }
    // Added in one call, so the view gets one sectionsChanged() for both.
    addSections(std::move(first));

    // 9-10: every other joined server, in parallel; each section shows when its answer arrives.
    QList<Server> others;
    for (const Server &server : joined) {
        if (server.apiUrl().isEmpty())
            continue;
        // The open server already has its "current" section; without this its emoji would show
        // twice.
        if (!m_options.isDm && m_openServerId && server.id() == *m_openServerId)
            continue;
        others.append(server);
    }
    // Set before any request is detached: one that finished at once would otherwise take the count
    // from 0 to -1, and the test for zero would miss the end.
    m_pendingServers = int(others.size());
    // With nobody left to count down, the load has to be ended here.
    if (others.isEmpty()) {
        m_loading = false;
        Q_EMIT loadFinished();
        co_return;
    }
    for (const Server &server : others)
        async::detach(this, loadOtherServer(server), "loading a server's emoji for the picker");
}

QCoro::Task<> EmojiPickerState::loadPolicy()
{
    async::OwnerGuard guard(this);
    std::shared_ptr<ApiClient> client = m_services.api.clientFor(m_options.server);
    auto call = safeApiCall(std::optional<Json>(), [client] { return getOptionalJson(client, QStringLiteral("/settings")); },
                            QStringLiteral("emojiPickerSettings"));
    const std::optional<Json> settings = co_await std::move(call);
    // Without a usable answer both flags keep their values, which are true unless setPolicy()
    // changed them.
    if (!guard || !settings || !settings->is_object())
        co_return;
    QPointer<CustomEmojiService> service(&m_services.customEmojis);
    const std::optional<bool> external = policyFlag(*settings, "allow_external_emojis");
    // The order matters for bad values: {"allow_external_emojis": 1} leaves both flags alone,
    // while a bad personal value still leaves the external one applied.
    if (!external)
        co_return;
    m_allowExternal = *external;
    if (service)
        service->setServerAllowsExternal(*external);
    const std::optional<bool> personal = policyFlag(*settings, "allow_personal_emojis");
    if (!personal)
        co_return;
    m_allowPersonal = *personal;
    if (service)
        service->setServerAllowsPersonal(*personal);
}

// The server is taken by value because the list it comes from belongs to load(), which ends while
// the request is still out.
QCoro::Task<> EmojiPickerState::loadOtherServer(Server server)
{
    async::OwnerGuard guard(this);
    std::shared_ptr<ApiClient> client = m_services.api.clientFor(server.apiUrl());
    auto call = safeApiCall(std::optional<Json>(), [client] { return getOptionalJson(client, QStringLiteral("/emojis")); },
                            QStringLiteral("emojiPickerOtherServer"));
    const std::optional<Json> reply = co_await std::move(call);
    if (!guard)
        co_return;
    const QList<CustomEmoji> emojis = reply ? readServerEmojis(*reply, server.id(), server.apiUrl()) : QList<CustomEmoji>();
    if (!emojis.isEmpty()) {
        m_services.customEmojis.addToOwned(emojis);
        EmojiSection s;
        // The prefix keeps server ids apart from the fixed section ids: a server with the id
        // "current" becomes "server_current".
        s.id = QStringLiteral("server_") + server.id();
        s.label = server.name();
        s.kind = EmojiSectionKind::externalServer;
        s.icon = EmojiSectionIcon::server;
        if (server.iconUrl() && !server.iconUrl()->isEmpty())
            s.iconUrl = server.iconUrl();
        s.customEmojis = emojis;
        s.serverId = server.id();
        s.locked = !m_options.isDm && !m_allowExternal;
        addSections({std::move(s)});
    }
    // Failed and empty answers have to get here too; a return above that skipped the countdown
    // while the picker lives would keep loadFinished() from ever being sent. With three servers
    // the count goes 3, 2, 1, 0.
    if (--m_pendingServers == 0) {
        m_loading = false;
        Q_EMIT loadFinished();
    }
}

// Changes the stored list only; the most-used section already loaded stays as it is.
void EmojiPickerState::record(const QString &entry)
{
    // A failed write loses this recording; the pick itself goes on.
    if (!emoji_picker::recordMostUsed(m_services.preferences(), entry))
        qCInfo(lcApi).noquote() << QStringLiteral("[emoji] the most-used list could not be written");
}

QString EmojiPickerState::pickUnicode(const QString &text)
{
    record(text);
    return text;
}

QString EmojiPickerState::pickCustom(const CustomEmoji &emoji, const std::optional<QString> &sectionServerId)
{
    // The token is recorded whatever preferShortcode says; that option affects only the value
    // returned.
    record(emoji.toToken(sectionServerId));
    return emoji_picker::customPickValue(emoji, sectionServerId, m_options.preferShortcode);
}

QString EmojiPickerState::pickMostUsed(const QString &entry)
{
    const emoji_picker::MostUsedPick pick = emoji_picker::mostUsedPickValue(entry, m_options.preferShortcode);
    // The rules may answer a value that is not to be recorded again, so the value is returned
    // either way.
    if (pick.record)
        record(entry);
    return pick.value;
}

bool EmojiPickerState::isMostUsedBlocked(const QString &entry) const
{
    // In direct messages the settings are never read, so both flags are still true unless
    // setPolicy() was called, and the server id is unset.
    return emoji_picker::isMostUsedBlocked(entry, m_allowPersonal, m_allowExternal, m_openServerId);
}

QString EmojiPickerState::lockedNotice(const QString &sectionLabel) const
{
    return emoji_picker::lockedNotice(openServerName(), sectionLabel);
}
