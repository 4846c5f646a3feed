/*
 * Takes files and pictures dropped on or pasted into registered zones, and paints the overlay that
 * shows a drag or a read in progress. One application-wide event filter, kept while at least one
 * zone is registered, picks the zone for an event and starts a detached coroutine. Unless there is
 * nothing to take, that coroutine builds DropItems and ends in takeItems, which filters, reads and
 * delivers them. Coroutines outlive the event, so they hold the zone by QPointer and test it
 * before use.
 */
#include "kit/controls/dropzone/upload_drop_zone.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "kit/controls/dropzone/file_reader.h"
#include "kit/controls/toasts/motion.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/decoration_painter.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "core/utils/media/attachment_helpers.h"

namespace {

constexpr qint64 kProgressFromBytes = 2 << 20; // files from 2 MiB show their reading progress
constexpr int kSmallZoneHeight = 110;          // px: below this (or kSmallZoneWidth) only the icon
constexpr int kSmallZoneWidth = 160;           // px
constexpr qreal kTintOpacity = 0.72;
constexpr qreal kFrameInset = 1.5;  // px
constexpr qreal kDashLength = 8;    // px
constexpr qreal kDashGap = 6;       // px
constexpr qreal kFrameStroke = 2.5; // px
constexpr int kLabelSize = 14;      // px
const QStringList kImageExtensions{"png", "jpg", "jpeg", "gif", "webp", "bmp"};

// ---- one thing dropped or pasted, before it is read
struct DropItem
{
    QString path;
    QString name;
    std::optional<QString> mimeType;
    // When set, takeItems uses these bytes and touches no file; when not, it reads `path`.
    std::optional<QByteArray> bytes;
    bool isDirectory = false;
};

QString lastSegment(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

// Lower case to match kImageExtensions: "Photo.PNG" gives "png", "a.tar.gz" gives "gz", and a name
// without a dot gives an empty string.
QString extensionOf(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString sizeText(qint64 bytes)
{
    // Sizes that are a round number of MiB, or of KiB below 1 MiB, go without decimals: 5242880
    // shows as 5 and 524288 as 512, while 1572864 gets one decimal, 1.5.
    const bool whole = bytes % (1 << 20) == 0 || (bytes < (1 << 20) && bytes % (1 << 10) == 0);
    return QLocale(i18n::getDateLocale()).formattedDataSize(bytes, whole ? 0 : 1, QLocale::DataSizeTraditionalFormat);
}

void showToast(const QWidget *zone, const QString &text)
{
    if (ToastMessenger *messenger = ToastMessenger::of(zone))
        messenger->show(Toast{text, kToastDuration, {}, {}});
}

// Picture bytes a MIME payload carries: an encoded picture when there is one, else the decoded
// image the source offered (encoded as PNG on a worker by the caller).
QByteArray encodedPicture(const QMimeData *mime)
{
    for (const QString &format : mime->formats()) {
        if (format.startsWith(QLatin1String("image/"))) {
            // A source can list a format and give no bytes for it, so an empty one is passed over
            // for the next.
            QByteArray data = mime->data(format);
            if (!data.isEmpty())
                return data;
        }
    }
    return {};
}

QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Encoded bytes go back untouched and win over the decoded image; with neither, the result is
// empty. PNG encoding runs on a worker because a large picture would hold up the UI thread.
QCoro::Task<QByteArray> pictureBytes(QByteArray encoded, QImage decoded)
{
    if (!encoded.isEmpty() || decoded.isNull())
        co_return encoded;
    QFuture<QByteArray> future = QtConcurrent::run(pngOf, decoded);
    QByteArray png = co_await future;
    co_return png;
}

// Leaves mimeType and bytes unset, so takeItems judges these by extension and reads them from
// disk. Folders are marked, not left out: a drop of folders alone still counts as files and does
// not fall back to a picture in the payload.
QList<DropItem> fileItems(const QList<QUrl> &urls)
{
    QList<DropItem> items;
    for (const QUrl &url : urls) {
        if (url.scheme() == QLatin1String("content") || !url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        DropItem item;
        item.path = path;
        item.name = lastSegment(path);
        item.isDirectory = QFileInfo(path).isDir();
        items.append(item);
    }
    return items;
}

// Takes `items` into `zone` in order: the type filter, the size limit, reading, the one-file rule,
// then delivery or a toast.
QCoro::Task<> takeItems(QPointer<UploadDropZone> zone, QList<DropItem> items)
{
    if (!zone)
        co_return;
    const bool imagesOnly = zone->imagesOnly();
    const bool multiple = zone->multiple();
    const qint64 maxBytes = zone->maxBytes();
    const std::shared_ptr<std::atomic_bool> cancel = zone->cancelFlag();
    DroppedFiles files;
    QStringList tooLarge;
    int rejected = 0;
    for (const DropItem &item : items) {
        if (item.isDirectory)
            continue;
        // Either the MIME type or the extension is enough; items from fileItems have no MIME type,
        // so the extension decides for them.
        const bool imageType = item.mimeType && item.mimeType->startsWith(QLatin1String("image/"));
        if (imagesOnly && !imageType && !kImageExtensions.contains(extensionOf(item.name))) {
            ++rejected;
            continue;
        }
        if (item.bytes) {
            if (maxBytes > 0 && item.bytes->size() > maxBytes)
                tooLarge.append(item.name);
            else
                files.append(DroppedFile{*item.bytes, item.name, item.mimeType});
        } else {
            // The size is checked before a byte is read.
            const QFileInfo info(item.path);
            // A path that is not a regular file goes on to the reader, which reports it as failed.
            // A size equal to the limit is accepted.
            if (maxBytes > 0 && info.isFile() && info.size() > maxBytes) {
                tooLarge.append(item.name);
            } else {
                const bool showProgress = info.size() >= kProgressFromBytes;
                if (showProgress)
                    zone->beginReading(item.name);
                QPointer<UploadDropZone> progressZone = zone;
                auto read =
                    dropzone::readFileOffThread(item.path, maxBytes, cancel, zone, [progressZone](int permille) {
                        if (progressZone)
                            progressZone->setReadProgress(permille);
                    });
                const dropzone::ReadResult result = co_await std::move(read);
                // A zone that went away meanwhile gets nothing and shows nothing.
                if (!zone)
                    co_return;
                if (showProgress)
                    zone->endReading();
                switch (result.kind) {
                case dropzone::ReadResult::Kind::read:
                    files.append(DroppedFile{result.bytes, item.name, item.mimeType});
                    break;
                case dropzone::ReadResult::Kind::tooLarge:
                    tooLarge.append(item.name);
                    break;
                case dropzone::ReadResult::Kind::failed:
                    qCDebug(lcAttachments).noquote()
                        << QStringLiteral("[drop] could not read ") + item.name + QStringLiteral(": ") + result.error;
                    break;
                case dropzone::ReadResult::Kind::cancelled:
                    co_return;
                }
            }
        }
        // A zone for one file stops at the first item that got past the type filter, even when it
        // was too large or unreadable. Folders and refused types do not use up the turn: from a
        // folder, notes.txt, a.png and b.png, an images-only zone takes a.png.
        if (!multiple)
            break;
    }
    if (!zone)
        co_return;
    if (!files.isEmpty())
        zone->deliver(files);
    // At most one toast per take. Too large comes first, names the first such file and shows even
    // when others were delivered; the images-only text shows when nothing was taken and at least
    // one item was refused by type.
    if (!tooLarge.isEmpty()) {
        showToast(zone,
                  i18n::trArgs(QStringLiteral("drop_file_too_large"), {{QStringLiteral("name"), tooLarge.first()},
                                                                       {QStringLiteral("size"), sizeText(maxBytes)}}));
    } else if (files.isEmpty() && rejected > 0) {
        showToast(zone, i18n::tr(QStringLiteral("drop_images_only")));
    }
    emit zone->takeFinished();
}

QCoro::Task<> pasteInto(QPointer<UploadDropZone> zone)
{
    // Everything is copied off the clipboard first: it may change while we work.
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    QList<DropItem> files;
    QByteArray encoded;
    QImage decoded;
    if (mime) {
        if (mime->hasUrls())
            files = fileItems(mime->urls());
        encoded = encodedPicture(mime);
        if (encoded.isEmpty() && mime->hasImage())
            decoded = qvariant_cast<QImage>(mime->imageData());
    }
    if (!files.isEmpty()) {
        auto take = takeItems(zone, files);
        co_await std::move(take);
        co_return;
    }
    auto picture = pictureBytes(encoded, decoded);
    QByteArray bytes = co_await std::move(picture);
    if (!bytes.isEmpty()) {
        auto normalise = media::normalizePastedImage(bytes);
        QByteArray normalised = co_await std::move(normalise);
        QString format = media::detectFileFormat(normalised);
        if (format == QLatin1String("unknown"))
            format = QStringLiteral("png");
        if (!zone)
            co_return;
        // Checked again because the zone may have been disabled during the awaits above;
        // takeFinished still marks the end of the take.
        if (!zone->isEnabled()) {
            emit zone->takeFinished();
            co_return;
        }
        DropItem item;
        item.name = QStringLiteral("clipboard_image.") + format;
        item.mimeType = QStringLiteral("image/") + format;
        item.bytes = normalised;
        auto take = takeItems(zone, {item});
        co_await std::move(take);
        co_return;
    }
    if (zone) {
        showToast(zone, i18n::tr(QStringLiteral("paste_nothing_to_upload")));
        emit zone->takeFinished();
    }
}

// What a drag offers: its local files, else a picture carried in the payload.
QCoro::Task<> dropInto(QPointer<UploadDropZone> zone, QList<DropItem> files, QByteArray encoded, QImage decoded)
{
    if (files.isEmpty()) {
        auto picture = pictureBytes(encoded, decoded);
        QByteArray bytes = co_await std::move(picture);
        if (bytes.isEmpty()) {
            if (zone)
                emit zone->takeFinished();
            co_return;
        }
        QString format = media::detectFileFormat(bytes);
        if (format == QLatin1String("unknown"))
            format = QStringLiteral("png");
        DropItem item;
        item.name = QStringLiteral("dropped_image.") + format;
        item.mimeType = QStringLiteral("image/") + format;
        item.bytes = bytes;
        files.append(item);
    }
    auto take = takeItems(zone, files);
    co_await std::move(take);
}

// Runs on drag moves as well as on the drop. It answers from the payload alone and looks at no
// file on disk, so a dragged folder counts too.
bool carriesFiles(const QMimeData *mime)
{
    if (!mime)
        return false;
    if (mime->hasImage() || !encodedPicture(mime).isEmpty())
        return true;
    if (mime->hasUrls()) {
        for (const QUrl &url : mime->urls())
            if (url.isLocalFile())
                return true;
    }
    return false;
}

// Goes up from the focused widget because focus may sit on a part inside a control, and stops at
// the window. Read-only text edits do not count, so Ctrl+V with focus in one can still go to a
// zone.
bool focusInTextField()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w))
            return true;
        if (auto *edit = qobject_cast<QTextEdit *>(w); edit && !edit->isReadOnly())
            return true;
        if (auto *edit = qobject_cast<QPlainTextEdit *>(w); edit && !edit->isReadOnly())
            return true;
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->isEditable())
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

// Ctrl+V or Meta+V passes; Ctrl+Shift+V, Ctrl+Alt+V and the repeats of a held key do not, so
// holding the keys pastes once.
bool isPasteKey(const QKeyEvent *key)
{
    if (key->isAutoRepeat() || key->key() != Qt::Key_V)
        return false;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods & (Qt::AltModifier | Qt::ShiftModifier))
        return false;
    return mods & (Qt::ControlModifier | Qt::MetaModifier);
}

