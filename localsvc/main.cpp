// vebrin-localsvc: the local stand-in for the central service, its community servers and a
// self-hosted server, on 127.0.0.1.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "service.h"

namespace {
// onSignal writes to [1] and the notifier in main watches [0]. Both stay -1 until the socket pair
// exists, and the handlers are installed only after that.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // A signal handler may only call async-signal-safe functions; write is one, Qt's quit is not.
    // One byte is enough to make the other end readable.
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

// The access-token lifetime: seconds, or a number followed by "s", "m" or "h".
std::optional<qint64> parseDuration(const QString &text)
{
    // "15m" sets the unit to 60, loses its last letter and gives 15 * 60 = 900; "30s" keeps unit 1
    // and gives 30; "45" loses nothing and gives 45. Only one suffix is understood: "1h30m" leaves
    // "1h30", which is no number.
    QString t = text.trimmed();
    qint64 unit = 1;
    if (t.endsWith(QLatin1Char('m')))
        unit = 60;
    else if (t.endsWith(QLatin1Char('h')))
        unit = 3600;
    if (unit != 1 || t.endsWith(QLatin1Char('s')))
        t.chop(1);
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    // A lone "m" leaves an empty text and is refused here, as are 0 and negative numbers.
    if (!ok || n <= 0)
        return std::nullopt;
    return n * unit;
}
} // namespace

