#pragma once
// The member's consent to being clipped ("voice_allow_clip"): held by the central service, with a
// copy in the device settings that counts in offgrid mode, while the central service cannot be
// reached, and while a local change has not reached it yet ("voice_allow_clip_unsynced"). A `set`
// wins over every read or push under way when it happens. One per session: the consent belongs to
// the account.
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/json_fwd.h"
#include "core/base/reactive.h"

class TimerHandle;
class TimerSource;

namespace soundboard {

inline constexpr char kClipConsentKey[] = "voice_allow_clip";
inline constexpr char kClipUnsyncedKey[] = "voice_allow_clip_unsynced";

// Where the consent is read and written. The local hooks never fail (the device settings answer
// their fallback); the central ones throw what the request threw.
struct ClipOptOutStore
{
    std::function<QCoro::Task<std::optional<QString>>(QString key)> readLocal;
    std::function<QCoro::Task<bool>(QString key, QString value)> writeLocal;
    // The central "voice_allow_clip" (GET "/settings"); none when it holds none.
    std::function<QCoro::Task<std::optional<QString>>()> readCore;
    // PUT "/settings" {"key": "voice_allow_clip", "value": text}.
    std::function<QCoro::Task<>(QString value)> writeCore;
    std::function<bool()> offgrid;
};

class ClipOptOut : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kRetryDelay{5}; // doubled after each failed read
    static constexpr int kRetries = 3;

    ClipOptOut(TimerSource &timers, ClipOptOutStore store, QObject *parent = nullptr);
    ~ClipOptOut() override;

    // True: consent given; none until a read succeeded or `set` was called.
    reactive::ValueNotifier<std::optional<bool>> &allow() { return m_allow; }
    // Reads the consent (central first, the local copy as fallback) and retries by itself after
    // 5, 10 and 20 s while nothing is known; never fails.
    QCoro::Task<> load();
    // Shows the value at once and stores it on the device and centrally; never fails.
    QCoro::Task<> set(bool value);

    // The value of "voice_allow_clip" in a GET "/settings" answer: {"data": [{"key", "value"}]}.
    static std::optional<QString> valueFrom(const Json &response);

private:
    struct Read
    {
        bool known = false;
        std::optional<QString> value;
    };
    QCoro::Task<> loadAttempt(int attempt);
    QCoro::Task<Read> read();
    QCoro::Task<> pushToCore(QString value, qint64 generation);
    void cancelRetry();

    TimerSource &m_timers;
    ClipOptOutStore m_store;
    reactive::ValueNotifier<std::optional<bool>> m_allow;
    qint64 m_generation = 0;
    std::shared_ptr<TimerHandle> m_retry;
};

} // namespace soundboard
