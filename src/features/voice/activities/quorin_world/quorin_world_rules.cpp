/*
 * Builds a window-modal dialog with a title, a scrolling text and an OK button, then opens it
 * without waiting. Nothing is reported back, so the dialog owns itself: it is deleted when it
 * closes, or earlier with the window it belongs to.
 */
#include "features/voice/activities/quorin_world/quorin_world_rules.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/l10n/translations.h"

namespace quorin_world_view {

void showRules(QWidget *anchor)
{
    if (!anchor)
        return;
    auto *dialog = new QDialog(anchor->window());
    dialog->setObjectName(QStringLiteral("quorin_world_rules"));
    // No caller keeps a pointer, so closing has to free the dialog; without this, closed dialogs
    // would pile up under the window.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(i18n::tr(QStringLiteral("quorin_world_view")));
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(i18n::tr(QStringLiteral("quorin_world_view")), dialog);
    QFont big = title->font();
    big.setPixelSize(18);
    big.setBold(true);
    title->setFont(big);
    column->addWidget(title);
    auto *scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget below hands it to the scroll area.
    auto *text = new QLabel(i18n::tr(QStringLiteral("quorin_world_rules")));
    text->setWordWrap(true);
    QFont body = text->font();
    body.setPointSizeF(14);
    body.setWeight(QFont::Medium);
    text->setFont(body);
    // The text is capped 20 pixels narrower than its scroll area, and that 20 narrower than the
    // dialog's initial 460, which leaves room beside the text for the vertical scroll bar.
    text->setMaximumWidth(420);
    scroll->setWidget(text);
    scroll->setMaximumWidth(440);
    column->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(i18n::tr(QStringLiteral("ok")), dialog);
    ok->setObjectName(QStringLiteral("ok"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    dialog->resize(460, 480);
    dialog->open();
}

} // namespace quorin_world_view
