#pragma once
// The strip above the composer that says who is typing, with three bouncing dots. Always 16 px
// high, so nothing under it moves; empty when nobody types.
#include <QList>
#include <QWidget>

#include "core/composer/typing.h"

class QVariantAnimation;

class TypingLine : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 16;     // px
    static constexpr int kSide = 16;       // px from the sides
    static constexpr int kDot = 5;         // px
    static constexpr int kDotGap = 2;      // px
    static constexpr int kTextGap = 6;     // px between the dots and the text
    static constexpr int kBounceMs = 600;  // one way
    static constexpr int kStaggerMs = 150; // between the dots' starts
    static constexpr qreal kBouncePx = 3;  // upwards
    static constexpr int kFadeMs = 200;

    explicit TypingLine(QWidget *parent = nullptr);
    void setTypers(const QList<Typer> &typers);
    const QString &text() const { return m_text; }
    bool showsRow() const { return !m_text.isEmpty(); }
    // 0 while hidden, 1 once the row has faded in.
    qreal opacity() const { return m_opacity; }
    QSize sizeHint() const override { return {200, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QList<Typer> m_typers;
    QString m_text;
    QString m_fadingText; // the text fading out after the last typer stopped
    QVariantAnimation *m_clock;
    QVariantAnimation *m_fade;
    qreal m_opacity = 0;
};
