#pragma once
// A bot's picture: the image at its URL, cropped to cover and clipped to the corner radius; with
// no URL, or while or when the picture does not load, a tile of the primary colour (16 % with the
// accent, else 8 %) with a robot at 52 % of the size (primary with the accent, else the secondary
// text colour); a pair of colours given (a tint's background and foreground) takes their place.
// Lists paint it with bot_avatar::paint; BotAvatar is the widget.
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;
class RemoteImages;

namespace bot_avatar {
struct Colors
{
    QColor background;
    QColor foreground;
};
void paint(QPainter &p, const QRectF &box, const QImage &picture, qreal radius, bool accent,
           const std::optional<Colors> &colors = std::nullopt);
} // namespace bot_avatar

class BotAvatar : public QWidget
{
    Q_OBJECT
public:
    // `images` outlives the widget.
    BotAvatar(RemoteImages &images, int size, qreal radius, bool accent, QWidget *parent = nullptr);
    void setUrl(const QString &url);
    void setColors(std::optional<bot_avatar::Colors> colors);
    const std::optional<bot_avatar::Colors> &colors() const { return m_colors; }
    QString url() const { return m_url; }
    bool hasPicture() const { return !m_picture.isNull(); }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RemoteImages &m_images;
    int m_size;
    qreal m_radius;
    bool m_accent;
    QString m_url;
    QImage m_picture;
    std::optional<bot_avatar::Colors> m_colors;
    int m_generation = 0;
};
