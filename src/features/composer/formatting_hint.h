#pragma once
// The line of formatting help the composer shows just above its box. It lives in the window while
// shown, laid over what is there, so nothing under it moves.
#include <QLabel>

class FormattingHint : public QLabel
{
    Q_OBJECT
public:
    explicit FormattingHint(QWidget *parent = nullptr);

    // Shows the help just above `box`, in the current language (once; a shown hint stays as it is).
    void showAbove(QWidget &box);
};
