#include "core/base/log.h"


// Debug lines of every category are off unless a logging rule turns them on.
Q_LOGGING_CATEGORY(lcActivity, "vebrin.activity", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAnalytics, "vebrin.analytics", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApi, "vebrin.api", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAttachments, "vebrin.attachments", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAuth, "vebrin.auth", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCommunity, "vebrin.community", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBoot, "vebrin.boot", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDesktop, "vebrin.desktop", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEnv, "vebrin.env", QtInfoMsg)
Q_LOGGING_CATEGORY(lcErrors, "vebrin.errors", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEvents, "vebrin.events", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHotkeys, "vebrin.hotkeys", QtInfoMsg)
Q_LOGGING_CATEGORY(lcImages, "vebrin.images", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLegal, "vebrin.legal", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLinks, "vebrin.links", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMedia, "vebrin.media", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPrefs, "vebrin.prefs", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPush, "vebrin.push", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShare, "vebrin.share", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSockets, "vebrin.sockets", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTray, "vebrin.tray", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTrust, "vebrin.trust", QtInfoMsg)

