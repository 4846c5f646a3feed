#pragma once
// Opening an outside link in the system's browser (or mail program). When nothing opens it, the
// link is copied to the clipboard and the user is told so.
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>

namespace links {

class LinkContext;

// How long the "copied instead" notice stays.
inline constexpr std::chrono::milliseconds kOpenFailedNotice{4000};

// http, https and mailto (scheme compared without case).
bool isOpenableLink(const QUrl &url);
// A page that carries money or account data: https with a host, or http only to this machine.
bool isSecureWebLink(const QUrl &url);

// Opens `url` in an outside application. True when the system opened it. Otherwise (not a URL,
// not an openable scheme, the launcher refused or failed) the URL text goes to the clipboard, a
// notice "link_open_failed_copied" shows on `context` when it is still mounted, and the answer is
// false. Never throws.
QCoro::Task<bool> openExternalLink(LinkContext *context, QString url);
// openExternalLink without waiting for it.
void openUrl(const QString &url, LinkContext *context);

// The process-wide launcher (default: the desktop's URL handler). An empty function restores it.
using ExternalLinkLauncher = std::function<QCoro::Task<bool>(QUrl)>;
void setExternalLinkLauncher(ExternalLinkLauncher launcher);
// Hands `url` to the installed launcher as it is, whatever its scheme (for launch links a caller
// has built and checked itself). True when it was opened; a failure of the launcher reaches the
// caller.
QCoro::Task<bool> launchExternal(QUrl url);
// launchExternal for a page the server handed out (a checkout, a billing portal, a download):
// false, with nothing opened, unless isSecureWebLink; false too when the launcher refused or
// failed. Never throws.
QCoro::Task<bool> openSecureLink(QUrl url);
// Where a link that could not be opened is copied (default: the system clipboard, when the
// process has a GUI). An empty function restores it.
using ClipboardWriter = std::function<void(const QString &text)>;
void setClipboardWriter(ClipboardWriter writer);

} // namespace links
