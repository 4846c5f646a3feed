#pragma once
// The hosts in the root view's frame around the app's content.
#include <QPointer>
#include <QWidget>

#include <memory>

#include "core/base/reactive.h"

class AppContext;
class SessionContext;
class SparksStrikeView;
namespace sparks {
class StrikePainter;
namespace scene {
class Scenes;
}
} // namespace sparks

// Plays the current session's Sparks credits as strikes over the app (core mode only): one at a
// time, the head of the session's queue while the app is in the foreground, each in a window over
// the active window. A new session rebinds it; nothing of the old one plays on.
class SparksStrikeHost : public QWidget
{
    Q_OBJECT

public:
    SparksStrikeHost(AppContext &app, QWidget *child, QWidget *parent = nullptr);
    ~SparksStrikeHost() override;
    QWidget *child() const { return m_child; }
    // The strike on show; null between strikes.
    SparksStrikeView *strike() const;
    const sparks::StrikePainter &painter() const { return *m_painter; }

private:
    void bind(SessionContext *session);
    void sync();
    void drop();

    AppContext &m_app;
    QWidget *m_child;
    SessionContext *m_session = nullptr;
    reactive::Subscription m_queueChanges;
    std::unique_ptr<sparks::scene::Scenes> m_scenes;
    std::unique_ptr<sparks::StrikePainter> m_painter;
    QPointer<SparksStrikeView> m_strike;
};
