/*
 * Shows a server's threads as a searchable, grouped list and lets permitted users pin or close
 * them. The first load, a retry, a matching socket frame and a successful change all go through
 * load(), which stores either the threads or the failure and then calls rebuild(). Typing in the
 * search box calls rebuild() alone, so filtering works on the threads already held. rebuild()
 * chooses the visible page from the loading flag and the failure, so both must be set before it
 * runs. Rows carry only an id, which clicks and menus look up again in the stored threads.
 */
#include "features/channel_list/threads_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "kit/controls/status/status_pane.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/community/channel_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/format/time_ago.h"
#include "core/utils/permissions/permissions.h"

namespace {

// The time the last activity is read against: the session's clock (the system's once it ended).
QDateTime nowOf(const SessionContext *session)
{
    return session ? session->app().clock().now() : QDateTime::currentDateTime();
}

constexpr int kIdRole = Qt::UserRole;
constexpr int kCardGap = 8; // px below each card

// The pages of the panel's body.
enum Page { kLoadingPage = 0, kListPage = 1, kFailedPage = 2 };

QString trThreads(const char *key)
{
    return i18n::tr(QLatin1String(key));
}

// Group headings share the id role with thread cards. Their ids start with "#", so looking one up
// among the threads finds nothing as long as no thread id has that form, and shownRows() can
// report headings and cards alike.
QListWidgetItem *headerItem(const QString &text, const QString &id)
{
    auto *item = new QListWidgetItem(text.toUpper());
    item->setFlags(Qt::NoItemFlags);
    item->setData(kIdRole, id);
    QFont f = item->font();
    f.setPixelSize(11);
    f.setBold(true);
    item->setFont(f);
    item->setForeground(AppColors::textSecondary());
    return item;
}

} // namespace

ThreadsPanel::ThreadsPanel(SessionContext &session, CommunityTarget target, qint64 permissions, QWidget *parent)
    : QWidget(parent), m_session(&session), m_target(std::move(target)), m_permissions(permissions)
{
    setObjectName(QStringLiteral("threads-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    auto *title = new QLabel(trThreads("threads_panel_title"));
    title->setObjectName(QStringLiteral("title"));
    QFont tf = title->font();
    tf.setPixelSize(16);
    tf.setBold(true);
    title->setFont(tf);
    head->addWidget(title, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("close"));
    close->setText(QStringLiteral("\u2715"));
    close->setAutoRaise(true);
    close->setToolTip(trThreads("close"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    head->addWidget(close);
    column->addLayout(head);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(trThreads("search_threads"));
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_query = text; // not trimmed
        rebuild();
    });
    column->addWidget(m_search);

    // The pages must be added in the order of the Page values, because rebuild() selects them by
    // index.
    m_body = new QStackedWidget;
    auto *spinner = new QProgressBar;
    spinner->setObjectName(QStringLiteral("loading"));
    // An equal minimum and maximum of 0 turns the bar into a busy indicator with no percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(120);
    auto *loadingPage = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loadingPage);
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(loadingPage);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("threads-list"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(kCardGap / 2);
    m_list->setWordWrap(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_body->addWidget(m_list);
    m_failedPage = new QWidget;
    m_failedPage->setObjectName(QStringLiteral("threads-failed"));
    auto *failedColumn = new QVBoxLayout(m_failedPage);
    failedColumn->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_failedPage);
    column->addWidget(m_body, 1);

    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QString id = item->data(kIdRole).toString();
        for (const Channel &thread : m_threads)
            if (thread.id() == id && m_onSelected)
                m_onSelected(thread);
    });
    connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (QListWidgetItem *item = m_list->itemAt(pos))
            openMenuAt(item, m_list->viewport()->mapToGlobal(pos));
    });

    // Thread frames of the open server's socket bring the list up to date.
    auto *owner = new QObject(this);
    m_wsOwner = owner;
    // The type is checked to be a string before it is read, since get<std::string>() throws on
    // another JSON type. A type such as "thread_x" triggers a full reload, while "message" is
    // ignored. The loading flag is left alone here, so the current rows stay visible until the new
    // result arrives.
    if (const std::shared_ptr<WsClient> ws = session.api().communityWs)
        ws->onMessage().listen(owner, [this](const Json &frame) {
            const auto type = frame.find("type");
            if (type != frame.end() && type->is_string() &&
                QString::fromStdString(type->get<std::string>()).startsWith(QLatin1String("thread_")))
                async::detach(this, load(), "threads panel reload");
        });

    // Started last because a QCoro task begins running at once and load() ends in rebuild(), which
    // needs the stack, the list and the failure page to exist.
    async::detach(this, load(), "threads panel load");
}

