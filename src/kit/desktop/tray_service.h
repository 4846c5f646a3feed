#pragma once
// The system-tray icon: icon, tooltip, context menu, menu pop-up, removal, and the clicks on it.
// QtTrayService uses QSystemTrayIcon; on a desktop without a tray every set-up operation fails
// (TrayUnavailable) and the program goes on without an icon. Tests hand in a fake.
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "core/theme/theme_palette.h"

struct TrayMenuItem
{
    QString key; // empty for a separator
    QString label;
    bool separator = false;

    static TrayMenuItem item(const QString &key, const QString &label) { return {key, label, false}; }
    static TrayMenuItem line() { return {QString(), QString(), true}; }
    bool operator==(const TrayMenuItem &) const = default;
};

enum class TrayEventKind { leftMouseDown, leftMouseUp, rightMouseDown, rightMouseUp, menuItemClick };

struct TrayEvent
{
    TrayEventKind kind;
    QString key; // the menu item's key for menuItemClick
};

class TrayUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TrayService : public QObject
{
    Q_OBJECT

public:
    virtual QCoro::Task<> setIcon(const QIcon &icon) = 0;
    virtual QCoro::Task<> setToolTip(const QString &text) = 0;
    virtual QCoro::Task<> setContextMenu(const QList<TrayMenuItem> &items) = 0;
    virtual QCoro::Task<> popUpContextMenu() = 0;
    // Removes the icon; set-up may start over afterwards.
    virtual QCoro::Task<> destroy() = 0;

Q_SIGNALS:
    void trayEvent(const TrayEvent &event);
};

class QtTrayService final : public TrayService
{
    Q_OBJECT

public:
    // `available` tells whether the desktop has a tray; without it Qt is asked.
    explicit QtTrayService(std::function<bool()> available = {});
    ~QtTrayService() override;

    QCoro::Task<> setIcon(const QIcon &icon) override;
    QCoro::Task<> setToolTip(const QString &text) override;
    QCoro::Task<> setContextMenu(const QList<TrayMenuItem> &items) override;
    QCoro::Task<> popUpContextMenu() override;
    QCoro::Task<> destroy() override;

    QSystemTrayIcon *icon() const { return m_icon.data(); }
    QMenu *menu() const { return m_menu.data(); }

private:
    QSystemTrayIcon *requireIcon();

    std::function<bool()> m_available;
    QPointer<QSystemTrayIcon> m_icon;
    QPointer<QMenu> m_menu;
};

// The tray icon file beside the program: <program folder>/assets/icons/tray_icon.ico.
QString trayIconPath();
// That file when it can be read, else the logo drawn in `theme` (its dark palette) at the usual tray
// sizes.
QIcon loadTrayIcon(const AppThemeConfig &theme);
// `icon` with a red dot in its top-right corner at every size it has (something is unread).
QIcon withUnreadDot(const QIcon &icon);
