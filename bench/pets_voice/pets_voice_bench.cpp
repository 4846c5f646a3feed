// The server's kitten in a voice room, as a user pays for it (processor time of the process):
// - a frame of a 25-member room (list view, 992 by 620) with the kitten playing a trick over it,
//   against the same frame without it (target: the kitten adds at most 1 ms);
// - wake-ups in 5 s while the room is hidden or its window minimised, a trick playing (target 0);
// - a frame of the peek's waving cloth at 120 px, its 36 triangles laid one by one (target 2 ms).
//   QT_QPA_PLATFORM=offscreen ./bench_pets_voice
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "../support/stopwatch.h"
#include "core/context/app_context.h"
#include "core/pets/pet_voice.h"
#include "core/voice_view/room_inputs.h"
#include "features/pets/pet_in_voice.h"
#include "features/voice/voice_channel.h"
#include "features/voice/voice_channel_content.h"
#include "kit/pets/pet_peek.h"
#include "kit/pets/pet_sheet_cache.h"
#include "kit/pets/pet_sprite.h"

namespace {

constexpr int kFrames = 200;

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

voice_view::RoomInputs roomOf(int members)
{
    voice_view::RoomInputs in;
    in.channelId = QStringLiteral("v1");
    in.channelName = QStringLiteral("Lounge");
    in.isConnected = true;
    in.currentUserId = QStringLiteral("m0");
    for (int i = 0; i < members; ++i) {
        voice::VoiceParticipant p;
        p.identity = QStringLiteral("m%1").arg(i);
        p.name = QStringLiteral("Member %1").arg(i);
        p.local = i == 0;
        p.micEnabled = i % 3 != 0;
        p.speaking = i % 5 == 0;
        in.members.participants.append(p);
    }
    return in;
}

PetTrickEvent trickOf(const QString &trick)
{
    PetTrickEvent e;
    e.trick = trick;
    return e;
}

// The mean processor time of rendering `view` into a frame.
double frameMs(QWidget &view)
{
    QImage frame(view.size() * view.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(view.devicePixelRatio());
    std::vector<double> times;
    for (int i = 0; i < kFrames; ++i) {
        benchsupport::Stopwatch watch;
        watch.start();
        QPainter p(&frame);
        view.render(&p);
        p.end();
        times.push_back(watch.processCpuMs());
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    return sum / double(times.size());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    AppContext &app = testsupport::app();
    installPetPictures(app);
    using benchsupport::figure;

    // The cloth, a frame at each time step of 1/60 s.
    {
        const QSizeF box = petPeekSize(true, 120);
        QImage target(box.toSize(), QImage::Format_ARGB32_Premultiplied);
        const std::array<QColor, 2> colours{QColor(0xFF3366CC), QColor(0xFF22AA88)};
        std::vector<double> times;
        for (int i = 0; i < kFrames; ++i) {
            benchsupport::Stopwatch watch;
            watch.start();
            target.fill(Qt::transparent);
            QPainter p(&target);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            paintPetPeek(p, app.ui().pets(), PetCoat::ginger, colours, 120, false, kPetPeekStillTime + i / 60.0);
            p.end();
            if (i > 0)
                times.push_back(watch.processCpuMs());
        }
        double sum = 0, worst = 0;
        for (double t : times) {
            sum += t;
            worst = std::max(worst, t);
        }
        std::printf("a cloth frame: mean %.3f ms, worst %.3f ms; at 60 frames a second %.1f %% of a core\n",
                    sum / double(times.size()), worst, sum / double(times.size()) * 60 / 10);
        figure("pet_peek_cloth_frame", sum / double(times.size()), "ms", "<=2");
        figure("pet_peek_cloth_core_share", sum / double(times.size()) * 60 / 10, "%", "<=4");
    }

    voice_view::VoiceViewModes modes;
    VoiceChannel room(app, &modes, VoiceChannelActions{});
    room.setInputs(roomOf(25));
    room.resize(992, 620);
    room.show();
    room.content()->setMode(voice_view::VoiceViewMode::list);
    QApplication::processEvents();
    const double bare = frameMs(room);

    PetView view;
    view.pet = PetRemote{};
    view.pet->food = 20;
    view.place.kind = PetPlaceKind::voice;
    view.place.channelId = QStringLiteral("v1");
    // A kitten plays a trick asked while another plays only after it: each measured trick is the
    // first of a kitten of its own.
    PetVoiceKitten *kitten = nullptr;
    const auto freshKitten = [&] {
        delete kitten;
        kitten = new PetVoiceKitten(app, QStringLiteral("s1"), false, room.content());
        kitten->setView(view);
        kitten->move(room.content()->width() - 24 - kitten->width(), room.content()->height() - kitten->height());
        kitten->show();
    };
    freshKitten();
    kitten->trick(trickOf(QStringLiteral("purr")));
    QApplication::processEvents();
    const double withKitten = frameMs(room);
    // The kitten's own share of a frame: its layer rendered alone, its trick's frames changing.
    std::vector<double> own;
    QImage layer(kitten->size(), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < kFrames; ++i) {
        if (PetAnimation *playing = kitten->animation())
            playing->setCell(PetCell::trick(QStringLiteral("purr"), i % 8));
        benchsupport::Stopwatch watch;
        watch.start();
        layer.fill(Qt::transparent);
        QPainter p(&layer);
        kitten->render(&p);
        p.end();
        own.push_back(watch.processCpuMs());
    }
    double ownSum = 0;
    for (double t : own)
        ownSum += t;
    const double kittenMs = ownSum / double(own.size());
    std::printf("a 25-member room frame: %.3f ms bare, %.3f ms with the kitten; the kitten alone %.3f ms\n", bare,
                withKitten, kittenMs);
    figure("pet_voice_room_frame_kitten", std::max(kittenMs, withKitten - bare), "ms", "<=1");

    // Shown, a trick plays its eight frames at 12 a second.
    {
        freshKitten();
        kitten->trick(trickOf(QStringLiteral("flip")));
        QApplication::processEvents();
        int frames = 0;
        PetAnimation *playing = kitten->animation();
        if (playing)
            QObject::connect(&playing->clock(), &PetFrameClock::frameChanged, [&frames] { ++frames; });
        runFor(1000);
        std::printf("shown: %d frame changes of a trick in 1 s%s\n", frames, playing ? "" : " (the trick never started)");
        figure("pet_voice_trick_frames", playing ? double(frames) : std::nan(""), "frames", ">=7");
    }

    // Wake-ups while the kitten must not move: each 5 s starts a trick (the first of its kitten, so
    // none waits behind another), then counts its frame changes and whether a timer waits.
    int changes = 0;
    const auto stillFor5s = [&](const char *name, const char *label) {
        freshKitten();
        kitten->trick(trickOf(QStringLiteral("dance")));
        QApplication::processEvents();
        PetAnimation *playing = kitten->animation();
        changes = 0;
        if (playing)
            QObject::connect(&playing->clock(), &PetFrameClock::frameChanged, [&changes] { ++changes; });
        runFor(5000);
        const bool armed = playing && kitten->animation() == playing && playing->clock().armed();
        std::printf("%s: %d frame changes in 5 s, timer armed: %s\n", label, changes, armed ? "yes" : "no");
        figure(name, changes + (armed ? 1 : 0), "wakeups", "=0");
    };
    room.hide();
    stillFor5s("pet_voice_hidden_wakeups", "hidden");
    room.show();
    runFor(1500);
    room.showMinimized();
    QApplication::processEvents();
    stillFor5s("pet_voice_minimised_wakeups", "minimised");
    return 0;
}
