/*
 * Builds the encryption tab from the service's current status and throws the widgets away whenever
 * that status, the busy flag or the device list changes. State lives in members, not in widgets,
 * so rebuild() can recreate the cards at any time. Button clicks start coroutines through
 * async::detach; these call the service or open a dialog or flow, then come back to rebuild() or
 * setBusy(). Since the pane can be destroyed while one of them waits, they test an OwnerGuard
 * before touching members again. The device listing loads separately from the status and is shown
 * only while the status is ready.
 */
#include "features/e2ee/e2ee_settings_pane.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/controls/badges/badges.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/l10n/translations.h"
#include "core/services/env.h"
#include "core/theme/app_colors.h"
#include "core/utils/format/time_ago.h"
#include "features/e2ee/e2ee_flows.h"
#include "features/e2ee/e2ee_widgets.h"

namespace {

using crypto::E2eeStatus;
using e2ee_ui::t;

// Takes the object name first and the text second, the reverse of e2ee_ui::button.
QPushButton *paneButton(const char *name, const QString &text)
{
    return e2ee_ui::button(text, name);
}

// Also the basis for the device title's limit in deviceRow, which is half of this: 320 px.
constexpr int kBodyWidth = 640;       // px, the widest a card's body runs
constexpr int kDialogTextWidth = 420; // px
constexpr int kIconSize = 24;         // px
// One hour in milliseconds. A device seen more recently than this reads as "just now".
constexpr qint64 kJustNowMs = 3'600'000;

constexpr Glyph kLock{0xe897};
constexpr Glyph kLockOpen{0xe898};
constexpr Glyph kLockOutline{0xe899};
constexpr Glyph kKey{0xe0da};
constexpr Glyph kWarning{0xe002};
constexpr Glyph kCloudOff{0xe2c1};
constexpr Glyph kDevices{0xe1b1};
constexpr Glyph kPhone{0xe324};
constexpr Glyph kInfo{0xe88f};

// Orange: the opted-out lock, the storage fault and the memory-vault warning.
QColor warningColor()
{
    return AppColors::pick(QColor(0xf0, 0xa0, 0x3c), QColor(0xa8, 0x5f, 0x00));
}

// Passes an empty name on, so the label stays unnamed; callers that need to find it set an object
// name afterwards. The width limit applies to the label itself, and a caller may lower it, as
// confirmDialog does.
QLabel *textLabel(const QString &text, const QColor &color, int pixelSize, int weight = 400)
{
    QLabel *label = e2ee_ui::label(text, "", pixelSize, weight, color);
    label->setMaximumWidth(kBodyWidth);
    return label;
}

// An icon followed by a line of text.
QWidget *iconLine(Glyph glyph, const QColor &color, QWidget *text, qreal size = kIconSize)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new GlyphIcon(glyph, size, color), 0, Qt::AlignTop);
    row->addWidget(text, 1);
    return line;
}

// Returns a frame that has no parent yet and whose layout is a QVBoxLayout. statusCard and
// devicesCard cast the layout back to that type without a check, so the two must change together.
QFrame *card(const char *name)
{
    auto *frame = new QFrame;
    frame->setObjectName(QString::fromLatin1(name));
    // The selector names this one frame. QLabel derives from QFrame, so a bare "QFrame" rule would
    // also give the labels inside the card a background and rounded corners. HexArgb keeps the
    // colour's alpha, which the plain name() would drop.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 14px; }")
                             .arg(QString::fromLatin1(name), AppColors::cardBackground().name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(10);
    return frame;
}

// An outlined paneButton, in the text colour or in the danger colour.
QPushButton *outlined(const char *name, const QString &text, bool danger = false)
{
    QPushButton *b = paneButton(name, text);
    const QColor ink = danger ? AppColors::statusText(AppColors::danger()) : AppColors::onSurface();
    // %1 is used for both the text and the border, so they always match; %2 replaces both while
    // the button is disabled.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %1;"
                                    " border-radius: 10px; padding: 8px 16px; font-weight: 600; }"
                                    " QPushButton:disabled { color: %2; border-color: %2; }")
                         .arg(ink.name(), AppColors::textTertiary().name()));
    return b;
}

