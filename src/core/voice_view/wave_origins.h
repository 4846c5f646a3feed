#pragma once
// Where members' avatars are on screen outside the wave view, so a wave can start at its member's
// avatar (the channel list's voice rows, say) and flow in across the gap; and which stage, if any,
// lies over the window to paint the waves in window space. One registry per program
// (`app.attachment<voice_wave::VoiceWaveOrigins>()`).
//
// An origin is a rect provider: a function that answers the avatar's rectangle in global (screen)
// coordinates when it is visible now, none when it is scrolled away, clipped off or hidden.
// Several origins may stand for one identity; `probe` asks the most recent first. Registering
// tells nobody (the wave view finds new origins by probing); a stage that attaches or detaches
// emits stageChanged.
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/voice_view/wave_rect.h"

namespace voice_wave {

class VoiceWaveOrigins;

// An origin's place in the registry: removed when this goes (or at reset()).
class OriginRegistration
{
public:
    OriginRegistration() = default;
    OriginRegistration(VoiceWaveOrigins &registry, quint64 id);
    OriginRegistration(OriginRegistration &&other) noexcept;
    OriginRegistration &operator=(OriginRegistration &&other) noexcept;
    OriginRegistration(const OriginRegistration &) = delete;
    OriginRegistration &operator=(const OriginRegistration &) = delete;
    ~OriginRegistration();
    void reset();
    bool registered() const { return m_id != 0; }

private:
    QPointer<VoiceWaveOrigins> m_registry;
    quint64 m_id = 0;
};

class VoiceWaveOrigins : public QObject
{
    Q_OBJECT
public:
    using RectProvider = std::function<std::optional<QRectF>()>;

    [[nodiscard]] OriginRegistration add(const QString &identity, RectProvider provider);
    // Fills `out` with the visible rectangle of the identity's most recent visible origin.
    bool probe(const QString &identity, VoiceWaveRect &out) const;
    int originCount(const QString &identity) const;

    // The stage that paints the waves in window space: the last one attached that has not
    // detached since; detaching another than that one changes nothing.
    void attachStage(QObject *stage);
    void detachStage(QObject *stage);
    QObject *stage() const { return m_stage.data(); }

Q_SIGNALS:
    void stageChanged();

private:
    friend class OriginRegistration;
    void remove(quint64 id);

    struct Entry
    {
        quint64 id;
        QString identity;
        RectProvider provider;
    };
    std::vector<Entry> m_entries; // in registration order
    quint64 m_nextId = 1;
    QPointer<QObject> m_stage;
};

} // namespace voice_wave
