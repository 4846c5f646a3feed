/*
 * Answers the page's messages: onX checks each one and starts the matching work as a detached
 * coroutine, and results go back through post(). A pick runs from the picker, through an upload if
 * the choice is a file, to a song.picked or song.error message, with `m_picking` allowing one at a
 * time. Coroutines can outlive the adapter, so they share `m_disposed`, which dispose() and the
 * destructor set. load() fills in the stored volume, which stays at the default until then.
 */
#include "core/activities/tivro_dash_adapter.h"

#include <QLoggingCategory>

#include <cmath>

#include "core/base/async.h"

Q_LOGGING_CATEGORY(lcTivro, "vebrin.activities.tivrodash")

namespace activities {

namespace {

// A stored volume as the page gets it: a finite number within 0..1, else the default.
double readVolume(const std::optional<QString> &text)
{
    bool ok = false;
    const double v = text ? text->toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(v))
        return TivroDashAdapter::kDefaultVolume;
    return std::clamp(v, 0.0, 1.0);
}

} // namespace

TivroDashAdapter::TivroDashAdapter(TivroDashApi api, Options options)
    : m_api(std::move(api)), m_options(std::move(options))
{}

QCoro::Task<> TivroDashAdapter::load()
{
    if (!m_options.loadVolume)
        co_return;
    // Copied before the wait, because afterwards `this` may be gone and the member could not be
    // read.
    const std::shared_ptr<bool> disposed = m_disposed;
    std::optional<QString> stored;
    try {
        stored = co_await m_options.loadVolume();
    } catch (...) {
        // A failed read counts as nothing stored, which readVolume turns into the default.
        stored.reset();
    }
    if (!*disposed)
        m_volume = readVolume(stored);
}

Json TivroDashAdapter::initData() const
{
    return Json{{"lobbyMusic", m_api.lobbyMusicUrl()}};
}

void TivroDashAdapter::onX(const QString &name, const Json &message)
{
    if (*m_disposed)
        return;
    if (name == QLatin1String("pick.song")) {
        // A second request during a pick is dropped without an answer to the page.
        if (m_picking)
            return;
        // Set before pick() is called: it can run to its end without waiting, and setting the flag
        // afterwards would leave it stuck at true.
        m_picking = true;
        async::detach(pick(), "tivro dash pick");
    } else if (name == QLatin1String("round.attest")) {
        async::detach(attest(message), "tivro dash attest");
    } else if (name == QLatin1String("music.volume")) {
        const Json *value = json::member(message, "value");
        // A value that is not a finite number is ignored and keeps the current volume, while one
        // out of range is clamped.
        if (!value || !value->is_number() || !std::isfinite(value->get<double>()))
            return;
        m_volume = std::clamp(value->get<double>(), 0.0, 1.0);
        // The lambda captures nothing and takes the function and the text as parameters. The
        // closure is gone after this statement, but parameters live on in the coroutine while it
        // waits.
        if (m_options.storeVolume)
            async::detach(
                [](auto store, QString text) -> QCoro::Task<> {
                    try {
                        co_await store(std::move(text));
                    } catch (...) {
                        // Not reported: the next run starts at the default.
                    }
                }(m_options.storeVolume, QString::number(m_volume)),
                "tivro dash volume");
    } else if (name == QLatin1String("song.error")) {
        // The page reported this error itself, so it is shown to the member and not posted back as
        // fail() would do.
        const Json *code = json::member(message, "code");
        if (code && code->is_string() && m_options.showError)
            m_options.showError(QString::fromStdString(code->get<std::string>()));
    }
}

