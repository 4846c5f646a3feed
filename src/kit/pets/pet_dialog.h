#pragma once
// The frame every pet dialog opens in, and its shared pieces. A window at least 992 px wide gets
// an in-window dialog (corners of 26, a divider border, 24 px from the window's edges, the width
// asked for); a narrower one a bottom sheet of at most 90 % of its height. Either way the content
// sits in a DialogToastHost, so its toasts show above the dialog. The content closes the frame
// with closePetDialog (a value or none) or the PetDialogClose button.
#include <QAbstractButton>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class BottomSheet;
class DialogToastHost;
class QDialog;
class QPushButton;

inline constexpr int kPetSheetBelowPx = 992; // window widths below this get the sheet form
inline constexpr int kPetDialogRadius = 26;
inline constexpr int kPetDialogMargin = 24; // px from the window's edges

// The widths the pet's dialogs ask for.
namespace pet_dialog_width {
inline constexpr int report = 540;
inline constexpr int visitRequest = 560;
inline constexpr int sendOnVisit = 560;
inline constexpr int eggFlow = 520;
inline constexpr int summon = 480;
inline constexpr int guestTricks = 430;
inline constexpr int answers = 420;
inline constexpr int sleepHours = 460;
inline constexpr int diary = 460;
} // namespace pet_dialog_width

// Builds the content; `compact` in the sheet form.
using PetDialogBuilder = std::function<QWidget *(bool compact)>;

// What openPetDialog put up: one of the dialog and the sheet, the toast host and the content.
struct PetDialogOpened
{
    QPointer<QDialog> dialog;
    QPointer<BottomSheet> sheet;
    QPointer<DialogToastHost> host;
    QPointer<QWidget> content;
    bool compact() const { return !sheet.isNull(); }
};

// Whether a window of that width gets the sheet form.
bool petDialogIsSheet(int windowWidth);
// Opens the frame over `context`'s overlay host; the frame deletes itself when it closes.
PetDialogOpened openPetDialog(QWidget *context, const PetDialogBuilder &builder, int width);
// Opens it and waits until it closes: the value the content closed it with, else none.
QCoro::Task<std::optional<QVariant>> runPetDialog(QWidget *context, PetDialogBuilder builder, int width);
// The dialog form's width for a content whose width follows its own state (the egg flow's):
// the innermost pet dialog holding `widget` takes `width`, kept 24 px inside its window. The
// sheet form keeps the window's width. False when `widget` is in no pet dialog.
bool setPetDialogWidth(QWidget *widget, int width);
// Closes the innermost pet dialog or sheet holding `widget` with `value` (none: without a result).
// False when there is none.
bool closePetDialog(QWidget *widget, std::optional<QVariant> value = std::nullopt);

// A 44 px close button with a 20 px close icon and the tooltip "Close". `onHero`: white on black
// at 25 % (over the hero band or a picture); otherwise transparent with the strong text colour.
class PetCloseButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kSize = 44;
    explicit PetCloseButton(bool onHero, QWidget *parent = nullptr);
    bool onHero() const { return m_onHero; }
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_onHero;
};

// The close button of pet dialogs: 10 px from the top and the end edge of its parent (it follows
// the parent's size and direction); it closes the innermost pet dialog or sheet, without a result.
class PetDialogClose : public PetCloseButton
{
    Q_OBJECT
public:
    static constexpr int kInset = 10;
    explicit PetDialogClose(QWidget *parent, bool onHero = false);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
};

// The hero's close button: PetDialogClose on the band.
class PetHeroClose : public PetDialogClose
{
    Q_OBJECT
public:
    PetHeroClose(QWidget *parent, bool onHero) : PetDialogClose(parent, onHero) {}
};

// The coloured band of the big pet dialogs: primary-dark, primary and secondary at 0, 0.55 and 1,
// from the upper start towards the lower end (mirrored right to left).
void paintPetHeroBand(QPainter *painter, const QRectF &box, Qt::LayoutDirection direction);

class PetHeroBand : public QWidget
{
    Q_OBJECT
public:
    explicit PetHeroBand(QWidget *child = nullptr, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_child;
};

// The band of `height` with `child` centred in a `childSize` square whose bottom edge is
// `overhang` px below the band: the view is height + overhang tall, the band on its top part.
// `handle`: the sheet form's drag handle (44 by 5, white at 50 %) 10 px from the top.
class PetHero : public QWidget
{
    Q_OBJECT
public:
    PetHero(int height, QWidget *child, int childSize, int overhang, bool handle, QWidget *parent = nullptr);
    int bandHeight() const { return m_height; }
    bool hasHandle() const { return m_handle; }
    QWidget *child() const { return m_child; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_height;
    QPointer<QWidget> m_child;
    int m_childSize;
    int m_overhang;
    bool m_handle;
};

// The compact raised-button look of pet rows and dialogs: at least 40 high, 16 px side insets.
void petCompactButton(QPushButton *button);

// Shows `text` for 4 seconds with a close action in the toast host nearest `context` (a pet
// dialog's own, else the window's); nothing when there is none.
void petToast(QWidget *context, const QString &text);
