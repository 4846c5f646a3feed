#pragma once
// The rhythm ride's program side: picks a song for the page (the featured library or the
// member's own file, uploaded first), attests the rounds to the call's server, remembers the
// music volume across runs and shows the page's song errors to the member.
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/activities/activity_adapter.h"
#include "core/activities/tivro_dash.h"

namespace activities {

class TivroDashAdapter final : public ActivityAdapter
{
public:
    using Previewing = std::function<void(bool on)>;
    struct Options
    {
        QString channelId;
        // Shows the picker; its choice, or none when it was cancelled.
        std::function<QCoro::Task<std::optional<TivroDashChoice>>(Previewing previewing)> pickSong;
        // Shows a song error (a code) to the member.
        std::function<void(const QString &code)> showError;
        // The stored volume as text, none when there is none.
        std::function<QCoro::Task<std::optional<QString>>()> loadVolume;
        std::function<QCoro::Task<>(QString value)> storeVolume;
    };
    static constexpr double kDefaultVolume = 0.6;

    TivroDashAdapter(TivroDashApi api, Options options);
    ~TivroDashAdapter() override { *m_disposed = true; }

    QCoro::Task<> load() override;
    double musicVolume() const override { return m_volume; }
    Json initData() const override;
    void onX(const QString &name, const Json &message) override;
    void dispose() override { *m_disposed = true; }

    bool picking() const { return m_picking; }

private:
    QCoro::Task<> pick();
    QCoro::Task<> attest(Json message);
    void fail(const QString &code);
    void post(const QString &name, const Json &fields) const;

    TivroDashApi m_api;
    Options m_options;
    double m_volume = kDefaultVolume;
    bool m_picking = false;
    std::shared_ptr<bool> m_disposed = std::make_shared<bool>(false);
};

} // namespace activities
