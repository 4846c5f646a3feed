#pragma once
// The update banner's state holder. This build has no updater: the status stays idle unless
// install() or dismiss() change it (tests set other states to drive the banner).
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

#include "core/base/reactive.h"

enum class UpdateStatus { idle, downloading, ready, installing, stalled, available };
// Where updates come from; the store is the only channel.
enum class UpdateChannel { store };

struct UpdateUiState
{
    UpdateStatus status = UpdateStatus::idle;
    double progress = 0; // 0 to 1
    bool mandatory = false;
    bool dismissed = false;
    UpdateChannel channel = UpdateChannel::store;

    bool showBanner() const { return !dismissed && status != UpdateStatus::idle; }
    bool operator==(const UpdateUiState &) const = default;
};

class UpdateController
{
public:
    // Made by AppContext (updates()) or by a test.
    UpdateController() = default;

    reactive::ValueNotifier<UpdateUiState> &state() { return m_state; }
    const UpdateUiState &current() const { return m_state.value(); }

    // Sets dismissed unless the update is mandatory.
    void dismiss();
    // Only from ready or stalled: installing, then the store installer; when it answers false
    // (always, on this platform), ready again.
    QCoro::Task<> install();

    // The store installer (answers false here) and a state to start from (tests).
    void setStoreInstaller(std::function<QCoro::Task<bool>()> installer) { m_installer = std::move(installer); }
    void setStateForTesting(const UpdateUiState &state) { m_state.set(state); }

private:
    reactive::ValueNotifier<UpdateUiState> m_state;
    std::function<QCoro::Task<bool>()> m_installer;
};
