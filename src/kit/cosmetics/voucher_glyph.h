#pragma once
// The picture of a banner voucher: the red, yellow and blue banners fanned out, still, blue on
// top (the rewards trophy of a banner choice shows it at 34 px).
#include <QWidget>

namespace cosmetics {

class VoucherGlyph : public QWidget
{
    Q_OBJECT

public:
    explicit VoucherGlyph(double size, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
};

// The voucher's fan in the square `box`.
void paintVoucher(QPainter &p, const QRectF &box);

} // namespace cosmetics