ThreadsPanel::~ThreadsPanel() = default;

void ThreadsPanel::setOnThreadSelected(std::function<void(const Channel &)> handler)
{
    m_onSelected = std::move(handler);
}

void ThreadsPanel::setOnClose(std::function<void()> handler)
{
    m_onClose = std::move(handler);
}

// Either permission bit is enough by itself; otherwise only the thread's creator qualifies. An
// empty own id is refused, so it can't match a thread whose creator id is empty too.
bool ThreadsPanel::canManage(const Channel &thread) const
{
    if (m_permissions & (permissions::kAdministrator | permissions::kManageChannels))
        return true;
    if (!m_session)
        return false;
    const std::optional<QString> me = m_session->identity().userId;
    return me && !me->isEmpty() && thread.threadCreatorId() == *me;
}

void ThreadsPanel::retry()
{
    // Both fields change before rebuild(): with the failure still set and loading false, it would
    // build the failure page again instead of showing the spinner.
    m_loading = true;
    m_failure.reset();
    rebuild();
    async::detach(this, load(), "threads panel retry");
}

QCoro::Task<> ThreadsPanel::load()
{
    if (!m_session)
        co_return;
    // The panel can be destroyed while the request is pending. The guard is tested right after the
    // wait, before any member is touched.
    async::OwnerGuard guard(this);
    auto loading = m_session->channels().loadAllThreads(m_target);
    ListLoad<Channel> threads = co_await std::move(loading);
    if (!guard)
        co_return;
    // A success clears an earlier failure, as the result then carries none. A failed load keeps
    // the previous threads in m_threads, although the failure page covers them.
    m_failure = threads.failure;
    if (!m_failure)
        m_threads = std::move(threads.items);
    m_loading = false;
    ++m_loads;
    rebuild();
}

void ThreadsPanel::showFailure()
{
    // rebuild() comes here each time it runs in the failed state, for instance on every key typed
    // in the search box, so the former pane has to go first. Deletion waits for the event loop;
    // hiding it keeps two panes from showing together meanwhile.
    if (m_failurePane) {
        m_failurePane->hide();
        m_failurePane->deleteLater();
    }
    QPointer<ThreadsPanel> self(this);
    m_failurePane = new StatusPane(glyphs::cloudOff, trThreads("threads_load_failed"), m_failure->text(), std::nullopt,
                                   StatusPaneAction{trThreads("retry"),
                                                    [self] {
                                                        if (self)
                                                            self->retry();
                                                    },
                                                    glyphs::refresh});
    m_failurePane->setObjectName(QStringLiteral("threads-failure"));
    m_failedPage->layout()->addWidget(m_failurePane);
}

