#pragma once
// What the home state asks of its window: snack bars, confirmations and the other dialogs, work
// after the first frame. The window implements it (HomeScreen); tests use a recording fake. No
// widget type appears here, so the state stays in the core library.
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/json.h"

#include "core/services/offgrid_server_store.h"

namespace home {

// A snack bar: its text as a translation key with arguments.
struct Snack
{
    QString key;
    QHash<QString, QString> args;
    std::chrono::milliseconds duration{4000};
    bool operator==(const Snack &) const = default;
};

// A question with two answers, each text a translation key. `id` names the question for tests
// and object names ("switch_voice", ...).
struct Confirmation
{
    QString id;
    QString titleKey;
    QString bodyKey;
    QHash<QString, QString> args;
    QString confirmKey = QStringLiteral("confirm");
    QString cancelKey = QStringLiteral("cancel");
    bool destructive = false;
    bool operator==(const Confirmation &) const = default;
};

// What the offgrid sign-in dialog gave: the server's id and address once signed in.
struct OffgridLogin
{
    QString serverId;
    QString serverUrl;
};

} // namespace home

class HomeView
{
public:
    virtual ~HomeView() = default;

    // ---- shared (C) ----
    virtual void showSnack(const home::Snack &snack) = 0;
    // True when the user took the confirming answer; false when cancelled or the window went.
    virtual QCoro::Task<bool> confirm(home::Confirmation question) = 0;
    // Runs `fn` after the window's next frame, in the order the calls were made.
    virtual void afterFirstFrame(std::function<void()> fn) = 0;

    // ---- state and main road (C) ----
    // One moderation notice in a dialog that only its button closes; completes when it closed.
    virtual QCoro::Task<> showModerationNotice(Json notice) = 0;
    // The sign-in dialog of a self-hosted server in the saved list; none when cancelled or failed.
    virtual QCoro::Task<std::optional<home::OffgridLogin>> promptOffgridLogin(OffgridBookmark bookmark) = 0;
    // The dialog that adds a self-hosted server by address; none when cancelled.
    virtual QCoro::Task<std::optional<home::OffgridLogin>> promptOffgridConnect() = 0;

    // ---- events and timers (D) ----
    // filled by D

    // ---- left panel, links, payloads, share (E) ----
    // filled by E
};
