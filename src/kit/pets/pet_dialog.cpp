/*
 * Puts pet content into one of two frames, a bottom sheet in narrow windows and an in-window
 * dialog otherwise, and draws the close buttons and hero band used inside them. Both frames carry
 * the same marker property, so code in the content finds its frame by walking up its parents
 * instead of being handed a pointer. A closing value travels as a second property on that frame:
 * closePetDialog writes it before finishing the frame, and runPetDialog copies it out when the
 * finished signal arrives.
 */
#include "kit/pets/pet_dialog.h"

#include <QDialog>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/in_window.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace {

constexpr const char *kFrameProperty = "vebrinPetDialog";
// Left unset when the frame closes without a value; an unset property reads back as an invalid
// QVariant, which is how runPetDialog tells the two cases apart.
constexpr const char *kResultProperty = "vebrinPetDialogResult";
constexpr Glyph kCloseGlyph{0xe5cd};
constexpr int kCloseIconPx = 20;
constexpr int kCloseRadius = 12;

// The in-window dialog of the wide form: rounded, on the panel colour, with a divider border.
class PetFrameDialog final : public QDialog
{
public:
    using QDialog::QDialog;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::divider(), 1));
        p.setBrush(AppColors::panelBackground());
        // A 1 px pen is centred on its path, so the box is pulled in by half a pixel to keep the
        // whole border inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPetDialogRadius, kPetDialogRadius);
    }
};

// The asked width, kept kPetDialogMargin inside the window.
int dialogWidth(const QWidget *window, int width)
{
    // In a window 500 px wide the room is 500 - 48 = 452, so an asked 540 becomes 452. Without a
    // window the asked width stands, and the floor of 1 covers windows no wider than the two
    // margins.
    const int room = window ? window->width() - 2 * kPetDialogMargin : width;
    return std::max(1, std::min(width, room));
}

QColor strongText()
{
    return AppColors::pick(Qt::white, QColor(0x1E, 0x1F, 0x22));
}

} // namespace

bool petDialogIsSheet(int windowWidth)
{
    return windowWidth < kPetSheetBelowPx;
}

PetDialogOpened openPetDialog(QWidget *context, const PetDialogBuilder &builder, int width)
{
    PetDialogOpened opened;
    QWidget *window = context ? context->window() : nullptr;
    const int windowWidth = window ? window->width() : width;
    // The form is picked once, at opening: 991 px gives the sheet, 992 the dialog. Without a
    // window there is nothing to slide a sheet over, so the dialog form is used whatever the
    // width.
    if (window && petDialogIsSheet(windowWidth)) {
        auto *sheet = new BottomSheet(context);
        sheet->setProperty(kFrameProperty, true);
        QWidget *content = builder(true);
        auto *host = new DialogToastHost(content, true);
        sheet->setContent(host);
        sheet->setBounds(BottomSheet::kMinFraction, BottomSheet::kMaxFraction, BottomSheet::kMaxFraction);
        sheet->open();
        opened.sheet = sheet;
        opened.host = host;
        opened.content = content;
        return opened;
    }
    auto *dialog = overlay::inWindow(new PetFrameDialog(context), context);
    dialog->setProperty(kFrameProperty, true);
    // The frame goes away by itself after closing, so callers get QPointers, which then turn null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Leaves the corners outside the painted rounded rectangle see-through.
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setFixedWidth(dialogWidth(window, width));
    if (window)
        dialog->setMaximumHeight(std::max(1, window->height() - 2 * kPetDialogMargin));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *content = builder(false);
    auto *host = new DialogToastHost(content, true, dialog);
    layout->addWidget(host);
    // Returns at once without waiting for the user; runPetDialog adds the wait.
    dialog->open();
    opened.dialog = dialog;
    opened.host = host;
    opened.content = content;
    return opened;
}

