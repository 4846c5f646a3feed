/*
 * Draws the blocked list by throwing the whole page away and building it again: rebuild() reads
 * the friend store together with m_loadingBlocked and m_unblocking, then hands the scroll area a
 * fresh widget. Store changes and language changes go through requestRebuild(), which folds a
 * burst into one rebuild on a later turn of the event loop, while reload(), unblock() and palette
 * changes rebuild at once. Both coroutines test their guard after the wait, since the widget may
 * be gone by then. The lookup methods find rows through object names that contain the user id.
 */
#include "features/people/blocked_people_list.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/friend_service.h"
#include "core/theme/app_colors.h"
#include "features/people/people_chips.h"
#include "kit/controls/avatar/user_avatar.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace people_ui {

namespace {

// A radius, not a diameter: row() assigns it to spec.radius.
constexpr int kBlockedAvatar = 20; // px

QLabel *blockedText(const QString &text, int px, int weight, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Names come from other people; plain text keeps markup typed into one from being rendered.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    // Zero minimum width with the Ignored policy lets a long name shrink with the row. Otherwise
    // its full length would widen the page, which has no horizontal scroll bar.
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setText(text);
    return label;
}

// The username goes under the label only where it adds something: display name "Ann" with username
// "ann92" gives "ann92". When the label already is the username, the result is empty and row()
// adds no second line.
QString secondLine(const Friend &record)
{
    if (!record.friendProfile())
        return {};
    const QString username = record.friendProfile()->username();
    return !username.isEmpty() && username != blockedLabel(record) ? username : QString();
}

} // namespace

QString blockedLabel(const Friend &record)
{
    if (!record.friendProfile())
        return {};
    // Trimming comes before the empty test, so a display name of nothing but spaces also falls
    // back to the username.
    const QString display = record.friendProfile()->displayName().value_or(QString()).trimmed();
    return display.isEmpty() ? record.friendProfile()->username() : display;
}

BlockedPeopleList::BlockedPeopleList(SessionContext &session, QWidget *parent)
    : QWidget(parent), m_session(&session), m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("blocked_people_list"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll);
    // Calling rebuild() directly here would build one page for each store change; several changes
    // in one turn now cost a single page.
    m_sub = session.friends().listen(this, [this] { requestRebuild(); });
    // The first page is made before the reload starts. m_loadingBlocked begins as true, so an
    // empty store shows the spinner, while people already held by the store are listed at once.
    rebuild();
    async::detach(this, reload(), "reloading the blocked list");
}

BlockedPeopleList::~BlockedPeopleList()
{
    // Ended before the members are destroyed, so that a store change cannot call into a
    // half-destroyed widget.
    m_sub.cancel();
}

// Refreshes the store and returns nothing: rebuild() reads the outcome from blockedList() and
// blockedLoadFailure().
QCoro::Task<> BlockedPeopleList::reload()
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    auto loading = m_session->friends().refreshBlocked();
    co_await std::move(loading);
    // Members may be touched again only after this test, because the widget can be destroyed
    // during the wait.
    if (!guard)
        co_return;
    // Must come before rebuild(): while the flag is true an empty list can only show the spinner,
    // not the failure or the "nobody" page.
    m_loadingBlocked = false;
    rebuild();
}

// The id is taken by value so that the coroutine keeps its own copy across the wait, when the row
// that supplied it may already have been deleted.
QCoro::Task<> BlockedPeopleList::unblock(QString userId)
{
    async::OwnerGuard guard(this);
    // A second tap for a person whose unblock is still running ends here, so one request per
    // person is in flight.
    if (!m_session || m_unblocking.contains(userId))
        co_return;
    // Inserted before rebuild(), which makes this person's new button disabled.
    m_unblocking.insert(userId);
    rebuild();
    auto unblocking = m_session->friends().unblock(userId);
    const bool ok = co_await std::move(unblocking);
    if (!guard)
        co_return;
    // Removed on success and on failure alike. If the store still lists the person, the row comes
    // back with its button enabled and can be tried again.
    m_unblocking.remove(userId);
    rebuild();
    if (!ok)
        if (ToastMessenger *messenger = ToastMessenger::of(this))
            messenger->show(Toast{i18n::tr(QStringLiteral("unblock_failed"))});
}

