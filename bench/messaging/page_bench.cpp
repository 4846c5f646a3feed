// Decoding one page of channel messages as the message service does it: the reply's bytes parsed,
// 100 messages read into records with their reactions, hat tips and reply targets, and the deleted
// ones set aside (target: under 2 ms a page). Each page is timed twice: on the thread's CPU clock
// (the work itself; the target is checked on it) and on the wall clock (which also counts the time
// the thread waited for a processor on a busy machine).
//   ./bench_messaging_page [pages to decode, default 500]
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "../support/figure.h"
#include "core/base/json.h"
#include "core/services/messaging/message_service.h"

namespace {

constexpr int kMessages = 100;
constexpr double kTargetMs = 2.0;

QString id(const char *prefix, int n)
{
    return QStringLiteral("%1-%2-4f1c-9a7e-%3").arg(QLatin1String(prefix)).arg(n, 8, 16, QLatin1Char('0')).arg(n * 7919, 12, 10, QLatin1Char('0'));
}

QString at(int n)
{
    return QDateTime::fromMSecsSinceEpoch(1'760'000'000'000LL + n * 37'000LL, Qt::UTC).toString(Qt::ISODateWithMs);
}

// A page as a busy channel sends it: every fifth message a reply, every third with reactions, every
// seventh with tips, a few deleted, some with attachments and previews.
QByteArray makePage()
{
    Json messages = Json::array();
    Json reactions = Json::object();
    Json tips = Json::object();
    Json targets = Json::object();
    const QString users[] = {id("u", 1), id("u", 2), id("u", 3), id("u", 4), id("u", 5), id("u", 6)};
    for (int n = 0; n < kMessages; ++n) {
        const QString mid = id("m", n);
        Json m{{"id", mid},
               {"channel_id", id("c", 1)},
               {"author_id", users[n % 6]},
               {"content", QStringLiteral("message %1: did anyone try the new map tonight? it looks great "
                                          "<:party:%2> and @everyone should join voice later")
                               .arg(n)
                               .arg(id("e", n))},
               {"created_at", at(n)},
               {"edited_at", n % 9 == 0 ? Json(at(n + 1)) : Json()},
               {"is_pinned", n == 3},
               {"forwarded", false}};
        if (n % 5 == 0) {
            const QString target = id("old", n);
            m["reply_to_id"] = target;
            targets[target.toStdString()] = Json{{"id", target}, {"channel_id", id("c", 1)}, {"author_id", users[0]},
                                                 {"content", "an older message that was replied to"},
                                                 {"created_at", at(-n - 1)}};
        }
        if (n % 11 == 0)
            m["deleted_at"] = at(n + 2);
        if (n % 8 == 0) {
            m["attachment_url"] = QStringLiteral("/uploads/%1.png").arg(mid);
            m["attachment_preview"] = Json{{"width", 1280}, {"height", 720}, {"thumbhash", "1QcSHQRnh493V4dIh4eXh1h4kJUI"}};
        }
        if (n % 3 == 0) {
            Json list = Json::array();
            for (const char *emoji : {"👍", "😂", "<:party:0d6f>"})
                list.push_back(Json{{"emoji", emoji},
                                    {"count", 3},
                                    {"user_ids", Json::array({users[1], users[2], users[3]})}});
            reactions[mid.toStdString()] = std::move(list);
        }
        if (n % 7 == 0)
            tips[mid.toStdString()] = Json::array({Json{{"user_id", users[4]}, {"hat_id", "hat-17"}},
                                                   Json{{"user_id", users[5]}, {"hat_id", 42}}});
        messages.push_back(std::move(m));
    }
    return json::dump(Json{{"messages", messages},
                           {"has_more", true},
                           {"reactions", reactions},
                           {"tips", tips},
                           {"reply_targets", targets}});
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : 500;
    const QByteArray bytes = makePage();

    std::vector<double> cpu;
    std::vector<double> wall;
    cpu.reserve(size_t(pages));
    wall.reserve(size_t(pages));
    qsizetype visible = 0;
    for (int i = 0; i < pages; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        const auto reply = json::parse(bytes);
        MessagePage page;
        QHash<QString, Message> targets;
        const messaging::PageRead read = messaging::readPage(*reply, page, targets, kMessages);
        for (const Message &m : read.raw) {
            if (m.deletedAt())
                targets.insert(m.id(), m);
            else
                page.messages.push_back(m);
        }
        cpu.push_back(threadCpuMs() - cpuStart);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        visible = page.messages.size();
    }
    const double cpuMedian = median(cpu);
    std::printf("page of %d messages (%lld bytes, %lld shown, with reactions, tips and reply targets) over %d pages:\n"
                "  CPU time: median %.3f ms, best %.3f ms (target: under %.1f ms) %s\n"
                "  wall time: median %.3f ms\n",
                kMessages, static_cast<long long>(bytes.size()), static_cast<long long>(visible), pages, cpuMedian,
                *std::min_element(cpu.begin(), cpu.end()), kTargetMs, cpuMedian < kTargetMs ? "ok" : "SLOW",
                median(wall));
    benchsupport::figure("page_cpu_median_ms", cpuMedian, "ms", "<2");
    benchsupport::figure("page_wall_median_ms", median(wall), "ms");
    return cpuMedian < kTargetMs ? 0 : 1;
}