QCoro::Task<std::optional<QVariant>> runPetDialog(QWidget *context, PetDialogBuilder builder, int width)
{
    // Serves as the context object of the connections below, so they are dropped when the
    // coroutine ends and the raw pointer in their lambdas is not used after that.
    auto ended = std::make_unique<dialogs::EndOnce>();
    // Shared by the coroutine and the copies of the lambda that fill it in.
    auto result = std::make_shared<std::optional<QVariant>>();
    const PetDialogOpened opened = openPetDialog(context, builder, width);
    QObject *frame = opened.dialog ? static_cast<QObject *>(opened.dialog.data()) : opened.sheet.data();
    if (!frame)
        co_return std::nullopt;
    dialogs::EndOnce *end = ended.get();
    // Has to run while the frame still exists, that is, inside the finished handler: after the
    // wait the frame may already be deleted.
    auto take = [frame, result] {
        const QVariant value = frame->property(kResultProperty);
        if (value.isValid())
            *result = value.value<QVariant>();
    };
    if (opened.dialog)
        QObject::connect(opened.dialog, &QDialog::finished, end, [end, take](int code) {
            // The value is stored before the wait is ended, since ending it can resume the
            // coroutine, which reads the result.
            take();
            end->end(code);
        });
    else
        QObject::connect(opened.sheet, &BottomSheet::finished, end, [end, take](bool accepted) {
            take();
            end->end(accepted ? 1 : 0);
        });
    // Covers a frame destroyed without finishing, for example along with its parent; otherwise the
    // wait would not end. The properties are not read here, because the frame is already being
    // torn down.
    QObject::connect(frame, &QObject::destroyed, end, [end] { end->end(-1); });
    co_await qCoro(end, &dialogs::EndOnce::ended);
    co_return *result;
}

bool setPetDialogWidth(QWidget *widget, int width)
{
    // The walk starts at the widget itself and stops at the nearest marked frame, so with nested
    // dialogs the outer one keeps its width. A sheet also counts as found, but is left as it is.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (!w->property(kFrameProperty).toBool())
            continue;
        if (auto *dialog = qobject_cast<QDialog *>(w)) {
            // Asked of the parent, because a dialog that is a window of its own would return
            // itself and be measured against its own width.
            QWidget *window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
            dialog->setFixedWidth(dialogWidth(window, width));
        }
        return true;
    }
    return false;
}

bool closePetDialog(QWidget *widget, std::optional<QVariant> value)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (!w->property(kFrameProperty).toBool())
            continue;
        // Must come before the frame is finished, as the finished handler reads the property
        // straight away.
        if (value)
            w->setProperty(kResultProperty, QVariant::fromValue(*value));
        if (auto *sheet = qobject_cast<BottomSheet *>(w)) {
            sheet->finish(value.has_value());
            return true;
        }
        if (auto *dialog = qobject_cast<QDialog *>(w)) {
            // A dialog that refuses to close (its close event ignored) stays open.
            value ? dialog->accept() : dialog->reject();
            // True means that a frame was found and told to close, not that it is gone.
            return true;
        }
    }
    return false;
}

// PetCloseButton -----------------------------------------------------------------------------

PetCloseButton::PetCloseButton(bool onHero, QWidget *parent) : QAbstractButton(parent), m_onHero(onHero)
{
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setToolTip(i18n::tr(QStringLiteral("close")));
    setAccessibleName(i18n::tr(QStringLiteral("close")));
    // Reachable with Tab, while a click does not take the focus away from, say, a text field.
    setFocusPolicy(Qt::TabFocus);
}

void PetCloseButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QColor fill = m_onHero ? QColor(0, 0, 0, 64) : QColor(Qt::transparent);
    // Keyboard focus shares the hover look, so the focused button can be seen.
    if (underMouse() || hasFocus())
        fill = m_onHero ? QColor(0, 0, 0, 96) : AppColors::hover();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, kCloseRadius, kCloseRadius);
    glyph::paint(&p, box, kCloseGlyph, kCloseIconPx, m_onHero ? QColor(Qt::white) : strongText());
}

PetDialogClose::PetDialogClose(QWidget *parent, bool onHero) : PetCloseButton(onHero, parent)
{
    setObjectName(QStringLiteral("pet_dialog_close"));
    connect(this, &QAbstractButton::clicked, this, [this] { closePetDialog(this); });
    // The button is in no layout, so it watches its parent's events to keep its corner.
    if (parent)
        parent->installEventFilter(this);
    place();
    raise();
}