void BlockedPeopleList::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        rebuild(); // colours are read as the page is made: made again at once, never from a tap
    else if (event->type() == QEvent::LanguageChange)
        requestRebuild();
}

// The first call arms a zero timer and sets the flag; further calls return until rebuild() clears
// it. With this as the timer's context, nothing runs if the widget is destroyed first.
void BlockedPeopleList::requestRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void BlockedPeopleList::rebuild()
{
    // Cleared ahead of the session test, otherwise an early return would leave requestRebuild()
    // blocked for good. After a direct rebuild() a timer already armed still fires and just builds
    // the page once more.
    m_rebuildPending = false;
    if (!m_session)
        return;
    FriendStore &store = m_session->friends();
    const QList<Friend> &blocked = store.blockedList();
    // A failure recorded by an earlier load does not count while a new one is running.
    const bool failed = !m_loadingBlocked && store.blockedLoadFailure().has_value();
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const auto retry = [self = QPointer<BlockedPeopleList>(this)] {
        if (!self)
            return;
        self->m_loadingBlocked = true;
        self->rebuild();
        async::detach(self, self->reload(), "reloading the blocked list");
    };
    // An empty list has three meanings, told apart in this order: still loading, failed, really
    // empty. A list with people in it is shown in each of these states.
    if (blocked.isEmpty() && m_loadingBlocked) {
        m_shown = QStringLiteral("spinner");
        column->addStretch(1);
        column->addWidget(new CustomLoader(24), 0, Qt::AlignCenter);
        column->addStretch(1);
    } else if (blocked.isEmpty() && failed) {
        // A reload that failed says so; it never claims that nobody is blocked.
        m_shown = QStringLiteral("failed");
        auto *pane = new StatusPane(icons::error, i18n::tr(QStringLiteral("blocked_load_failed")), std::nullopt,
                                    std::nullopt, StatusPaneAction{i18n::tr(QStringLiteral("retry")), retry, {}});
        pane->setObjectName(QStringLiteral("blocked_load_failed"));
        column->addWidget(pane, 1);
    } else if (blocked.isEmpty()) {
        m_shown = QStringLiteral("empty");
        auto *empty = new EmptyState(icons::block, i18n::tr(QStringLiteral("blocked_none")));
        empty->setObjectName(QStringLiteral("blocked_none"));
        column->addWidget(empty, 1);
    } else {
        m_shown = QStringLiteral("list");
        column->addWidget(new SettingsIntro(i18n::tr(QStringLiteral("blocked_hint")), page));
        // People known from before stay listed when the refresh failed; this line above them says
        // the list may be out of date.
        if (failed) {
            auto *stale = new QWidget(page);
            stale->setObjectName(QStringLiteral("blocked_load_failed"));
            auto *staleRow = new QHBoxLayout(stale);
            staleRow->setContentsMargins(0, 0, 0, 0);
            auto *text = blockedText(i18n::tr(QStringLiteral("blocked_load_failed")), 13, 400, stale);
            text->setWordWrap(true);
            QPalette pal = text->palette();
            pal.setColor(QPalette::WindowText, AppColors::danger());
            text->setPalette(pal);
            staleRow->addWidget(text, 1);
            auto *again = new QPushButton(i18n::tr(QStringLiteral("retry")), stale);
            again->setObjectName(QStringLiteral("blocked_retry"));
            connect(again, &QPushButton::clicked, this, retry);
            staleRow->addWidget(again);
            column->addWidget(stale);
        }
        QList<QWidget *> rows;
        for (const Friend &record : blocked)
            rows.append(row(record));
        column->addWidget(new SettingsGroup(rows));
        column->addStretch(1);
    }
    // Deletes the old page with all its rows, so pointers obtained from rowFor() or
    // unblockButtonFor() must not be kept across a rebuild. On the first run there is no old page
    // and the delete does nothing.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(page);
}

