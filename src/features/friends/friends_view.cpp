/*
 * Shows the friends page as four tabs, three lists and an add-by-username form, on top of the
 * session's FriendStore. State flows one way: a store change or tab click leads to rebuild(),
 * which derives the rows, checked pill, badge and visible page afresh. Row buttons and swipes come
 * back through FriendsListActions and start detached coroutines that mark the row busy, await the
 * store or DM service, then clear the mark. Since the view can be destroyed during any wait, these
 * coroutines hold a QPointer to it and test it before touching members again. Pills, lists and
 * pages are all indexed by the numeric value of FriendsTab, so their build order has to follow
 * that enum.
 */
#include "features/friends/friends_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/dm/dm_service.h"
#include "core/l10n/translations.h"
#include "core/services/friend_service.h"
#include "core/services/profile_service.h"
#include "core/shell/resume_refresh.h"
#include "core/theme/app_colors.h"
#include "core/utils/format/responsive.h"
#include "features/auth/guest_dialogs.h"
#include "features/friends/friends_list.h"
#include "features/home/account_pane.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/app_theme.h"

namespace friends_ui {

namespace {

using friends::FriendsTab;
using friends::Row;

constexpr Glyph kPersonAdd{0xe7fe};
constexpr Glyph kPersonAddOutline{0xea4d};
constexpr Glyph kPersonOff{0xe510};
constexpr Glyph kPeople{0xe7fb};
constexpr Glyph kInbox{0xe156};
constexpr Glyph kLock{0xe897};
constexpr int kPillHeight = 32; // px

// The pixmap has 40 x 40 device pixels at a ratio of 2, so painting happens in a 20 x 20 logical
// square and stays sharp on dense screens. The ratio has to be set before the painter is opened,
// or the glyph would fill only a quarter of the pixmap.
QIcon glyphIcon(Glyph g, const QColor &colour)
{
    QPixmap pixmap(40, 40);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    glyph::paint(&p, QRectF(0, 0, 20, 20), g, 18, colour);
    return QIcon(pixmap);
}

// The returned string does two jobs: it ends the pill's object name, and for the three list tabs
// it is also the translation key of the label. Changing one therefore changes both.
const char *pillKey(FriendsTab tab)
{
    switch (tab) {
    case FriendsTab::online:
        return "online";
    case FriendsTab::all:
        return "all";
    case FriendsTab::pending:
        return "pending";
    case FriendsTab::add:
        break;
    }
    return "add_friend";
}

} // namespace

// One pill of the tab bar: the primary colour at 20 % behind a bold label when selected,
// transparent with a secondary label otherwise; the Add pill is an icon, filled while selected.
class TabPill : public QPushButton
{
public:
    // Being checkable lets isChecked() carry the selection that paintEvent() reads; rebuild() is
    // what sets it to match the current tab.
    TabPill(FriendsTab tab, QWidget *parent) : QPushButton(parent), m_tab(tab)
    {
        setObjectName(QStringLiteral("friends-tab-") + QString::fromLatin1(pillKey(tab)));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kPillHeight);
    }
    // The badge takes part in sizeHint(), so the layout must be told as well as the painter; a
    // repaint alone would squeeze a new badge into the old width.
    void setBadge(const QString &badge)
    {
        m_badge = badge;
        updateGeometry();
        update();
    }
    const QString &badge() const { return m_badge; }

