/*
 * Keeps one end pane in step with HomeState. The toggles and close buttons only change flags in
 * the state; sync() reads them, lets home::chooseEndPane() pick the pane, and swaps the view when
 * its key differs. build() makes the view, falling back to a placeholder box where a real panel
 * cannot be made. A member list that stays up is not rebuilt but fed: each sync() passes it fresh
 * parameters through feedMembers(). Narrow windows use the end drawer as holder, wide ones the end
 * column.
 */
#include "features/home/home_end_panes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/channel_list/threads_panel.h"
#include "features/chat/chat_end_panels.h"
#include "features/chat/chat_view.h"
#include "features/home/centre_switcher.h"
#include "features/home/home_frame.h"
#include "features/home/home_panes.h"
#include "features/home/side_drawer.h"
#include "core/members/members_pane_state.h"
#include "features/members/members_sidebar.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"

namespace {
constexpr int kCloseIcon = 22;      // px
constexpr int kSideChatHeader = 48; // px
constexpr Glyph kCloseGlyph{0xe5cd};

GlyphButton *closeButton(const QString &name)
{
    auto *button = new GlyphButton(QString(), kCloseGlyph, kCloseIcon, ButtonVariant::text);
    button->setObjectName(name);
    button->setToolTip(i18n::tr(QStringLiteral("close")));
    return button;
}

// The 6 px strip on the start edge of the voice side chat; a horizontal drag resizes the chat.
class SideChatHandle : public QWidget
{
public:
    explicit SideChatHandle(std::function<void(qreal dx)> onDrag) : m_onDrag(std::move(onDrag))
    {
        setObjectName(QStringLiteral("voice_side_chat_resize"));
        setFixedWidth(HomeEndPanes::kSideChatHandle);
        setCursor(Qt::SizeHorCursor);
    }

protected:
    // Global coordinates, because the handle moves along with the edge it drags and a local x
    // would shift under the pointer.
    void mousePressEvent(QMouseEvent *event) override { m_last = event->globalPosition().x(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const qreal x = event->globalPosition().x();
        // Each move reports the step since the last one, not the whole distance: a press at 500
        // followed by moves to 497 and 490 gives -3, then -7.
        const qreal dx = x - m_last;
        m_last = x;
        // A purely vertical move causes no state change.
        if (dx != 0)
            m_onDrag(dx);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, 1, height()), AppColors::divider());
    }

private:
    std::function<void(qreal)> m_onDrag;
    qreal m_last = 0;
};
} // namespace

HomeEndPanes::HomeEndPanes(QPointer<SessionContext> session, HomeController &controller, HomeFrame &frame, Hooks hooks,
                           QWidget &window)
    : QObject(&window), m_window(window), m_session(std::move(session)), m_controller(controller), m_frame(frame),
      m_hooks(std::move(hooks))
{}

void HomeEndPanes::sync()
{
    const HomeState &s = m_controller.state();
    const bool narrow = m_frame.isNarrow();
    const home::EndInputs in = home::EndInputs::of(s, narrow);
    const home::EndPane pane = home::chooseEndPane(in);
    const QString key = home::endPaneKey(pane, s);
    // Stored even when the view stays, since pane() answers from it between syncs.
    m_pane = pane;
    // The second test covers a view that was deleted from elsewhere: m_view is a QPointer and
    // turns null, although the key still matches.
    if (key != m_key || (pane != home::EndPane::none && !m_view)) {
        m_key = key;
        HomeFrame::dispose(m_view);
        m_view = nullptr;
        // Ends the old member list's subscription. It has to come before build(), which may store
        // a new one in the same field.
        m_membersResume.cancel();
        if (pane != home::EndPane::none) {
            // The same view goes into either holder, so the choice between drawer and column is
            // made only when it is added.
            m_view = build(pane);
            (narrow ? m_frame.endDrawer()->panelLayout() : m_frame.endHolder())->addWidget(m_view);
        }
    }
    // Runs on every sync, not only after a rebuild, so that a list that stays up follows changes
    // of channel, permissions and reload counter.
    feedMembers();
    if (narrow) {
        // The drawer is only ever closed here, when no pane is left for it; opening it is up to
        // open() and the header's search.
        m_frame.endColumn()->hide();
        if (pane == home::EndPane::none && m_frame.endDrawer()->isOpen())
            m_frame.endDrawer()->close();
    } else {
        m_frame.endColumn()->setVisible(pane != home::EndPane::none);
        // The side chat's width excludes its handle: a stored 320.7 is cut to 320 and gives a
        // column of 326 px. The other panes have the fixed 260.
        m_frame.endColumn()->setFixedWidth(
            pane == home::EndPane::voiceSideChat ? int(s.voiceSideChatWidth) + kSideChatHandle : kEndWidth);
    }
}

void HomeEndPanes::reset()
{
    // endPaneKey() is not told whether the window is narrow, so dropping the view and key here is
    // what lets the next sync() build the same pane in the other holder.
    HomeFrame::dispose(m_view);
    m_view = nullptr;
    m_key.clear();
}

