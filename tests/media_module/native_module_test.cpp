// The media module opened on first use: the real module against this process's own mappings
// (nothing of GStreamer, OpenCV or the isolator before the first method, all of it after), opened
// off the UI thread with the methods sent meanwhile answered after it in the order sent, modules
// that cannot be opened (every method fails as an unavailable half, which the plug-in keeps for
// the voice screens), a module dropped while its file opens, and the real program started to its
// sign-in window with none of them mapped (nor the web engine or the SVG library).
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "await.h"
#include "core/base/clock.h"
#include "core/media/plugin/media_failure.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/native_module.h"
#include "test_context.h"
#include "test_registry.h"

using namespace media;

namespace {

// How long the real program may take to its first frame on a busy machine.
constexpr int kFirstFrameTimeoutMs = 60000;
// How long a method's reply may take on a busy machine.
constexpr int kReplyTimeoutMs = 30000;

// The file names of the shared objects mapped into process `pid` ("self" for this one).
QStringList mappedLibraries(const QString &pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString name = QString::fromUtf8(line.mid(line.lastIndexOf('/') + 1));
        if (name.contains(QLatin1String(".so")) && !names.contains(name))
            names.append(name);
    }
    return names;
}

// The mapped libraries of the media stack: GStreamer, OpenCV, the isolator and the module itself.
QStringList mediaLibraries(const QStringList &mapped)
{
    QStringList heavy;
    for (const QString &name : mapped)
        if (name.startsWith(QLatin1String("libgst")) || name.startsWith(QLatin1String("libopencv")) ||
            name.startsWith(QLatin1String("libsilq")) || name.startsWith(QLatin1String("libvebrin_media")))
            heavy.append(name);
    return heavy;
}

// The mapped libraries the program opens only when they are first used besides the media stack:
// the web engine under the games' windows (and the Qt Quick it brings), with its module, the SVG
// library of the cosmetics' art and the QR library of invite codes.
QStringList laterLibraries(const QStringList &mapped)
{
    QStringList later;
    for (const QString &name : mapped)
        for (const char *prefix :
             {"libQt6WebEngine", "libQt6Quick", "libQt6Qml", "libvebrin_activity", "librsvg", "libqrencode"})
            if (name.startsWith(QLatin1String(prefix)))
                later.append(name);
    return later;
}

bool hasPrefix(const QStringList &names, const char *prefix)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const QString &n) { return n.startsWith(QLatin1String(prefix)); });
}

// Sends `method` and waits for its reply.
NativeReply call(NativeHalf &half, const QString &method)
{
    std::optional<NativeReply> got;
    half.invoke(method, Json::object(), [&](NativeReply reply) { got = std::move(reply); });
    if (!QTest::qWaitFor([&] { return got.has_value(); }, kReplyTimeoutMs))
        return NativeReply::failed(QStringLiteral("no reply"));
    return *got;
}

// Sends `count` methods back to back, before any could be answered, and waits for every reply;
// the replies in the order they came (an unanswered one is missing).
std::vector<std::pair<int, NativeReply>> burst(NativeModule &module, int count)
{
    auto replies = std::make_shared<std::vector<std::pair<int, NativeReply>>>();
    for (int i = 0; i < count; ++i)
        module.invoke(QStringLiteral("getDesktopSources"), Json::object(),
                      [replies, i](NativeReply reply) { replies->emplace_back(i, std::move(reply)); });
    // A reply missing at the end shows in the order compared.
    (void)QTest::qWaitFor([&] { return int(replies->size()) == count; }, kReplyTimeoutMs);
    return *replies;
}

QList<int> orderOf(const std::vector<std::pair<int, NativeReply>> &replies)
{
    QList<int> order;
    for (const auto &[i, reply] : replies)
        order.append(i);
    return order;
}

} // namespace

class TestNativeModule : public QObject
{
    Q_OBJECT
private slots:
    void opensOnFirstMethod()
    {
        const QString path = qEnvironmentVariable("VEBRIN_MEDIA_MODULE");
        QVERIFY2(QFile::exists(path), "VEBRIN_MEDIA_MODULE names the built media module");
        QStringList events;
        NativeModule module(path);
        module.setEventSink([&](const QString &channel, const Json &) { events.append(channel); });
        module.micGate()->setMicGateOpen(QStringLiteral("mic"), true, 1.0); // ignored, opens nothing
        QCOMPARE(mediaLibraries(mappedLibraries(QStringLiteral("self"))), QStringList{});
        QVERIFY(!module.loaded());

        // Any method opens it, on the worker: the call returns before the file is open, and the
        // methods sent meanwhile reach the module's half once it is, in the order sent (before
        // "initialize" the half refuses each).
        bool openAtFirstReply = false;
        module.invoke(QStringLiteral("getDesktopSources"), Json::object(),
                      [&](NativeReply) { openAtFirstReply = module.loaded(); });
        QVERIFY(module.loading());
        QVERIFY(!module.loaded());
        const auto replies = burst(module, 3);
        QCOMPARE(orderOf(replies), (QList<int>{0, 1, 2}));
        QVERIFY(openAtFirstReply);
        QVERIFY(module.loaded());
        QVERIFY(!module.loading());
        QVERIFY(!module.loadFailure());
        for (const auto &[i, reply] : replies) {
            QVERIFY(reply.error);
            QVERIFY(!reply.error->unavailable);
            QCOMPARE(reply.error->message, QStringLiteral("not initialized"));
        }
        QCOMPARE(call(module, QStringLiteral("getDesktopSources")).error->message, QStringLiteral("not initialized"));
        const QStringList mapped = mappedLibraries(QStringLiteral("self"));
        QVERIFY2(hasPrefix(mapped, "libvebrin_media") && hasPrefix(mapped, "libgstreamer-1.0") &&
                     hasPrefix(mapped, "libopencv_core") && hasPrefix(mapped, "libsilq"),
                 qPrintable(mediaLibraries(mapped).join(u' ')));
    }

