/*
 * Builds the poll form, keeps its option rows in step with the limits on their number, and turns
 * the input into a result when the check passes. The rows live in m_options, whose order is the
 * order on screen; adding or removing one ends in relabel(), which brings numbering, buttons and
 * height up to date. submit() stores the result and then accepts the dialog, and ask() wraps
 * showing, waiting and cleaning up into one awaitable call. sendNewPoll() is a separate step for
 * the caller, so the dialog itself sends nothing.
 */
#include "features/composer/poll_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/theme/style_roles.h"
#include "core/l10n/translations.h"
#include "core/services/messaging/message_actions.h"
#include "core/theme/app_colors.h"

// The initializers of m_submit read m_editMode, which works because m_editMode is declared first
// in the class. A poll wins over a draft: m_fromDraft stays false when both are given.
CreatePollDialog::CreatePollDialog(const std::optional<Poll> &poll, const std::optional<PollDraft> &draft,
                                   QWidget *parent)
    : QDialog(parent), m_editMode(poll.has_value()), m_fromDraft(!poll && draft.has_value()), m_question(new QLineEdit),
      m_optionsColumn(new QVBoxLayout), m_add(new QPushButton(i18n::tr(QStringLiteral("add_option")))),
      m_multiple(new QCheckBox(i18n::tr(QStringLiteral("poll_allow_multiple")))), m_duration(new QComboBox),
      m_problem(new QLabel), m_usage(new QLabel(i18n::tr(QStringLiteral("cmd_poll_usage")))),
      m_submit(new QPushButton(i18n::tr(m_editMode ? QStringLiteral("save") : QStringLiteral("create_poll"))))
{
    setObjectName(QStringLiteral("create_poll_dialog"));
    const QString title = i18n::tr(m_editMode ? QStringLiteral("edit_poll") : QStringLiteral("create_poll"));
    setWindowTitle(title);
    setMaximumWidth(kMaxWidth);
    setMinimumWidth(360);

    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);

    auto *heading = new QLabel(title, content);
    QFont font = heading->font();
    font.setPixelSize(18);
    font.setBold(true);
    heading->setFont(font);
    column->addWidget(heading);

    m_question->setObjectName(QStringLiteral("poll_question"));
    m_question->setPlaceholderText(i18n::tr(QStringLiteral("poll_question_hint")));
    column->addWidget(m_question);
    column->addWidget(new QLabel(i18n::tr(QStringLiteral("poll_options")), content));
    m_optionsBox = new QScrollArea(content);
    m_optionsBox->setWidgetResizable(true);
    m_optionsBox->setFrameShape(QFrame::NoFrame);
    auto *optionsContent = new QWidget;
    optionsContent->setLayout(m_optionsColumn);
    m_optionsColumn->setContentsMargins(0, 0, 0, 0);
    // This stretch stays the last item of the column and keeps the rows at the top; addOption()
    // counts on it being there.
    m_optionsColumn->addStretch(1);
    m_optionsBox->setWidget(optionsContent);
    column->addWidget(m_optionsBox);
    m_add->setObjectName(QStringLiteral("poll_add_option"));
    setButtonVariant(m_add, ButtonVariant::text);
    column->addWidget(m_add, 0, Qt::AlignLeft);

    m_multiple->setObjectName(QStringLiteral("poll_multiple"));
    m_duration->setObjectName(QStringLiteral("poll_duration"));
    // The enum value travels as the item's data, so submit() reads the duration back without
    // depending on the label or its position.
    for (poll_form::Duration d : poll_form::durations())
        m_duration->addItem(poll_form::label(d), int(d));
    auto *durationLabel = new QLabel(i18n::tr(QStringLiteral("poll_duration")), content);
    column->addWidget(m_multiple);
    column->addWidget(durationLabel);
    column->addWidget(m_duration);
    // Editing covers the question and the options, so these controls are hidden. The checkbox
    // still carries the poll's own setting into the check.
    m_multiple->setVisible(!m_editMode);
    durationLabel->setVisible(!m_editMode);
    m_duration->setVisible(!m_editMode);

    m_problem->setObjectName(QStringLiteral("poll_problem"));
    m_problem->setWordWrap(true);
    QPalette danger = m_problem->palette();
    danger.setColor(QPalette::WindowText, AppColors::danger());
    m_problem->setPalette(danger);
    m_problem->hide();
    m_usage->setObjectName(QStringLiteral("poll_usage"));
    m_usage->setTextFormat(Qt::PlainText);
    m_usage->hide();
    column->addWidget(m_problem);
    column->addWidget(m_usage);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")));
    setButtonVariant(cancel, ButtonVariant::text);
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(m_submit);
    outer->addLayout(actions);
    m_submit->setDefault(true);

    // Options of an existing poll keep their ids, which ties an edited text to the option it came
    // from. Rows from a draft or added by hand have none. A fresh form starts with two blank rows.
    if (poll) {
        m_question->setText(poll->question());
        m_multiple->setChecked(poll->multiple());
        for (const PollOption &o : poll->options())
            addOption(o.text(), o.id());
    } else if (draft) {
        m_question->setText(draft->question);
        for (const poll_form::Field &f : poll_form::fieldsFrom(*draft))
            addOption(f.text, std::nullopt);
    } else {
        addOption({}, std::nullopt);
        addOption({}, std::nullopt);
    }
    // A draft is checked as soon as its rows exist, so its problem shows when the dialog opens
    // instead of after a first attempt to submit.
    if (m_fromDraft) {
        const QString problem =
            poll_form::check(m_question->text(), fields(), false, poll_form::Duration::none).problem;
        if (!problem.isEmpty())
            showProblem(problem);
    }

    // textEdited fires for typing but not for setText(), so a message about the draft stays until
    // the user changes something.
    connect(m_question, &QLineEdit::textEdited, this, [this] { showProblem({}); });
    connect(m_add, &QPushButton::clicked, this, [this] { addOption({}, std::nullopt); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, &CreatePollDialog::submit);
    m_question->setFocus();
}

