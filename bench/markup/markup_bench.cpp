// Figures for the message markup parser (targets: typical messages above 50 MB/s of UTF-8 text,
// no message of 4000 code points slower than 2 ms, time growing linearly with length).
//   ./bench_markup [seconds of throughput measurement, default 2] [case]
// With a case ("typical" or the name of an adversarial message) only that case is parsed, over
// and over for the given seconds: a steady load to profile (perf record ./bench_markup 5 fences).
// Options are those a message bubble passes: known mention names, mention colours, detected links,
// a link tap and the recognizer list.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../support/figure.h"
#include "core/utils/text/message_markup.h"

namespace {

// Parses generated chat messages and hostile marker patterns with the same parser options and
// reports speed for both. Mix supplies the typical messages, adversaries() and repeated() the
// hostile ones, and both kinds go through Bubble::parse, which reuses one set of options and
// output lists. With a case name on the command line only a steady loop over that case runs.
// Otherwise the throughput of the mix comes first, then its slowest message, the masked variant
// and the growth table.
constexpr int kMixSize = 2000;           // messages in the typical mix
constexpr int kRunsPerMessage = 15;      // timings per adversarial message (the median is reported)
constexpr int kAdversarialLength = 4000; // code points
constexpr double kTargetMBps = 50.0;
constexpr double kTargetWorstMs = 2.0;

const char *const kWords[] = {"ok",    "yeah",  "lol",   "the",    "game",   "tonight", "server", "anyone",
                              "voice", "is",    "down",  "again",  "thanks", "for",     "that",   "see",
                              "you",   "later", "I",     "think",  "we",     "should",  "try",    "it",
                              "what",  "time",  "works", "better", "nice",   "build",   "map",    "queue"};
const char *const kEmoji[] = {"\U0001F602", "\U0001F44D",           "\u2764\uFE0F",
                              "\U0001F525", "\U0001F44B\U0001F3FD", "\U0001F468\u200D\U0001F4BB"};
const char *const kNames[] = {"alice", "bob", "carol", "dave", "erin", "frank", "grace", "heidi"};

// Builds random messages with a fixed share of each markup kind. The limits in message() are
// cumulative, so each share is the gap to the limit before: 55 percent plain lines, 10 percent
// mentions, 7 percent links, and 3 percent in the final fallthrough.
class Mix
{
public:
    QString message()
    {
        // One draw from 0 to 99 picks the kind: 68, for example, passes the limits 55 and 65 and
        // yields a link message.
        const int kind = int(m_random.bounded(100));
        if (kind < 55)
            return words(3, 14); // plain chat line
        if (kind < 65)
            return QStringLiteral("@%1 %2").arg(QLatin1String(pick(kNames)), words(2, 10));
        if (kind < 72)
            return words(1, 6) + QStringLiteral(" https://example.com/watch?v=%1 ").arg(m_random.bounded(100000)) +
                   words(0, 4);
        if (kind < 80)
            return words(2, 8) + QLatin1Char(' ') + QString::fromUtf8(pick(kEmoji)) +
                   (m_random.bounded(2) ? QStringLiteral(" <:party_cat:0123abcd>") : QString());
        if (kind < 86)
            return words(1, 5) + QStringLiteral(" **") + words(1, 3) + QStringLiteral("** ") + words(1, 5) +
                   QStringLiteral(" *") + words(1, 2) + QLatin1Char('*');
        if (kind < 90)
            return words(1, 5) + QStringLiteral(" `") + words(1, 3) + QStringLiteral("` ") + words(0, 4);
        if (kind < 92)
            return words(1, 4) + QStringLiteral("\n```cpp\nint main() {\n    return 0;\n}\n```");
        if (kind < 95)
            return QStringLiteral("> ") + words(3, 8) + QLatin1Char('\n') + words(2, 6);
        if (kind < 97)
            return QStringLiteral("- ") + words(1, 4) + QStringLiteral("\n- ") + words(1, 4);
        return words(1, 4) + QStringLiteral(" ||") + words(1, 3) + QStringLiteral("|| ~~") + words(1, 2) +
               QStringLiteral("~~ [docs](https://docs.example.com/a)");
    }

private:
    // The fixed seed yields the same messages on every run, which keeps figures from different
    // runs comparable.
    QRandomGenerator m_random{20240611};

