/*
 * Builds the voice invite dialog and paints its friend rows. The dialog keeps no selection of its
 * own: taps, search text and the first press on the list are handed to a VoiceInviteRun, and its
 * changed signal calls rebuild(), which reads the state back and updates rows, button and error.
 * Data comes in by two paths, readFriends() for names, avatars and status, and loadConversations()
 * for the recency order. Both feed the run rather than the widgets. Code that resumes after an
 * await checks that the session still exists before using it again.
 */
#include "features/channel_list/voice_invite_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "kit/controls/avatar/user_avatar.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/tips/loaders.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/dm/dm_service.h"
#include "core/l10n/translations.h"
#include "core/models/user.h"
#include "core/services/friend_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/format/status_helper.h"

namespace {

constexpr int kRowHeight = 48;     // px
constexpr int kAvatarRadius = 16;  // px
constexpr int kRowRadius = 8;      // px, the row's rounded corners
constexpr int kMarkSize = 20;      // px, the choice circle and the progress ring
constexpr int kSentMarkSize = 16;  // px, the check of an invited row
constexpr int kLoaderSize = 32;    // px
constexpr int kDialogInset = 24;   // px around the content
constexpr int kLeadPixelSize = 14; // px
constexpr int kSmallPixelSize = 12;

// Takes a plain literal, so keys passed here must be Latin-1. Texts with placeholders go through
// i18n::trArgs instead.
QString trVoiceInvite(const char *key)
{
    return i18n::tr(QLatin1String(key));
}

// The label is made without a parent; adding it to a layout that belongs to a widget hands over
// ownership. A non-empty `name` becomes the object name.
QLabel *textLabel(const QString &text, int pixelSize, const QColor &color, const QString &name = {})
{
    auto *label = new QLabel(text);
    // Plain text is forced because the title contains a channel name; with Qt's automatic
    // detection, markup in that name would be rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

} // namespace

// One friend: avatar, shown name and the mark of where the invite stands. Taps go to the run.
class VoiceInviteRow : public QWidget
{
public:
    enum class Mark { none, chosen, sending, sent };

    // The user id goes into the object name, and VoiceInviteDialog::shownRows() reads it back from
    // there, so the prefix must stay the same in both places. The row knows nothing of the run; it
    // just calls `onTap`.
    VoiceInviteRow(std::shared_ptr<RemoteImages> images, SessionContext *session, const QString &userId,
                   std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_avatar(new UserAvatar(std::move(images), {}, this, session)), m_userId(userId),
          m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("voice_invite_row_") + userId);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(kRowHeight);
        setCursor(Qt::PointingHandCursor);
    }

    // Called on every rebuild for new and kept rows alike, so it has to be cheap to repeat: the
    // avatar gets a new spec only when something in it differs, while the name and mark are simply
    // stored and repainted.
    void present(const QString &name, const std::optional<QString> &avatarUrl, const QString &status, Mark mark)
    {
        UserAvatarSpec spec;
        spec.name = name;
        spec.userId = m_userId;
        spec.radius = kAvatarRadius;
        spec.avatarUrl = avatarUrl;
        spec.status = status;
        if (!(spec == m_avatar->spec()))
            m_avatar->setSpec(spec);
        // Placed after the spec is set, since the size hint may depend on it. The avatar has no
        // layout and is centred by hand: one 32 px high sits at y = (48 - 32) / 2 = 8.
        const QSize box = m_avatar->sizeHint();
        m_avatar->setGeometry(8, (kRowHeight - box.height()) / 2, box.width(), box.height());
        m_name = name;
        m_mark = mark;
        update();
    }
    Mark mark() const { return m_mark; }

protected:
    // Qt sends the release to the widget that was pressed, even when the pointer has left it, so
    // the rect check lets the user cancel a tap by dragging off the row. The mark is not looked at
    // here; what a tap means for an invited friend is left to the handler.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    // paintEvent() reads underMouse(), so entering and leaving must each ask for a repaint or the
    // hover fill would lag behind the pointer.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