// ---- the registry's state

struct Registry;
Registry &registry();

class Listener : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Shared by the listener and DropZones. It holds raw zone pointers, which stay valid because a
// zone adds itself when built and removes itself in its destructor.
struct Registry
{
    QList<UploadDropZone *> zones;
    QPointer<UploadDropZone> hovered;
    std::unique_ptr<Listener> listener;
    bool installed = false;

    bool hasZoneIn(const QWidget *window) const
    {
        for (UploadDropZone *zone : zones)
            if (zone->window() == window)
                return true;
        return false;
    }

    // Keeps at most one zone lit: the old one is switched off before the new one is switched on,
    // and null just switches off. An unchanged zone returns at once, as drag moves come in quick
    // succession.
    void hover(UploadDropZone *zone)
    {
        if (zone == hovered)
            return;
        if (hovered)
            hovered->setHover(false);
        hovered = zone;
        if (zone)
            zone->setHover(true);
    }
};

Registry &registry()
{
    static Registry r;
    return r;
}

// Installed on the application, so it sees events for all widgets; true stops an event there,
// false lets it go on. Drags in windows without a zone, or with nothing to take, are passed on
// untouched.
bool Listener::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto *widget = qobject_cast<QWidget *>(watched);
        auto *drop = static_cast<QDropEvent *>(event);
        if (!widget || !registry().hasZoneIn(widget->window()) || !carriesFiles(drop->mimeData()))
            return false;
        // The event's position is relative to the watched widget, while zones report their
        // rectangles in window coordinates.
        const QPoint point = widget->mapTo(widget->window(), drop->position().toPoint());
        UploadDropZone *zone = DropZones::at(widget->window(), point);
        if (event->type() != QEvent::Drop) {
            // Accepted even between zones: Qt sends no moves after a refused enter, so a drag that
            // came in beside a zone would not light it later.
            registry().hover(zone);
            drop->acceptProposedAction();
            return true;
        }
        // The last lit zone takes a drop whose point misses; it is read before hover(nullptr)
        // clears it.
        if (!zone)
            zone = registry().hovered;
        registry().hover(nullptr);
        if (!zone) {
            drop->ignore();
            return true;
        }
        const QMimeData *mime = drop->mimeData();
        // The payload belongs to the drag and is copied here, before the coroutine can suspend.
        // Files come first, then encoded bytes, then the decoded image, each fetched only when the
        // one before gave nothing.
        QList<DropItem> files = mime->hasUrls() ? fileItems(mime->urls()) : QList<DropItem>();
        QByteArray encoded = files.isEmpty() ? encodedPicture(mime) : QByteArray();
        QImage decoded = files.isEmpty() && encoded.isEmpty() && mime->hasImage()
                             ? qvariant_cast<QImage>(mime->imageData())
                             : QImage();
        drop->acceptProposedAction();
        async::detach(dropInto(zone, files, encoded, decoded), "drop");
        return true;
    }
    case QEvent::DragLeave:
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && registry().hasZoneIn(widget->window()))
            registry().hover(nullptr);
        return false;
    // One key stroke arrives as ShortcutOverride and then as KeyPress. Accepting the first makes
    // Qt deliver the key instead of firing a shortcut, and the paste waits for the second so that
    // it runs once.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !isPasteKey(key) || focusInTextField())
            return false;
        UploadDropZone *zone = DropZones::pasteTarget(widget->window());
        if (!zone)
            return false;
        // Claimed before any shortcut of the window takes Ctrl+V.
        key->accept();
        if (event->type() == QEvent::KeyPress)
            DropZones::paste(zone);
        return true;
    }
    default:
        return false;
    }
}