// A yes/no dialog: title, text, "Cancel" and the confirming paneButton.
QDialog *confirmDialog(QWidget *parent, const char *title, const char *body, const char *confirm, bool danger)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("e2eeConfirm"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(t(title));
    auto *column = new QVBoxLayout(dialog);
    column->addWidget(textLabel(t(title), AppColors::onSurface(), 18, 700));
    QLabel *text = textLabel(t(body), AppColors::textSecondary(), 14);
    // Replaces the wider limit that textLabel has just set.
    text->setMaximumWidth(kDialogTextWidth);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = paneButton("cancel", t("cancel"));
    QPushButton *yes = danger ? outlined("confirm", t(confirm), true) : paneButton("confirm", t(confirm));
    buttons->addWidget(cancel);
    buttons->addWidget(yes);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

} // namespace

// Sets up the scroll area once; later changes replace only the content widget inside it. The
// service reference is taken from the session, so the session must outlive the pane.
E2eeSettingsPane::E2eeSettingsPane(SessionContext &session, Flows flows, QWidget *parent)
    : QWidget(parent), m_session(session), m_service(session.e2ee().service()), m_flows(std::move(flows))
{
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *page = new QWidget;
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(24, 24, 24, 24);
    // The stretch stays as the last item, and rebuild() inserts the content at index 0 above it,
    // which keeps the cards at the top when the pane is taller than they are.
    m_column->addStretch(1);
    scroll->setWidget(page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Passing `this` as the context drops the connection when the pane is destroyed, so the lambda
    // can't run on a dead pane.
    connect(&m_service, &crypto::E2eeService::statusChanged, this, [this] { rebuild(); });
    // Enrolling or restoring while the pane is open registers this device afterwards: list again.
    connect(&m_service, &crypto::E2eeService::deviceRegistered, this,
            [this] { async::detach(this, loadDevices(), "loading the encryption devices"); });
    // Set before the first listing is requested, because deviceRow compares each record with it to
    // mark this device.
    m_thisDeviceId = installDeviceId(m_session.app().preferences());
    // Shows the status at once instead of waiting for the listing; until that arrives, the devices
    // card shows its loading text.
    rebuild();
    async::detach(this, loadDevices(), "loading the encryption devices");
}

// Deletes the old cards and builds new ones from m_service, m_busy and m_devices. Pointers to
// widgets inside the content are invalid after this call, so nothing should keep one across it.
void E2eeSettingsPane::rebuild()
{
    // On the first call m_content is null and the delete does nothing.
    delete m_content;
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(statusCard(m_service.status()));
    // The listing may already be loaded under another status; it then waits in m_devices and
    // appears as soon as the status turns ready.
    if (m_service.status() == E2eeStatus::ready)
        column->addWidget(devicesCard());
    m_column->insertWidget(0, m_content);
    m_content->show(); // a child added to a shown pane stays hidden otherwise
}

// Chooses headline, notes and actions by status. The helper lambdas capture the local column by
// reference and run only during this call; the click handlers outlive it and therefore capture
// nothing but `this`.
QWidget *E2eeSettingsPane::statusCard(E2eeStatus status)
{
    QFrame *frame = card("e2eeStatusCard");
    auto *column = static_cast<QVBoxLayout *>(frame->layout());
    const auto head = [&](Glyph glyph, const QColor &color, const char *headline, const char *body) {
        QLabel *title = textLabel(t(headline), AppColors::onSurface(), 17, 700);
        title->setObjectName(QStringLiteral("headline"));
        column->addWidget(iconLine(glyph, color, title));
        column->addWidget(textLabel(t(body), AppColors::textSecondary(), 14));
    };
    const auto note = [&](const QString &text, const QColor &color, const char *name) {
        QLabel *label = textLabel(text, color, 13);
        label->setObjectName(QString::fromLatin1(name));
        column->addWidget(iconLine(kInfo, color, label, 16));
    };
    // Puts the button in a row with a trailing stretch, so it keeps its natural width instead of
    // filling the card, and hands it back so the caller can connect or disable it.
    const auto action = [&](QPushButton *b) {
        auto *row = new QHBoxLayout;
        row->addWidget(b);
        row->addStretch(1);
        column->addLayout(row);
        return b;
    };
    const auto retryButton = [&] {
        QPushButton *b = action(outlined("retry", t("e2ee_retry")));
        // The enabled state is read once, while building. That is why setBusy has to rebuild for a
        // change to show.
        b->setEnabled(!m_busy);
        connect(b, &QPushButton::clicked, this, [this] { async::detach(this, retry(), "retrying encryption"); });
    };
    switch (status) {
    case E2eeStatus::ready: {
        head(kLock, AppColors::success(), "e2ee_on_headline", "e2ee_on_body");
        // Ready covers more than one vault mode; the extra note appears only when the vault is in
        // memory mode.
        if (m_service.vaultMode() == crypto::VaultMode::memory)
            note(t("e2ee_on_memory_only"), AppColors::statusText(warningColor()), "memoryOnly");
        note(t("e2ee_verify_where"), AppColors::textSecondary(), "verifyWhere");
        auto *row = new QHBoxLayout;
        QPushButton *optOut = outlined("optOut", t("e2ee_opt_out"));
        optOut->setEnabled(!m_busy);
        QPushButton *remove = outlined("removeKey", t("e2ee_remove_device"), true);
        row->addWidget(optOut);
        row->addWidget(remove);
        row->addStretch(1);
        column->addLayout(row);
        connect(optOut, &QPushButton::clicked, this,
                [this] { async::detach(this, confirmOptOut(), "opting out of encryption"); });
        connect(remove, &QPushButton::clicked, this,
                [this] { async::detach(this, confirmRemove(), "removing the key from this device"); });
        break;
    }
    case E2eeStatus::optedOut: {
        head(kLockOpen, warningColor(), "e2ee_optout_headline", "e2ee_optout_body");
        note(t("e2ee_optout_existing"), AppColors::textSecondary(), "optOutExisting");
        QPushButton *optIn = action(paneButton("optIn", t("e2ee_opt_in")));
        optIn->setEnabled(!m_busy);
        // Opting back in goes straight to the request, whereas opting out passes through
        // confirmOptOut first.
        connect(optIn, &QPushButton::clicked, this,
                [this] { async::detach(this, requestOptOut(false), "opting back in to encryption"); });
        break;
    }
    case E2eeStatus::needsEnrollment:
        head(kLockOpen, AppColors::textSecondary(), "e2ee_off_headline", "e2ee_off_body");
        // openFlow calls this function without checking it, and calling an empty std::function
        // throws, so the button must exist only when the flow is set.
        if (m_flows.enroll)
            connect(action(paneButton("turnOn", t("e2ee_turn_on"))), &QPushButton::clicked, this,
                    [this] { async::detach(this, openFlow(true), "turning encryption on"); });
        break;
    case E2eeStatus::needsRestore:
        head(kLockOutline, AppColors::textSecondary(), "e2ee_restore_headline", "e2ee_restore_body");
        // The note is left out when the service has no fingerprint to report. The same value is
        // later handed to the restore flow by openFlow.
        if (const auto &fingerprint = m_service.lostFingerprint())
            note(
                i18n::trArgs(QStringLiteral("e2ee_restore_known_key"), {{QStringLiteral("fingerprint"), *fingerprint}}),
                AppColors::textSecondary(), "knownKey");
        // The same condition as for enrolment: without a restore flow there is no button that
        // could call it.
        if (m_flows.restore)
            connect(action(paneButton("restore", t("e2ee_restore_open"))), &QPushButton::clicked, this,
                    [this] { async::detach(this, openFlow(false), "entering the recovery phrase"); });
        break;
    case E2eeStatus::storageFault:
        head(kWarning, warningColor(), "e2ee_storage_fault_headline", "e2ee_storage_fault_body");
        retryButton();
        break;
    case E2eeStatus::unknown:
        head(kCloudOff, AppColors::textSecondary(), "e2ee_unknown_headline", "e2ee_unknown_body");
        retryButton();
        break;
    // Both statuses share one card with no action, since nothing on this pane can change them.
    case E2eeStatus::disabled:
    case E2eeStatus::unsupported:
        head(kLockOpen, AppColors::textSecondary(), "e2ee_disabled_headline", "e2ee_off_body");
        break;
    }
    return frame;
}

// Shows one of four states: no answer yet, a failed listing, an empty list, or one row per device.
// rebuild() calls it only when the status is ready.
QWidget *E2eeSettingsPane::devicesCard()
{
    QFrame *frame = card("e2eeDevicesCard");
    auto *column = static_cast<QVBoxLayout *>(frame->layout());
    column->addWidget(iconLine(kDevices, AppColors::textSecondary(),
                               textLabel(t("e2ee_devices_title"), AppColors::onSurface(), 17, 700)));
    column->addWidget(textLabel(t("e2ee_devices_body"), AppColors::textSecondary(), 14));
    const auto muted = [&](const char *key) {
        QLabel *label = textLabel(t(key), AppColors::textTertiary(), 13);
        label->setObjectName(QStringLiteral("devicesState"));
        column->addWidget(label);
    };
    // The order of the tests matters: the optional must hold a result before ok() is asked, and
    // ok() must be true before the list inside is read.
    if (!m_devices) {
        QLabel *loading = textLabel(QStringLiteral("…"), AppColors::textTertiary(), 13);
        loading->setObjectName(QStringLiteral("devicesLoading"));
        column->addWidget(loading);
    } else if (!m_devices->ok()) {
        muted("e2ee_devices_failed");
    } else if (m_devices->value->isEmpty()) {
        muted("e2ee_devices_empty");
    } else {
        for (const DeviceRecord &device : *m_devices->value)
            column->addWidget(deviceRow(device));
    }
    return frame;
}

QWidget *E2eeSettingsPane::deviceRow(const DeviceRecord &device)
{
    // The emptiness test keeps a record without an id from matching when this device's id is empty
    // too.
    const bool thisDevice = !device.deviceId.isEmpty() && device.deviceId == m_thisDeviceId;
    // Falls back from label to platform to a general text. An empty string counts as missing, so a
    // record with label "" and platform "Linux" is titled "Linux".
    QString title = device.label.value_or(QString());
    if (title.isEmpty())
        title = device.platform.value_or(QString());
    if (title.isEmpty())
        title = t("e2ee_devices_title");
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("deviceRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->addWidget(new GlyphIcon(thisDevice ? kPhone : kDevices, 20,
                                  thisDevice ? AppColors::success() : AppColors::textTertiary()),
                    0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    auto *first = new QHBoxLayout;
    QLabel *name = textLabel(title, AppColors::onSurface(), 14, 600);
    name->setObjectName(QStringLiteral("deviceTitle"));
    // textLabel turns wrapping on; a title must stay on one line to be cut with an ellipsis. The
    // width is measured with the label's own metrics, after its size and weight are set, so the
    // cut fits the font in use.
    name->setWordWrap(false);
    name->setText(name->fontMetrics().elidedText(title, Qt::ElideRight, kBodyWidth / 2));
    first->addWidget(name);
    if (thisDevice) {
        QLabel *tag = textLabel(t("e2ee_devices_this"), AppColors::statusText(AppColors::success()), 12, 600);
        tag->setObjectName(QStringLiteral("thisDevice"));
        first->addWidget(tag);
    }
    first->addStretch(1);
    texts->addLayout(first);
    // Stays in place when the record has no time or when the time does not parse as ISO 8601.
    QString seen = t("e2ee_devices_seen_unknown");
    const QDateTime when = device.lastSeen ? QDateTime::fromString(*device.lastSeen, Qt::ISODateWithMs) : QDateTime();
    if (when.isValid()) {
        const QDateTime now = m_session.app().clock().now();
        // Both times are compared as milliseconds since the epoch, so their time zones don't
        // matter. Seen 59 minutes ago gives 3,540,000, below the limit, so "just now"; exactly 60
        // minutes gives 3,600,000, which is not below it, and goes to formatTimeAgo. A time ahead
        // of the local clock gives a negative difference and also reads "just now".
        const QString ago = now.toMSecsSinceEpoch() - when.toMSecsSinceEpoch() < kJustNowMs
                                ? t("time_ago_just_now")
                                : display::formatTimeAgo(when, now);
        seen = i18n::trArgs(QStringLiteral("e2ee_devices_seen"), {{QStringLiteral("when"), ago}});
    }
    QLabel *seenLabel = textLabel(seen, AppColors::textTertiary(), 12);
    seenLabel->setObjectName(QStringLiteral("deviceSeen"));
    texts->addWidget(seenLabel);
    line->addLayout(texts, 1);
    return row;
}

// Rebuilds only on a real change, because the retry, opt-out and opt-in buttons take their enabled
// state from m_busy when they are created.
void E2eeSettingsPane::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    rebuild();
}

