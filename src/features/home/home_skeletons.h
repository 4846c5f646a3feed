#pragma once
// Small views of the home window: the channel list's placeholder while the saved server is
// restored, the two-line title of the narrow window's app bar, and the full-window page shown while
// a new hosted server is made and opened.
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class KitText;
class TimerHandle;
class TimerSource;

class RestoringChannelSkeleton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeader = 48; // px
    static constexpr int kRows = 8;
    static constexpr int kRowGap = 14; // px below every row

    // `serverName` empty or none: a bar in its place.
    explicit RestoringChannelSkeleton(std::optional<QString> serverName, QWidget *parent = nullptr);
    const std::optional<QString> &serverName() const { return m_name; }

    struct Block
    {
        QRectF rect;
        bool category = false; // a category header's bar (fainter)
    };
    // The placeholder blocks below the header, top to bottom: per row a bar for categories (rows 0
    // and 4), else a square and a bar.
    static QList<Block> rowBlocks(int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_name;
};

class PhoneChannelTitle : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kMaxTextScale = 1.3;
    PhoneChannelTitle(const QString &title, const std::optional<QString> &subtitle, QWidget *parent = nullptr);
    // The app bar keeps one title and changes its lines.
    void setLines(const QString &title, const std::optional<QString> &subtitle);
    KitText *titleText() const { return m_title; }
    // Null when there is no (or an empty) subtitle.
    KitText *subtitleText() const;

private:
    KitText *m_title;
    KitText *m_subtitle;
};

// The show of a new hosted server's first entry: it covers its session's root (the window outside
// of one) while the server is made, hands the new id on, waits for that server's view to be ready
// (at most 8 s) and stays up at least 1.2 s in all.
class ServerPremiere : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReadyLimit{8000};
    static constexpr std::chrono::milliseconds kLeastShown{1200};

    using Provision = std::function<QCoro::Task<std::optional<QString>>()>;
    // Calls `ready` once the view of server `id` is ready (it may never).
    using WhenReady = std::function<void(const QString &id, std::function<void()> ready)>;

    ServerPremiere(const QString &name, QWidget *host);
    int stage() const { return m_stage; }

    // Runs the show over the session root holding `host` (else its window); the new server's id
    // (none when provisioning gave none). A failure of `provision` ends the show and is thrown on.
    static QCoro::Task<std::optional<QString>> play(QWidget *host, QString name, TimerSource &timers,
                                                    Provision provision, std::function<void(const QString &)> onCreated,
                                                    WhenReady whenReady);

Q_SIGNALS:
    void stageChanged(int stage);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setStage(int stage);

    QString m_name;
    int m_stage = 0;
};
