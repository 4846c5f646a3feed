/*
 * Builds the member's dialog from the inputs and from the actions that are set, then turns clicks
 * into calls of those actions. User changes of the volume go through setVolume, which redraws
 * slider and label and reports the value, while setInputVolume takes a value from outside and
 * reports nothing. Actions that run after the menu closes are copied out of m_actions first. The
 * soundboard entry works with coroutines: loadBlocked fills m_blocked and swaps the button, and
 * runBlock sends the change on behalf of the parent widget.
 */
#include "features/voice/voice_member_menu.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>

#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/voice/voice_room_paint.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/dialogs/in_window.h"
#include "kit/controls/toasts/toast_messenger.h"

using namespace voice_view;

namespace {

// Fixed width of the scrolled column in pixels; the scroll area's minimum is 4 more, so the column
// fits without being cut at the side.
constexpr int kBodyWidth = 420;

QString menuText(const QString &key)
{
    return i18n::tr(key);
}

// Orange leaves the switch for the last return, which also gives a tone outside the enumerators a
// colour.
QColor menuToneColour(EntryTone tone)
{
    switch (tone) {
    case EntryTone::softDanger:
        return AppColors::pick(QColor(0xFFE57373), QColor(0xFFA8231C));
    case EntryTone::green:
        return AppColors::pick(QColor(0xFF10B981), QColor(0xFF035E44));
    case EntryTone::orange:
        break;
    }
    return AppColors::pick(QColor(0xFFFFA726), QColor(0xFFC2410C));
}

// The colour is captured by value, so the role keeps returning the tone picked when the button was
// built; a changed tone needs a new button, as loadBlocked makes.
QPushButton *menuEntryButton(Glyph icon, const QString &label, const QColor &colour, QWidget *parent)
{
    auto *b = new GlyphButton(label, icon, 18, ButtonVariant::text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setForegroundRole([colour] { return colour; });
    return b;
}

} // namespace

VoiceMemberMenu::VoiceMemberMenu(AppContext &app, const MemberMenuInputs &inputs, VoiceMemberMenuActions actions,
                                 QWidget *parent)
    : QDialog(parent), m_app(&app), m_in(inputs), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("voice-member-menu"));
    setWindowTitle(inputs.displayName);
    setModal(true);
    // The raw input is kept beside the menu's own value, because setInputVolume compares against
    // the input and not against what the user has set since.
    m_inputVolume = inputs.volume;
    m_volume = menuVolume(inputs.volume);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 14);
    outer->setSpacing(10);
    auto *title = new QLabel(inputs.displayName, this);
    title->setObjectName(QStringLiteral("voice-member-menu-title"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    // Caps a long wrapped name: with a line spacing of 16 the limit is 2 * 16 + 24 = 56 pixels.
    // The metrics are read before the 18px style is set, so the 24 also has to cover the larger
    // font.
    title->setMaximumHeight(2 * title->fontMetrics().lineSpacing() + 24);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    outer->addWidget(title);

    auto *body = new QWidget;
    body->setFixedWidth(kBodyWidth);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (m_actions.watchStream) {
        m_watch = menuEntryButton(voice_paint::kShareGlyph, menuText(QStringLiteral("watch_stream")),
                                  AppColors::primaryLight(), body);
        m_watch->setObjectName(QStringLiteral("voice-member-watch"));
        connect(m_watch, &QPushButton::clicked, this, [this] {
            // The copy keeps the call independent of the menu, whose members are not touched after
            // close().
            const auto watch = m_actions.watchStream;
            close();
            watch();
        });
        column->addWidget(m_watch);
    }
    if (m_actions.volumeChanged) {
        column->addWidget(new QLabel(menuText(QStringLiteral("user_volume")), body));
        auto *row = new QHBoxLayout;
        m_slider = new QSlider(Qt::Horizontal, body);
        m_slider->setObjectName(QStringLiteral("voice-member-volume"));
        m_slider->setRange(0, kVolumeSteps);
        m_slider->setSingleStep(1);
        m_slider->setPageStep(1);
        // Set before valueChanged is connected, so the starting position is not reported as a
        // change by the user.
        m_slider->setValue(volumeStep(m_volume));
        m_slider->installEventFilter(this);
        m_value = new QLabel(voice_view::volumeText(m_volume), body);
        m_value->setObjectName(QStringLiteral("voice-member-volume-value"));
        m_value->setMinimumWidth(44);
        row->addWidget(m_slider, 1);
        row->addWidget(m_value);
        column->addLayout(row);
        connect(m_slider, &QSlider::valueChanged, this, [this](int step) {
            // A second check behind the event filter: a change that reaches the slider some other
            // way during the delay, such as a direct setValue, is not reported either.
            if (!m_ready)
                return;
            // Slider positions are whole steps: with steps of 5 %, position 30 becomes a volume of
            // 1.5, shown as 150 %.
            setVolume(step * kVolumeStep);
        });
        m_reset = menuEntryButton(voice_paint::kRefreshGlyph, menuText(QStringLiteral("reset_volume")),
                                  AppColors::primaryLight(), body);
        m_reset->setObjectName(QStringLiteral("voice-member-reset-volume"));
        // Reset calls setVolume directly, so it passes neither the slider's signal nor its m_ready
        // check.
        connect(m_reset, &QPushButton::clicked, this, [this] { setVolume(1.0); });
        column->addWidget(m_reset, 0, Qt::AlignLeading);
    }
    const QList<MenuEntry> entries = moderationEntries(m_in);
    // Without entries the heading is not built either, and moderationHeading() stays null.
    if (!entries.isEmpty()) {
        if (m_actions.volumeChanged)
            column->addSpacing(12);
        m_heading = new QLabel(menuText(QStringLiteral("moderation")).toUpper(), body);
        m_heading->setObjectName(QStringLiteral("voice-member-moderation"));
        m_heading->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 700; letter-spacing: 1.5px; color: %1;")
                                     .arg(AppColors::textSecondary().name()));
        column->addWidget(m_heading);
        for (MenuEntry e : entries) {
            // m_blocked is still empty here, so the soundboard entry starts with its unblocked
            // look until loadBlocked has an answer.
            const EntryLook look = entryLook(e, m_in, soundboardBlocked());
            QPushButton *b =
                menuEntryButton(Glyph{look.icon}, menuText(look.labelKey), menuToneColour(look.tone), body);
            b->setObjectName(QStringLiteral("voice-member-") + look.labelKey);
            m_entries.insert(int(e), b);
            column->addWidget(b);
            connect(b, &QPushButton::clicked, this, [this, e] {
                switch (e) {
                case MenuEntry::disconnect:
                    askDisconnect();
                    return;
                case MenuEntry::serverMute: {
                    const auto act = m_actions.serverMute;
                    // The new state is the opposite of the one the menu was opened with: a member
                    // muted in m_in gives act(false).
                    const bool next = !m_in.isServerMuted;
                    if (act)
                        act(next);
                    close();
                    return;
                }
                case MenuEntry::serverDeafen: {
                    const auto act = m_actions.serverDeafen;
                    const bool next = !m_in.isServerDeafened;
                    if (act)
                        act(next);
                    close();
                    return;
                }
                case MenuEntry::soundboard:
                    toggleBlock();
                    return;
                case MenuEntry::kick:
                case MenuEntry::ban: {
                    // Picked and copied before close(), because kick and ban run only after the
                    // menu has closed, unlike mute and deafen.
                    const auto act = e == MenuEntry::kick ? m_actions.kick : m_actions.ban;
                    close();
                    if (act)
                        act();
                    return;
                }
                }
            });
        }
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    scroll->setMinimumWidth(kBodyWidth + 4);
    // Needs the finished column, as the size hint counts its entries: a hint of 300 gives a
    // minimum of 304, a hint of 700 is held at 480 and the rest scrolls.
    scroll->setMinimumHeight(std::min(body->sizeHint().height() + 4, 480));
    outer->addWidget(scroll, 1);
    auto *close = new QPushButton(menuText(QStringLiteral("close")), this);
    close->setObjectName(QStringLiteral("voice-member-close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    outer->addWidget(close, 0, Qt::AlignTrailing);

    m_readyTimer = app.timers().start(this, kInputDelay, [this] {
        // Dropping the handle tells the destructor that no timer is left to cancel.
        m_readyTimer.reset();
        m_ready = true;
    });
    // loadBlocked calls soundboardBlockedUsers without checking it, so this condition is its
    // precondition.
    if (soundboardEntry(m_in) && m_actions.soundboardBlockedUsers)
        async::detach(this, loadBlocked(), "soundboard blocks");
}

VoiceMemberMenu::~VoiceMemberMenu()
{
    // A menu closed within the delay would otherwise leave a callback that writes to a destroyed
    // object.
    if (m_readyTimer)
        m_readyTimer->cancel();
}

QPushButton *VoiceMemberMenu::entry(MenuEntry e) const
{
    return m_entries.value(int(e));
}

bool VoiceMemberMenu::eventFilter(QObject *watched, QEvent *event)
{
    // Until the input is ready the slider takes no pointer or key input.
    if (watched == m_slider && !m_ready) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            // Returning true keeps the event from the slider; other types, such as painting, go on
            // to it.
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void VoiceMemberMenu::setInputVolume(double volume)
{
    // Compares with the last input, so a rebuild with the same value keeps the user's change:
    // opened at 1.0 and dragged to 1.5, another 1.0 changes nothing, while 1.2 replaces the 1.5.
    if (volume == m_inputVolume)
        return;
    m_inputVolume = volume;
    m_volume = menuVolume(volume);
    if (m_slider) {
        // Without the blocker setValue would emit valueChanged and send the opener's own value
        // back to it through setVolume.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(volumeStep(m_volume));
        m_value->setText(voice_view::volumeText(m_volume));
    }
}

void VoiceMemberMenu::setVolume(double volume)
{
    m_volume = menuVolume(volume);
    if (m_slider) {
        // Keeps the slider's update from calling setVolume again, so one change is reported once.
        // The label has to be set by hand for the same reason.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(volumeStep(m_volume));
        m_value->setText(voice_view::volumeText(m_volume));
    }
    if (m_actions.volumeChanged)
        m_actions.volumeChanged(m_volume);
}

void VoiceMemberMenu::askDisconnect()
{
    auto *confirm = overlay::inWindow(new QDialog(this), this);
    confirm->setObjectName(QStringLiteral("voice-disconnect-confirm"));
    confirm->setWindowTitle(menuText(QStringLiteral("voice_disconnect_member")));
    // The dialog deletes itself once closed, and m_confirm, a QPointer, then turns null.
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(confirm);
    auto *title = new QLabel(menuText(QStringLiteral("voice_disconnect_member")), confirm);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    column->addWidget(title);
    auto *text = new QLabel(menuText(QStringLiteral("voice_disconnect_confirm")) + QLatin1Char(' ') + m_in.displayName +
                                QLatin1Char('?'),
                            confirm);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(menuText(QStringLiteral("cancel")), confirm);
    cancel->setObjectName(QStringLiteral("voice-disconnect-cancel"));
    auto *yes = new QPushButton(menuText(QStringLiteral("disconnect")), confirm);
    yes->setObjectName(QStringLiteral("voice-disconnect-yes"));
    yes->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 6px 14px;"
                       " font-weight: 600; }")
            .arg(AppColors::pick(QColor(0xFFF44336), QColor(0xFFB42318)).name()));
    buttons->addWidget(cancel);
    buttons->addWidget(yes);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, confirm, &QDialog::reject);
    connect(yes, &QPushButton::clicked, confirm, &QDialog::accept);
    // Only the yes button accepts. Cancelling closes the confirmation alone and leaves the menu
    // open with nothing sent.
    connect(confirm, &QDialog::accepted, this, [this] {
        const auto act = m_actions.disconnect;
        if (act)
            act();
        close();
    });
    m_confirm = confirm;
    // open() returns at once; the answer arrives through the accepted signal.
    confirm->open();
}

void VoiceMemberMenu::toggleBlock()
{
    // Read before closing: a member who is blocked now gives false, which lifts the block.
    const bool next = !soundboardBlocked();
    close();
    // Bound to the parent, since the request has to outlive the menu. Without a parent nothing is
    // sent.
    if (m_actions.setSoundboardBlocked && parentWidget())
        async::detach(parentWidget(), runBlock(next), "soundboard block");
}

// A QCoro task starts running when called, so the members are read here while the menu still
// exists. After the co_await only locals may be used, because the menu can be gone by then.
QCoro::Task<> VoiceMemberMenu::runBlock(bool blocked)
{
    // The menu is closed by now; what follows belongs to the screen that opened it.
    const auto set = m_actions.setSoundboardBlocked;
    const auto notice = m_actions.notice;
    QPointer<QWidget> owner = parentWidget();
    // Stays empty on success, which is what ends the coroutine quietly below.
    std::optional<QString> failure;
    try {
        auto request = set(blocked);
        co_await std::move(request);
    } catch (const ApiException &e) {
        failure = blockFailureKey(e.status);
    } catch (const std::exception &) {
        failure = blockFailureKey(std::nullopt);
    }
    if (!owner || !failure)
        co_return;
    if (notice) {
        notice(*failure);
        co_return;
    }
    if (ToastMessenger *toasts = ToastMessenger::of(owner))
        toasts->show(Toast{i18n::tr(*failure), kNoticeTime});
}

QCoro::Task<> VoiceMemberMenu::loadBlocked()
{
    // Created before the wait so that it can tell afterwards whether the menu was destroyed
    // meanwhile; it must be tested before any member is touched.
    async::OwnerGuard guard(this);
    auto request = m_actions.soundboardBlockedUsers();
    const std::optional<QSet<QString>> blocked = co_await std::move(request);
    // An unreadable list leaves the entry as it was built.
    if (!guard || !blocked)
        co_return;
    m_blocked = *blocked;
    if (QPushButton *old = entry(MenuEntry::soundboard)) {
        // The entry again with the block's state: its label, icon and colour.
        const EntryLook look = entryLook(MenuEntry::soundboard, m_in, soundboardBlocked());
        QPushButton *b =
            menuEntryButton(Glyph{look.icon}, i18n::tr(look.labelKey), menuToneColour(look.tone), old->parentWidget());
        b->setObjectName(QStringLiteral("voice-member-") + look.labelKey);
        connect(b, &QPushButton::clicked, this, [this] { toggleBlock(); });
        if (QLayout *column = old->parentWidget()->layout())
            delete column->replaceWidget(old, b);
        old->deleteLater();
        // Overwrites the old pointer, so entry() does not return the button that is about to be
        // deleted.
        m_entries.insert(int(MenuEntry::soundboard), b);
    }
}
