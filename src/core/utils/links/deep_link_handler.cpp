#include "core/utils/links/deep_link_handler.h"

#include "core/base/async.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/services/app_mode.h"
#include "core/utils/links/link_uri.h"
#include "core/utils/links/pending_join.h"

namespace links {
namespace {

struct State
{
    std::shared_ptr<AppLinkReceiver> receiver;
    DeepLinkHandler::RootNavigator navigator;
    reactive::Subscription subscription;
    std::unique_ptr<QObject> owner;
};

State &state()
{
    static State s;
    return s;
}

void onLink(const AppModeState &mode, const QUrl &url)
{
    if (!DeepLinkHandler::applyUri(mode, url))
        return;
    if (const auto navigator = state().navigator)
        navigator();
}

} // namespace

std::optional<QUrl> LocalAppLinkReceiver::linkFromArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (!argument.startsWith(QLatin1String("vebrin:"), Qt::CaseInsensitive))
            continue;
        if (auto url = uri::parse(argument))
            return url;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QUrl>> LocalAppLinkReceiver::initialLink()
{
    co_return std::optional<QUrl>(m_initial);
}

void DeepLinkHandler::setReceiver(std::shared_ptr<AppLinkReceiver> receiver)
{
    state().receiver = std::move(receiver);
}

void DeepLinkHandler::setRootNavigator(RootNavigator navigator)
{
    state().navigator = std::move(navigator);
}

QCoro::Task<> DeepLinkHandler::captureColdStart(const AppModeState &mode)
{
    const auto receiver = state().receiver;
    if (!receiver)
        co_return;
    auto reading = caught([&receiver] { return receiver->initialLink(); },
                          [&mode](const std::optional<QUrl> &initial) {
                              if (initial)
                                  applyUri(mode, *initial);
                          });
    const Caught<void> read = co_await std::move(reading);
    // The program starts without a start link.
    if (read.error)
        qCInfo(lcLinks).noquote() << QStringLiteral("[link] start link not read: ") + async::describe(read.error);
}

void DeepLinkHandler::listen(const AppModeState &mode)
{
    State &s = state();
    s.subscription.cancel();
    if (!s.receiver)
        return;
    if (!s.owner)
        s.owner = std::make_unique<QObject>();
    s.subscription = s.receiver->links().listen(s.owner.get(), [&mode](const QUrl &url) { onLink(mode, url); });
}

bool DeepLinkHandler::applyUri(const AppModeState &mode, const QUrl &uri)
{
    if (mode.offgrid())
        return false;
    PendingReferral::set(uri::queryValue(uri, QStringLiteral("ref")));
    const QStringList segments = uri::nonEmptySegments(uri).value_or(QStringList());

    std::optional<QString> slug;
    const QString host = uri.host().toLower();
    if (uri.scheme().toLower() == QLatin1String("vebrin") &&
        (host == QLatin1String("j") || host == QLatin1String("join"))) {
        if (!segments.isEmpty())
            slug = segments.first();
    } else if (segments.size() >= 2 && segments.first() == QLatin1String("j")) {
        slug = segments.at(1);
    }
    if (!slug || slug->isEmpty())
        return false;
    const auto code = uri::queryValue(uri, QStringLiteral("code"));
    const auto channel = uri::queryValue(uri, QStringLiteral("channel"));
    const auto message = uri::queryValue(uri, QStringLiteral("message"));
    // Each part is checked after decoding, against what that kind of value may hold.
    const auto fitsIfGiven = [](const std::optional<QString> &value, uri::Part part) {
        return !value || value->isEmpty() || uri::fits(*value, part);
    };
    if (!uri::fits(*slug, uri::Part::slug) || !fitsIfGiven(code, uri::Part::code) ||
        !fitsIfGiven(channel, uri::Part::id) || !fitsIfGiven(message, uri::Part::id)) {
        qCInfo(lcLinks).noquote() << QStringLiteral(
                                         "[link] refused a join link whose server, code or ids hold characters "
                                         "they never do: ") +
                                         logsafe::url(uri);
        return false;
    }
    PendingJoin::set(*slug, code, channel, message);
    return true;
}

void DeepLinkHandler::resetForTesting()
{
    State &s = state();
    s.subscription.cancel();
    s.subscription = {};
    s.receiver.reset();
    s.navigator = nullptr;
    s.owner.reset();
}

} // namespace links
