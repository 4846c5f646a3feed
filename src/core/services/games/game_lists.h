#pragma once
// The two lists that name games: the allowlist shipped with the program (process key to game
// name, icon and banner art) and the user's own library (games added by hand, games hidden from
// others). Both are read once per process and then kept; a list that cannot be read is empty.
#include <QHash>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/reactive.h"
#include "core/services/games/game_names.h"

class Preferences;

class GameAllowlist
{
public:
    // The program's own list.
    static constexpr const char *kResourcePath = ":/assets/game_allowlist.json";
    explicit GameAllowlist(QString path = QString::fromLatin1(kResourcePath)) : m_path(std::move(path)) {}

    // Reads the file the first time; at once afterwards (also after a failed read).
    QCoro::Task<> load();
    bool isLoaded() const { return m_loaded; }

    // Banner art of a game (compared by gameNameKey); none while not loaded.
    std::optional<QString> artFor(const QString &gameName) const;
    // Games by lower-cased process key.
    const QHash<QString, GameRecord> &games() const { return m_games; }
    // Process key to game name, as the add-game dialog compares them.
    QHash<QString, QString> knownNames() const;

private:
    void read();

    QString m_path;
    bool m_loaded = false;
    QHash<QString, GameRecord> m_games;
    QHash<QString, QString> m_art;
};

class GameLibrary
{
public:
    static constexpr const char *kPreferenceKey = "game_library_v1";
    // Reads and writes the store `preferences` gives (the application context's).
    explicit GameLibrary(std::function<Preferences &()> preferences) : m_prefs(std::move(preferences)) {}

    QCoro::Task<> load();
    bool isLoaded() const { return m_loaded; }

    // Adds (or refuses) a game the allowlist does not know; an added game is shown to others.
    QCoro::Task<std::optional<GameAddRefusal>> add(QString name, QString process);
    // Forgets an added game (and that it was hidden); saves even when nothing was there.
    QCoro::Task<> remove(QString process);
    // Shows the game to others (true) or hides it (false).
    QCoro::Task<> setShared(QString name, bool shared);

    bool isHidden(const QString &name) const;
    // The user's name for an already normalised process.
    std::optional<QString> nameFor(const QString &normalisedProcess) const;
    const std::vector<std::pair<QString, QString>> &added() const { return m_added; }
    // Grows by one on every save, so panels reload.
    reactive::ValueNotifier<int> &revision() { return m_revision; }

private:
    void read();
    void write();

    std::function<Preferences &()> m_prefs;
    bool m_loaded = false;
    std::vector<std::pair<QString, QString>> m_added; // insertion order
    QSet<QString> m_hidden;
    reactive::ValueNotifier<int> m_revision{0};
};
