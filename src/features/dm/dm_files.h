#pragma once
// The files of a direct conversation's composer: the kinds the picker offers, and picked, dropped
// and pasted files staged on the conversation, as many as fit beside those staged, each checked
// against 50 MiB before it is read.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/utils/media/attachment_helpers.h"

class QUrl;
class QWidget;
class SessionContext;

namespace dm {
class DmChatState;
}

namespace dm_view {

// The picker's kinds of file: the MIME type of an extension ("application/octet-stream" when the
// table has none) and whether it is a video, a sound or a document.
struct PickedKind
{
    QString mimeType;
    bool isVideo = false;
    bool isAudio = false;
    bool isFile = false;
};
PickedKind pickedKindOf(const QString &fileName);
// A picked file's bytes as a staged attachment of its kind.
std::shared_ptr<PendingAttachment> pickedAttachment(const QByteArray &bytes, const QString &fileName);

class DmFileStager : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxPickedBytes = 50LL * 1024 * 1024;

    // Stages on `state`; says why a file is refused by `notice`; the picker opens over `view`.
    DmFileStager(QPointer<SessionContext> session, dm::DmChatState &state, std::function<void(const QString &)> notice,
                 QWidget &view);

    // The file picker of the attach button (a dialog unless a test gives its own).
    void setFilePicker(std::function<QStringList()> picker) { m_filePicker = std::move(picker); }

    QCoro::Task<> pick();
    QCoro::Task<> stage(QStringList paths);
    // Only the kinds the picker offers; none of those kinds says so.
    void stageDropped(const QList<QUrl> &files);
    void stagePasted(const QByteArray &bytes, const QString &name);

Q_SIGNALS:
    // The files of one pick or drop are all read (each staged, refused or left).
    void staged();

private:
    QPointer<SessionContext> m_session;
    dm::DmChatState &m_state;
    std::function<void(const QString &)> m_notice;
    QWidget &m_view;
    std::function<QStringList()> m_filePicker;
};

} // namespace dm_view
