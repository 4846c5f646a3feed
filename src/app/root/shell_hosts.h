#pragma once
// A host in the root view's frame that passes its child through until its feature fills it.
#include <QWidget>

// Will play Sparks strike celebrations over its child (core mode only).
class SparksStrikeHost : public QWidget
{
    Q_OBJECT

public:
    explicit SparksStrikeHost(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

private:
    QWidget *m_child;
};
