/*
 * Turns Sparks frames into typed records, words the toasts for gifts and grants, and keeps the
 * queue of credits waiting to play. A credit enters through add(), is offered by current() while
 * it is the head and nothing blocks it, and leaves through finish(). Foreground state and the hold
 * count only gate what current() answers; neither removes anything from the queue. State is
 * changed before notify() runs, so a listener that calls current() from there sees the new
 * situation.
 */
#include "core/sparks/sparks_credits.h"

#include <QGuiApplication>

#include "core/l10n/translations.h"
#include "core/models/record_rules.h"
#include "core/sparks/sparks_records.h"

namespace {

QString textFormOf(const Json &event, const char *key)
{
    return rules::anyAsText(event, key).value_or(QString());
}

// A number under `key` that must be a number when present; absent gives `fallback`.
qint64 numberOf(const Json &event, const char *key, qint64 fallback)
{
    // The kind is checked here and the range in amountOf, so both failures reach the caller as
    // RecordParseError.
    const Json *v = rules::value(event, key);
    if (v && !v->is_number())
        throw RecordParseError(key, "a number", *v);
    return sparks::amountOf(event, key, fallback);
}

} // namespace

std::optional<SparksCredit> SparksCredit::fromEvent(const Json &event)
{
    if (!event.is_object())
        return std::nullopt;
    const qint64 sparks = numberOf(event, "sparks", 0);
    // An absent amount reads as 0 and ends here too, as does 0.9, which is cut to 0.
    if (sparks < 1)
        return std::nullopt;
    SparksCredit credit;
    credit.sparks = sparks;
    credit.pack = textFormOf(event, "pack");
    credit.serverId = textFormOf(event, "server_id");
    credit.serverName = textFormOf(event, "server_name");
    credit.topupId = textFormOf(event, "topup_id");
    // Every source but "quest" becomes "pack", even a frame that says "gift"; that value is set
    // only by gift() below.
    credit.source =
        textFormOf(event, "source") == QLatin1String("quest") ? QStringLiteral("quest") : QStringLiteral("pack");
    credit.quest = textFormOf(event, "quest");
    credit.id = textFormOf(event, "id");
    return credit;
}

SparksCredit SparksCredit::gift(qint64 amount, const QString &serverName, const QString &requestId)
{
    SparksCredit credit;
    credit.sparks = amount;
    credit.serverName = serverName;
    credit.source = QStringLiteral("gift");
    // The prefix sets these ids apart from the bare request id. Request "r1" gives "gift:r1", so
    // playing the same give twice is stopped by the key check in add().
    credit.id = QStringLiteral("gift:") + requestId;
    return credit;
}

std::optional<SparksGift> SparksGift::fromEvent(const Json &event)
{
    if (!event.is_object())
        return std::nullopt;
    SparksGift gift;
    gift.amount = numberOf(event, "amount", 0);
    gift.givers = numberOf(event, "givers", 1);
    gift.serverId = textFormOf(event, "server_id");
    gift.serverName = textFormOf(event, "server_name");
    gift.fromName = textFormOf(event, "from_name");
    // Tested after all fields are read, so a `givers` of the wrong kind throws even when the
    // amount would have given none.
    if (gift.amount < 1 || gift.serverId.isEmpty())
        return std::nullopt;
    return gift;
}

QString SparksGift::message() const
{
    // An absent count was read as 1 and takes this branch, as would 0 or a negative number.
    if (givers < 2)
        return i18n::trArgs(QStringLiteral("sparks_gift_toast"), {{QStringLiteral("name"), fromName},
                                                                  {QStringLiteral("server"), serverName},
                                                                  {QStringLiteral("amount"), QString::number(amount)}});
    return i18n::trArgs(QStringLiteral("sparks_gifts_toast"), {{QStringLiteral("people"), QString::number(givers)},
                                                               {QStringLiteral("server"), serverName},
                                                               {QStringLiteral("amount"), QString::number(amount)}});
}