// Evaluates the status again with the buttons disabled. A status change during the wait redraws
// the pane through statusChanged, still busy; the final setBusy(false) enables the buttons again
// even when the status stayed the same.
QCoro::Task<> E2eeSettingsPane::retry()
{
    async::OwnerGuard guard(this);
    setBusy(true);
    auto evaluation = m_service.evaluate();
    co_await std::move(evaluation);
    if (guard)
        setBusy(false);
}

// Serves both directions: true opts out, false opts back in. The new status isn't set here; the
// cards read it from the service when they are rebuilt.
QCoro::Task<> E2eeSettingsPane::requestOptOut(bool optedOut)
{
    async::OwnerGuard guard(this);
    setBusy(true);
    auto request = m_service.setOptedOut(optedOut);
    const bool accepted = co_await std::move(request);
    // The pane may be gone after the wait, and both the busy flag and the snack bar need it.
    if (!guard)
        co_return;
    setBusy(false);
    if (!accepted)
        e2ee_ui::snack(this, "e2ee_err_unavailable");
}

// Asks first and sends the request only on an explicit yes. The pane isn't busy while the question
// is open; requestOptOut sets that once the answer is in.
QCoro::Task<> E2eeSettingsPane::confirmOptOut()
{
    async::OwnerGuard guard(this);
    QDialog *dialog = confirmDialog(this, "e2ee_optout_title", "e2ee_optout_confirm_body", "e2ee_opt_out", false);
    auto waiting = dialogs::openAndWait(dialog);
    const int answer = co_await std::move(waiting);
    if (!guard || answer != QDialog::Accepted)
        co_return;
    auto request = requestOptOut(true);
    co_await std::move(request);
}

