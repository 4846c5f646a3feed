#pragma once
// The gear information of one item as a floating panel anchored to any view that shows it: a
// tap toggles it (after the view's own tap callback), a long press or a right click shows it
// (a long press is no tap: its release neither toggles nor calls back); a click beside
// it, Escape or a scroll of the list holding the view hides it. The view's accessibility
// description is the plain-text description. An item without gear information leaves the view
// untouched.
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

#include "core/services/cosmetics/cosmetics_catalog.h"

class HeldPress;
class QWidget;
class TimerSource;

namespace cosmetics {

class GearInfoTooltip : public QObject
{
    Q_OBJECT

public:
    GearInfoTooltip(QWidget *anchor, const std::optional<GearRef> &ref, const std::optional<QString> &rarityName = {},
                    const std::optional<QString> &note = {}, bool preferBelow = true, std::function<void()> onTap = {},
                    TimerSource *holdTimers = nullptr); // the long press's timers; QTimers when none
    ~GearInfoTooltip() override;

    // The plain-text description, or none without gear information.
    std::optional<QString> message() const;
    bool active() const { return m_active; }
    bool shown() const { return m_overlay != nullptr; }
    // The panel, while shown (its position is in the window's coordinates).
    QWidget *panel() const { return m_panel; }

    void show();
    void hide();
    void toggle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_anchor;
    std::optional<GearRef> m_ref;
    std::optional<QString> m_rarity;
    std::optional<QString> m_note;
    bool m_preferBelow = true;
    bool m_active = false;
    std::function<void()> m_onTap;
    std::unique_ptr<TimerSource> m_ownTimers;
    std::unique_ptr<HeldPress> m_held; // after the timers it runs on
    QPointer<QWidget> m_overlay;
    QPointer<QWidget> m_panel;
    QList<QMetaObject::Connection> m_scrollWatch;
};

} // namespace cosmetics
