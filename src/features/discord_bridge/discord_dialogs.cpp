/*
 * Implements the bridge dialogs on one shared frame whose title, body and action buttons are
 * swapped in place. The wait dialog polls the bridge from a timer that each tick starts again, and
 * ends through done(), which stops that timer. The import dialog is a state machine: the
 * coroutines load() and run() move it on with setPhase(), and rebuild() draws the whole content
 * again from the members. Both coroutines can still be waiting when the dialog is deleted, so they
 * test a guard before touching members again, and run() works on local copies.
 */
#include "discord_dialogs.h"

#include "features/discord_bridge/discord_dialog_parts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/spinner_animation.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace discord {

void snack(QWidget *context, const QString &text)
{
    if (!context)
        return;
    if (ToastMessenger *messenger = ToastMessenger::of(context))
        messenger->show(Toast{text, kToastDuration, {}, {}});
}

using namespace parts;

// ---- DiscordDialog ---------------------------------------------------------------------------

DiscordDialog::DiscordDialog(QWidget *parent) : QDialog(parent)
{
    setModal(true);
    setMaximumWidth(kMaxWidth);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(24, 24, 24, 20);
    m_layout->setSpacing(0);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("discord_dialog_title"));
    m_title->setWordWrap(true);
    QFont f = scaled(m_title->font(), 1.3);
    f.setBold(true);
    m_title->setFont(f);
    m_layout->addWidget(m_title);
    m_layout->addSpacing(16);
    // An empty placeholder, so that the first setBody() finds a widget whose place in the layout
    // it can take over.
    m_body = new QWidget(this);
    m_layout->addWidget(m_body, 1);
    m_layout->addSpacing(24);
    m_actionRow = new QWidget(this);
    m_actionLayout = new QHBoxLayout(m_actionRow);
    m_actionLayout->setContentsMargins(0, 0, 0, 0);
    m_actionLayout->setSpacing(8);
    m_actionLayout->addStretch(1);
    m_layout->addWidget(m_actionRow);
    m_actionRow->hide();
}

void DiscordDialog::setTitle(const QString &title)
{
    m_title->setText(title);
    setWindowTitle(title);
}

QString DiscordDialog::title() const
{
    return m_title->text();
}

void DiscordDialog::setBody(QWidget *body)
{
    // The index is read before the old body leaves the layout, so the new one lands between the
    // same two spacings. The old body is hidden at once but stays a child of the dialog until the
    // event loop deletes it; until then a search by object name can still meet its widgets.
    const int index = m_layout->indexOf(m_body);
    m_layout->removeWidget(m_body);
    m_body->deleteLater();
    m_body->hide();
    m_body = body ? body : new QWidget;
    m_body->setParent(this);
    m_layout->insertWidget(index, m_body, 1);
    m_body->show();
}

void DiscordDialog::clearActions()
{
    for (QPushButton *b : std::as_const(m_actions)) {
        m_actionLayout->removeWidget(b);
        b->hide();
        // Deletion has to wait for the event loop: Retry and the import button lead from their own
        // click handler through setPhase() and rebuild() to this point, so the button may still be
        // emitting its signal.
        b->deleteLater();
    }
    m_actions.clear();
    m_actionRow->hide();
}

QPushButton *DiscordDialog::addAction(const QString &text, std::function<void()> onClick)
{
    auto *button = new QPushButton(text, m_actionRow);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press one
    // of them.
    button->setAutoDefault(false);
    // The order of calls decides the look: the first action after clearActions() is a plain text
    // button and the later ones are filled. Cancel followed by import gives a quiet Cancel and a
    // prominent import button.
    setButtonVariant(button, m_actions.isEmpty() ? ButtonVariant::text : ButtonVariant::filled);
    connect(button, &QPushButton::clicked, this, [fn = std::move(onClick)] {
        if (fn)
            fn();
    });
    m_actionLayout->addWidget(button);
    m_actions.append(button);
    m_actionRow->show();
    return button;
}

QPushButton *DiscordDialog::action(const QString &text) const
{
    // The match is on the visible, translated text, so callers have to pass the same translation
    // the button was made with.
    for (QPushButton *b : m_actions) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

void DiscordDialog::setDestructive(QPushButton *button)
{
    // The brightness is read once, here. The style sheet does not follow a later theme change.
    const bool light = AppColors::palette().isLight();
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                                         " border-radius: 8px; padding: 8px 16px; font-weight: 600; }")
                              .arg(light ? QStringLiteral("#B42318") : QStringLiteral("#F44336")));
}

