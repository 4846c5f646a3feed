#pragma once
// The side panel of the home window, beside the server rail: the conversations on the home view,
// the open server's channel list, or what stands in for it (restoring skeleton, central service
// down, removed from the server, checking, offline). Its view is made anew when what it shows
// changes.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class ChannelListPane;
class HomeController;
class QAbstractScrollArea;
class QVBoxLayout;
class QWidget;
class SessionContext;

class HomeSidePane : public QObject
{
    Q_OBJECT
public:
    // Fills `holder`; `onChannelPicked` runs after a pick in the channel list.
    HomeSidePane(QPointer<SessionContext> session, HomeController &controller, QVBoxLayout &holder,
                 std::function<void()> onChannelPicked, QObject *parent);

    // The channel list (scrolls), or nullptr when another pane shows.
    QAbstractScrollArea *channelList() const;
    ChannelListPane *channelPane() const { return m_channelPane; }

    // Shows what the state names now.
    void sync();
    // The next sync makes the view anew.
    void reset();

private:
    QPointer<SessionContext> m_session;
    HomeController &m_controller;
    QVBoxLayout &m_holder;
    std::function<void()> m_onChannelPicked;
    QWidget *m_view = nullptr;
    QString m_key;
    ChannelListPane *m_channelPane = nullptr;
};
