/*
 * Reads the table of games and their art from a JSON file, and keeps the user's own added games
 * and hidden names in one preference. Both classes read once, on the first load(), and turn
 * unreadable data into empty tables and a log line instead of an error for the caller. The const
 * lookups do not load, so load() has to come first. GameLibrary's add, remove and setShared await
 * load() themselves, change the lists in memory, then call write(), which raises the revision and
 * saves both lists together.
 */
#include "core/services/games/game_lists.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/preferences.h"
#include "core/utils/text/text_basics.h"

// Resource initialisers of a static library are only linked in when something names them.
static void initGamesResources()
{
    // Qt's macro declares an external function, so it must be used outside any namespace; that is
    // why this helper stands before the unnamed one.
    Q_INIT_RESOURCE(games);
}

namespace {

void gameListsLog(const QString &line)
{
    // Without noquote() the text would be logged in quotes with its special characters escaped.
    qCInfo(lcActivity).noquote() << line;
}

// The text form of a JSON value (a text as is, anything else as JSON).
QString gameText(const Json &value)
{
    if (const auto s = json::text(value))
        return *s;
    return json::dumpText(value);
}

} // namespace

// ---- GameAllowlist --------------------------------------------------------------------------

QCoro::Task<> GameAllowlist::load()
{
    // The file is small and read from the program's resources: one read, no second flight to share.
    if (!m_loaded)
        read();
    co_return;
}

// Fills local tables first and moves them into the members at the end, so one malformed entry
// discards the whole file and never leaves half of it in use.
void GameAllowlist::read()
{
    // Set before the attempt, so a failed read also counts as loaded: later load() calls keep the
    // empty tables and do not try again.
    m_loaded = true;
    initGamesResources();
    QHash<QString, GameRecord> games;
    QHash<QString, QString> art;
    try {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot open " + m_path.toStdString());
        const auto root = json::parse(file.readAll());
        if (!root || !root->is_object())
            throw std::runtime_error("not a JSON object");
        if (const Json *entries = json::member(*root, "games")) {
            if (!entries->is_object())
                throw std::runtime_error("\"games\" is not an object");
            for (auto it = entries->begin(); it != entries->end(); ++it) {
                if (!it->is_object())
                    throw std::runtime_error("a game entry is not an object");
                const QString key = QString::fromStdString(it.key());
                GameRecord record;
                // The key stands in for a missing name: an entry "Foo.exe" without one is named
                // "Foo.exe" and stored under "foo.exe".
                record.name = key;
                if (const Json *name = json::member(*it, "name")) {
                    const auto s = json::text(*name);
                    if (!s)
                        throw std::runtime_error("a game name is not text");
                    record.name = *s;
                }
                // A null icon counts as absent, while a number or object here fails the load.
                if (const Json *icon = json::member(*it, "icon"); icon && !icon->is_null()) {
                    const auto s = json::text(*icon);
                    if (!s)
                        throw std::runtime_error("a game icon is not text");
                    record.icon = *s;
                }
                // Art is filed under the key of the display name, not of the entry, because
                // artFor() is asked by game name.
                if (record.icon && !record.icon->isEmpty())
                    art.insert(games::gameNameKey(record.name), *record.icon);
                games.insert(key.toLower(), record);
            }
        }
        // Runs after the games so that an entry here replaces an icon given above for the same
        // name key.
        if (const Json *entries = json::member(*root, "art")) {
            if (!entries->is_object())
                throw std::runtime_error("\"art\" is not an object");
            for (auto it = entries->begin(); it != entries->end(); ++it) {
                const auto s = json::text(*it);
                if (!s)
                    throw std::runtime_error("an art entry is not text");
                if (!s->isEmpty())
                    art.insert(games::gameNameKey(QString::fromStdString(it.key())), *s);
            }
        }
    } catch (const std::exception &e) {
        gameListsLog(QStringLiteral("GameAllowlist: failed to load: ") + QString::fromUtf8(e.what()));
        games.clear();
        art.clear();
    }
    m_games = std::move(games);
    m_art = std::move(art);
}

// The name goes through the same key function as at load, so spellings that share a key find the
// same art. None before load() or for a game without art.
std::optional<QString> GameAllowlist::artFor(const QString &gameName) const
{
    const auto it = m_art.constFind(games::gameNameKey(gameName));
    if (it == m_art.constEnd())
        return std::nullopt;
    return *it;
}

// Maps each lower-cased entry key to its display name; a copy, so the caller may change it freely.
QHash<QString, QString> GameAllowlist::knownNames() const
{
    QHash<QString, QString> out;
    for (auto it = m_games.constBegin(); it != m_games.constEnd(); ++it)
        out.insert(it.key(), it->name);
    return out;
}

// ---- GameLibrary ----------------------------------------------------------------------------

QCoro::Task<> GameLibrary::load()
{
    // A preference read: synchronous, so every caller finds it loaded.
    if (!m_loaded)
        read();
    co_return;
}