// ---- DiscordWaitDialog -----------------------------------------------------------------------

DiscordWaitDialog::DiscordWaitDialog(DiscordBridgeService &bridge, TimerSource &timers, const Clock &clock,
                                     QString serverId, QString url, QWidget *parent)
    : DiscordDialog(parent), m_bridge(&bridge), m_serverId(std::move(serverId)), m_url(std::move(url)),
      m_timers(timers), m_clock(clock)
{
    setTitle(i18n::tr(QStringLiteral("discord_wait_title")));
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new Spinner(20), 0, Qt::AlignTop);
    row->addWidget(wrappedLabel(i18n::tr(QStringLiteral("discord_wait_body"))), 1);
    setBody(body);
    addAction(i18n::tr(QStringLiteral("cancel")), [this] { reject(); });
    addAction(i18n::tr(QStringLiteral("discord_wait_reopen")),
              [this] { async::detach(this, reopen(m_bridge, QUrl(m_url)), "reopening the authorisation page"); });
    // The first check comes one tick after opening, not at once. The timer source and the clock
    // are held by reference, so both must outlive the dialog.
    arm();
}

DiscordWaitDialog::~DiscordWaitDialog()
{
    // Covers a dialog that is deleted without having gone through done().
    if (m_timer)
        m_timer->cancel();
}

void DiscordWaitDialog::arm()
{
    m_timer = m_timers.start(this, kTick, [this] { tick(); });
}

void DiscordWaitDialog::tick()
{
    // The next tick is armed before the check starts. QCoro tasks run at once up to their first
    // wait, so check() may call done() within this very call, and done() must find the new timer
    // in order to cancel it. Arming first also keeps the ticks coming when a check is still under
    // way.
    arm();
    if (m_checking)
        return;
    async::detach(this, check(), "checking the bridge link");
}

QCoro::Task<> DiscordWaitDialog::check()
{
    const qint64 now = m_clock.nowMs();
    // The deadline is fixed by the first check, not by the opening. If that check runs at 10,000
    // ms, the deadline is 910,000 ms; a check at exactly that time still asks the bridge, and the
    // next one ends the dialog.
    if (!m_giveUpAt)
        m_giveUpAt = now + kGiveUp.count();
    if (now > *m_giveUpAt) {
        done(QDialog::Rejected);
        co_return;
    }
    // With the session gone there is nobody to ask. The ticks go on, and the deadline test above
    // ends the dialog in time.
    if (!m_bridge)
        co_return;
    // Set before the wait, so that ticks arriving during it do not start a second request.
    m_checking = true;
    async::OwnerGuard guard(this);
    auto checking = m_bridge->status(m_serverId);
    const std::optional<LinkStatus> status = co_await std::move(checking);
    // The dialog may have been deleted during the wait, so no member, m_checking included, may be
    // touched before this test. A missing or unlinked status changes nothing; the next tick asks
    // again.
    if (!guard)
        co_return;
    m_checking = false;
    if (status && status->linked)
        done(QDialog::Accepted);
}

// accept() and reject() of QDialog both end here, so Cancel, Escape, a successful link and giving
// up all stop the timer in one place.
void DiscordWaitDialog::done(int result)
{
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    QDialog::done(result);
}

// ---- DiscordImportDialog ---------------------------------------------------------------------

DiscordImportDialog::DiscordImportDialog(DiscordBridgeService &bridge, std::shared_ptr<DiscordImportOps> ops,
                                         QString serverId, QWidget *parent)
    : DiscordDialog(parent), m_bridge(&bridge), m_ops(std::move(ops)), m_serverId(std::move(serverId))
{
    rebuild();
    async::detach(this, load(), "loading the guild structure");
}

void DiscordImportDialog::reject()
{
    // Escape and the Cancel buttons arrive here. While an import is running they are ignored, so
    // the dialog stays until run() reaches its next phase.
    if (m_phase == Phase::running)
        return;
    DiscordDialog::reject();
}

void DiscordImportDialog::closeEvent(QCloseEvent *event)
{
    if (m_phase == Phase::running) {
        event->ignore();
        return;
    }
    DiscordDialog::closeEvent(event);
}

