/*
 * Shows two linked pickers, the spam rate and the timeout that goes with it, plus a separate
 * picker for guest removal. The page keeps a spinner, a failure pane with a retry button and the
 * content in one stack: load() reads the server's document into m_values and fill() draws both
 * pickers from it. A pick runs the other way through choose(), which copies the pickers into
 * m_values, redraws them and hands a patch to the scope's saver. Both requests can outlive the
 * page, so the code after each wait checks a QPointer before touching it. The guest picker sends
 * nothing itself and passes the picked number to its callback.
 */
#include "features/server_settings/moderation_page.h"

#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/server_settings/server_scope.h"
#include "core/server_settings/settings_saver.h"
#include "core/services/community/server_service.h"
#include "features/server_settings/tab_pages.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr int kBlockGap = 20;          // px between the spam limit and the timeout block
constexpr qreal kDisabledOpacity = 0.5;
constexpr Glyph kModerationPageErrorGlyph{0xe001};

// The entries are put in anew only when they changed: a picker is refilled from inside its own
// choice.
void fillBox(QComboBox *box, const QList<ChoiceEntry> &entries, qint64 current)
{
    // Blocked so that clear(), addItem() and setCurrentIndex() don't announce index changes as if
    // something had been picked.
    const QSignalBlocker quiet(box);
    bool same = box->count() == entries.size();
    // Differing counts leave `same` false and skip the loop, which keeps entries.at(i) in range.
    // Labels are compared as well as values: after a language change the values can match while
    // the texts don't, and the box must be rebuilt.
    for (int i = 0; same && i < box->count(); ++i)
        same = box->itemText(i) == entries.at(i).label && box->itemData(i).toLongLong() == entries.at(i).value;
    if (!same) {
        box->clear();
        for (const ChoiceEntry &e : entries)
            box->addItem(e.label, QVariant::fromValue(e.value));
    }
    // findData() gives -1 when no entry carries the value, which leaves the box without a
    // selection; choose() checks for that index.
    box->setCurrentIndex(box->findData(QVariant::fromValue(current)));
}

void showOn(DialogToastHost *host, const QString &key)
{
    // A save can end after its dialog has closed; the host is null by then and the message is
    // dropped.
    if (!host)
        return;
    if (ToastMessenger *toasts = ToastMessenger::of(host))
        toasts->show(Toast{i18n::tr(key)});
}
} // namespace

// Builds all three panes before calling load(), whose first steps run inside that call and already
// switch m_body to the spinner.
ModerationPage::ModerationPage(const TabPageContext &ctx, QWidget *parent)
    : QWidget(parent), m_session(ctx.session), m_scope(ctx.scope), m_toasts(ctx.toasts)
{
    setObjectName(QStringLiteral("moderation_page"));
    m_body = new QStackedWidget;
    m_spinner = new QWidget;
    auto *spinnerBox = new QVBoxLayout(m_spinner);
    spinnerBox->addWidget(new CustomLoader(24), 0, Qt::AlignCenter);

    auto *retry = keptAs(new QPushButton, QStringLiteral("retry"));
    retry->setObjectName(QStringLiteral("moderation_retry"));
    setButtonVariant(retry, ButtonVariant::filled);
    connect(retry, &QPushButton::clicked, this, [this] { async::detach(this, load(), "loading moderation settings"); });
    auto *failed = new EmptyState(kModerationPageErrorGlyph, QString(), std::nullopt, 80, retry);
    kept(failed->subtitleText(), QStringLiteral("action_failed"));
    m_failed = failed;
    m_failed->setObjectName(QStringLiteral("moderation_failed"));

    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(keptAs(new SettingsSectionTitle(QString()), QStringLiteral("spam_rate")));
    column->addWidget(keptAs(new SettingsIntro(QString()), QStringLiteral("spam_rate_desc")));
    m_rate = new QComboBox;
    m_rate->setObjectName(QStringLiteral("spam_rate"));
    column->addWidget(m_rate);
    column->addSpacing(kBlockGap);
    m_timeoutBlock = new QWidget;
    auto *block = new QVBoxLayout(m_timeoutBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->addWidget(keptAs(new SettingsFieldLabel(QString()), QStringLiteral("spam_timeout_length")));
    m_timeout = new QComboBox;
    m_timeout->setObjectName(QStringLiteral("spam_timeout"));
    block->addWidget(m_timeout);
    block->addWidget(keptAs(new SettingsHint(QString()), QStringLiteral("spam_timeout_length_desc")));
    // fill() casts this effect without a check, so it must be in place before the first fill() and
    // keep this type.
    m_timeoutBlock->setGraphicsEffect(new QGraphicsOpacityEffect(m_timeoutBlock));
    column->addWidget(m_timeoutBlock);
    column->addStretch(1);
    // activated comes only from the user's choice, so the setCurrentIndex() in fill() doesn't lead
    // back into choose() and save again.
    connect(m_rate, &QComboBox::activated, this, [this] { choose(); });
    connect(m_timeout, &QComboBox::activated, this, [this] { choose(); });

    m_body->addWidget(m_spinner);
    m_body->addWidget(m_failed);
    m_body->addWidget(m_content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body);
    async::detach(this, load(), "loading moderation settings");
}

// Runs at construction and on retry; a call during a running read returns at once. loadEnded
// follows success and failure alike, after the pane has been switched, but isn't sent when the
// page is destroyed during the read.
QCoro::Task<> ModerationPage::load()
{
    if (m_loading)
        co_return;
    m_loading = true;
    m_body->setCurrentWidget(m_spinner);
    QPointer<ModerationPage> self(this);
    auto reading = m_session.servers().getServerSettings(m_scope.target());
    const std::optional<Json> document = co_await std::move(reading);
    // The page may be deleted during the wait, so no member, m_loading included, may be touched
    // before this check.
    if (!self)
        co_return;
    m_loading = false;
    if (!document || !document->is_object()) {
        m_body->setCurrentWidget(m_failed);
        Q_EMIT loadEnded();
        co_return;
    }
    m_values = ModerationSettings::fromDocument(document);
    m_loaded = true;
    fill();
    m_body->setCurrentWidget(m_content);
    Q_EMIT loadEnded();
}

// A rate of 0 means no limit: the timeout picker is disabled and its block fades to 0.5. Its value
// stays in m_values, so picking a rate of 10, say, brings it back enabled, at opacity 1.0 and with
// the same length.
void ModerationPage::fill()
{
    fillBox(m_rate, spamRateChoices(m_values.spamMaxPerMinute), m_values.spamMaxPerMinute);
    fillBox(m_timeout, spamTimeoutChoices(m_values.spamTimeoutSeconds), m_values.spamTimeoutSeconds);
    const bool limited = m_values.spamMaxPerMinute != 0;
    m_timeout->setEnabled(limited);
    static_cast<QGraphicsOpacityEffect *>(m_timeoutBlock->graphicsEffect())->setOpacity(limited ? 1.0 : kDisabledOpacity);
}

void ModerationPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_timeoutBlock) { // once built
        retranslateKept(this);
        // The choice labels are not kept texts and have to be rebuilt by hand. Before a document
        // has been read there is nothing to show, so the boxes stay empty.
        if (m_loaded)
            fill();
    }
    QWidget::changeEvent(event);
}

