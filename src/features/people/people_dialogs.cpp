/*
 * Asks a yes/no question in a small dialog, and opens the report of a person. The question is a
 * coroutine: it builds the dialog on the host found for the context, suspends until the dialog has
 * finished, schedules its deletion and hands back a bool. The report goes to the reports feature
 * with a target made from the person's id.
 */
#include "features/people/people_dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/models/person.h"
#include "core/services/messaging/message_actions.h"
#include "core/theme/app_colors.h"
#include "features/reports/report_dialog.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"

namespace people_ui {

namespace {

constexpr int kDialogWidth = 420; // px at most

} // namespace

// `context` serves only to find the host, before the wait, so nothing here touches it once the
// question has been answered.
QCoro::Task<bool> askConfirm(QWidget *context, QString title, QString body, QString confirmLabel, bool danger)
{
    auto *dialog = new QDialog(overlay::hostFor(context));
    dialog->setObjectName(danger ? QStringLiteral("people_confirm_danger") : QStringLiteral("people_confirm"));
    dialog->setMaximumWidth(kDialogWidth);
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto *heading = new QLabel(title, dialog);
    // Plain text shows a title or body as it is, so a name with angle brackets is not taken for
    // markup.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont f = heading->font();
    f.setPixelSize(18);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    auto *text = new QLabel(body, dialog);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")), dialog);
    cancel->setObjectName(QStringLiteral("people_confirm_cancel"));
    auto *yes = new QPushButton(confirmLabel, dialog);
    yes->setObjectName(QStringLiteral("people_confirm_yes"));
    if (danger) {
        const QColor fill = AppColors::pick(QColor(0xFFF44336), QColor(0xFFB42318));
        yes->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; padding: 8px 16px; }")
                               .arg(fill.name()));
    }
    row->addWidget(cancel);
    row->addWidget(yes);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    // The dialog may be destroyed together with its host during the wait; the guarded pointer is
    // null then and the deletion below is skipped.
    QPointer<QDialog> open(dialog);
    auto waiting = dialogs::openAndWait(dialog);
    const int result = co_await std::move(waiting);
    if (open)
        open->deleteLater();
    co_return result == QDialog::Accepted;
}

void openPersonReport(QWidget *context, SessionContext &session, const Person &person)
{
    // showReportDialog() may give no dialog, so the name is set only when there is one.
    if (reports::ReportDialog *dialog = reports::showReportDialog(
            context, session,
            reports::ReportTarget{QStringLiteral("user"), person.id(), Json{{"surface", "people_directory"}}}))
        dialog->setObjectName(QStringLiteral("people_report_dialog"));
}

} // namespace people_ui
