/*
 * Draws the controls a bot attaches to a message, passes the user's choices on and shows what
 * comes back. Rows of buttons and menus hand custom ids to callbacks, which MessageComponents
 * turns into detached tasks on its InteractionRun. When the run signals a change, rebuild()
 * refreshes the status, error and private answer from the run, so the run stays the one source of
 * what is shown. A form or feedback dialog is opened through callbacks that the constructor
 * installs in the run. Dialogs are awaited in coroutines, so pointers used after a wait are
 * QPointers and are checked again.
 */
#include "features/composer/message_components.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/composer/components.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/messaging/interaction_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/links/open_link.h"
#include "features/rewards/feedback_dialog.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/theme/style_roles.h"

namespace {
constexpr int kButtonHeight = 32;  // px
// Used by both sizeHint() and paintEvent(); the two must agree or labels get elided.
constexpr int kButtonPadding = 14; // px left and right of a label
constexpr int kMessageComponentsRadius = 6;         // px
constexpr int kMinSelectWidth = 180;
constexpr int kSpacing = 6;
constexpr Glyph kOpenInNew{0xe89e};
constexpr int kLinkGlyph = 14; // px

struct ButtonColors
{
    QColor background;
    QColor label;
};

// Primary and link leave the switch and share the last return, which also gives a value outside
// the enum a usable pair.
ButtonColors colorsFor(ComponentButtonStyle style)
{
    switch (style) {
    case ComponentButtonStyle::secondary:
        return {AppColors::inputFill(), AppColors::onSurface70()};
    case ComponentButtonStyle::danger:
        return {AppColors::danger(), Qt::white};
    case ComponentButtonStyle::primary:
    case ComponentButtonStyle::link:
        break;
    }
    return {AppColors::primary(), Qt::white};
}

// Plain text keeps markup in a bot's words from being rendered. The colour is not set here;
// rebuild() sets it for the lines that need one.
QLabel *mutedLine(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Takes its arguments by value because a coroutine can outlive the caller's variables.
QCoro::Task<> showFeedback(QPointer<QWidget> host, QString text)
{
    if (!host)
        co_return;
    // The overlay host may delete the dialog while it is open, hence the QPointer and the second
    // check before deleteLater().
    QPointer<FeedbackDialog> dialog = new FeedbackDialog({}, text, overlay::hostFor(host));
    auto waiting = dialogs::openAndWait(dialog);
    co_await std::move(waiting);
    if (dialog)
        dialog->deleteLater();
}

// Stops a dead host from reaching showComponentModal(), which takes a raw pointer. The caller sees
// the same empty result as for a cancelled form.
QCoro::Task<std::optional<QMap<QString, QString>>> showModalFor(QPointer<QWidget> host, InteractionModal modal)
{
    if (!host)
        co_return std::nullopt;
    auto showing = showComponentModal(host, std::move(modal));
    std::optional<QMap<QString, QString>> texts = co_await std::move(showing);
    co_return texts;
}
} // namespace

ComponentButton::ComponentButton(const ButtonComponent &component, QWidget *parent)
    : QPushButton(component.label(), parent), m_component(component)
{
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("component_button"));
    setProperty("customId", component.customId());
    // A fixed size keeps the button at its size hint; the stretch at the end of the row takes the
    // spare width.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Shared by sizeHint() and paintEvent(), so the width is measured in the same weight as the text
// is drawn.
QFont ComponentButton::labelFont() const
{
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize ComponentButton::sizeHint() const
{
    // A label 60 px wide gives 60 + 28 + 2 = 90 px; a link button adds 14 + 4 for its mark and
    // gap, 108 px in all.
    int width = QFontMetrics(labelFont()).horizontalAdvance(text()) + 2 * kButtonPadding + 2;
    if (m_component.isLink())
        width += kLinkGlyph + 4;
    return {width, kButtonHeight};
}

// The base class paints nothing here, so the hover and disabled looks come entirely from the alpha
// values below.
void ComponentButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Being a link wins over whatever style the component carries.
    const ButtonColors colors = colorsFor(m_component.isLink() ? ComponentButtonStyle::link : m_component.style());
    const qreal alpha = isEnabled() ? (underMouse() ? 0.9 : 1.0) : 0.45;
    QColor background = colors.background;
    // Multiplying keeps the transparency a theme colour may already have. A disabled background
    // drops to 0.45, while its label drops to 0.6 and so stays easier to read.
    background.setAlphaF(background.alphaF() * alpha);
    QColor label = colors.label;
    label.setAlphaF(label.alphaF() * (isEnabled() ? 1.0 : 0.6));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kMessageComponentsRadius, kMessageComponentsRadius);
    p.fillPath(path, background);
    QRect textBox = rect().adjusted(kButtonPadding, 0, -kButtonPadding, 0);
    if (m_component.isLink()) {
        // QRect::right() is left + width - 1. In a 108 px link button the text box spans 14 to 93,
        // so the mark starts at 79 and the box then ends at 75. That leaves 62 px, enough for the
        // 60 px label measured in sizeHint().
        const QRectF mark(textBox.right() - kLinkGlyph, (height() - kLinkGlyph) / 2.0, kLinkGlyph, kLinkGlyph);
        glyph::paint(&p, mark, kOpenInNew, kLinkGlyph, label);
        textBox.setRight(int(mark.left()) - 4);
    }
    p.setPen(label);
    p.setFont(labelFont());
    p.drawText(textBox, Qt::AlignCenter, p.fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
}

ComponentRowsView::ComponentRowsView(const QList<ComponentRow> &rows, Press onPress, Select onSelect, int widthLimit,
                                     QWidget *parent)
    : QWidget(parent), m_onPress(std::move(onPress)), m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("component_rows"));
    setMaximumWidth(widthLimit);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);
    // A hidden widget takes no room in the parent's layout, so a message without controls leaves
    // no gap there.
    if (rows.isEmpty())
        setVisible(false);
    for (const ComponentRow &row : rows) {
        auto *line = new QHBoxLayout;
        line->setSpacing(kSpacing);
        for (const MessageComponent &component : row.components()) {
            if (const auto *b = std::get_if<ButtonComponent>(&component)) {
                auto *button = new ComponentButton(*b, this);
                connect(button, &QPushButton::clicked, this, [this, button] {
                    const ButtonComponent &c = button->component();
                    // A link button is handled locally and does not reach the press callback, so
                    // no interaction starts for it.
                    if (!c.isLink()) {
                        if (m_onPress)
                            m_onPress(c.customId());
                        return;
                    }
                    // Only http, https and mailto reach the launcher; anything else is copied.
                    if (components::linkActionFor(c.url()) != components::LinkAction::none)
                        links::openUrl(c.url().trimmed(), nullptr);
                });
                m_buttons.append(button);
                line->addWidget(button);
            } else if (const auto *s = std::get_if<SelectComponent>(&component)) {
                auto *box = new QComboBox(this);
                box->setObjectName(QStringLiteral("component_select"));
                box->setProperty("customId", s->customId());
                box->setMinimumWidth(kMinSelectWidth);
                box->setPlaceholderText(components::selectHint(*s));
                for (const SelectOption &o : s->options()) {
                    // The label is what the user sees; the value travels as item data and is read
                    // back when the entry is chosen.
                    box->addItem(o.label, o.value);
                    if (o.description)
                        box->setItemData(box->count() - 1, *o.description, Qt::ToolTipRole);
                }
                // Nothing is selected at first, so the hint shows and no option looks chosen
                // before the user acts.
                box->setCurrentIndex(-1);
                const QString customId = s->customId();
                // activated comes from the user's choice, not from setCurrentIndex(), and comes
                // again when the same entry is picked twice. The callback takes a list, but this
                // box sends exactly one value.
                connect(box, &QComboBox::activated, this, [this, box, customId](int index) {
                    if (index >= 0 && m_onSelect)
                        m_onSelect(customId, {box->itemData(index).toString()});
                });
                m_selects.append(box);
                // Runs parallel to m_selects: applyEnabled() reads both with one index, so they
                // must be appended together.
                m_selectDisabled.append(s->disabled());
                line->addWidget(box);
            }
        }
        line->addStretch(1);
        column->addLayout(line);
    }
    // The components' own disabled flags take effect only here; until this call every control is
    // enabled.
    applyEnabled();
}

