#pragma once
// A plain-text label of the bot screens whose colour is a role of the theme in force: applied
// when it is made and again whenever the palette changes, so an open view follows a theme switch.
#include <QEvent>
#include <QLabel>

#include <functional>

namespace bots_ui {

class ToneLabel : public QLabel
{
public:
    using ColorRole = std::function<QColor()>;

    ToneLabel(const QString &text, ColorRole role, QWidget *parent = nullptr)
        : QLabel(text, parent), m_role(std::move(role))
    {
        setTextFormat(Qt::PlainText);
        applyTone();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            applyTone();
    }

private:
    void applyTone()
    {
        if (!m_role)
            return;
        const QColor color = m_role();
        if (palette().color(QPalette::WindowText) == color)
            return; // the change this label made itself
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, color);
        setPalette(pal);
    }

    ColorRole m_role;
};

// `text` at `px` and `weight` in the colour of `role`.
inline ToneLabel *toneLabel(const QString &text, qreal px, int weight, ToneLabel::ColorRole role)
{
    auto *label = new ToneLabel(text, std::move(role));
    QFont f = label->font();
    f.setPixelSize(int(px));
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    return label;
}

} // namespace bots_ui
