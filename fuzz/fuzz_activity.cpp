// Game detection on arbitrary process and window records: /proc bytes (cmdline and stat) through
// the process-name reader, names and window titles through normalisation, the add-game checks,
// the candidate rows and gameForProcess; and the join launch link for any platform and params.
// With the top bit of the first byte set, the games beside a voice room instead
// (fuzz_activity_games.h): drains, page messages to every game's adapter, the servers' replies,
// peer messages, round results and song lists.
#include <QTemporaryDir>
#include <QUrlQuery>

#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/app_wiring.h"
#include "core/services/activity/activity_native.h"
#include "core/services/activity/activity_service.h"
#include "core/services/games/game_names.h"
#include "core/services/games/join_launcher.h"
#include "fuzz_activity_games.h"
#include "fuzz_support.h"

namespace {

ActivityService &service()
{
    static QTemporaryDir dir;
    static AppContext context([] {
        AppContext::Options options;
        options.preferences = std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        return options;
    }());
    static ActivityService *made = [] {
        auto *s = new ActivityService(app_wiring::activityServices(context));
        s->allowlist().load();
        s->library().add(QStringLiteral("Home Brew"), QStringLiteral("brew.exe"));
        return s;
    }();
    return *made;
}

// Splits the input at NUL bytes into at most `n` parts.
QList<QByteArray> parts(const uint8_t *data, size_t size, int n)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0').mid(0, n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    if (mode & 0x80)
        return fuzz_games::run(mode, data, size);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // /proc records: the name read is never empty; one read from argv[0] holds no path separator
    // (the kernel's short name may hold "/", as "kworker/0:1" does).
    const qsizetype cut = bytes.indexOf('\x01');
    const QByteArray cmdline = cut < 0 ? bytes : bytes.first(cut);
    const QByteArray stat = cut < 0 ? QByteArray() : bytes.sliced(cut + 1);
    if (const auto name = activity::proc::processNameFrom(cmdline, stat)) {
        if (name->isEmpty())
            __builtin_trap();
        if (stat.isEmpty() && (name->contains(QLatin1Char('/')) || name->contains(QLatin1Char('\\'))))
            __builtin_trap();
        service().gameForProcess(*name);
    }
    activity::proc::isKernelThread(bytes);

    // Names and titles.
    const QString text = fuzzing::textOf(data, size, mode & 1);
    const QString clean = games::sanitizeGameName(text);
    if (clean.size() > games::kMaxGameNameUnits || games::sanitizeGameName(clean) != clean)
        __builtin_trap();
    const QString guessed = games::guessGameName(text);
    if (guessed.size() > games::kMaxGameNameUnits)
        __builtin_trap();
    games::gameProcessIsReportable(games::normalizeProcessName(text));
    games::checkGameAddition(mode & 2, text, games::normalizeProcessName(text));
    service().gameForProcess(text);

    QList<ProcessRecord> records;
    const QList<QByteArray> fields = parts(data, size, 16);
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2)
        records << ProcessRecord{QString::fromUtf8(fields[i]), QString::fromUtf8(fields[i + 1])};
    const auto candidates =
        games::buildGameCandidates(service().library().added(), service().allowlist().knownNames(),
                                   fields.isEmpty() ? QString() : QString::fromUtf8(fields.last()), records);
    for (const GameCandidate &c : candidates)
        if (c.process.isEmpty() || games::isSystemProcess(c.process) || c.name.size() > games::kMaxGameNameUnits)
            __builtin_trap();

    // Join links: any platform and params; a link is only ever made for the known platform, and
    // carries exactly the place given.
    QHash<QString, QString> params;
    for (qsizetype i = 1; i + 1 < fields.size(); i += 2)
        params.insert(QString::fromUtf8(fields[i]), QString::fromUtf8(fields[i + 1]));
    if (mode & 4)
        params.insert(QStringLiteral("placeId"), QString::fromUtf8(fields.value(1)));
    const QString platform = fields.isEmpty() ? QString() : QString::fromUtf8(fields.first());
    if (const auto uri = JoinLauncher::uriFor(platform, params)) {
        if (platform != QLatin1String("roblox") || uri->scheme() != QLatin1String("roblox") ||
            QUrlQuery(*uri).queryItemValue(QStringLiteral("placeId")) != params.value(QStringLiteral("placeId")))
            __builtin_trap();
    }
    return 0;
}
