/*
 * Builds the feedback form and sends its message through a replaceable sender function. The chips,
 * the text and submit() change the state (m_category, the editor, m_sending), and refresh() then
 * derives every control's look from it, so a change of state must be followed by a refresh().
 * submit() awaits the sender and either accepts the dialog with a toast or keeps it open with an
 * error line that the next edit clears.
 */
#include "features/rewards/feedback_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/reward_service.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/navigation/session_host.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/style_roles.h"

namespace {

constexpr int kFeedbackInset = 20;

FeedbackRoute feedbackRouteFor(AppContext &app)
{
    // The route holds a pointer to the app's reward service, not a copy, so the app context has to
    // outlive the send.
    return {.core = app.session().api().coreApi, .offgrid = app.offgridMode(), .rewards = &app.rewards()};
}

// Plain text keeps angle brackets in a translation from being read as markup. The label has no
// parent until a layout of the dialog takes it in.
QLabel *plainLabel(const QString &objectName)
{
    auto *label = new QLabel;
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// m_chips is filled in this order, and chip() and refresh() pair the two lists by index.
QStringList feedbackCategories()
{
    return {QStringLiteral("general"), QStringLiteral("bug"), QStringLiteral("idea"), QStringLiteral("other")};
}

FeedbackDialog::FeedbackDialog(Sender send, const QString &initialText, QWidget *parent)
    : QDialog(parent), m_sender(std::move(send)), m_editor(new QPlainTextEdit),
      m_counter(plainLabel(QStringLiteral("feedback_counter"))), m_note(plainLabel(QStringLiteral("feedback_note"))),
      m_error(plainLabel(QStringLiteral("feedback_error"))),
      m_cancel(new QPushButton(i18n::tr(QStringLiteral("cancel")))),
      m_send(new QPushButton(i18n::tr(QStringLiteral("feedback_send"))))
{
    setObjectName(QStringLiteral("feedback_dialog"));
    setWindowTitle(i18n::tr(QStringLiteral("feedback_title")));
    // 460 px of content and the inset on both sides: 460 + 2 * 20 = 500.
    setFixedWidth(460 + 2 * kFeedbackInset);
    // The session is looked up when a message is sent, not when the dialog is built. Without a
    // host or a session the answer is a failure and nothing is sent.
    if (!m_sender)
        m_sender = [this](QString category, QString message) -> QCoro::Task<FeedbackResult> {
            // The account of the session root the dialog is open under.
            const SessionHost *host = SessionHost::of(this);
            SessionContext *session = host ? host->session() : nullptr;
            if (!session)
                return failedFeedback();
            return FeedbackService::send(feedbackRouteFor(session->app()), std::move(category), std::move(message));
        };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kFeedbackInset, kFeedbackInset, kFeedbackInset, 16);
    column->setSpacing(12);
    column->addWidget(new KitText(i18n::tr(QStringLiteral("feedback_title")), TextStyleSpec{18, 700},
                                  [] { return AppColors::onSurface(); }));

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const QString &category : feedbackCategories()) {
        auto *chip = new QPushButton(i18n::tr(QStringLiteral("feedback_category_") + category));
        chip->setObjectName(QStringLiteral("feedback_category_") + category);
        chip->setCheckable(true);
        chip->setChecked(category == m_category);
        setButtonVariant(chip, ButtonVariant::chip);
        // A click toggles a checkable button by itself, so clicking the chosen chip again would
        // leave none checked. refresh() sets every chip from m_category and undoes that.
        // setChecked() does not emit clicked, so this does not loop.
        connect(chip, &QPushButton::clicked, this, [this, category] {
            m_category = category;
            refresh();
        });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    m_editor->setObjectName(QStringLiteral("feedback_text"));
    m_editor->setPlaceholderText(i18n::tr(QStringLiteral("feedback_hint")));
    // The field may grow from four to eight lines: with a line spacing of 16 that is 76 to 140 px.
    const int line = m_editor->fontMetrics().lineSpacing();
    m_editor->setMinimumHeight(4 * line + 12);
    m_editor->setMaximumHeight(8 * line + 12);
    // textChanged is connected further down, so the refresh() at the end of the constructor is
    // what counts this text.
    m_editor->setPlainText(initialText.trimmed());
    column->addWidget(m_editor);

    auto *under = new QHBoxLayout;
    m_note->setText(i18n::tr(QStringLiteral("feedback_too_short")));
    m_note->setMaximumHeight(3 * m_note->fontMetrics().lineSpacing());
    under->addWidget(m_note, 1);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    under->addWidget(m_counter);
    column->addLayout(under);

    m_error->hide();
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, AppColors::danger());
    m_error->setPalette(errorPalette);
    column->addWidget(m_error);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("feedback_cancel"));
    setButtonVariant(m_cancel, ButtonVariant::text);
    setButtonVariant(m_send, ButtonVariant::filled);
    m_send->setObjectName(QStringLiteral("feedback_send"));
    actions->addWidget(m_cancel);
    actions->addWidget(m_send);
    column->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_send, &QPushButton::clicked, this, [this] { async::detach(this, submit(), "sending feedback"); });
    connect(m_editor, &QPlainTextEdit::textChanged, this, &FeedbackDialog::onTextChanged);
    m_editor->setFocus();
    refresh();
}

