#include "kit/desktop/tray_service.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include <algorithm>

#include "kit/theme/app_logo.h"

namespace {

constexpr QRgb kUnreadDotColor = 0xFFF23F43;
constexpr qreal kUnreadDotShare = 0.42; // of the icon's width
} // namespace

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
    // Exit is picked in the tray's own menu: the menu is still inside its click handler here, so
    // it (and the icon that shows it) goes once that handler has returned, never under it.
    if (m_icon) {
        m_icon->hide();
        m_icon->deleteLater();
    }
    if (m_menu) {
        m_menu->hide();
        m_menu->deleteLater();
    }
    co_return;
}

QString trayIconPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/icons/tray_icon.ico");
}

QIcon withUnreadDot(const QIcon &icon)
{
    QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty())
        sizes = {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    QIcon dotted;
    for (const QSize &size : std::as_const(sizes)) {
        QPixmap pixmap = icon.pixmap(size);
        if (pixmap.isNull())
            continue;
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal d = std::max<qreal>(4, size.width() * kUnreadDotShare);
        const QRectF dot(size.width() - d, 0, d, d);
        p.setPen(QPen(Qt::white, std::max<qreal>(1, d / 6)));
        p.setBrush(QColor::fromRgba(kUnreadDotColor));
        p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        p.end();
        dotted.addPixmap(pixmap);
    }
    return dotted;
}

QIcon loadTrayIcon(const AppThemeConfig &theme)
{
    const QString path = trayIconPath();
    if (QFileInfo(path).isReadable()) {
        QIcon fromFile(path);
        if (!fromFile.availableSizes().isEmpty())
            return fromFile;
    }
    const ThemePalette palette = theme.resolve(false);
    QIcon drawn;
    for (const int size : {16, 22, 24, 32, 48, 64})
        drawn.addPixmap(renderLogo(palette, size));
    return drawn;
}