    // Text is measured at weight 700 even though an unselected label is painted at 500, so
    // selecting a pill doesn't shift its neighbours. The 28 covers the 14 px padding on both
    // sides, and the 20 covers the badge's own 12 px padding, the 6 px gap and 2 px to spare. A 50
    // px label with an 8 px badge text gives 50 + 28 + 8 + 20 = 106.
    QSize sizeHint() const override
    {
        if (m_tab == FriendsTab::add)
            return {kPillHeight + 8, kPillHeight};
        const QFontMetrics m(TextStyleSpec{14, 700}.font());
        int w = m.horizontalAdvance(text()) + 28;
        if (!m_badge.isEmpty())
            w += QFontMetrics(TextStyleSpec{11, 800}.font()).horizontalAdvance(m_badge) + 20;
        return {w, kPillHeight};
    }

protected:
    // The base class isn't called, so nothing of the style's button appears: label, badge and
    // selected background are all drawn here. The paddings must stay in step with sizeHint(), or
    // labels get cut.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the antialiased outline inside the widget. It costs 1 px of
        // width, which the spare pixels in sizeHint() absorb.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isChecked()) {
            QColor wash = AppColors::primary();
            wash.setAlphaF(0.2f);
            p.setPen(Qt::NoPen);
            p.setBrush(wash);
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        const QColor ink = isChecked() ? AppColors::textBright() : AppColors::textSecondary();
        if (m_tab == FriendsTab::add) {
            glyph::paint(&p, box, isChecked() ? kPersonAdd : kPersonAddOutline, 20, ink);
            return;
        }
        QRectF room = box.adjusted(14, 0, -14, 0);
        if (!m_badge.isEmpty()) {
            const QFont small = TextStyleSpec{11, 800}.font();
            const qreal bw = QFontMetrics(small).horizontalAdvance(m_badge) + 12;
            // The badge sits at the trailing end: right in left-to-right layouts, left in
            // right-to-left ones. The label's room then shrinks on that same side by the badge
            // width plus a 6 px gap, so the text is centred in what remains.
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            const QRectF badge(rtl ? room.left() : room.right() - bw, box.center().y() - 9, bw, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::pick(QColor(0xFFF44336), QColor(0xFFB42318)));
            p.drawRoundedRect(badge, 9, 9);
            p.setPen(Qt::white);
            p.setFont(small);
            p.drawText(badge, Qt::AlignCenter, m_badge);
            room.adjust(rtl ? bw + 6 : 0, 0, rtl ? 0 : -bw - 6, 0);
        }
        p.setPen(ink);
        p.setFont(TextStyleSpec{14, isChecked() ? 700 : 500}.font());
        p.drawText(room, Qt::AlignCenter, text());
    }

private:
    FriendsTab m_tab;
    QString m_badge;
};

// The starting tab is read from m_in because the parameter has been moved from by then. Members
// initialise in declaration order, so m_in has to be declared ahead of m_tab.
FriendsView::FriendsView(SessionContext &session, FriendsViewInputs inputs, QWidget *parent)
    : QWidget(parent), m_session(&session), m_in(std::move(inputs)), m_tab(m_in.initialTab),
      m_top(new QStackedLayout(this)), m_loader(new CustomLoader(32)), m_content(new QWidget)
{
    setObjectName(QStringLiteral("friends-view"));
    auto *loaderPage = new QWidget;
    loaderPage->setObjectName(QStringLiteral("friends-loader"));
    auto *loaderColumn = new QVBoxLayout(loaderPage);
    loaderColumn->addWidget(m_loader, 0, Qt::AlignCenter);
    // rebuild() picks these pages by number: the loader must be added first as 0 and the content
    // second as 1.
    m_top->addWidget(loaderPage);
    m_top->addWidget(m_content);

    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header goes in before the pages so that it ends up above them; the column layout must
    // already be installed on m_content, as buildHeader() appends to it.
    buildHeader(m_content);
    m_pages = new QStackedWidget(m_content);
    m_pages->setObjectName(QStringLiteral("friends-pages"));
    column->addWidget(m_pages, 1);

    // The lists keep their own copies of these callbacks, so they hold a guarded pointer and do
    // nothing once the view is gone.
    const QPointer<FriendsView> self(this);
    FriendsListActions actions{
        .openConversation = [self](const Row &r) { if (self) self->openConversation(r); },
        .removeFriend = [self](const Row &r) { if (self) self->confirmRemove(r); },
        .answer = [self](const Row &r, bool accept) { if (self) self->answer(r, accept); },
        .withdraw = [self](const Row &r) { if (self) self->withdraw(r); },
    };
    // The All page's empty state switches to the Add tab, for guests too.
    auto *addButton = new QPushButton;
    addButton->setObjectName(QStringLiteral("friends-empty-add"));
    connect(addButton, &QPushButton::clicked, this, [this] { setTab(FriendsTab::add); });
    const bool guest = session.app().tokens().isGuest();
    // The order is online, all, pending, and the add page follows as the fourth entry of m_pages.
    // list() and rebuild() index by int(tab), so inserting a list elsewhere would show the wrong
    // page for a tab.
    m_lists << new FriendsList(QStringLiteral("friends-online"), actions,
                               new EmptyState(kPersonOff, i18n::tr(QStringLiteral("no_friends_online"))))
            << new FriendsList(QStringLiteral("friends-all"), actions,
                               new EmptyState(kPeople,
                                              i18n::tr(guest ? QStringLiteral("guest_friends_locked")
                                                       : QStringLiteral("friends_empty_body")),
                                              i18n::tr(QStringLiteral("friends_empty_title")), 80, addButton))
            << new FriendsList(QStringLiteral("friends-pending"), actions,
                               new EmptyState(kInbox, i18n::tr(QStringLiteral("no_invites"))));
    for (FriendsList *l : m_lists)
        m_pages->addWidget(l);
    m_addPage = buildAddPage();
    m_pages->addWidget(m_addPage);

    FriendStore &store = session.friends();
    // The listener is in place before the first refresh starts, so a change the refresh reports
    // straight away isn't missed. The rebuild() at the end of the constructor paints what the
    // store already holds without waiting for that refresh.
    m_storeSub = store.listen(this, [this] { rebuild(); });
    if (m_in.resume)
        m_resumeSub = m_in.resume->listen(this, [this] {
            if (m_session)
                async::detach(this, m_session->friends().refresh(true), "friends refresh on resume");
        });
    async::detach(this, store.refresh(false), "friends first refresh");
    retranslate();
    rebuild();
}

