#pragma once
// The emoji picker's state: its sections (most used, personal, open server, other servers, the
// Unicode categories), the open server's policy, the search text and the picks. It loads once
// (load()): the most-used list from the preferences, the open server's policy, the personal and
// open-server emoji through the custom emoji service, then every other joined server's emoji in
// parallel, each section added as its answer arrives. Every load failure is silent.
//
// The screen (src/features/emoji/emoji_picker_dialog.h) draws shownSections() and calls the pick
// operations, which record the most-used list and answer the value for the caller.
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/api/community_target.h"
#include "core/emoji/emoji_picker_rules.h"

class ApiClients;
class CustomEmojiService;
class Preferences;
class Server;
class ServerService;

class EmojiPickerState : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        bool isDm = false;
        bool unicodeOnly = false;
        bool preferShortcode = false;
        // The server the picker is opened on (its section and policy); unused for direct messages.
        CommunityTarget server;
    };
    // What the picker reads and asks, all of one session (the preferences may be replaced while
    // it is open, so they are read through a hook).
    struct Services
    {
        std::function<Preferences &()> preferences;
        ApiClients &api;
        CustomEmojiService &customEmojis;
        ServerService &servers;
    };

    EmojiPickerState(Services services, Options options, QObject *parent = nullptr);
    ~EmojiPickerState() override;

    const Options &options() const { return m_options; }

    // Starts the load once (later calls do nothing); loadFinished() follows when every request
    // has answered or failed.
    void start();
    bool isLoading() const { return m_loading; }
    bool hasStarted() const { return m_started; }

    // Every section, sorted by rank (the rail shows these).
    const QList<EmojiSection> &sections() const { return m_sections; }
    // What the grid shows for the current search text.
    const QList<EmojiSection> &shownSections() const { return m_shown; }
    const QString &searchText() const { return m_search; }
    void setSearchText(const QString &text);

    bool allowExternalEmojis() const { return m_allowExternal; }
    bool allowPersonalEmojis() const { return m_allowPersonal; }
    const std::optional<QString> &openServerId() const { return m_openServerId; }
    // Empty while the open server is unknown.
    QString openServerName() const { return m_openServerName.value_or(QString()); }

    // Picks: each records the most-used list and answers the value for the caller.
    QString pickUnicode(const QString &text);
    QString pickCustom(const CustomEmoji &emoji, const std::optional<QString> &sectionServerId);
    QString pickMostUsed(const QString &entry);

    bool isMostUsedBlocked(const QString &entry) const;
    // The notice shown for a locked section or entry (label of the section concerned).
    QString lockedNotice(const QString &sectionLabel) const;

    // Adds sections as the load does (sorted by rank); also for tests and the benchmark.
    void addSections(QList<EmojiSection> added);
    // Sets the policy flags as the settings read would (tests and the benchmark).
    void setPolicy(bool allowPersonal, bool allowExternal);

Q_SIGNALS:
    void sectionsChanged();
    void searchChanged();
    void loadFinished();

private:
    QCoro::Task<> load();
    QCoro::Task<> loadPolicy();
    QCoro::Task<> loadOtherServer(Server server);
    void record(const QString &entry);
    void refreshShown();

    Services m_services;
    Options m_options;
    bool m_started = false;
    bool m_loading = false;
    QList<EmojiSection> m_sections;
    QList<EmojiSection> m_shown;
    QString m_search;
    bool m_allowExternal = true;
    bool m_allowPersonal = true;
    std::optional<QString> m_openServerId;
    std::optional<QString> m_openServerName;
    int m_pendingServers = 0;
};
