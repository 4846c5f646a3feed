/*
 * Asks which of a bot's requested permissions to grant and gives the answer to a waiting
 * coroutine. The constructor turns the request into groups and a starting bit mask and makes a
 * checkbox per entry; from then on setBit() keeps m_allowed in step with the checkboxes, and
 * refreshWarning() follows it. choice() passes that mask through the groups when the dialog is
 * read. showBotPermissionsDialog() makes the dialog, waits for it to finish, reads the choice and
 * deletes it.
 */
#include "features/bots/bot_permissions_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/bots/bot_text.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/theme/style_roles.h"

namespace bots_ui {

namespace {

QLabel *permissionText(const QString &text, int px, ToneLabel::ColorRole color, int weight = QFont::Normal)
{
    QLabel *label = toneLabel(text, px, weight, std::move(color));
    label->setWordWrap(true);
    return label;
}

// The red of a warning: held to its light or dark form.
QColor permissionWarningColor()
{
    return AppColors::pick(QColor(0xF4, 0x43, 0x36), QColor(0xB4, 0x23, 0x18));
}

} // namespace

// The presence of `granted` decides between edit and install, not its value: a grant of 0 is still
// an edit and labels the confirm button "save". The groups depend on the request and the mode, not
// on the grant.
BotPermissionsDialog::BotPermissionsDialog(const QString &botName, qint64 requested, AppMode mode,
                                           std::optional<qint64> granted, QWidget *parent)
    : QDialog(parent), m_groups(bot_rules::askedGroups(requested, mode)),
      m_allowed(bot_rules::initialAllowedBits(requested, granted)), m_edit(granted.has_value())
{
    setObjectName(QStringLiteral("bot_permissions_dialog"));
    const QString title = i18n::trArgs("bot_permissions_title", {{QStringLiteral("name"), botName}});
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    auto *heading = permissionText(title, 18, AppColors::onSurface, QFont::Bold);
    heading->setObjectName(QStringLiteral("bot_permissions_heading"));
    column->addWidget(heading);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(kContentWidth);
    scroll->setMaximumHeight(kContentMaxHeight);
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Without groups there are no switches and m_warning stays null, yet the dialog can still be
    // confirmed, so such a bot can be added too.
    if (m_groups.isEmpty()) {
        auto *none = permissionText(i18n::tr("bot_permissions_none"), 13, AppColors::textSecondaryHigh);
        none->setObjectName(QStringLiteral("bot_permissions_none"));
        none->setContentsMargins(0, 0, 0, 4);
        rows->addWidget(none);
    } else {
        auto *intro = permissionText(i18n::tr("bot_permissions_intro"), 13, AppColors::textSecondaryHigh);
        intro->setContentsMargins(0, 0, 0, 4);
        rows->addWidget(intro);
        auto *sees = permissionText(i18n::tr("bot_permissions_always_sees"), 12, AppColors::textTertiary);
        sees->setContentsMargins(0, 0, 0, 4);
        rows->addWidget(sees);
        for (const bot_rules::AskedGroup &group : std::as_const(m_groups)) {
            auto *header = permissionText(group.name.toUpper(), 12, AppColors::onSurface54, QFont::Bold);
            QFont f = header->font();
            f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
            header->setFont(f);
            header->setContentsMargins(0, 12, 0, 4);
            rows->addWidget(header);
            for (const permissions::PermissionInfo &info : group.entries) {
                auto *row = new QWidget(body);
                auto *line = new QHBoxLayout(row);
                line->setContentsMargins(0, 4, 0, 4);
                auto *texts = new QVBoxLayout;
                texts->setSpacing(0);
                texts->addWidget(permissionText(info.label, 14, AppColors::onSurface));
                texts->addWidget(permissionText(info.description, 12, AppColors::textSecondary));
                line->addLayout(texts, 1);
                auto *toggle = new QCheckBox(row);
                setSwitchLook(toggle);
                toggle->setObjectName(QStringLiteral("bot_perm_%1").arg(info.bit));
                toggle->setAccessibleName(info.label);
                // info.bit is a mask, not a position. With m_allowed 10 (binary 1010), the switch
                // for 8 starts on and the one for 4 starts off.
                toggle->setChecked((m_allowed & info.bit) != 0);
                const qint64 bit = info.bit;
                // Connected after setChecked(), so the starting state does not run through
                // setBit(). The lambda holds a copy of the mask, not the loop's reference.
                connect(toggle, &QCheckBox::toggled, this, [this, bit](bool on) { setBit(bit, on); });
                line->addWidget(toggle, 0, Qt::AlignVCenter);
                rows->addWidget(row);
            }
        }
        m_warning = permissionText(i18n::tr("bot_permissions_empty_warning"), 12, permissionWarningColor);
        m_warning->setObjectName(QStringLiteral("bot_permissions_empty_warning"));
        m_warning->setContentsMargins(0, 12, 0, 0);
        rows->addWidget(m_warning);
    }
    rows->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(i18n::tr("cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("bot_permissions_cancel"));
    setButtonVariant(cancel, ButtonVariant::text);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton *confirm = buttons->addButton(i18n::tr(m_edit ? "save" : "add_bot"), QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("bot_permissions_confirm"));
    setButtonVariant(confirm, ButtonVariant::filled);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(buttons);
    // Sets the warning's first state, since no switch has called setBit() yet.
    refreshWarning();
}

// Can be asked at any time, not just after confirming. The groups go along because m_allowed may
// hold bits of an earlier grant that have no switch here.
BotPermissionsChoice BotPermissionsDialog::choice() const
{
    return BotPermissionsChoice{bot_rules::confirmedBits(m_allowed, m_groups)};
}

void BotPermissionsDialog::setBit(qint64 bit, bool on)
{
    // Changes this one bit and leaves the others: from 5, turning 4 off gives 5 & ~4 = 1, and
    // turning 2 on then gives 3.
    m_allowed = on ? (m_allowed | bit) : (m_allowed & ~bit);
    refreshWarning();
}

// With 16 kept from before and switches covering 3, 16 & 3 is 0 and the warning shows; turning on
// the switch for 1 makes it 17 & 3 = 1 and hides it.
void BotPermissionsDialog::refreshWarning()
{
    // Only the shown switches count: a bit kept from before without a switch does not hide it.
    if (m_warning)
        m_warning->setVisible((m_allowed & bot_rules::shownBits(m_groups)) == 0);
}

QCoro::Task<std::optional<BotPermissionsChoice>> showBotPermissionsDialog(QWidget *context, QString botName,
                                                                          qint64 requested, AppMode mode,
                                                                          std::optional<qint64> granted)
{
    // The dialog is a child of `context` and can be destroyed with it during the wait. The weak
    // pointer then turns null, and the caller gets the same answer as for a cancel.
    QPointer<BotPermissionsDialog> dialog(new BotPermissionsDialog(botName, requested, mode, granted, context));
    auto showing = dialogs::openAndWait(dialog);
    const int result = co_await std::move(showing);
    if (!dialog)
        co_return std::nullopt;
    const BotPermissionsChoice choice = dialog->choice();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    // There are two kinds of none: an empty result means the dialog was not confirmed, while a
    // choice with empty `bits` means it was confirmed with nothing to select.
    co_return choice;
}

} // namespace bots_ui
