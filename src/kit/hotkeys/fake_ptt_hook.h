#pragma once
// An in-process native side for tests: records every call the program makes, lets a test press
// and release keys by HID usage, make calls of its own and make the next calls fail.
#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

#include "kit/hotkeys/ptt_hook_native.h"

namespace hotkeys {

class FakePttHook final : public WatchedKeysHook
{
public:
    struct Call
    {
        QString method;
        Json arguments;
    };

    QCoro::Task<> invokeMethod(QString method, Json arguments) override;
    void setIncoming(IncomingCall handler) override;
    bool isAvailable() const override { return m_available; }

    // Where no hook exists: "register" fails with "unavailable", as on Wayland.
    void setAvailable(bool available) { m_available = available; }
    // The next call of `method` fails with `code`.
    void failNext(const QString &method, const QString &code) { m_failures.push_back({method, code}); }

    void press(quint32 usage) { deliverInput(usage, true); }
    void release(quint32 usage) { deliverInput(usage, false); }
    // A call of the native side with any arguments; the receiver's refusal is rethrown.
    void callProgram(const QString &method, const Json &arguments);

    const std::vector<Call> &calls() const { return m_calls; }
    QStringList methods() const;
    void clearCalls() { m_calls.clear(); }
    bool hasReceiver() const { return bool(m_receiver); }

private:
    struct Failure
    {
        QString method;
        QString code;
    };
    std::vector<Call> m_calls;
    std::deque<Failure> m_failures;
    IncomingCall m_receiver;
    bool m_available = true;
};

} // namespace hotkeys
