#pragma once
// The call of a direct conversation: the header's call buttons, the band that offers to join a
// call going on, and while the home window's voice session is in this conversation's call the
// call panel above the list (or, in a window too low for it, a one-line strip in its place). The
// call itself is the home window's: placing, joining and leaving go to its DmCallHost.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

#include "core/models/conversation.h"

class GlyphButton;
class QLabel;
class QWidget;
class SessionContext;
class VoiceChannel;
class VoiceSession;

namespace dm_view {

class DmCallPanel;

// What a conversation's call needs of the home window: its voice session (it outlives the view)
// and the placing, joining and leaving of calls. Without a voice session no call is offered.
struct DmCallHost
{
    VoiceSession *voice = nullptr;
    std::function<void(const Conversation &conversation, bool video)> start;
    std::function<void()> leave;
};

class DmCallBands : public QObject
{
    Q_OBJECT
public:
    // The bands are made for the layout of `view`, where the owner puts them; the panel goes in
    // above the strip. `title` names the other side.
    DmCallBands(QPointer<SessionContext> session, Conversation conversation, GlyphButton &voice, GlyphButton &video,
                std::function<void(const QString &)> notice, QWidget &view);

    void setHost(DmCallHost host);
    QWidget *banner() const { return m_banner; }
    QWidget *strip() const { return m_strip; }
    DmCallPanel *panel() const { return m_panel; }
    // The call's room inside the panel, while it shows.
    VoiceChannel *room() const { return m_room; }

    void sync();
    void start(bool video);
    void leave();

private:
    bool inCall() const;
    void syncRoom();

    QPointer<SessionContext> m_session;
    Conversation m_conversation;
    GlyphButton &m_voice;
    GlyphButton &m_video;
    DmCallHost m_host;
    QMetaObject::Connection m_voiceChanged;
    VoiceChannel *m_room = nullptr;
    std::function<void(const QString &)> m_notice;
    QWidget &m_view;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QWidget *m_strip = nullptr;
    DmCallPanel *m_panel = nullptr;
};

} // namespace dm_view
