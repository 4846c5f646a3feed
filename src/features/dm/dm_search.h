#pragma once
// The search of a direct conversation: the header's toggle lays the search panel over the message
// list (one cell of the area's grid) or takes it away; a picked result is loaded into the list
// if need be, revealed, and washed for a moment. Only the newest jump shows its result.
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class ChatListView;
class DmMessage;
class DmSearchPanel;
class SessionContext;
class TimerHandle;
class QWidget;

namespace dm {
class DmChatState;
}

namespace dm_view {

class DmListSource;

class DmSearch : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHighlight{2000}; // a search result's wash

    // How the panel names a message's author and finds the avatar.
    struct Names
    {
        std::function<QString(const DmMessage &)> nameOf;
        std::function<std::optional<QString>(const DmMessage &)> avatarOf;
    };

    // The panel lies over `list` in `area`, whose layout is a grid.
    DmSearch(QPointer<SessionContext> session, dm::DmChatState &state, DmListSource &source, ChatListView &list,
             QWidget &area, Names names);

    // The panel while search is open, else null.
    DmSearchPanel *panel() const { return m_panel; }
    void open();
    void close();

private:
    QCoro::Task<> reveal(QString messageId);

    QPointer<SessionContext> m_session;
    dm::DmChatState &m_state;
    DmListSource &m_source;
    ChatListView &m_list;
    QWidget &m_area;
    Names m_names;
    DmSearchPanel *m_panel = nullptr; // a child of the area; null once closed
    std::shared_ptr<TimerHandle> m_highlightTimer;
    quint64 m_jumpGeneration = 0;
};

} // namespace dm_view
