#pragma once
// How the local service is started.
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <functional>

#include "http_server.h"
#include "janus/janus_link.h"

namespace localsvc {

struct Options
{
    QString dataDir;     // folder of the database, outbox and secrets files; unused with `memory`
    bool memory = false; // keep everything in memory (tests)
    QHostAddress host = QHostAddress::LocalHost;
    quint16 port = 0;       // 0: a free port
    bool selfHosted = true; // run the TLS listener of the self-hosted server
    quint16 tlsPort = 0;
    qint64 accessTtlSecs = 15 * 60;
    qint64 refreshTtlSecs = 30 * 24 * 3600;
    std::function<qint64()> clock; // milliseconds since the epoch; empty: the system clock
    bool quiet = false;            // no log lines (benchmarks)
    bool renewCertificate = false; // replace the self-hosted server's certificate with a new one
    ConnectionLimits connections;  // time-outs and caps of both listeners
    JanusEndpoints media;          // the media server; none configured: voice answers 503 "MEDIA_OFF"
    QStringList staffUsernames;    // the operator's staff accounts ("/admin/..."), any letter case
};

} // namespace localsvc
