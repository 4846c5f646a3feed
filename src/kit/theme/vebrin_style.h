#pragma once
// The application style: Fusion underneath, with every standard control the screens use drawn
// from the AppTheme in force (rounded surfaces with thin borders, elevated buttons standing on a
// solid ledge, switches, pill chips, slim sliders). Swapping the theme repaints; nothing here
// holds a colour of its own.
#include <QProxyStyle>
#include <QStyleOption>

#include <memory>

#include "kit/theme/app_theme.h"

class VebrinStyle : public QProxyStyle
{
    Q_OBJECT

public:
    VebrinStyle();

    void setTheme(std::shared_ptr<const AppTheme> theme);
    const AppTheme &theme() const { return *m_theme; }

    // The face of a push button inside its rectangle: above the room kept for the ledge.
    QRect buttonFaceRect(const QRect &rect, const QWidget *widget) const;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option,
                         const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    QPalette standardPalette() const override;
    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

private:
    const ButtonStyle &buttonStyleFor(const QWidget *widget) const;
    void drawButton(const QStyleOptionButton *option, QPainter *painter, const QWidget *widget) const;

    std::shared_ptr<const AppTheme> m_theme;
};

// The theme the application's style paints from, or nullptr while another style is in force (before
// the appearance host installed ours). Cheap enough for every paint.
const AppTheme *installedAppTheme();