// Both callbacks capture this, so they are cancelled before the members they use are destroyed.
FriendsView::~FriendsView()
{
    m_storeSub.cancel();
    m_resumeSub.cancel();
}

// Appends the title, the pills and a rule to the column layout of `content`. The static_cast means
// that layout has to exist and be a QVBoxLayout.
void FriendsView::buildHeader(QWidget *content)
{
    auto *header = new QWidget(content);
    header->setObjectName(QStringLiteral("friends-header"));
    header->setFixedHeight(kHeaderHeight);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(6);
    m_title = new KitText({}, TextStyleSpec{18, 800}, [] { return AppColors::textBright(); }, KitText::Mode::elide);
    m_title->setObjectName(QStringLiteral("friends-title"));
    row->addWidget(m_title);
    row->addSpacing(12);
    // A pill's position in m_pills is its tab number: pill() and rebuild() look it up by int(tab),
    // and retranslate() turns the index back into a tab.
    for (const FriendsTab tab : {FriendsTab::online, FriendsTab::all, FriendsTab::pending, FriendsTab::add}) {
        auto *pill = new TabPill(tab, header);
        // A click on a checkable button flips its own check mark, even on the selected pill.
        // setTab() runs rebuild(), which sets the marks again from m_tab, so clicking the current
        // tab leaves it selected.
        connect(pill, &QPushButton::clicked, this, [this, tab] { setTab(tab); });
        m_pills << pill;
        // The stretch before the last pill pushes Add to the far end of the header.
        if (tab == FriendsTab::add)
            row->addStretch(1);
        row->addWidget(pill);
    }
    static_cast<QVBoxLayout *>(content->layout())->addWidget(header);
    auto *rule = new QFrame(content);
    rule->setFrameShape(QFrame::HLine);
    rule->setObjectName(QStringLiteral("friends-header-rule"));
    static_cast<QVBoxLayout *>(content->layout())->addWidget(rule);
}

