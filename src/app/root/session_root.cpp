/*
 * Fills the widget with one navigator and pushes the home route during construction. The property
 * set here marks the root as an overlay host. of() reaches the root from any depth by climbing
 * QObject parents, starting at the widget itself, so the nearest root wins and a null widget gives
 * null.
 */
#include "app/root/session_root.h"

#include <QVBoxLayout>

#include "kit/controls/dialogs/overlay_host.h"
#include "core/context/session_context.h"

SessionRoot::SessionRoot(SessionContext &session, Route home, QWidget *parent)
    : QWidget(parent), m_session(&session), m_navigator(new Navigator(this))
{
    setObjectName(QStringLiteral("session_root"));
    setProperty(overlay::kHostProperty, true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);
    m_navigator->push(std::move(home));
}

SessionRoot::~SessionRoot() = default;

SessionContext *SessionRoot::session() const
{
    return m_session;
}

SessionRoot *SessionRoot::of(const QWidget *widget)
{
    for (QObject *object = const_cast<QWidget *>(widget); object; object = object->parent()) {
        if (auto *root = qobject_cast<SessionRoot *>(object))
            return root;
    }
    return nullptr;
}

QWidget *SessionRoot::hostFor(QWidget *context)
{
    return overlay::hostFor(context);
}
