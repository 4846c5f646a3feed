#pragma once
// The two hosts of the emoji manager: the server's emoji (with the emoji policy switches for
// those who may set it) and the user's personal emoji. The settings screens that host them plug
// into the emoji picker through EmojiSettingsLauncher (core/emoji/emoji_settings_launcher.h).
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/api/community_target.h"
#include "core/base/optimistic.h"

class EmojiManager;
class SessionContext;
class SettingsToggleRow;

class ServerEmojisScreen : public QWidget
{
    Q_OBJECT
public:
    // The emoji of `server`, the one open when the screen was opened.
    ServerEmojisScreen(SessionContext &session, CommunityTarget server, bool canEditPolicy,
                       QWidget *parent = nullptr);

    EmojiManager *manager() const { return m_manager; }
    SettingsToggleRow *personalSwitch() const { return m_personal; }
    SettingsToggleRow *externalSwitch() const { return m_external; }
    bool metaArrived() const { return m_metaArrived; }

Q_SIGNALS:
    // A policy switch finished: saved, or refused and flipped back.
    void policySaved(bool ok);

private:
    QCoro::Task<> loadPolicy();
    QCoro::Task<> setPolicy(bool personal, bool value);
    void refreshMeta();
    QWidget *buildToggles();

    QPointer<SessionContext> m_session;
    CommunityTarget m_server;
    bool m_canEditPolicy;
    bool m_allowPersonal = true;
    bool m_allowExternal = true;
    optimistic::Ledger<bool> m_policyChanges; // by switch: personal (true) or external
    int m_limit = 0;
    bool m_canManage = false;
    bool m_metaArrived = false;
    SettingsToggleRow *m_personal = nullptr;
    SettingsToggleRow *m_external = nullptr;
    EmojiManager *m_manager = nullptr;
};

class PersonalEmojisScreen : public QWidget
{
    Q_OBJECT
public:
    explicit PersonalEmojisScreen(SessionContext &session, QWidget *parent = nullptr);
    EmojiManager *manager() const { return m_manager; }

private:
    EmojiManager *m_manager;
};