// Builds both the guest notice and the invite form; rebuild() shows one and hides the other by
// account kind. The page is returned without a parent and is owned by m_pages once the constructor
// adds it.
QWidget *FriendsView::buildAddPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("friends-add"));
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(16, 32, 16, 16);

    m_guestLock = new QWidget(page);
    m_guestLock->setObjectName(QStringLiteral("friends-guest-lock"));
    auto *lockColumn = new QVBoxLayout(m_guestLock);
    auto *lockIcon = new QLabel(QString(QChar(kLock.code)), m_guestLock);
    lockIcon->setFont(glyph::iconFont(48));
    lockIcon->setAlignment(Qt::AlignCenter);
    lockColumn->addWidget(lockIcon);
    auto *lockText = new KitText(i18n::tr(QStringLiteral("guest_feature_locked")), TextStyleSpec{15, 500},
                                 [] { return AppColors::textSecondary(); });
    lockText->setAlignment(Qt::AlignHCenter);
    lockColumn->addWidget(lockText);
    auto *upgrade = new QPushButton(i18n::tr(QStringLiteral("upgrade_account_cta")), m_guestLock);
    upgrade->setObjectName(QStringLiteral("friends-upgrade"));
    connect(upgrade, &QPushButton::clicked, this, [this] {
        // The view is passed as a parameter and not captured. Parameters are copied into the
        // coroutine frame, whereas captures would live in the temporary lambda, which is destroyed
        // at the end of this statement while the dialog is still open.
        if (m_session)
            async::detach(this, [](QPointer<FriendsView> view) -> QCoro::Task<> {
                if (!view || !view->m_session)
                    co_return;
                auto shown = showUpgradeAccountDialog(view->m_session->app(), view);
                co_await std::move(shown);
            }(this), "friends upgrade account");
    });
    lockColumn->addWidget(upgrade, 0, Qt::AlignHCenter);
    outer->addWidget(m_guestLock, 0, Qt::AlignTop | Qt::AlignHCenter);

    m_form = new QWidget(page);
    m_form->setObjectName(QStringLiteral("friends-add-form"));
    m_form->setMaximumWidth(kFormWidth);
    auto *form = new QVBoxLayout(m_form);
    form->setSpacing(10);
    auto *tile = new QLabel(QString(QChar(kPersonAdd.code)), m_form);
    tile->setFont(glyph::iconFont(40));
    tile->setAlignment(Qt::AlignCenter);
    form->addWidget(tile);
    auto *heading = new KitText(i18n::tr(QStringLiteral("add_friend_header")), TextStyleSpec{20, 800},
                                [] { return AppColors::textBright(); });
    heading->setAlignment(Qt::AlignHCenter);
    form->addWidget(heading);
    auto *desc = new KitText(i18n::tr(QStringLiteral("add_friend_desc")), TextStyleSpec{14, 500},
                             [] { return AppColors::textSecondary(); });
    desc->setAlignment(Qt::AlignHCenter);
    form->addWidget(desc);
    m_username = new QLineEdit(m_form);
    m_username->setObjectName(QStringLiteral("friends-username"));
    m_username->setPlaceholderText(i18n::tr(QStringLiteral("enter_username_placeholder")));
    m_username->addAction(glyphIcon(kPersonAdd, AppColors::textSecondary()), QLineEdit::LeadingPosition);
    form->addWidget(m_username);
    m_send = new QPushButton(m_form);
    m_send->setObjectName(QStringLiteral("friends-send"));
    m_send->setMinimumHeight(40);
    // A layout on the button itself centres the spinner over it; syncSendButton() empties the
    // label while the spinner shows, so the two don't overlap.
    auto *spinRow = new QHBoxLayout(m_send);
    m_sendSpinner = new CustomLoader(18, QColor(Qt::white), m_send);
    spinRow->addWidget(m_sendSpinner, 0, Qt::AlignCenter);
    m_sendSpinner->hide();
    form->addWidget(m_send);
    connect(m_username, &QLineEdit::textChanged, this, [this] { syncSendButton(); });
    // Return in the field doesn't pass through the send button, so its disabled state gives no
    // protection here and m_sending has to be tested directly.
    connect(m_username, &QLineEdit::returnPressed, this, [this] {
        if (!m_sending)
            submit(m_username->text());
    });
    connect(m_send, &QPushButton::clicked, this, [this] { submit(m_username->text()); });
    outer->addWidget(m_form, 0, Qt::AlignTop | Qt::AlignHCenter);
    outer->addStretch(1);
    return page;
}

// True only while there is a session, the app isn't in off-grid mode and the store hasn't loaded.
// Off-grid mode goes straight to the content, so the page doesn't sit on a loader there.
bool FriendsView::loading() const
{
    return m_session && !m_session->app().offgridMode() && !m_session->friends().loaded();
}

void FriendsView::setTab(FriendsTab tab)
{
    m_tab = tab;
    rebuild();
}

// An index outside the list gives null, as QList::value() returns a default-constructed pointer.
QPushButton *FriendsView::pill(FriendsTab tab) const
{
    return m_pills.value(int(tab));
}

QString FriendsView::pendingBadge() const
{
    return m_pills.value(int(FriendsTab::pending))->badge();
}

// The Add tab has a form and no list, so it gives null; callers must allow for that.
FriendsList *FriendsView::list(FriendsTab tab) const
{
    return tab == FriendsTab::add ? nullptr : m_lists.value(int(tab));
}

