#pragma once
// Framing a new picture in a square before it is uploaded (a server's icon, a member's avatar on
// one server): drag to choose what stays, zoom with the slider or the wheel. An animation passes
// whole, as it was picked. Pictures are decoded within the bound for untrusted pictures.
#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <qcoro/qcorotask.h>

#include <optional>

class QSlider;
class QPushButton;

struct PlacedPicture
{
    QByteArray bytes;
    std::optional<QString> mimeType;
    QString fileName;
};

// The square view of the picture that takes the drags.
class SquareFrame : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSide = 280;

    explicit SquareFrame(QImage image, QWidget *parent = nullptr);
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    QPointF centre() const { return m_centre; }
    // The kept square, in picture pixels.
    QRectF crop() const;

    QSize sizeHint() const override { return {kSide, kSide}; }

Q_SIGNALS:
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QImage m_image;
    double m_zoom = 1;
    QPointF m_centre;
    std::optional<QPointF> m_last;
};

class PicturePlacementDialog : public QDialog
{
    Q_OBJECT
public:
    PicturePlacementDialog(QByteArray bytes, std::optional<QString> mimeType, QString fileName, QString title,
                           QWidget *parent = nullptr);

    // Opens the dialog; the framed picture, or none when it was cancelled.
    static QCoro::Task<std::optional<PlacedPicture>> place(QWidget *parent, QByteArray bytes,
                                                           std::optional<QString> mimeType, QString fileName,
                                                           QString title);

    bool isAnimation() const { return m_animation; }
    bool isReadable() const { return !m_image.isNull(); }
    SquareFrame *frame() const { return m_frame; }
    QPushButton *saveButton() const { return m_save; }
    // The square as a PNG, or the animation's own bytes.
    PlacedPicture result() const;

private:
    QByteArray m_bytes;
    std::optional<QString> m_mime;
    QString m_fileName;
    QImage m_image;
    bool m_animation = false;
    SquareFrame *m_frame = nullptr;
    QSlider *m_zoom = nullptr;
    QPushButton *m_save = nullptr;
};
