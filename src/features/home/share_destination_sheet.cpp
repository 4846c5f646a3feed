#include "features/home/share_destination_sheet.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/theme/style_roles.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/home/conversations_source.h"
#include "core/home/share_ranking.h"
#include "core/home/share_targets.h"
#include "core/l10n/translations.h"

namespace {

QString conversationTitle(const Conversation &conversation, const QString &ownId)
{
    if (conversation.name() && !conversation.name()->isEmpty())
        return *conversation.name();
    QStringList names;
    for (const Participant &p : conversation.participants())
        if (p.userId() != ownId)
            names << p.displayName().value_or(p.username());
    return names.isEmpty() ? conversation.id() : names.join(QStringLiteral(", "));
}
} // namespace

ShareDestinationSheet::ShareDestinationSheet(SessionContext &session, QList<Server> servers,
                                             std::shared_ptr<home::ConversationsSource> conversations,
                                             const PendingShare &share, QWidget *parent)
    : QWidget(parent), m_session(&session), m_conversations(std::move(conversations))
{
    setObjectName(QStringLiteral("share-destination-sheet"));
    auto *outer = new QVBoxLayout(this);
    auto *title = new QLabel(i18n::tr(QStringLiteral("share_to_title")));
    title->setTextFormat(Qt::PlainText);
    outer->addWidget(title);
    if (!share.text.isEmpty()) {
        auto *preview = new QLabel(share.text.left(200));
        preview->setObjectName(QStringLiteral("share-preview"));
        preview->setTextFormat(Qt::PlainText);
        preview->setWordWrap(true);
        outer->addWidget(preview);
    }
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setAlignment(Qt::AlignTop);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    addRow(rows, QStringLiteral("share-to-self"), i18n::tr(QStringLiteral("share_to_self")),
           home::ShareDestination::toOwnConversation());
    m_recentSection = new QVBoxLayout;
    rows->addLayout(m_recentSection);
    m_servers = servers;
    for (const Server &server : servers) {
        auto *header = new QLabel(server.name());
        header->setTextFormat(Qt::PlainText);
        rows->addWidget(header);
        auto *section = new QVBoxLayout;
        rows->addLayout(section);
        ++m_pendingLoads;
        async::detach(this, loadChannels(server, section), "listing a server's channels to share to");
    }
    auto *dms = new QVBoxLayout;
    rows->addLayout(dms);
    ++m_pendingLoads;
    async::detach(this, loadConversations(dms), "listing conversations to share to");
}

void ShareDestinationSheet::addRow(QVBoxLayout *section, const QString &objectName, const QString &text,
                                   home::ShareDestination destination)
{
    auto *row = new QPushButton(text);
    row->setObjectName(objectName);
    setButtonVariant(row, ButtonVariant::text);
    section->addWidget(row);
    connect(row, &QPushButton::clicked, this, [this, destination = std::move(destination)] {
        m_picked = destination;
        accept();
    });
}

QCoro::Task<> ShareDestinationSheet::loadChannels(Server server, QPointer<QVBoxLayout> section)
{
    async::OwnerGuard guard(this);
    std::shared_ptr<ApiClient> client;
    if (m_session)
        client = m_session->api().clientFor(server.apiUrl());
    // A failure is logged and leaves the server without channels here.
    auto fetching = safeApiCall<QList<Channel>>(
        {}, [client] { return home::fetchTextChannels(client); }, QStringLiteral("fetchTextChannels"));
    const QList<Channel> channels = co_await std::move(fetching);
    if (!guard)
        co_return;
    m_channels.insert(server.id(), channels);
    if (section)
        for (const Channel &channel : channels)
            addRow(section, QStringLiteral("share-channel-%1-%2").arg(server.id(), channel.id()),
                   QStringLiteral("# ") + channel.name(), home::ShareDestination::toChannel(server, channel));
    finishLoad();
}