void ComponentRowsView::setBusy(bool busy)
{
    m_busy = busy;
    applyEnabled();
}

// Combines the busy state with the component's own flag, so a control the bot sent as disabled
// stays disabled when the busy state ends.
void ComponentRowsView::applyEnabled()
{
    for (ComponentButton *b : m_buttons)
        b->setEnabled(!m_busy && !b->component().disabled());
    for (qsizetype i = 0; i < m_selects.size(); ++i)
        m_selects[i]->setEnabled(!m_busy && !m_selectDisabled[i]);
}

// The two buttons are created without a parent; adding the actions layout to the dialog's column
// gives them one.
ComponentModalDialog::ComponentModalDialog(const InteractionModal &modal, QWidget *parent)
    : QDialog(parent), m_modal(modal), m_submit(new QPushButton(i18n::tr(QStringLiteral("interaction_submit")))),
      m_cancel(new QPushButton(i18n::tr(QStringLiteral("cancel"))))
{
    setObjectName(QStringLiteral("component_modal"));
    // A form without a title borrows the submit label, so neither the window title nor the heading
    // is empty.
    const QString title = modal.title().isEmpty() ? i18n::tr(QStringLiteral("interaction_submit")) : modal.title();
    setWindowTitle(title);
    setMinimumWidth(360);
    auto *column = new QVBoxLayout(this);
    auto *heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont font = heading->font();
    font.setPixelSize(18);
    font.setBold(true);
    heading->setFont(font);
    column->addWidget(heading);

    // The fields scroll while the heading and the buttons stay outside, so a long form keeps its
    // submit button in view.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *fields = new QVBoxLayout(content);
    fields->setContentsMargins(0, 0, 0, 0);
    for (const ModalField &f : modal.fields()) {
        auto *label = new QLabel(f.label(), content);
        label->setTextFormat(Qt::PlainText);
        fields->addWidget(label);
        QWidget *editor = nullptr;
        if (f.paragraph()) {
            auto *box = new QPlainTextEdit(content);
            box->setPlaceholderText(f.placeholder());
            box->setPlainText(f.value());
            const int line = box->fontMetrics().lineSpacing();
            // Keeps the box between three and four lines: with a line spacing of 16 px, from 60 to
            // 76 px high.
            box->setMinimumHeight(3 * line + 12);
            box->setMaximumHeight(4 * line + 12);
            // Connected after setPlainText() on purpose. textChanged also fires for text set by
            // code, and at that point m_errors has no label for this field, so the lambda would
            // call hide() on a null pointer.
            connect(box, &QPlainTextEdit::textChanged, this, [this, id = f.customId()] { m_errors[id]->hide(); });
            editor = box;
        } else {
            auto *box = new QLineEdit(content);
            box->setPlaceholderText(f.placeholder());
            box->setText(f.value());
            // textEdited fires for the user's typing only, so filling in the initial value does
            // not trigger it.
            connect(box, &QLineEdit::textEdited, this, [this, id = f.customId()] { m_errors[id]->hide(); });
            editor = box;
        }
        editor->setObjectName(QStringLiteral("field_") + f.customId());
        fields->addWidget(editor);
        auto *error = new QLabel(i18n::tr(QStringLiteral("interaction_required_field")), content);
        error->setObjectName(QStringLiteral("field_error"));
        QPalette pal = error->palette();
        pal.setColor(QPalette::WindowText, AppColors::danger());
        error->setPalette(pal);
        error->hide();
        fields->addWidget(error);
        // Editor and error label are stored under the same custom id, which is how texts() and
        // submit() match them up.
        m_editors.insert(f.customId(), editor);
        m_errors.insert(f.customId(), error);
    }
    fields->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    setButtonVariant(m_cancel, ButtonVariant::text);
    actions->addStretch(1);
    actions->addWidget(m_cancel);
    actions->addWidget(m_submit);
    column->addLayout(actions);
    m_submit->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Goes to submit() rather than accept(), so the dialog cannot be accepted by this button
    // before the required fields are checked.
    connect(m_submit, &QPushButton::clicked, this, &ComponentModalDialog::submit);
}