void ThreadsPanel::rebuild()
{
    if (!m_loading && m_failure) {
        showFailure();
        m_body->setCurrentIndex(kFailedPage);
        return;
    }
    // The pane's own retry action can lead here through retry(), so the pane is deleted later
    // rather than while its handler may still be running.
    if (m_failurePane) {
        m_failurePane->hide();
        m_failurePane->deleteLater();
        m_failurePane = nullptr;
    }
    m_body->setCurrentIndex(m_loading ? kLoadingPage : kListPage);
    m_list->clear();
    QList<Channel> joined, older, closed;
    // Both sides are lowercased, so "Bug" finds "debugging". An empty query keeps every thread.
    const QString query = m_query.toLower();
    // Archived is tested first: a thread that is both archived and pinned lands in the closed
    // group, yet its card still gets the pin mark below. Pinned threads that aren't archived go to
    // joined, and the rest to older. Within a group the order of m_threads is kept.
    for (const Channel &thread : m_threads) {
        if (!query.isEmpty() && !thread.name().toLower().contains(query))
            continue;
        (thread.isArchived() ? closed : thread.isPinned() ? joined : older).append(thread);
    }
    const auto addCards = [this](const QList<Channel> &threads) {
        for (const Channel &thread : threads) {
            QString text = thread.isPinned() ? QStringLiteral("\U0001F4CC ") + thread.name() : thread.name();
            // A missing or unparsable time leaves the card with the name alone.
            if (thread.lastActivityAt()) {
                const QDateTime at = QDateTime::fromString(*thread.lastActivityAt(), Qt::ISODateWithMs);
                if (at.isValid())
                    text += QLatin1Char('\n') + display::formatTimeAgo(at, nowOf(m_session));
            }
            auto *item = new QListWidgetItem(text);
            item->setData(kIdRole, thread.id());
            item->setData(Qt::AccessibleTextRole, QStringLiteral("thread-") + thread.id());
            item->setBackground(AppColors::cardBackground());
            m_list->addItem(item);
        }
    };
    if (!joined.isEmpty()) {
        m_list->addItem(headerItem(
            i18n::trArgs(QStringLiteral("joined_threads"), {{QStringLiteral("count"), QString::number(joined.size())}}),
            QStringLiteral("#joined ") + QString::number(joined.size())));
        addCards(joined);
    }
    if (!older.isEmpty()) {
        m_list->addItem(headerItem(trThreads("older_threads"), QStringLiteral("#older")));
        addCards(older);
    }
    if (!closed.isEmpty()) {
        m_list->addItem(headerItem(trThreads("closed_threads"), QStringLiteral("#closed")));
        addCards(closed);
    }
    // Headings are added only for groups with threads, so a count of zero means that there are no
    // threads or that the search excluded them all.
    if (m_list->count() == 0) {
        auto *empty = new QListWidgetItem(trThreads("threads"));
        empty->setFlags(Qt::NoItemFlags);
        empty->setTextAlignment(Qt::AlignCenter);
        empty->setData(kIdRole, QStringLiteral("#empty"));
        empty->setForeground(AppColors::textSecondary());
        m_list->addItem(empty);
    }
}

QStringList ThreadsPanel::shownRows() const
{
    QStringList out;
    // On failure rebuild() returns before clearing the list, so rows from an earlier load may
    // still be in it. They aren't on screen and mustn't be reported.
    if (m_loading || m_failure)
        return out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->data(kIdRole).toString();
    return out;
}

void ThreadsPanel::openMenuAt(QListWidgetItem *item, const QPoint &globalPos)
{
    // The menu's actions capture this id, not the item: a reload while the menu is open clears the
    // list and deletes its items.
    const QString id = item->data(kIdRole).toString();
    std::optional<Channel> thread;
    for (const Channel &c : m_threads)
        if (c.id() == id)
            thread = c;
    // Headings and the empty row stop here because no thread has their id. Users who may not
    // manage the thread get no menu at all.
    if (!thread || !canManage(*thread))
        return;
    if (m_menu)
        m_menu->deleteLater();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("thread-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    // The wanted state is fixed when the menu opens. For an unpinned thread pin is true, and the
    // action sends true even if a reload changes the thread before it is clicked.
    const bool pin = !thread->isPinned();
    QAction *pinning = menu->addAction(trThreads(pin ? "pin_thread" : "unpin_thread"));
    pinning->setObjectName(pin ? QStringLiteral("pin_thread") : QStringLiteral("unpin_thread"));
    connect(pinning, &QAction::triggered, this,
            [this, id, pin] { async::detach(this, change(id, false, pin), "thread pin"); });
    QAction *closing = menu->addAction(trThreads("close_thread"));
    closing->setObjectName(QStringLiteral("close_thread"));
    connect(closing, &QAction::triggered, this,
            [this, id] { async::detach(this, change(id, true, false), "thread close"); });
    menu->popup(globalPos);
}

// The id is taken by value so that the coroutine owns it across its waits; a reference could
// outlive the caller's string. When close is true, pin is ignored.
QCoro::Task<> ThreadsPanel::change(QString threadId, bool close, bool pin)
{
    if (!m_session)
        co_return;
    async::OwnerGuard guard(this);
    auto call = close ? m_session->channels().closeThread(m_target, threadId)
                      : m_session->channels().pinThread(m_target, threadId, pin);
    const bool ok = co_await std::move(call);
    if (!guard)
        co_return;
    // A successful change reloads the list instead of editing the stored thread, so its new group
    // comes from the service's answer.
    if (ok) {
        auto reloading = load();
        co_await std::move(reloading);
        co_return;
    }
    // On failure the list stays as it was. The signal carries the untranslated key, while the
    // toast shows the translated text and is skipped when no messenger is found for this widget.
    emit notice(QStringLiteral("action_failed"));
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show({trThreads("action_failed"), kToastDuration, {}, {}});
}
