#pragma once
// The chat's side panels as the home window's end pane shows them: the pinned messages of the
// open channel and the message search over the server's text channels. A picked result jumps the
// open chat to it when that chat shows its channel.
#include <QString>
#include <QWidget>

#include <functional>

class ChatView;
class SessionContext;
struct HomeState;
namespace home {
enum class EndPane;
}

namespace chat_panes {

// The panel for `pane` (pinned or search), or none for any other pane or without a channel.
// `onClose` closes the pane; `openChat` gives the chat view now in the centre, if any.
QWidget *endPanel(SessionContext &session, const HomeState &state, home::EndPane pane, std::function<void()> onClose,
                  std::function<ChatView *()> openChat);

} // namespace chat_panes
