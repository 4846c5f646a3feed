/*
 * Builds the report form, keeps the details within their limit and runs one send at a time as a
 * coroutine. submit() starts submitTask(), which switches the controls off through
 * setSubmitting(), awaits the session's report call and then leaves one of two ways: a receipt is
 * shown on the parent's window and the dialog is accepted, while a failure switches the controls
 * back on and is noted on the dialog itself. m_submitting keeps a second send from starting. The
 * offgrid check sits in showReportDialog(), not in the constructor.
 */
#include "features/reports/report_dialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/reports/report_rules.h"
#include "core/services/messaging/message_actions.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"

namespace reports {

namespace {

constexpr std::chrono::milliseconds kReceiptNote{8000};
constexpr std::chrono::milliseconds kFailureNote{4000};
constexpr char16_t kLockOpen = 0xe898;

QString dangerStyle()
{
    // name() gives #rrggbb, a form the style sheet accepts. darker(140) divides the brightness by
    // 1.4, so a disabled button shows a deeper shade of the same red.
    const QColor fill = AppColors::pick(QColor(0xFFF44336), QColor(0xFFB42318));
    return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                          " padding: 8px 16px; font-weight: 600; } QPushButton:disabled { background: %2; }")
        .arg(fill.name(), fill.darker(140).name());
}

} // namespace