void HomeEndPanes::togglePinned()
{
    m_controller.setState([](HomeState &s) {
        s.pinnedPanelOpen = !s.pinnedPanelOpen;
        // Opening clears the two panels that compete for the place; closing leaves their flags
        // alone.
        if (s.pinnedPanelOpen) {
            s.searchOpen = false;
            s.threadsPanelOpen = false;
        }
    });
}

void HomeEndPanes::toggleThreads()
{
    m_controller.setState([](HomeState &s) {
        s.threadsPanelOpen = !s.threadsPanelOpen;
        if (s.threadsPanelOpen) {
            s.searchOpen = false;
            s.pinnedPanelOpen = false;
        }
    });
}

void HomeEndPanes::open(bool pinned, bool threads)
{
    // All three flags are set outright rather than toggled, so a repeated call changes nothing.
    // open(true, false) asks for the pinned messages; open(false, false) clears all three.
    m_controller.setState([pinned, threads](HomeState &s) {
        s.searchOpen = false;
        s.threadsPanelOpen = threads;
        s.pinnedPanelOpen = pinned;
    });
    // Takes the caret out of the field that had it; there may be no focused widget at all.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    // Comes after the state change, because a sync() that finds no pane closes an open drawer.
    if (m_frame.isNarrow())
        m_frame.endDrawer()->open();
}

void HomeEndPanes::showVoiceChat(const QString &channelId, bool open)
{
    // Kept by channel id, so opening one channel's chat leaves the others' entries as they are.
    m_controller.setState([&](HomeState &s) {
        if (open)
            s.openVoiceChats.insert(channelId);
        else
            s.openVoiceChats.remove(channelId);
    });
}

void HomeEndPanes::closeWith(const std::function<void()> &onClose)
{
    // Must hold a callable: an empty std::function throws here. For the search pane this is the
    // toggleSearch hook as the window supplied it.
    onClose();
    if (m_frame.isNarrow())
        m_frame.endDrawer()->close();
}

QWidget *HomeEndPanes::build(home::EndPane pane)
{
    using home::EndPane;
    const HomeState &s = m_controller.state();
    if (pane == EndPane::voiceSideChat && s.selectedChannel)
        return buildSideChat(*s.selectedChannel);
    // Without a controller session the threads pane falls through to the generic part below and
    // gets a titled box.
    if (pane == EndPane::threads && m_controller.session()) {
        auto *panel = new ThreadsPanel(*m_controller.session(),
                                       s.selectedServer ? CommunityTarget::of(*s.selectedServer) : CommunityTarget{},
                                       s.myPermissions);
        // The panel keeps these callbacks, so they check that this object still exists before
        // using it.
        QPointer<HomeEndPanes> self(this);
        panel->setOnThreadSelected([self](const Channel &thread) {
            if (!self)
                return;
            if (self->m_frame.isNarrow())
                self->m_frame.endDrawer()->close();
            self->m_controller.setState([](HomeState &st) { st.threadsPanelOpen = false; });
            async::detach(self, self->m_controller.onChannelSelected(thread), "home thread selection");
        });
        panel->setOnClose([self] {
            // toggleThreads() serves as close because the threads flag is set while this panel is
            // up.
            if (self)
                self->closeWith([self] { self->toggleThreads(); });
        });
        return panel;
    }
    if (pane == EndPane::members)
        return buildMembers();
    QString view;
    QString title;
    std::function<void()> onClose;
    switch (pane) {
    case EndPane::search:
        view = QStringLiteral("search");
        title = i18n::tr(QStringLiteral("search_messages"));
        onClose = m_hooks.toggleSearch;
        break;
    case EndPane::threads:
        view = QStringLiteral("threads");
        title = i18n::tr(QStringLiteral("threads"));
        onClose = [this] { toggleThreads(); };
        break;
    default:
        view = QStringLiteral("pinned");
        title = i18n::tr(QStringLiteral("pinned_messages"));
        onClose = [this] { togglePinned(); };
        break;
    }
    if (m_session) {
        CentreSwitcher *centre = m_frame.centre();
        // May return null, and then the placeholder below is used. The chat is looked up when the
        // panel asks for it, as the centre's view can change meanwhile; the cast gives null while
        // the centre shows something other than a chat.
        if (QWidget *panel = chat_panes::endPanel(
                *m_session, s, pane, [this, onClose] { closeWith(onClose); },
                [centre] { return qobject_cast<ChatView *>(centre->view()); }))
            return panel;
    }
    QWidget *box = home_panes::placeholder(view, title);
    auto *close = closeButton(view + QStringLiteral("-close"));
    connect(close, &QPushButton::clicked, this, [this, onClose] { closeWith(onClose); });
    // The cast is unchecked and relies on home_panes::placeholder() giving its box a QVBoxLayout.
    // Index 0 puts the button above the title.
    static_cast<QVBoxLayout *>(box->layout())->insertWidget(0, close, 0, Qt::AlignRight);
    return box;
}