// Works in a fixed order: read the switches, start the service, apply the operator switches to it,
// then either finish a password reset or write the files, print the address and enter the event
// loop. A malformed value ends the run with 2, a failed start, reset or file write with 1.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vebrin-localsvc"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Local stand-in for the Vebrin central service, its community servers and a self-hosted server."));
    parser.addHelpOption();
    const QCommandLineOption dataDir(
        QStringLiteral("data-dir"), QStringLiteral("Folder of the database and outbox."), QStringLiteral("dir"),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vebrin/localsvc"));
    const QCommandLineOption memory(QStringLiteral("memory"), QStringLiteral("Keep everything in memory."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port of the central service (0: a free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption tlsPort(QStringLiteral("tls-port"),
                                     QStringLiteral("Port of the self-hosted server (0: a free one)."),
                                     QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption noTls(QStringLiteral("no-self-hosted"),
                                   QStringLiteral("Do not run the self-hosted server's TLS listener."));
    const QCommandLineOption accessTtl(QStringLiteral("access-ttl"),
                                       QStringLiteral("Lifetime of access tokens (seconds, or 30s, 15m, 1h)."),
                                       QStringLiteral("duration"), QStringLiteral("15m"));
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Seed demo accounts, a community and an invite code (once)."));
    const QCommandLineOption portFile(QStringLiteral("port-file"),
                                      QStringLiteral("Write the chosen port to this file once listening."),
                                      QStringLiteral("file"));
    const QCommandLineOption renew(QStringLiteral("renew-certificate"),
                                   QStringLiteral("Replace the self-hosted server's certificate with a new one."));
    const QCommandLineOption reset(
        QStringLiteral("reset-password"),
        QStringLiteral("Give this self-hosted account a temporary password that must be changed at the next sign-in, "
                       "print it and exit."),
        QStringLiteral("username"));
    parser.addOptions({dataDir, memory, port, tlsPort, noTls, accessTtl, demo, portFile, renew, reset});
    // Operator switches: bans kept in the database until lifted.
    const QCommandLineOption banAccount(QStringLiteral("ban-account"),
                                        QStringLiteral("Ban the account with this e-mail address."),
                                        QStringLiteral("email"));
    const QCommandLineOption banReason(QStringLiteral("ban-reason"),
                                       QStringLiteral("The reason shown with --ban-account."), QStringLiteral("text"));
    const QCommandLineOption banContact(QStringLiteral("ban-contact"),
                                        QStringLiteral("The address to contest a ban, shown with --ban-account."),
                                        QStringLiteral("email"));
    const QCommandLineOption unbanAccount(QStringLiteral("unban-account"),
                                          QStringLiteral("Lift the ban of the account with this e-mail address."),
                                          QStringLiteral("email"));
    const QCommandLineOption banNetwork(QStringLiteral("ban-network"),
                                        QStringLiteral("Refuse sign-in from this address or subnet (a.b.c.d/n)."),
                                        QStringLiteral("network"));
    const QCommandLineOption unbanNetwork(QStringLiteral("unban-network"),
                                          QStringLiteral("Lift the ban of this address or subnet."),
                                          QStringLiteral("network"));
    parser.addOptions({banAccount, banReason, banContact, unbanAccount, banNetwork, unbanNetwork});
    // Guest starts per network and hour (kept), and where the stand-in identity provider's
    // settings are written for the program's environment file.
    const QCommandLineOption guestLimit(QStringLiteral("guest-limit"),
                                        QStringLiteral("New guest accounts allowed per network and hour (0: none)."),
                                        QStringLiteral("count"));
    const QCommandLineOption idpEnv(QStringLiteral("idp-env-file"),
                                    QStringLiteral("Write the Google sign-in settings of the stand-in identity provider "
                                                   "to this file once listening."),
                                    QStringLiteral("file"));
    const QCommandLineOption mediaEnv(QStringLiteral("media-env"),
                                      QStringLiteral("The media server's settings, as scripts/media writes them."),
                                      QStringLiteral("file"));
    const QCommandLineOption staff(QStringLiteral("staff"),
                                   QStringLiteral("Make this account (a username, or an e-mail address) one of the "
                                                  "operator's staff (repeat for more)."),
                                   QStringLiteral("account"));
    parser.addOptions({guestLimit, idpEnv, mediaEnv, staff});
    // Ends the program itself for --help and for unknown options, so the options of every group
    // have to be added before it.
    parser.process(app);

    localsvc::Options options;
    options.dataDir = parser.value(dataDir);
    options.memory = parser.isSet(memory);
    options.staffUsernames = parser.values(staff);
    options.selfHosted = !parser.isSet(noTls);
    bool ok = false;
    // toUShort refuses text that is not a number and anything outside 0 to 65535, so 70000 clears
    // the flag. Each port has its own flag because the second call would overwrite the result of
    // the first.
    options.port = parser.value(port).toUShort(&ok);
    bool tlsOk = false;
    options.tlsPort = parser.value(tlsPort).toUShort(&tlsOk);
    // Without --access-ttl this parses the default "15m", which gives 900 seconds.
    const auto ttl = parseDuration(parser.value(accessTtl));
    if (!ok || !tlsOk || !ttl) {
        std::fprintf(stderr, "vebrin-localsvc: invalid --port, --tls-port or --access-ttl\n");
        return 2;
    }
    options.accessTtlSecs = *ttl;
    options.renewCertificate = parser.isSet(renew);
    if (parser.isSet(mediaEnv)) {
        options.media = localsvc::JanusEndpoints::fromEnvFile(parser.value(mediaEnv));
        // An unreadable file gives empty endpoints, so it fails this test just like a file that
        // lacks one of the four names. Without --media-env the default media options stay.
        if (!options.media.configured()) {
            std::fprintf(stderr, "vebrin-localsvc: --media-env names no media server\n");
            return 2;
        }
    }
    if (parser.isSet(reset)) {
        // The operator's reset works on the data folder alone: no listener of its own.
        options.selfHosted = false;
        options.port = 0;
        options.quiet = true;
    }

    // Created after app and so destroyed before it, on each early return below as well as after
    // the event loop.
    localsvc::LocalService service(options);
    QString error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "vebrin-localsvc: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // Only reports: a switch that matches nothing neither stops the run nor changes its exit code,
    // and the remaining ones are still applied.
    const auto operatorSwitch = [](bool ok, const char *what, const QString &value) {
        if (!ok)
            std::fprintf(stderr, "vebrin-localsvc: %s: nothing matches \"%s\"\n", what,
                         value.toLocal8Bit().constData());
    };
    // --ban-account can be repeated, but value() gives the last --ban-reason and --ban-contact, so
    // all accounts banned in one run share them. Bans are applied before the lifts below, so for
    // an address given to both the lift comes last.
    for (const QString &email : parser.values(banAccount))
        operatorSwitch(service.banAccount(email, parser.value(banReason), parser.value(banContact)), "--ban-account",
                       email);
    for (const QString &email : parser.values(unbanAccount))
        operatorSwitch(service.unbanAccount(email), "--unban-account", email);
    for (const QString &net : parser.values(banNetwork))
        operatorSwitch(service.banNetwork(net), "--ban-network", net);
    for (const QString &net : parser.values(unbanNetwork))
        operatorSwitch(service.unbanNetwork(net), "--unban-network", net);
    // A username is staff by name (options); an address marks its account, which must exist.
    for (const QString &account : parser.values(staff))
        if (account.contains(QLatin1Char('@')))
            operatorSwitch(service.makeStaff(account), "--staff", account);
    // Comes after the ban and staff switches, so those given in the same run are still applied,
    // and returns before the event loop: no address is printed and no port file is written.
    if (parser.isSet(reset)) {
        const auto temporary = service.resetSelfHostedPassword(parser.value(reset));
        if (!temporary) {
            std::fprintf(stderr, "vebrin-localsvc: no self-hosted account named %s\n",
                         parser.value(reset).toLocal8Bit().constData());
            return 1;
        }
        std::printf("temporary password of %s: %s (to be changed at the next sign-in)\n",
                    parser.value(reset).toLocal8Bit().constData(), temporary->toLocal8Bit().constData());
        return 0;
    }
    // Without the switch the service is left with the limit it has. 0 is a valid limit, while a
    // negative number or other text ends the run.
    if (parser.isSet(guestLimit)) {
        bool limitOk = false;
        const int limit = parser.value(guestLimit).toInt(&limitOk);
        if (!limitOk || limit < 0) {
            std::fprintf(stderr, "vebrin-localsvc: invalid --guest-limit\n");
            return 2;
        }
        service.setGuestLimit(limit);
    }
    if (parser.isSet(idpEnv)) {
        // Holds the client secret: readable by the owner only.
        QSaveFile file(parser.value(idpEnv));
        // The rights are narrowed on QSaveFile's temporary file before anything is written to it,
        // and commit then renames it into place. The chain stops at the first failure, so commit
        // is not reached and the target keeps its old content.
        if (!file.open(QIODevice::WriteOnly) ||
            !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            file.write(service.identityProviderEnv().join(QLatin1Char('\n')).toUtf8() + '\n') < 0 || !file.commit()) {
            std::fprintf(stderr, "vebrin-localsvc: cannot write the identity provider settings\n");
            return 1;
        }
    }
    if (parser.isSet(demo))
        for (const QString &line : service.seedDemo())
            std::printf("%s\n", line.toLocal8Bit().constData());
    for (const QString &line : service.selfHostedStartLines())
        std::printf("%s\n", line.toLocal8Bit().constData());
    std::printf("listening on %s\n", service.baseUrl().toLocal8Bit().constData());
    // stdout is normally fully buffered when it goes to a pipe or file, and exec does not return
    // until the end; without the flush a program waiting for this line might not see it.
    std::fflush(stdout);
    if (parser.isSet(portFile)) {
        QSaveFile file(parser.value(portFile));
        // Writes the port actually in use, which matters when --port was 0. As commit renames a
        // finished file into place, a script polling for it does not read half a number.
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(service.port()) + '\n') < 0 ||
            !file.commit()) {
            std::fprintf(stderr, "vebrin-localsvc: cannot write the port file\n");
            return 1;
        }
    }

    // SIGINT and SIGTERM end the event loop, so the database is closed in order.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        // The notifier is connected before the handlers are installed. A signal that comes after
        // that but before exec leaves its byte in the socket, and the notifier fires once the loop
        // runs; calling quit that early would have no effect.
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        // If the socket pair could not be made, both signals keep their default action, which ends
        // the process without running destructors.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    return app.exec();
}
