#pragma once
// A tile of a list: its children are laid on it, a tap anywhere clicks it; the hover colour fills
// it under the pointer (and, when asked, while it has the keyboard's focus).
#include <QAbstractButton>
#include <QLayout>
#include <QPainter>

#include "core/theme/app_colors.h"

namespace bots_ui {

class PickTile : public QAbstractButton
{
public:
    explicit PickTile(QWidget *parent = nullptr, bool litByFocus = false)
        : QAbstractButton(parent), m_litByFocus(litByFocus)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!isEnabled() || !(underMouse() || (m_litByFocus && hasFocus())))
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::hover());
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    bool m_litByFocus;
};

} // namespace bots_ui
