/*
 * Builds the picker's column once in the constructor and turns a tap on a grid card into a
 * coroutine that runs the caller's handler and then accepts the dialog. The hats on offer come
 * from the member's roles; without any, a message takes the place of the grid. The selection and
 * the busy flag are set before the handler starts, so the grid marks the new choice while the
 * handler is still running. showPicker() creates the dialog, opens it and lets it delete itself on
 * close.
 */
#include "features/home/wear_hat_dialog.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/theme/app_theme.h"
#include "core/base/async.h"
#include "core/home/panel_rules.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "features/cosmetics/hat_select_grid.h"

namespace {
constexpr int kWearHatDialogInset = 20; // px around the dialog's content
constexpr int kWearHatCell = 92;        // px, the widest hat card
} // namespace

// ---- WearHatDialog

WearHatDialog::WearHatDialog(const Member &member, OnPick onPick, QWidget *parent)
    : QDialog(parent), m_onPick(std::move(onPick)), m_selected(member.wornHat())
{
    setObjectName(QStringLiteral("wear_hat_dialog"));
    setWindowTitle(i18n::tr(QStringLiteral("wear_hat_title")));
    setMaximumWidth(kMaxWidth);
    // Equal to the maximum, so the width is fixed: 360 px less two insets of 20 px leaves 320 px
    // for the content.
    setMinimumWidth(kMaxWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kWearHatDialogInset, kWearHatDialogInset, kWearHatDialogInset, kWearHatDialogInset);
    column->setSpacing(8);
    auto *title = new KitText(i18n::tr(QStringLiteral("wear_hat_title")), TextStyleSpec{18, 800},
                              [] { return AppColors::onSurface(); });
    title->setObjectName(QStringLiteral("wear_hat_title"));
    column->addWidget(title);
    column->addWidget(new KitText(i18n::tr(QStringLiteral("wear_hat_desc")), TextStyleSpec{13, 400},
                                  [] { return AppColors::textSecondary(); }));
    const QStringList granted = home::availableHats(member.roles());
    if (granted.isEmpty()) {
        auto *none = new KitText(i18n::tr(QStringLiteral("wear_hat_none")), TextStyleSpec{13, 500},
                                 [] { return AppColors::onSurface(); });
        none->setObjectName(QStringLiteral("wear_hat_none"));
        column->addWidget(none);
        // Leaves m_grid null and m_shown empty, which card() and pick() allow for.
        return;
    }
    cosmetics::HatSelectGrid::Options options;
    options.noHatCard = true;
    options.maxCellWidth = kWearHatCell;
    m_grid = new cosmetics::HatSelectGrid(
        granted, m_selected,
        [this](std::optional<QString> hatId) { async::detach(this, pick(std::move(hatId)), "wear hat pick"); },
        options);
    m_shown = m_grid->hats();
    column->addWidget(m_grid);
}

cosmetics::HatSelectCard *WearHatDialog::card(const std::optional<QString> &hatId) const
{
    return m_grid ? m_grid->card(hatId) : nullptr;
}

QCoro::Task<> WearHatDialog::pick(std::optional<QString> hatId)
{
    if (m_busy)
        co_return;
    m_selected = hatId;
    // Not cleared again: the dialog takes one pick and then closes.
    m_busy = true;
    if (m_grid)
        m_grid->setSelected(m_selected);
    // The dialog can be destroyed while the handler runs, so accept() goes through a pointer that
    // turns null in that case.
    QPointer<WearHatDialog> self(this);
    if (m_onPick) {
        // The handler keeps the old hat on a failed save; the dialog closes either way.
        try {
            auto saving = m_onPick(std::move(hatId));
            co_await std::move(saving);
        } catch (...) {
        }
    }
    if (self)
        self->accept();
}

void WearHatDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::cardBackground());
}

QCoro::Task<> WearHatDialog::showPicker(QWidget *host, Member member, OnPick onPick)
{
    auto *dialog = new WearHatDialog(member, std::move(onPick), overlay::hostFor(host));
    // The dialog deletes itself on close, so it must not be touched after the wait below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await dialogs::openAndWait(dialog);
}
