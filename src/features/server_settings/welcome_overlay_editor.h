#pragma once
// The dialog in which a server's manager places the new member's name on one welcome picture:
// the name's box is dragged on a live preview and resized by its eight handles; text, size,
// alignment, colour and glow are set below, and a sample name shows how a long name fits. The
// preview is the same drawing members see in the channel.
#include <QDialog>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/models/welcome_overlay.h"
#include "core/server_settings/overlay_edit.h"
#include "features/chat/welcome_name_on_image.h"

class QLineEdit;
class QSlider;
class SegmentedTabs;
class SettingsToggleRow;
class QAbstractButton;

// The picture with the name on it, taking presses, drags and hovers.
class OverlayPreview : public WelcomeNameOnImage
{
    Q_OBJECT
public:
    OverlayPreview(QImage image, QString text, WelcomeOverlay overlay, QWidget *parent = nullptr);

    // The image's size on screen; none while it has no area.
    std::optional<QSizeF> imageSize() const;
    Qt::CursorShape cursorShape() const { return cursor().shape(); }

Q_SIGNALS:
    void edited(const WelcomeOverlay &overlay);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void hover(const QPointF &point);

    // The name drawn once for a box of one size and look; a move only shifts it.
    struct Layer
    {
        QString text;
        QSizeF area;
        QSizeF box;
        double size = 0;
        QString align, color;
        bool glow = false;
        qreal ratio = 1;
        bool operator==(const Layer &) const = default;
    };
    // The picture at the preview's size, drawn once per picture, size and pixel ratio.
    struct Scaled
    {
        qint64 image = 0;
        QSizeF area;
        qreal ratio = 1;
        bool operator==(const Scaled &) const = default;
    };
    Scaled m_scaledKey;
    QImage m_scaled;
    Layer m_layerKey;
    QImage m_layer;
    QPointF m_layerAt; // the box's corner when the layer was drawn
    QRect m_layerInk;  // the layer's pixels that hold the name

    server_settings::overlay_edit::Drag m_drag;
    QPointF m_last;
};

class WelcomeOverlayEditor : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 520;
    static constexpr int kPreviewWidth = 420;
    static constexpr int kPreviewHeight = 340;
    static constexpr int kMaxText = 80;
    static constexpr int kMaxSample = 64;

    WelcomeOverlayEditor(QImage image, std::optional<WelcomeOverlay> overlay, QString serverName,
                         QWidget *parent = nullptr);

    // Opens the dialog; the placed overlay, or none when it was cancelled or closed.
    static QCoro::Task<std::optional<WelcomeOverlay>> edit(QWidget *parent, QImage image,
                                                           std::optional<WelcomeOverlay> overlay, QString serverName);

    const WelcomeOverlay &overlay() const { return m_overlay; }
    // What Save hands back: always with a box.
    WelcomeOverlay result() const;
    OverlayPreview *preview() const { return m_preview; }
    QLineEdit *textField() const { return m_text; }
    QLineEdit *sampleField() const { return m_sample; }
    QSlider *sizeSlider() const { return m_size; }
    // The text the preview draws.
    QString previewText() const;

private:
    void setOverlay(const WelcomeOverlay &overlay);
    void refreshControls();

    WelcomeOverlay m_overlay;
    QString m_serverName;
    OverlayPreview *m_preview;
    QLineEdit *m_text;
    QLineEdit *m_sample;
    QSlider *m_size;
    SegmentedTabs *m_align;
    QList<QAbstractButton *> m_colours;
    SettingsToggleRow *m_glow;
};
