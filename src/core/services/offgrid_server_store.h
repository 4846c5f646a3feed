#pragma once
// The self-hosted servers saved on this device (bookmarks), in the user's order, with the account
// last used on each and the channel last opened there, and the server selected last. Also the one
// normalisation of server addresses every offgrid operation compares by.
//
// Stored in the preferences: "offgrid_servers" (a JSON array of bookmark objects, as text) and
// "offgrid_last_selected" (a normalised address). The list is read entry by entry: an entry with a
// value of the wrong type is skipped, the rest kept. A stored value that cannot be read in full is
// copied to "offgrid_servers_unreadable" before the first write replaces it.
//
// Every operation runs its read-modify-write to the end without a suspension, so operations
// started together apply one after the other in the order they started and none is lost.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/record_rules.h"

class Preferences;
class Server;

class OffgridBookmark
{
public:
    struct Changes
    {
        std::optional<QString> serverId;
        std::optional<QString> name;
        std::optional<QString> ownerId;
        rules::Clearable<QString> iconUrl;
        std::optional<QString> userId;
        rules::Clearable<QString> username;
        std::optional<qint64> position;
        rules::Clearable<QString> lastChannelId;
    };

    QString url; // normalised address; the identity of a bookmark
    QString serverId;
    QString name;
    QString ownerId;
    std::optional<QString> iconUrl;
    QString userId; // the account last signed in here, "" when none
    std::optional<QString> username;
    qint64 position = 0;
    std::optional<QString> lastChannelId;

    // None when a value has another JSON type than its field (or `object` is not an object).
    static std::optional<OffgridBookmark> fromJson(const Json &object);
    // The nine keys, absent values as JSON null.
    Json toJson() const;
    // The address never changes.
    OffgridBookmark copyWith(const Changes &changes) const;
    // The server rail's record of this bookmark.
    Server toServer() const;
    // `name` when not empty, else the host of `url`, else `url`.
    QString displayHost() const;

    friend bool operator==(const OffgridBookmark &, const OffgridBookmark &) = default;
};

class OffgridServerStore
{
public:
    static constexpr auto kListKey = "offgrid_servers";
    static constexpr auto kLastSelectedKey = "offgrid_last_selected";
    static constexpr auto kBackupKey = "offgrid_servers_unreadable";

    // Made by AppContext (one per application context), over its preferences.
    explicit OffgridServerStore(std::shared_ptr<Preferences> preferences);

    // The canonical address: "https://" put in front when no http(s) scheme is written, then
    // scheme, "://", host and ":" port only when written and not the scheme's default. "" when
    // the text names no host.
    static QString normalizeUrl(const QString &text);

    QList<OffgridBookmark> listNow();
    QList<Server> serversNow();
    std::optional<OffgridBookmark> byServerIdNow(const QString &id);
    std::optional<OffgridBookmark> byUrlNow(const QString &url);
    // Inserts (at the end) or merges into the bookmark of the same address: texts win unless
    // "", optional values unless absent; address and position stay.
    void upsertNow(const OffgridBookmark &bookmark);
    void removeNow(const QString &url);
    // Forgets the account (user id, user name, last channel) of one bookmark.
    void clearAccountStateNow(const QString &url);
    std::optional<QString> lastSelectedUrlNow();
    void setLastSelectedNow(const QString &url);

    // Reading the stored text (tests, fuzzing): the bookmarks that could be read, and whether the
    // whole value was read.
    struct Decoded
    {
        QList<OffgridBookmark> bookmarks;
        bool complete = true;
    };
    static Decoded decode(const Json &stored);

private:
    const QList<OffgridBookmark> &cached();
    void persist(QList<OffgridBookmark> list);

    std::shared_ptr<Preferences> m_store;
    Preferences &m_prefs;
    std::optional<QList<OffgridBookmark>> m_cache;
    // The stored value could not be read in full and is not yet backed up.
    std::optional<Json> m_unreadable;
};
