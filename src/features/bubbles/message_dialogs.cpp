/*
 * Builds a modal-style question with two buttons and reports the answer through QDialog's accepted
 * and rejected results. Labels come from the translations and the delete button's fill from the
 * current theme, both read once at construction.
 */
#include "features/bubbles/message_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/theme/app_theme.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace bubbles {
namespace {

constexpr QColor kDeleteFillDark{0xF4, 0x43, 0x36};
constexpr QColor kDeleteFillLight{0xB4, 0x23, 0x18};

// Plain text is set explicitly because QLabel would otherwise guess, and could render text that
// looks like markup.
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
    // The dialog deletes itself once closed, whether accepted or rejected. It must therefore be
    // created with new, and a caller should act on its signals or result and not keep the pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(i18n::tr(QStringLiteral("delete")));
    setMinimumWidth(kConfirmDialogMinWidth);
    setMaximumWidth(kConfirmDialogMaxWidth);
    auto *column = new QVBoxLayout(this);
    column->addWidget(wrapped(i18n::tr(QStringLiteral("delete")), 18, 700, this));
    column->addWidget(wrapped(i18n::tr(QStringLiteral("confirm_delete_message")), 14, 400, this));
    auto *buttons = new QHBoxLayout;
    // The stretch comes first and takes the spare width, which pushes both buttons to the right
    // edge.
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

} // namespace bubbles
