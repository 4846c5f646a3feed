/*
 * Shows a modal window that waits for one key press and hands it to the caller, with the global
 * hot keys lifted meanwhile. Construction starts the pause; event() passes each press to
 * handleKeyPress(), which either shows a refusal and keeps waiting, or reports the key and closes.
 * Accepting, cancelling and destruction all end in finish(), which acts once: it starts putting
 * the keys back and emits closed(). The two coroutines at the end wrap this in an awaitable call.
 * Text is painted by hand, so sizeHint(), paintEvent() and resizeEvent() must agree on the same
 * layout.
 */
#include "kit/hotkeys/rebind_key_dialog.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <qcoro/qcorosignal.h>

#include "kit/hotkeys/hid_usage.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/style_roles.h"
#include "kit/theme/vebrin_style.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace hotkeys {
namespace {

constexpr int kWidth = 400;          // logical pixels
constexpr int kPadding = 24;         // around the content
constexpr int kGap = 12;             // between title, body and note
constexpr int kSnackHeight = 64;     // room kept for a refusal (two lines)
constexpr int kButtonRowHeight = 40; // the cancel button's row

// Returned by value, so a theme built on the spot, when none is installed, serves callers just
// like the installed one.
AppTheme currentTheme()
{
    if (const AppTheme *theme = installedAppTheme())
        return *theme;
    return buildAppTheme(AppColors::palette());
}

// Height of `text` wrapped to `width` in `font`.
int wrappedHeight(const QString &text, const QFont &font, int width)
{
    // An empty text takes no line at all. The 10000 below is merely a height that wrapped text
    // should not reach, so only the width limits it.
    if (text.isEmpty())
        return 0;
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height();
}

// The fonts of the four kinds of text. Measuring and painting both take them from fontsOf(), so
// the height reserved for a text is the height it is drawn with.
struct Fonts
{
    QFont title;
    QFont body;
    QFont note;
    QFont snack;
};

Fonts fontsOf(const AppTheme &theme)
{
    return Fonts{theme.dialog.title.font(), theme.font(TextStyle::bodyLarge), theme.font(TextStyle::bodySmall),
                 theme.snackBar.content.font()};
}

} // namespace

RebindKeyDialog::RebindKeyDialog(TimerSource &timers, const Preferences &prefs, PttHotkeys &keys, QString title,
                                 QString cancelLabel, KeyValidator validate, KeyPicked onPicked, QWidget *parent)
    : QDialog(parent), m_title(std::move(title)), m_validate(std::move(validate)), m_onPicked(std::move(onPicked)),
      m_timers(timers), m_prefs(prefs), m_keys(keys)
{
    // The keys stay quiet while the user picks; finish() puts them back.
    m_pause.emplace(HotkeyPause::begin(m_keys));

    setModal(true);
    setWindowTitle(m_title);
    setFocusPolicy(Qt::StrongFocus);
    m_cancel = new QPushButton(cancelLabel, this);
    setButtonVariant(m_cancel, ButtonVariant::text);
    // Space or Enter on a focused button would press it: keys belong to the dialog alone.
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setAutoDefault(false);
    // reject() goes through done() like accept() does, so cancelling also puts the keys back; no
    // key is reported.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    retranslate();
}

RebindKeyDialog::~RebindKeyDialog()
{
    // Needed when the dialog is deleted without being closed, for instance along with its parent:
    // the keys would otherwise stay lifted and a waiting showRebindKeyDialog() would not resume.
    // After a normal close it does nothing.
    finish();
}

// Adds up the rows in the order paintEvent() draws them. The fixed parts come to 188, so a title
// 28 high and a body 24 high give 240; a note 16 high adds 28 with its gap. Room for a refusal is
// always included, so the window need not grow when one appears.
QSize RebindKeyDialog::sizeHint() const
{
    const Fonts fonts = fontsOf(currentTheme());
    const int inner = kWidth - 2 * kPadding;
    int height = kPadding + wrappedHeight(m_title, fonts.title, inner) + kGap +
                 wrappedHeight(i18n::tr(QStringLiteral("press_any_key")), fonts.body, inner);
    if (const QString note = unavailableNote(); !note.isEmpty())
        height += kGap + wrappedHeight(note, fonts.note, inner);
    height += kGap + kSnackHeight + kGap + kButtonRowHeight + kPadding;
    return {kWidth, height};
}