// ---- the hover overlay

QPainterPath dashedOutline(const QRectF &rect, qreal radius)
{
    const QPainterPath outline = decoration::roundedRect(rect, radius);
    QPainterPathStroker stroker;
    stroker.setWidth(kFrameStroke);
    stroker.setCapStyle(Qt::RoundCap);
    // The dash pattern is in units of the stroke width: 8 / 2.5 = 3.2 and 6 / 2.5 = 2.4. Round
    // caps add 1.25 px to both ends of a dash, so 10.5 px is seen with gaps of 3.5.
    stroker.setDashPattern(QList<qreal>{kDashLength / kFrameStroke, kDashGap / kFrameStroke});
    return stroker.createStroke(outline);
}

// Drawn on a 24 by 24 grid scaled to `size` and centred: for size 24 at centre (100, 50) the
// origin is (88, 38), so grid point (12, 4), the arrow's tip, lands on (100, 42).
void paintUploadIcon(QPainter *p, const QPointF &centre, qreal size, const QColor &color)
{
    const qreal s = size / 24.0;
    QPen pen(color, 2.2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    const QPointF o = centre - QPointF(12 * s, 12 * s);
    auto at = [&](qreal x, qreal y) { return o + QPointF(x * s, y * s); };
    p->drawLine(at(12, 16), at(12, 4));
    QPainterPath head;
    head.moveTo(at(7, 9));
    head.lineTo(at(12, 4));
    head.lineTo(at(17, 9));
    p->drawPath(head);
    QPainterPath tray;
    tray.moveTo(at(4, 15));
    tray.lineTo(at(4, 20));
    tray.lineTo(at(20, 20));
    tray.lineTo(at(20, 15));
    p->drawPath(tray);
}

// `text` wrapped into at most two lines of `width`, the second elided.
QStringList twoLines(const QString &text, const QFont &font, qreal width)
{
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The second line takes the whole rest of the text, not the layout's own break, so that
        // the elision can show that more follows.
        if (lines.size() == 1) {
            lines.append(QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, int(width)));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

// A child of the zone drawn over its content. It keeps no state of its own but reads the zone's
// fields when painting, so code that changes those must call update().
class ZoneOverlay : public QWidget
{
public:
    explicit ZoneOverlay(UploadDropZone *zone) : QWidget(zone), m_zone(zone)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        if (m_zone->m_overlayOpacity > 0) {
            p.setOpacity(m_zone->m_overlayOpacity);
            paintHover(&p, area);
            p.setOpacity(1);
        }
        if (m_zone->isReading())
            paintProgress(&p, area);
    }

private:
    void paintHover(QPainter *p, const QRectF &area)
    {
        const QColor tint = colors::scaleAlpha(AppColors::deepBackground(), kTintOpacity);
        p->fillPath(decoration::roundedRect(area, m_zone->m_radius), tint);
        const QColor primary = AppColors::primary();
        // Half the 2.5 px stroke is 1.25, so an inset of 1.5 keeps the dashes from being cut at
        // the widget's edge; the radius shrinks by the same amount to stay parallel to the tint's
        // corner.
        p->fillPath(dashedOutline(area.adjusted(kFrameInset, kFrameInset, -kFrameInset, -kFrameInset),
                                  std::max<qreal>(0, m_zone->m_radius - kFrameInset)),
                    primary);
        const bool small = area.height() < kSmallZoneHeight || area.width() < kSmallZoneWidth;
        if (small || m_zone->m_label.isEmpty()) {
            paintUploadIcon(p, area.center(), small ? 24 : 28, primary);
            return;
        }
        QFont font = this->font();
        font.setPixelSize(kLabelSize);
        font.setWeight(QFont::DemiBold);
        const qreal textWidth = area.width() - 32;
        const QStringList lines = twoLines(m_zone->m_label, font, textWidth);
        const QFontMetricsF fm(font);
        const qreal textHeight = lines.size() * fm.lineSpacing();
        const qreal total = 28 + 6 + textHeight;
        const qreal top = area.center().y() - total / 2;
        paintUploadIcon(p, QPointF(area.center().x(), top + 14), 28, primary);
        p->setFont(font);
        p->setPen(AppColors::isLight() ? QColor(0xFF1E1F22) : QColor(Qt::white));
        qreal y = top + 28 + 6;
        for (const QString &line : lines) {
            p->drawText(QRectF(area.left() + 16, y, textWidth, fm.lineSpacing()), Qt::AlignHCenter | Qt::AlignVCenter,
                        line);
            y += fm.lineSpacing();
        }
    }

    void paintProgress(QPainter *p, const QRectF &area)
    {
        const QColor tint = colors::scaleAlpha(AppColors::deepBackground(), kTintOpacity);
        p->fillPath(decoration::roundedRect(area, m_zone->m_radius), tint);
        QFont font = this->font();
        font.setPixelSize(12);
        const QFontMetricsF fm(font);
        const qreal barWidth = std::min<qreal>(area.width() - 24, 220);
        const qreal showText = area.height() >= 56;
        // Centres the text, a gap of 6 and the 6 px bar together: with a line spacing of 15, top
        // is 21 / 2 + 3 = 13.5 above the centre and the block is 27 high. Without text the bar
        // alone is centred.
        const qreal top = area.center().y() - (showText ? fm.lineSpacing() + 6 : 0) / 2 - 3;
        if (showText) {
            p->setFont(font);
            p->setPen(AppColors::isLight() ? QColor(0xFF1E1F22) : QColor(Qt::white));
            const QString text =
                i18n::trArgs(QStringLiteral("drop_reading"), {{QStringLiteral("name"), m_zone->m_readingName}});
            p->drawText(QRectF(area.left() + 12, top, area.width() - 24, fm.lineSpacing()), Qt::AlignCenter,
                        fm.elidedText(text, Qt::ElideMiddle, area.width() - 24));
        }
        const QRectF track(area.center().x() - barWidth / 2, top + (showText ? fm.lineSpacing() + 6 : 0), barWidth, 6);
        p->fillPath(decoration::roundedRect(track, 3), AppColors::onSurface12());
        QRectF done = track;
        // m_progress is in thousandths: 250 on a track of 176 fills 44.
        done.setWidth(track.width() * m_zone->m_progress / 1000.0);
        if (done.width() > 0)
            p->fillPath(decoration::roundedRect(done, 3), AppColors::primary());
    }

    UploadDropZone *m_zone;
};

// ---- UploadDropZone

UploadDropZone::UploadDropZone(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    // Made after the child and kept out of the layout, so it lies over the content; resizeEvent
    // gives it its size.
    m_overlay = new ZoneOverlay(this);
    m_overlay->hide();
    DropZones::add(this);
}

UploadDropZone::~UploadDropZone()
{
    // Workers stop at their next slice; a take still waiting finds its QPointer null and ends
    // quietly.
    m_cancel->store(true);
    DropZones::remove(this);
}

void UploadDropZone::setLabel(const QString &label)
{
    m_label = label;
    m_overlay->update();
}

void UploadDropZone::setBorderRadius(qreal radius)
{
    m_radius = radius;
    m_overlay->update();
}

// The zone's rectangle in window coordinates while it can take something, else nothing; at() and
// pasteTarget both rely on this one test.
std::optional<QRect> UploadDropZone::target() const
{
    if (!isEnabled() || !isVisible() || size().isEmpty())
        return std::nullopt;
    // Under a modal dialog the zone's screen is not the current one.
    if (const QWidget *modal = QApplication::activeModalWidget(); modal && modal != window()) {
        // An application-modal dialog blocks the zone outright. A window-modal one blocks it when
        // one of the dialog's parents lies in the zone's window, so zones in unrelated windows
        // stay usable.
        bool blocked = modal->windowModality() == Qt::ApplicationModal;
        for (const QWidget *w = modal->parentWidget(); w && !blocked; w = w->parentWidget())
            blocked = w->window() == window();
        if (blocked)
            return std::nullopt;
    }
    return QRect(mapTo(window(), QPoint(0, 0)), size());
}

bool UploadDropZone::inSecondaryWindow() const
{
    const QWidget *win = window();
    return qobject_cast<const QDialog *>(win) || win->parentWidget();
}

void UploadDropZone::setHover(bool over)
{
    if (over == m_over)
        return;
    m_over = over;
    const qreal to = over ? 1 : 0;
    if (m_fade)
        m_fade->stop();
    if (!motion::animationsEnabled() || !isVisible()) {
        m_overlayOpacity = to;
    } else {
        if (!m_fade) {
            m_fade = new QVariantAnimation(this);
            m_fade->setDuration(kFadeMs);
            connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
                m_overlayOpacity = v.toReal();
                m_overlay->setVisible(m_overlayOpacity > 0 || isReading());
                m_overlay->update();
            });
        }
        // Starts from the present opacity, so a drag that leaves at 0.4 fades from 0.4 to 0
        // without a jump.
        m_fade->setStartValue(m_overlayOpacity);
        m_fade->setEndValue(to);
        m_fade->start();
    }
    // m_over counts because the opacity is still 0 when a fade-in starts. On the way out the
    // overlay stays until the animation's last value, 0, hides it, unless a read is running.
    m_overlay->setVisible(m_overlayOpacity > 0 || m_over || isReading());
    m_overlay->raise();
    m_overlay->update();
}

