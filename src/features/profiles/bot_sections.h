#pragma once
// The panels of a bot's profile card: what one can ask it (its usage notes and slash commands, a
// command row putting "/name " into the open composer), what it may do on the server in use (its
// granted permissions) and where it came from (its maker and who added it, and when). It loads
// the bot's installed record, its owner's name and its commands from the community server in use
// once, when the card opens; each arrival rebuilds the panels.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/api/community_target.h"
#include "core/models/bot_command.h"

class QLabel;
class QVBoxLayout;
class SessionContext;

namespace profiles {

// What the card loads of a bot on the server in use.
struct BotFacts
{
    QString description;
    QString usage;
    qint64 requested = 0; // permission bits it asks for
    qint64 granted = 0;   // permission bits it holds there
    QString installedAt;  // as the server sends it
    QString installedByName;
    QString ownerName;
    QList<BotCommand> commands;
};

// "yMMMd" of the date in local time, or empty for an empty or unreadable text.
QString botInstallDay(const QString &isoText, const QString &localeName);

class BotSections : public QWidget
{
    Q_OBJECT

public:
    // `server`: the community server in use (none: nothing loads and every action fails).
    BotSections(SessionContext &session, QString botId, CommunityTarget server, QWidget *parent = nullptr);

    const BotFacts &facts() const { return m_facts; }
    const CommunityTarget &server() const { return m_server; }
    // The command rows ("bot-command-<name>") and the panels' muted lines, in order.
    QList<QWidget *> commandRows() const;
    QStringList mutedLines() const;
    QStringList grantedLabels() const;
    QWidget *provenance() const { return m_provenance; }
    bool loaded() const { return m_loaded; }

    // Asks for the bits to grant and sends them; none when closed without a choice.
    QCoro::Task<std::optional<bool>> editPermissions(QWidget *over, QString botName);
    // Asks, then removes the bot from the server; none when the user said no.
    QCoro::Task<std::optional<bool>> removeFromServer(QWidget *over);

Q_SIGNALS:
    // A command row was clicked (its text went to the composer).
    void commandChosen();
    // The loads rebuilt the panels.
    void changed();

private:
    QCoro::Task<> load();
    QCoro::Task<> loadOwnerName(QString ownerId);
    QCoro::Task<> loadCommands();
    QString memberName(const QString &userId) const;
    void rebuild();
    QWidget *panel(char16_t icon, const QString &titleKey, QVBoxLayout *&body);
    QLabel *muted(const QString &text);

    QPointer<SessionContext> m_session;
    QString m_botId;
    CommunityTarget m_server;
    BotFacts m_facts;
    bool m_loaded = false;
    QVBoxLayout *m_column;
    QWidget *m_provenance = nullptr;
};

} // namespace profiles
