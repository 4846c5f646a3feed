#pragma once
// Paints one frame of the bubble chart from its state: the bubbles in three layers (resting,
// knocked or spinning, swinging) with their glow, picture, ring and name label; shockwaves and
// ribbons; the swung weapons; sparks, daze stars and combo labels on top. Everything it keeps
// between frames is kept here: avatar pictures per member, names as static texts, weapon art per
// (weapon, length step), one half-size blur layer per blur radius, reserved buffers. A frame
// allocates nothing once those exist.
#include <QBrush>
#include <QFont>
#include <QHash>
#include <QPen>
#include <QSet>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRadialGradient>
#include <QRect>
#include <QStaticText>
#include <QString>

#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <optional>
#include <vector>

#include "core/voice_view/bubble_chart.h"

class QPainter;
struct BubbleMember;

// A half-size layer for one blur radius: what is drawn into it during a frame is box-blurred three
// times and laid over the frame. Only the part that was drawn into is blurred.
class BubbleBlurLayer
{
public:
    explicit BubbleBlurLayer(double sigma) : m_sigma(sigma) {}
    // Starts a frame of `size` (logical pixels); the painter draws in full-size coordinates.
    QPainter *begin(QSize size);
    // Marks the part drawn into (full-size coordinates).
    void touch(const QRectF &rect) { m_dirty = m_dirty.united(rect.toAlignedRect()); }
    // Blurs and draws the layer onto `target`; nothing when nothing was drawn.
    void finish(QPainter &target);
    bool used() const { return !m_dirty.isEmpty(); }

private:
    void blurRect(const QRect &rect, int radius);

    double m_sigma;
    QImage m_image;
    std::unique_ptr<QPainter> m_painter;
    QRect m_dirty;
    std::vector<quint32> m_scratch; // a copy of the rect being blurred
    std::vector<int> m_sums;        // running sums of every column
};

class VoiceBubblePainter
{
public:
    VoiceBubblePainter();
    ~VoiceBubblePainter();

    void setBlur(bool on) { m_blur = on; }
    void setRightToLeft(bool rtl) { m_rightToLeft = rtl; }
    void paint(QPainter &p, QSize size, const voice_view::BubbleChart &chart, const QList<BubbleMember> &members,
               const QHash<QString, QImage> &pictures, qreal dpr, const std::function<double()> &shakeAngle);
    // Half the width of a member's label (the chart keeps labels apart with it).
    double labelHalfWidth(const BubbleMember &member, double radius);
    // Forgets what it kept for members who left.
    void retain(const QSet<QString> &identities);

private:
    struct Label
    {
        QString name;
        int fontSize = 0;
        QStaticText text;
        QFont font;
        double width = 0;
    };
    struct AvatarKey
    {
        QString userId;
        QString name;
        std::optional<QString> hatId;
        std::optional<QString> weapon;
        qint64 picture = 0;
        double radius = -1;
        qreal dpr = 0;
        QRgb border = 0;
        double borderWidth = 0;
        bool operator==(const AvatarKey &) const = default;
    };
    struct Avatar
    {
        AvatarKey key;
        QPixmap pixmap;
        QPointF origin;
        double radius = 0;
    };

    void paintBubble(QPainter &p, const voice_view::BubbleChart &chart, const BubbleMember &m,
                     const QHash<QString, QImage> &pictures, qreal dpr, bool swinging);
    void paintLabel(QPainter &p, const BubbleMember &m, QPointF center, double radius);
    void paintBack(QPainter &p, QSize size, const voice_view::BubbleChart &chart);
    void paintWeapons(QPainter &p, const voice_view::BubbleChart &chart, qreal dpr);
    void paintSparks(QPainter &p, QSize size, const voice_view::BubbleChart &chart);
    Label &labelOf(const BubbleMember &m, double radius);
    void fillWith(QPainter &p, QRgb rgb, double alpha);
    void strokeWith(QPainter &p, QRgb rgb, double alpha, double width, Qt::PenCapStyle cap);
    const QPixmap &sprite(voice_view::HitSparkKind kind, QRgb rgb);
    const QPixmap &weaponArt(const QString &weapon, double length, qreal dpr);

    bool m_blur = true;
    bool m_rightToLeft = false;
    BubbleBlurLayer m_blur6{6};
    BubbleBlurLayer m_blur4{4};
    QHash<QString, Label> m_labels;
    QHash<QString, Avatar> m_avatars;
    std::map<std::tuple<QString, int, int>, QPixmap> m_weapons; // (weapon, length step, dpr x 100)
    QHash<quint64, QPixmap> m_sprites; // round or pointed, by colour
    QPen m_pen{Qt::NoPen};
    QBrush m_brush{Qt::SolidPattern};
    QBrush m_ramp; // white to clear along x from 0 to 1: the ribbons' quads
    QBrush m_glowBrush; // a speaking bubble's glow, in a unit circle
    QPixmap m_glow;     // that glow at radius 128
    std::vector<int> m_order; // members by layer, reserved
};
