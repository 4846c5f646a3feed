#pragma once
// The product's logo, drawn in the colours of a theme: a rounded plate in a very dark shade of the
// accent, the mark in the primary colour and its smaller half and spark in the secondary colour.
#include <QByteArray>
#include <QColor>
#include <QWidget>

#include <optional>

#include "core/theme/theme_palette.h"

class ThemeState;

// The logo as SVG text (view box 512 x 512) with the three fills written as "#rrggbb".
QByteArray vebrinLogoSvg(const QColor &plate, const QColor &primary, const QColor &secondary);
// The logo of `palette` rendered at `size` x `size` device-independent pixels.
QPixmap renderLogo(const ThemePalette &palette, int size, qreal devicePixelRatio = 1.0);

class AppLogo : public QWidget
{
    Q_OBJECT

public:
    // Without a palette the logo follows the selected theme of `theme` (which outlives the logo),
    // always in its dark palette, so it looks the same in light and dark mode.
    AppLogo(int size, ThemeState &theme, std::optional<ThemePalette> palette = std::nullopt, QWidget *parent = nullptr);

    void setPalette(std::optional<ThemePalette> palette);
    ThemePalette effectivePalette() const;
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeState &m_theme;
    int m_size;
    std::optional<ThemePalette> m_palette;
    QPixmap m_cache;
    ThemePalette m_cachedFor;
};
