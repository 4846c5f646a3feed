#pragma once
// The panes shown for an open server that cannot be used:
//   ServerOfflinePane  the open server does not answer (serverReachable false): retry and remove;
//                      each build asks the central service whether the server is hosted and
//                      suspended (the controller's hosting gate lets one question through) and,
//                      once it is, shows the suspended pane with the data export instead. Use it
//                      in the side panel and in the centre.
//   RemovedServerPane  the side panel's pane for a server the user was kicked or banned from,
//                      with "remove from list".
// Both follow the controller's changed() and rebuild their content when what they show changes.
#include <QPointer>
#include <QWidget>

class GlyphButton;
class HomeController;
class StatusPane;
class QVBoxLayout;

class ServerOfflinePane : public QWidget
{
    Q_OBJECT
public:
    explicit ServerOfflinePane(HomeController &controller, QWidget *parent = nullptr);

    // The status pane shown now ("server_offline_pane" or "server_suspended_pane").
    StatusPane *pane() const { return m_pane; }
    bool showsSuspended() const { return m_suspended; }

protected:
    void changeEvent(QEvent *event) override;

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

    GlyphButton *removeButton() const { return m_remove; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void sync();

    QPointer<HomeController> m_controller;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    GlyphButton *m_remove = nullptr;
    QString m_shownKey;
};