QPushButton *FeedbackDialog::chip(const QString &category) const
{
    const qsizetype index = feedbackCategories().indexOf(category);
    // An unknown category has index -1 and gives nullptr.
    return index >= 0 ? m_chips.value(index) : nullptr;
}

// Used for the minimum only; the counter and the upper limit go by the untrimmed text. Two letters
// with two spaces on each side have length 2 but count as 6.
qsizetype FeedbackDialog::length() const
{
    return m_editor->toPlainText().trimmed().size();
}

void FeedbackDialog::onTextChanged()
{
    // setPlainText() below emits textChanged again. The nested call ends here, and the outer one
    // goes on to refresh once with the shortened text.
    if (m_clamping)
        return;
    const QString text = m_editor->toPlainText();
    if (text.size() > kMaxLength) {
        // Pasting past the limit keeps its first kMaxLength characters.
        m_clamping = true;
        m_editor->setPlainText(text.left(kMaxLength));
        m_editor->moveCursor(QTextCursor::End);
        m_clamping = false;
    }
    // An edit after a failed send takes the old error away.
    m_error->hide();
    refresh();
}

void FeedbackDialog::refresh()
{
    // Both the note and the send button follow this one test, so the note is visible exactly while
    // the message is too short.
    const bool longEnough = length() >= FeedbackService::kMinMessageLength;
    m_note->setVisible(!longEnough);
    m_counter->setText(QStringLiteral("%1/%2").arg(m_editor->toPlainText().size()).arg(kMaxLength));
    m_send->setEnabled(!m_sending && longEnough);
    m_cancel->setEnabled(!m_sending);
    m_editor->setReadOnly(m_sending);
    m_editor->setEnabled(!m_sending);
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        // This index pairing needs one chip per category, added in the same order.
        m_chips[i]->setChecked(feedbackCategories().at(i) == m_category);
        m_chips[i]->setEnabled(!m_sending);
    }
}

QCoro::Task<> FeedbackDialog::submit()
{
    // Repeats the button's conditions because submit() is public and can be called without it.
    if (m_sending || length() < FeedbackService::kMinMessageLength)
        co_return;
    // Set before the await, so a second call during the wait stops at the check above.
    m_sending = true;
    refresh();
    async::OwnerGuard guard(this);
    // Category and text are read here, before any wait. The text goes out untrimmed.
    auto sending = m_sender(m_category, m_editor->toPlainText());
    const FeedbackResult result = co_await std::move(sending);
    // The dialog may have been deleted or dismissed during the wait. Either way the result is
    // dropped, so a rejected dialog is not accepted afterwards.
    if (!guard || !isVisible())
        co_return;
    m_sending = false;
    if (result == FeedbackResult::sent) {
        // The toast goes to the parent where there is one, since accept() takes this dialog off
        // the screen.
        if (ToastMessenger *toasts = ToastMessenger::of(parentWidget() ? parentWidget() : this))
            toasts->show({i18n::tr(QStringLiteral("feedback_thanks"))});
        accept();
        co_return;
    }
    // tooShort is the sender's own verdict; any other result that is not sent gets the general
    // failure text.
    const QString key =
        result == FeedbackResult::tooShort ? QStringLiteral("feedback_too_short") : QStringLiteral("feedback_failed");
    if (ToastMessenger *toasts = ToastMessenger::of(parentWidget() ? parentWidget() : this))
        toasts->show({i18n::tr(key)});
    m_error->setText(i18n::tr(key));
    m_error->show();
    // Switches the controls back on now that m_sending is false. It leaves m_error alone, so the
    // message stays visible.
    refresh();
}

void FeedbackDialog::paintEvent(QPaintEvent *)
{
    // The theme is built from the current palette at each paint, so new colours appear with the
    // next repaint.
    const AppTheme theme = buildAppTheme(AppColors::palette());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    decoration::paintBox(&p, QRectF(rect()), 0, theme.dialog.fill, theme.dialog.border);
}
