#pragma once
// Toasts: short floating messages at the bottom edge of a window or dialog, shown one at a time.
// A messenger is installed on a host widget (each top-level window, each dialog that wants its
// own through DialogToastHost); code asks for the nearest one with ToastMessenger::of(widget).
#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class QLabel;
class TimerHandle;
class TimerSource;

// How long a toast stays when the caller does not say.
inline constexpr std::chrono::milliseconds kToastDuration{4000};

// How a toast is drawn: on the card colour, or as a status line on the success or the danger
// colour (white text).
enum class ToastTone { plain, success, failure };

struct Toast
{
    QString text;
    std::chrono::milliseconds duration = kToastDuration;
    // An optional action shown at the end of the toast; clicking it runs `onAction` and closes it.
    QString actionLabel;
    std::function<void()> onAction;
    ToastTone tone = ToastTone::plain;
    // Names the toast's view and its action button for tests and tools (none: unnamed).
    QString key;
    QString actionKey;
};

class ToastView;

class ToastMessenger : public QObject
{
    Q_OBJECT
public:
    // The messenger of `host`, made on first use. Toasts float over the host's bottom edge; their
    // durations run on `timers` (not owned, outliving the host; none: QTimers of its own).
    static ToastMessenger *install(QWidget *host, TimerSource *timers = nullptr);
    // The messenger installed on `widget` or the nearest of its parents (a dialog's parent
    // window included); nullptr when there is none.
    static ToastMessenger *of(const QWidget *widget);

    ~ToastMessenger() override;

    QWidget *host() const { return m_host; }

    // Shows the toast now, or after the ones before it have gone. An identical text already
    // shown or waiting last is not queued twice; at most kMaxWaiting toasts wait (the oldest
    // waiting one gives way).
    void show(Toast toast);
    // Closes the toast on screen; the next waiting one follows.
    void hideCurrent();
    // Closes the toast on screen and drops every waiting one.
    void clear();

    ToastView *current() const { return m_view; }

    // Marks `control` as one a toast of its window never covers (a composer, the account's
    // buttons): a toast that would overlap it while it shows sits above it instead.
    static void keepClear(QWidget *control);
    int waiting() const { return int(m_queue.size()); }

    static constexpr int kMaxWaiting = 8;

signals:
    void toastShown(const QString &text);
    void toastHidden(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ToastMessenger(QWidget *host, TimerSource *timers);
    void showNext();
    void place();

    QWidget *m_host;
    QPointer<ToastView> m_view;
    std::deque<Toast> m_queue;
    std::unique_ptr<TimerSource> m_ownTimers;
    TimerSource *m_timers;
    std::shared_ptr<TimerHandle> m_timer;
};

// One toast on screen: its text, the optional action and a close button, on a floating card.
class ToastView : public QWidget
{
    Q_OBJECT
public:
    explicit ToastView(const Toast &toast, QWidget *parent = nullptr);

    QString text() const;
    ToastTone tone() const { return m_tone; }
    // The card's fill and the text's colour in the palette in force.
    QColor fill() const;
    QColor textColor() const;
    QAbstractButton *actionButton() const { return m_action; }
    QAbstractButton *closeButton() const { return m_close; }
    // Width of the card for a host `hostWidth` wide, and its height at that width.
    int cardWidthFor(int hostWidth) const;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

    // Room around the card for its shadow.
    static constexpr int kShadowMargin = 8;

signals:
    void actionClicked();
    void closeClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    ToastTone m_tone;
    QLabel *m_label;
    QAbstractButton *m_action = nullptr;
    QAbstractButton *m_close;
};
