#pragma once
// The inline parameter form that stands in for the composer's field while a command with
// parameters is being filled in: suggestion chips, the command's title, one box per parameter and
// a close button. Submitting hands the boxes to the host; leaving hands back a command line.
#include <QList>
#include <QWidget>

#include <optional>

#include "core/composer/param_form.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;

class ParamFormWidget : public QWidget
{
    Q_OBJECT
public:
    ParamFormWidget(composer::SlashParamSpec spec, QStringList memberNames, QStringList roleNames,
                    QWidget *parent = nullptr);

    const composer::ParamFormModel &model() const { return m_model; }
    QLineEdit *box(int index) const { return m_boxes.value(index); }
    int boxCount() const { return int(m_boxes.size()); }
    bool running() const { return m_running; }

    // Checks the required boxes and, when all are there, asks the host (submitRequested).
    void submit();
    // The host's answer to submitRequested: a box to mark, or none when the command went through.
    void finishSubmit(std::optional<int> markBox);
    // Focuses the focused box (after the form is shown).
    void focusCurrent();

Q_SIGNALS:
    void submitRequested(const QList<composer::SlashValue> &values);
    void exitRequested(const QString &line);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildBoxes();
    void refresh();
    void focusBox(int index);
    void onEdited(int index, const QString &text);
    bool handleKey(int index, QKeyEvent *event);

    composer::ParamFormModel m_model;
    QHBoxLayout *m_chips = nullptr;
    QWidget *m_chipRow = nullptr;
    QHBoxLayout *m_row = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
    QList<QLineEdit *> m_boxes;
    QList<QLabel *> m_labels;
    bool m_running = false;
    bool m_syncing = false;
};
