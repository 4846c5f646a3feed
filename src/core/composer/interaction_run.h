#pragma once
// One view's bot interactions: a press, a choice, a submitted form or a slash command is sent,
// settled and its private answer fetched, one run after the other. The view shows what this holds
// (busy, the state the status line reflects, the answer, an error) and redraws on `changed`.
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/base/json.h"
#include "core/models/ephemeral_response.h"
#include "core/models/interaction.h"

class InteractionRunner;

struct InteractionTarget
{
    QString messageId; // empty for a slash command
    QString channelId;
    QString botId;
    QString commandName; // empty for a message's components
    Json commandOptions = Json::object();
};

class InteractionRun : public QObject
{
    Q_OBJECT
public:
    using FieldTexts = QMap<QString, QString>;
    // Shows a bot's form; none when it was cancelled.
    using ModalOpener = std::function<QCoro::Task<std::optional<FieldTexts>>(InteractionModal)>;
    // Shows the feedback dialog prefilled with the text; ends when it closes.
    using FeedbackOpener = std::function<QCoro::Task<>(QString)>;

    InteractionRun(InteractionRunner &runner, InteractionTarget target, QObject *parent = nullptr);

    void setModalOpener(ModalOpener opener) { m_openModal = std::move(opener); }
    void setFeedbackOpener(FeedbackOpener opener) { m_openFeedback = std::move(opener); }
    // Called when a run ends with the bot having answered publicly and nothing to show here.
    void setDone(std::function<void()> done) { m_done = std::move(done); }

    const InteractionTarget &target() const { return m_target; }
    bool busy() const { return m_busy; }
    // What the status line reflects: none, pending, deferred, timedOut or the settled state.
    std::optional<InteractionState> shownState() const { return m_shown; }
    // The answer on show; one with a modal is held while its form is open.
    const std::optional<EphemeralResponse> &answer() const { return m_answer; }
    // Translated, or none.
    const std::optional<QString> &error() const { return m_error; }
    const QString &lastInteractionId() const { return m_lastId; }

    // Each is ignored while a run is in progress.
    QCoro::Task<> press(QString customId);
    QCoro::Task<> select(QString customId, QStringList values);
    QCoro::Task<> pressAnswer(QString customId);
    QCoro::Task<> selectAnswer(QString customId, QStringList values);
    QCoro::Task<> runCommand();

signals:
    void changed();

private:
    QCoro::Task<> run(QString kind, QString customId, FieldTexts fields, QStringList values, bool fromAnswer);
    QCoro::Task<> openModal(InteractionModal modal);

    InteractionRunner &m_runner;
    InteractionTarget m_target;
    ModalOpener m_openModal;
    FeedbackOpener m_openFeedback;
    std::function<void()> m_done;
    bool m_busy = false;
    std::optional<InteractionState> m_shown;
    std::optional<EphemeralResponse> m_answer;
    std::optional<QString> m_error;
    QString m_lastId;
};