void DiscordImportDialog::changeEvent(QEvent *event)
{
    // The texts are translated while the widgets are built, so a new language needs a full
    // rebuild. The choices survive because they live in members, not in the widgets.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    DiscordDialog::changeEvent(event);
}

void DiscordImportDialog::setPhase(Phase phase)
{
    // The phase is set first because rebuild() switches on it, and the signal goes out last, so
    // listeners find the new content in place. Whatever a phase displays, such as m_stop or
    // m_result, must be stored before this call.
    m_phase = phase;
    rebuild();
    emit phaseChanged(phase);
}

// Reads the guild's structure and this server's channels, finds out which matching channels
// already hold messages, and ends in Phase::choose or Phase::failed. The constructor and the Retry
// button of the failed phase both start it.
QCoro::Task<> DiscordImportDialog::load()
{
    setPhase(Phase::loading);
    async::OwnerGuard guard(this);
    // This copy keeps the operations alive for the rest of the coroutine, even when the dialog and
    // its own pointer are gone.
    std::shared_ptr<DiscordImportOps> ops = m_ops;
    auto reading = m_bridge ? m_bridge->structure(m_serverId) : noStructure();
    const std::optional<Json> reply = co_await std::move(reading);
    if (!guard)
        co_return;
    auto readingExisting = ops->channels();
    const ListLoad<ServerItem> existingLoad = co_await std::move(readingExisting);
    if (!guard)
        co_return;
    const std::optional<Structure> structure = reply ? Structure::read(*reply) : std::nullopt;
    // Clears the reason left by an earlier attempt. If it stays empty and the structure is what
    // failed, rebuild() shows the general load message instead.
    m_stop.reset();
    if (existingLoad.failure)
        m_stop = ImportStop{ImportRead::channels, *existingLoad.failure};
    if (!structure || m_stop) {
        setPhase(Phase::failed);
        co_return;
    }
    const QList<ServerItem> &existing = existingLoad.items;
    QStringList matched;
    for (const Channel &c : structure->textChannels()) {
        // Two Discord channels can match the same server channel; its id is kept once, so the
        // question about messages is asked once.
        if (const std::optional<ServerItem> item = existingChannelFor(c, existing); item && !matched.contains(item->id))
            matched.append(item->id);
    }
    // The "has messages" questions go out together, then are collected in order.
    std::vector<QCoro::Task<bool>> asks;
    asks.reserve(size_t(matched.size()));
    for (const QString &id : matched)
        asks.push_back(ops->hasMessages(id));
    QSet<QString> busy;
    for (qsizetype i = 0; i < matched.size(); ++i) {
        // asks[i] belongs to matched[i], so both lists must keep the same order. The loop uses
        // locals only, which is why the guard can wait until after it.
        const bool has = co_await std::move(asks[size_t(i)]);
        if (has)
            busy.insert(matched[i]);
    }
    if (!guard)
        co_return;
    // Members are written only now, when every read is done and no further wait follows, so the
    // dialog never shows a half-loaded guild.
    m_structure = *structure;
    m_existing = existing;
    m_busy = busy;
    // Everything that can be imported starts out ticked; the user removes what is not wanted.
    m_roles.clear();
    for (const Role &r : m_structure.importableRoles())
        m_roles.insert(r.id);
    m_channels.clear();
    for (const Channel &c : m_structure.channels)
        m_channels.insert(c.id);
    setPhase(Phase::choose);
}