// The cast picks the right getter for the two kinds of editor the constructor makes. Text is
// returned untrimmed.
QMap<QString, QString> ComponentModalDialog::texts() const
{
    QMap<QString, QString> out;
    for (auto it = m_editors.cbegin(); it != m_editors.cend(); ++it) {
        if (auto *line = qobject_cast<QLineEdit *>(it.value()))
            out.insert(it.key(), line->text());
        else if (auto *box = qobject_cast<QPlainTextEdit *>(it.value()))
            out.insert(it.key(), box->toPlainText());
    }
    return out;
}

// Sets the visibility of every error label, not just the missing ones, so a field filled in since
// the last try loses its message. The dialog stays open until nothing is missing.
void ComponentModalDialog::submit()
{
    const QSet<QString> missing = components::missingRequired(m_modal, texts());
    for (auto it = m_errors.cbegin(); it != m_errors.cend(); ++it)
        it.value()->setVisible(missing.contains(it.key()));
    if (missing.isEmpty())
        accept();
}

// An empty optional means cancelled or destroyed while open. Accepting a form that has no fields
// gives an empty map instead, so callers should test the optional and not the map's size.
QCoro::Task<std::optional<QMap<QString, QString>>> showComponentModal(QWidget *context, InteractionModal modal)
{
    QPointer<ComponentModalDialog> dialog = new ComponentModalDialog(modal, overlay::hostFor(context));
    auto waiting = dialogs::openAndWait(dialog);
    const int result = co_await std::move(waiting);
    if (!dialog)
        co_return std::nullopt;
    std::optional<QMap<QString, QString>> texts;
    if (result == QDialog::Accepted)
        texts = dialog->texts();
    dialog->deleteLater();
    co_return texts;
}