void UploadDropZone::deliver(const DroppedFiles &files)
{
    if (m_onFiles && !files.isEmpty())
        m_onFiles(files);
}

void UploadDropZone::beginReading(const QString &name)
{
    // Counted, as two takes can overlap on one zone; name and progress are single fields, so the
    // latest to write them is what shows.
    ++m_readsActive;
    m_readingName = name;
    m_progress = 0;
    m_overlay->show();
    m_overlay->raise();
    m_overlay->update();
}

void UploadDropZone::setReadProgress(int permille)
{
    m_progress = permille;
    m_overlay->update();
}

void UploadDropZone::endReading()
{
    m_readsActive = std::max(0, m_readsActive - 1);
    m_overlay->setVisible(m_overlayOpacity > 0 || m_over || isReading());
    m_overlay->update();
}

void UploadDropZone::enterEvent(QEnterEvent *event)
{
    m_pointerInside = true;
    QWidget::enterEvent(event);
}

void UploadDropZone::leaveEvent(QEvent *event)
{
    m_pointerInside = false;
    QWidget::leaveEvent(event);
}

void UploadDropZone::showEvent(QShowEvent *event)
{
    // The window-level drop listener needs the window to take drops.
    window()->setAcceptDrops(true);
    QWidget::showEvent(event);
}

