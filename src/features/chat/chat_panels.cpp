/*
 * Builds two chat panels: one lists pinned messages under two tabs, the other searches messages
 * across a list of channels. In both, a coroutine fetches the data, stores it in the panel's
 * members and then has the visible widgets rebuilt from them, so what is on screen follows that
 * state. After waiting, a coroutine checks that the panel is still alive before it touches a
 * member, and pin loads and searches carry a generation number so that a late answer cannot
 * replace a newer one. Clicks leave the panels as signals that carry ids; opening the message is
 * left to whoever listens.
 */
#include "features/chat/chat_panels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/theme/app_theme.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/community/channel_service.h"
#include "core/services/messaging/message_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/text/message_helpers.h"

namespace {

// The time the message times are read against: the session's clock (the system's once it ended).
QDateTime nowOf(const SessionContext *session)
{
    return session ? session->app().clock().now() : QDateTime::currentDateTime();
}

QLabel *panelText(const QString &s, const TextStyleSpec &spec, const QColor &colour)
{
    // The label has no parent yet; the layout it is added to hands it to that layout's widget,
    // which then owns it.
    auto *l = new QLabel(s);
    l->setFont(spec.font());
    l->setWordWrap(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

QWidget *centred(QWidget *child)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    // Equal stretches above and below share the spare height, which keeps the child in the middle
    // at its own size.
    column->addStretch(1);
    column->addWidget(child, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

QWidget *header(const QString &title, QWidget *owner, const char *closeName)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 8, 8);
    layout->addWidget(panelText(title, TextStyleSpec{15, 800}, AppColors::onSurface()), 1);
    auto *close = new QPushButton(QStringLiteral("✕"));
    close->setObjectName(QString::fromLatin1(closeName));
    close->setFlat(true);
    close->setToolTip(i18n::tr(QStringLiteral("close")));
    close->setFixedSize(32, 32);
    // Both panels share this header, so the signal is found by name at run time. An owner must
    // have an invokable closeRequested without arguments; renaming it still compiles, but the
    // button then does nothing except log a Qt warning. With the owner as context, the connection
    // ends when the owner is destroyed.
    QObject::connect(close, &QPushButton::clicked, owner,
                     [owner] { QMetaObject::invokeMethod(owner, "closeRequested"); });
    layout->addWidget(close);
    return row;
}

QScrollArea *scrolling(QWidget *content)
{
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the area, so the wrapping labels inside break their lines
    // instead of running out of view.
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}

struct PinRead
{
    // Stays empty when failed is set, so check failed before reading an empty list as "no pins".
    QList<Message> pins;
    bool failed = false;
};

// One pin list; a failure is logged and reported as failed.
QCoro::Task<PinRead> readPins(QPointer<SessionContext> session, CommunityTarget target, QString channelId, bool mine)
{
    PinRead read;
    // A session that has already ended counts as a failed read, without a log line.
    if (!session) {
        read.failed = true;
        co_return read;
    }
    try {
        auto call = session->messages().fetchPinnedMessages(target, channelId, mine);
        read.pins = co_await std::move(call);
    } catch (const std::exception &e) {
        qCWarning(lcCommunity).noquote() << QStringLiteral("[pins] load failed (mine=%1): %2")
                                                .arg(mine ? QStringLiteral("true") : QStringLiteral("false"),
                                                     QString::fromUtf8(e.what()).left(200));
        // The exception stops here and becomes a flag, so one list can fail while the other is
        // still shown in its tab.
        read.failed = true;
    }
    co_return read;
}

// A hit's panelText with every occurrence of `query` in bold (case-insensitive), as rich panelText.
QString marked(const QString &content, const QString &query)
{
    // An empty query would match at every position without moving `from` on, and the loop below
    // would never end.
    if (query.isEmpty())
        return content.toHtmlEscaped();
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = content.indexOf(query, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        // Matching runs on the raw content and each piece is escaped afterwards, so a query such
        // as "amp" cannot hit inside an escaped ampersand. For "Cat & cat" and "cat", the matches
        // are at 0 and 6: "Cat" goes bold, " & " is escaped as it stands, "cat" goes bold, and
        // `from` ends at 9 with nothing left to add.
        out += content.mid(from, at - from).toHtmlEscaped();
        out += QStringLiteral("<b>") + content.mid(at, query.size()).toHtmlEscaped() + QStringLiteral("</b>");
        from = at + query.size();
    }
    return out + content.mid(from).toHtmlEscaped();
}

// A clickable card.
class HitCard : public QWidget
{
public:
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The click counts on release and only while the pointer is still over the card, so
        // pressing and then dragging off cancels it.
        if (onClick && rect().contains(event->position().toPoint()))
            onClick();
    }
};

} // namespace

