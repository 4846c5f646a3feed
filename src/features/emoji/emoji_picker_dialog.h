#pragma once
// CustomEmojiPickerDialog: the one emoji picker of the app. A search bar (with "Add emoji" when
// the emoji settings can be opened), the rail of section shortcuts, the painted grid of sections
// and the hover footer, over an EmojiPickerState that loads the sections and answers the picks.
//
// Ways to open it: show() (a modal dialog 540 x 560), showAnchored() (a floating panel above a
// control, shortcode mode), showMobileSheet() (a sheet as high as the window), or embedded in a
// host's own panel. Picking closes the host first, then hands the value to onPicked.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/emoji/emoji_picker_state.h"

class EmojiPickerFooter;
class EmojiPickerGrid;
class EmojiPickerRail;
class PickerCustomArt;
class QAction;
class QLineEdit;
class QPushButton;
class SessionContext;
struct EmojiCellRef;

class CustomEmojiPickerDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDialogWidth = 540;
    static constexpr int kDialogHeight = 560;
    static constexpr int kDialogSideMargin = 24;
    static constexpr int kDialogVerticalMargin = 40;
    static constexpr int kSearchHeight = 36;
    static constexpr int kLockedNoticeMs = 3000;
    static constexpr int kPanelRadius = 10;

    struct Options
    {
        std::function<void(const QString &)> onPicked;
        std::function<void()> onClose;
        bool preferShortcode = false;
        bool embedded = false;
        bool isDm = false;
        bool unicodeOnly = false;
    };

    CustomEmojiPickerDialog(SessionContext &session, Options options, QWidget *parent = nullptr);
    ~CustomEmojiPickerDialog() override;

    // The widget's own show(), beside the static openers of the same name.
    using QWidget::show;

    // A modal dialog over `context`'s window; completes when it closes.
    static QCoro::Task<> show(QWidget *context, SessionContext &session, std::function<void(const QString &)> onPicked,
                              bool isDm = false, bool preferShortcode = false, bool unicodeOnly = false);
    // A floating panel above `anchor` in its window (shortcode mode); returns at once. Without a
    // laid-out anchor it opens show() with preferShortcode instead. Answers the panel's layer
    // (nullptr when it fell back to the dialog).
    static QWidget *showAnchored(QWidget *context, SessionContext &session, QWidget *anchor, bool isDm,
                                 std::function<void(const QString &)> onPicked);
    // Standard emoji only, in a dialog (with `sheetOnTouch`, a sheet in a touch-sized window): the
    // picked emoji, none when the picker closed without one.
    static QCoro::Task<std::optional<QString>> pickStandard(QPointer<QWidget> context, QPointer<SessionContext> session,
                                                            bool sheetOnTouch = false);
    // The picker embedded in a sheet as high as the window; completes when the sheet closes.
    static QCoro::Task<> showMobileSheet(QWidget *context, SessionContext &session,
                                         std::function<void(const QString &)> onPicked, bool unicodeOnly = false);

    EmojiPickerState &state() { return *m_state; }
    EmojiPickerGrid *grid() const { return m_grid; }
    EmojiPickerRail *rail() const { return m_rail; }
    EmojiPickerFooter *footer() const { return m_footer; }
    QLineEdit *searchField() const { return m_search; }
    // Null when the button is not offered.
    QPushButton *addButton() const { return m_addButton; }
    PickerCustomArt &art() { return *m_art; }

    // Runs what a tap on the cell does (tests and the benchmark go through the mouse instead).
    void activate(const EmojiCellRef &cell);

Q_SIGNALS:
    // After every hand-over to onPicked.
    void picked(const QString &value);
    // After a locked notice was shown.
    void lockedNoticeShown(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildTopBar(QWidget *bar);
    void retranslate();
    void refreshIcons();
    void applySections(bool keepScroll);
    void deliver(const QString &value);
    void showLockedNotice(const QString &sectionLabel);

    QPointer<SessionContext> m_session;
    Options m_options;
    std::unique_ptr<PickerCustomArt> m_art;
    EmojiPickerState *m_state = nullptr;
    QLineEdit *m_search = nullptr;
    QAction *m_searchIcon = nullptr;
    QAction *m_clearIcon = nullptr;
    QPushButton *m_addButton = nullptr;
    EmojiPickerRail *m_rail = nullptr;
    EmojiPickerGrid *m_grid = nullptr;
    EmojiPickerFooter *m_footer = nullptr;
};