QList<QLineEdit *> CreatePollDialog::optionFields() const
{
    QList<QLineEdit *> out;
    for (const OptionRow &r : m_options)
        out.append(r.field);
    return out;
}

QList<QPushButton *> CreatePollDialog::removeButtons() const
{
    QList<QPushButton *> out;
    // isHidden() reports the explicit hidden flag set in relabel(), so the answer is right even
    // before the dialog is shown; isVisible() would be false for the whole list then.
    for (const OptionRow &r : m_options)
        if (!r.remove->isHidden())
            out.append(r.remove);
    return out;
}

void CreatePollDialog::addOption(const QString &text, std::optional<QString> id)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *field = new QLineEdit(text, row);
    field->setObjectName(QStringLiteral("poll_option"));
    auto *remove = new QPushButton(QStringLiteral("\u2715"), row);
    remove->setObjectName(QStringLiteral("poll_remove_option"));
    remove->setToolTip(i18n::tr(QStringLiteral("remove")));
    remove->setAccessibleName(i18n::tr(QStringLiteral("remove")));
    remove->setFixedWidth(32);
    line->addWidget(field, 1);
    line->addWidget(remove);
    // Inserts before the trailing stretch: with two rows the count is 3, so the new row goes to
    // index 2. The layout also gives the row its parent.
    m_optionsColumn->insertWidget(m_optionsColumn->count() - 1, row);
    m_options.append({row, field, remove, std::move(id)});
    connect(field, &QLineEdit::textEdited, this, [this] { showProblem({}); });
    // Captures the row widget rather than its index, since indexes shift when an earlier row is
    // removed.
    connect(remove, &QPushButton::clicked, this, [this, row] { removeOption(row); });
    relabel();
}

