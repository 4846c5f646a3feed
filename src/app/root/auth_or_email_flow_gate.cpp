/*
 * Picks the first screen from the offgrid flag and the pending join, once, during construction,
 * and fills itself with that widget.
 */
#include "app/root/auth_or_email_flow_gate.h"

#include <QVBoxLayout>

#include "app/root/least_screens.h"
#include "core/context/app_context.h"
#include "core/utils/links/pending_join.h"
#include "app/root/auth_gate.h"
#include "features/servers/join_preview_screen.h"

FirstScreen chooseFirstScreen(bool offgrid, bool pendingJoin)
{
    // Offgrid mode wins over a pending join: (true, true) gives offgridGate, (false, true) gives
    // joinPreview.
    if (offgrid)
        return FirstScreen::offgridGate;
    if (pendingJoin)
        return FirstScreen::joinPreview;
    return FirstScreen::authGate;
}

AuthOrEmailFlowGate::AuthOrEmailFlowGate(AppContext &app, QWidget *parent)
    : QWidget(parent), m_choice(chooseFirstScreen(app.offgridMode(), app.pendingJoin().isPending()))
{
    // m_content has no initial value, so each FirstScreen value needs a case here that sets it.
    switch (m_choice) {
    case FirstScreen::offgridGate:
        m_content = new OffgridGate(app, this);
        break;
    case FirstScreen::joinPreview:
        m_content = JoinPreviewScreen::fromPendingJoin(app, this);
        break;
    case FirstScreen::authGate:
        m_content = new AuthGate(app, this);
        break;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
}
