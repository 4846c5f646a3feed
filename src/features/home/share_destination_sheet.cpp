/*
 * Lists the places a share can go to and hands back the one clicked. pick() puts the widget in a
 * BottomSheet and waits, while the constructor lays out the fixed parts and starts one coroutine
 * per server and one for the conversations, each filling its own layout when its answer arrives.
 * m_pendingLoads counts those still running; when it reaches zero the recent section is added and
 * loaded() is emitted. A click stores its destination in m_picked and emits done(true), from which
 * pick() takes the result.
 */
#include "features/home/share_destination_sheet.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/conversations_source.h"
#include "core/home/share_ranking.h"
#include "core/home/share_targets.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/theme/style_roles.h"

namespace {

// Falls back from the conversation's own name to the other participants' names, then to the id. An
// unnamed conversation of the user with Ann and Bob becomes "Ann, Bob"; one that holds nobody but
// the user shows its id.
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
    auto *title = new QLabel(i18n::tr(QStringLiteral("share_to")));
    title->setTextFormat(Qt::PlainText);
    outer->addWidget(title);
    // What goes: the text, else the files' names; one line.
    QString previewText = share.text;
    if (previewText.isEmpty()) {
        QStringList names;
        for (const SharedAttachment &file : share.files)
            names << file.fileName;
        previewText = names.join(QStringLiteral(", "));
    }
    if (!previewText.isEmpty()) {
        // simplified() turns line breaks and runs of white space into single spaces, so a shared
        // text of several lines fits the one line before it is elided.
        auto *preview = new KitText(
            previewText.simplified(), TextStyleSpec{13, 400}, [] { return AppColors::textSecondary(); },
            KitText::Mode::elide);
        preview->setObjectName(QStringLiteral("share-preview"));
        outer->addWidget(preview);
    }
    auto *scroll = new QScrollArea;
    // Lets the body follow the scroll area's width and grow as rows arrive later.
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    // Keeps the rows packed at the top when they don't fill the height.
    rows->setAlignment(Qt::AlignTop);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // One's own conversation: not offgrid, and only when signed in.
    if (!session.app().mode().offgrid() && session.identity().userId) {
        // Text and destination are provisional: nameSelfRow() improves both once the conversations
        // are in, and a click before that picks toOwnConversation(). When this block is skipped
        // m_selfRow stays null, which loadConversations() checks.
        m_selfRow = addRow(rows, QStringLiteral("share-to-self"), i18n::tr(QStringLiteral("share_self_subtitle")),
                           home::ShareDestination::toOwnConversation());
    }
    // Put in place while still empty, because its rows come last but belong above the servers.
    m_recentSection = new QVBoxLayout;
    rows->addLayout(m_recentSection);
    m_servers = servers;
    if (!servers.isEmpty())
        rows->addWidget(sectionHeader(QStringLiteral("share_servers"), QStringLiteral("share-servers-header")));
    for (const Server &server : servers) {
        auto *header = new QLabel(server.name());
        header->setTextFormat(Qt::PlainText);
        rows->addWidget(header);
        // An empty layout per server fixes the order now, so channels land under their own server
        // whichever list answers first.
        auto *section = new QVBoxLayout;
        rows->addLayout(section);
        // Counted before the coroutine starts, since it runs at once up to its first suspension
        // and must find itself included if it gets as far as finishLoad().
        ++m_pendingLoads;
        async::detach(this, loadChannels(server, section), "listing a server's channels to share to");
    }
    auto *dms = new QVBoxLayout;
    rows->addLayout(dms);
    // This load is started even without servers, so the count still comes down to zero and
    // loaded() is emitted. Three servers make four loads.
    ++m_pendingLoads;
    async::detach(this, loadConversations(dms), "listing conversations to share to");
}

QWidget *ShareDestinationSheet::sectionHeader(const QString &key, const QString &objectName)
{
    auto *header = new KitText(
        i18n::tr(key).toUpper(), TextStyleSpec{11, 600}, [] { return AppColors::textSecondary(); },
        KitText::Mode::elide);
    header->setObjectName(objectName);
    return header;
}

QPushButton *ShareDestinationSheet::addRow(QVBoxLayout *section, const QString &objectName, const QString &text,
                                           home::ShareDestination destination)
{
    auto *row = new QPushButton(text);
    row->setObjectName(objectName);
    setButtonVariant(row, ButtonVariant::text);
    section->addWidget(row);
    setDestination(row, std::move(destination));
    return row;
}

void ShareDestinationSheet::setDestination(QPushButton *row, home::ShareDestination destination)
{
    // Drops the handler of an earlier call. Without this a row given a new destination would run
    // both handlers, and the first would end the sheet with the old destination.
    row->disconnect(this);
    connect(row, &QPushButton::clicked, this, [this, destination = std::move(destination)] {
        // Must be set before accept(), because whoever receives done(true) reads picked() straight
        // away.
        m_picked = destination;
        accept();
    });
}

