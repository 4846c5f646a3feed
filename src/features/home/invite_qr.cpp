/*
 * Turns a link into a QR picture and shows it above the link as text. The dialog's constructor
 * renders once and keeps the image, which also feeds the picture label. Rendering goes through
 * function pointers looked up at run time, so a machine without the library gets a null image
 * instead of a program that fails to start.
 */
#include "features/home/invite_qr.h"

#include <QLabel>
#include <QLibrary>
#include <QPainter>
#include <QVBoxLayout>

#include <qrencode.h>

#include <memory>

namespace invite_qr {

namespace {
// The QR library is opened on the first code drawn, not at start: only its header is used at
// build time.
struct QrCalls
{
    decltype(&::QRcode_encodeData) encodeData = nullptr;
    decltype(&::QRcode_free) free = nullptr;
};

const QrCalls &qrencode()
{
    // A cache of what the machine answers: the library, opened once for the process.
    static const QrCalls calls = [] {
        static QLibrary lib(QStringLiteral("qrencode"), 4);
        QrCalls c;
        if (!lib.load())
            return c;
        c.encodeData = reinterpret_cast<decltype(c.encodeData)>(lib.resolve("QRcode_encodeData"));
        c.free = reinterpret_cast<decltype(c.free)>(lib.resolve("QRcode_free"));
        // Both pointers or neither: render() tests only encodeData, yet also needs free to release
        // the result.
        if (!c.encodeData || !c.free)
            return QrCalls{};
        return c;
    }();
    return calls;
}
} // namespace

QImage render(const QString &text, int size)
{
    const QrCalls &calls = qrencode();
    if (!calls.encodeData)
        return {};
    const QByteArray data = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that fits. The deleter is skipped for a
    // null result, so a failed encoding needs no cleanup.
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        calls.encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char *>(data.constData()), 0,
                         QR_ECLEVEL_M),
        calls.free);
    if (!code || code->width <= 0)
        return {};
    const int modules = code->width + 2 * kQuietZone;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Kept fractional, as size rarely divides evenly. For 21 modules at 220 px, 220 / 29 is about
    // 7.59 px each.
    const qreal module = qreal(size) / modules;
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit tells black from white; the higher bits describe the module's
            // role in the symbol.
            if (code->data[y * code->width + x] & 1) {
                // Edges rounded to whole pixels so neighbouring modules leave no seams.
                const int left = qRound((x + kQuietZone) * module);
                const int top = qRound((y + kQuietZone) * module);
                // The right edge uses the same formula as the next module's left edge, so the two
                // meet exactly while widths vary: at 7.59 px, columns 0, 1 and 2 span 30-38, 38-46
                // and 46-53.
                const int right = qRound((x + kQuietZone + 1) * module);
                const int bottom = qRound((y + kQuietZone + 1) * module);
                p.drawRect(left, top, right - left, bottom - top);
            }
        }
    }
    return image;
}

} // namespace invite_qr

namespace {
constexpr int kInviteQrInset = 20;      // px around the content
constexpr int kLinkFontPx = 12; // px
constexpr QRgb kLinkColor = 0xFF1F2328;
} // namespace

InviteQrDialog::InviteQrDialog(const QString &link, QWidget *parent) : QDialog(parent), m_code(invite_qr::render(link))
{
    setObjectName(QStringLiteral("invite_qr_dialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInviteQrInset, kInviteQrInset, kInviteQrInset, kInviteQrInset);
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("qr_code"));
    picture->setPixmap(QPixmap::fromImage(m_code));
    // Fixed even when the image is null, so the layout holds and the link below stays readable.
    picture->setFixedSize(invite_qr::kSize, invite_qr::kSize);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    auto *text = new QLabel(link, this);
    text->setObjectName(QStringLiteral("qr_link"));
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = text->font();
    font.setPixelSize(kLinkFontPx);
    text->setFont(font);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(kLinkColor));
    text->setPalette(palette);
    text->setFixedWidth(invite_qr::kSize);
    layout->addWidget(text);
}

void InviteQrDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white); // white in every theme: cameras read dark on light
}
