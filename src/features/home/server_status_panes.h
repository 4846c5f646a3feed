#pragma once
// The panes shown for an open server that cannot be used:
//   ServerOfflinePane  the open server does not answer (serverReachable false): retry and remove;
//                      it asks the central service whether the server is hosted and suspended
//                      (through the controller's hosting gate) and then shows the suspended pane
//                      with the data export instead. Use it in the side panel and in the centre.
//   RemovedServerPane  the side panel's pane for a server the user was kicked or banned from,
//                      with "remove from list".
// Both follow the controller's changed() and rebuild their content themselves.
#include <QPointer>
#include <QWidget>

class HomeController;
class StatusPane;
class QVBoxLayout;

class ServerOfflinePane : public QWidget
{
    Q_OBJECT
public:
    explicit ServerOfflinePane(HomeController &controller, QWidget *parent = nullptr);

    // The status pane shown now (offline or suspended).
    StatusPane *pane() const { return m_pane; }
    bool showsSuspended() const { return m_suspended; }

private:
    void sync();

    QPointer<HomeController> m_controller;
    QVBoxLayout *m_layout;
    StatusPane *m_pane = nullptr;
    bool m_suspended = false;
    QString m_shownKey;
};

class RemovedServerPane : public QWidget
{
    Q_OBJECT
public:
    explicit RemovedServerPane(HomeController &controller, QWidget *parent = nullptr);

private:
    void sync();

    QPointer<HomeController> m_controller;
    QVBoxLayout *m_layout;
    QString m_shownKey;
};
