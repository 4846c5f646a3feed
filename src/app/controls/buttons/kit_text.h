#pragma once
// A run of text painted in a colour role read at paint time, so it follows the theme without
// being rebuilt: wrapping (with a line height), cut to one line with an ellipsis, or shrunk to
// fit. The kit's labels, titles and hints are all made of it.
#include <QWidget>

#include <functional>

#include "app/theme/app_theme.h"

class QTextLayout;

class KitText : public QWidget
{
    Q_OBJECT

public:
    enum class Mode {
        wrap,  // as many lines as the width needs
        elide, // one line, cut with an ellipsis at the end
        shrink // one line, the font made smaller until it fits (never larger)
    };
    using ColorRole = std::function<QColor()>;

    KitText(const QString &text, const TextStyleSpec &spec, ColorRole color, Mode mode = Mode::wrap,
            QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setSpec(const TextStyleSpec &spec);
    const TextStyleSpec &spec() const { return m_spec; }
    void setColorRole(ColorRole color);
    QColor color() const { return m_color ? m_color() : QColor(); }
    // Horizontal placement of each line: Qt::AlignLeading (default), Qt::AlignHCenter, ...
    void setAlignment(Qt::Alignment alignment);
    void setMode(Mode mode);
    Mode mode() const { return m_mode; }

    // What is painted at the current width: the elided text in elide mode, else the text.
    QString displayedText() const;
    // The font size used at the current width (smaller than the style's only in shrink mode).
    qreal displayedPixelSize() const;
    // Lines the text takes at `width`.
    int lineCount(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_mode == Mode::wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont fontAt(qreal pixelSize) const;
    qreal lineStep(const QFont &font) const;
    qreal naturalWidth() const;
    // Lays out the text at `width`; returns the height of all lines.
    qreal layout(QTextLayout &layout, qreal width) const;

    QString m_text;
    TextStyleSpec m_spec;
    ColorRole m_color;
    Mode m_mode;
    Qt::Alignment m_alignment = Qt::AlignLeading;
};