    // Taking the array by reference lets N follow the table, so adding an entry needs no change
    // here.
    template <typename T, std::size_t N> T pick(T const (&items)[N]) { return items[m_random.bounded(int(N))]; }
    QString words(int least, int most)
    {
        QStringList out;
        // Both ends are included: words(3, 14) adds 0 to 11 to 3. With a least of 0 the result can
        // be an empty string.
        const int n = least + int(m_random.bounded(most - least + 1));
        for (int i = 0; i < n; ++i)
            out.append(QLatin1String(pick(kWords)));
        return out.join(QLatin1Char(' '));
    }
};

// Holds the parser options together with the lists they point to, so one object can be parsed with
// repeatedly without building the options again. Their cost therefore stays out of the timings.
struct Bubble
{
    markup::MarkupOptions options;
    QStringList detected;
    QList<markup::TapHandlerPtr> taps;

    // A copy's options would still point at the lists of the original.
    Bubble(const Bubble &) = delete; // the options point into the object itself
    Bubble()
    {
        auto known = std::make_shared<QSet<QString>>();
        auto colours = std::make_shared<QHash<QString, QColor>>();
        for (int i = 0; i < 50; ++i)
            known->insert(QStringLiteral("Player %1").arg(i));
        for (const char *name : kNames)
            colours->insert(QLatin1String(name), QColor(0x3b, 0xa5, 0x5d));
        options.knownMentionNames = known;
        options.mentionColors = colours;
        options.detectedUrls = &detected;
        options.recognizers = &taps;
        options.onUrlTap = [](const QString &) {};
    }

    // Empties both output lists first; otherwise they could grow from one repetition to the next
    // and distort the timing. The returned size gives callers something to add up, so the result
    // of the parse is used.
    std::size_t parse(const QString &text)
    {
        detected.clear();
        taps.clear();
        return markup::parseMentionsAndLinks(text, options).size();
    }
};

// A text of `length` code points repeating `unit`.
QString repeated(const QString &unit, int length)
{
    QString out;
    int points = 0;
    // Counted in code points, not QChars: the unit of an emoji and "@" is three QChars but two
    // code points, so 4000 points take 2000 repeats.
    const int unitPoints = int(unit.toUcs4().size());
    while (points + unitPoints <= length) {
        out += unit;
        points += unitPoints;
    }
    // Fills up to the exact length when the unit does not divide it: "```" fits 1333 times into
    // 4000, which leaves one "x".
    return out + QString(length - points, QLatin1Char('x'));
}

struct Adversary
{
    // Printed in the table and also matched exactly against the case name given on the command
    // line.
    const char *name;
    QString unit;
};

QList<Adversary> adversaries()
{
    return {
        {"unclosed **", QStringLiteral("**a ")},
        {"unclosed ||", QStringLiteral("||a ")},
        {"unclosed ~~", QStringLiteral("~~a ")},
        {"@ signs", QStringLiteral("@")},
        {"@ words", QStringLiteral("@bob ")},
        {"@ near known names", QStringLiteral("@player 1x ")},
        {"* and _ alone", QStringLiteral("*a _b ")},
        {"__ unclosed", QStringLiteral("__a ")},
        {"backticks", QStringLiteral("`")},
        {"[ unclosed", QStringLiteral("[a")},
        {"masked link heads", QStringLiteral("[label](https://")},
        {"links with closers", QStringLiteral("https://a.b/(x)) ")},
        {"emoji token heads", QStringLiteral("<a:name_x:")},
        {"roll marker heads", QStringLiteral("::roll:2d6:[")},
        {"fences", QStringLiteral("```")},
        {"everything", QStringLiteral("**~~||@`_*[a](http://x <:aa:")},
        {"lines of markers", QStringLiteral("# **\n> ||\n- ~~\n")},
        {"emoji and @", QStringLiteral("\U0001F602@")},
    };
}

// Median rather than mean, so a single run disturbed by the system does not move the figure. With
// 15 timings the sorted index 7 is the exact middle.
double medianMs(Bubble &bubble, const QString &text)
{
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < kRunsPerMessage; ++i) {
        timer.start();
        bubble.parse(text);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 2.0;
    Bubble bubble;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    Mix mix;
    QStringList messages;
    qint64 mixBytes = 0;
    for (int i = 0; i < kMixSize; ++i) {
        messages.append(mix.message());
        // Measured in UTF-8 because the target is stated that way; a QString's own size would
        // count UTF-16 units.
        mixBytes += messages.last().toUtf8().size();
    }
    if (!only.isEmpty()) {
        QStringList load = messages;
        // Any name other than "typical" replaces the mix with one adversarial text of full length;
        // an unknown name leaves the list empty and exits with 2.
        if (only != QLatin1String("typical")) {
            load.clear();
            for (const Adversary &a : adversaries())
                if (only == QLatin1String(a.name))
                    load.append(repeated(a.unit, kAdversarialLength));
        }
        if (load.isEmpty()) {
            std::fprintf(stderr, "no case named %s\n", qPrintable(only));
            return 2;
        }
        QElapsedTimer timer;
        timer.start();
        std::size_t produced = 0;
        qint64 calls = 0;
        // The clock is read only between passes, so a pass over the load always completes and the
        // run may last slightly longer than asked.
        while (timer.elapsed() < seconds * 1000) {
            for (const QString &m : std::as_const(load))
                produced += bubble.parse(m);
            calls += load.size();
        }
        // The time per call includes the loop's own small overhead, spread over all parses.
        std::printf("%lld calls, %.4f ms each\n", calls, timer.nsecsElapsed() / 1e6 / double(calls));
        return produced > 0 ? 0 : 1;
    }

    // Throughput over the mix, and the slowest message of the mix.
    qint64 bytes = 0;
    std::size_t runs = 0;
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < seconds * 1000) {
        for (const QString &m : std::as_const(messages))
            runs += bubble.parse(m);
        // Only whole passes are counted, so the total needs no tally per message.
        bytes += mixBytes;
    }
    // 120,000,000 bytes in 2 seconds, for example, gives 60 MB/s, with a megabyte taken as
    // 1,000,000 bytes.
    const double mbps = bytes / 1e6 / (total.nsecsElapsed() / 1e9);
    double worstTypical = 0;
    // The largest of the per-message medians, so one slow outlier among the timings does not
    // decide it.
    for (const QString &m : std::as_const(messages))
        worstTypical = std::max(worstTypical, medianMs(bubble, m));
    std::printf("typical mix: %d messages, %.1f bytes each on average\n", kMixSize, double(mixBytes) / kMixSize);
    std::printf("  throughput %.1f MB/s of UTF-8 text (target > %.0f)%s\n", mbps, kTargetMBps,
                mbps > kTargetMBps ? "" : "  BELOW TARGET");
    // The cast gives the target as ">50"; to_string on the double would write ">50.000000".
    benchsupport::figure("typical_mix_mb_per_s", mbps, "MB/s", ">" + std::to_string(int(kTargetMBps)));
    std::printf("  slowest message %.4f ms\n", worstTypical);

