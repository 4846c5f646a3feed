#pragma once
// The appearance settings' card for one brightness mode: a miniature of the app window in the
// mode's palette (for "system" the light miniature over the dark one, split along the diagonal)
// with the mode's label below.
#include <QAbstractButton>
#include <QPainterPath>
#include <QVariantAnimation>

#include "core/theme/theme_palette.h"
#include "core/theme/theme_state.h"

// A miniature of the app window filling `rect`: server rail, channel column with placeholder
// lines, chat area with two message bubbles and an input bar, all in `palette`'s colours.
void paintMiniWindow(QPainter *painter, const QRectF &rect, const ThemePalette &palette);
// The triangle with corners at the top-left, top-right and bottom-left of a box of `size`.
QPainterPath upperLeftTriangle(const QSizeF &size);

class BrightnessModeCard : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kPreviewWidth = 132;
    static constexpr int kPreviewHeight = 84;
    static constexpr int kLabelGap = 8;

    BrightnessModeCard(AppBrightnessMode mode, const ThemePalette &lightPalette, const ThemePalette &darkPalette,
                       const QString &label, bool selected, QWidget *parent = nullptr);

    AppBrightnessMode mode() const { return m_mode; }
    void setPalettes(const ThemePalette &lightPalette, const ThemePalette &darkPalette);
    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }

    QSize sizeHint() const override;
    QRect previewRect() const { return {0, 0, kPreviewWidth, kPreviewHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {} // the owner decides what is selected
    void changeEvent(QEvent *event) override;

private:
    QColor borderTarget() const;
    void animateBorder();

    AppBrightnessMode m_mode;
    ThemePalette m_light;
    ThemePalette m_dark;
    QColor m_border;
    QVariantAnimation m_borderAnimation;
};
