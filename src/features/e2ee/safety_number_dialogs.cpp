/*
 * Shows the safety number of a contact, as digits and as a QR code, and in key-change mode lets
 * the user accept the contact's new key. loadNumber() looks up the keys, computes the number and
 * sets m_load; rebuild() then draws the page for that state and mode. acceptKey() pins the very
 * key the shown number was computed from and closes the dialog as accepted. The two functions at
 * the end open the dialog in one mode or the other and wait for it to close.
 */
#include "features/e2ee/safety_number_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/controls/dialogs/dialog_wait.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/crypto/crypto_log.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/crypto/identity_pin_store.h"
#include "core/crypto/safety_number.h"
#include "core/l10n/translations.h"
#include "core/services/keys_api.h"
#include "core/theme/app_colors.h"
#include "features/e2ee/e2ee_widgets.h"
#include "features/home/invite_qr.h"

namespace {

using e2ee_ui::button;
using e2ee_ui::label;
using e2ee_ui::snack;
using e2ee_ui::t;

constexpr int kSafetyNumberDialogsWidth = 420; // px

} // namespace

// A missing or empty display name is replaced by a general phrase, so the headline always has
// something to insert. `keyChange` sets only the starting mode; loadNumber can still switch a
// plain dialog to a key change.
SafetyNumberDialog::SafetyNumberDialog(SessionContext &session, std::optional<QString> displayName, QString peerUserId,
                                       bool keyChange, QWidget *parent)
    : QDialog(parent), m_session(session),
      m_name(displayName && !displayName->isEmpty() ? *displayName : t("e2ee_keychange_this_contact")),
      m_peerUserId(std::move(peerUserId)), m_keyChange(keyChange)
{
    setObjectName(keyChange ? QStringLiteral("e2eeKeyChange") : QStringLiteral("e2eeSafetyNumber"));
    setWindowTitle(t(keyChange ? "e2ee_keychange_title" : "e2ee_verify_title"));
    setFixedWidth(kSafetyNumberDialogsWidth);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(20, 20, 20, 20);
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Gives the dialog a page before the lookup starts.
    rebuild();
    async::detach(this, loadNumber(), "loading a safety number");
}

// Runs once on opening and again for each press of retry. It ends in ready with m_result filled,
// or in unavailable with m_result empty; acceptKey relies on that pairing.
QCoro::Task<> SafetyNumberDialog::loadNumber()
{
    async::OwnerGuard guard(this);
    m_load = SafetyNumberLoad::loading;
    rebuild();
    crypto::E2eeSession &e2ee = m_session.e2ee();
    // Through the pin check: a number of a key other than the pinned one is shown as a change to
    // accept, never as the person's number.
    auto lookup = e2ee.service().lookUpKeys({m_peerUserId});
    const KeysResult<UserKeysLookup> keys = co_await std::move(lookup);
    if (!guard)
        co_return;
    // Must come after the lookup, which is what checks the key against the pin. The mode is only
    // ever switched on here, so a retry can't turn a key change back into a plain verification.
    if (!m_keyChange && e2ee.identityPins().isChanged(m_peerUserId)) {
        m_keyChange = true;
        setWindowTitle(t("e2ee_keychange_title"));
    }
    const std::optional<QString> me = m_session.app().tokens().currentUserId();
    const std::shared_ptr<const crypto::Identity> own = e2ee.service().identity();
    // Assumes failure first. Only reaching the end of the try block sets ready, so a failed
    // lookup, no signed-in user, no own identity, a contact missing from the answer and an
    // exception all end in the same state.
    m_load = SafetyNumberLoad::unavailable;
    m_result.reset();
    if (keys.ok() && me && own && keys.value->keys.contains(m_peerUserId)) {
        const QString theirs = keys.value->keys.value(m_peerUserId).identityPub;
        // Covers decoding both keys, computing the number and rendering the code. An exception in
        // any of them drops the partial result.
        try {
            const crypto::PeerIdentity mine = crypto::PeerIdentity::fromBase64(own->publicKeyBase64());
            const crypto::PeerIdentity peer = crypto::PeerIdentity::fromBase64(theirs);
            // Keeps the peer's key next to the number made from it, so that acceptKey can pin that
            // same key. The digits and the QR payload are computed from the same two identities
            // and user ids.
            m_result = SafetyNumberResult{theirs, crypto::safetyNumber(mine, *me, peer, m_peerUserId),
                                          crypto::safetyNumberQrPayload(mine, *me, peer, m_peerUserId)};
            m_qr = invite_qr::render(m_result->qrPayload, kQrSize);
            m_load = SafetyNumberLoad::ready;
        } catch (const std::exception &) {
            m_result.reset();
        }
    }
    rebuild();
}

