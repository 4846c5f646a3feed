/*
 * Builds the form in the constructor and runs each attempt in submit(), a coroutine that both the
 * Save button and Enter start. An attempt validates the field, locks the buttons, awaits the
 * m_submit callback, then either accepts the dialog or puts the translated refusal under the
 * field. showSaving() keeps m_saving and the buttons in step, and submit() returns at once while
 * that flag is set.
 */
#include "features/settings/username_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "core/shell/username_rule.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/forms/form_field.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"

UsernameDialog::UsernameDialog(const QString &current, Submit submit, QWidget *parent)
    : QDialog(parent), m_submit(std::move(submit)), m_field(new FormField(QStringLiteral("username_new"))),
      m_save(new QPushButton(i18n::tr(QStringLiteral("save")))),
      m_cancel(new QPushButton(i18n::tr(QStringLiteral("cancel"))))
{
    setObjectName(QStringLiteral("settings_username_dialog"));
    setModal(true);
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(new KitText(i18n::tr(QStringLiteral("change_username")), TextStyleSpec{20, 800},
                                  [] { return AppColors::onSurface(); }));
    column->addWidget(new KitText(i18n::tr(QStringLiteral("change_username_desc")), TextStyleSpec{13, 500},
                                  [] { return AppColors::textSecondary(); }));
    m_field->setText(current);
    m_field->input()->setMaxLength(kMaxLength);
    // Trims before checking, just as submit() trims before sending, so " anna " is judged and sent
    // as "anna". The length limit above counts the text as typed, spaces included.
    m_field->setValidator([](const QString &text) { return usernameFieldError(text.trimmed()); });
    column->addWidget(m_field);
    column->addWidget(new KitText(i18n::tr(QStringLiteral("change_username_tag_warning")), TextStyleSpec{12, 500},
                                  [] { return AppColors::textSecondary(); }));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_save->setObjectName(QStringLiteral("save"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { async::detach(this, this->submit(), "username change"); });
    connect(m_field->input(), &QLineEdit::returnPressed, this,
            [this] { async::detach(this, this->submit(), "username change"); });
    m_field->input()->setFocus();
}

QCoro::Task<> UsernameDialog::submit()
{
    // Disabling Save does not stop Enter in the field, hence the flag. It is tested first, so the
    // field is not validated again during a request.
    if (m_saving || !m_field->validate())
        co_return;
    async::OwnerGuard guard(this);
    m_field->setErrorText(std::nullopt);
    showSaving(true);
    auto sending = m_submit(m_field->text().trimmed());
    const std::optional<QString> refused = co_await std::move(sending);
    // The dialog may have been destroyed during the await; no member may be touched then.
    if (!guard)
        co_return;
    // Unlocks before the outcome is shown, so a refused name can be edited and sent again.
    showSaving(false);
    if (!refused) {
        accept();
        co_return;
    }
    m_field->setErrorText(i18n::tr(*refused));
}

void UsernameDialog::showSaving(bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
}

void UsernameDialog::paintEvent(QPaintEvent *)
{
    // Built anew at each paint, so a changed palette shows with the next repaint.
    const AppTheme theme = buildAppTheme(AppColors::palette());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    decoration::paintBox(&p, QRectF(rect()), 16, theme.dialog.fill, theme.dialog.border);
}
