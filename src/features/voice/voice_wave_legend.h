#pragma once
// One member's chip in the wave view's legend: a pill with the member's avatar (the wave's anchor),
// name and marks (soundboard tag, microphone off, sharing), highlighted while the member is loud
// or plays a sound. A click opens the member's share when they share; a secondary click the menu.
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class RemoteImages;
class UserAvatar;

struct WaveChipState
{
    QString name;
    std::optional<QString> avatarUrl;
    QColor color;
    bool loud = false;
    std::optional<QString> soundboard;
    bool muted = false;
    bool sharing = false;
    bool menu = false;
    friend bool operator==(const WaveChipState &, const WaveChipState &) = default;
};

class WaveLegendChip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    static constexpr int kAvatar = 22;

    WaveLegendChip(std::shared_ptr<RemoteImages> images, QString identity, QWidget *parent = nullptr);

    void setState(const WaveChipState &state);
    const WaveChipState &state() const { return m_state; }
    const QString &identity() const { return m_identity; }
    bool highlighted() const { return m_state.loud || m_state.soundboard.has_value(); }
    // The avatar's box in the chip.
    QRectF avatarBox() const;
    QSize sizeHint() const override;

    std::function<void()> onTap;
    std::function<void()> onMenu;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QColor base() const;
    QString elidedName() const;
    void paintPill(QPainter &p);

    QString m_identity;
    WaveChipState m_state;
    UserAvatar *m_avatar = nullptr;
    // The pill as last painted: the waves repaint under the chips every frame, the chip lays this
    // picture again until its state, size, direction, palette or pixel ratio changes.
    QImage m_art;
    bool m_artLight = false;
    bool m_artRightToLeft = false;
};

// Lays `chips` out in rows, centred, 8 apart both ways, at the bottom of a view `viewWidth` by
// `viewHeight` (mirrored right to left when `rtl`); the height of the legend.
int layWaveLegend(const QList<WaveLegendChip *> &chips, int viewWidth, int viewHeight, bool rtl);
