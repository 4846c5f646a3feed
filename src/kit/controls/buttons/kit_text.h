#pragma once
// A run of text painted in a colour role read at paint time, so it follows the theme without
// being rebuilt: wrapping (with a line height), cut to one line with an ellipsis, or shrunk to
// fit. The kit's labels, titles and hints are all made of it.
//
// The text is laid out once per width and kept (a few widths at a time, for the layout passes
// that ask for several), so painting and heightForWidth() do not lay it out again; any change of
// text, style, mode, alignment, direction or font drops the kept layouts.
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "kit/theme/app_theme.h"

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
    ~KitText() override;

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
    static constexpr std::size_t kKeptLayouts = 4; // widths kept at a time

    struct LaidOut
    {
        int width = -1; // the line width (px) it was laid out for
        QString text;
        qreal pixelSize = 0;
        std::unique_ptr<QTextLayout> layout;
        qreal height = 0; // of all lines
    };

    QFont fontAt(qreal pixelSize) const;
    qreal lineStep(const QFont &font) const;
    qreal naturalWidth() const;
    // The displayed text laid out at line width `width`, kept until the next change.
    const LaidOut &laidOut(int width) const;
    // Drops the kept layouts and measurements; asks the layout and the screen to update.
    void textChanged();

    QString m_text;
    TextStyleSpec m_spec;
    ColorRole m_color;
    Mode m_mode;
    Qt::Alignment m_alignment = Qt::AlignLeading;
    mutable std::array<LaidOut, kKeptLayouts> m_laidOut;
    mutable std::size_t m_nextSlot = 0;
    mutable std::optional<qreal> m_naturalWidth;
};
