/*
 * Opens a question about a text that is over the limit and runs the callback if the user agrees to
 * send it as a file. The function returns as soon as the dialog is open, so the answer arrives
 * later through the finished signal, and the dialog deletes itself when it closes.
 */
#include "features/composer/send_as_file_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/composer/text_pipeline.h"
#include "core/l10n/translations.h"

using namespace composer;

namespace {
constexpr int kPromptWidth = 420; // the question wraps at this width
} // namespace

// `onSend` must hold a callable, as it is invoked without a test.
void offerSendAsFile(QWidget *parent, const QString &kept, std::function<void(const QString &)> onSend)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("send_as_file_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(i18n::tr(QStringLiteral("message_too_long_title")));
    auto *layout = new QVBoxLayout(dialog);
    layout->setSizeConstraint(QLayout::SetFixedSize); // as tall as its wrapped text needs
    // The length comes from codePointCount(), not from QString::size(), which counts UTF-16 units
    // and gives 2 for a single 😀.
    auto *body = new QLabel(i18n::trArgs(QStringLiteral("send_as_file_prompt"),
                                         {{QStringLiteral("count"), QString::number(codePointCount(kept))},
                                          {QStringLiteral("max"), QString::number(kMaxMessageLength)}}));
    body->setWordWrap(true);
    body->setFixedWidth(kPromptWidth);
    layout->addWidget(body);
    auto *buttons = new QDialogButtonBox;
    QPushButton *cancel = buttons->addButton(i18n::tr(QStringLiteral("cancel")), QDialogButtonBox::RejectRole);
    QPushButton *send = buttons->addButton(i18n::tr(QStringLiteral("send_as_file")), QDialogButtonBox::AcceptRole);
    cancel->setObjectName(QStringLiteral("send_as_file_cancel"));
    send->setObjectName(QStringLiteral("send_as_file_send"));
    send->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The lambda owns copies of the text and the callback, so later edits in the composer don't
    // change what is sent. Cancelling also ends here, with a result that is ignored.
    QObject::connect(dialog, &QDialog::finished, dialog, [kept, onSend = std::move(onSend)](int result) {
        if (result == QDialog::Accepted)
            onSend(kept);
    });
    dialog->open();
}