QCoro::Task<> TivroDashAdapter::pick()
{
    // The adapter may be gone when the picker closes: only the shared flag is read before `this`.
    const std::shared_ptr<bool> disposed = m_disposed;
    std::optional<QString> failure;
    std::optional<TivroDashPick> picked;
    try {
        std::weak_ptr<bool> alive = disposed;
        Previewing previewing = [this, alive](bool on) {
            // The picker may keep this callback longer than the adapter lives. The weak flag is
            // looked at first, so `this` is not touched once the adapter is disposed or gone.
            const auto flag = alive.lock();
            if (flag && !*flag)
                post(QStringLiteral("song.preview"), Json{{"on", on}});
        };
        std::optional<TivroDashChoice> choice;
        if (m_options.pickSong)
            choice = co_await m_options.pickSong(std::move(previewing));
        // A cancelled picker leaves both `picked` and `failure` empty, so the page gets no
        // message. Nothing is uploaded when the adapter was disposed while the picker was open.
        if (choice && !*disposed) {
            if (const auto *track = std::get_if<TivroDashLibraryTrack>(&*choice)) {
                picked = track->toPick();
            } else {
                const auto &file = std::get<TivroDashFileChoice>(*choice);
                const TivroDashApi::Song song =
                    co_await m_api.uploadSong(m_options.channelId, file.bytes, file.name, file.mimeType);
                picked = TivroDashPick{song.url,
                                       file.title(),
                                       std::nullopt,
                                       std::nullopt,
                                       std::nullopt,
                                       std::nullopt,
                                       QStringLiteral("upload")};
            }
        }
    } catch (const TivroDashError &e) {
        // A song API failure keeps its own code, such as "too_big"; anything else, even from the
        // picker, is reported below as "upload_failed".
        failure = e.code;
    } catch (...) {
        if (!*disposed)
            qCWarning(lcTivro).noquote() << QStringLiteral("[TivroDash] pick failed: ") +
                                                async::describe(std::current_exception());
        failure = QStringLiteral("upload_failed");
    }
    if (*disposed)
        co_return;
    // Cleared before the page is told, so that a new pick asked for in answer is not dropped.
    m_picking = false;
    if (failure)
        fail(*failure);
    else if (picked)
        post(QStringLiteral("song.picked"), picked->toFields());
}

QCoro::Task<> TivroDashAdapter::attest(Json message)
{
    const Json *roundId = json::member(message, "roundId");
    const Json *phase = json::member(message, "phase");
    const Json *riders = json::member(message, "riders");
    // A message with a missing or wrongly typed part is dropped silently. The checks also make the
    // get calls below valid.
    if (!roundId || !roundId->is_string() || !phase || (*phase != "start" && *phase != "finish") || !riders ||
        !riders->is_array())
        co_return;
    QStringList ids;
    // Riders that are not strings are sent as their JSON text: 42 becomes "42".
    for (const Json &r : *riders)
        ids << (r.is_string() ? QString::fromStdString(r.get<std::string>()) : QString::fromStdString(r.dump()));
    std::optional<Json> results;
    // Entries that are no objects are left out: [{"a":1}, 5] keeps one. Without an array `results`
    // stays none, whereas an array with no objects is sent empty.
    if (const Json *given = json::member(message, "results"); given && given->is_array()) {
        results = Json::array();
        for (const Json &item : *given)
            if (item.is_object())
                results->push_back(item);
    }
    // The API is copied: the request may outlive the adapter.
    const TivroDashApi api = m_api;
    // The arguments are read from the adapter before the wait; after it only locals are used. A
    // failure is logged and neither the page nor the member hears of it.
    try {
        co_await api.attest(m_options.channelId, QString::fromStdString(phase->get<std::string>()), std::move(results),
                            ids, QString::fromStdString(roundId->get<std::string>()));
    } catch (...) {
        qCWarning(lcTivro).noquote() << QStringLiteral("[TivroDash] attest failed: ") +
                                            async::describe(std::current_exception());
    }
}

// Tells both sides: the page by message and the member through showError.
void TivroDashAdapter::fail(const QString &code)
{
    if (*m_disposed)
        return;
    post(QStringLiteral("song.error"), Json{{"code", code}});
    if (m_options.showError)
        m_options.showError(code);
}

void TivroDashAdapter::post(const QString &name, const Json &fields) const
{
    if (!*m_disposed)
        postX(name, fields);
}

} // namespace activities