// Recomputes the whole page from the store and m_tab without patching earlier state, so it can be
// called at any time after construction and repeated without harm.
void FriendsView::rebuild()
{
    if (!m_session)
        return;
    m_top->setCurrentIndex(loading() ? 0 : 1);
    FriendStore &store = m_session->friends();
    const friends::Lists lists{store.friendList(), store.incomingList(), store.outgoingList()};
    // The time is taken once and handed to all three row builders, so the tabs are worked out for
    // the same moment.
    const QDateTime now = m_session->app().clock().now();
    const auto otherOf = [&store](const Friend &f) { return store.otherId(f); };
    m_lists.at(int(FriendsTab::online))->setRows(friends::onlineRows(lists, now, otherOf));
    m_lists.at(int(FriendsTab::all))->setRows(friends::allRows(lists, now, otherOf));
    m_lists.at(int(FriendsTab::pending))->setRows(friends::pendingRows(lists, now, otherOf));
    for (TabPill *pill : m_pills)
        pill->setChecked(m_pills.indexOf(pill) == int(m_tab));
    // Counts received requests only, though the Pending tab lists sent ones too: 3 received and 2
    // sent give "3". With none received the string is empty, which makes the pill drop its badge.
    const qsizetype received = store.incomingList().size();
    m_pills.at(int(FriendsTab::pending))->setBadge(received > 0 ? QString::number(received) : QString());
    m_pages->setCurrentIndex(int(m_tab));
    // Read anew on each rebuild, so the Add page switches between notice and form at the next
    // rebuild after the account kind changes.
    const bool guest = m_session->app().tokens().isGuest();
    m_guestLock->setVisible(guest);
    m_form->setVisible(!guest);
    syncSendButton();
}

// Runs once from the constructor and again on each language change. The Add pill paints an icon
// without text, so its name goes into the tooltip and the accessible name.
void FriendsView::retranslate()
{
    m_title->setText(i18n::tr(QStringLiteral("friends")));
    for (TabPill *pill : m_pills) {
        const auto tab = FriendsTab(m_pills.indexOf(pill));
        if (tab == FriendsTab::add) {
            pill->setToolTip(i18n::tr(QStringLiteral("add_friend")));
            pill->setAccessibleName(i18n::tr(QStringLiteral("add_friend")));
        } else {
            pill->setText(i18n::tr(QString::fromLatin1(pillKey(tab))));
        }
        pill->updateGeometry();
    }
    syncSendButton();
}

// Derives the button's enabled state, label and spinner from m_sending and the field together.
// Call it after changing m_sending; edits to the field arrive through textChanged. A field holding
// just spaces counts as empty and keeps the button off.
void FriendsView::syncSendButton()
{
    if (!m_send)
        return;
    m_send->setEnabled(!m_sending && !m_username->text().trimmed().isEmpty());
    m_send->setText(m_sending ? QString() : i18n::tr(QStringLiteral("send_invite")));
    m_sendSpinner->setVisible(m_sending);
}

void FriendsView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// Both decisions use the width of the window, not of this view. The form is centred by alignment
// and would otherwise shrink to its size hint, so it is given a fixed width here, worked out from
// the window width and kFormWidth.
void FriendsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QWidget *w = window();
    m_title->setVisible(w && !display::isNarrowScreen(w->width()));
    if (m_form && w)
        m_form->setFixedWidth(int(display::clampDialogWidth(w->width(), kFormWidth)));
}

// Earlier messages are cleared first, so the result of the latest action is the one shown. Without
// a messenger for the window the message is dropped.
void FriendsView::showSnack(const QString &message, bool isError)
{
    ToastMessenger *messenger = ToastMessenger::install(window());
    if (!messenger)
        return;
    messenger->clear();
    messenger->show(Toast{message, kToastDuration, {}, {}, isError ? ToastTone::failure : ToastTone::success});
}

// A friend can have a row under both Online and All, so the key goes to every list; marking just
// the visible one would leave the twin row's buttons live.
void FriendsView::setBusy(const QString &key, bool busy)
{
    for (FriendsList *l : m_lists)
        l->setBusy(key, busy);
}

// ---- rows

void FriendsView::openConversation(const Row &row)
{
    async::detach(this, openTask(row), "friends open conversation");
}