// An absent preference, an empty text or JSON that is not an object means an empty library and
// logs nothing; a value that is not text or does not parse is logged.
void GameLibrary::read()
{
    m_loaded = true;
    try {
        const auto stored = m_prefs().value(QString::fromLatin1(kPreferenceKey));
        if (!stored)
            return;
        const auto textValue = json::text(*stored);
        if (!textValue)
            throw std::runtime_error("the stored library is not text");
        if (textValue->isEmpty())
            return;
        const auto root = json::parse(textValue->toUtf8());
        if (!root)
            throw std::runtime_error("the stored library is not JSON");
        if (!root->is_object())
            return;
        // Each section is checked on its own: one that is missing or of the wrong kind is skipped
        // and the other still read.
        if (const Json *added = json::member(*root, "added"); added && added->is_object()) {
            for (auto it = added->begin(); it != added->end(); ++it) {
                const QString process = games::normalizeProcessName(QString::fromStdString(it.key()));
                const QString name = games::sanitizeGameName(gameText(*it));
                if (process.isEmpty() || name.isEmpty())
                    continue;
                // Two stored keys can normalise to the same process. The later one replaces the
                // name but keeps the earlier place, so a process stands in the list once.
                const auto at = std::find_if(m_added.begin(), m_added.end(),
                                             [&](const auto &entry) { return entry.first == process; });
                if (at != m_added.end())
                    at->second = name;
                else
                    m_added.emplace_back(process, name);
            }
        }
        if (const Json *hidden = json::member(*root, "hidden"); hidden && hidden->is_array()) {
            for (const Json &item : *hidden) {
                const QString key = text::trimmed(gameText(item)).toLower();
                if (!key.isEmpty())
                    m_hidden.insert(key);
            }
        }
    } catch (const std::exception &e) {
        gameListsLog(QStringLiteral("GameLibrary: failed to load: ") + QString::fromUtf8(e.what()));
        // The loops fill the members directly, so a failure part way has to empty both.
        m_added.clear();
        m_hidden.clear();
    }
}

void GameLibrary::write()
{
    // Raised before saving and whatever the outcome, since the lists in memory have changed even
    // if the file cannot be written.
    m_revision.set(m_revision.value() + 1);
    Json added = Json::object();
    for (const auto &[process, name] : m_added)
        added[process.toStdString()] = name;
    QStringList hidden(m_hidden.begin(), m_hidden.end());
    // A set has no stable order; sorting gives the same hidden names the same stored text.
    hidden.sort();
    Json hiddenJson = Json::array();
    for (const QString &key : hidden)
        hiddenJson.push_back(key);
    const QString textValue = json::dumpText(Json{{"added", added}, {"hidden", hiddenJson}});
    if (!m_prefs().setValue(QString::fromLatin1(kPreferenceKey), textValue))
        gameListsLog(QStringLiteral("GameLibrary: failed to save: the preferences file could not be written"));
}

// Returns none once the game is added, or the reason for refusal, in which case neither the lists
// nor the preference change.
QCoro::Task<std::optional<GameAddRefusal>> GameLibrary::add(QString name, QString process)
{
    co_await load();
    const QString p = games::normalizeProcessName(process);
    const QString n = games::sanitizeGameName(name);
    // Looked up after load() and with the normalised process, so games saved in earlier runs count
    // as duplicates too.
    const bool already = nameFor(p).has_value();
    if (const auto refusal = games::checkGameAddition(already, n, p))
        co_return refusal;
    m_added.emplace_back(p, n);
    // A newly added game starts out shared, even if its name had been hidden before.
    m_hidden.remove(games::gameNameKey(n));
    write();
    co_return std::nullopt;
}

QCoro::Task<> GameLibrary::remove(QString process)
{
    co_await load();
    const QString p = games::normalizeProcessName(process);
    const auto at = std::find_if(m_added.begin(), m_added.end(), [&](const auto &entry) { return entry.first == p; });
    if (at != m_added.end()) {
        // Has to come before the erase, which invalidates the iterator that still holds the name.
        m_hidden.remove(games::gameNameKey(at->second));
        m_added.erase(at);
    }
    write();
}

QCoro::Task<> GameLibrary::setShared(QString name, bool shared)
{
    co_await load();
    const QString key = games::gameNameKey(name);
    // A name that yields no key changes nothing: no save and no new revision.
    if (key.isEmpty())
        co_return;
    if (shared)
        m_hidden.remove(key);
    else
        m_hidden.insert(key);
    write();
}

bool GameLibrary::isHidden(const QString &name) const
{
    return m_hidden.contains(games::gameNameKey(name));
}

// Compares exactly, so the caller must pass the result of normalizeProcessName(), as add() does; a
// raw process name may miss its entry.
std::optional<QString> GameLibrary::nameFor(const QString &normalisedProcess) const
{
    for (const auto &[process, name] : m_added)
        if (process == normalisedProcess)
            return name;
    return std::nullopt;
}