// Needs a live m_session, which rebuild() has tested before calling it.
QWidget *BlockedPeopleList::row(const Friend &record)
{
    const QString id = m_session->friends().otherId(record);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("blocked_row_") + id);
    auto *rowLayout = new QHBoxLayout(box);
    rowLayout->setContentsMargins(12, 10, 12, 10);
    rowLayout->setSpacing(12);
    UserAvatarSpec spec;
    spec.name = blockedLabel(record);
    spec.userId = id;
    spec.radius = kBlockedAvatar;
    if (record.friendProfile())
        spec.avatarUrl = record.friendProfile()->avatarUrl();
    rowLayout->addWidget(new UserAvatar(m_session->app().ui().imagesPtr(), spec, box, m_session.data()));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *label = blockedText(blockedLabel(record), 14, 700, box);
    label->setObjectName(QStringLiteral("blocked_label"));
    texts->addWidget(label);
    const QString second = secondLine(record);
    // Without a second line no "blocked_username" label exists, and secondLineOf() then answers
    // with an empty string.
    if (!second.isEmpty()) {
        auto *under = blockedText(second, 12, 400, box);
        under->setObjectName(QStringLiteral("blocked_username"));
        QPalette pal = under->palette();
        pal.setColor(QPalette::WindowText, AppColors::textSecondary());
        under->setPalette(pal);
        texts->addWidget(under);
    }
    // The stretch gives the texts all the width left over by the avatar and the button.
    rowLayout->addLayout(texts, 1);
    auto *button = new QPushButton(i18n::tr(QStringLiteral("unblock")), box);
    button->setObjectName(QStringLiteral("blocked_unblock_") + id);
    setButtonVariant(button, ButtonVariant::outlined);
    // The row is new after each rebuild, so the disabled state has to come from m_unblocking and
    // not from the old button.
    button->setEnabled(!m_unblocking.contains(id));
    connect(button, &QPushButton::clicked, this, [this, id] {
        // The row may go with the store's change: the unblock starts after the click.
        QTimer::singleShot(0, this, [this, id] { async::detach(this, unblock(id), "unblocking"); });
    });
    rowLayout->addWidget(button);
    return box;
}

QWidget *BlockedPeopleList::rowFor(const QString &userId) const
{
    return m_scroll->widget() ? m_scroll->widget()->findChild<QWidget *>(QStringLiteral("blocked_row_") + userId)
                              : nullptr;
}

QAbstractButton *BlockedPeopleList::unblockButtonFor(const QString &userId) const
{
    return m_scroll->widget()
               ? m_scroll->widget()->findChild<QAbstractButton *>(QStringLiteral("blocked_unblock_") + userId)
               : nullptr;
}

// Searches the page recursively, since the rows sit inside the settings group. The prefix is 12
// characters long: "blocked_row_42" gives "42".
QStringList BlockedPeopleList::rowIds() const
{
    QStringList ids;
    if (!m_scroll->widget())
        return ids;
    for (QWidget *w : m_scroll->widget()->findChildren<QWidget *>())
        if (w->objectName().startsWith(QStringLiteral("blocked_row_")))
            ids.append(w->objectName().mid(12));
    return ids;
}

// Reads the text from the label on screen, not from the store, so it reflects the last rebuild.
QString BlockedPeopleList::labelOf(const QString &userId) const
{
    QWidget *r = rowFor(userId);
    auto *label = r ? r->findChild<QLabel *>(QStringLiteral("blocked_label")) : nullptr;
    return label ? label->text() : QString();
}

QString BlockedPeopleList::secondLineOf(const QString &userId) const
{
    QWidget *r = rowFor(userId);
    auto *label = r ? r->findChild<QLabel *>(QStringLiteral("blocked_username")) : nullptr;
    return label ? label->text() : QString();
}

} // namespace people_ui
