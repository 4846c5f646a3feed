#pragma once
// Placeholder: the plain composer that stands in for the full one. Enter sends, Shift+Enter breaks
// the line; the text is at most kMaxCodePoints code points (longer input is cut at the limit).
#include <QPlainTextEdit>

class PlainComposer : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int kMaxCodePoints = 4000;

    explicit PlainComposer(QWidget *parent = nullptr);
    QString text() const { return toPlainText(); }
    // Replaces the whole text and puts the caret at its end.
    void setText(const QString &text);
    QSize sizeHint() const override;

Q_SIGNALS:
    void submitted(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void enforceLimit();
};
