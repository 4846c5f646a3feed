#pragma once
// The clip attributes of a room's members as its data messages carry them: each member says both
// of its own ("vebrin.clip", "vebrin.clipping", each "1" or empty) as one JSON object on the
// topic "vebrin.clip", again to newcomers, and the others' are kept until they leave.
#include <QHash>
#include <QString>

namespace voice {

class ClipAnnouncements
{
public:
    static constexpr char kTopic[] = "vebrin.clip";
    static constexpr int kMostChars = 256;

    // Both attributes of `attributes`, others left out, as the payload.
    static QHash<QString, QString> normalised(const QHash<QString, QString> &attributes);
    static QString payloadOf(const QHash<QString, QString> &attributes);

    // Takes another member's payload; true when what is known of it changed.
    bool take(const QString &sender, const QString &payload);
    void left(const QString &identity) { m_remote.remove(identity); }
    const QHash<QString, QHash<QString, QString>> &remote() const { return m_remote; }

    // Our own, as last sent; `announced` is whether there is anything to say again.
    QHash<QString, QString> own;
    bool announced() const;

private:
    QHash<QString, QHash<QString, QString>> m_remote;
};

} // namespace voice
