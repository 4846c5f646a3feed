/*
 * Divides one body between the member list and the share area and feeds both from a single
 * context. setContext() stores the context, hands its parts to the two children and ends in
 * place(), which sets their geometry by hand. A resize runs place() again on the stored context,
 * because sidebar() depends on the width. Presses in the children go out through the callbacks and
 * the streams pointer of whatever context is stored at that moment, and one that is not set makes
 * the press do nothing.
 */
#include "features/voice/voice_list_body.h"

#include <QBoxLayout>
#include <QScrollArea>

#include "core/context/app_context.h"
#include "core/focus/app_focus.h"
#include "core/l10n/translations.h"
#include "core/voice_view/member_video.h"
#include "features/screen_share/stream_controls_dialog.h"
#include "features/voice/voice_member_list.h"
#include "features/voice/voice_share_area.h"

using namespace voice_view;

VoiceListBody::VoiceListBody(AppContext &app, QWidget *parent) : QWidget(parent)
{
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new VoiceMemberList(app);
    m_scroll->setWidget(m_list);
    m_shares = new VoiceShareArea(this);
    connect(m_list, &VoiceMemberList::memberMenuRequested, this, [this](const QString &id, const QPoint &at) {
        if (m_context.openMenu)
            m_context.openMenu(id, at);
    });
    connect(m_list, &VoiceMemberList::streamRequested, this, [this](const QString &id) {
        if (m_context.openStream)
            m_context.openStream(id);
    });
    connect(m_shares, &VoiceShareArea::openRequested, this, [this](const QString &id) {
        if (m_context.openStream)
            m_context.openStream(id);
    });
    connect(m_shares, &VoiceShareArea::controlsRequested, this, [this](const QString &id, const QString &name) {
        if (m_context.streams)
            StreamControlsDialog::open(this, *m_context.streams, id, name);
    });
    // The own preview rests while the window has been without focus a while.
    m_shares->setAppPaused(app.focus().isPaused());
    m_paused = app.focus().paused().listen(this, [this](bool paused) { m_shares->setAppPaused(paused); });
}

void VoiceListBody::setContext(const VoiceModeViewContext &context)
{
    m_context = context;
    m_list->setMenuRule(context.hasMenu);
    m_list->setNarrow(context.narrow);
    m_list->setBottomRoom(context.bottomRoom);
    m_list->setMembers(context.members);
    const ListBody body = listBody(context.members.participants);
    m_list->setShape(body == ListBody::grid ? VoiceMemberList::Shape::grid : VoiceMemberList::Shape::list);
    QStringList names;
    // names runs parallel to sharers, with one entry each in the same order. A sharer who is not
    // among the participants keeps the bare identity as the name, so the two lists stay equally
    // long.
    for (const QString &id : context.sharers) {
        QString name = id;
        for (const voice::VoiceParticipant &p : context.members.participants)
            if (p.identity == id)
                name = displayName(context.members, p) +
                       (p.local ? QLatin1Char(' ') + i18n::tr(QStringLiteral("you_suffix")) : QString());
        names.append(name);
    }
    m_shares->setShares(context.sharers, names, context.localIdentity, context.streams);
    m_shares->setFrames(context.frames);
    m_shares->setBackgrounded(context.backgrounded);
    place();
}

SidebarLayout VoiceListBody::sidebar() const
{
    return sidebarLayout(m_context.narrow, width());
}

void VoiceListBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void VoiceListBody::place()
{
    const QRect r = rect();
    const bool shares = !m_context.sharers.isEmpty();
    m_shares->setVisible(shares);
    if (!shares) {
        m_scroll->setGeometry(r);
        m_scroll->setVerticalScrollBarPolicy(m_list->shape() == VoiceMemberList::Shape::grid ? Qt::ScrollBarAlwaysOff
                                                                                            : Qt::ScrollBarAsNeeded);
        // The minimum height stretches the grid over the whole body, so its tiles divide the full
        // height. A list goes back to 0 and asks for its own height by the number of rows.
        if (m_list->shape() == VoiceMemberList::Shape::grid)
            m_list->setMinimumHeight(r.height());
        else
            m_list->setMinimumHeight(0);
        return;
    }
    // A grid shown earlier may have left the whole body's height as the minimum, too tall for the
    // part the list gets here.
    m_list->setMinimumHeight(0);
    switch (sidebar()) {
    case SidebarLayout::row: {
        // QRect::right() is left + width - 1, hence the + 1: in a body 1000 wide, a 260 sidebar
        // starts at 740, exactly where the 740 wide area ends.
        QRect list(r.right() - kSidebarWidth + 1, r.top(), kSidebarWidth, r.height());
        QRect area(r.left(), r.top(), r.width() - kSidebarWidth, r.height());
        if (layoutDirection() == Qt::RightToLeft) {
            list.moveLeft(r.left());
            area.moveLeft(r.left() + kSidebarWidth);
        }
        m_shares->setGeometry(area);
        m_scroll->setGeometry(list);
        break;
    }
    case SidebarLayout::column: {
        // One pixel stays free between the two: a height of 501 gives the area 500 * 4 / 5 = 400,
        // and the list gets 100 from 401 on.
        const int areaHeight = (r.height() - 1) * 4 / 5;
        m_shares->setGeometry(r.left(), r.top(), r.width(), areaHeight);
        m_scroll->setGeometry(r.left(), r.top() + areaHeight + 1, r.width(), r.height() - areaHeight - 1);
        break;
    }
    case SidebarLayout::narrowColumn: {
        // Integer division rounds the area down and the list takes the remainder: 501 gives 300
        // and 201.
        const int areaHeight = r.height() * 3 / 5;
        m_shares->setGeometry(r.left(), r.top(), r.width(), areaHeight);
        m_scroll->setGeometry(r.left(), r.top() + areaHeight, r.width(), r.height() - areaHeight);
        break;
    }
    }
}
