#pragma once
// The games this device recognises: the user's own additions and the games with recent play time,
// each with a switch that shares or hides it, a remove button for added games, and the add-game
// dialog that offers the programs with a window open. GameActivityPane puts the panel under the
// "share game activity" switch; every change restarts detection.
//
//   QWidget *pane = makeGameLibraryPane(session, parent);   // the settings window places it
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/home/panel_rules.h"

class ActivityService;
class FormField;
class KitText;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class SessionContext;

class AddGameDialog : public QDialog
{
    Q_OBJECT
public:
    struct Result
    {
        QString name;
        QString process;
    };

    explicit AddGameDialog(ActivityService &activity, QWidget *parent = nullptr);

    QLineEdit *searchField() const;
    FormField *nameField() const { return m_name; }
    QListWidget *candidates() const { return m_list; }
    QPushButton *addButton() const { return m_add; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &selectedProcess() const { return m_selected; }
    const std::optional<Result> &result() const { return m_result; }
    // Every candidate row's text, top to bottom (tests).
    QStringList rowTexts() const;
    void submit();

    static QCoro::Task<std::optional<Result>> ask(QWidget *host, ActivityService &activity);

Q_SIGNALS:
    void loaded();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> load();
    void rebuildList();
    void select(const GameCandidate &candidate);

    QPointer<ActivityService> m_activity;
    QList<ProcessRecord> m_processes;
    bool m_loading = true;
    std::optional<QString> m_selected;
    std::optional<GameAddRefusal> m_refusal;
    std::optional<Result> m_result;
    QLineEdit *m_search;
    QListWidget *m_list;
    FormField *m_name;
    QPushButton *m_add;
};

class GameLibraryPanel : public QWidget
{
    Q_OBJECT
public:
    GameLibraryPanel(ActivityService &activity, std::function<void()> onChanged, QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    const QList<home::GameRow> &rows() const { return m_rows; }
    QCheckBox *shareSwitch(const QString &name) const;
    QPushButton *removeButton(const QString &name) const;
    QPushButton *addButton() const { return m_add; }
    QWidget *emptyText() const { return m_empty; }

    QCoro::Task<> reload();
    QCoro::Task<> add();
    QCoro::Task<> remove(home::GameRow row);
    QCoro::Task<> setShared(home::GameRow row, bool shared);
    // Tests answer the add-game dialog themselves.
    using Asker = std::function<QCoro::Task<std::optional<AddGameDialog::Result>>(QWidget *host)>;
    void setAsker(Asker asker) { m_asker = std::move(asker); }

Q_SIGNALS:
    void reloaded();

private:
    void rebuild();
    void changed();

    QPointer<ActivityService> m_activity;
    std::function<void()> m_onChanged;
    Asker m_asker;
    bool m_loading = true;
    int m_generation = 0;
    QList<home::GameRow> m_rows;
    QVBoxLayout *m_list;
    QWidget *m_empty;
    QWidget *m_spinner;
    QPushButton *m_add;
    QHash<QString, QCheckBox *> m_switches;
    QHash<QString, QPushButton *> m_removes;
};

// The switch "share game activity" and, while it is on, the library panel.
class GameActivityPane : public QWidget
{
    Q_OBJECT
public:
    GameActivityPane(SessionContext &session, QWidget *parent = nullptr);
    QCheckBox *shareSwitch() const { return m_share; }
    GameLibraryPanel *panel() const { return m_panel; }

private:
    void restart();

    QPointer<SessionContext> m_session;
    QCheckBox *m_share;
    GameLibraryPanel *m_panel;
};

QWidget *makeGameLibraryPane(SessionContext &session, QWidget *parent);
