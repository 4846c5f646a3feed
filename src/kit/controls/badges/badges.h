#pragma once
// Small marks shown beside names and in menus: a role's icon, the bot and guest badges, the
// spark of the Sparks currency, an icon-font glyph, the picture of a user's activity, and the
// shield that counts the shielded popups on screen.
#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

#include "kit/controls/buttons/glyph.h"
#include "core/base/reactive.h"
#include "core/utils/format/role_look.h"

class QPainter;
class RemoteImages;

// The sparkle glyph stands for the Sparks currency: `iconOrSpark` draws the spark for it.
inline constexpr Glyph kSparkleGlyph = glyphs::autoAwesome;

class RoleIconBadge : public QWidget
{
    Q_OBJECT

public:
    // The icon comes through `images` (the screen's context: app.ui().imagesPtr()); a relative
    // icon path is on the server whose API base is `serverBaseUrl`; `animate` lets an animated icon
    // move (a screen in offgrid mode always passes true).
    RoleIconBadge(std::shared_ptr<RemoteImages> images, QString serverBaseUrl, const display::RoleIcon &icon,
                  qreal size, bool animate = false, QWidget *parent = nullptr);

    void setIcon(const display::RoleIcon &icon);
    bool showsPicture() const { return !m_picture.isNull(); }
    bool failed() const { return m_failed; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void load();

    std::shared_ptr<RemoteImages> m_images;
    QString m_serverBaseUrl;
    display::RoleIcon m_icon;
    qreal m_size;
    bool m_animate;
    QImage m_picture; // the latest that loaded, kept while a new icon loads
    bool m_failed = false;
    quint64 m_generation = 0;
};

// A pill with a short text: the base of the bot and guest badges.
class TextBadge : public QWidget
{
    Q_OBJECT

public:
    QString text() const;
    QSize sizeHint() const override;

protected:
    explicit TextBadge(QWidget *parent);
    virtual QString currentText() const = 0;
    virtual QColor fill() const = 0;
    virtual QColor ink() const = 0;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
};

class BotBadge : public TextBadge
{
    Q_OBJECT

public:
    explicit BotBadge(const std::optional<QString> &label = std::nullopt, QWidget *parent = nullptr);

protected:
    QString currentText() const override;
    QColor fill() const override;
    QColor ink() const override;

private:
    std::optional<QString> m_label;
};

class GuestBadge : public TextBadge
{
    Q_OBJECT

public:
    explicit GuestBadge(QWidget *parent = nullptr);

protected:
    QString currentText() const override;
    QColor fill() const override;
    QColor ink() const override;
};

// The eight-pointed spark of the Sparks currency, always in the palette's accent colours.
class SparkIcon : public QWidget
{
    Q_OBJECT

public:
    explicit SparkIcon(qreal size, const std::optional<QColor> &color = std::nullopt, QWidget *parent = nullptr);

    // Only repaints: the spark's colours come from the palette.
    void setColor(const std::optional<QColor> &color);
    QSize sizeHint() const override;

    // Paints the spark in the square of side rect.width() at rect's top-left.
    static void paint(QPainter *p, const QRectF &rect);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
    std::optional<QColor> m_color;
};

// One glyph of the icon font at a size and colour.
class GlyphIcon : public QWidget
{
    Q_OBJECT

public:
    GlyphIcon(Glyph glyph, qreal size, const QColor &color, QWidget *parent = nullptr);

    Glyph glyph() const { return m_glyph; }
    qreal iconSize() const { return m_size; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

    static void paint(QPainter *p, const QRectF &rect, Glyph glyph, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_glyph;
    qreal m_size;
    QColor m_color;
};

// The spark for the sparkle glyph, any other glyph as a plain icon.
QWidget *iconOrSpark(Glyph icon, const QColor &color, qreal size, QWidget *parent = nullptr);

class ActivityIcon : public QWidget
{
    Q_OBJECT

public:
    // The picture comes through `images` (the screen's context: app.ui().imagesPtr()).
    ActivityIcon(std::shared_ptr<RemoteImages> images, const std::optional<QString> &imageUrl, qreal size,
                 qreal cornerRadius, Glyph icon, const QColor &color, QWidget *parent = nullptr);

    enum class Shows { glyph, nothing, picture };
    Shows shows() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_url;
    qreal m_size;
    qreal m_radius;
    Glyph m_icon;
    QColor m_color;
    QImage m_picture;
    bool m_failed = false;
};

// Shows its child unchanged and counts itself in `holders` while it is on screen.
class ActivityShield : public QWidget
{
    Q_OBJECT

public:
    explicit ActivityShield(QWidget *child, QWidget *parent = nullptr);
    ~ActivityShield() override;

    // How many shields are on screen now.
    static reactive::ValueNotifier<int> &holders();
    bool counted() const { return m_counted; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_counted = false;
    bool m_stepQueued = false;
};