    void failsAsUnavailable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/libvebrin_media.so") << QString();
        QTest::newRow("not a library") << QStringLiteral("text") << QString();
        // A library that is loaded already and exports no entry.
        QTest::newRow("no entry") << QLibraryInfo::path(QLibraryInfo::LibrariesPath) +
                                         QStringLiteral("/libQt6Core.so.6")
                                  << QString::fromLatin1(kNativeModuleEntry);
    }

    void failsAsUnavailable()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        if (path == u"text") {
            path = dir.filePath(QStringLiteral("libvebrin_media.so"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not an ELF file\n");
        }
        auto module = std::make_shared<NativeModule>(path);
        // The methods that waited for the file fail together, in the order sent; the failure
        // stays: a method sent after it is refused the same way.
        auto replies = burst(*module, 3);
        QCOMPARE(orderOf(replies), (QList<int>{0, 1, 2}));
        replies.emplace_back(3, call(*module, QStringLiteral("initialize")));
        for (const auto &[i, reply] : replies) {
            QVERIFY(reply.error);
            QVERIFY(reply.error->unavailable);
            QVERIFY(!reply.error->message.isEmpty());
            QVERIFY2(reply.error->message.contains(reason), qPrintable(reply.error->message));
        }
        QVERIFY(!module->loaded());
        QVERIFY(!module->loading());
        QVERIFY(module->loadFailure());
        module->micGate()->setMicGateOpen(QStringLiteral("mic"), true, 1.0);

        // The plug-in fails its methods with the same error and keeps the reason for the screens;
        // labelled failures leave it as it is.
        Clock clock;
        MediaPlugin plugin(testsupport::app().timers(), clock);
        plugin.install(module);
        QVERIFY(!plugin.unavailable());
        std::exception_ptr failure;
        try {
            testsupport::await(labelled(QStringLiteral("Unable to enumerate: "),
                                        plugin.invokeMethod(QStringLiteral("enumerateDevices"))));
        } catch (...) {
            failure = std::current_exception();
        }
        QVERIFY(failure);
        QVERIFY(isUnavailableHalf(failure));
        QCOMPARE(plugin.unavailable(), module->loadFailure());
    }

    // A module dropped while its file opens answers nothing and leaves the worker nothing to touch;
    // a module made afterwards over the same file opens it and answers.
    void droppedWhileOpening_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("the media module") << qEnvironmentVariable("VEBRIN_MEDIA_MODULE");
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/libvebrin_media.so");
    }

    void droppedWhileOpening()
    {
        QFETCH(QString, path);
        auto answered = std::make_shared<int>(0);
        {
            NativeModule module(path);
            module.setEventSink([answered](const QString &, const Json &) { ++*answered; });
            module.invoke(QStringLiteral("getDesktopSources"), Json::object(),
                          [answered](NativeReply) { ++*answered; });
            QVERIFY(module.loading());
        }
        NativeModule again(path);
        const NativeReply reply = call(again, QStringLiteral("getDesktopSources"));
        QVERIFY(reply.error);
        QCOMPARE(reply.error->unavailable, !again.loaded());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(*answered, 0);
    }
};
VEBRIN_TEST(TestNativeModule)

class TestProgramStart : public QObject
{
    Q_OBJECT
private slots:
    // The real program, signed out, to its first frame: the sign-in screen maps no media library,
    // nothing of the web engine, no SVG or QR library.
    void signInMapsNoLibraryOfLaterUse()
    {
        const QString program = qEnvironmentVariable("VEBRIN_PROGRAM");
        QVERIFY2(QFile::exists(program), "VEBRIN_PROGRAM names the built program");
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("run")));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray output;
        connect(&process, &QProcess::readyRead, this, [&] { output += process.readAll(); });
        process.start(program, {});
        QVERIFY(process.waitForStarted());
        const auto stop = qScopeGuard([&] {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished();
        });
        QTRY_VERIFY2_WITH_TIMEOUT(output.contains("first frame drawn") || process.state() == QProcess::NotRunning,
                                  output.constData(), kFirstFrameTimeoutMs);
        QVERIFY2(process.state() == QProcess::Running, output.constData());
        const QStringList mapped = mappedLibraries(QString::number(process.processId()));
        QVERIFY2(hasPrefix(mapped, "libQt6Widgets"), qPrintable(mapped.join(u' '))); // the maps were read
        QCOMPARE(mediaLibraries(mapped), QStringList{});
        QCOMPARE(laterLibraries(mapped), QStringList{});
    }
};
VEBRIN_TEST(TestProgramStart)

#include "native_module_test.moc"
