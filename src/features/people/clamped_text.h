#pragma once
// Text of at most a few lines, the last one cut with an ellipsis; when it is cut the full text
// shows as a tooltip. An optional soft halo behind the letters keeps it readable on pictures.
#include <QWidget>

#include <functional>

#include "kit/theme/app_theme.h"

namespace people_ui {

class ClampedText : public QWidget
{
    Q_OBJECT
public:
    ClampedText(QString text, TextStyleSpec style, std::function<QColor()> color, int maxLines,
                QWidget *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    void setHalo(bool halo) { m_halo = halo; }
    // Whether the text needs more than its lines at `width`.
    bool cutAt(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Lines
    {
        QStringList lines;
        bool cut = false;
    };
    Lines lay(int width) const;
    QString m_text;
    TextStyleSpec m_style;
    std::function<QColor()> m_color;
    int m_maxLines;
    bool m_halo = false;
};

} // namespace people_ui