// Replaces the whole page, so widgets from an earlier state don't linger. Everything shown comes
// from m_load, m_keyChange, m_result, m_qr and m_busy.
void SafetyNumberDialog::rebuild()
{
    delete m_page;
    m_page = new QWidget;
    auto *column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const i18n::Args args{{QStringLiteral("name"), m_name}};
    column->addWidget(
        label(i18n::trArgs(QString::fromLatin1(m_keyChange ? "e2ee_keychange_headline" : "e2ee_verify_headline"), args),
              "headline", 17, 700, AppColors::onSurface()));
    column->addWidget(label(t(m_keyChange ? "e2ee_keychange_body" : "e2ee_verify_body"), "body"));
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    const auto retry = [this] {
        QPushButton *again = button(t("e2ee_retry"), "retry");
        connect(again, &QPushButton::clicked, this,
                [this] { async::detach(this, loadNumber(), "loading a safety number"); });
        return again;
    };
    // m_result may be read only in the ready case, where loadNumber has filled it.
    switch (m_load) {
    case SafetyNumberLoad::loading:
        column->addWidget(label(QStringLiteral("…"), "loading"), 0, Qt::AlignHCenter);
        break;
    case SafetyNumberLoad::unavailable:
        column->addWidget(label(t(m_keyChange ? "e2ee_keychange_unavailable" : "e2ee_verify_unavailable"),
                                "unavailable", 14, 500,
                                m_keyChange ? AppColors::statusText(AppColors::danger()) : AppColors::textSecondary()));
        actions->addWidget(retry());
        break;
    case SafetyNumberLoad::ready: {
        column->addWidget(
            label(t(m_keyChange ? "e2ee_keychange_number_label" : "e2ee_verify_number_label"), "numberLabel", 12));
        const QString formatted = crypto::formatSafetyNumber(m_result->number);
        QLabel *number = label(formatted, "number", 16, 500, AppColors::onSurface());
        // Fixed-width digits keep the groups aligned for comparing. This replaces the font that
        // label() set, including its weight, so the pixel size has to be set again.
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(16);
        number->setFont(mono);
        number->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(number);
        QPushButton *copy = button(t("e2ee_phrase_copy"), "copyNumber");
        copy->setFlat(true);
        // Captures the text by value, so the button copies exactly what this page shows.
        connect(copy, &QPushButton::clicked, this, [this, formatted] {
            QApplication::clipboard()->setText(formatted);
            snack(this, "e2ee_phrase_copied");
        });
        column->addWidget(copy, 0, Qt::AlignLeft);
        QLabel *code = new QLabel;
        code->setObjectName(QStringLiteral("qr"));
        code->setFixedSize(kQrSize, kQrSize);
        code->setAlignment(Qt::AlignCenter);
        // White behind the code whatever the theme, since scanners need the contrast; black text
        // keeps the failure message readable on it.
        code->setStyleSheet(QStringLiteral("background: white; color: black;"));
        // A code that could not be drawn doesn't make the number unavailable: the digits remain
        // usable and a message fills the square.
        if (m_qr.isNull()) {
            code->setWordWrap(true);
            code->setText(t("e2ee_keychange_qr_failed"));
        } else {
            code->setPixmap(QPixmap::fromImage(m_qr));
        }
        column->addWidget(code, 0, Qt::AlignHCenter);
        column->addWidget(label(t("e2ee_verify_their_side"), "theirSide", 12));
        // Accepting is offered only for a changed key whose number is on screen, never while
        // loading or after a failure.
        if (m_keyChange) {
            column->addWidget(label(t("e2ee_keychange_compare"), "compare", 13));
            QPushButton *notNow = button(t("e2ee_keychange_not_now"), "notNow");
            notNow->setEnabled(!m_busy);
            connect(notNow, &QPushButton::clicked, this, &QDialog::reject);
            QPushButton *accept = button(m_busy ? QStringLiteral("…") : t("e2ee_keychange_accept"), "acceptKey");
            accept->setEnabled(!m_busy);
            connect(accept, &QPushButton::clicked, this, [this] { acceptKey(); });
            actions->addWidget(notNow);
            actions->addWidget(accept);
        }
        break;
    }
    }
    // A plain dialog has a close button in each state. A key change has "not now" in that role
    // once the number is ready, so it needs this button only when the number is unavailable.
    if (!m_keyChange || m_load == SafetyNumberLoad::unavailable) {
        QPushButton *close = button(t("close"), "close");
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        actions->addWidget(close);
    }
    column->addLayout(actions);
    m_column->addWidget(m_page);
    m_page->show();
}

// Pins the new key and closes with Accepted. It does nothing without a signed-in user or a loaded
// result.
void SafetyNumberDialog::acceptKey()
{
    const std::optional<QString> me = m_session.app().tokens().currentUserId();
    if (!me || !m_result)
        return;
    m_busy = true;
    rebuild();
    try {
        // Exactly the key whose number was shown, whatever the service holds by now.
        m_session.e2ee().identityPins().acknowledge(m_result->peerIdentityPub, *me, m_peerUserId);
    } catch (const std::exception &error) {
        // A failed pin keeps the dialog open: the reason goes to the log, the buttons are enabled
        // again and the user can retry or decline.
        crypto::e2eeLog(QStringLiteral("pin acknowledge failed: ") + QString::fromUtf8(error.what()));
        m_busy = false;
        rebuild();
        snack(this, "action_failed");
        return;
    }
    accept();
}

// Reports no outcome to the caller, even if the dialog turned into a key change while it was open.
QCoro::Task<> showSafetyNumberDialog(QWidget *parent, SessionContext &session, std::optional<QString> displayName,
                                     QString peerUserId)
{
    auto *dialog = new SafetyNumberDialog(session, std::move(displayName), std::move(peerUserId), false, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto waiting = dialogs::openAndWait(dialog);
    co_await std::move(waiting);
}

// Answers true only when acceptKey stored the pin; declining or closing the dialog gives false.
// The dialog deletes itself on closing, so only the result code is used after the wait.
QCoro::Task<bool> showKeyChangeDialog(QWidget *parent, SessionContext &session, std::optional<QString> displayName,
                                      QString peerUserId)
{
    auto *dialog = new SafetyNumberDialog(session, std::move(displayName), std::move(peerUserId), true, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto waiting = dialogs::openAndWait(dialog);
    const int result = co_await std::move(waiting);
    co_return result == QDialog::Accepted;
}
