/*
 * Takes links from the command line or a running receiver and stores the join and referral they
 * carry. The start link and later links pass through the same rule; only a later link that records
 * a join also calls the navigator. A link is taken whole or refused whole, so no pending join is
 * stored with some of its parts dropped.
 */
#include "core/utils/links/deep_link_handler.h"

#include "core/base/async.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/services/app_mode.h"
#include "core/utils/links/link_uri.h"
#include "core/utils/links/pending_join.h"

namespace links {
std::optional<QUrl> LocalAppLinkReceiver::linkFromArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (!argument.startsWith(QLatin1String("vebrin:"), Qt::CaseInsensitive))
            continue;
        // An argument with the right prefix that cannot be parsed does not end the search; the
        // next one is tried.
        if (auto url = uri::parse(argument))
            return url;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QUrl>> LocalAppLinkReceiver::initialLink()
{
    co_return std::optional<QUrl>(m_initial);
}

DeepLinkHandler::~DeepLinkHandler()
{
    // The listener captures this handler, so it is stopped before the members go.
    m_subscription.cancel();
}

QCoro::Task<> DeepLinkHandler::captureColdStart(const AppModeState &mode)
{
    // The copy keeps the receiver alive while the coroutine waits, even if setReceiver() replaces
    // it meanwhile.
    const auto receiver = m_receiver;
    if (!receiver)
        co_return;
    auto reading = caught([&receiver] { return receiver->initialLink(); },
                          [this, &mode](const std::optional<QUrl> &initial) {
                              if (initial)
                                  applyUri(mode, *initial);
                          });
    // A failure arrives as a value in `error` and is only logged.
    const Caught<void> read = co_await std::move(reading);
    // The program starts without a start link.
    if (read.error)
        qCInfo(lcLinks).noquote() << QStringLiteral("[link] start link not read: ") + async::describe(read.error);
}

void DeepLinkHandler::listen(const AppModeState &mode)
{
    // Cancelled before the receiver is checked, so a call without a receiver also ends the earlier
    // listening.
    m_subscription.cancel();
    if (!m_receiver)
        return;
    if (!m_owner)
        m_owner = std::make_unique<QObject>();
    m_subscription = m_receiver->links().listen(m_owner.get(), [this, &mode](const QUrl &url) {
        // The join is stored before the navigator runs, so the rebuilt root can find it. The
        // navigator's answer is not used; the join stays recorded either way.
        if (!applyUri(mode, url))
            return;
        // Copied: the navigator may install another while it rebuilds the root.
        if (const RootNavigator navigator = m_navigator)
            navigator();
    });
}

bool DeepLinkHandler::applyUri(const AppModeState &mode, const QUrl &uri)
{
    if (mode.offgrid())
        return false;
    // Handed on before the join is examined, so it also happens for a link that is no join or is
    // refused below.
    m_referral.set(uri::queryValue(uri, QStringLiteral("ref")));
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
        // An empty value passes like a missing one.
        return !value || value->isEmpty() || uri::fits(*value, part);
    };
    if (!uri::fits(*slug, uri::Part::slug) || !fitsIfGiven(code, uri::Part::code) ||
        !fitsIfGiven(channel, uri::Part::id) || !fitsIfGiven(message, uri::Part::id)) {
        qCInfo(lcLinks).noquote() << QStringLiteral(
                                         "[link] refused a join link whose server, code or ids hold characters "
                                         "they never do: ") +
                                         logsafe::url(uri);
        // Nothing has been set at this point, so a join remembered earlier stays.
        return false;
    }
    m_join.set(*slug, code, channel, message);
    return true;
}

} // namespace links
