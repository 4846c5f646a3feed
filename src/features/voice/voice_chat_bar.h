#pragma once
// The bar above a voice channel's centre on a narrow window: the switch between the room and the
// channel's text chat, centred, and at its end the slot where a running in-voice activity puts its
// header actions. The slot is left out while the chat shows and when the bar is narrower than
// 360 px. The window swaps the centre below when the switch is flipped.
#include <QWidget>

#include <functional>

class QHBoxLayout;
class SegmentedTabs;

class VoiceChatBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSlotMinWidth = 360; // px
    static constexpr int kHeight = 52;        // px

    // `onChanged` gets whether the chat should show.
    VoiceChatBar(bool chatOpen, std::function<void(bool chatOpen)> onChanged, QWidget *parent = nullptr);

    SegmentedTabs *toggle() const { return m_toggle; }
    QWidget *activitySlot() const { return m_slot; }

    // `centre` below the bar, in one column that owns both.
    static QWidget *above(QWidget *centre, bool chatOpen, std::function<void(bool chatOpen)> onChanged);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildToggle();
    void placeSlot();

    bool m_chatOpen;
    std::function<void(bool)> m_onChanged;
    QHBoxLayout *m_row = nullptr;
    SegmentedTabs *m_toggle = nullptr;
    QWidget *m_slot = nullptr;
};
