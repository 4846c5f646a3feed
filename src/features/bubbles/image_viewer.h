#pragma once
// A picture over its session's root (the window outside of one): a black barrier at 87 % that
// closes the viewer when clicked, the picture fitted and centred, zoomed with the wheel or a pinch
// (0.5 to 5), panned by dragging, and a double click that zooms to 2.5 from the top-left corner or
// back to 1. Copy, save and close buttons sit at the top end corner; Escape closes. The picture is
// either an address (through the network image cache) or bytes in memory (a decrypted
// attachment), decoded within the allocation bound.
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

#include "core/bubbles/media_player.h"
#include "core/bubbles/sheet_rules.h"

class QToolButton;
class RemoteImages;

namespace bubbles {

class ImageViewer : public QWidget
{
    Q_OBJECT

public:
    // Opens over the session root holding `context` (else its window), so it goes with its
    // account.
    static ImageViewer *openUrl(QWidget *context, const QUrl &url, std::shared_ptr<RemoteImages> images);
    static ImageViewer *openBytes(QWidget *context, const QByteArray &bytes, const QString &fileName);

    const ViewerZoom &zoom() const { return m_zoom; }
    const QImage &image() const { return m_image; }
    bool failed() const { return m_failed; }
    // Where the picture is drawn at the current zoom.
    QRectF imageRect() const;
    QToolButton *copyButton() const { return m_copy; }
    QToolButton *saveButton() const { return m_save; }
    QToolButton *closeButton() const { return m_close; }

signals:
    // A copy ended; `key` is the note shown for it.
    void copyFinished(const QString &key);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    explicit ImageViewer(QWidget *host);
    void setImage(const QImage &image);
    void placeButtons();
    QRectF fittedRect() const;
    void copy();
    // The note of a copy that ended, on the window the viewer is over.
    void copyEnded(CopyOutcome outcome);
    // Asks where to save through the installed save dialog, without a nested event loop.
    void save();
    QCoro::Task<> saveAsked();

    QUrl m_url;
    std::shared_ptr<RemoteImages> m_images; // fetches m_url (none: opened from bytes)
    QByteArray m_bytes;
    QString m_fileName;
    QImage m_image;
    bool m_failed = false;
    bool m_copying = false; // a copy waits for its picture
    bool m_saving = false;  // the save dialog is open
    ViewerZoom m_zoom;
    QPointF m_dragFrom;
    bool m_dragging = false;
    bool m_moved = false;
    QToolButton *m_copy;
    QToolButton *m_save;
    QToolButton *m_close;
};

} // namespace bubbles
