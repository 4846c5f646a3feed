#pragma once
// Rules of the ways into the main window from elsewhere: which joined server a message link
// names, what the push-to-talk key does while the window has the focus, and what the pet's egg
// game says when it cannot start where it was asked.
#include <QList>
#include <QString>

#include <optional>

#include "core/l10n/translations.h"
#include "core/models/server.h"

namespace home {

// The first server whose slug is not empty and equals `slug` ignoring case.
std::optional<Server> serverForSlug(const QList<Server> &servers, const QString &slug);

// The voice engine's push-to-talk as the window's key handler drives it.
class PushToTalk
{
public:
    virtual ~PushToTalk() = default;
    virtual bool pttMode() const = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;
};

enum class KeyPhase { down, repeat, up, other };
enum class PttKeyEffect {
    notHandled, // the key goes on to other handlers (and types in a focused text field)
    activate,
    deactivate,
    swallowed, // handled without an effect
};

struct PttKeyInput
{
    bool voiceConnected = false;
    bool pttMode = false;
    std::optional<int> pttKeyId;
    bool textFieldFocused = false;
    int key = 0;
    KeyPhase phase = KeyPhase::other;
};

PttKeyEffect pttKeyEffect(const PttKeyInput &input);

// The message for starting the egg game while in voice on another server: the key and its
// arguments. The server's name is wrapped in first-strong isolate marks; an unknown server or an
// empty name gives the plain message.
struct KeyedText
{
    QString key;
    i18n::Args args;
};
KeyedText otherCallMessage(const QList<Server> &servers, const QString &voiceServerId);

} // namespace home
