/*
 * Keeps at most one strike window in step with the head of the current session's queue. bind()
 * follows the session and listens to its queue, and the queue's change notices run sync(), which
 * drops a strike whose credit is no longer the head and opens one for the new head. When a strike
 * is done, its hook tells the queue that the credit is finished.
 */
#include "app/root/shell_hosts.h"

#include <QApplication>
#include <QVBoxLayout>

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/sound/sound_notification_service.h"
#include "core/sparks/sparks_credits.h"
#include "core/sparks/sparks_strike.h"
#include "core/sparks/strike_scene.h"
#include "features/sparks/sparks_strike_view.h"
#include "features/sparks/strike_painter.h"
#include "kit/desktop/compositing.h"
#include "kit/desktop/reduced_motion.h"

namespace {
void holdChild(QWidget *host, QWidget *child)
{
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}
} // namespace

SparksStrikeHost::SparksStrikeHost(AppContext &app, QWidget *child, QWidget *parent)
    : QWidget(parent), m_app(app), m_child(child), m_scenes(std::make_unique<sparks::scene::Scenes>()),
      m_painter(std::make_unique<sparks::StrikePainter>())
{
    holdChild(this, child);
    // Unbinding here keeps the raw m_session pointer from outliving the session. The end of a
    // session that is not bound changes nothing.
    connect(&app, &AppContext::sessionEnding, this, [this](SessionContext *session) {
        if (session == m_session)
            bind(nullptr);
    });
    connect(&app, &AppContext::sessionChanged, this, [this](SessionContext *session) { bind(session); });
    bind(&app.session());
}

SparksStrikeHost::~SparksStrikeHost()
{
    // The strike was given the painter and scenes this host owns. As a child it would otherwise be
    // deleted by the QWidget destructor, after those members are gone, so it is deleted here at
    // once.
    m_queueChanges.cancel();
    delete m_strike.data();
}

SparksStrikeView *SparksStrikeHost::strike() const
{
    return m_strike.data();
}

void SparksStrikeHost::bind(SessionContext *session)
{
    m_queueChanges.cancel();
    drop();
    m_session = session;
    if (!session)
        return;
    SparksCelebrations &queue = session->sparksCelebrations();
    queue.observeLifecycle();
    m_queueChanges = queue.changed().listen(this, [this](int) { sync(); });
    sync();
}

void SparksStrikeHost::drop()
{
    if (!m_strike)
        return;
    // The pointer is cleared before hiding, so code run by hide() already sees no strike. Deletion
    // waits for the event loop in case the call came from the strike itself.
    SparksStrikeView *strike = m_strike;
    m_strike = nullptr;
    strike->hide();
    strike->deleteLater();
}

void SparksStrikeHost::sync()
{
    if (!m_session)
        return;
    SparksCelebrations &queue = m_session->sparksCelebrations();
    const std::optional<SparksCredit> current = queue.current();
    if (m_strike && (!current || *current != m_strike->credit()))
        drop();
    if (!current || m_strike)
        return;
    const SparksStrikeTier &tier = sparks::strike::tierFor(*current);
    SparksStrikeView::Hooks hooks;
    hooks.play = [this](SoundType sound) { m_app.sounds().play(sound); };
    hooks.silence = [this] { m_app.sounds().stop(); };
    // The hook keeps its own copy of the credit and a guarded session pointer, so a strike left
    // over from an earlier session finishes nothing.
    hooks.done = [this, credit = *current, session = QPointer<SessionContext>(m_session)](bool) {
        if (session && session == m_session)
            session->sparksCelebrations().finish(credit);
    };
    QWidget *over = QApplication::activeWindow() ? QApplication::activeWindow() : window();
    auto *strike = new SparksStrikeView(*current, m_scenes->forTier(tier), *m_painter, m_app.timers(), m_app.clock(),
                                        desktop::reducedMotion(), desktop::compositingActive(), std::move(hooks));
    // Passing the flags again keeps the strike a window, since setParent() without them would
    // embed it in the host. Its geometry is therefore in screen coordinates.
    strike->setParent(this, strike->windowFlags());
    strike->setGeometry(QRect(over->mapToGlobal(QPoint(0, 0)), over->size()));
    m_strike = strike;
    strike->show();
}