// Members are initialised in the order the header declares them: m_run reads options.target before
// m_options moves the options away, and m_answer exists before its children. Reordering those
// fields would break this. The body must use m_options, since options has been moved from.
MessageComponents::MessageComponents(InteractionRunner &runner, Options options, QWidget *parent)
    : QWidget(parent), m_run(std::make_unique<InteractionRun>(runner, options.target)), m_options(std::move(options)),
      m_column(new QVBoxLayout(this)), m_status(mutedLine(this)), m_error(mutedLine(this)), m_answer(new QWidget(this)),
      m_answerMarker(mutedLine(m_answer)), m_answerBody(mutedLine(m_answer)), m_answerColumn(new QVBoxLayout(m_answer))
{
    setObjectName(QStringLiteral("message_components"));
    setMaximumWidth(m_options.widthLimit);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(kSpacing);
    if (!m_options.target.commandName.isEmpty()) {
        auto *header = new QLabel(this);
        header->setObjectName(QStringLiteral("command_header"));
        header->setTextFormat(Qt::PlainText);
        // Command "poll" of a bot named "Helper" reads "/poll  Helper". The text is cut once to
        // the width limit and is not measured again on resize.
        QString text = QLatin1Char('/') + m_options.target.commandName;
        if (!m_options.botName.isEmpty())
            text += QStringLiteral("  ") + m_options.botName;
        header->setText(header->fontMetrics().elidedText(text, Qt::ElideRight, m_options.widthLimit));
        QPalette pal = header->palette();
        pal.setColor(QPalette::WindowText, AppColors::primary());
        header->setPalette(pal);
        m_column->addWidget(header);
    }
    // The callbacks below are stored in other objects, so they hold a QPointer and do nothing once
    // the view is gone.
    QPointer<MessageComponents> self(this);
    m_rows = new ComponentRowsView(
        m_options.rows,
        [self](const QString &id) {
            if (self)
                self->start(self->m_run->press(id));
        },
        [self](const QString &id, const QStringList &values) {
            if (self)
                self->start(self->m_run->select(id, values));
        },
        m_options.widthLimit, this);
    m_column->addWidget(m_rows);
    m_status->setObjectName(QStringLiteral("interaction_status"));
    m_error->setObjectName(QStringLiteral("interaction_error"));
    m_column->addWidget(m_status);
    m_column->addWidget(m_error);
    m_answer->setObjectName(QStringLiteral("ephemeral_answer"));
    m_answerColumn->setContentsMargins(0, 0, 0, 0);
    m_answerColumn->setSpacing(4);
    m_answerMarker->setText(i18n::tr(QStringLiteral("interaction_only_you")));
    m_answerBody->setObjectName(QStringLiteral("ephemeral-body"));
    m_answerBody->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_answerColumn->addWidget(m_answerMarker);
    m_answerColumn->addWidget(m_answerBody);
    m_column->addWidget(m_answer);

    // If the view has gone, self.data() is null and the run gets an empty result, as if the form
    // had been cancelled.
    m_run->setModalOpener([self](InteractionModal modal) { return showModalFor(self.data(), std::move(modal)); });
    m_run->setFeedbackOpener([self](QString text) { return showFeedback(self.data(), std::move(text)); });
    m_run->setDone([self] {
        if (self && self->m_options.done)
            self->m_options.done();
    });
    // The signal reports later changes only, so the first rebuild() is called by hand to hide the
    // empty status, error and answer.
    connect(m_run.get(), &InteractionRun::changed, this, &MessageComponents::rebuild);
    rebuild();
}