// The row is taken by value so that it lives in the coroutine frame: a rebuild during the wait can
// replace the list's rows and leave a reference dangling. The other row tasks do the same.
QCoro::Task<> FriendsView::openTask(Row row)
{
    if (!m_session)
        co_return;
    const QPointer<FriendsView> self(this);
    setBusy(row.key, true);
    auto opening = m_session->dms().getOrCreateConversation(row.userId);
    const std::optional<Conversation> conversation = co_await std::move(opening);
    if (!self)
        co_return;
    setBusy(row.key, false);
    // The row is already released here, so its buttons work again even when no conversation came
    // back or no handler was given.
    if (!conversation || !m_in.onOpenConversation)
        co_return;
    // Opening leaves this view, which may go before the call returns.
    const auto open = m_in.onOpenConversation;
    open({.conversation = *conversation, .partner = row.partner, .unread = std::nullopt});
}

void FriendsView::confirmRemove(const Row &row)
{
    async::detach(this, removeTask(row), "friends remove");
}

// The row goes busy only after the user confirms, so backing out of the dialog changes nothing.
// The session is tested after the dialog because it may have ended while the question was open.
// Unlike withdrawing or answering, success gets a message too.
QCoro::Task<> FriendsView::removeTask(Row row)
{
    const QPointer<FriendsView> self(this);
    auto asking = DangerConfirmDialog::ask(this, i18n::tr(QStringLiteral("remove_friend")),
                                           i18n::tr(QStringLiteral("remove_friend_confirm")) + QLatin1Char(' ') +
                                               row.name + QLatin1Char('?'),
                                           i18n::tr(QStringLiteral("remove_friend")));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed || !m_session)
        co_return;
    setBusy(row.key, true);
    auto removing = m_session->friends().remove(row.userId);
    const bool ok = co_await std::move(removing);
    if (!self)
        co_return;
    setBusy(row.key, false);
    showSnack(i18n::tr(ok ? QStringLiteral("friend_removed") : QStringLiteral("action_failed")), !ok);
}

void FriendsView::withdraw(const Row &row)
{
    async::detach(this, withdrawTask(row), "friends withdraw");
}

// Follows the steps of removeTask() but names the request by its own id, not by the user's.
// Success is silent; only a failure is reported.
QCoro::Task<> FriendsView::withdrawTask(Row row)
{
    const QPointer<FriendsView> self(this);
    auto asking = DangerConfirmDialog::ask(this, i18n::tr(QStringLiteral("cancel_request")),
                                           i18n::trArgs(QStringLiteral("cancel_request_confirm"), {{"name", row.name}}),
                                           i18n::tr(QStringLiteral("withdraw_request")));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed || !m_session)
        co_return;
    setBusy(row.key, true);
    auto cancelling = m_session->friends().cancel(row.requestId);
    const bool ok = co_await std::move(cancelling);
    if (!self)
        co_return;
    setBusy(row.key, false);
    if (!ok)
        showSnack(i18n::tr(QStringLiteral("action_failed")), true);
}

void FriendsView::answer(const Row &row, bool accept)
{
    async::detach(this, answerTask(row, accept), "friends answer request");
}

// Accepting and rejecting run without a confirmation, and only failure raises a message. The busy
// mark keeps the row's buttons off until the store has answered, so a request isn't answered twice
// from them.
QCoro::Task<> FriendsView::answerTask(Row row, bool accept)
{
    if (!m_session)
        co_return;
    const QPointer<FriendsView> self(this);
    setBusy(row.key, true);
    FriendStore &store = m_session->friends();
    bool ok = false;
    // Tasks start when called: only the one chosen is made.
    if (accept) {
        auto accepting = store.accept(row.requestId);
        ok = co_await std::move(accepting);
    } else {
        auto declining = store.decline(row.requestId);
        ok = co_await std::move(declining);
    }
    if (!self)
        co_return;
    setBusy(row.key, false);
    if (!ok)
        showSnack(i18n::tr(QStringLiteral("action_failed")), true);
}

// ---- adding

void FriendsView::submit(const QString &typed)
{
    // One add runs at a time. addTask() runs at once up to its first wait and has set m_sending by
    // then, so a second submit while the first is under way stops here.
    if (m_sending || typed.trimmed().isEmpty())
        return;
    async::detach(this, addTask(typed), "friends add by username");
}