// Modifiers count as keys of their own: pressing Ctrl+M offers Ctrl first, because its press
// arrives first.
int RebindKeyDialog::logicalKeyId(const QKeyEvent &event)
{
    const int key = event.key();
    return key == Qt::Key_unknown ? 0 : key;
}

quint32 RebindKeyDialog::physicalKey(const QKeyEvent &event)
{
    return hid::usageForXKeycode(int(event.nativeScanCode()));
}

// Key presses stop here instead of reaching QDialog, which would close on Escape, press a default
// button on Enter and move the focus on Tab.
bool RebindKeyDialog::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claims the key before any shortcut of the window sees it.
        event->accept();
        return true;
    case QEvent::KeyPress:
        handleKeyPress(*static_cast<QKeyEvent *>(event));
        return true;
    case QEvent::KeyRelease:
        return true;
    default:
        return QDialog::event(event);
    }
}

void RebindKeyDialog::handleKeyPress(const QKeyEvent &event)
{
    // A key held down repeats its press; only the first one counts. After finish() further presses
    // are ignored, so a second key cannot be reported.
    if (event.isAutoRepeat() || m_finished)
        return;
    const int keyId = logicalKeyId(event);
    if (keyId == 0)
        return;
    std::optional<QString> refusal;
    try {
        // Without a validator every known key is accepted. If the validator throws, the key is
        // dropped without a message on screen and the dialog goes on waiting.
        refusal = m_validate ? m_validate(keyId) : std::nullopt;
    } catch (const std::exception &e) {
        qCWarning(lcHotkeys).noquote() << "[PTT] key validator failed:" << e.what();
        return;
    }
    if (refusal) {
        showError(*refusal);
        return;
    }
    const quint32 physical = physicalKey(event);
    // The callback is the caller's code and may delete this dialog; the guarded pointer tells
    // whether accept() may still be called.
    QPointer<RebindKeyDialog> self(this);
    // Runs before accept(), because closing starts the restore, which reads the preferences: a key
    // stored here is already among those put back. If it throws, the dialog closes all the same.
    if (m_onPicked) {
        try {
            m_onPicked(keyId, physical);
        } catch (const std::exception &e) {
            qCWarning(lcHotkeys).noquote() << "[PTT] storing the picked key failed:" << e.what();
        }
    }
    if (self)
        accept();
}

void RebindKeyDialog::showError(const QString &text)
{
    // Stops the timer of an earlier refusal, which would clear the new text too soon: with
    // refusals at 0 s and 3 s, the second would vanish at 4 s instead of 7 s.
    if (m_errorTimer)
        m_errorTimer->cancel();
    m_error = text;
    m_errorTimer = m_timers.start(this, kErrorShownFor, [this] {
        m_error.clear();
        update();
    });
    update();
}

void RebindKeyDialog::done(int result)
{
    finish();
    QDialog::done(result);
}

void RebindKeyDialog::finish()
{
    if (m_finished)
        return;
    // Set before anything else, so that a call made while the steps below run, or the later one
    // from the destructor, returns at once.
    m_finished = true;
    if (m_errorTimer)
        m_errorTimer->cancel();
    if (m_pause) {
        // Detached, because a destructor cannot wait: the restore takes over the pause and may end
        // after the dialog is gone.
        async::detach(HotkeyPause::restore(m_prefs, std::move(*m_pause)), "hotkeys.restore");
        m_pause.reset();
    }
    Q_EMIT closed();
}

void RebindKeyDialog::retranslate()
{
    // The body text and the note are looked up anew whenever they are measured or painted, so
    // asking for both is enough to change their language.
    updateGeometry();
    update();
}

QString RebindKeyDialog::unavailableNote() const
{
    return m_keys.globalHotKeysAvailable() ? QString() : i18n::tr(QStringLiteral("hotkeys_global_unavailable"));
}

void RebindKeyDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The dialog has no layout object to size it. Resizing also leads to resizeEvent(), which
    // places the cancel button.
    resize(sizeHint());
    // The dialog itself takes the focus, since it, not a child, handles the key presses.
    setFocus(Qt::OtherFocusReason);
}

void RebindKeyDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void RebindKeyDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // At least 88 wide and placed from the bottom right corner: in a 400 by 240 window an 88 wide
    // button starts at x = 288, y = 176.
    const QSize button = m_cancel->sizeHint().expandedTo(QSize(88, kButtonRowHeight));
    m_cancel->setGeometry(width() - kPadding - button.width(), height() - kPadding - kButtonRowHeight, button.width(),
                          kButtonRowHeight);
}

