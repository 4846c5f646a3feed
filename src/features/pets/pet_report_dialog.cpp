/*
 * Builds the screen on which a user reports a pet's message and sends that report. openPetReport
 * picks a bottom sheet or a modal dialog by window width, wraps a PetReportDialog in a toast host
 * and ties its done signal to closing the container. A click on a reason row sets m_reason and
 * enables the send button. send() then starts sendTask, which locks the controls, awaits the
 * service and unlocks them. A refusal ends with settled alone, a receipt with settled and then
 * done, followed by a toast on the opening screen.
 */
#include "features/pets/pet_report_dialog.h"

#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_service.h"
#include "core/pets/pet_states.h"
#include "core/services/messaging/message_actions.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace pets_ui {

namespace {

// The comparison is strict: a window 991 px wide gets the sheet, one of 992 px the dialog.
constexpr int kSheetBelow = 992; // px of window width
constexpr auto kReceiptShown = std::chrono::seconds(8);
constexpr auto kRefusalShown = std::chrono::seconds(4);

// The quote passes message text through here, so the format is fixed to plain text. With QLabel's
// default detection, tags in a message could be rendered as markup instead of shown as typed.
QLabel *reportText(const QString &text, int px, int weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Rethrows the stored exception to learn its type. ApiException statuses 429 and 404 have their
// own texts; a status such as 500, or another exception type, falls through to the general key.
// The pointer must hold an exception, which the caller ensures by checking failed() first.
QString refusalKey(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        if (e.status == 429)
            return QStringLiteral("pet_report_too_fast");
        if (e.status == 404)
            return QStringLiteral("pet_report_gone");
    } catch (...) {
    }
    return QStringLiteral("report_failed");
}

} // namespace

PetReportDialog::PetReportDialog(SessionContext &session, QString serverId, ChatMessage message, bool asSheet,
                                 QWidget *messenger, QWidget *parent)
    : QWidget(parent), m_session(&session), m_serverId(std::move(serverId)), m_message(std::move(message)),
      m_messenger(messenger)
{
    setObjectName(QStringLiteral("pet-report-dialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, asSheet ? 8 : 24, 24, 20);
    column->setSpacing(12);
    const QString name =
        m_message.isPetMessage() ? m_message.authorDisplayName() : i18n::tr(QStringLiteral("pet_unnamed"));
    QLabel *title =
        reportText(i18n::trArgs(QStringLiteral("pet_report_title"), {{QStringLiteral("name"), name}}), 22, 600, this);
    title->setObjectName(QStringLiteral("pet-report-title"));
    column->addWidget(title);
    // A message with a visit id came from a visiting pet, so the badge under the name says so.
    const bool visitor = m_message.petVisitId().has_value();
    QLabel *quote =
        reportText(name + QStringLiteral(" · ") +
                       i18n::tr(visitor ? QStringLiteral("pet_visiting_badge") : QStringLiteral("pet_badge")) +
                       QStringLiteral("\n") + m_message.content(),
                   14, 500, this);
    quote->setObjectName(QStringLiteral("pet-report-quote"));
    column->addWidget(quote);
    m_rows = new QButtonGroup(this);
    m_rows->setExclusive(true);
    for (const PetReportReason r : petReportReasons()) {
        auto *row = new QPushButton(petReportReasonLabel(r), this);
        row->setObjectName(QStringLiteral("pet-report-") + petReportWire(r));
        row->setCheckable(true);
        setButtonVariant(row, ButtonVariant::outlined);
        // The reason's enum value doubles as the button id. The click handler casts it back and
        // rowOf looks rows up by it, so the values must stay distinct.
        m_rows->addButton(row, int(r));
        column->addWidget(row);
    }
    // The handler uses m_send, which is created further down; that works because it runs on a
    // later click. It rewrites every row's text from its label, so the check moves to the new row
    // and marks never pile up.
    connect(m_rows, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_sending)
            return;
        m_reason = PetReportReason(id);
        m_send->setEnabled(true);
        // The chosen row carries the check.
        for (const PetReportReason r : petReportReasons())
            rowOf(r)->setText((r == *m_reason ? QStringLiteral("\u2713  ") : QString()) + petReportReasonLabel(r));
    });
    m_send = new QPushButton(i18n::tr(QStringLiteral("pet_report_send")), this);
    m_send->setObjectName(QStringLiteral("pet-report-send"));
    setButtonVariant(m_send, ButtonVariant::filled);
    // Starts disabled because there is no reason yet, and sendTask dereferences m_reason.
    m_send->setEnabled(false);
    connect(m_send, &QPushButton::clicked, this, &PetReportDialog::send);
    column->addWidget(m_send);
    QLabel *footer =
        reportText(i18n::tr(asSheet ? QStringLiteral("pet_report_footer_short") : QStringLiteral("pet_report_footer")),
                   12, 600, this);
    footer->setObjectName(QStringLiteral("pet-report-footer"));
    if (asSheet)
        footer->setAlignment(Qt::AlignHCenter);
    column->addWidget(footer);
}

