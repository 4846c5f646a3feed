#pragma once
// The role editor's picture of a role's icon: a rounded square showing the icon fetched from its
// address (an animated icon plays while shown), an image glyph while there is no icon or it is on
// its way, and a broken-image glyph when it did not load.
#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class AnimatedImagePlayer;
class RemoteImages;

namespace server_settings {

class RoleIconPreview : public QWidget
{
    Q_OBJECT
public:
    enum class Shows { nothing, loading, picture, broken };
    static constexpr int kSide = 40; // px

    // A relative icon address is on the server whose API base is `serverBaseUrl`.
    RoleIconPreview(std::shared_ptr<RemoteImages> images, QString serverBaseUrl, QWidget *parent = nullptr);
    ~RoleIconPreview() override;

    // The icon to show; none (or empty) for no icon.
    void setIcon(const std::optional<QString> &url);
    Shows shows() const { return m_shows; }
    bool isAnimated() const { return m_player != nullptr; }
    QImage picture() const { return m_picture; }

    QSize sizeHint() const override { return QSize(kSide, kSide); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void dropAnimation();

    std::shared_ptr<RemoteImages> m_images;
    QString m_serverBaseUrl;
    QString m_url; // resolved
    QImage m_picture;
    Shows m_shows = Shows::nothing;
    AnimatedImagePlayer *m_player = nullptr; // a child, while an animation plays
    quint64 m_generation = 0;
};

} // namespace server_settings
