#include "app/desktop/tray_service.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/theme/app_logo.h"
#include "core/theme/theme_state.h"

namespace {
std::shared_ptr<TrayService> &slot()
{
    static std::shared_ptr<TrayService> service;
    return service;
}
} // namespace

std::shared_ptr<TrayService> TrayService::instance()
{
    auto &service = slot();
    if (!service)
        service = std::make_shared<QtTrayService>();
    return service;
}

void TrayService::setInstance(std::shared_ptr<TrayService> service)
{
    slot() = std::move(service);
}

QtTrayService::QtTrayService(std::function<bool()> available) : m_available(std::move(available)) {}

QtTrayService::~QtTrayService()
{
    delete m_icon.data();
    delete m_menu.data();
}

QSystemTrayIcon *QtTrayService::requireIcon()
{
    if (!(m_available ? m_available() : QSystemTrayIcon::isSystemTrayAvailable()))
        throw TrayUnavailable("the desktop has no system tray");
    if (!m_icon) {
        m_icon = new QSystemTrayIcon;
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Qt reports whole clicks; a click counts as the press the listener acts on.
            if (reason == QSystemTrayIcon::Trigger)
                Q_EMIT trayEvent({TrayEventKind::leftMouseDown, {}});
            else if (reason == QSystemTrayIcon::Context)
                Q_EMIT trayEvent({TrayEventKind::rightMouseDown, {}});
        });
    }
    return m_icon;
}

QCoro::Task<> QtTrayService::setIcon(const QIcon &icon)
{
    QSystemTrayIcon *tray = requireIcon();
    tray->setIcon(icon);
    tray->show();
    co_return;
}

QCoro::Task<> QtTrayService::setToolTip(const QString &text)
{
    requireIcon()->setToolTip(text);
    co_return;
}

QCoro::Task<> QtTrayService::setContextMenu(const QList<TrayMenuItem> &items)
{
    requireIcon();
    // The menu is not handed to QSystemTrayIcon: the listener decides when it pops up.
    delete m_menu.data();
    m_menu = new QMenu;
    for (const TrayMenuItem &item : items) {
        if (item.separator) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(item.label);
        connect(action, &QAction::triggered, this, [this, key = item.key] {
            Q_EMIT trayEvent({TrayEventKind::menuItemClick, key});
        });
    }
    co_return;
}

QCoro::Task<> QtTrayService::popUpContextMenu()
{
    if (m_menu)
        m_menu->popup(QCursor::pos());
    co_return;
}

QCoro::Task<> QtTrayService::destroy()
{
    if (m_icon) {
        m_icon->hide();
        delete m_icon.data();
    }
    delete m_menu.data();
    co_return;
}

QString trayIconPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/icons/tray_icon.ico");
}

QIcon loadTrayIcon()
{
    const QString path = trayIconPath();
    if (QFileInfo(path).isReadable()) {
        QIcon fromFile(path);
        if (!fromFile.availableSizes().isEmpty())
            return fromFile;
    }
    const ThemePalette palette = ThemeState::instance().theme().state().resolve(false);
    QIcon drawn;
    for (const int size : {16, 22, 24, 32, 48, 64})
        drawn.addPixmap(renderLogo(palette, size));
    return drawn;
}