void ModerationPage::choose()
{
    // With nothing selected, currentData() would convert to 0, which fill() takes as no limit; the
    // stored number is left alone instead.
    if (m_rate->currentIndex() >= 0)
        m_values.spamMaxPerMinute = m_rate->currentData().toLongLong();
    if (m_timeout->currentIndex() >= 0)
        m_values.spamTimeoutSeconds = m_timeout->currentData().toLongLong();
    fill();
    // The save holds what it sends; it reports on the dialog's toasts while they exist.
    ServerService *servers = &m_session.servers();
    const CommunityTarget target = m_scope.target();
    // Built now from m_values, so a later pick doesn't alter what this save sends.
    const ServerSettingsPatch patch = spamSaveBody(m_values);
    QPointer<DialogToastHost> host(&m_toasts);
    QPointer<ModerationPage> self(this);
    m_scope.saver().saveNow([servers, target, patch, host, self]() -> QCoro::Task<bool> {
        auto saving = servers->updateServerSettings(target, patch);
        const bool ok = co_await std::move(saving);
        const QString key = ok ? QStringLiteral("saved") : QStringLiteral("action_failed");
        showOn(host, key);
        if (self)
            Q_EMIT self->messageShown(key);
        co_return ok;
    });
}

GuestAutokickPicker::GuestAutokickPicker(qint64 days, std::function<void(qint64)> onChanged, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("guest_autokick"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(keptAs(new SettingsFieldLabel(QString()), QStringLiteral("guest_autokick")));
    column->addWidget(keptAs(new SettingsHint(QString()), QStringLiteral("guest_autokick_desc")));
    m_box = new QComboBox;
    fillBox(m_box, guestAutokickChoices(days), days);
    // onChanged must be tested here and below before the lambda's capture moves it out; afterwards
    // it could no longer be relied on to tell whether a callback was given.
    m_box->setEnabled(bool(onChanged));
    column->addWidget(m_box);
    if (onChanged)
        connect(m_box, &QComboBox::activated, this, [this, onChanged = std::move(onChanged)](int index) {
            if (index >= 0)
                onChanged(m_box->itemData(index).toLongLong());
        });
}

void GuestAutokickPicker::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_box) { // once built
        retranslateKept(this);
        // The selected entry is the only place the picker holds its value, so it is read before
        // fillBox() can clear the box.
        const qint64 days = m_box->currentData().toLongLong();
        fillBox(m_box, guestAutokickChoices(days), days);
    }
    QWidget::changeEvent(event);
}

} // namespace server_settings
