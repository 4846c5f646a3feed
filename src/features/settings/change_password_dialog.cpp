/*
 * Builds a modal form with three hidden-text fields and hands the current and new passwords to the
 * Send function it was given. Save and Enter in the last field both lead to submit, which checks
 * the new password locally, waits for the answer, then closes the dialog or shows the failure.
 * showState derives what is visible from the error text and the saving flag, so it is called after
 * either changes.
 */
#include "features/settings/change_password_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "core/settings/account_actions.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/forms/form_field.h"
#include "kit/controls/tips/loaders.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"

ChangePasswordDialog::ChangePasswordDialog(Send send, QWidget *parent)
    : QDialog(parent), m_send(std::move(send)),
      m_error(new KitText({}, TextStyleSpec{13, 600}, [] { return AppColors::danger(); })),
      m_cancel(new QPushButton(i18n::tr(QStringLiteral("cancel")))),
      m_save(new QPushButton(i18n::tr(QStringLiteral("save")))), m_spinner(new CustomLoader(18))
{
    setObjectName(QStringLiteral("settings_change_password_dialog"));
    setModal(true);
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(new KitText(i18n::tr(QStringLiteral("change_password")), TextStyleSpec{20, 800},
                                  [] { return AppColors::onSurface(); }));
    // The label's translation key doubles as the field's object name. Only the line edit is
    // returned, since submit needs nothing else from the field.
    const auto field = [column](const char *labelKey) {
        auto *f = new FormField(QString::fromLatin1(labelKey));
        f->setObjectName(QString::fromLatin1(labelKey));
        f->input()->setEchoMode(QLineEdit::Password);
        column->addWidget(f);
        return f->input();
    };
    m_current = field("current_password");
    m_new = field("new_password");
    m_confirm = field("confirm_password");
    m_error->setObjectName(QStringLiteral("change_password_error"));
    column->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_save->setObjectName(QStringLiteral("save"));
    // Enter submits from the confirm field only; it never presses Cancel.
    m_cancel->setAutoDefault(false);
    m_save->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    buttons->addWidget(m_spinner);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { async::detach(this, submit(), "password change"); });
    connect(m_confirm, &QLineEdit::returnPressed, this, [this] { async::detach(this, submit(), "password change"); });
    // Hides the empty error line and the spinner before the dialog is first shown.
    showState();
    m_current->setFocus();
}

QCoro::Task<> ChangePasswordDialog::submit()
{
    // Save is hidden while a request runs, but Enter in the confirm field still gets here, so the
    // flag is what prevents a second request.
    if (m_saving)
        co_return;
    // The texts as typed: a password's spaces are part of it.
    const QString next = m_new->text();
    // Compares only the new password and its confirmation; the current one is not judged here and
    // goes out with the request. A refusal is a translation key, and nothing is sent.
    if (const std::optional<QString> refusal = user_settings::passwordChangeRefusal(next, m_confirm->text())) {
        m_error->setText(i18n::tr(*refusal));
        showState();
        co_return;
    }
    async::OwnerGuard guard(this);
    m_saving = true;
    m_error->setText(QString());
    showState();
    auto sending = m_send(m_current->text(), next);
    const std::optional<QString> failed = co_await std::move(sending);
    // The dialog may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!guard)
        co_return;
    m_saving = false;
    if (!failed) {
        accept();
        co_return;
    }
    // Unlike the local refusal, this is shown as it came, without translation. The dialog stays
    // open with the typed texts in place for another try.
    m_error->setText(*failed);
    showState();
}

void ChangePasswordDialog::showState()
{
    m_error->setVisible(!m_error->text().isEmpty());
    m_save->setVisible(!m_saving);
    m_spinner->setVisible(m_saving);
}

// Paints the whole background as a rounded box. The theme is built from the current palette at
// each paint, so a repaint picks up changed colours without anything being stored here.
void ChangePasswordDialog::paintEvent(QPaintEvent *)
{
    const AppTheme theme = buildAppTheme(AppColors::palette());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    decoration::paintBox(&p, QRectF(rect()), 16, theme.dialog.fill, theme.dialog.border);
}
