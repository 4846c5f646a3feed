/*
 * Builds the screen for a visiting pet's tricks and opens it over a window. openPetGuestTricks()
 * gives openPetDialog() a factory; the flag that factory receives picks the sheet's or the
 * dialog's measures in the constructor. The constructor stacks a header above a tricks panel, both
 * fed from the stored visit, and adds a close button for the dialog alone.
 */
#include "features/pets/pet_guest_tricks.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_cells.h"
#include "core/pets/pet_name.h"
#include "features/pets/pet_screen_parts.h"
#include "features/pets/pet_tricks_panel.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/pets/pet_avatar.h"
#include "kit/pets/pet_list_parts.h"
#include "kit/pets/pet_sprite.h"

namespace pets_ui {

namespace {

constexpr int kSheetSprite = 44;
constexpr int kDialogSprite = 40;
constexpr int kTitlePx = 20;
constexpr int kCloseRoom = 40; // px the dialog's header leaves for the close button

} // namespace

PetGuestTricks::PetGuestTricks(SessionContext &session, QString serverId, PetVisit visit, bool asSheet, QWidget *parent)
    : QWidget(parent), m_visit(std::move(visit))
{
    setObjectName(QStringLiteral("pet-guest-tricks"));
    auto *column = new QVBoxLayout(this);
    if (asSheet)
        column->setContentsMargins(20, 4, 20, 22);
    else
        column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    // The sheet draws its own drag handle above the content.
    const QString name = petVisitorName(m_visit);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, asSheet ? 0 : kCloseRoom, 0);
    header->setSpacing(12);
    m_sprite = new PetSprite(session.app(), petCoatOr(m_visit.petCoat), PetCell::sit(),
                             asSheet ? kSheetSprite : kDialogSprite, name, this);
    header->addWidget(m_sprite, 0, Qt::AlignVCenter);
    m_title = petLine(i18n::trArgs(QStringLiteral("pet_voice_tricks_title"), {{QStringLiteral("name"), name}}),
                      kTitlePx, 900, PetType::strongText, this);
    m_title->setObjectName(QStringLiteral("pet-guest-tricks-title"));
    // The stretch of 1 gives the title all the spare width, which pushes the pill to the far end
    // of the header.
    header->addWidget(m_title, 1, Qt::AlignVCenter);
    m_pill = new PetPill(true, i18n::tr(QStringLiteral("pet_visiting_badge")), this);
    m_pill->setObjectName(QStringLiteral("pet-guest-tricks-pill"));
    header->addWidget(m_pill, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addSpacing(asSheet ? 16 : 18);
    // The visit parameter was moved into m_visit by the initializer list, so the body has to read
    // the member.
    m_panel = new PetTricksPanel(session, std::move(serverId), m_visit, true, true, false, this);
    column->addWidget(m_panel);
    // Takes up any height left over, so the header and the panel stay together at the top.
    column->addStretch(1);
    if (!asSheet)
        new PetDialogClose(this);
}

PetGuestTricks *openPetGuestTricks(QWidget *anchor, SessionContext &session, const QString &serverId,
                                   const PetVisit &visit)
{
    // Stays null when the factory is never run, and turns null if the screen is destroyed before
    // the return.
    QPointer<PetGuestTricks> made;
    const PetDialogOpened opened = openPetDialog(
        anchor,
        [&](bool compact) -> QWidget * {
            made = new PetGuestTricks(session, serverId, visit, compact);
            return made;
        },
        PetGuestTricks::kWidth);
    if (opened.host)
        ToastMessenger::install(opened.host.data(), &session.app().timers());
    return made;
}

} // namespace pets_ui
