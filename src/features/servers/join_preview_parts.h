#pragma once
// The painted parts of the join preview's card: the header (banner band and server icon) and the
// counts line. Pictures come through the app's remote images and play when animated; a picture
// that fails draws nothing (the banner) or the initial of the name (the icon).
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AnimatedImagePlayer;
class AppContext;

namespace servers_ui {

class JoinPreviewHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 138;
    static constexpr int kBannerHeight = 96;
    static constexpr int kIconTop = 54;
    static constexpr int kIconTile = 84;
    static constexpr int kIconImage = 76;

    JoinPreviewHeader(AppContext &app, QWidget *parent = nullptr);

    // The server's look; pictures are fetched when their address changes.
    void setServer(const QString &name, const QString &iconUrl, const QString &bannerUrl, double bannerPosition);
    bool hasIcon() const { return !m_icon.isNull(); }
    bool hasBanner() const { return !m_banner.isNull(); }
    QSize sizeHint() const override { return {440, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fetch(const QString &url, bool icon);

    QPointer<AppContext> m_app;
    QString m_name;
    QString m_iconUrl;
    QString m_bannerUrl;
    double m_bannerPosition = 0.5;
    QImage m_icon;
    QImage m_banner;
    QPointer<AnimatedImagePlayer> m_iconPlayer;
    QPointer<AnimatedImagePlayer> m_bannerPlayer;
};

// A green dot with "{count} online" when some are online, then a grey dot with "{count} members";
// centred, each part kept whole on one line.
class JoinCounts : public QWidget
{
    Q_OBJECT
public:
    explicit JoinCounts(QWidget *parent = nullptr);
    void setCounts(qint64 members, std::optional<qint64> online);
    QStringList parts() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Part
    {
        QString text;
        bool online = false;
    };
    QList<Part> partList() const;
    // The top-left corner of each part at `width`.
    QList<QPoint> placed(int width, int *height) const;

    qint64 m_members = 0;
    std::optional<qint64> m_online;
};

} // namespace servers_ui
