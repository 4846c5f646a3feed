#pragma once
// The logging categories, one per subsystem. A console line starts with a bracketed tag naming
// where it comes from ("[boot] ", "[auth] ", ...), spelled exactly as listed here, and is written
// through its subsystem's category:
//
//   qCInfo(lcAuth).noquote() << QStringLiteral("[auth] ") + line;
//
// Info, warning and critical lines are on by default; debug lines are off until a rule turns them
// on, for example QT_LOGGING_RULES="vebrin.api.debug=true" (or "vebrin.*.debug=true" for all).
// Never log a token, password, key, recovery phrase, message body or credentials inside a URL.
#include <QLoggingCategory>

// category       name                 tags of its lines
// lcActivity     vebrin.activity      game detection: "GameAllowlist: ", "ActivityReporter: ", ...
// lcAnalytics    vebrin.analytics     [Analytics]
// lcApi          vebrin.api           [ApiConfig]; safeApiCall's "API error in ...", "Network error in ..."
// lcAttachments  vebrin.attachments   [attachment], [drop]
// lcAuth         vebrin.auth          [auth]
// lcCommunity    vebrin.community     [community], [pins], [search]
// lcBoot         vebrin.boot          [boot]
// lcDesktop      vebrin.desktop       [desktop]
// lcErrors       vebrin.errors        [errors]; "Unhandled error in ...", "Error caught by ..."
// lcEvents       vebrin.events        [events]
// lcHome         vebrin.home          [resume]; "Error loading servers: ", "Error restoring app state: ", ...
// lcHotkeys      vebrin.hotkeys       [PTT], [PTT hh:mm:ss.zzz]
// lcImages       vebrin.images        [images]
// lcLegal        vebrin.legal         [legal]
// lcLinks        vebrin.links         [link]
// lcMedia        vebrin.media         [MicTest], [Volume], [video frame]; "Save failed: ..."
// lcPets         vebrin.pets          [pets]
// lcPrefs        vebrin.prefs         [prefs]
// lcPush         vebrin.push          [Push]
// lcShare        vebrin.share         screen-share diagnostics (VEBRIN_SHARE_LOG): [vebrin]
// lcSockets      vebrin.sockets       [sockets]
// lcTray         vebrin.tray          [tray]
// lcTrust        vebrin.trust         [trust]
// lcVoice        vebrin.voice         [VOICE]
Q_DECLARE_LOGGING_CATEGORY(lcActivity)
Q_DECLARE_LOGGING_CATEGORY(lcAnalytics)
Q_DECLARE_LOGGING_CATEGORY(lcApi)
Q_DECLARE_LOGGING_CATEGORY(lcAttachments)
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
Q_DECLARE_LOGGING_CATEGORY(lcCommunity)
Q_DECLARE_LOGGING_CATEGORY(lcBoot)
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)
Q_DECLARE_LOGGING_CATEGORY(lcEnv)
Q_DECLARE_LOGGING_CATEGORY(lcErrors)
Q_DECLARE_LOGGING_CATEGORY(lcEvents)
Q_DECLARE_LOGGING_CATEGORY(lcHome)
Q_DECLARE_LOGGING_CATEGORY(lcHotkeys)
Q_DECLARE_LOGGING_CATEGORY(lcImages)
Q_DECLARE_LOGGING_CATEGORY(lcLegal)
Q_DECLARE_LOGGING_CATEGORY(lcLinks)
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
Q_DECLARE_LOGGING_CATEGORY(lcPets)
Q_DECLARE_LOGGING_CATEGORY(lcPrefs)
Q_DECLARE_LOGGING_CATEGORY(lcPush)
Q_DECLARE_LOGGING_CATEGORY(lcShare)
Q_DECLARE_LOGGING_CATEGORY(lcSockets)
Q_DECLARE_LOGGING_CATEGORY(lcTray)
Q_DECLARE_LOGGING_CATEGORY(lcTrust)
Q_DECLARE_LOGGING_CATEGORY(lcVoice)
