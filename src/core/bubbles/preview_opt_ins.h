#pragma once
// Link previews of sealed direct messages wait for the user: the server that makes a preview
// learns the link, which the sealing kept from it. One "show" on a message lets every preview of
// that message through. The choices are held in memory only, one set per session
// (`SessionContext::previewOptIns()`, so the next account starts with none), and every lock of the
// encryption forgets them all.
#include <QObject>
#include <QSet>
#include <QString>

namespace bubbles {

class PreviewOptIns : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype kMaxMessages = 10'000; // ids kept; past it the oldest choices go

    using QObject::QObject;

    bool allowed(const QString &messageId) const { return m_allowed.contains(messageId); }
    void allow(const QString &messageId);
    void clear();

Q_SIGNALS:
    void changed();

private:
    QSet<QString> m_allowed;
    QStringList m_order; // oldest first
};

} // namespace bubbles
