#pragma once
// The modal dialog in which the user picks the screen to share and adjusts the options: the
// capturer's screens as live thumbnails (kept current while it is open), the compact options
// panel, and the confirm button, enabled while a screen is chosen. It stores nothing: it closes
// with a selection or with nothing, through its callback.
#include <QAbstractButton>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/reactive.h"
#include "core/screen_share/source_table.h"

class CustomLoader;
class KitText;
class QGridLayout;
class QPushButton;
class QScrollArea;
class ScreenShareOptionsPanel;
class TimerHandle;
class TimerSource;

namespace media {
class DesktopCapturerNative;
}

// One screen: its thumbnail (kept until a newer one decodes) above its name.
class ScreenSourceTile : public QAbstractButton
{
    Q_OBJECT

public:
    ScreenSourceTile(media::DesktopSourcePtr source, std::function<void(const QString &id)> onSelect,
                     QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }
    bool hasPicture() const { return !m_picture.isNull(); }
    const media::DesktopSourcePtr &source() const { return m_source; }
    void refresh(); // the source's name or thumbnail changed

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QRect pictureArea() const;

    media::DesktopSourcePtr m_source;
    QImage m_picture;
    bool m_selected = false;
    bool m_hovered = false;
    QList<reactive::Subscription> m_subscriptions;
};

class ScreenSourcePicker : public QDialog
{
    Q_OBJECT

public:
    using Selection = screen_share::ScreenShareSelection;
    using OnDone = std::function<void(std::optional<Selection>)>;

    static constexpr int kMaxWidth = 920;     // px
    static constexpr int kMaxHeight = 700;    // px
    static constexpr int kSideColumnAt = 700; // px of inner width from which the options sit beside
    static constexpr int kOptionsWidth = 300; // px
    static constexpr std::chrono::milliseconds kFirstListing{100};
    static constexpr std::chrono::milliseconds kRefresh{3000};

    struct Inputs
    {
        ScreenShareOptions options;
        screen_share::ScreenSelectMode mode = screen_share::ScreenSelectMode::start;
        std::optional<QString> initialSourceId; // manage: the source being shared
    };

    ScreenSourcePicker(media::DesktopCapturerNative &capturer, TimerSource &timers, Inputs inputs, OnDone onDone,
                       QWidget *parent = nullptr);
    ~ScreenSourcePicker() override;

    // Opens the picker over `context`'s session root, sized to the window.
    static ScreenSourcePicker *open(QWidget *context, media::DesktopCapturerNative &capturer, TimerSource &timers,
                                    Inputs inputs, OnDone onDone);

    const screen_share::ScreenSourceTable &table() const { return m_table; }
    bool isLoading() const { return m_loading; }
    const ScreenShareOptions &workingOptions() const { return m_options; }
    ScreenSourceTile *tile(const QString &id) const;
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    QAbstractButton *closeButton() const { return m_close; }
    ScreenShareOptionsPanel *optionsPanel() const { return m_panel; }

    void reject() override; // dismissing is a cancel

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> getSources();
    void scheduleRefresh();
    void stopListening();
    void ok();
    void cancel();
    void finish(std::optional<Selection> selection);
    void redraw();
    void placeBody();
    void retranslate();

    media::DesktopCapturerNative &m_capturer;
    TimerSource &m_timers;
    Inputs m_inputs;
    OnDone m_onDone;
    ScreenShareOptions m_options;
    screen_share::ScreenSourceTable m_table;
    bool m_loading = true;
    bool m_closed = false;
    QList<reactive::Subscription> m_subscriptions;
    std::shared_ptr<TimerHandle> m_firstListing;
    std::shared_ptr<TimerHandle> m_refresh;

    KitText *m_title = nullptr;
    KitText *m_subtitle = nullptr;
    QAbstractButton *m_close = nullptr;
    QWidget *m_grid = nullptr;
    QGridLayout *m_gridLayout = nullptr;
    QWidget *m_empty = nullptr;
    CustomLoader *m_loader = nullptr;
    KitText *m_emptyText = nullptr;
    QScrollArea *m_sourcesScroll = nullptr;
    QScrollArea *m_optionsScroll = nullptr;
    QWidget *m_body = nullptr;
    ScreenShareOptionsPanel *m_panel = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
    QList<QPointer<ScreenSourceTile>> m_tiles;
    bool m_sideBySide = true;
};
