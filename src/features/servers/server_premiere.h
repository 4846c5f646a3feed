#pragma once
// The show that opens a server the user has just made: two curtains close over the session's
// window, a lit marquee names the server with a line for the stage (making it, opening it, waiting
// for its view), and once the view is ready (at most 8 s) and at least 1.2 s have passed since the
// start, the marquee fades and the curtains part on the server's channels. One painted overlay;
// with reduced motion the curtains fade in and out and the marquee moves in 400 ms steps.
#include <QImage>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class TimerSource;

class ServerPremiere : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReadyLimit{8000};
    static constexpr std::chrono::milliseconds kLeastShown{1200};
    static constexpr int kCurtainInMs = 260;
    static constexpr int kCurtainOutMs = 520;
    static constexpr int kMarqueeMs = 220;
    static constexpr int kReducedStepMs = 400;
    static constexpr int kBulbsMs = 1400;
    static constexpr int kStageFadeMs = 240;
    static constexpr int kMarqueeMaxWidth = 340;
    static constexpr int kBulbs = 7;

    using Provision = std::function<QCoro::Task<std::optional<QString>>()>;
    // Calls `ready` once the view of server `id` is ready (it may never).
    using WhenReady = std::function<void(const QString &id, std::function<void()> ready)>;

    ServerPremiere(const QString &name, QWidget *host);
    ~ServerPremiere() override;

    // Runs the show over the session root holding `host` (else its window); the new server's id
    // (none when provisioning gave none). A failure of `provision` opens the curtains and is thrown on.
    static QCoro::Task<std::optional<QString>> play(QWidget *host, QString name, TimerSource &timers,
                                                    Provision provision, std::function<void(const QString &)> onCreated,
                                                    WhenReady whenReady);

    enum class Phase { entering, showing, leaving, left };
    int stage() const { return m_stage; }
    Phase phase() const { return m_phase; }
    double curtain() const { return m_curtain; }
    double marquee() const { return m_marquee; }
    bool reducedMotion() const { return m_reduced; }
    // The text of a stage: 0 making, 1 opening, 2 (and any other) waiting for the view.
    static QString stageKey(int stage);
    // The opacity of bulb `i` at bulb phase `t` (0..1): 0.35 to 1.0, the light running along the row.
    static double bulbOpacity(int i, double t);

    // Closes the curtains, then brings the marquee in.
    void enter();
    // Takes the marquee out, then opens the curtains; `done` runs at the end (also when gone first).
    void leave(std::function<void()> done);
    void setStage(int stage);

Q_SIGNALS:
    void stageChanged(int stage);
    void phaseChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setPhase(Phase phase);
    void run(QVariantAnimation &animation, double to, int ms, QEasingCurve curve, std::function<void()> then);
    const QImage &fabric(bool left);
    void paintMarquee(QPainter &p);

    QString m_name;
    int m_stage = 0;
    int m_previousStage = 0;
    Phase m_phase = Phase::entering;
    bool m_reduced = false;
    double m_curtain = 0;
    double m_marquee = 0;
    double m_bulbs = 0;
    double m_stageFade = 1;
    QVariantAnimation m_curtainAnimation;
    QVariantAnimation m_marqueeAnimation;
    QVariantAnimation m_bulbAnimation;
    QVariantAnimation m_stageAnimation;
    QImage m_fabric[2];
    QSize m_fabricSize;
    QRgb m_fabricTone = 0;
};