// Members are initialised in the order the class declares them, so m_submit exists when it is
// passed to m_spinner as its parent. Declaring m_spinner ahead of m_submit would pass an unset
// pointer.
ReportDialog::ReportDialog(SessionContext &session, ReportTarget target, QWidget *parent)
    : QDialog(parent), m_session(&session), m_target(std::move(target)), m_reasons(new QButtonGroup(this)),
      m_details(new QPlainTextEdit), m_counter(new QLabel), m_submit(new QPushButton), m_cancel(new QPushButton),
      m_spinner(new CustomLoader(16, QColor(Qt::white), m_submit))
{
    setObjectName(QStringLiteral("report-dialog"));
    // The dialog deletes itself once closed, accepted or rejected, so a pointer kept to it outside
    // goes stale. submitTask() watches for this with a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title = i18n::tr(titleKey(m_target.type));
    setWindowTitle(title);
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("report-title"));
    QFont big = heading->font();
    big.setPixelSize(18);
    big.setBold(true);
    heading->setFont(big);
    column->addWidget(heading);
    // m_notice stays null for other targets, so plaintextNotice() can return nullptr.
    if (m_target.disclosesPlaintext) {
        m_notice = new QWidget(content);
        m_notice->setObjectName(QStringLiteral("report-e2ee-notice"));
        m_notice->setAutoFillBackground(true);
        QPalette pal = m_notice->palette();
        pal.setColor(QPalette::Window, AppColors::warnFill());
        m_notice->setPalette(pal);
        auto *row = new QHBoxLayout(m_notice);
        auto *icon = new QLabel(QString(QChar(kLockOpen)), m_notice);
        icon->setFont(glyph::iconFont(20));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *text = new QLabel(i18n::tr(QStringLiteral("report_e2ee_notice")), m_notice);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        column->addWidget(m_notice);
    }
    column->addWidget(new QLabel(i18n::tr(QStringLiteral("report_reason")), content));
    const QStringList &reasons = reportReasons();
    for (int i = 0; i < reasons.size(); ++i) {
        auto *option = new QRadioButton(i18n::tr(QStringLiteral("reason_") + reasons.at(i)), content);
        option->setObjectName(QStringLiteral("report-reason-") + reasons.at(i));
        // The id is the position in reportReasons(). selectedReason() maps it back by that
        // position.
        m_reasons->addButton(option, i);
        column->addWidget(option);
    }
    // Relies on reportReasons() holding at least one entry, since button(0) is null for an empty
    // group.
    m_reasons->button(0)->setChecked(true);
    m_details->setParent(content);
    m_details->setObjectName(QStringLiteral("report-details"));
    m_details->setPlaceholderText(i18n::tr(QStringLiteral("report_details_hint")));
    m_details->setFixedHeight(kDetailsHeight);
    column->addWidget(m_details);
    m_counter->setParent(content);
    m_counter->setObjectName(QStringLiteral("report-details-counter"));
    m_counter->setAlignment(Qt::AlignRight);
    column->addWidget(m_counter);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setParent(this);
    m_cancel->setObjectName(QStringLiteral("report-cancel"));
    m_cancel->setText(i18n::tr(QStringLiteral("cancel")));
    m_cancel->setFlat(true);
    m_submit->setParent(this);
    m_submit->setObjectName(QStringLiteral("report-submit"));
    m_submit->setText(i18n::tr(QStringLiteral("report_submit")));
    m_submit->setStyleSheet(dangerStyle());
    auto *spin = new QHBoxLayout(m_submit);
    spin->setContentsMargins(0, 0, 0, 0);
    spin->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_spinner->hide();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_submit);
    outer->addLayout(buttons);
    // Content width, the outer margin twice and 12 px more: with a margin of 9 that is 460 + 18 +
    // 12 = 490.
    setFixedWidth(kWidth + 2 * outer->contentsMargins().left() + 12);

    connect(m_details, &QPlainTextEdit::textChanged, this, [this] { keepDetailsShort(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    // Fills the counter before anything has been typed.
    keepDetailsShort();
}

QString ReportDialog::selectedReason() const
{
    const int id = m_reasons->checkedId();
    // checkedId() is -1 when no button is checked, which counts as the first reason. value() gives
    // an empty string for an index outside the list instead of asserting.
    return reportReasons().value(id < 0 ? 0 : id);
}

void ReportDialog::keepDetailsShort()
{
    const QString text = m_details->toPlainText();
    if (text.size() > kMaxDetails) {
        // The field refuses what goes past the limit, wherever it was typed or pasted.
        const int at = std::min(int(m_details->textCursor().position()), kMaxDetails);
        // setPlainText() would emit textChanged and come back into this method, and it also moves
        // the cursor to the start, hence the blocker and the saved position. With a limit of 500,
        // a character typed at position 10 of a full field leaves the cursor at 11 and drops the
        // last character.
        QSignalBlocker quiet(m_details);
        m_details->setPlainText(text.left(kMaxDetails));
        QTextCursor cursor = m_details->textCursor();
        cursor.setPosition(at);
        m_details->setTextCursor(cursor);
    }
    m_counter->setText(QString::number(m_details->toPlainText().size()) + QLatin1Char('/') +
                       QString::number(kMaxDetails));
}

// The one place that changes m_submitting, so the flag and the controls move together. Escape can
// still dismiss the dialog during a send.
void ReportDialog::setSubmitting(bool on)
{
    m_submitting = on;
    for (QAbstractButton *b : m_reasons->buttons())
        b->setEnabled(!on);
    m_details->setEnabled(!on);
    m_cancel->setEnabled(!on);
    m_submit->setEnabled(!on);
    m_submit->setText(on ? QString() : i18n::tr(QStringLiteral("report_submit")));
    m_spinner->setVisible(on);
}

void ReportDialog::submit()
{
    // m_session is a QPointer and becomes null when the session is destroyed first.
    if (m_submitting || !m_session)
        return;
    // A QCoro task starts running at the call, so m_submitting is already true by the time
    // submit() returns.
    async::detach(this, submitTask(), "sending a report");
}

void ReportDialog::note(QWidget *host, const QString &text, int ms)
{
    // The host may be null, as parentWidget() is for a dialog without a parent.
    if (!host)
        return;
    if (ToastMessenger *toasts = ToastMessenger::install(host->window()))
        toasts->show(Toast{text, std::chrono::milliseconds(ms)});
}

QCoro::Task<> ReportDialog::submitTask()
{
    const QPointer<ReportDialog> self(this);
    setSubmitting(true);
    std::optional<ReportReceipt> receipt;
    // 0 stands for a failure that brought no status from the service.
    qint64 refusedStatus = 0;
    try {
        // The reason and the text are read before the coroutine first suspends, so the report
        // holds what the form showed at that moment.
        auto sending = m_session->messageActions().report(m_target.type, m_target.id, selectedReason(),
                                                          m_details->toPlainText(), m_target.context);
        receipt = co_await std::move(sending);
    } catch (const ApiException &e) {
        refusedStatus = e.status;
    } catch (const std::exception &) {
        refusedStatus = 0;
    }
    // The dialog may have been closed and deleted during the wait. No member may be touched before
    // this check, and the outcome is then dropped without a toast or a signal.
    if (!self)
        co_return;
    if (receipt) {
        const QString shown = receiptText(*receipt).shown();
        // The notice stays on the window beneath after the dialog has gone.
        note(parentWidget(), shown, int(kReceiptNote.count()));
        // Listeners hear sent before the dialog's own accepted and finished signals.
        Q_EMIT sent(shown);
        accept();
        co_return;
    }
    setSubmitting(false);
    const QString key = failureKey(refusedStatus);
    note(this, i18n::tr(key), int(kFailureNote.count()));
    Q_EMIT refused(key);
}

ReportDialog *showReportDialog(QWidget *context, SessionContext &session, ReportTarget target)
{
    // Callers must expect nullptr here, as no dialog has been made.
    if (session.app().offgridMode())
        return nullptr;
    auto *dialog = new ReportDialog(session, std::move(target), overlay::hostFor(context));
    dialog->setModal(true);
    // show() returns at once, unlike exec(), so the outcome reaches the caller through the
    // signals.
    dialog->show();
    return dialog;
}

} // namespace reports