QCoro::Task<> ShareDestinationSheet::loadConversations(QPointer<QVBoxLayout> section)
{
    async::OwnerGuard guard(this);
    const std::shared_ptr<home::ConversationsSource> source = m_conversations;
    std::optional<QList<Conversation>> list;
    if (source) {
        auto loading = source->loadConversations();
        ListLoad<Conversation> load = co_await std::move(loading);
        if (!load.failed())
            list = std::move(load.items);
    }
    if (!guard)
        co_return;
    const QString ownId = m_session ? m_session->identity().userId.value_or(QString()) : QString();
    const QList<RecentDestination> recents =
        m_session ? m_session->recentDestinations().load() : QList<RecentDestination>();
    if (list)
        m_loadedConversations = *list;
    // Scored once: the recent section ranks these same entries when every list has answered.
    m_scoredConversations = home::share::scoreConversations(std::as_const(m_loadedConversations), recents);
    if (section && list)
        for (const Conversation *conversation : home::share::sortShareDms(m_scoredConversations))
            addRow(section, QStringLiteral("share-conversation-") + conversation->id(),
                   conversationTitle(*conversation, ownId), home::ShareDestination::toConversation(*conversation));
    finishLoad();
}

void ShareDestinationSheet::finishLoad()
{
    if (--m_pendingLoads != 0)
        return;
    addRecents();
    Q_EMIT loaded();
}

void ShareDestinationSheet::addRecents()
{
    if (!m_session || !m_recentSection)
        return;
    // Channel recents of servers no longer joined are dropped before ranking.
    QHash<QString, Server> servers;
    for (const Server &server : m_servers)
        servers.insert(server.id(), server);
    QList<RecentDestination> recents;
    for (const RecentDestination &recent : m_session->recentDestinations().load())
        if (recent.kind == RecentDestination::Kind::dm || servers.contains(recent.serverId))
            recents.append(recent);
    const auto channelOf = [this](const QString &serverId, const QString &channelId) -> std::optional<Channel> {
        for (const Channel &channel : m_channels.value(serverId))
            if (channel.id() == channelId)
                return channel;
        return std::nullopt;
    };
    const QList<home::share::RankedShareTarget> picked =
        home::share::pickRecentTargets(home::share::rankShareDestinations(m_scoredConversations, recents),
                                       [&channelOf](const QString &serverId, const QString &channelId) {
                                           return channelOf(serverId, channelId).has_value();
                                       });
    if (picked.isEmpty())
        return;
    auto *header = new QLabel(i18n::tr(QStringLiteral("share_recent")).toUpper());
    header->setObjectName(QStringLiteral("share-recent-header"));
    m_recentSection->addWidget(header);
    const QString ownId = m_session->identity().userId.value_or(QString());
    for (const home::share::RankedShareTarget &target : picked) {
        if (target.conversation) {
            addRow(m_recentSection, QStringLiteral("share-recent-conversation-") + target.conversation->id(),
                   conversationTitle(*target.conversation, ownId),
                   home::ShareDestination::toConversation(*target.conversation));
            continue;
        }
        const Server server = servers.value(target.serverId);
        const Channel channel = *channelOf(target.serverId, target.channelId);
        addRow(m_recentSection, QStringLiteral("share-recent-") + channel.id(),
               QStringLiteral("# ") + channel.name() + QStringLiteral(" · ") + server.name(),
               home::ShareDestination::toChannel(server, channel));
    }
}

QCoro::Task<std::optional<home::ShareDestination>>
ShareDestinationSheet::pick(QWidget *host, SessionContext &session, QList<Server> servers,
                            std::shared_ptr<home::ConversationsSource> conversations, PendingShare share)
{
    QPointer<BottomSheet> sheet = new BottomSheet(host);
    sheet->setObjectName(QStringLiteral("share-bottom-sheet"));
    sheet->setBounds(kMinFraction, kMaxFraction, kInitialFraction);
    auto *content = new ShareDestinationSheet(session, std::move(servers), std::move(conversations), share);
    sheet->setContent(content);
    // The pick is taken when the content ends the sheet, before either is deleted.
    auto picked = std::make_shared<std::optional<home::ShareDestination>>();
    QObject::connect(content, &ShareDestinationSheet::done, sheet, [sheet, content, picked](bool accepted) {
        if (accepted)
            *picked = content->picked();
        if (sheet)
            sheet->finish(accepted);
    });
    auto running = BottomSheet::run(sheet);
    const bool accepted = co_await std::move(running);
    co_return accepted ? std::optional<home::ShareDestination>(*picked) : std::nullopt;
}
