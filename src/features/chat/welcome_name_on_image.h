#pragma once
// A welcome image with a new member's name written into the box the server placed on it: wrapped
// and scaled to fit the box at whatever size the image is shown, aligned and coloured as the
// overlay says, optionally glowing. The overlay editor passes a frame colour to see the box and
// its eight handles.
#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

#include "core/models/welcome_overlay.h"

class QPainter;

// "gold" is 0xFFE8C98A, the palette names give the palette's colours, anything else white.
QColor welcomeOverlayColor(const QString &name);

class WelcomeNameOnImage : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kMinSidePx = 8; // a smaller area draws the image alone
    static constexpr double kHandlePx = 14;

    WelcomeNameOnImage(QImage image, QString text, WelcomeOverlay overlay, QWidget *parent = nullptr);

    void setFrameColor(std::optional<QColor> colour);
    // An editor changes what it shows as the user edits.
    void setOverlay(WelcomeOverlay overlay);
    void setText(QString text);
    const WelcomeOverlay &overlay() const { return m_overlay; }
    const QImage &image() const { return m_image; }
    const QString &text() const { return m_text; }
    // Where the image is drawn, in this widget's coordinates.
    QRectF imageRect() const;
    // Draws the name over `area` (the image's rectangle); public for previews that paint directly.
    static void paintName(QPainter &p, const QRectF &area, const QString &text, const WelcomeOverlay &overlay,
                          const std::optional<QColor> &frameColour = std::nullopt);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QString m_text;
    WelcomeOverlay m_overlay;
    std::optional<QColor> m_frame;
};
