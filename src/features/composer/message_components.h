#pragma once
// The controls under a bot's message and the strip that runs a bot command: rows of buttons and
// menus (ComponentRowsView), the bot's form (ComponentModalDialog), and MessageComponents, which
// runs the interactions they start and shows the status, an error or the private answer.
#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/composer/interaction_run.h"
#include "core/models/ephemeral_response.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class InteractionRunner;
class SessionContext;

// One button of a row, drawn in its style's colours; a link button carries an open-in-new mark.
class ComponentButton : public QPushButton
{
    Q_OBJECT
public:
    ComponentButton(const ButtonComponent &component, QWidget *parent = nullptr);
    const ButtonComponent &component() const { return m_component; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    ButtonComponent m_component;
};

class ComponentRowsView : public QWidget
{
    Q_OBJECT
public:
    using Press = std::function<void(const QString &customId)>;
    using Select = std::function<void(const QString &customId, const QStringList &values)>;

    ComponentRowsView(const QList<ComponentRow> &rows, Press onPress, Select onSelect, int widthLimit,
                      QWidget *parent = nullptr);
    // While busy every control is disabled.
    void setBusy(bool busy);
    const QList<ComponentButton *> &buttons() const { return m_buttons; }
    const QList<QComboBox *> &selects() const { return m_selects; }

private:
    void applyEnabled();
    Press m_onPress;
    Select m_onSelect;
    QList<ComponentButton *> m_buttons;
    QList<QComboBox *> m_selects;
    QList<bool> m_selectDisabled;
    bool m_busy = false;
};

// A bot's form: one box per field; "Submit" refuses while a required field is blank.
class ComponentModalDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ComponentModalDialog(const InteractionModal &modal, QWidget *parent = nullptr);
    // Each field's text as typed, by its custom id.
    QMap<QString, QString> texts() const;
    QWidget *editorFor(const QString &customId) const { return m_editors.value(customId); }
    QLabel *errorFor(const QString &customId) const { return m_errors.value(customId); }
    QPushButton *submitButton() const { return m_submit; }
    QPushButton *cancelButton() const { return m_cancel; }
    void submit();

private:
    InteractionModal m_modal;
    QMap<QString, QWidget *> m_editors;
    QMap<QString, QLabel *> m_errors;
    QPushButton *m_submit;
    QPushButton *m_cancel;
};

// Shows the form under `context`'s session root and waits; none when it was cancelled.
QCoro::Task<std::optional<QMap<QString, QString>>> showComponentModal(QWidget *context, InteractionModal modal);

class MessageComponents : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        InteractionTarget target;
        QList<ComponentRow> rows;
        int widthLimit = 440; // px
        QString botName;
        std::function<void()> done; // the bot answered publicly (command strips close)
    };

    // `runner` must outlive the view.
    MessageComponents(InteractionRunner &runner, Options options, QWidget *parent = nullptr);
    // With its own runner for the server at `baseUrl` of `session`.
    static MessageComponents *forServer(SessionContext &session, const QString &baseUrl, Options options,
                                        QWidget *parent = nullptr);

    InteractionRun &run() { return *m_run; }
    ComponentRowsView *rowsView() const { return m_rows; }
    ComponentRowsView *answerRowsView() const { return m_answerRows; }
    QLabel *statusLine() const { return m_status; }
    QLabel *errorLine() const { return m_error; }
    QLabel *answerBody() const { return m_answerBody; }
    QWidget *answerView() const { return m_answer; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void start(QCoro::Task<> task);

    std::unique_ptr<InteractionRun> m_run;
    Options m_options;
    QVBoxLayout *m_column;
    ComponentRowsView *m_rows = nullptr;
    QLabel *m_status;
    QLabel *m_error;
    QWidget *m_answer;
    QLabel *m_answerMarker;
    QLabel *m_answerBody;
    QVBoxLayout *m_answerColumn;
    ComponentRowsView *m_answerRows = nullptr;
    bool m_commandStarted = false;
};
