#pragma once
// Reading QR codes back in tests, with zbar (test areas that include this link it).
#include <QByteArray>
#include <QImage>
#include <QString>
#include <zbar.h>

namespace testsupport {

// The text a barcode reader finds in `image`, or "" when it finds none.
inline QString decodeQr(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels;
    for (int y = 0; y < grey.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());
    zbar::ImageScanner scanner;
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::Image frame(grey.width(), grey.height(), "Y800", pixels.constData(), pixels.size());
    if (scanner.scan(frame) <= 0)
        return {};
    return QString::fromStdString(frame.symbol_begin()->get_data());
}

} // namespace testsupport
