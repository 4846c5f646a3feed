#include "features/composer/attachment_strip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>

#include "kit/controls/buttons/glyph.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace {
constexpr int kRadius = 6;     // px
constexpr int kIcon = 28;      // px
constexpr int kCaptionGap = 2; // px
constexpr int kCaptionPx = 10; // px
constexpr int kSpinner = 16;   // px
constexpr int kChipGap = 8;    // px
constexpr Glyph kVideo{0xe04b};
constexpr Glyph kMusic{0xe405};
constexpr Glyph kDocument{0xe873};
constexpr Glyph kImage{0xe3f4};
constexpr Glyph kClose{0xe5cd};
} // namespace

AttachmentChip::AttachmentChip(const PendingAttachment &a, std::shared_ptr<RemoteImages> images, QWidget *parent)
    : QWidget(parent), m_uploading(a.uploading), m_remove(new QPushButton(this))
{
    setObjectName(QStringLiteral("attachment_chip"));
    if (a.isVideo)
        m_kind = Kind::video;
    else if (a.isAudio)
        m_kind = Kind::audio;
    else if (a.isFile)
        m_kind = Kind::file;
    else if (a.remoteUrl)
        m_kind = Kind::remote;
    else
        m_kind = Kind::image;
    m_caption = a.remoteUrl ? i18n::tr(QStringLiteral("gif_caption")) : a.name;
    if (m_kind == Kind::image) {
        m_image = QImage::fromData(a.bytes);
        if (!m_image.isNull())
            m_image =
                m_image.scaled(kPreview * 2, kPreview * 2, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    } else if (m_kind == Kind::remote && images) {
        QPointer<AttachmentChip> self(this);
        images->fetch(QUrl(*a.remoteUrl), this, [self](const QImage &image) {
            if (!self)
                return;
            self->m_image = image;
            self->update();
        });
    }
    m_remove->setObjectName(QStringLiteral("attachment_remove"));
    m_remove->setToolTip(i18n::tr(QStringLiteral("remove")));
    m_remove->setAccessibleName(i18n::tr(QStringLiteral("remove")));
    m_remove->setFixedSize(kRemove, kRemove);
    m_remove->setFlat(true);
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->setGeometry(kPreview + kRemoveOverlap - kRemove, 0, kRemove, kRemove);
    connect(m_remove, &QPushButton::clicked, this, &AttachmentChip::removeClicked);
    setFixedSize(sizeHint());
}

QSize AttachmentChip::sizeHint() const
{
    const int caption = kCaptionGap + QFontMetrics(font()).height();
    return {kPreview + kRemoveOverlap, kRemoveOverlap + kPreview + caption};
}

void AttachmentChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, kRemoveOverlap, kPreview, kPreview);
    QPainterPath clip;
    clip.addRoundedRect(box, kRadius, kRadius);
    p.save();
    p.setClipPath(clip);
    if (!m_image.isNull() && (m_kind == Kind::image || m_kind == Kind::remote)) {
        const QSize scaled = m_image.size().scaled(kPreview, kPreview, Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(box.center().x() - scaled.width() / 2.0, box.center().y() - scaled.height() / 2.0,
                           scaled.width(), scaled.height()),
                    m_image);
    } else {
        p.fillRect(box, AppColors::inputFill());
        Glyph icon = kImage;
        if (m_kind == Kind::video)
            icon = kVideo;
        else if (m_kind == Kind::audio)
            icon = kMusic;
        else if (m_kind == Kind::file)
            icon = kDocument;
        glyph::paint(&p, box, icon, kIcon, AppColors::textSecondary());
    }
    if (m_uploading) {
        p.fillRect(box, QColor(0, 0, 0, 97));
        p.setPen(QPen(Qt::white, 2));
        const QRectF spin(box.center().x() - kSpinner / 2.0, box.center().y() - kSpinner / 2.0, kSpinner, kSpinner);
        p.drawArc(spin, 90 * 16, -270 * 16);
    }
    p.restore();

    QFont small = font();
    small.setPixelSize(kCaptionPx);
    p.setFont(small);
    p.setPen(AppColors::textSecondary());
    const QRectF caption(0, box.bottom() + kCaptionGap, kPreview, height() - box.bottom() - kCaptionGap);
    p.drawText(caption, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(small).elidedText(m_caption, Qt::ElideRight, kPreview));

    const QRectF remove(m_remove->geometry());
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::deepBackground());
    p.drawEllipse(remove);
    glyph::paint(&p, remove, kClose, 12, AppColors::onSurface());
}

AttachmentStrip::AttachmentStrip(std::shared_ptr<RemoteImages> images, QWidget *parent)
    : QWidget(parent), m_images(std::move(images)), m_row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("attachment_strip"));
    m_row->setContentsMargins(8, 4, 8, 4);
    m_row->setSpacing(kChipGap);
    m_row->addStretch(1);
    hide();
}

void AttachmentStrip::setAttachments(const QList<PendingAttachment> &attachments)
{
    for (AttachmentChip *chip : std::as_const(m_chips)) {
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        auto *chip = new AttachmentChip(attachments[i], m_images, this);
        connect(chip, &AttachmentChip::removeClicked, this, [this, i] { emit removeRequested(int(i)); });
        m_row->insertWidget(int(i), chip);
        m_chips.append(chip);
    }
    setVisible(!attachments.isEmpty());
}