// Returns nullptr for a reason that has no row.
QPushButton *PetReportDialog::rowOf(PetReportReason reason) const
{
    return qobject_cast<QPushButton *>(m_rows->button(int(reason)));
}

// Public, so it repeats the checks that the button's enabled state gives a click. A call without a
// reason, or while a report is under way, does nothing.
void PetReportDialog::send()
{
    if (!m_reason || m_sending)
        return;
    async::detach(this, sendTask(), "pet report");
}

// Unlocking does not simply enable the send button: it also needs a chosen reason. The rows are
// locked too, so the visible choice stays the one that was sent.
void PetReportDialog::setSending(bool on)
{
    m_sending = on;
    m_send->setEnabled(!on && m_reason.has_value());
    for (QAbstractButton *row : m_rows->buttons())
        row->setEnabled(!on);
}

QCoro::Task<> PetReportDialog::sendTask()
{
    // The screen can be closed while the request runs. The guard is tested after the await, before
    // any member is touched again.
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    setSending(true);
    SessionContext &session = *m_session;
    auto call = caught(session.pets().service().report(session.messageActions(), m_message.id(), m_serverId, *m_reason,
                                                       m_message.channelId(), petReportExcerpt(m_message.content())));
    const Caught<ReportReceipt> receipt = co_await std::move(call);
    if (!guard)
        co_return;
    // Unlocked before the result is examined, so after a refusal the reason is still chosen and
    // the user can send again at once.
    setSending(false);
    if (receipt.failed()) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] report: ") + async::describe(receipt.error);
        if (ToastMessenger *toasts = ToastMessenger::of(this))
            toasts->show(Toast{i18n::tr(refusalKey(receipt.error)), kRefusalShown});
        Q_EMIT settled();
        co_return;
    }
    const ReportReceipt &r = *receipt.value;
    // The hosted flag is tested first, so an unhosted receipt gets its own text whatever its
    // reference. For a hosted one, an empty reference gives the plain confirmation and a non-empty
    // one is put into the text.
    const QString shown =
        !r.hosted ? i18n::trArgs(QStringLiteral("report_not_hosted"), {{QStringLiteral("ref"), r.reference}})
        : r.reference.isEmpty()
            ? i18n::tr(QStringLiteral("report_submitted"))
            : i18n::trArgs(QStringLiteral("report_submitted_ref"), {{QStringLiteral("ref"), r.reference}});
    // Copied to a local because done closes the container, and this object may not outlive that.
    // The lines after the signals use locals only, and the QPointer turns null if the opening
    // screen is gone as well.
    QPointer<QWidget> messenger = m_messenger;
    Q_EMIT settled();
    Q_EMIT done();
    if (messenger)
        if (ToastMessenger *toasts = ToastMessenger::of(messenger))
            toasts->show(Toast{shown, kReceiptShown});
}

// Returns the inner report widget, not its container. Nothing here blocks, so the caller gets it
// while the screen is open and must not rely on it after closing.
PetReportDialog *openPetReport(QWidget *anchor, SessionContext &session, const QString &serverId,
                               const ChatMessage &message)
{
    QWidget *host = overlay::hostFor(anchor);
    QWidget *window = anchor ? anchor->window() : nullptr;
    const bool sheet = window && window->width() < kSheetBelow;
    if (sheet) {
        auto *bottom = new BottomSheet(anchor);
        auto *dialog = new PetReportDialog(session, serverId, message, true, anchor);
        auto *toasts = new DialogToastHost(dialog, true);
        ToastMessenger::install(toasts, &session.app().timers());
        bottom->setContent(toasts);
        bottom->setBounds(BottomSheet::kMinFraction, BottomSheet::kMaxFraction, BottomSheet::kMaxFraction);
        // The sheet is also the connection's context object, so the lambda's raw pointer is never
        // used after the sheet is destroyed.
        QObject::connect(dialog, &PetReportDialog::done, bottom, [bottom] { bottom->dismiss(); });
        bottom->open();
        return dialog;
    }
    auto *frame = new QDialog(host);
    frame->setObjectName(QStringLiteral("pet-report-frame"));
    // Closing deletes the frame, and the report widget inside goes with it.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFixedWidth(window ? std::min(PetReportDialog::kWidth, std::max(280, window->width() - 48))
                                : PetReportDialog::kWidth);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *dialog = new PetReportDialog(session, serverId, message, false, anchor);
    auto *toasts = new DialogToastHost(dialog, true, frame);
    ToastMessenger::install(toasts, &session.app().timers());
    layout->addWidget(toasts);
    QObject::connect(dialog, &PetReportDialog::done, frame, &QDialog::close);
    // Set before show(), since Qt does not apply a modality change to a window that is already
    // visible.
    frame->setModal(true);
    frame->show();
    return dialog;
}

} // namespace pets_ui