    // A second object, so that masking does not carry over to bubble, which the adversarial
    // timings below still use.
    Bubble masked;
    masked.options.maskProfanity = true;
    total.restart();
    bytes = 0;
    // Milliseconds again, but half the requested time: 2 seconds asked gives 1000 ms here.
    while (total.elapsed() < seconds * 500) {
        for (const QString &m : std::as_const(messages))
            runs += masked.parse(m);
        bytes += mixBytes;
    }
    std::printf("  with profanity masking %.1f MB/s\n", bytes / 1e6 / (total.nsecsElapsed() / 1e9));

    std::printf("\nadversarial messages (median of %d runs, ms) at 1000 / 2000 / %d code points, growth 1000->4000\n",
                kRunsPerMessage, kAdversarialLength);
    double worst = 0;
    const char *worstName = "";
    for (const Adversary &a : adversaries()) {
        const double t1 = medianMs(bubble, repeated(a.unit, 1000));
        const double t2 = medianMs(bubble, repeated(a.unit, 2000));
        // Four times the length of the first text, so the last column shows how the cost grows:
        // about x4 when linear, about x16 when quadratic. From 0.2 ms to 0.8 ms prints x4.0.
        const double t4 = medianMs(bubble, repeated(a.unit, kAdversarialLength));
        std::printf("  %-20s %8.3f %8.3f %8.3f   x%.1f\n", a.name, t1, t2, t4, t1 > 0 ? t4 / t1 : 0.0);
        if (t4 > worst) {
            worst = t4;
            worstName = a.name;
        }
    }
    std::printf("worst message of %d code points: %.3f ms (%s; target < %.0f)%s\n", kAdversarialLength, worst,
                worstName, kTargetWorstMs, worst < kTargetWorstMs ? "" : "  ABOVE TARGET");
    benchsupport::figure("adversarial_worst_ms", worst, "ms", "<" + std::to_string(int(kTargetWorstMs)));
    // A missed target is marked in the printed text and does not change the exit status.
    return runs > 0 ? 0 : 1;
}
