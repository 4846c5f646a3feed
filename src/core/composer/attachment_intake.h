#pragma once
// How files reach the composer's pending attachments: a pasted picture (a bitmap becomes PNG and
// is named by its sniffed format), a dropped or picked file (its size checked before a byte is
// read), and text too long for one message (sent as a file). The host view keeps the list and
// uploads it; at most ten attachments wait at once.
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/utils/media/attachment_helpers.h"

namespace intake {

constexpr int kMaxPending = 10;

// "clipboard_image." and the sniffed format ("png" when it is not known); none for no bytes.
QCoro::Task<std::optional<PendingAttachment>> pastedImage(QByteArray bytes);

struct FileOutcome
{
    std::optional<PendingAttachment> attachment;
    QString refusal; // translated, when there is no attachment
};
// Reads the local file at `path` when it is at most `maxBytes` (0: no limit).
QCoro::Task<FileOutcome> localFile(QString path, qint64 maxBytes);

// Whether one more attachment may wait next to `pending` others; else the refusal to show.
std::optional<QString> refusalToAdd(qsizetype pending);

} // namespace intake
