/*
 * Takes a bot interaction through its stages: invoke it, wait until it settles, fetch the answer,
 * and emit changed() after each update of the state. The public calls differ only in the arguments
 * they hand to run. A form in the answer goes to openModal, which calls run again with the entered
 * texts, so one form may lead to another. m_lastId carries the link from an answer to the
 * follow-up made from it.
 */
#include "core/composer/interaction_run.h"

#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "core/services/messaging/interaction_service.h"

InteractionRun::InteractionRun(InteractionRunner &runner, InteractionTarget target, QObject *parent)
    : QObject(parent), m_runner(runner), m_target(std::move(target))
{}

QCoro::Task<> InteractionRun::press(QString customId)
{
    return run(QStringLiteral("component"), std::move(customId), {}, {}, false);
}

QCoro::Task<> InteractionRun::select(QString customId, QStringList values)
{
    return run(QStringLiteral("component"), std::move(customId), {}, std::move(values), false);
}

QCoro::Task<> InteractionRun::pressAnswer(QString customId)
{
    return run(QStringLiteral("component"), std::move(customId), {}, {}, true);
}

QCoro::Task<> InteractionRun::selectAnswer(QString customId, QStringList values)
{
    return run(QStringLiteral("component"), std::move(customId), {}, std::move(values), true);
}

QCoro::Task<> InteractionRun::runCommand()
{
    return run(QStringLiteral("command"), {}, {}, {}, false);
}

QCoro::Task<> InteractionRun::run(QString kind, QString customId, FieldTexts fields, QStringList values,
                                  bool fromAnswer)
{
    // A call during a running interaction is dropped, not queued. m_busy has to be cleared before
    // openModal, or its submit would end here.
    if (m_busy)
        co_return;
    // This object may be destroyed while the coroutine is suspended, so the guard is tested after
    // a wait before members are touched again.
    async::OwnerGuard guard(this);
    m_busy = true;
    m_error.reset();
    m_answer.reset();
    m_shown = InteractionState::pending;
    emit changed();

    const bool command = kind == QLatin1String("command");
    InteractionInput input;
    input.botId = m_target.botId;
    input.channelId = m_target.channelId;
    input.type = kind;
    input.command = command ? m_target.commandName : QString();
    input.options = command ? m_target.commandOptions : Json::object();
    input.customId = customId;
    input.values = values;
    Json fieldJson = Json::object();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        fieldJson[it.key().toStdString()] = it.value();
    input.fields = std::move(fieldJson);
    // A follow-up from an answer names the interaction that produced it and no message; other runs
    // name the message and no interaction.
    input.interactionId = fromAnswer ? m_lastId : QString();
    input.messageId = fromAnswer ? QString() : m_target.messageId;

    auto invoking = m_runner.invoke(std::move(input));
    const InvokeResult invoked = co_await std::move(invoking);
    if (!guard)
        co_return;
    // A refused call shows no state, only an error, with a general text when the given one is
    // missing or blank.
    if (!invoked.interaction) {
        const QString text = invoked.error.value_or(QString()).trimmed();
        m_busy = false;
        m_shown.reset();
        m_error = text.isEmpty() ? i18n::tr(QStringLiteral("interaction_failed")) : text;
        emit changed();
        co_return;
    }

    const QString id = invoked.interaction->id();
    auto settling = m_runner.settle(id);
    const std::optional<Interaction> settled = co_await std::move(settling);
    if (!guard)
        co_return;
    // No result at all is treated like a timeout. m_lastId keeps its earlier value here.
    if (!settled || settled->state() == InteractionState::timedOut) {
        m_busy = false;
        m_shown = InteractionState::timedOut;
        emit changed();
        co_return;
    }

    const QString settledId = settled->id().isEmpty() ? id : settled->id();
    auto fetching = m_runner.ephemeral(settledId);
    const EphemeralFetch fetched = co_await std::move(fetching);
    if (!guard)
        co_return;

    // Feedback goes to its own callback and is not kept as an answer. The run is marked finished
    // first, so other interactions can start while the callback is awaited, and m_done is not
    // called.
    if (fetched.response && fetched.response->type() == QLatin1String("feedback")) {
        m_busy = false;
        m_shown = settled->state();
        m_answer.reset();
        m_lastId = settledId;
        emit changed();
        if (m_openFeedback) {
            auto feedback = m_openFeedback(fetched.response->content());
            co_await std::move(feedback);
        }
        co_return;
    }

    m_busy = false;
    m_shown = settled->state();
    // An empty response counts as no answer, which lets m_done run below.
    if (fetched.response && !fetched.response->isEmpty())
        m_answer = fetched.response;
    m_error = fetched.lost ? std::optional<QString>(i18n::tr(QStringLiteral("interaction_answer_lost"))) : std::nullopt;
    m_lastId = settledId;
    emit changed();

    if (m_answer && m_answer->modal()) {
        auto opening = openModal(*m_answer->modal());
        co_await std::move(opening);
        co_return;
    }
    // Only a response with nothing left to show counts as done; an answer or an error keeps m_done
    // from being called.
    if (settled->state() == InteractionState::responded && !m_answer && !m_error && m_done)
        m_done();
}

// Holds its own copy of the modal, because m_busy is already false while the form is open and a
// new run would reset m_answer.
QCoro::Task<> InteractionRun::openModal(InteractionModal modal)
{
    async::OwnerGuard guard(this);
    std::optional<FieldTexts> texts;
    if (m_openModal) {
        auto showing = m_openModal(modal);
        texts = co_await std::move(showing);
        if (!guard)
            co_return;
    }
    // Without texts, either because the callback returned none or because none is set, the answer
    // is dropped and nothing is submitted.
    if (!texts) {
        m_answer.reset();
        emit changed();
        co_return;
    }
    auto submitting = run(QStringLiteral("modal_submit"), modal.customId(), *texts, {}, true);
    co_await std::move(submitting);
}
