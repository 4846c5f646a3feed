#pragma once
// A bubble chart on manual timers and a set clock, with a fake activity link that keeps what the
// chart sends and hands it packets as the room would.
#include <QStringList>

#include <memory>

#include "core/base/clock.h"
#include "core/voice_view/bubble_chart.h"
#include "core/voice_view/bubble_link.h"
#include "manual_timers.h"

namespace bubbletest {

class FakeLink final : public voice_view::ActivityLink
{
public:
    void send(const QString &text, bool reliable) override
    {
        sent << text;
        reliableSends += reliable ? 1 : 0;
    }
    void setReceiver(Receiver r) override { receiver = std::move(r); }
    void close() override
    {
        receiver = nullptr;
        closed = true;
    }
    void deliver(const QString &sender, const QString &text)
    {
        if (receiver)
            receiver(sender, text);
    }
    QStringList sent;
    int reliableSends = 0;
    Receiver receiver;
    bool closed = false;
};

inline voice_view::BubbleParticipant member(const QString &id, bool local = false)
{
    voice_view::BubbleParticipant p;
    p.identity = id;
    p.local = local;
    return p;
}

struct ChartRig
{
    testsupport::ManualTimers timers;
    qint64 ms = 1'000'000;
    Clock clock{[this] { return ms; }};
    std::shared_ptr<voice_view::BubbleMemory> memory = std::make_shared<voice_view::BubbleMemory>();
    voice_view::BubbleChart chart{timers, clock, memory};
    FakeLink *link = nullptr;
    QHash<QString, QString> weapons; // identity -> weapon id
    int rebuilds = 0;

    // A box of `box` with members `ids` (the first is the local one), each placed where given.
    explicit ChartRig(QSizeF box = {600, 400})
    {
        chart.random().seed(7);
        chart.setBox(box);
        chart.setRebuild([this] { ++rebuilds; });
        chart.setWeaponOf([this](const QString &id) -> std::optional<QString> {
            const auto it = weapons.constFind(id);
            return it == weapons.cend() ? std::nullopt : std::optional<QString>(*it);
        });
        auto fake = std::make_unique<FakeLink>();
        link = fake.get();
        chart.setLink(std::move(fake));
        chart.start();
    }
    void members(const QStringList &ids)
    {
        QList<voice_view::BubbleParticipant> list;
        for (qsizetype i = 0; i < ids.size(); ++i)
            list << member(ids[i], i == 0);
        chart.setParticipants(list);
    }
    void place(const QString &id, QPointF pos) { chart.setPosition(id, pos); }
    // Runs motion steps until `done` holds or `most` steps ran; the steps it took.
    int stepUntil(const std::function<bool()> &done, int most = 400)
    {
        for (int i = 0; i < most; ++i) {
            if (done())
                return i;
            chart.motionStep();
            ms += 16;
        }
        return done() ? most : -1;
    }
    void advance(double seconds) { ms += qint64(seconds * 1000); }
};

} // namespace bubbletest