    // Paints everything but the avatar, which is a child widget. The mark is laid out first, from
    // the right edge inwards, because the name then takes whatever width is left.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards puts the 1 px border on pixel centres, so it is drawn sharp and not
        // cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_mark == Mark::chosen) {
            p.setPen(QPen(AppColors::selectedBorder(), 1));
            p.setBrush(AppColors::selected());
            p.drawRoundedRect(box, kRowRadius, kRowRadius);
        } else if (underMouse() && m_mark == Mark::none) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::hover());
            p.drawRoundedRect(box, kRowRadius, kRowRadius);
        }
        // The mark at the end.
        const int end = width() - 12;
        QString trailing;
        if (m_mark == Mark::sent)
            trailing = trVoiceInvite("invite_sent");
        QFont small = font();
        small.setPixelSize(kSmallPixelSize);
        // The 6 px are the gap between check and label. For a label 40 px wide in a 420 px row,
        // trailingWidth is 46, the check starts at 408 - 16 - 46 = 346 and ends at 362, and the
        // label runs from 368 to 408.
        const int trailingWidth = trailing.isEmpty() ? 0 : QFontMetrics(small).horizontalAdvance(trailing) + 6;
        const int markSize = m_mark == Mark::sent ? kSentMarkSize : kMarkSize;
        const QRectF markBox(end - markSize - trailingWidth, (height() - markSize) / 2.0, markSize, markSize);
        switch (m_mark) {
        case Mark::sent:
            p.setPen(QPen(AppColors::success(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(markBox.adjusted(1, 1, -1, -1));
            drawCheck(p, markBox, AppColors::success());
            p.setFont(small);
            // drawCheck() leaves its own pen on the painter, so the text colour has to be set
            // after it.
            p.setPen(AppColors::textSecondary());
            p.drawText(QRectF(markBox.right() + 6, 0, trailingWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                       trailing);
            break;
        case Mark::sending:
            p.setPen(QPen(AppColors::primary(), 2, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // Angles are in sixteenths of a degree and a negative span runs clockwise: the arc
            // starts at the top and covers three quarters of the circle. It is a still picture; no
            // timer turns it.
            p.drawArc(markBox.adjusted(2, 2, -2, -2), 90 * 16, -270 * 16);
            break;
        case Mark::chosen:
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::primary());
            p.drawEllipse(markBox);
            drawCheck(p, markBox, AppColors::onFill(AppColors::primary()));
            break;
        case Mark::none:
            p.setPen(QPen(AppColors::textTertiary(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(markBox.adjusted(1, 1, -1, -1));
            break;
        }
        // The name between the avatar and the mark.
        QFont nameFont = font();
        nameFont.setPixelSize(kLeadPixelSize);
        nameFont.setWeight(QFont::DemiBold);
        p.setFont(nameFont);
        p.setPen(m_mark == Mark::sent ? AppColors::textSecondary() : AppColors::onSurface());
        // QRect::right() is the last pixel inside, so an avatar at x = 8 that is 32 px wide gives
        // 39 and the name starts at 49. The width is held at zero or more, as a very narrow row
        // would otherwise make it negative.
        const int left = m_avatar->geometry().right() + 10;
        const QRectF nameBox(left, 0, std::max(0.0, markBox.left() - 8 - left), height());
        p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(nameFont).elidedText(m_name, Qt::ElideRight, int(nameBox.width())));
    }

private:
    // The three points are fractions of the box, so the check scales with the mark: in a 20 px box
    // it goes from (5.6, 10.4) to (8.8, 13.6) to (14.8, 7.2). The painter's pen and brush are
    // changed and not restored.
    static void drawCheck(QPainter &p, const QRectF &box, const QColor &color)
    {
        QPainterPath check;
        check.moveTo(box.left() + box.width() * 0.28, box.top() + box.height() * 0.52);
        check.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.68);
        check.lineTo(box.left() + box.width() * 0.74, box.top() + box.height() * 0.36);
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(check);
    }

    UserAvatar *m_avatar;
    QString m_userId;
    std::function<void()> m_onTap;
    QString m_name;
    Mark m_mark = Mark::none;
};

// ---- the dialog

VoiceInviteDialog::VoiceInviteDialog(SessionContext &session, Server server, Channel channel, Deps deps,
                                     QWidget *parent)
    : QDialog(parent), m_session(&session), m_server(std::move(server)), m_channel(std::move(channel))
{
    setObjectName(QStringLiteral("voice_invite_dialog"));
    // The dialog frees itself on closing; openVoiceInvite() creates it and never deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title =
        i18n::trArgs(QStringLiteral("people_voice_invite_title"), {{QStringLiteral("channel"), m_channel.name()}});
    setWindowTitle(title);

    // The default sender may run long after this constructor, so it captures a guarded pointer
    // instead of the reference.
    QPointer<SessionContext> sessionGuard(&session);
    voice_invite::VoiceInviteRun::Sender sender = deps.sender;
    if (!sender)
        sender = [sessionGuard](QString userId, QString body) {
            return sendByDirectMessage(sessionGuard, std::move(userId), std::move(body));
        };
    const QString slug = m_server.slug();
    const QString channelId = m_channel.id();
    const QString channelName = m_channel.name();
    // The run is a child of the dialog and lives as long as it does. The body builder captures
    // copies of the three strings and not `this`, so it depends on no member of the dialog.
    m_run = new voice_invite::VoiceInviteRun(
        std::move(deps.code), std::move(sender),
        [slug, channelId, channelName](const QString &code) {
            return voice_invite::inviteBody(slug, code, channelId, channelName);
        },
        this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kDialogInset, kDialogInset, kDialogInset, kDialogInset);
    column->setSpacing(12);
    QLabel *heading = textLabel(title, 18, AppColors::onSurface(), QStringLiteral("title"));
    QFont hf = heading->font();
    hf.setBold(true);
    heading->setFont(hf);
    heading->setMaximumHeight(QFontMetrics(hf).lineSpacing() * 2 + 2); // at most two lines
    column->addWidget(heading);

    m_body = new QStackedWidget;
    auto *loadingPage = new QWidget;
    loadingPage->setFixedHeight(kLoadingHeight);
    auto *loadingColumn = new QVBoxLayout(loadingPage);
    auto *loader = new CustomLoader(kLoaderSize);
    loader->setObjectName(QStringLiteral("loading"));
    loadingColumn->addWidget(loader, 0, Qt::AlignCenter);
    // Added first, so the loader is page 0 and the content page 1. rebuild() and loading() rely on
    // these indexes.
    m_body->addWidget(loadingPage);

    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(12);
    QLabel *lead =
        textLabel(trVoiceInvite("people_voice_invite_lead"), kLeadPixelSize, AppColors::textSecondary(), QStringLiteral("lead"));
    QFont lf = lead->font();
    lf.setWeight(QFont::Medium);
    lead->setFont(lf);
    contentColumn->addWidget(lead);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(trVoiceInvite("search"));
    m_search->setClearButtonEnabled(false);
    m_search->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::TrailingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_run->setQuery(text); });
    contentColumn->addWidget(m_search);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("voice_invite_list"));
    scroll->setFixedHeight(kListHeight);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsHost = new QWidget;
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    m_empty = textLabel(QString(), 13, AppColors::textTertiary(), QStringLiteral("empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    // The empty text and the stretch stay behind the rows, which rebuild() inserts from index 0.
    // With the empty text hidden, the stretch keeps a short list at the top.
    m_rows->addWidget(m_empty, 1);
    m_rows->addStretch(1);
    scroll->setWidget(m_rowsHost);
    // A press anywhere on the list (a scroll too) freezes the order.
    scroll->viewport()->installEventFilter(this);
    // Rows get the same filter when rebuild() creates them. The filter uses m_run, so it must not
    // be installed before the run exists.
    m_rowsHost->installEventFilter(this);
    contentColumn->addWidget(scroll);
    m_error = textLabel(QString(), kSmallPixelSize, AppColors::dangerSoft(), QStringLiteral("error"));
    contentColumn->addWidget(m_error);
    m_body->addWidget(content);
    column->addWidget(m_body);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(trVoiceInvite("close"));
    close->setObjectName(QStringLiteral("close"));
    buttons->addWidget(close);
    m_send = new QPushButton(trVoiceInvite("people_voice_invite_send"));
    m_send->setObjectName(QStringLiteral("voice_invite_send"));
    // As the default button it also answers Enter typed in the search field, as long as it is
    // enabled.
    m_send->setDefault(true);
    buttons->addWidget(m_send);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_send, &QPushButton::clicked, this, [this] { async::detach(this, m_run->send(), "voice invite send"); });
    column->addLayout(buttons);
    // 420 px of content and 24 px of inset on each side make 468 px.
    setFixedWidth(kContentWidth + 2 * kDialogInset);

    // Connected before the first readFriends(), so no change the run reports from then on is
    // missed. Friends already in the store are read at once; the refresh and the conversations
    // follow in the background, and the listener reads the store again when it reports a change.
    connect(m_run, &voice_invite::VoiceInviteRun::changed, this, &VoiceInviteDialog::rebuild);
    FriendStore &friends = session.friends();
    friends.listen(this, [this] { readFriends(); });
    readFriends();
    async::detach(this, friends.refresh(), "voice invite friends");
    async::detach(this, loadConversations(), "voice invite conversations");
}

VoiceInviteDialog::~VoiceInviteDialog() = default;

// Opens or finds the conversation with the user, then sends `body` into it. The parameters are
// taken by value so that they live in the coroutine across both awaits. A session that is gone, a
// conversation that is missing or has no id, and an outcome without a message all give false.
QCoro::Task<bool> VoiceInviteDialog::sendByDirectMessage(QPointer<SessionContext> session, QString userId, QString body)
{
    if (!session)
        co_return false;
    dm::DMService &dms = session->dms();
    auto opening = dms.getOrCreateConversation(userId);
    const std::optional<Conversation> conversation = co_await std::move(opening);
    // The session can end while the conversation is being opened, so it is checked again and its
    // service is fetched anew below.
    if (!session || !conversation || conversation->id().isEmpty())
        co_return false;
    auto sending = session->dms().sendMessage(body, conversation->id(), userId, dm::SendOptions{});
    const dm::SendOutcome outcome = co_await std::move(sending);
    co_return outcome.message.has_value();
}

// Sets the order twice: first from the conversations already known, so the list need not wait for
// the network, then from the fresh load. The user id is copied before the await, so the second
// pass needs nothing more from the session.
QCoro::Task<> VoiceInviteDialog::loadConversations()
{
    if (!m_session)
        co_return;
    // Made before the await and tested after it, because the dialog can be closed and destroyed
    // while the load is running.
    async::OwnerGuard guard(this);
    dm::DMService &dms = m_session->dms();
    const QString me = m_session->identity().userId.value_or(QString());
    m_run->setRecency(voice_invite::dmRecency(dms.lastConversations(), me));
    auto loading = dms.loadConversations();
    const ListLoad<Conversation> fresh = co_await std::move(loading);
    // A failed load keeps the order of the conversations known before.
    if (!guard || !m_session || fresh.failed())
        co_return;
    m_run->setRecency(voice_invite::dmRecency(fresh.items, me));
}

// Rebuilds the names, avatars and candidates from scratch out of the store. m_loaded and both maps
// are filled before the run gets its friends, since a rebuild() set off by its changed signal
// reads them.
void VoiceInviteDialog::readFriends()
{
    if (!m_session)
        return;
    const FriendStore &store = m_session->friends();
    m_loaded = store.loaded();
    QList<voice_invite::Candidate> candidates;
    m_nameById.clear();
    m_avatarById.clear();
    for (const Friend &f : store.friendList()) {
        const QString id = store.otherId(f);
        // A friend without an id could be neither keyed in the maps nor invited, so it is left
        // out.
        if (id.isEmpty())
            continue;
        // A friend without a profile is still listed, as offline. It gets no entry in m_nameById,
        // and rebuild() then shows the "unknown" text.
        QString status = QStringLiteral("offline");
        if (const std::optional<FriendProfile> &p = f.friendProfile()) {
            status = display::getActualUserStatus(p->toJson(), m_session ? m_session->app().clock().now()
                                                                         : QDateTime::currentDateTime());
            // An empty display name counts as none: "" with the username "user42" is shown as
            // "user42".
            const QString shown = p->displayName() && !p->displayName()->isEmpty() ? *p->displayName() : p->username();
            m_nameById.insert(id, shown);
            if (p->avatarUrl() && !p->avatarUrl()->isEmpty())
                m_avatarById.insert(id, *p->avatarUrl());
        }
        candidates.append(voice_invite::candidateOf(f, id, status));
    }
    m_run->setFriends(std::move(candidates));
}

// Brings every widget in line with the run and can be called at any time. Row widgets are reused
// by user id, so a change of order or mark does not recreate them.
void VoiceInviteDialog::rebuild()
{
    m_body->setCurrentIndex(m_loaded ? 1 : 0);
    const QList<voice_invite::Candidate> &friends = m_run->friends();
    m_search->setVisible(friends.size() > voice_invite::kSearchAbove);
    const QStringList shown = m_run->visible();
    // Rows are kept per friend and put in order; those no longer shown go.
    for (auto it = m_rowById.begin(); it != m_rowById.end();) {
        if (!shown.contains(it.key())) {
            m_rows->removeWidget(it.value());
            it.value()->hide();
            // Deletion waits for the event loop, which matters if this rebuild was reached from
            // the row's own tap handler. The row is hidden at once, as it has already left the
            // layout.
            it.value()->deleteLater();
            it = m_rowById.erase(it);
        } else {
            ++it;
        }
    }
    std::shared_ptr<RemoteImages> images = m_session ? m_session->app().ui().imagesPtr() : nullptr;
    QHash<QString, QString> statusById;
    for (const voice_invite::Candidate &c : friends)
        statusById.insert(c.userId, c.status);
    for (int i = 0; i < shown.size(); ++i) {
        const QString &id = shown.at(i);
        VoiceInviteRow *row = m_rowById.value(id);
        if (!row) {
            QPointer<VoiceInviteDialog> self(this);
            row = new VoiceInviteRow(
                images, m_session, id,
                [self, id] {
                    if (self)
                        self->m_run->toggle(id);
                },
                m_rowsHost);
            row->installEventFilter(this);
            m_rowById.insert(id, row);
        }
        // Taking the row out and inserting it at `i` settles positions 0 to i, whatever the old
        // order was. For rows A, B, C and a wanted order C, A, B, the first step gives C, A, B and
        // the other two change nothing.
        m_rows->removeWidget(row);
        m_rows->insertWidget(i, row);
        // The first match wins, so a friend who is both selected and being sent to shows the
        // progress arc, and one already invited shows the check whatever else holds.
        VoiceInviteRow::Mark mark = VoiceInviteRow::Mark::none;
        if (m_run->isSent(id))
            mark = VoiceInviteRow::Mark::sent;
        else if (m_run->isSending(id))
            mark = VoiceInviteRow::Mark::sending;
        else if (m_run->isSelected(id))
            mark = VoiceInviteRow::Mark::chosen;
        const QString name = m_nameById.value(id);
        row->present(name.isEmpty() ? trVoiceInvite("unknown") : name,
                     m_avatarById.contains(id) ? std::optional<QString>(m_avatarById.value(id)) : std::nullopt,
                     statusById.value(id, QStringLiteral("offline")), mark);
        // A child created after its parent was shown stays hidden until it is shown itself.
        row->setVisible(true);
    }
    // Applies the new order right away instead of waiting for the posted layout event.
    m_rows->activate();
    m_empty->setVisible(shown.isEmpty());
    // An empty list has two causes: no friends at all, or friends of whom none are in the run's
    // visible list.
    m_empty->setText(friends.isEmpty() ? trVoiceInvite("no_friends") : trVoiceInvite("no_results"));
    const int count = m_run->selectedCount();
    m_send->setText(count > 0 ? i18n::trArgs(QStringLiteral("people_voice_invite_send_count"),
                                             {{QStringLiteral("count"), QString::number(count)}})
                              : trVoiceInvite("people_voice_invite_send"));
    // The button also waits for m_loaded, so nothing can be sent while the loader is on screen.
    m_send->setEnabled(m_loaded && m_run->canSend());
    const std::optional<QString> &error = m_run->errorKey();
    m_error->setText(error ? i18n::tr(*error) : QString());
    m_error->setVisible(error.has_value());
}

// Watches and never consumes: the event goes on to the base class, so scrolling and taps still
// work. Freezing on the press, before the release toggles a row, keeps the row from moving under
// the pointer. A press that a row leaves unhandled is passed to its parent, so freeze() can be
// called more than once for it.
bool VoiceInviteDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel)
        m_run->freeze();
    return QDialog::eventFilter(watched, event);
}

