#pragma once
// The editor a picked picture is placed in before upload: the stage shows the whole picture
// with the crop marked on it (and the worn hat over a round crop), three previews show it at
// avatar sizes, and sliders and buttons zoom, turn and mirror it. Every change yields a legal
// placement. Save reports the placement (the caller bakes it), Cancel nothing.
#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include <optional>

#include "core/cosmetics/avatar_placement.h"
#include "core/services/cosmetics/worn_cosmetics.h"

class QAbstractButton;
class QLabel;
class QSlider;

namespace cosmetics {

class AvatarEditorStage;
class AvatarEditorThumb;

// (-π, π]: the angle wrapped.
double wrapAngle(double radians);
// The crop's outline: an oval, or a square with corners of 0.22 × its side.
QPainterPath cropShapePath(const QRectF &rect, AvatarShape shape);

class AvatarPlacementEditor : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxStage = 320;     // px
    static constexpr double kSnapDegrees = 2; // a turn under this is none
    static constexpr double kWheelStep = 1.0015;

    struct Options
    {
        std::optional<QString> title; // the default title when none
        bool animationNeedsPass = true;
        std::optional<QString> hatId;
        std::optional<HatTint> hatTint;
    };

    AvatarPlacementEditor(QImage image, bool animated, AvatarShape shape, Options options, QWidget *parent = nullptr);

    const AvatarPlacement &placement() const { return m_p; }
    AvatarShape shape() const { return m_shape; }
    bool showsHat() const;
    // The stage's side for a body `width` wide, and the crop square on a stage of `side`.
    static int stageSideFor(int width);
    static QRectF cropRectFor(double side, bool hat);

    // Every change goes through here: the placement made legal for the picture and the crop.
    void set(const AvatarPlacement &placement);
    // Dragging on the stage: from where it began, so clamping never accumulates.
    void startDrag(QPointF at);
    void dragTo(QPointF at);
    void endDrag();
    bool dragging() const { return m_dragging; }
    void scrollBy(double deltaY);

    QWidget *stage() const;
    QSlider *zoomSlider() const { return m_zoom; }
    QSlider *rotationSlider() const { return m_rotation; }
    QAbstractButton *rotateLeftButton() const { return m_left; }
    QAbstractButton *rotateRightButton() const { return m_right; }
    QAbstractButton *mirrorButton() const { return m_mirror; }
    QAbstractButton *resetButton() const { return m_reset; }
    QAbstractButton *saveButton() const { return m_save; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QWidget *animatedNote() const { return m_note; }
    QRectF cropRect() const;
    const QImage &image() const { return m_image; }

Q_SIGNALS:
    void done(const cosmetics::AvatarPlacement &placement);
    void cancelled();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QImage m_image;
    bool m_animated;
    AvatarShape m_shape;
    Options m_options;
    AvatarPlacement m_p;
    AvatarPlacement m_startPlacement;
    QPointF m_startFocal;
    bool m_dragging = false;
    bool m_syncing = false;

    AvatarEditorStage *m_stage = nullptr;
    QList<AvatarEditorThumb *> m_thumbs;
    QSlider *m_zoom = nullptr;
    QSlider *m_rotation = nullptr;
    QLabel *m_degrees = nullptr;
    QAbstractButton *m_left = nullptr;
    QAbstractButton *m_right = nullptr;
    QAbstractButton *m_mirror = nullptr;
    QAbstractButton *m_reset = nullptr;
    QAbstractButton *m_save = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QWidget *m_note = nullptr;
};

} // namespace cosmetics
