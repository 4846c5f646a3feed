#pragma once
// Which shares the user watches, which one shows large, which one is popped out into the floating
// window, and how loud each share's sound plays (a volume and a mute per sharer under one master
// volume). Identities are the sharers' identities in the media room. The volumes and mutes are
// kept in the preferences as "stream_watch_prefs_v1" ({"v": {identity: volume}, "m": [identity]});
// the rest lives as long as the voice session.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace voice_view {

class StreamWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr double kMostVolume = 2.0;
    static inline const QString kPrefsKey = QStringLiteral("stream_watch_prefs_v1");

    // Where the record is read from and written to; none: nothing is kept.
    struct Store
    {
        std::function<std::optional<QString>()> read;
        std::function<void(const QString &)> write;
    };

    explicit StreamWatch(QObject *parent = nullptr) : QObject(parent) {}

    void setStore(Store store) { m_store = std::move(store); }
    // Reads the record once (later calls do nothing, also after a failed read); a record that is
    // not a JSON object loads nothing; volumes are clamped, entries of other kinds skipped.
    void load();

    void watch(const QString &identity);
    // Also drops its focus and pop-out; heard only when it was watched.
    void stopWatching(const QString &identity);
    // Forgets every watched share whose sharer is not listed (with its focus and pop-out).
    void keepOnly(const QStringList &identities);
    void clearWatched() { keepOnly({}); }
    bool isWatching(const QString &identity) const { return m_watched.contains(identity); }
    const QStringList &watched() const { return m_watched; }
    const std::optional<QString> &focused() const { return m_focused; }
    void setFocused(const std::optional<QString> &identity);
    const std::optional<QString> &poppedOut() const { return m_poppedOut; }
    // The share the floating window shows: the popped-out one, else the focused one, else the
    // first watched one.
    std::optional<QString> windowed() const;
    // Watches, focuses and pops out; always heard.
    void popOut(const QString &identity);
    void popIn();

    double volumeOf(const QString &identity) const { return m_volumes.value(identity, 1.0); }
    bool isMuted(const QString &identity) const { return m_muted.contains(identity); }
    void setMuted(const QString &identity, bool muted);
    void toggleMuted(const QString &identity) { setMuted(identity, !isMuted(identity)); }
    // Clamped to 0..2; 1.0 drops the entry; above 0 it also unmutes. The same volume again
    // changes nothing.
    void setVolume(const QString &identity, double volume);
    double master() const { return m_master; }
    void setMaster(double volume);
    // The saved master volume, taken in without a change heard.
    void syncMaster(double volume);
    // The sound gain of a sharer's share: 0 unless watched and not muted, else its volume times
    // the master.
    double shareGain(const QString &identity) const;

    // The stored record as it stands.
    QString record() const;

Q_SIGNALS:
    void changed();

private:
    void persist();

    QStringList m_watched; // in the order they were watched
    std::optional<QString> m_focused;
    std::optional<QString> m_poppedOut;
    QHash<QString, double> m_volumes;
    QStringList m_volumeOrder; // the identities of m_volumes in the order they were set
    QStringList m_muted;       // in the order they were muted
    double m_master = 1.0;
    bool m_loaded = false;
    Store m_store;
};

} // namespace voice_view