// Works like confirmOptOut but calls the service directly, without the busy flag.
QCoro::Task<> E2eeSettingsPane::confirmRemove()
{
    async::OwnerGuard guard(this);
    QDialog *dialog = confirmDialog(this, "e2ee_remove_title", "e2ee_remove_body", "e2ee_remove_confirm", true);
    auto waiting = dialogs::openAndWait(dialog);
    const int answer = co_await std::move(waiting);
    if (!guard || answer != QDialog::Accepted)
        co_return;
    auto forgetting = m_service.forgetOnThisDevice();
    co_await std::move(forgetting);
    // Draws the status the service holds after forgetting the key, without relying on
    // statusChanged having been emitted.
    if (guard)
        rebuild();
}

// True opens the enrolment flow, false the restore flow. The chosen function must be set, which
// statusCard ensures by offering a button only for a flow that exists.
QCoro::Task<> E2eeSettingsPane::openFlow(bool enroll)
{
    async::OwnerGuard guard(this);
    auto flow = enroll ? m_flows.enroll(this) : m_flows.restore(this, m_service.lostFingerprint());
    const bool done = co_await std::move(flow);
    // A cancelled flow answers false and leaves the pane as it is.
    if (guard && done)
        rebuild();
}

// Runs when the pane opens and again after each deviceRegistered signal. The earlier list stays
// visible during a reload, since m_devices is replaced only when the answer arrives; a failed
// answer replaces it too and shows the failure text.
QCoro::Task<> E2eeSettingsPane::loadDevices()
{
    async::OwnerGuard guard(this);
    auto listing = m_session.e2ee().keysApi().listDevices();
    KeysResult<QList<DeviceRecord>> devices = co_await std::move(listing);
    if (!guard)
        co_return;
    m_devices = std::move(devices);
    rebuild();
}

// Connects the pane to the real flows; taking them as functions lets the pane be built with others
// or with none. Enrolment is started with rotate set to false.
QWidget *makeE2eeSettingsPane(SessionContext &session, QWidget *parent)
{
    crypto::E2eeService &service = session.e2ee().service();
    E2eeSettingsPane::Flows flows;
    // Both lambdas hold the service by reference, so it must live as long as the pane that stores
    // them.
    flows.enroll = [&service](QWidget *over) { return showE2eeEnrollFlow(over, service, false); };
    flows.restore = [&service](QWidget *over, std::optional<QString> fingerprint) {
        return showE2eeRestoreFlow(over, service, std::move(fingerprint));
    };
    return new E2eeSettingsPane(session, std::move(flows), parent);
}