void CreatePollDialog::removeOption(QWidget *row)
{
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        if (m_options[i].row != row)
            continue;
        m_options.removeAt(i);
        row->hide();
        // The click comes from a button inside this row, so the row must outlive the signal and is
        // deleted from the event loop. Hiding it first takes it out of the layout at once.
        row->deleteLater();
        break;
    }
    relabel();
}

// Must run after each change to m_options. It numbers the placeholders from 1, hides the remove
// buttons at the minimum and hides the add button at the maximum, which is how the user is kept
// within both limits.
void CreatePollDialog::relabel()
{
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        m_options[i].field->setPlaceholderText(i18n::tr(QStringLiteral("option")) + QLatin1Char(' ') +
                                               QString::number(i + 1));
        m_options[i].remove->setHidden(m_options.size() <= poll_form::kMinOptions);
    }
    m_add->setHidden(m_options.size() >= poll_form::kMaxOptions);
    // As high as the fields, up to the height from which the list scrolls.
    int height = 0;
    // With rows 30 px high and a spacing of 6, five rows give 180 px; seven would give 252 and are
    // held at 250, where scrolling starts.
    for (const OptionRow &r : m_options)
        height += r.row->sizeHint().height() + m_optionsColumn->spacing();
    m_optionsBox->setFixedHeight(std::min(kOptionsScrollHeight, height));
}

// An empty problem clears the message. The usage text appears beside a problem when the form came
// from a draft.
void CreatePollDialog::showProblem(const QString &problem)
{
    m_problem->setText(problem.isEmpty() ? QString() : poll_form::problemText(problem));
    m_problem->setVisible(!problem.isEmpty());
    m_usage->setVisible(!problem.isEmpty() && m_fromDraft);
}

QList<poll_form::Field> CreatePollDialog::fields() const
{
    QList<poll_form::Field> out;
    for (const OptionRow &r : m_options)
        out.append({r.id, r.field->text()});
    return out;
}

void CreatePollDialog::submit()
{
    // The duration box is hidden in edit mode, so its selection is ignored there.
    const auto duration =
        m_editMode ? poll_form::Duration::none : poll_form::Duration(m_duration->currentData().toInt());
    const poll_form::Check c = poll_form::check(m_question->text(), fields(), m_multiple->isChecked(), duration);
    if (!c.problem.isEmpty()) {
        showProblem(c.problem);
        return;
    }
    // Stored before accept(), because whoever waits for the dialog reads the result once it is
    // accepted.
    m_result = c.result;
    accept();
}

QCoro::Task<std::optional<poll_form::Result>> CreatePollDialog::ask(QWidget *context, std::optional<Poll> poll,
                                                                    std::optional<PollDraft> draft)
{
    // The dialog's parent can delete it during the wait, hence the QPointer. That case yields
    // nullopt, just as cancelling does.
    QPointer<CreatePollDialog> dialog = new CreatePollDialog(poll, draft, overlay::hostFor(context));
    auto waiting = dialogs::openAndWait(dialog);
    const int result = co_await std::move(waiting);
    if (!dialog)
        co_return std::nullopt;
    std::optional<poll_form::Result> answer;
    if (result == QDialog::Accepted)
        answer = dialog->result();
    // The result has been copied by now, so the dialog can go.
    dialog->deleteLater();
    co_return answer;
}

// `actions` is held by reference and has to outlive the task; the other arguments are owned by the
// coroutine frame.
QCoro::Task<bool> sendNewPoll(MessageActions &actions, CommunityTarget target, poll_form::Result result,
                              QString channelId)
{
    NewPoll poll = poll_form::newPoll(result, channelId, QDateTime::currentDateTimeUtc());
    poll.target = std::move(target);
    auto creating = actions.createPoll(std::move(poll));
    const std::optional<Json> created = co_await std::move(creating);
    co_return created.has_value();
}