QWidget *HomeEndPanes::buildMembers()
{
    const HomeState &s = m_controller.state();
    // Without a session or a selected server there is nobody to list, and the plain titled box at
    // the end is returned.
    if (m_session && s.selectedServer) {
        members::MembersPaneInputs in;
        in.target = CommunityTarget::of(*s.selectedServer);
        in.permissions = s.myPermissions;
        in.ownerId = s.selectedServer->ownerId();
        QPointer<HomeController> controller(&m_controller);
        // Asks for a reload by way of the state: a tick of 4 becomes 5, the next sync() calls
        // feedMembers(), and membersParams() carries the 5 to the list's state.
        in.onChanged = [controller] {
            if (controller)
                controller->setState([](HomeState &st) { ++st.membersReloadTick; });
        };
        auto *pane = new members::MembersSidebar(*m_session, std::move(in));
        SessionContext &session = *m_session;
        auto *paneState = new MembersPaneState(
            MembersPaneState::Services{session.api(), session.members(), session.channels(), session.app().timers(),
                                      &session.profiles()});
        pane->follow(paneState);
        // Started with the current parameters; the feedMembers() call later in the same sync()
        // then sends an update with parameters built the same way.
        paneState->start(membersParams());
        // The subscription is kept in a member so that sync() can cancel it before another pane is
        // built.
        m_membersResume = m_controller.resumeRefresh().listen(paneState, [paneState] { paneState->resumed(); });
        return pane;
    }
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("members-pane"));
    auto *column = new QVBoxLayout(box);
    column->addWidget(new KitText(i18n::tr(QStringLiteral("members")), TextStyleSpec{14, 800},
                                  [] { return AppColors::onSurface(); }));
    column->addStretch(1);
    return box;
}

MembersPaneState::Params HomeEndPanes::membersParams() const
{
    const HomeState &s = m_controller.state();
    MembersPaneState::Params p;
    if (s.selectedServer)
        p.target = CommunityTarget::of(*s.selectedServer);
    // A thread "t1" under channel "c1" gives the key "c1"; a channel without a parent gives its
    // own id. With no channel selected both fields keep their defaults.
    if (s.selectedChannel) {
        // A thread's audience is its parent channel's.
        p.channelKey = s.selectedChannel->parentChannelId().value_or(s.selectedChannel->id());
        p.channelVisibility = s.selectedChannel->visibility();
    }
    p.reloadTick = s.membersReloadTick;
    // The loaded list is used only when it belongs to the selected server; after a switch the
    // state may still hold the previous server's members.
    if (s.selectedServer && s.loadedMembersServerId == s.selectedServer->id() && s.loadedMembers)
        p.preloaded = *s.loadedMembers;
    return p;
}

void HomeEndPanes::feedMembers()
{
    // The cast gives null for any other pane and for the plain members box, which is why sync()
    // can call this without asking which pane is up.
    auto *pane = qobject_cast<members::MembersSidebar *>(m_view.data());
    if (!pane || !pane->state())
        return;
    pane->setPermissions(m_controller.state().myPermissions);
    pane->state()->update(membersParams());
}

QWidget *HomeEndPanes::buildSideChat(const Channel &channel)
{
    auto *chat = new QWidget;
    chat->setObjectName(QStringLiteral("voice_side_chat_") + channel.id());
    auto *row = new QHBoxLayout(chat);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *handle = new SideChatHandle([this](qreal dx) {
        // The handle sits on the start edge, left in a left-to-right window and right in a
        // right-to-left one, so the same dx means opposite changes of width. The direction is read
        // at each step and follows a change of layout.
        const bool rtl = m_window.layoutDirection() == Qt::RightToLeft;
        m_controller.setState([dx, rtl](HomeState &s) {
            s.voiceSideChatWidth = home::sideChatWidthAfterDrag(s.voiceSideChatWidth, dx, rtl);
        });
    });
    m_sideChatHandle = handle;
    row->addWidget(handle);
    auto *column = new QVBoxLayout;
    auto *header = new QHBoxLayout;
    auto *title = new KitText(
        i18n::trArgs(QStringLiteral("home_side_chat_title"), {{QStringLiteral("channel"), channel.name()}}),
        TextStyleSpec{14, 800}, [] { return AppColors::onSurface(); }, KitText::Mode::elide);
    title->setFixedHeight(kSideChatHeader);
    header->addWidget(title, 1);
    auto *close = closeButton(QStringLiteral("voice_side_chat_close"));
    // Copied for the click handler, which runs long after the channel reference passed in may have
    // ended.
    const QString id = channel.id();
    connect(close, &QPushButton::clicked, this, [this, id] { showVoiceChat(id, false); });
    header->addWidget(close);
    column->addLayout(header);
    const HomeState &s = m_controller.state();
    // The hook needs a real server to refer to, so it is called only with a session and a selected
    // server; otherwise a placeholder with the channel's name takes the space.
    column->addWidget(m_session && s.selectedServer
                          ? m_hooks.chatView(*s.selectedServer, channel)
                          : home_panes::placeholder(QStringLiteral("side-chat"), channel.name()),
                      1);
    row->addLayout(column, 1);
    return chat;
}