// Imports the ticked roles and channels, has the bridge confirm the new pairs, and asks for the
// history when that is wanted. Once the import has made something, the pairing goes on even if the
// dialog is deleted; only the display is then left out.
QCoro::Task<> DiscordImportDialog::run()
{
    setPhase(Phase::running);
    async::OwnerGuard guard(this);
    std::shared_ptr<DiscordImportOps> ops = m_ops;
    const QPointer<DiscordBridgeService> bridge = m_bridge;
    const QString serverId = m_serverId;
    // Copied because the failure names below are looked up after waits, when m_structure may no
    // longer exist.
    const Structure structure = m_structure;
    const bool history = m_history;
    QPointer<DiscordImportDialog> self(this);
    ImportRequest request{structure, m_roles, m_channels, m_busy, m_merge, [self](const QString &label) {
                              if (!self)
                                  return;
                              // The full text is stored and only the label gets the shortened one,
                              // so a rebuild during the import can show the current step again.
                              // Outside the running phase the label pointer is null.
                              self->m_progress = label;
                              if (self->m_progressLabel)
                                  self->m_progressLabel->setText(self->m_progressLabel->fontMetrics().elidedText(
                                      label, Qt::ElideRight, self->m_progressLabel->width()));
                          }};
    auto importing = runDiscordImport(request, *ops);
    ImportResult result = co_await std::move(importing);
    if (result.stopped) {
        if (!guard)
            co_return;
        // The selections are left as they were, so Retry in the stopped phase runs the same import
        // again.
        m_stop = result.stopped;
        setPhase(Phase::stopped);
        co_return;
    }
    bool historyStarted = false;
    if (!result.bridged.isEmpty() && bridge) {
        if (guard) {
            m_progress.clear();
            if (m_progressLabel)
                m_progressLabel->clear();
        }
        const std::optional<Json> reply = co_await bridge->pair(serverId, result.bridged, false);
        const QStringList confirmed = DiscordBridgeService::confirmedDiscordIds(reply);
        QList<ChannelPair> kept;
        // Only pairs the bridge confirmed are kept; the others move to the failure list. With
        // pairs for A and B and a confirmation for A alone, kept holds A, and "#" with B's name
        // joins the failures. The id stands in when the structure has no such channel.
        for (const ChannelPair &p : std::as_const(result.bridged)) {
            if (confirmed.contains(p.discord)) {
                kept.append(p);
                continue;
            }
            const Channel *c = structure.channel(p.discord);
            result.failures.append(QStringLiteral("#") + (c ? c->name : p.discord));
        }
        result.bridged = kept;
        // The history is requested only for confirmed pairs. The bridge is tested again because
        // its session may have ended during the pairing.
        if (history && !kept.isEmpty() && bridge) {
            QStringList ids;
            for (const ChannelPair &p : kept)
                ids.append(p.discord);
            if (bridge)
                historyStarted = co_await bridge->importHistory(serverId, ids);
        }
    }
    if (!guard)
        co_return;
    m_result = result;
    m_historyStarted = historyStarted;
    setPhase(Phase::done);
}

void DiscordImportDialog::updateGo()
{
    // Phases without this button get nullptr from action() and nothing happens. In the choose
    // phase one role or one channel is enough to enable it.
    if (QPushButton *go = action(i18n::tr(QStringLiteral("discord_import_go"))))
        go->setEnabled(!m_roles.isEmpty() || !m_channels.isEmpty());
}

