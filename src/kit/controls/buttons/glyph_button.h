#pragma once
// A standard push button (elevated, text, ...; drawn by the application style) whose icon is a
// glyph and whose label and icon take a colour read at paint time.
#include <QPushButton>

#include <functional>

#include "kit/controls/buttons/glyph.h"
#include "kit/theme/style_roles.h"

class GlyphButton : public QPushButton
{
    Q_OBJECT

public:
    using ColorRole = std::function<QColor()>;

    GlyphButton(const QString &label, Glyph icon, int iconSize, ButtonVariant variant, QWidget *parent = nullptr);

    // The colour of label and icon; by default the style's foreground of the variant.
    void setForegroundRole(ColorRole role);
    QColor foreground() const;
    Glyph glyph() const { return m_glyph; }
    void setGlyph(Glyph icon);
    int glyphSize() const { return m_glyphSize; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize contentSize() const;

    Glyph m_glyph;
    int m_glyphSize;
    ButtonVariant m_variant;
    ColorRole m_foreground;
};
