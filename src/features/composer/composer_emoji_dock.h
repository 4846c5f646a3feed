#pragma once
// The emoji picker docked under the composer in a narrow window: a grip to drag its height and
// the picker without a frame below it. Picks go to the composer and leave the dock open; the
// composer keeps the height, so the dock comes back as high as it was left.
#include <QWidget>

#include <functional>

class CustomEmojiPickerDialog;
class SessionContext;

class ComposerEmojiDock : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinHeight = 220;     // px
    static constexpr int kWindowReserve = 260; // px of the window left above the dock
    static constexpr int kFirstMin = 120;      // px: the first height, a fifth of the window,
    static constexpr int kFirstMax = 260;      // bounded to these
    static constexpr int kHandleHeight = 22;   // px
    static constexpr double kMaxShare = 0.9;   // of the window, the most a drag reaches

    // The height a dock starts from in a window `windowHeight` high.
    static int firstHeight(int windowHeight);
    // The height shown for a kept `height`.
    static int shownHeight(int height, int windowHeight);
    // The kept height after a drag step of `dy` px (up is negative: up enlarges the dock).
    static int dragged(int height, int dy, int windowHeight);

    struct Handlers
    {
        std::function<void(const QString &)> onPicked;
        std::function<void()> onClose;
        std::function<void(int dy)> onDrag;
    };

    ComposerEmojiDock(SessionContext &session, bool isDm, Handlers handlers, QWidget *parent = nullptr);

    QWidget *handle() const { return m_handle; }
    CustomEmojiPickerDialog *picker() const { return m_picker; }

private:
    QWidget *m_handle;
    CustomEmojiPickerDialog *m_picker;
};
