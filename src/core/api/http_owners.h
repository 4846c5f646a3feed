#pragma once

#include <QList>

class QObject;

namespace http {

// Aborts the replies under way of several owners at once (a session's clients when it ends),
// newest first across all of them, so none still queued goes out on a connection freed by the
// end of another.
void abortAll(const QList<const QObject *> &owners);

} // namespace http
