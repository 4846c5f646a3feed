#pragma once
// Links the desktop hands to the program: the one it was started with and those a second
// instance forwards while it runs. A join link is remembered as a pending join (PendingJoin) and
// the first screen shows its preview; nothing joins by itself.
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/reactive.h"

class AppModeState;

namespace links {

class PendingJoin;
class PendingReferral;

// Where the program's links come from.
class AppLinkReceiver
{
public:
    virtual ~AppLinkReceiver() = default;
    // The link the program was started with, if any. May fail; the caller ignores failures.
    virtual QCoro::Task<std::optional<QUrl>> initialLink() = 0;
    // Links handed over while the program runs.
    virtual reactive::Broadcast<QUrl> &links() = 0;
};

// The desktop receiver: the start link comes from the command line, later links are delivered by
// the single-instance server that a second start forwards its arguments to.
class LocalAppLinkReceiver : public AppLinkReceiver
{
public:
    explicit LocalAppLinkReceiver(std::optional<QUrl> initial = std::nullopt) : m_initial(std::move(initial)) {}

    // The first argument that is a "vebrin:" link.
    static std::optional<QUrl> linkFromArguments(const QStringList &arguments);

    QCoro::Task<std::optional<QUrl>> initialLink() override;
    reactive::Broadcast<QUrl> &links() override { return m_links; }
    void deliver(const QUrl &url) { m_links.add(url); }

private:
    std::optional<QUrl> m_initial;
    reactive::Broadcast<QUrl> m_links;
};

// The app's handler of the links it is given (AppContext::deepLinks()): it records what they
// carry in the app's pending join and referral.
class DeepLinkHandler
{
public:
    // `join` and `referral` outlive the handler.
    DeepLinkHandler(PendingJoin &join, PendingReferral &referral) : m_join(join), m_referral(referral) {}
    ~DeepLinkHandler();
    DeepLinkHandler(const DeepLinkHandler &) = delete;
    DeepLinkHandler &operator=(const DeepLinkHandler &) = delete;

    // The receiver in use (none: no links arrive).
    void setReceiver(std::shared_ptr<AppLinkReceiver> receiver) { m_receiver = std::move(receiver); }
    // The root navigator: replaces the whole route stack with a fresh auth gate and answers true,
    // or answers false when no root navigator exists yet.
    using RootNavigator = std::function<bool()>;
    void setRootNavigator(RootNavigator navigator) { m_navigator = std::move(navigator); }

    // Start-up step "deep link": applies the start link under `mode`. Never fails; navigates nowhere.
    QCoro::Task<> captureColdStart(const AppModeState &mode);
    // Called once after the first frame: applies each later link under `mode` (which must outlive
    // the listener) and, when it records a join, rebuilds the root so the pending join is shown. A
    // second call replaces the first listener.
    void listen(const AppModeState &mode);

    // The deep-link rule: records the referral and the pending join a link carries. True when a
    // join was recorded. In offgrid `mode` nothing is recorded.
    bool applyUri(const AppModeState &mode, const QUrl &uri);

private:
    PendingJoin &m_join;
    PendingReferral &m_referral;
    std::shared_ptr<AppLinkReceiver> m_receiver;
    RootNavigator m_navigator;
    reactive::Subscription m_subscription;
    std::unique_ptr<QObject> m_owner;
};

} // namespace links