// Shared ending of a direct invite and one sent after unblocking. Clearing the field fires
// textChanged and so syncSendButton(), but the button stays off: m_sending is still true, and once
// it drops the field is empty.
void FriendsView::sent()
{
    showSnack(i18n::tr(QStringLiteral("invite_sent")));
    m_username->clear();
    if (m_session)
        async::detach(this, m_session->friends().refresh(true), "friends refresh after invite");
}

// Looks the name up, checks the match, sends the request and, if needed, offers to unblock.
// m_sending stays true for the whole run, the unblock dialog included, because unblockAndAdd() is
// awaited from here.
QCoro::Task<> FriendsView::addTask(QString typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty() || !m_session)
        co_return;
    const QPointer<FriendsView> self(this);
    m_sending = true;
    syncSendButton();
    // A standard exception from the lookup or either request becomes a message, and control then
    // reaches the reset of m_sending below, so the form can be used again.
    try {
        const std::optional<QString> me = m_session->app().tokens().currentUserId();
        // Without a current user id the self check below is impossible, so nothing is searched or
        // sent and the form is just released.
        if (me) {
            auto searching = m_session->profiles().searchByUsername(text);
            const QList<User> found = co_await std::move(searching);
            if (!self)
                co_return;
            // Only the person the text names exactly: the search answers by prefix.
            const std::optional<User> match = friends::exactMatch(found, text);
            // Typing "ann" when the search returns just "anna" ends as not found instead of
            // inviting somebody else. The self check compares ids, not names.
            if (!match) {
                showSnack(i18n::tr(QStringLiteral("user_not_found")), true);
            } else if (match->id() == *me) {
                showSnack(i18n::tr(QStringLiteral("cannot_add_self")), true);
            } else {
                // The request names the user found, so the server's relation and the store's are one.
                const QString username = match->username().isEmpty() ? text : match->username();
                auto sending = m_session->friends().sendRequest(username, match->id());
                const std::optional<ApiException> failure = co_await std::move(sending);
                if (!self)
                    co_return;
                // An empty optional means the request went through; a value carries the reason it
                // didn't.
                if (!failure) {
                    sent();
                } else if (failure->code == QStringLiteral("BLOCKED_BY_YOU")) {
                    // This one code leads to a follow-up question; other failures are shown with
                    // the text they carry.
                    auto unblocking = unblockAndAdd(match->id(), username);
                    co_await std::move(unblocking);
                    if (!self)
                        co_return;
                } else {
                    showSnack(failure->error, true);
                }
            }
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        showSnack(i18n::tr(QStringLiteral("error_prefix")) + QStringLiteral(": ") + QString::fromUtf8(e.what()), true);
    }
    // The early exits taken after m_sending was set happen only when the view is gone, so they
    // leave no living form locked. New exits added above must keep to that or clear the flag
    // themselves.
    if (!self)
        co_return;
    m_sending = false;
    syncSendButton();
}

// Asks, unblocks, then repeats the request with the same name and id. Declining returns quietly
// and leaves the typed name in the field; addTask() then enables the button again.
QCoro::Task<> FriendsView::unblockAndAdd(QString userId, QString username)
{
    const QPointer<FriendsView> self(this);
    auto asking = DangerConfirmDialog::ask(this, i18n::tr(QStringLiteral("unblock_and_add_title")),
                                           i18n::trArgs(QStringLiteral("unblock_and_add_confirm"), {{"name", username}}),
                                           i18n::tr(QStringLiteral("unblock_and_add_cta")));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed || !m_session)
        co_return;
    auto unblocking = m_session->friends().unblock(userId);
    const bool unblocked = co_await std::move(unblocking);
    if (!self)
        co_return;
    // The block is what refused the first request, so without a successful unblock there is no
    // point in sending it again.
    if (!unblocked) {
        showSnack(i18n::tr(QStringLiteral("unblock_failed")), true);
        co_return;
    }
    auto sending = m_session->friends().sendRequest(username, userId);
    // A second refusal is shown as a message whatever its code, so the unblock question can't come
    // round in a loop.
    const std::optional<ApiException> failure = co_await std::move(sending);
    if (!self)
        co_return;
    if (!failure)
        sent();
    else
        showSnack(failure->error, true);
}

} // namespace friends_ui
