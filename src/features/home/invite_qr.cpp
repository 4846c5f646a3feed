#include "features/home/invite_qr.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <qrencode.h>

#include <memory>

namespace invite_qr {

QImage render(const QString &text, int size)
{
    const QByteArray data = text.toUtf8();
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char *>(data.constData()), 0,
                          QR_ECLEVEL_M),
        QRcode_free);
    if (!code || code->width <= 0)
        return {};
    const int modules = code->width + 2 * kQuietZone;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const qreal module = qreal(size) / modules;
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (code->data[y * code->width + x] & 1) {
                // Edges rounded to whole pixels so neighbouring modules leave no seams.
                const int left = qRound((x + kQuietZone) * module);
                const int top = qRound((y + kQuietZone) * module);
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
