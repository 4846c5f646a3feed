#pragma once
// The bots installed on one server, as its settings tab lists them: each bot's picture (resolved
// against that server's address, whichever server is open), name and description, and for
// managers the buttons that change its permissions or remove it; an empty state without bots.
// It holds no state: its host makes it again with the new list after every change.
#include <QWidget>

#include <functional>

#include "core/base/json.h"

class QPushButton;
class RemoteImages;

namespace bots_ui {

struct InstalledBotsInputs
{
    QList<Json> bots;
    bool canManage = false; // the owner, or administrator or manage-server there
    bool offerAdd = false;  // the add button (with a header)
    bool withHeader = true; // the tab header with the count; a host with a header of its own says no
    QString serverBaseUrl;  // the listed server's address, for the bots' pictures
    std::function<void()> onAdd;
    std::function<void(const Json &bot)> onRemove;
    std::function<void(const Json &bot)> onEditPermissions;
    QWidget *above = nullptr; // shown over the list (taken over), none for nothing
};

class InstalledBotsList : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAvatar = 38; // px

    // `images` outlives the list.
    InstalledBotsList(RemoteImages &images, InstalledBotsInputs inputs, QWidget *parent = nullptr);

    QPushButton *addButton() const { return m_add; }
    // The picture address of a bot's row, as it was asked for.
    QString pictureOf(const QString &botId) const;

private:
    QPushButton *m_add = nullptr;
};

} // namespace bots_ui
