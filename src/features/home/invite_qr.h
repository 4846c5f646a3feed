#pragma once
// The QR code of an invite link and the dialog that shows it: black modules on white in every
// theme, with a four-module quiet zone, so a phone camera reads it off any screen.
#include <QDialog>
#include <QImage>
#include <QString>

namespace invite_qr {

inline constexpr int kSize = 220;    // px, the picture's side
inline constexpr int kQuietZone = 4; // modules of white around the code

// The code of `text` (error correction level M, 8-bit data) scaled to `size` px square; a null
// image when the text cannot be encoded (too long).
QImage render(const QString &text, int size = kSize);

} // namespace invite_qr

class InviteQrDialog : public QDialog
{
    Q_OBJECT
public:
    InviteQrDialog(const QString &link, QWidget *parent = nullptr);
    const QImage &code() const { return m_code; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_code;
};
