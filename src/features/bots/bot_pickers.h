#pragma once
// Two small pickers around installing a bot: the bot picker of the server settings (the manager's
// own bots highlighted, a search over names and descriptions) and the server picker of bot
// discovery, which asks for every server at once whether the user may add bots there, lists them
// all with the allowed ones first and lets only those be picked.
#include <QDialog>
#include <QHash>
#include <QList>
#include <QSet>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/base/json.h"
#include "core/models/server.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class RemoteImages;

namespace bots_ui {

class BotPickerDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kContentWidth = 460;  // px
    static constexpr int kContentHeight = 400; // px

    // `images` outlives the dialog.
    BotPickerDialog(RemoteImages &images, QList<Json> bots, QSet<QString> highlighted, QWidget *parent = nullptr);

    const std::optional<Json> &picked() const { return m_picked; }
    QLineEdit *searchField() const { return m_search; }
    // The ids of the rows shown, in order.
    QStringList shownIds() const;

private:
    void rebuild();

    RemoteImages &m_images;
    QList<Json> m_bots;
    QSet<QString> m_highlighted;
    std::optional<Json> m_picked;
    QLineEdit *m_search;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
};

// Resolves to the picked bot's object, none when cancelled or dismissed.
QCoro::Task<std::optional<Json>> showBotPickerDialog(QWidget *context, RemoteImages &images, QList<Json> bots,
                                                     QSet<QString> highlighted);

// Whether bots may be installed on a server: true allowed, false refused.
using InstallCheck = std::function<QCoro::Task<bool>(Server)>;

class BotServerPicker : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kContentWidth = 420;     // px
    static constexpr int kContentMaxHeight = 360; // px

    // Starts every check at once.
    BotServerPicker(InstallCheck check, QList<Server> servers, QWidget *parent = nullptr);

    const std::optional<Server> &picked() const { return m_picked; }
    // The server ids in the order shown.
    QStringList shownIds() const;
    const QHash<QString, bool> &answers() const { return m_answers; }

Q_SIGNALS:
    void answered(const QString &serverId);

private:
    QCoro::Task<> runCheck(Server server);
    void rebuild();
    QAbstractButton *makeTile(const Server &server);
    void placeAnswered(const Server &server);
    void fitHeight();

    InstallCheck m_check;
    QList<Server> m_servers;
    QHash<QString, bool> m_answers;
    std::optional<Server> m_picked;
    QWidget *m_scroll = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<QString> m_order;
    QHash<QString, QAbstractButton *> m_tiles; // by server id
};

// Resolves to the picked server, none when cancelled or dismissed.
QCoro::Task<std::optional<Server>> showBotServerPicker(QWidget *context, InstallCheck check, QList<Server> servers);

} // namespace bots_ui
