/*
 * Stores unsent text and reply targets, and keeps one composer's document in step with its stored
 * draft. DraftStore builds a key from the current account and uses either the preferences or its
 * memory map, as the key's onDisk says. ComposerDraft connects to the document in attach; from
 * then on onChanged caches the text and starts a timer that ends in write, while flush and dispose
 * bring a waiting write forward.
 */
#include "core/services/messaging/drafts.h"

#include <QTextCursor>
#include <QTextDocument>

#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/preferences.h"
#include "core/composer/emoji_objects.h"
#include "core/models/chat_message.h"
#include "core/utils/misc/prefs_put.h"
#include "core/utils/text/text_cut.h"

namespace {
const QString kDraftPrefix = QStringLiteral("draft@");
const QString kReplySuffix = QStringLiteral(":reply");

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}
} // namespace

// ---- DraftStore ---------------------------------------------------------------------------------

DraftStore::DraftStore(std::function<Preferences &()> preferences, std::function<QString()> accountId)
    : m_preferences(std::move(preferences)), m_accountId(std::move(accountId))
{}

// The account is asked for on every call, so the same DraftKey leads to another entry after an
// account switch. Account "7" with server "1" and channel "3" gives "draft@7:ch:1:3".
QString DraftStore::keyFor(const DraftKey &key) const
{
    return kDraftPrefix + m_accountId() + QLatin1Char(':') + key.text;
}

void DraftStore::put(const QString &key, const std::optional<QString> &value, bool onDisk)
{
    if (!onDisk) {
        if (value)
            m_memory.insert(key, *value);
        else
            m_memory.remove(key);
        return;
    }
    (void)PrefsPut::putString(m_preferences(), key, value); // a failed write keeps the value for this run
}

