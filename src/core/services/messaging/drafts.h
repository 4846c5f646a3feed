#pragma once
// Composer drafts: unsent text and the message being replied to survive leaving a conversation.
// DraftStore keeps channel drafts in the preferences, per account ("draft@<account>:<key>", the
// reply target under the same key with ":reply"), and direct-message drafts only in memory.
// ComposerDraft watches one composer's document and writes its text 400 ms after the last change
// (at once when the composer is cleared), and fills an empty composer from the store.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/base/json.h"
#include "core/models/chat_message.h"

class Preferences;
class QTextDocument;
class TimerHandle;
class TimerSource;

struct DraftKey
{
    QString text;
    bool onDisk = false;

    static DraftKey channel(const QString &serverId, const QString &channelId)
    {
        return {QStringLiteral("ch:") + serverId + QLatin1Char(':') + channelId, true};
    }
    static DraftKey dm(const QString &conversationId) { return {QStringLiteral("dm:") + conversationId, false}; }
};

class DraftStore
{
public:
    static constexpr int kReplyContentUnits = 300;

    // `accountId` names the signed-in account (empty when signed out).
    DraftStore(std::function<Preferences &()> preferences, std::function<QString()> accountId);

    QString keyFor(const DraftKey &key) const;
    // Blank text (only white space) removes the draft.
    void save(const DraftKey &key, const QString &text);
    std::optional<QString> load(const DraftKey &key) const;
    // None removes the reply target.
    void saveReply(const DraftKey &key, const std::optional<Json> &reply);
    // None also when the stored text is not a JSON object.
    std::optional<Json> loadReply(const DraftKey &key) const;
    // Every draft of every account, in memory and stored (sign-out, account switch).
    void clearAll();

    // A stored reply target read back from its text; none unless a JSON object.
    static std::optional<Json> parseReply(const QString &text);

private:
    void put(const QString &key, const std::optional<QString> &value, bool onDisk);
    std::optional<QString> get(const QString &key, bool onDisk) const;

    std::function<Preferences &()> m_preferences;
    std::function<QString()> m_accountId;
    QHash<QString, QString> m_memory;
};

// The reply target of `message` as stored: its text cut to 300 UTF-16 units on a cluster boundary.
Json replyDraftOf(const ChatMessage &message, const std::optional<QString> &replyAuthor);
// The message and reply author of a stored target; none when the message does not read.
std::optional<std::pair<ChatMessage, std::optional<QString>>> replyFromDraft(const Json &reply);

class ComposerDraft : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{400};

    // `skip` holds while drafts must not be touched (the composer edits an existing message);
    // `restoreReply` receives a stored reply target.
    ComposerDraft(DraftStore &store, QTextDocument *document, DraftKey key, std::function<bool()> skip,
                  std::function<void(const Json &)> restoreReply, std::function<TimerSource &()> timers,
                  std::chrono::milliseconds debounce = kDebounce, QObject *parent = nullptr);
    // Disposes.
    ~ComposerDraft() override;

    // Starts watching and loads the stored draft and reply.
    void attach();
    // Fills an empty composer from the store again (after a send, a cancelled edit, a command).
    void restore();
    // Writes a waiting change now.
    void flush();
    void saveReply(const std::optional<Json> &reply);
    // Stops watching and writes a waiting change.
    void dispose();

    bool hasPendingWrite() const { return m_pending != nullptr; }

private:
    void onChanged();
    void write();
    void fill(const QString &text);
    void restoreReplyFromStore();
    QString currentText() const;

    DraftStore &m_store;
    QPointer<QTextDocument> m_document;
    DraftKey m_key;
    std::function<bool()> m_skip;
    std::function<void(const Json &)> m_restoreReply;
    std::function<TimerSource &()> m_timers;
    std::chrono::milliseconds m_debounce;
    std::shared_ptr<TimerHandle> m_pending;
    QString m_lastText; // what the document held at its last change, for a write after it died
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_destroyed;
    bool m_loaded = false;
    bool m_disposed = false;
    bool m_filling = false;
};