void RebindKeyDialog::paintEvent(QPaintEvent *)
{
    const AppTheme theme = currentTheme();
    const Fonts fonts = fontsOf(theme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A window of its own (the window manager draws the frame): square corners, the dialog's border.
    decoration::paintBox(&p, QRectF(rect()), 0, theme.dialog.fill, theme.dialog.border);

    const int inner = width() - 2 * kPadding;
    int y = kPadding;
    // Draws one text and moves y past it and one gap, so after the last text y is already the top
    // of the room kept for a refusal.
    auto drawText = [&](const QString &text, const QFont &font, const QColor &color) {
        const int h = wrappedHeight(text, font, inner);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRect(kPadding, y, inner, h), Qt::TextWordWrap | Qt::AlignLeading | Qt::AlignTop, text);
        y += h + kGap;
    };
    drawText(m_title, fonts.title, theme.dialog.titleColor);
    drawText(i18n::tr(QStringLiteral("press_any_key")), fonts.body, AppColors::onSurface70());
    if (const QString note = unavailableNote(); !note.isEmpty())
        drawText(note, fonts.note, AppColors::textTertiary());

    if (!m_error.isEmpty()) {
        const int textHeight = std::min(wrappedHeight(m_error, fonts.snack, inner - 32), kSnackHeight - 24);
        const QRectF box(kPadding, y, inner, textHeight + 24);
        decoration::paintShadow(&p, box, theme.snackBar.radius,
                                BoxShadow{QColor(0, 0, 0, 60), QPointF(0, 2), theme.snackBar.elevation, 0});
        decoration::paintBox(&p, box, theme.snackBar.radius, theme.snackBar.fill, BorderSide{AppColors::danger(), 1});
        p.setFont(fonts.snack);
        p.setPen(theme.snackBar.contentColor);
        p.drawText(box.adjusted(16, 12, -16, -12), Qt::TextWordWrap | Qt::AlignLeading | Qt::AlignVCenter, m_error);
    }
}

QCoro::Task<> showRebindKeyDialog(TimerSource &timers, const Preferences &prefs, PttHotkeys &keys, QWidget *context,
                                  QString cancelLabel, KeyValidator validate, KeyPicked onPicked, QString title)
{
    // The dialog lives as a child of `context` (dies with it); `closed` reaches this frame through
    // a receiver of its own, so a dialog destroyed along with its parent still completes the wait.
    auto *dialog = new RebindKeyDialog(timers, prefs, keys, std::move(title), std::move(cancelLabel),
                                       std::move(validate), std::move(onPicked), context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    async::CompletionSignal done;
    // Queued, so the coroutine resumes from the event loop and not inside finish(), which may be
    // running in the dialog's destructor. Connected before open(), so no close can be missed.
    QObject::connect(dialog, &RebindKeyDialog::closed, &done, &async::CompletionSignal::complete, Qt::QueuedConnection);
    dialog->open();
    co_await done.wait();
}

QCoro::Task<bool> rebindHotkey(TimerSource &timers, Preferences &prefs, PttHotkeys &keys, QWidget *context,
                               HotkeyAction action)
{
    QString title;
    switch (action) {
    case HotkeyAction::ptt:
        title = i18n::tr(QStringLiteral("push_to_talk_key"));
        break;
    case HotkeyAction::mute:
        title = i18n::tr(QStringLiteral("mute_key"));
        break;
    case HotkeyAction::deafen:
        title = i18n::tr(QStringLiteral("deafen_key"));
        break;
    }
    // Shared with the callback, which the dialog holds. It is set before storing, so the result is
    // true for a picked key even when storing it failed.
    auto picked = std::make_shared<bool>(false);
    auto store = [&prefs, action, picked](int keyId, quint32 physicalKey) {
        *picked = true;
        if (!storeHotkey(prefs, action, keyId, physicalKey))
            qCWarning(lcHotkeys).noquote() << "[PTT] could not store the" << actionName(action) << "key";
    };
    // The empty validator lets every known key through. The callback keeps a reference to `prefs`,
    // which must therefore outlive the dialog.
    auto shown = showRebindKeyDialog(timers, prefs, keys, context, i18n::tr(QStringLiteral("cancel")), {},
                                     std::move(store), title);
    co_await std::move(shown);
    co_return bool(*picked);
}

} // namespace hotkeys