std::optional<QString> DraftStore::get(const QString &key, bool onDisk) const
{
    if (!onDisk) {
        const auto it = m_memory.constFind(key);
        return it == m_memory.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    return m_preferences().string(key);
}

void DraftStore::save(const DraftKey &key, const QString &text)
{
    put(keyFor(key), isBlank(text) ? std::nullopt : std::optional<QString>(text), key.onDisk);
}

std::optional<QString> DraftStore::load(const DraftKey &key) const
{
    return get(keyFor(key), key.onDisk);
}

void DraftStore::saveReply(const DraftKey &key, const std::optional<Json> &reply)
{
    put(keyFor(key) + kReplySuffix, reply ? std::optional<QString>(json::dumpText(*reply)) : std::nullopt, key.onDisk);
}

std::optional<Json> DraftStore::parseReply(const QString &text)
{
    std::optional<Json> parsed = json::parse(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

std::optional<Json> DraftStore::loadReply(const DraftKey &key) const
{
    const std::optional<QString> stored = get(keyFor(key) + kReplySuffix, key.onDisk);
    return stored ? parseReply(*stored) : std::nullopt;
}

void DraftStore::clearAll()
{
    m_memory.clear();
    Preferences &prefs = m_preferences();
    // Reply targets begin with the same prefix, so this test finds them too. A failed removal is
    // only logged, without the key, and the loop goes on.
    for (const QString &key : prefs.keys())
        if (key.startsWith(kDraftPrefix) && !prefs.remove(key))
            qCInfo(lcPrefs).noquote() << QStringLiteral("[prefs] a draft could not be removed from the file now");
}

Json replyDraftOf(const ChatMessage &message, const std::optional<QString> &replyAuthor)
{
    // replyFromDraft hands this object to ChatMessage::fromJson, so the keys must keep suiting
    // that reader; "reply_author" is read back separately.
    return Json{{"id", message.id()},
                {"channel_id", message.channelId()},
                {"author_id", message.authorId()},
                {"content", text::cutToUnits(message.content(), DraftStore::kReplyContentUnits)},
                {"attachment_url", message.attachmentUrl() ? Json(*message.attachmentUrl()) : Json()},
                {"created_at", message.createdAt().text()},
                {"reply_author", replyAuthor ? Json(*replyAuthor) : Json()}};
}

std::optional<std::pair<ChatMessage, std::optional<QString>>> replyFromDraft(const Json &reply)
{
    if (!reply.is_object())
        return std::nullopt;
    // A stored target that does not read costs only the reply: the exception ends here as none.
    try {
        ChatMessage message = ChatMessage::fromJson(reply);
        const Json *author = json::member(reply, "reply_author");
        std::optional<QString> name;
        if (author && author->is_string())
            name = QString::fromStdString(author->get<std::string>());
        return std::make_pair(std::move(message), std::move(name));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// ---- ComposerDraft ------------------------------------------------------------------------------

ComposerDraft::ComposerDraft(DraftStore &store, QTextDocument *document, DraftKey key, std::function<bool()> skip,
                             std::function<void(const Json &)> restoreReply, std::function<TimerSource &()> timers,
                             std::chrono::milliseconds debounce, QObject *parent)
    : QObject(parent), m_store(store), m_document(document), m_key(std::move(key)), m_skip(std::move(skip)),
      m_restoreReply(std::move(restoreReply)), m_timers(std::move(timers)), m_debounce(debounce)
{
    // Calling an empty std::function throws, so a missing `skip` becomes one that never skips.
    // m_restoreReply is tested where it is used instead.
    if (!m_skip)
        m_skip = [] { return false; };
}

ComposerDraft::~ComposerDraft()
{
    dispose();
}

QString ComposerDraft::currentText() const
{
    // Qt clears a QPointer before it emits destroyed, so the flush from that signal uses the
    // cached text and leaves the dying document alone.
    return m_document ? composer::documentText(*m_document) : m_lastText;
}

void ComposerDraft::attach()
{
    if (m_disposed || !m_document)
        return;
    m_lastText = composer::documentText(*m_document);
    m_changed = connect(m_document, &QTextDocument::contentsChanged, this, &ComposerDraft::onChanged);
    // A field that goes first still has its last text written.
    m_destroyed = connect(m_document, &QObject::destroyed, this, [this] { flush(); });
    // Read before anything here can write, because write() may replace or remove the stored draft.
    const std::optional<QString> stored = m_store.load(m_key);
    m_loaded = true;
    restoreReplyFromStore();
    if (!m_lastText.isEmpty())
        write(); // shared text put into the composer before it attached replaces the draft
    else if (stored && !stored->isEmpty())
        fill(*stored);
}

void ComposerDraft::onChanged()
{
    if (m_filling || !m_document)
        return;
    // Cached before the skip test, so the last text is current even while drafts must not be
    // touched.
    m_lastText = composer::documentText(*m_document);
    if (m_skip())
        return;
    // Each change restarts the wait: with 400 ms, changes at 0, 100 and 300 ms lead to one write
    // at 700 ms.
    if (m_pending) {
        m_pending->cancel();
        m_pending.reset();
    }
    // No delay for a cleared composer: save() turns blank text into a removal, so a sent message
    // does not linger as a draft.
    if (isBlank(m_lastText)) {
        write();
        return;
    }
    m_pending = m_timers().start(this, m_debounce, [this] { write(); });
}

void ComposerDraft::write()
{
    if (m_pending) {
        m_pending->cancel();
        m_pending.reset();
    }
    // Asked again because an edit of an existing message may have begun after the timer was
    // started.
    if (m_skip())
        return;
    const QString text = currentText();
    // Before the stored draft was read, an empty composer never erases it.
    if (m_loaded || !isBlank(text))
        m_store.save(m_key, text);
}

void ComposerDraft::flush()
{
    // Without a waiting change the store is left as it is.
    if (m_pending)
        write();
}

void ComposerDraft::fill(const QString &text)
{
    if (!m_document)
        return;
    // The insertion emits contentsChanged at once, and onChanged would schedule a write of text
    // that was just loaded. Since onChanged returns early, m_lastText is set by hand below.
    m_filling = true;
    // An edit through a cursor (not setPlainText) moves the editor's own caret to the end of the
    // inserted text.
    QTextCursor cursor(m_document);
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    m_filling = false;
    m_lastText = text;
}

void ComposerDraft::restoreReplyFromStore()
{
    if (m_disposed || m_skip() || !m_restoreReply)
        return;
    if (const std::optional<Json> reply = m_store.loadReply(m_key))
        m_restoreReply(*reply);
}

void ComposerDraft::restore()
{
    // A waiting write is dropped, not flushed, so the stored draft is read as it stands.
    if (m_pending) {
        m_pending->cancel();
        m_pending.reset();
    }
    const std::optional<QString> stored = m_store.load(m_key);
    // Text already in the composer wins over the stored draft, and the reply is then not restored
    // either.
    if (m_disposed || m_skip() || !m_document || !m_document->isEmpty())
        return;
    if (stored && !stored->isEmpty())
        fill(*stored);
    restoreReplyFromStore();
}

void ComposerDraft::saveReply(const std::optional<Json> &reply)
{
    if (!m_disposed)
        m_store.saveReply(m_key, reply);
}

void ComposerDraft::dispose()
{
    if (m_disposed)
        return;
    // Set first, so the destructor's call after an explicit dispose does nothing. write() does not
    // test this flag, so the flush below still saves; the store must therefore outlive this
    // object.
    m_disposed = true;
    disconnect(m_changed);
    disconnect(m_destroyed);
    flush();
}