void DiscordImportDialog::rebuild()
{
    setTitle(m_phase == Phase::done ? i18n::tr(QStringLiteral("discord_import_done_title"))
                                    : i18n::trArgs(QStringLiteral("discord_import_title"),
                                                   {{QStringLiteral("name"), guildTitle(m_structure.guildName)}}));
    clearActions();
    // The old label goes away with the old body, and the progress callback tests this pointer
    // before writing, so it must be null until the running phase makes a new label.
    m_progressLabel = nullptr;
    QWidget *body = column(440);
    // The cast holds because column() gives its widget a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(body->layout());
    switch (m_phase) {
    case Phase::loading:
        layout->addWidget(new Spinner(28), 0, Qt::AlignHCenter);
        addAction(i18n::tr(QStringLiteral("cancel")), [this] { reject(); });
        break;
    case Phase::failed: {
        QLabel *why = wrappedLabel(m_stop ? m_stop->text() : i18n::tr(QStringLiteral("discord_import_load_failed")));
        why->setObjectName(QStringLiteral("discord_import_failed"));
        layout->addWidget(why);
        addAction(i18n::tr(QStringLiteral("close")), [this] { reject(); });
        addAction(i18n::tr(QStringLiteral("retry")),
                  [this] { async::detach(this, load(), "loading the guild structure"); });
        break;
    }
    case Phase::stopped: {
        // Nothing was made: the same choices can be imported again.
        QLabel *why = wrappedLabel(m_stop ? m_stop->text() : QString());
        why->setObjectName(QStringLiteral("discord_import_stopped"));
        layout->addWidget(why);
        addAction(i18n::tr(QStringLiteral("close")), [this] { reject(); });
        addAction(i18n::tr(QStringLiteral("retry")), [this] { async::detach(this, run(), "importing the guild"); });
        break;
    }
    case Phase::choose: {
        // The old list is still the dialog's body here, since setBody() comes at the end, so its
        // scroll position can be read. Coming from another phase there is no list and the position
        // is 0.
        QWidget *old = this->body();
        const auto *oldScroll = old ? old->findChild<QScrollArea *>() : nullptr;
        const int scroll = oldScroll ? oldScroll->verticalScrollBar()->value() : 0;
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setMaximumHeight(420);
        area->setWidget(chooseBody());
        area->verticalScrollBar()->setValue(scroll);
        layout->addWidget(area);
        addAction(i18n::tr(QStringLiteral("cancel")), [this] { reject(); });
        addAction(i18n::tr(QStringLiteral("discord_import_go")),
                  [this] { async::detach(this, run(), "importing the guild"); });
        // Must follow addAction(), because updateGo() looks the button up among the current
        // actions.
        updateGo();
        break;
    }
    case Phase::running: {
        auto *bar = new QProgressBar;
        // A range of 0 to 0 makes Qt show a busy bar without a percentage. This phase adds no
        // actions, in line with reject() and closeEvent() refusing to close.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumHeight(6);
        layout->addWidget(bar);
        m_progressLabel = new QLabel(m_progress);
        m_progressLabel->setObjectName(QStringLiteral("discord_import_progress"));
        m_progressLabel->setTextFormat(Qt::PlainText);
        layout->addWidget(m_progressLabel);
        break;
    }
    case Phase::done: {
        layout->addWidget(
            wrappedLabel(i18n::trArgs(QStringLiteral("discord_import_done"),
                                      {{QStringLiteral("channels"), QString::number(m_result.channelsCreated)},
                                       {QStringLiteral("roles"), QString::number(m_result.rolesCreated)},
                                       {QStringLiteral("bridged"), QString::number(m_result.bridged.size())}})));
        if (m_historyStarted)
            layout->addWidget(smallLabel(i18n::tr(QStringLiteral("discord_import_history_note"))));
        if (!m_result.failures.isEmpty()) {
            QLabel *failed =
                smallLabel(i18n::trArgs(QStringLiteral("discord_import_failed_list"),
                                        {{QStringLiteral("names"), m_result.failures.join(QStringLiteral(", "))}}));
            failed->setObjectName(QStringLiteral("discord_import_failures"));
            layout->addWidget(failed);
        }
        addAction(i18n::tr(QStringLiteral("done")), [this] { accept(); });
        break;
    }
    }
    setBody(body);
    adjustSize();
}

QWidget *DiscordImportDialog::chooseBody()
{
    QWidget *list = column(0);
    auto *layout = static_cast<QVBoxLayout *>(list->layout());
    layout->setContentsMargins(0, 0, 8, 0);
    layout->addWidget(wrappedLabel(i18n::tr(QStringLiteral("discord_import_sub"))));

    // The same list load() ticked from, so each id in m_roles has its box here.
    const QList<Role> roles = m_structure.importableRoles();
    if (!roles.isEmpty()) {
        layout->addSpacing(8);
        layout->addWidget(smallLabel(i18n::tr(QStringLiteral("discord_import_roles")), true));
        for (const Role &r : roles) {
            auto *box = new QCheckBox(r.name);
            box->setObjectName(QStringLiteral("discord_import_role_") + r.id);
            box->setIcon(swatch(roleColor(r.color)));
            box->setChecked(m_roles.contains(r.id));
            // The id is captured by value because the list of roles is local and gone when the box
            // is toggled.
            connect(box, &QCheckBox::toggled, this, [this, id = r.id](bool on) {
                // The casts give both branches the type void; insert() and remove() return
                // different types.
                on ? (void)m_roles.insert(id) : (void)m_roles.remove(id);
                updateGo();
            });
            layout->addWidget(box);
        }
    }

    layout->addSpacing(8);
    layout->addWidget(smallLabel(i18n::tr(QStringLiteral("discord_import_channels")), true));
    QSet<QString> categoryIds;
    for (const Category &k : m_structure.categories)
        categoryIds.insert(k.id);
    // Channels without a parent come first, above the categories; an empty parent id counts as
    // none.
    for (const Channel &c : m_structure.channels) {
        if (!c.parentId || c.parentId->isEmpty())
            layout->addWidget(channelRow(c));
    }
    for (const Category &k : m_structure.categories) {
        // The pointers refer to elements of m_structure.channels and are used only within this
        // pass, while that list does not change.
        QList<const Channel *> inside;
        for (const Channel &c : m_structure.channels) {
            if (c.parentId && *c.parentId == k.id)
                inside.append(&c);
        }
        // A category with no channels to import gets no header.
        if (inside.isEmpty())
            continue;
        QLabel *header = smallLabel(k.name.toUpper(), true);
        layout->addSpacing(4);
        layout->addWidget(header);
        for (const Channel *c : inside)
            layout->addWidget(channelRow(*c));
    }

    if (!m_structure.skipped.isEmpty()) {
        layout->addSpacing(8);
        layout->addWidget(
            smallLabel(i18n::trArgs(QStringLiteral("discord_import_skipped"),
                                    {{QStringLiteral("names"), m_structure.skipped.join(QStringLiteral(", "))}})));
    }
    layout->addSpacing(8);
    auto *history = new QCheckBox(i18n::tr(QStringLiteral("discord_import_history")));
    history->setObjectName(QStringLiteral("discord_import_history"));
    setSwitchLook(history);
    history->setChecked(m_history);
    connect(history, &QCheckBox::toggled, this, [this](bool on) { m_history = on; });
    layout->addWidget(history);
    layout->addStretch(1);
    return list;
}

