#pragma once
// One self-hosted server from its public info: icon or initial, name, host, and a summary of
// members and who may create an account. Shown above the connect, sign-in and registration forms.
#include <QImage>
#include <QWidget>

#include <optional>

#include "core/models/offgrid_server_info.h"

class KitText;
class RemoteImages;

class OffgridServerCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAvatarRadius = 22; // px

    // The icon comes through `images` (the screen's context: app.ui().images()).
    OffgridServerCard(RemoteImages &images, OffgridServerInfo info, QWidget *parent = nullptr);

    // The absolute icon URL: none without an icon, an http(s) URL unchanged, else the path
    // under the server's URL.
    static std::optional<QString> iconUrlOf(const OffgridServerInfo &info);
    // Member count (when known) and registration mode, joined by " · ".
    static QString subtitleOf(const OffgridServerInfo &info);
    // The first user-perceived character of the display name in upper case, "?" when empty.
    static QString initialOf(const OffgridServerInfo &info);

    const OffgridServerInfo &info() const { return m_info; }
    QString titleText() const;
    QString hostText() const;
    QString subtitleText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    OffgridServerInfo m_info;
    QWidget *m_avatar;
    KitText *m_title;
    KitText *m_host;
    KitText *m_subtitle;
    QImage m_icon;
};
