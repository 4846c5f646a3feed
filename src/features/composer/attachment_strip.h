#pragma once
// The attachments waiting to go with the next message, as chips above the composer: a 60 px
// preview (the picture, or an icon for a video, a sound or another file), the name under it ("GIF"
// for a GIF from the picker), a veil with a spinner while it uploads, and a remove button. The
// host keeps the list; the strip only shows it and reports removals.
#include <QList>
#include <QWidget>

#include <memory>

#include "core/utils/media/attachment_helpers.h"

class QHBoxLayout;
class QPushButton;
class RemoteImages;

class AttachmentChip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPreview = 60;      // px
    static constexpr int kRemove = 18;       // px across
    static constexpr int kRemoveOverlap = 6; // px beyond the preview's corner

    AttachmentChip(const PendingAttachment &attachment, std::shared_ptr<RemoteImages> images, QWidget *parent);
    QString caption() const { return m_caption; }
    QPushButton *removeButton() const { return m_remove; }
    bool showsImage() const { return !m_image.isNull(); }
    bool uploading() const { return m_uploading; }
    QSize sizeHint() const override;

signals:
    void removeClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Kind { video, audio, file, remote, image };
    Kind m_kind;
    QString m_caption;
    QImage m_image;
    bool m_uploading = false;
    QPushButton *m_remove;
};

class AttachmentStrip : public QWidget
{
    Q_OBJECT
public:
    explicit AttachmentStrip(std::shared_ptr<RemoteImages> images, QWidget *parent = nullptr);
    // Where the chips of later lists fetch remote pictures.
    void setImages(std::shared_ptr<RemoteImages> images) { m_images = std::move(images); }
    void setAttachments(const QList<PendingAttachment> &attachments);
    QList<AttachmentChip *> chips() const { return m_chips; }

signals:
    void removeRequested(int index);

private:
    std::shared_ptr<RemoteImages> m_images;
    QHBoxLayout *m_row;
    QList<AttachmentChip *> m_chips;
};
