#pragma once
// An area of a screen that takes files: dragged onto the window from the desktop, or pasted with
// Ctrl+V (files or a picture). Every zone alive registers with DropZones, which owns the one
// window-level drop listener and the one key handler and decides which zone gets what.
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "kit/controls/dropzone/dropped_file.h"

class QVariantAnimation;

class UploadDropZone : public QWidget
{
    Q_OBJECT
public:
    using FilesHandler = std::function<void(const DroppedFiles &files)>;

    // `child` is the area's normal content; the zone lays it out to fill itself.
    explicit UploadDropZone(QWidget *child, QWidget *parent = nullptr);
    ~UploadDropZone() override;

    QWidget *child() const { return m_child; }
    // The text of the hover overlay, already translated by the owner.
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    // Receives the non-empty list of files the zone took.
    void setOnFiles(FilesHandler handler) { m_onFiles = std::move(handler); }
    // Pictures only (by MIME type, else by extension).
    void setImagesOnly(bool imagesOnly) { m_imagesOnly = imagesOnly; }
    bool imagesOnly() const { return m_imagesOnly; }
    // When false at most one file is taken from a drop or paste.
    void setMultiple(bool multiple) { m_multiple = multiple; }
    bool multiple() const { return m_multiple; }
    void setBorderRadius(qreal radius);
    qreal borderRadius() const { return m_radius; }
    // The owner's limit on one file's size in bytes; 0 for none. A larger file is refused with a
    // toast before anything of it is read.
    void setMaxBytes(qint64 maxBytes) { m_maxBytes = maxBytes; }
    qint64 maxBytes() const { return m_maxBytes; }

    // The overlay is shown: a drag hovers this zone.
    bool isHovered() const { return m_over; }
    // Files are being read; `readProgress` is 0 to 1000.
    bool isReading() const { return m_readsActive > 0; }
    int readProgress() const { return m_progress; }
    QString readingName() const { return m_readingName; }

    // The zone's rectangle in its window's coordinates, when it can take files now: shown,
    // enabled, with a size, and not under a modal dialog.
    std::optional<QRect> target() const;
    bool pointerInside() const { return m_pointerInside; }
    // The zone lies in a dialog or a secondary window, not on the main window.
    bool inSecondaryWindow() const;

    // ---- used by the registry and the readers
    void setHover(bool over);
    void deliver(const DroppedFiles &files);
    void beginReading(const QString &name);
    void setReadProgress(int permille);
    void endReading();
    std::shared_ptr<std::atomic_bool> cancelFlag() const { return m_cancel; }

    static constexpr int kFadeMs = 120;

signals:
    // A drop or paste has been handled to its end: files delivered, a toast shown, or nothing.
    void takeFinished();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class ZoneOverlay;
    QWidget *m_child;
    QWidget *m_overlay;
    QString m_label;
    FilesHandler m_onFiles;
    bool m_imagesOnly = false;
    bool m_multiple = true;
    qreal m_radius = 0;
    qint64 m_maxBytes = 0;
    bool m_over = false;
    bool m_pointerInside = false;
    qreal m_overlayOpacity = 0;
    QVariantAnimation *m_fade = nullptr;
    int m_readsActive = 0;
    int m_progress = 0;
    QString m_readingName;
    std::shared_ptr<std::atomic_bool> m_cancel = std::make_shared<std::atomic_bool>(false);
};

// The registry of every zone alive in the process.
class DropZones
{
public:
    static void add(UploadDropZone *zone);
    static void remove(UploadDropZone *zone);
    static QList<UploadDropZone *> zones();
    static UploadDropZone *hovered();
    // Whether the drop listener and the key handler are installed.
    static bool installed();

    // The zone under `point` of `window` (window coordinates): the smallest one holding it, the
    // first registered on equal areas.
    static UploadDropZone *at(const QWidget *window, const QPoint &point);
    // The zone of `window` that takes a paste: the smallest one under the pointer; else the only
    // one when it lies in a dialog; else none.
    static UploadDropZone *pasteTarget(const QWidget *window);
    // Starts a paste from the clipboard into `zone`.
    static void paste(UploadDropZone *zone);
};
