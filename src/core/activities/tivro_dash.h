#pragma once
// The rhythm ride's songs: the server's featured library, the member's own uploaded file, the
// pick the page plays, the difficulty styles the picker groups by, and the song API of the
// call's server. Failures of the song API carry a short code (TivroDashError).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <variant>

#include "core/activities/game_server.h"
#include "core/base/json.h"

namespace activities {

inline constexpr qint64 kTivroDashMostBytes = 26214400;

class TivroDashError : public std::exception
{
public:
    explicit TivroDashError(QString code) : code(std::move(code)), m_what(toString().toUtf8()) {}
    QString code;
    QString toString() const { return QStringLiteral("TivroDashError(") + code + QLatin1Char(')'); }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

struct TivroDashPick
{
    QString url;
    QString title;
    std::optional<QString> artist;
    std::optional<QString> licence;
    std::optional<qint64> level;
    std::optional<double> bpm;
    QString source; // "library" or "upload"
    Json toFields() const;
};

struct TivroDashLibraryTrack
{
    QString id;
    QString title;
    std::optional<QString> artist;
    std::optional<QString> licence;
    QString url;
    std::optional<qint64> durationMs;
    std::optional<QString> genre;
    std::optional<double> bpm;
    std::optional<qint64> level;
    std::optional<QString> coverUrl;

    // Nothing when a key holds a value of the wrong type.
    static std::optional<TivroDashLibraryTrack> fromJson(const Json &json);
    TivroDashPick toPick() const;
};

struct TivroDashFileChoice
{
    QByteArray bytes;
    QString name;
    std::optional<QString> mimeType;
    // The name without its last extension (a leading dot is no extension).
    QString title() const;
};

using TivroDashChoice = std::variant<TivroDashLibraryTrack, TivroDashFileChoice>;

// Difficulty styles, each covering a run of levels.
enum class TivroDashStyle { miami, euro, night };
struct TivroDashStyleRange
{
    int from;
    int to;
};
TivroDashStyleRange tivroDashStyleRange(TivroDashStyle style);
QString tivroDashStyleName(TivroDashStyle style);
std::optional<TivroDashStyle> tivroDashStyleOf(std::optional<qint64> level);

struct TivroDashGroup
{
    std::optional<TivroDashStyle> style;
    QList<TivroDashLibraryTrack> tracks;
};
// Runs of consecutive tracks of one style, in the list's order (nothing sorted).
QList<TivroDashGroup> tivroDashGroups(const QList<TivroDashLibraryTrack> &tracks);

// The audio type a file name says, or none.
std::optional<QString> tivroDashMimeOf(const QString &name);
// "format", "too_big" or none.
std::optional<QString> tivroDashFileProblem(const QString &name, qint64 byteCount,
                                            const std::optional<QString> &mimeType);
// The file name as sent with an upload: no quotes, backslashes or control characters.
QString tivroDashUploadName(const QString &name);

class TivroDashApi
{
public:
    struct Song
    {
        QString songId;
        QString url;
    };

    explicit TivroDashApi(GameServer server) : m_server(std::move(server)) {}

    // Throws TivroDashError("library_failed") on any failure.
    QCoro::Task<QList<TivroDashLibraryTrack>> featured() const;
    // Throws TivroDashError "too_big", "not_in_voice" or "upload_failed"; other failures pass.
    QCoro::Task<Song> uploadSong(QString channelId, QByteArray bytes, QString fileName,
                                 std::optional<QString> mimeType) const;
    QCoro::Task<> attest(QString channelId, QString phase, std::optional<Json> results, QStringList riders,
                         QString roundId) const;
    QString lobbyMusicUrl() const;

private:
    GameServer m_server;
};

} // namespace activities
