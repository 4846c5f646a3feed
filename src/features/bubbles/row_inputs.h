#pragma once
// What a bubble list's rows are drawn from beyond their own message: the names and hats of the
// users a hat-tip line, a welcome message or a pet event names, what an author wears, the
// grouping of attachment bursts, blocked authors and the messages shown anyway, and the
// attachments the user asked to load from other hosts. These come from the session's caches and
// the list's messages as they are asked for, so what they give goes into the row's revision
// (revision()); what changes here by the list's own hand lays the rows out again by id.
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <optional>

#include "core/bubbles/bubble_layout.h"
#include "core/chat/hat_tip_marker.h"
#include "features/bubbles/row_parts.h"

struct ChatRowContent;

namespace bubbles {

class RowPets;

class RowInputs
{
public:
    explicit RowInputs(RowParts parts);
    // The list's pet part, whose state the pet rows read.
    void setPets(const RowPets *pets) { m_pets = pets; }

    // The input of a row from its message and the list's own state; the other parts add theirs.
    std::optional<BubbleInput> inputFor(const ChatRowContent &row);
    // What the row draws from outside its message and the parts' caches.
    size_t revision(const ChatRowContent &row);

    // A blocked author's message shows collapsed until the user asks to see it.
    bool collapsed(const ChatMessage &message) const;
    void reveal(const QString &messageId);
    // The blocked users changed: the rows of authors blocked or unblocked since are laid out again.
    void blockedChanged();
    // The swear-word mask was switched: every message is parsed and laid out again.
    void swearMaskChanged();
    // The user asked to load an attachment of another host: every row drawing it is laid out again.
    void requestLoad(const QString &address);

    // Attachment bursts: which later messages a bubble draws and which bubbles draw nothing.
    struct Groups
    {
        QHash<QString, QList<GroupedAttachment>> drawn;
        QSet<QString> hidden;
        QHash<QString, size_t> signature; // of each message's part in a group
    };
    const Groups &groups();
    // The list's messages changed (`others`: they are other messages, not only changed ones).
    void listChanged(bool others);
    // Lays out again the rows measured under another grouping than the current one.
    void relayoutRegrouped();
    void rename(const QString &from, const QString &to);

private:
    const RowPets *m_pets = nullptr;
    void regroup();
    size_t systemRevision(const ChatMessage &message, const ChatRowContent &row) const;
    TipLine tipLineFor(const ChatMessage &message, const ChatRowContent &row, const HatTipMarker &marker) const;
    WelcomeRow welcomeFor(const ChatMessage &message) const;
    std::optional<QString> welcomeNameFor(const QString &userId) const;
    // The time rows are drawn against: the session's clock (the system's once it ended).
    QDateTime now() const;
    PetRow petRowOf(const ChatMessage &message, const ChatRowContent &row) const;
    // A user's hat colours as the session remembers them (none for the user's own).
    std::optional<HatTint> tintOf(const QString &userId) const;
    // What a message's author wears: the hat, its colours, the clan and whether a snow cap shows.
    struct AuthorLook
    {
        std::optional<QString> hat;
        std::optional<HatTint> tint;
        std::optional<ClanTag> clan;
        bool winterCap = false;
    };
    AuthorLook authorLookOf(const ChatMessage &message) const;
    void noteAuthorLook(const ChatMessage &message, BubbleInput &input) const;

    RowParts m_parts;
    Groups m_groups;
    bool m_groupsStale = true;
    bool m_idsChanged = true; // the list's messages are others than at the last grouping
    QSet<QString> m_groupIds; // the messages of the last grouping
    QStringList m_regrouped;  // measured under another grouping: laid out again after the change
    QSet<QString> m_revealed;
    QSet<QString> m_blockedAuthors;
    QSet<QString> m_loadRequested;
};

} // namespace bubbles
