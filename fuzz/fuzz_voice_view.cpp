// Outside input into the voice room's views: the first byte picks what the rest is.
//   0: a swing packet's text, decoded; a packet that decodes must survive its own encoding.
//   1: packets from the room into a bubble chart of five members: each line of the rest is one
//      packet, its first byte naming the sender; between packets the chart steps its motion.
//   other values are kept for the level taps' replies.
// Every sanitizer report, escaping exception and broken invariant (a swing outside 1..3, more
// than 8 area entries, a target or sender not in the room) is a finding.
#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <memory>

#include "core/base/clock.h"
#include "core/voice_view/bubble_chart.h"
#include "core/voice_view/bubble_packet.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

class NoTimers final : public TimerSource
{
public:
    std::shared_ptr<TimerHandle> start(QObject *, std::chrono::milliseconds, std::function<void()>) override
    {
        return std::make_shared<Handle>();
    }

private:
    struct Handle final : TimerHandle
    {
        void cancel() override {}
        bool isActive() const override { return false; }
    };
};

void decodeOne(const QString &text)
{
    const auto swing = voice_view::BubbleSwing::decode(text);
    if (!swing)
        return;
    check(swing->combo >= 1 && swing->combo <= 3);
    check(swing->area.size() <= voice_view::BubbleSwing::kMaxArea);
    check(!swing->to || (!swing->to->isEmpty() && swing->to->size() <= voice_view::BubbleSwing::kMaxIdChars));
    check(voice_view::BubbleSwing::decode(swing->encode()) == swing);
}

void intoChart(const QByteArray &bytes)
{
    static NoTimers timers;
    qint64 ms = 0;
    const Clock clock([&ms] { return ms; });
    voice_view::BubbleChart chart(timers, clock, nullptr);
    chart.random().seed(1);
    chart.setBox({640, 360});
    const QStringList ids{QStringLiteral("me"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                          QStringLiteral("d")};
    QList<voice_view::BubbleParticipant> members;
    for (const QString &id : ids)
        members.append(voice_view::BubbleParticipant{id, id == QLatin1String("me"), false, 0});
    chart.setParticipants(members);
    chart.setWeaponOf([](const QString &id) -> std::optional<QString> {
        if (id == QLatin1String("a"))
            return QStringLiteral("flail");
        if (id == QLatin1String("b"))
            return QStringLiteral("crystal_staff");
        if (id == QLatin1String("c"))
            return QStringLiteral("katana");
        return std::nullopt;
    });
    chart.start();
    chart.tick();
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        const QString sender = ids.value(int(quint8(line.at(0))) % (ids.size() + 1), QStringLiteral("zz"));
        chart.onPacket(sender, QString::fromUtf8(line.mid(1)));
        for (int i = 0; i < 3; ++i)
            chart.motionStep();
        ms += 40;
        chart.tick();
        chart.forEachAttack([&](const voice_view::BubbleAttack &attack) {
            check(attack.combo >= 1 && attack.combo <= 3);
            check(ids.contains(attack.attacker));
            check(!attack.target || ids.contains(*attack.target));
        });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    try {
        switch (data[0] % 4) {
        case 0:
            decodeOne(QString::fromUtf8(rest));
            break;
        case 1:
            intoChart(rest);
            break;
        default:
            break;
        }
    } catch (...) {
        std::abort();
    }
    return 0;
}