// ---- PinnedMessagesPanel ------------------------------------------------------------------------

PinnedMessagesPanel::PinnedMessagesPanel(SessionContext &session, CommunityTarget target, QString channelId,
                                         QWidget *parent)
    : QWidget(parent), m_session(&session), m_target(std::move(target)), m_channelId(std::move(channelId))
{
    setObjectName(QStringLiteral("pinned-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(header(i18n::tr(QStringLiteral("pinned_messages")), this, "pinned-close"));
    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(12, 0, 12, 4);
    const QString keys[2] = {QStringLiteral("pinned_server"), QStringLiteral("pinned_mine")};
    for (int i = 0; i < 2; ++i) {
        m_tabButtons[i] = new QPushButton(i18n::tr(keys[i]));
        m_tabButtons[i]->setObjectName(keys[i]);
        m_tabButtons[i]->setCheckable(true);
        // The index is captured by value, as the loop variable is gone by the time of the click.
        connect(m_tabButtons[i], &QPushButton::clicked, this, [this, i] { setTab(i); });
        tabs->addWidget(m_tabButtons[i], 1);
    }
    column->addLayout(tabs);
    m_bodyHolder = new QVBoxLayout;
    column->addLayout(m_bodyHolder, 1);
    // Needs the tab buttons and m_bodyHolder from above. Nothing is loaded yet, so this puts up
    // the loading text that stays until load() has both lists.
    showTab();
    async::detach(this, load(), "pinned messages");
}

PinnedMessagesPanel::~PinnedMessagesPanel() = default;

void PinnedMessagesPanel::setTab(int tab)
{
    // Values outside the two tabs go to the nearest one: -1 gives 0 and 5 gives 1. Switching
    // starts no request, because load() fetches both lists at once.
    m_tab = std::clamp(tab, 0, 1);
    showTab();
}

void PinnedMessagesPanel::retry()
{
    // Both tabs go back to the unloaded state, even if only one failed, because load() reads both
    // again. Showing the tab now replaces the failure with the loading text.
    m_tabs[0] = {};
    m_tabs[1] = {};
    showTab();
    async::detach(this, load(), "pinned messages");
}

QCoro::Task<> PinnedMessagesPanel::load()
{
    async::OwnerGuard guard(this);
    // Each load takes the next number. If retry() starts load 2 while load 1 still waits, load 1
    // later finds 1 != 2 and leaves the tabs alone.
    const quint64 generation = ++m_generation;
    // QCoro tasks start running when they are called, so both reads are under way before the first
    // wait and the total time is about that of the slower one.
    auto serverCall = readPins(m_session, m_target, m_channelId, false);
    auto mineCall = readPins(m_session, m_target, m_channelId, true);
    PinRead server = co_await std::move(serverCall);
    // The panel may have been destroyed during the wait; from here on no member may be touched
    // unless the guard still holds.
    if (!guard)
        co_return;
    PinRead mine = co_await std::move(mineCall);
    if (!guard || generation != m_generation)
        co_return;
    // Both tabs are filled together, after the second answer, so a tab never shows one load's
    // result beside another's.
    m_tabs[0] = {true, server.failed, server.pins};
    m_tabs[1] = {true, mine.failed, mine.pins};
    showTab();
}

QString PinnedMessagesPanel::tabState() const
{
    const Tab &t = m_tabs[m_tab];
    // The order matters: an unloaded or failed tab has no pins either and would otherwise be
    // reported as "empty".
    if (!t.loaded)
        return QStringLiteral("loading");
    if (t.failed)
        return QStringLiteral("failed");
    return t.pins.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QWidget *PinnedMessagesPanel::tabBody() const
{
    return m_body;
}

void PinnedMessagesPanel::showTab()
{
    // A click has already toggled the checkable button, so clicking the open tab would leave it
    // unchecked without this.
    for (int i = 0; i < 2; ++i)
        m_tabButtons[i]->setChecked(i == m_tab);
    // Deletion is deferred because the call can come from the retry button inside this very body,
    // whose click is still being handled.
    if (m_body)
        m_body->deleteLater();
    m_body = buildTab(m_tabs[m_tab]);
    m_bodyHolder->addWidget(m_body);
}

QWidget *PinnedMessagesPanel::buildTab(const Tab &tab)
{
    if (!tab.loaded)
        return centred(panelText(i18n::tr(QStringLiteral("loading")), TextStyleSpec{13, 400}, AppColors::textSecondary()));
    if (tab.failed) {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->addWidget(
            panelText(i18n::tr(QStringLiteral("pinned_load_failed")), TextStyleSpec{13, 500}, AppColors::textSecondary()), 0,
            Qt::AlignHCenter);
        auto *retry = new QPushButton(i18n::tr(QStringLiteral("retry")));
        retry->setObjectName(QStringLiteral("pinned-retry"));
        connect(retry, &QPushButton::clicked, this, &PinnedMessagesPanel::retry);
        column->addWidget(retry, 0, Qt::AlignHCenter);
        return centred(box);
    }
    if (tab.pins.isEmpty())
        return centred(
            panelText(i18n::tr(QStringLiteral("no_pinned_messages")), TextStyleSpec{13, 500}, AppColors::textSecondary()));
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(12, 4, 12, 12);
    column->setSpacing(8);
    for (const Message &m : tab.pins) {
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("pin-card"));
        card->setProperty("message_id", m.id());
        auto *c = new QVBoxLayout(card);
        c->setContentsMargins(10, 8, 10, 8);
        const bool deleted = m.deletedAt().has_value();
        QLabel *body = deleted ? panelText(i18n::tr(QStringLiteral("message_deleted")), TextStyleSpec{13, 400},
                                      AppColors::textSecondary())
                               : panelText(m.content(), TextStyleSpec{13, 400}, AppColors::onSurface());
        if (deleted) {
            QFont f = body->font();
            f.setItalic(true);
            body->setFont(f);
        }
        // Long messages are cut off after three lines. This has to follow the italic font above,
        // as the limit is taken from the label's final font: a line spacing of 16 px gives 48 px.
        body->setMaximumHeight(body->fontMetrics().lineSpacing() * 3);
        c->addWidget(body);
        auto *foot = new QHBoxLayout;
        foot->addWidget(panelText(messages::formatMessageTime(m.createdAt().text(), nowOf(m_session)),
                             TextStyleSpec{11, 400}, AppColors::textSecondary()),
                        1);
        // A deleted message keeps its card and time but gets no jump button.
        if (!deleted) {
            auto *jump = new QPushButton(i18n::tr(QStringLiteral("jump_to")) + QStringLiteral(" →"));
            jump->setObjectName(QStringLiteral("pin-jump"));
            jump->setFlat(true);
            // A pin that carries no channel id of its own is taken to be in the panel's channel.
            // The ids are copied into the handler, since a later load replaces the list that `m`
            // comes from.
            const QString channelId = m.channelId().isEmpty() ? m_channelId : m.channelId();
            connect(jump, &QPushButton::clicked, this,
                    [this, channelId, id = m.id()] { Q_EMIT jumpRequested(channelId, id); });
            foot->addWidget(jump);
        }
        c->addLayout(foot);
        column->addWidget(card);
    }
    column->addStretch(1);
    return scrolling(list);
}

// ---- SearchResultsPanel -------------------------------------------------------------------------

QCoro::Task<ListLoad<Channel>> SearchResultsPanel::loadScope(QPointer<SessionContext> session, CommunityTarget target)
{
    // Works only on its parameters, held by value in the coroutine, and on no member of the panel.
    // The session is checked again before the second request because it can end during the first
    // wait.
    if (!session)
        co_return ListLoad<Channel>::failedWith(describeFailure(nullptr));
    auto channelsLoading = session->channels().loadChannels(target);
    ListLoad<Channel> scope = co_await std::move(channelsLoading);
    if (scope.failed())
        co_return scope;
    if (!session)
        co_return ListLoad<Channel>::failedWith(describeFailure(nullptr));
    auto threadsLoading = session->channels().loadAllThreads(target);
    const ListLoad<Channel> threads = co_await std::move(threadsLoading);
    // Threads that fail to load fail the whole scope, even though the channels are already here,
    // so a search never silently leaves the threads out.
    if (threads.failure)
        co_return ListLoad<Channel>::failedWith(*threads.failure);
    scope.items += threads.items;
    co_return scope;
}

SearchResultsPanel::SearchResultsPanel(SessionContext &session, CommunityTarget target, QList<ChannelRef> channels,
                                       std::optional<RequestFailure> channelsFailure, QWidget *parent)
    : QWidget(parent), m_session(&session), m_target(std::move(target)), m_channels(std::move(channels)),
      m_channelsFailure(std::move(channelsFailure)), m_field(new QLineEdit),
      m_status(panelText(QString(), TextStyleSpec{11, 700}, AppColors::textSecondary())), m_results(nullptr),
      m_resultsBox(new QWidget)
{
    setObjectName(QStringLiteral("search-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(header(i18n::tr(QStringLiteral("search")), this, "search-close"));
    m_field->setObjectName(QStringLiteral("search-field"));
    m_field->setPlaceholderText(i18n::tr(QStringLiteral("search_messages")));
    m_field->setClearButtonEnabled(true);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(12, 0, 12, 0);
    fieldRow->addWidget(m_field);
    column->addLayout(fieldRow);
    m_status->setObjectName(QStringLiteral("search-status"));
    m_status->setContentsMargins(12, 4, 12, 4);
    column->addWidget(m_status);
    // Cards added to this layout become direct children of m_resultsBox, which is what hitCards()
    // relies on.
    m_results = new QVBoxLayout(m_resultsBox);
    m_results->setContentsMargins(12, 4, 12, 12);
    m_results->setSpacing(6);
    m_results->addStretch(1);
    column->addWidget(scrolling(m_resultsBox), 1);
    connect(m_field, &QLineEdit::textChanged, this, &SearchResultsPanel::onQueryChanged);
    m_status->setText(i18n::tr(QStringLiteral("search_messages")).toUpper());
    m_field->setFocus();
    // The caller may hand over a channel list that failed to load; the panel then opens with its
    // field disabled and a retry button.
    if (m_channelsFailure)
        showChannelsFailure();
}

SearchResultsPanel::~SearchResultsPanel()
{
    // A search still waiting for its delay is dropped, as its callback captures this panel.
    if (m_debounce)
        m_debounce->cancel();
}

QString SearchResultsPanel::statusText() const
{
    return m_status->text();
}

QString SearchResultsPanel::failureText() const
{
    return m_failureLine ? m_failureLine->text() : QString();
}

QPushButton *SearchResultsPanel::retryButton() const
{
    return m_retry;
}

void SearchResultsPanel::retry()
{
    // The channels come first: while their failure is set, search() returns without asking for
    // anything. Once they load, listChannels() runs the search itself.
    if (m_channelsFailure)
        async::detach(this, listChannels(), "search channels");
    else
        async::detach(this, search(m_field->text().trimmed()), "message search");
}

QCoro::Task<> SearchResultsPanel::listChannels()
{
    async::OwnerGuard guard(this);
    m_status->setText(i18n::tr(QStringLiteral("loading")));
    auto loading = loadScope(m_session, m_target);
    const ListLoad<Channel> scope = co_await std::move(loading);
    if (!guard)
        co_return;
    // Success clears the old failure here, which has to happen before the search below, or that
    // search would stop at once.
    m_channelsFailure = scope.failure;
    if (m_channelsFailure) {
        showChannelsFailure();
        co_return;
    }
    m_channels.clear();
    for (const Channel &c : scope.items)
        m_channels.append({c.id(), c.name()});
    m_field->setEnabled(true);
    // Searches for whatever text the field still holds. With an empty field this takes the short
    // way through search(), which redraws the results and so removes the failure line and its
    // button.
    auto searching = search(m_field->text().trimmed());
    co_await std::move(searching);
}

// Nothing can be searched without the channels: the field waits until they are listed.
void SearchResultsPanel::showChannelsFailure()
{
    m_field->setEnabled(false);
    // With no search counted as done, showResults() shows the idle status instead of a number of
    // hits.
    m_searched = false;
    m_total = 0;
    showResults({}, QString());
}

QList<QWidget *> SearchResultsPanel::hitCards() const
{
    QList<QWidget *> cards;
    for (QWidget *w : m_resultsBox->findChildren<QWidget *>(QStringLiteral("search-hit"), Qt::FindDirectChildrenOnly))
        cards.append(w);
    return cards;
}

void SearchResultsPanel::onQueryChanged()
{
    // Every edit restarts the delay, so quick typing leads to one search after the last key. The
    // text is read when the timer fires, not when it starts.
    if (m_debounce)
        m_debounce->cancel();
    if (!m_session)
        return;
    m_debounce = m_session->app().timers().start(
        this, kDebounce, [this] { async::detach(this, search(m_field->text().trimmed()), "message search"); });
}

QCoro::Task<> SearchResultsPanel::search(QString query)
{
    async::OwnerGuard guard(this);
    // Raised before the early returns too, so emptying the field also makes a search under way
    // outdated. If "ca" runs as 4 and "cat" as 5, a late answer to "ca" finds 4 != 5 and is
    // dropped.
    const quint64 generation = ++m_generation;
    if (query.isEmpty() || !m_session) {
        m_loading = false;
        m_searched = false;
        m_total = 0;
        m_searchFailure.reset();
        showResults({}, QString());
        co_return;
    }
    if (m_channelsFailure)
        co_return;
    m_loading = true;
    m_searched = true;
    // Only the status line changes while waiting; the earlier hits stay on screen until the new
    // answer is shown.
    m_status->setText(i18n::tr(QStringLiteral("searching")) + QStringLiteral("..."));
    QStringList ids;
    for (const ChannelRef &c : m_channels)
        ids.append(c.id);
    auto call = m_session->messages().searchServerMessages(m_target, ids, query);
    const ServerSearch found = co_await std::move(call);
    if (!guard || generation != m_generation)
        co_return;
    m_loading = false;
    m_total = 0;
    // A failure can come together with hits, when only some channels answered, so both are kept.
    // Hits of 3 in one channel and 2 in another make a total of 5.
    m_searchFailure = found.failure;
    for (const auto &[channel, hits] : found.hits)
        m_total += int(hits.size());
    showResults(found.hits, query);
}

void SearchResultsPanel::showResults(const QList<QPair<QString, QList<Message>>> &hits, const QString &query)
{
    // Takes out everything, the closing stretch included, which has no widget. The layout item is
    // deleted at once but its widget only later, since the retry button can lead here from inside
    // its own click.
    while (m_results->count() > 0) {
        QLayoutItem *item = m_results->takeAt(0);
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    if (!m_searched)
        m_status->setText(i18n::tr(QStringLiteral("search_messages")).toUpper());
    else
        m_status->setText(
            i18n::trArgs(QStringLiteral("search_results"), {{QStringLiteral("count"), QString::number(m_total)}})
                .toUpper());
    // A failure comes first, with its retry; the hits of the channels that answered stay below it.
    const std::optional<RequestFailure> &failure = m_channelsFailure ? m_channelsFailure : m_searchFailure;
    // The old line and button are on their way to deletion, so failureText() and retryButton()
    // must stop returning them even when no new failure follows.
    m_failureLine = nullptr;
    m_retry = nullptr;
    if (failure) {
        // A failure without any hits shows the idle status, as "0 results" would read like a
        // completed search.
        if (m_total == 0)
            m_status->setText(i18n::tr(QStringLiteral("search_messages")).toUpper());
        const QString what = i18n::tr(m_channelsFailure ? QStringLiteral("search_channels_load_failed")
                                                        : QStringLiteral("search_failed"));
        m_failureLine =
            panelText(what + QLatin1Char(' ') + failure->text(), TextStyleSpec{13, 500}, AppColors::textSecondary());
        m_failureLine->setObjectName(QStringLiteral("search-failure"));
        m_results->addWidget(m_failureLine);
        m_retry = new QPushButton(i18n::tr(QStringLiteral("retry")));
        m_retry->setObjectName(QStringLiteral("search-retry"));
        connect(m_retry, &QPushButton::clicked, this, &SearchResultsPanel::retry);
        m_results->addWidget(m_retry, 0, Qt::AlignLeft);
    } else if (m_searched && m_total == 0) {
        // Reached only without a failure, so the user is told that nothing matches only when the
        // search reported no failure.
        m_results->addWidget(
            panelText(i18n::tr(QStringLiteral("no_search_results")), TextStyleSpec{13, 500}, AppColors::textSecondary()));
    }
    for (const auto &[channelId, list] : hits) {
        // Stays empty when the channel is not in m_channels; the heading is then a bare "#".
        QString name;
        for (const ChannelRef &c : m_channels)
            if (c.id == channelId)
                name = c.name;
        m_results->addWidget(panelText(QLatin1Char('#') + name, TextStyleSpec{12, 800}, AppColors::textSecondary()));
        for (const Message &m : list) {
            auto *card = new HitCard;
            card->setObjectName(QStringLiteral("search-hit"));
            card->setCursor(Qt::PointingHandCursor);
            card->setProperty("channel_id", channelId);
            card->setProperty("message_id", m.id());
            // The ids are copied into the handler because the cards outlive `hits`, which belongs
            // to the search that is about to finish.
            card->onClick = [this, channelId, id = m.id()] { Q_EMIT resultTapped(channelId, id); };
            auto *c = new QVBoxLayout(card);
            c->setContentsMargins(8, 6, 8, 6);
            c->addWidget(panelText(messages::formatMessageTime(m.createdAt().text(), nowOf(m_session)),
                              TextStyleSpec{11, 400}, AppColors::textSecondary()));
            QLabel *body = panelText(marked(m.content(), query), TextStyleSpec{13, 400}, AppColors::onSurface());
            // marked() returns escaped HTML even where it finds nothing to make bold. Naming the
            // format keeps QLabel from guessing, which could show the escapes as plain characters.
            body->setTextFormat(Qt::RichText);
            c->addWidget(body);
            m_results->addWidget(card);
        }
    }
    // Put back last after the clearing above, so that a few cards stay at the top instead of
    // spreading over the height.
    m_results->addStretch(1);
}
