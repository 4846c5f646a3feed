#pragma once
// The call of a direct conversation: the header's call buttons, the band that offers to join a
// call going on, and while the user is in it the call panel above the list (or, in a window too
// low for it, a one-line strip in its place).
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

namespace dm_view {

class DmCallPanel;

class DmCallBands : public QObject
{
    Q_OBJECT
public:
    // The bands are made for the layout of `view`, where the owner puts them; the panel goes in
    // above the strip. `title` names the other side.
    DmCallBands(QPointer<SessionContext> session, Conversation conversation, GlyphButton &voice, GlyphButton &video,
                std::function<QString()> title, std::function<void(const QString &)> notice, QWidget &view);

    QWidget *banner() const { return m_banner; }
    QWidget *strip() const { return m_strip; }
    DmCallPanel *panel() const { return m_panel; }

    void sync();
    void start(bool video);
    void leave();

private:
    QCoro::Task<> join(bool video);

    QPointer<SessionContext> m_session;
    Conversation m_conversation;
    GlyphButton &m_voice;
    GlyphButton &m_video;
    std::function<QString()> m_title;
    std::function<void(const QString &)> m_notice;
    QWidget &m_view;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QWidget *m_strip = nullptr;
    DmCallPanel *m_panel = nullptr;
};

} // namespace dm_view