void UploadDropZone::resizeEvent(QResizeEvent *event)
{
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    QWidget::resizeEvent(event);
}

// ---- DropZones

void DropZones::add(UploadDropZone *zone)
{
    Registry &r = registry();
    r.zones.append(zone);
    // The first zone installs the filter; with none left remove() takes it out again, so an
    // application without zones pays nothing per event.
    if (!r.installed) {
        r.listener = std::make_unique<Listener>();
        qApp->installEventFilter(r.listener.get());
        r.installed = true;
    }
}

void DropZones::remove(UploadDropZone *zone)
{
    Registry &r = registry();
    r.zones.removeAll(zone);
    // Called from the zone's destructor, when the QPointer is not yet null; without this a later
    // hover() could reach a half-destroyed zone.
    if (r.hovered == zone)
        r.hovered = nullptr;
    if (r.zones.isEmpty() && r.installed) {
        if (qApp)
            qApp->removeEventFilter(r.listener.get());
        r.listener.reset();
        r.installed = false;
    }
}

QList<UploadDropZone *> DropZones::zones()
{
    return registry().zones;
}

UploadDropZone *DropZones::hovered()
{
    return registry().hovered;
}

bool DropZones::installed()
{
    return registry().installed;
}

UploadDropZone *DropZones::at(const QWidget *window, const QPoint &point)
{
    UploadDropZone *best = nullptr;
    qint64 bestArea = 0;
    for (UploadDropZone *zone : registry().zones) {
        if (zone->window() != window)
            continue;
        const std::optional<QRect> rect = zone->target();
        // QRect::contains takes the right and bottom edges as outside.
        if (!rect || !rect->contains(point))
            continue;
        // The smallest zone wins, so a nested one beats the zone around it: 100 x 100 = 10000
        // against 400 x 300 = 120000. Equal areas keep the one registered first.
        const qint64 area = qint64(rect->width()) * rect->height();
        if (!best || area < bestArea) {
            best = zone;
            bestArea = area;
        }
    }
    return best;
}

// The smallest zone under the pointer wins. Without one, a lone zone is taken if its window is a
// dialog or has a parent widget; in other windows the pointer must be over a zone, or the key goes
// on to other handlers.
UploadDropZone *DropZones::pasteTarget(const QWidget *window)
{
    QList<UploadDropZone *> candidates;
    for (UploadDropZone *zone : registry().zones)
        if (zone->window() == window && zone->target())
            candidates.append(zone);
    UploadDropZone *best = nullptr;
    qint64 bestArea = 0;
    for (UploadDropZone *zone : candidates) {
        if (!zone->pointerInside())
            continue;
        const qint64 area = qint64(zone->width()) * zone->height();
        if (!best || area < bestArea) {
            best = zone;
            bestArea = area;
        }
    }
    if (best)
        return best;
    if (candidates.size() == 1 && candidates.first()->inSecondaryWindow())
        return candidates.first();
    return nullptr;
}

void DropZones::paste(UploadDropZone *zone)
{
    // A QCoro task runs at once up to its first suspension, so the clipboard is copied before this
    // call returns.
    async::detach(pasteInto(zone), "paste");
}
