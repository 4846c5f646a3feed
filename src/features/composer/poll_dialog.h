#pragma once
// The dialog in which a user writes a new poll or edits the question and options of one: it
// collects and checks the input and returns it; the caller sends it (sendNewPoll).
#include <QDialog>
#include <QList>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/api/community_target.h"
#include "core/composer/poll_form.h"
#include "core/models/poll.h"
#include "core/utils/text/poll_draft.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class MessageActions;

class CreatePollDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;            // px
    static constexpr int kOptionsScrollHeight = 250; // px before the options scroll

    // At most one of `poll` (edit mode) and `draft` (from "/poll").
    CreatePollDialog(const std::optional<Poll> &poll, const std::optional<PollDraft> &draft, QWidget *parent = nullptr);

    // Set once the dialog was accepted.
    const std::optional<poll_form::Result> &result() const { return m_result; }
    bool editMode() const { return m_editMode; }

    QLineEdit *questionField() const { return m_question; }
    QList<QLineEdit *> optionFields() const;
    QList<QPushButton *> removeButtons() const;
    QPushButton *addButton() const { return m_add; }
    QCheckBox *multipleBox() const { return m_multiple; }
    QComboBox *durationBox() const { return m_duration; }
    QLabel *problemLabel() const { return m_problem; }
    QLabel *usageLabel() const { return m_usage; }
    QPushButton *submitButton() const { return m_submit; }
    void submit();

    // Opens the dialog under `context`'s session root and waits for its result.
    static QCoro::Task<std::optional<poll_form::Result>> ask(QWidget *context, std::optional<Poll> poll,
                                                             std::optional<PollDraft> draft);

private:
    struct OptionRow
    {
        QWidget *row;
        QLineEdit *field;
        QPushButton *remove;
        std::optional<QString> id;
    };
    void addOption(const QString &text, std::optional<QString> id);
    void removeOption(QWidget *row);
    void relabel();
    void showProblem(const QString &problem);
    QList<poll_form::Field> fields() const;

    bool m_editMode = false;
    bool m_fromDraft = false;
    QLineEdit *m_question;
    QVBoxLayout *m_optionsColumn;
    QScrollArea *m_optionsBox = nullptr;
    QList<OptionRow> m_options;
    QPushButton *m_add;
    QCheckBox *m_multiple;
    QComboBox *m_duration;
    QLabel *m_problem;
    QLabel *m_usage;
    QPushButton *m_submit;
    std::optional<poll_form::Result> m_result;
};

// Posts a new poll from the dialog's result in `channelId`; false when the service refused it.
QCoro::Task<bool> sendNewPoll(MessageActions &actions, CommunityTarget target, poll_form::Result result,
                              QString channelId);