// The server is taken by value because the coroutine goes on after the constructor's loop variable
// is gone; the layout comes as a QPointer because it can be deleted during the wait.
QCoro::Task<> ShareDestinationSheet::loadChannels(Server server, QPointer<QVBoxLayout> section)
{
    // Tells after the co_await whether the sheet still exists. Members must not be touched between
    // resuming and that check.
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
    // addRecents() looks channels up here. A failed load stores an empty list, so recent places on
    // that server are not offered.
    m_channels.insert(server.id(), channels);
    if (section) {
        for (const Channel &channel : channels)
            addRow(section, QStringLiteral("share-channel-%1-%2").arg(server.id(), channel.id()),
                   QStringLiteral("# ") + channel.name(), home::ShareDestination::toChannel(server, channel));
        if (channels.isEmpty()) { // none, or the list failed
            auto *none = new KitText(i18n::tr(QStringLiteral("share_no_destinations")), TextStyleSpec{13, 400},
                                     [] { return AppColors::textSecondary(); });
            none->setObjectName(QStringLiteral("share-no-destinations-") + server.id());
            section->addWidget(none);
        }
    }
    // Failed loads get here too; if they didn't, the count would stay above zero and the recent
    // section would not appear.
    finishLoad();
}

QCoro::Task<> ShareDestinationSheet::loadConversations(QPointer<QVBoxLayout> section)
{
    async::OwnerGuard guard(this);
    // This copy keeps the source alive through the co_await even if the sheet, and m_conversations
    // with it, is destroyed meanwhile.
    const std::shared_ptr<home::ConversationsSource> source = m_conversations;
    // Stays unset without a source or after a failure, which sets those cases apart from an answer
    // with no conversations.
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
    // The scored entries point at this member's elements, so it is filled before scoring and must
    // not change afterwards. Reads go through std::as_const because a non-const loop could detach
    // the shared list and move the elements away from those pointers.
    if (list)
        m_loadedConversations = *list;
    // Scored once: the recent section ranks these same entries when every list has answered.
    m_scoredConversations = home::share::scoreConversations(std::as_const(m_loadedConversations), recents);
    if (section && list) {
        const QList<const Conversation *> sorted = home::share::sortShareDms(m_scoredConversations);
        if (!sorted.isEmpty())
            section->addWidget(sectionHeader(QStringLiteral("direct_messages"), QStringLiteral("share-dms-header")));
        for (const Conversation *conversation : sorted)
            addRow(section, QStringLiteral("share-conversation-") + conversation->id(),
                   conversationTitle(*conversation, ownId), home::ShareDestination::toConversation(*conversation));
    }
    // Also done after a failed load: with an empty list the row keeps its subtitle and its first
    // destination.
    if (m_selfRow)
        nameSelfRow(ownId);
    finishLoad();
}

void ShareDestinationSheet::nameSelfRow(const QString &ownId)
{
    // The own conversation is the last one marked as such; the name is the user's own participant
    // record in the first conversation holding it.
    const Conversation *self = nullptr;
    for (const Conversation &conversation : std::as_const(m_loadedConversations))
        if (conversation.isSelf())
            self = &conversation;
    std::optional<QString> name;
    for (const Conversation &conversation : std::as_const(m_loadedConversations)) {
        const auto me = std::find_if(conversation.participants().cbegin(), conversation.participants().cend(),
                                     [&](const Participant &p) { return p.userId() == ownId; });
        if (me != conversation.participants().cend()) {
            const QString shown = me->displayName().value_or(me->username());
            if (!shown.isEmpty())
                name = shown;
            // Stops at the first conversation that has the user as a participant, even if the name
            // there is empty; the row then shows the subtitle alone.
            break;
        }
    }
    m_selfRow->setText(name ? i18n::trArgs(QStringLiteral("dm_self_name"), {{QStringLiteral("name"), *name}}) +
                                  QLatin1Char('\n') + i18n::tr(QStringLiteral("share_self_subtitle"))
                            : i18n::tr(QStringLiteral("share_self_subtitle")));
    // With no conversation marked as the user's own, the row keeps the destination given in the
    // constructor.
    if (self)
        setDestination(m_selfRow, home::ShareDestination::toConversation(*self));
}

void ShareDestinationSheet::finishLoad()
{
    // With two servers there are three loads: the first two calls take the count to 2 and 1 and
    // return here, and the third goes on.
    if (--m_pendingLoads != 0)
        return;
    // Comes before loaded(), so that listeners find the recent rows in place.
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
    // Gives nullopt for a channel that is no longer listed and for a server whose list failed, as
    // value() returns an empty list for a missing key.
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
    // Returns before the header is added, so no heading stands over an empty section.
    if (picked.isEmpty())
        return;
    m_recentSection->addWidget(sectionHeader(QStringLiteral("share_recent"), QStringLiteral("share-recent-header")));
    const QString ownId = m_session->identity().userId.value_or(QString());
    for (const home::share::RankedShareTarget &target : picked) {
        // A target with a conversation pointer is a direct message; the others name their channel
        // by server and channel id.
        if (target.conversation) {
            addRow(m_recentSection, QStringLiteral("share-recent-conversation-") + target.conversation->id(),
                   conversationTitle(*target.conversation, ownId),
                   home::ShareDestination::toConversation(*target.conversation));
            continue;
        }
        const Server server = servers.value(target.serverId);
        // Dereferenced without a check: this relies on pickRecentTargets() returning only channels
        // that the predicate above accepted.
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
        // Copied before finish(), which ends the sheet that holds the content.
        if (accepted)
            *picked = content->picked();
        if (sheet)
            sheet->finish(accepted);
    });
    auto running = BottomSheet::run(sheet);
    const bool accepted = co_await std::move(running);
    // A sheet that ended without acceptance yields no destination.
    co_return accepted ? std::optional<home::ShareDestination>(*picked) : std::nullopt;
}
