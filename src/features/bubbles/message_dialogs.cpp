#include "features/bubbles/message_dialogs.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "kit/theme/app_theme.h"
#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace bubbles {
namespace {

constexpr QColor kDeleteFillDark{0xF4, 0x43, 0x36};
constexpr QColor kDeleteFillLight{0xB4, 0x23, 0x18};
constexpr int kReportDialogWidth = 400;  // px
constexpr int kDetailsHeight = 80;       // px
constexpr qsizetype kMaxDetails = 1000;  // characters sent as details
constexpr qint64 kAlreadyReported = 409; // HTTP status

QLabel *wrapped(const QString &text, int px, int weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(TextStyleSpec{qreal(px), weight}.font());
    return label;
}

} // namespace

DeleteConfirmDialog::DeleteConfirmDialog(QWidget *parent)
    : QDialog(parent), m_delete(new QPushButton(i18n::tr(QStringLiteral("delete")), this)),
      m_cancel(new QPushButton(i18n::tr(QStringLiteral("cancel")), this))
{
    setObjectName(QStringLiteral("delete-confirm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(i18n::tr(QStringLiteral("delete")));
    setMinimumWidth(kConfirmDialogMinWidth);
    setMaximumWidth(kConfirmDialogMaxWidth);
    auto *column = new QVBoxLayout(this);
    column->addWidget(wrapped(i18n::tr(QStringLiteral("delete")), 18, 700, this));
    column->addWidget(wrapped(i18n::tr(QStringLiteral("confirm_delete_message")), 14, 400, this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("delete-confirm-cancel"));
    m_cancel->setFlat(true);
    m_delete->setObjectName(QStringLiteral("delete-confirm-delete"));
    m_delete->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:4px;"
                                           "padding:6px 14px;}")
                                .arg(AppColors::pick(kDeleteFillDark, kDeleteFillLight).name()));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &QDialog::accept);
}

QString reportOutcomeKey(const std::optional<ReportReceipt> &receipt, qint64 refusedStatus)
{
    if (!receipt)
        return refusedStatus == kAlreadyReported ? QStringLiteral("report_already_submitted")
                                                 : QStringLiteral("report_failed");
    if (!receipt->hosted)
        return QStringLiteral("report_not_hosted");
    return receipt->reference.isEmpty() ? QStringLiteral("report_submitted") : QStringLiteral("report_submitted_ref");
}

const QStringList &reportReasons()
{
    static const QStringList list{QStringLiteral("spam"), QStringLiteral("harassment"), QStringLiteral("inappropriate"),
                                  QStringLiteral("other")};
    return list;
}

ReportDialog::ReportDialog(Send send, QWidget *parent)
    : QDialog(parent), m_send(std::move(send)), m_reasons(new QButtonGroup(this)), m_details(new QPlainTextEdit(this)),
      m_outcome(new QLabel(this)), m_submit(new QPushButton(i18n::tr(QStringLiteral("report")), this)),
      m_close(new QPushButton(i18n::tr(QStringLiteral("cancel")), this))
{
    setObjectName(QStringLiteral("report-dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(i18n::tr(QStringLiteral("report_message")));
    setFixedWidth(kReportDialogWidth);
    auto *column = new QVBoxLayout(this);
    column->addWidget(wrapped(i18n::tr(QStringLiteral("report_message")), 18, 700, this));
    for (int i = 0; i < reportReasons().size(); ++i) {
        auto *option = new QRadioButton(i18n::tr(QStringLiteral("report_reason_") + reportReasons().at(i)), this);
        option->setObjectName(QStringLiteral("report-reason-") + reportReasons().at(i));
        m_reasons->addButton(option, i);
        column->addWidget(option);
    }
    m_details->setObjectName(QStringLiteral("report-details"));
    m_details->setPlaceholderText(i18n::tr(QStringLiteral("report_details_hint")));
    m_details->setFixedHeight(kDetailsHeight);
    column->addWidget(m_details);
    m_outcome->setObjectName(QStringLiteral("report-outcome"));
    m_outcome->setWordWrap(true);
    m_outcome->hide();
    column->addWidget(m_outcome);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close->setObjectName(QStringLiteral("report-close"));
    m_close->setFlat(true);
    m_submit->setObjectName(QStringLiteral("report-submit"));
    m_submit->setEnabled(false);
    buttons->addWidget(m_close);
    buttons->addWidget(m_submit);
    column->addLayout(buttons);
    connect(m_reasons, &QButtonGroup::idClicked, this, [this] { m_submit->setEnabled(!m_sending); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this,
            [this] { async::detach(this, submit(), "sending a message report"); });
}

QCoro::Task<> ReportDialog::submit()
{
    const int reason = m_reasons->checkedId();
    if (m_sending || reason < 0 || !m_send)
        co_return;
    m_sending = true;
    m_submit->setEnabled(false);
    const QString typed = m_details->toPlainText().trimmed().left(kMaxDetails);
    const std::optional<QString> details = typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
    async::OwnerGuard guard(this);
    std::optional<ReportReceipt> receipt;
    qint64 refused = 0;
    try {
        auto call = m_send(reportReasons().at(reason), details);
        receipt = co_await std::move(call);
    } catch (const ApiException &e) {
        refused = e.status;
    } catch (const std::exception &) {
    }
    if (!guard)
        co_return;
    m_sending = false;
    const QString key = reportOutcomeKey(receipt, refused);
    QString text = i18n::tr(key);
    if (receipt && !receipt->reference.isEmpty())
        text = i18n::trArgs(key, {{QStringLiteral("reference"), receipt->reference}});
    m_outcome->setText(text);
    m_outcome->show();
    if (receipt) {
        // Sent: nothing is left to choose.
        m_submit->hide();
        for (QAbstractButton *b : m_reasons->buttons())
            b->setEnabled(false);
        m_details->setReadOnly(true);
        m_close->setText(i18n::tr(QStringLiteral("close")));
    } else {
        m_submit->setEnabled(true);
    }
    Q_EMIT finished(key);
}

} // namespace bubbles
