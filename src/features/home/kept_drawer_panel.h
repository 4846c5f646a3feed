#pragma once
// Keeps one left panel alive for the whole life of the narrow home window. The panel is one
// widget that moves: into the start drawer while that is open, and into a hidden slot beside the
// centre once the drawer has shut (or once keep() built it ahead of the first opening). Hidden, it
// keeps its state (scroll positions, loaded lists) but gets no paint, focus or mouse events, and
// animations that follow their widget's visibility pause. Moving it back into the drawer reuses
// the same widget, so nothing is built again.
//
//   KeptDrawerPanel kept(panel, slot);
//   kept.park();
//   connect(drawer, &SideDrawer::openChanged, [&](bool open) {
//       if (open) kept.enterDrawer(drawer->panelLayout());
//       kept.drawerChanged(open);
//   });
//   connect(drawer, &SideDrawer::closed, [&] { kept.drawerGone(); });
#include <QObject>
#include <QPointer>

class QBoxLayout;
class QWidget;

class KeptDrawerPanel : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSlotWidth = 304; // px, the start drawer's width

    // `slot` is the hidden place of the shut panel; it never takes the focus.
    KeptDrawerPanel(QWidget *panel, QWidget *slot, QObject *parent = nullptr);

    // The panel is to stay alive from now on (set once, never reset; notifies once).
    void keep();
    // Moves the panel into the hidden slot (a narrow window that does not show the drawer).
    void park();
    // The drawer began to open (true) or to close (false).
    void drawerChanged(bool isOpen);
    // Moves the panel into the drawer's layout.
    void enterDrawer(QBoxLayout *drawerLayout);
    // The drawer's closing slide ended: the panel moves into the hidden slot.
    void drawerGone();

    bool kept() const { return m_kept; }
    bool opened() const { return m_opened; }
    bool inDrawer() const { return m_inDrawer; }
    QWidget *panel() const { return m_panel; }
    QWidget *slot() const { return m_slot; }

Q_SIGNALS:
    void changed();

private:
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_slot;
    bool m_kept = false;
    bool m_opened = false;
    bool m_inDrawer = false;
};
