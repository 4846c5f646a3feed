#pragma once
// Turning process names and game names into the forms the game lists compare: normalised
// process names, cleaned game names and their lookup keys, the checks of a game added by hand and
// the candidate rows of the add-game dialog.
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// A game as the allowlist or the library names it.
struct GameRecord
{
    std::optional<QString> icon;
    QString name;
    bool operator==(const GameRecord &) const = default;
};

// A program with a window, and that window's title.
struct ProcessRecord
{
    QString process;
    QString title;
    bool operator==(const ProcessRecord &) const = default;
};

enum class GameAddRefusal { emptyProcess, unreportableProcess, emptyName, alreadyAdded };

// One row of the add-game dialog.
struct GameCandidate
{
    QString process; // normalised
    QString name;
    bool known = false; // the allowlist or the library knows the process already
    bool operator==(const GameCandidate &) const = default;
};

namespace games {

inline constexpr qsizetype kMaxGameNameUnits = 64;

// Trimmed, lower-cased, and without one trailing ".exe", ".app", ".x86_64", ".x86" or ".bin".
QString normalizeProcessName(const QString &name);
// White-space runs made one space, trimmed, cut to 64 UTF-16 units on a character boundary.
QString sanitizeGameName(const QString &name);
// A display name made from a process name: my_cool-game.x86_64 gives "My Cool Game".
QString guessGameName(const QString &process);
// Trimmed and lower-cased: how game names are compared.
QString gameNameKey(const QString &name);
// 1 to 64 of a-z, 0-9, ".", "_", "-", "'" and space.
bool gameProcessIsReportable(const QString &process);
// Whether `process` (normalised) is one of the system programs never offered as a game.
bool isSystemProcess(const QString &process);

std::optional<GameAddRefusal> checkGameAddition(bool alreadyAdded, const QString &name, const QString &process);

// The add-game dialog's rows: `library` maps normalised processes to the user's names (in the
// order they were added), `known` maps allowlisted process keys to game names. Unknown programs
// first, then known ones, each group by name.
QList<GameCandidate> buildGameCandidates(const std::vector<std::pair<QString, QString>> &library,
                                         const QHash<QString, QString> &known, const QString &query,
                                         const QList<ProcessRecord> &processes);

} // namespace games