QWidget *DiscordImportDialog::channelRow(const Channel &channel)
{
    auto *row = new QWidget;
    auto *v = new QVBoxLayout(row);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    const std::optional<ServerItem> existing = existingChannelFor(channel, m_existing);
    // True only for a matching text channel that holds messages. load() asked about text channels
    // alone, so a voice channel that already exists gets the plain "exists" note and no merge
    // choice.
    const bool protectedChannel = existing && channel.isText() && m_busy.contains(existing->id);
    auto *box = new QCheckBox(channel.isText() ? QStringLiteral("# ") + channel.name : channel.name);
    box->setObjectName(QStringLiteral("discord_import_channel_") + channel.id);
    if (channel.isVoice())
        box->setIcon(speaker());
    box->setChecked(m_channels.contains(channel.id));
    line->addWidget(box, 1);
    if (existing) {
        QLabel *note = smallLabel(i18n::tr(protectedChannel ? QStringLiteral("discord_import_has_messages")
                                                            : QStringLiteral("discord_import_exists")));
        note->setWordWrap(false);
        line->addWidget(note);
    }
    v->addLayout(line);
    connect(box, &QCheckBox::toggled, this, [this, id = channel.id, protectedChannel](bool on) {
        on ? (void)m_channels.insert(id) : (void)m_channels.remove(id);
        updateGo();
        // The hint and the merge box below depend on this tick, so the list is drawn anew. That
        // replaces the body this box sits in, hence the queued call, which runs after the signal
        // has returned.
        if (protectedChannel)
            QMetaObject::invokeMethod(
                this, [this] { rebuild(); }, Qt::QueuedConnection);
    });
    if (protectedChannel && m_channels.contains(channel.id)) {
        const bool merging = m_merge.contains(channel.id);
        QString hint = merging ? i18n::tr(QStringLiteral("discord_import_merging"))
                               : i18n::tr(QStringLiteral("discord_import_separate"));
        // When merging, the hint names the existing channel, otherwise the separate one the import
        // would use. Reading existing is valid here because protectedChannel implies it has a
        // value.
        hint.replace(QStringLiteral("{name}"), merging ? existing->name : separateChannelName(channel.name));
        QLabel *second = smallLabel(hint);
        second->setContentsMargins(28, 0, 0, 0);
        v->addWidget(second);
        QString mergeText = i18n::tr(QStringLiteral("discord_import_merge"));
        mergeText.replace(QStringLiteral("{name}"), existing->name);
        auto *merge = new QCheckBox(mergeText);
        merge->setObjectName(QStringLiteral("discord_import_merge_") + channel.id);
        merge->setChecked(merging);
        auto *indent = new QHBoxLayout;
        indent->setContentsMargins(28, 0, 0, 0);
        indent->addWidget(merge);
        v->addLayout(indent);
        connect(merge, &QCheckBox::toggled, this, [this, id = channel.id](bool on) {
            // The merge choice has its own set, which unticking the channel does not touch, so
            // ticking the channel again brings the earlier choice back.
            on ? (void)m_merge.insert(id) : (void)m_merge.remove(id);
            QMetaObject::invokeMethod(
                this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
    }
    return row;
}

} // namespace discord