// The runner must exist before the view and outlive its m_run. Making it a child of the view does
// both: members are destroyed before QObject deletes the children, so the run goes first.
MessageComponents *MessageComponents::forServer(SessionContext &session, const QString &baseUrl, Options options,
                                                QWidget *parent)
{
    auto *runner = new ApiInteractionRunner(session.interactions(), baseUrl);
    auto *view = new MessageComponents(*runner, std::move(options), parent);
    runner->setParent(view);
    return view;
}

// Presses, menu choices and the command all come through here; the callers do not wait for the
// result.
void MessageComponents::start(QCoro::Task<> task)
{
    async::detach(this, std::move(task), "running a bot interaction");
}

void MessageComponents::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_options.target.commandName.isEmpty() || m_commandStarted)
        return;
    // Set before the timer is queued, because the view can be shown again before it fires. The
    // command thus runs at most once per view.
    m_commandStarted = true;
    // After the first frame; nothing is sent when the view is gone by then.
    QTimer::singleShot(0, this, [this] { start(m_run->runCommand()); });
}

// Safe to repeat: it derives everything from the run's present state and runs again on each
// change.
void MessageComponents::rebuild()
{
    const InteractionRun &run = *m_run;
    m_rows->setBusy(run.busy());

    // An empty optional equals none of the states compared below, so a view with no interaction
    // hides the status line.
    const std::optional<InteractionState> state = run.shownState();
    QPalette muted = m_status->palette();
    muted.setColor(QPalette::WindowText, AppColors::textSecondary());
    m_status->setPalette(muted);
    m_answerMarker->setPalette(muted);
    if (state == InteractionState::timedOut) {
        m_status->setText(i18n::tr(QStringLiteral("interaction_no_response")));
        m_status->show();
    } else if (state == InteractionState::pending || state == InteractionState::deferred) {
        m_status->setText(i18n::tr(QStringLiteral("interaction_thinking")));
        m_status->show();
    } else {
        m_status->hide();
    }

    QPalette danger = m_error->palette();
    danger.setColor(QPalette::WindowText, AppColors::danger());
    m_error->setPalette(danger);
    m_error->setText(run.error().value_or(QString()));
    m_error->setVisible(run.error().has_value());

    if (m_answerRows) {
        // Its button may be the one whose click is being handled.
        m_answerRows->hide();
        m_answerRows->deleteLater();
        // Deletion waits for the event loop, so the pointer is cleared now; otherwise the check at
        // the end would reach the outgoing rows.
        m_answerRows = nullptr;
    }
    const std::optional<EphemeralResponse> &answer = run.answer();
    // An answer that carries a form is not shown inline, so the private answer area stays hidden
    // for it.
    const bool showAnswer = answer && !answer->modal();
    m_answer->setVisible(showAnswer);
    if (showAnswer) {
        // Trimming serves only the emptiness test: an answer of blanks hides the body, while other
        // text keeps its own spacing.
        const QString content = answer->content().trimmed().isEmpty() ? QString() : answer->content();
        m_answerBody->setText(content);
        m_answerBody->setVisible(!content.isEmpty());
        if (!answer->components().isEmpty()) {
            QPointer<MessageComponents> self(this);
            // These callbacks use pressAnswer and selectAnswer, which keeps controls of the
            // private answer apart from those of the message itself.
            m_answerRows = new ComponentRowsView(
                answer->components(),
                [self](const QString &id) {
                    if (self)
                        self->start(self->m_run->pressAnswer(id));
                },
                [self](const QString &id, const QStringList &values) {
                    if (self)
                        self->start(self->m_run->selectAnswer(id, values));
                },
                m_options.widthLimit, m_answer);
            m_answerRows->setObjectName(QStringLiteral("answer_rows"));
            m_answerColumn->addWidget(m_answerRows);
        }
    }
    // Newly made rows start out not busy, and the call at the top reached only the message's own
    // rows.
    if (m_answerRows)
        m_answerRows->setBusy(run.busy());
}
