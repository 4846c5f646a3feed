#include "core/shell/update_controller.h"

namespace {
// No store installer on this platform.
QCoro::Task<bool> noStoreInstaller()
{
    co_return false;
}
} // namespace

void UpdateController::dismiss()
{
    UpdateUiState next = m_state.value();
    if (next.mandatory)
        return;
    next.dismissed = true;
    m_state.set(next);
}

QCoro::Task<> UpdateController::install()
{
    const UpdateStatus status = m_state.value().status;
    if (status != UpdateStatus::ready && status != UpdateStatus::stalled)
        co_return;
    UpdateUiState next = m_state.value();
    next.status = UpdateStatus::installing;
    m_state.set(next);
    auto installing = m_installer ? m_installer() : noStoreInstaller();
    const bool installed = co_await std::move(installing);
    if (!installed) {
        UpdateUiState back = m_state.value();
        back.status = UpdateStatus::ready;
        m_state.set(back);
    }
}