std::optional<SparksGrant> SparksGrant::fromEvent(const Json &event)
{
    if (!event.is_object())
        return std::nullopt;
    // The note is checked before the amount, so a note of the wrong kind throws even in a frame
    // that grants nothing.
    const Json *note = rules::value(event, "note");
    if (note && !note->is_string())
        throw RecordParseError("note", "a text", *note);
    const Json *amount = rules::value(event, "amount");
    // Unlike numberOf, an amount of the wrong kind gives none here; a number out of range still
    // throws in amountOf below.
    if (!amount || !amount->is_number())
        return std::nullopt;
    SparksGrant grant;
    grant.amount = *sparks::amountOf(event, "amount");
    if (grant.amount < 1) {
        // 0.5 is a number above 0 whose whole part is 0: nothing to grant.
        return std::nullopt;
    }
    grant.note = note ? QString::fromStdString(note->get<std::string>()).trimmed() : QString();
    return grant;
}

QString SparksGrant::message() const
{
    QString text =
        i18n::trArgs(QStringLiteral("sparks_granted_toast"), {{QStringLiteral("n"), QString::number(amount)}});
    if (!note.isEmpty())
        text += QStringLiteral(" \"") + note + QLatin1Char('"');
    return text;
}

SparksCelebrations::SparksCelebrations(QObject *parent) : QObject(parent) {}

// Keys stay in m_seen after the credit has finished, so a frame delivered again later is refused
// as well. Credits without a key cannot be told apart and are all queued.
bool SparksCelebrations::add(const SparksCredit &credit)
{
    const QString key = credit.key();
    if (!key.isEmpty()) {
        if (m_seen.contains(key))
            return false;
        m_seen.insert(key);
    }
    m_queue.push_back(credit);
    notify();
    return true;
}

std::optional<SparksCredit> SparksCelebrations::current() const
{
    if (!m_foreground || m_queue.empty())
        return std::nullopt;
    if (m_holds == 0)
        return m_queue.front();
    // Under a hold only the credit captured by hold() may show, and only while it is still the
    // head. With A playing and B behind it, finishing A leaves none until the last release, then
    // B.
    if (m_held && *m_held == m_queue.front())
        return m_queue.front();
    return std::nullopt;
}

void SparksCelebrations::finish(const SparksCredit &credit)
{
    if (m_queue.empty() || !(m_queue.front() == credit))
        return;
    m_queue.erase(m_queue.begin());
    // Without this reset, a second queued credit equal to the finished one would match m_held and
    // start during the hold.
    m_held.reset();
    m_walletChanges.set(m_walletChanges.value() + 1);
    m_finished.add(credit);
    if (m_queue.empty()) {
        // The list is moved out first because a resumed waiter may call whenIdle() again and
        // append to m_idleWaiters while this loop runs.
        auto waiters = std::move(m_idleWaiters);
        m_idleWaiters.clear();
        for (const auto &w : waiters)
            w->complete();
    }
    notify();
}

void SparksCelebrations::hold()
{
    // Captured before the count rises, since current() consults m_held once a hold exists. Nested
    // holds keep the first capture. A hold begun in the background captures none, so nothing plays
    // until it ends.
    if (m_holds == 0)
        m_held = current();
    ++m_holds;
    if (m_holds == 1)
        notify();
}

void SparksCelebrations::release()
{
    // A release without a matching hold is ignored, which keeps the count from going negative.
    if (m_holds == 0)
        return;
    --m_holds;
    if (m_holds == 0) {
        m_held.reset();
        notify();
    }
}

// The queue is not tested again after waking, so a caller that needs it empty at that moment
// should ask isIdle().
QCoro::Task<> SparksCelebrations::whenIdle()
{
    if (m_queue.empty())
        co_return;
    auto signal = std::make_shared<async::CompletionSignal>();
    m_idleWaiters.push_back(signal);
    co_await signal->wait();
}

void SparksCelebrations::setForeground(bool foreground)
{
    if (m_foreground == foreground)
        return;
    m_foreground = foreground;
    notify();
}

void SparksCelebrations::observeLifecycle()
{
    if (m_observing)
        return;
    m_observing = true;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    // Later reports are stricter than the first reading below: here only the active state is
    // foreground, so a change to inactive pauses the queue. Without a GUI application the flag
    // keeps its value.
    connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { setForeground(state == Qt::ApplicationActive); });
    // A state not yet reported (inactive at start) counts as the foreground.
    const Qt::ApplicationState state = QGuiApplication::applicationState();
    setForeground(state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended);
}