// Reads the layout and not the run, so it reports what is really placed. dynamic_cast skips the
// empty label and the stretch, whose widget() is null; qobject_cast is no option, as the row class
// has no Q_OBJECT. "voice_invite_row_7" gives "7".
QStringList VoiceInviteDialog::shownRows() const
{
    QStringList ids;
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto *row = dynamic_cast<VoiceInviteRow *>(m_rows->itemAt(i)->widget()))
            ids.append(row->objectName().mid(int(qstrlen("voice_invite_row_"))));
    return ids;
}

QString VoiceInviteDialog::shownError() const
{
    // isVisibleTo() ignores whether the dialog itself has been shown, but a label on the hidden
    // content page still counts as not visible, so the result is "" while the loader is up.
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

bool VoiceInviteDialog::loading() const
{
    return m_body->currentIndex() == 0;
}

// `session` is a reference and is used only to build the dialog, before the await. The dialog
// deletes itself when closed, so `dialog` must not be touched after the wait.
QCoro::Task<> openVoiceInvite(QPointer<QWidget> parent, SessionContext &session, Server server, Channel channel,
                              VoiceInviteDialog::Deps deps)
{
    auto *dialog = new VoiceInviteDialog(session, std::move(server), std::move(channel), std::move(deps),
                                         overlay::hostFor(parent));
    co_await dialogs::openAndWait(dialog);
}