void PetDialogClose::place()
{
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    // In a parent 540 px wide, x is 540 - 10 - 44 = 486; right to left it is 10.
    const int x = parent->layoutDirection() == Qt::RightToLeft ? kInset : parent->width() - kInset - kSize;
    move(x, kInset);
    // Raised on each placing, so siblings added since the last one do not cover the button.
    raise();
}

bool PetDialogClose::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize ||
                                      event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::Show))
        place();
    // False lets the parent go on to handle the event itself.
    return false;
}

// The hero -----------------------------------------------------------------------------------

void paintPetHeroBand(QPainter *painter, const QRectF &box, Qt::LayoutDirection direction)
{
    // From (-0.906, -0.423) to (0.906, 0.423) of the box (its centre at 0), start side first.
    const qreal sx = direction == Qt::RightToLeft ? -1 : 1;
    const QPointF c = box.center();
    // For a 400 by 200 box read left to right, the line runs from (18.8, 57.7) to (381.2, 142.3).
    // Beyond its ends the gradient goes on with the end colours, so the whole box is covered.
    const QPointF from(c.x() - sx * 0.906 * box.width() / 2, c.y() - 0.423 * box.height() / 2);
    const QPointF to(c.x() + sx * 0.906 * box.width() / 2, c.y() + 0.423 * box.height() / 2);
    QLinearGradient g(from, to);
    g.setColorAt(0, AppColors::primaryDark());
    g.setColorAt(0.55, AppColors::primary());
    g.setColorAt(1, AppColors::secondary());
    painter->fillRect(box, g);
}

PetHeroBand::PetHeroBand(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    if (child)
        child->setParent(this);
}

void PetHeroBand::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPetHeroBand(&p, QRectF(rect()), layoutDirection());
}

void PetHeroBand::resizeEvent(QResizeEvent *)
{
    // There is no layout, so the child gets its size only from here.
    if (m_child)
        m_child->setGeometry(rect());
}

PetHero::PetHero(int height, QWidget *child, int childSize, int overhang, bool handle, QWidget *parent)
    : QWidget(parent), m_height(height), m_child(child), m_childSize(childSize), m_overhang(std::max(0, overhang)),
      m_handle(handle)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(height + m_overhang);
    if (child)
        child->setParent(this);
}

QSize PetHero::sizeHint() const
{
    return {m_childSize, m_height + m_overhang};
}

void PetHero::resizeEvent(QResizeEvent *)
{
    if (!m_child)
        return;
    // With a height of 160, an overhang of 30, a child of 120 and a width of 400, the child sits
    // at x 140 and spans y 70 to 190, its last 30 px below the band.
    const int bottom = m_height + m_overhang;
    m_child->setGeometry((width() - m_childSize) / 2, bottom - m_childSize, m_childSize, m_childSize);
}

void PetHero::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the band is painted; the overhang strip shows whatever lies behind the widget.
    paintPetHeroBand(&p, QRectF(0, 0, width(), m_height), layoutDirection());
    if (m_handle) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 128));
        p.drawRoundedRect(QRectF((width() - 44) / 2.0, 10, 44, 5), 3, 3);
    }
}

void petCompactButton(QPushButton *button)
{
    constexpr int kMinHeight = 40; // px
    constexpr int kInset = 16;     // px each side
    setButtonVariant(button, ButtonVariant::elevated);
    button->setMinimumHeight(kMinHeight);
    // Measured from the label and font of this moment, so set the text first; a longer label set
    // later does not raise the minimum. A 60 px label gives 92.
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 2 * kInset);
}

void petToast(QWidget *context, const QString &text)
{
    constexpr std::chrono::milliseconds kPetToast{4000};
    ToastMessenger *toasts = context ? ToastMessenger::of(context) : nullptr;
    if (!toasts)
        return;
    Toast toast;
    toast.text = text;
    toast.duration = kPetToast;
    toast.actionLabel = i18n::tr(QStringLiteral("close"));
    toast.onAction = [] {};
    toasts->show(std::move(toast));
}
