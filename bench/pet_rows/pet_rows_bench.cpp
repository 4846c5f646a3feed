// The pet's rows in a channel, in process with no server: 1,000 of the pet's rows (the found egg's
// and the hatching's news cards, would-you-rather and guess cards, trick stills, sentences and the
// pet's own messages) from nothing to the first painted list (target 50 ms), the same for 1,000
// plain system rows in the same run (the pet's at most 1.5 times as long), and the mean and worst
// frame scrolling from the newest pet row to the oldest (targets 4 ms and 16 ms). Every figure is
// processor time of all threads.
// Run: ./bench/pet_rows/bench_pet_rows [rows]
#include <QApplication>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <numeric>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "../support/stopwatch.h"
#include "core/chat/channel_chat_state.h"
#include "core/context/app_context.h"
#include "core/models/channel.h"
#include "core/services/messaging/message_service.h"
#include "core/sound/sound_notification_service.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "kit/theme/appearance_host.h"
#include "session_fixture.h"

namespace {

constexpr int kDefaultRows = 1000;
constexpr double kScrollStepPx = 120; // one wheel notch
const qint64 kBaseMs = 1767225600000; // 2026-01-01
constexpr char16_t kPetAuthor[] = u"00000000-0000-0000-0000-000000000000";

QString at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// The `i`th of the pet's rows: its kinds in turn, system rows and the pet's own messages.
Json petRow(int i, const QString &channel)
{
    Json m{{"id", QStringLiteral("p%1").arg(i)},
           {"channel_id", channel},
           {"author_id", QString::fromUtf16(kPetAuthor)},
           {"created_at", at(kBaseMs + qint64(i) * 45000)},
           {"content", "the pet says something"}};
    Json event;
    bool system = true;
    switch (i % 8) {
    case 0:
        event = Json{{"kind", "egg_found"}, {"players", Json::array({"u1", "u2"})}};
        break;
    case 1:
        event = Json{{"kind", "hatched"}};
        break;
    case 2:
        event = Json{{"kind", "rather"}, {"options", Json::array({"Nap in the sun", "Chase the laser"})}};
        system = false;
        break;
    case 3:
        event = Json{{"kind", "guess"}, {"range", Json::array({1, 20})}};
        system = false;
        break;
    case 4:
        event = Json{{"kind", "trick"}, {"trick", "spin"}, {"by", "u1"}};
        break;
    case 5:
        event = Json{{"kind", "petted"}, {"by", "u2"}};
        break;
    case 6:
        event = Json{{"kind", "named"}, {"pet", "Miso"}};
        break;
    default:
        event = Json{{"kind", "joke"}};
        system = false;
        break;
    }
    m["pet_event"] = event;
    if (system)
        m["is_system"] = true;
    else
        m["persona"] = Json{{"name", "Miso"}, {"source", "pet"}, {"avatar_url", "pet://snow/sit"}};
    return m;
}

Json systemRow(int i, const QString &channel)
{
    return Json{{"id", QStringLiteral("s%1").arg(i)},
                {"channel_id", channel},
                {"author_id", QString::fromUtf16(kPetAuthor)},
                {"created_at", at(kBaseMs + qint64(i) * 45000)},
                {"content", QStringLiteral("someone joined the server, number %1").arg(i).toStdString()},
                {"is_system", true}};
}

class SilentSink final : public SoundSink
{
public:
    void play(const QString &, const sounds::SoundSource &, double, bool) override {}
    void stop(const QString &) override {}
};

struct Shown
{
    ChatView *view = nullptr;
    double paintedMs = 0;
};

// A channel of `rows` rows made by `make`, from nothing to its first painted list.
[[gnu::noinline]] Shown firstPaint(SessionContext &session, QLayout &layout, const QString &channel, int rows,
                                   Json (*make)(int, const QString &))
{
    MessagePage page;
    for (int i = 0; i < rows; ++i)
        page.messages.append(Message::fromJson(make(i, channel)));
    Shown out;
    benchsupport::Stopwatch t;
    t.start();
    out.view = new ChatView(session, CommunityTarget::atUrl(QString(), QStringLiteral("s1")),
                            Channel::fromJson(Json{{"id", channel}, {"name", channel}}));
    layout.addWidget(out.view);
    out.view->state().acceptPage(page, false);
    out.view->show();
    ChatListView &list = *out.view->list();
    list.fadeAnimation()->setCurrentTime(list.fadeAnimation()->duration());
    list.viewport()->repaint();
    out.paintedMs = t.processCpuMs();
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultRows;
    (new AppearanceHost(testsupport::app().ui().theme(), &app))->install();
    testsupport::SessionFixture fx({.manualTimers = true});
    fx.app().sounds().setSink(std::make_shared<SilentSink>());

    QWidget window;
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(1100, 800);
    auto *layout = new QVBoxLayout(&window);
    window.show();
    QApplication::processEvents();

    // A warm-up channel first, so that neither figure pays for the first fonts and sheets.
    Shown warm = firstPaint(fx.session(), *layout, QStringLiteral("warm"), 50, petRow);
    warm.view->hide();
    Shown warmSystem = firstPaint(fx.session(), *layout, QStringLiteral("warm-sys"), 50, systemRow);
    warmSystem.view->hide();
    const Shown system = firstPaint(fx.session(), *layout, QStringLiteral("sys"), rows, systemRow);
    system.view->hide();
    const Shown pets = firstPaint(fx.session(), *layout, QStringLiteral("pets"), rows, petRow);

    ChatListView &list = *pets.view->list();
    QList<double> frames;
    benchsupport::Stopwatch t;
    for (double offset = 0; offset < list.maxOffset(); offset += kScrollStepPx) {
        t.start();
        list.setOffset(offset);
        list.viewport()->repaint();
        frames.append(t.processCpuMs());
    }
    const double mean = std::accumulate(frames.begin(), frames.end(), 0.0) / std::max<qsizetype>(1, frames.size());
    const double worst = frames.isEmpty() ? 0 : *std::max_element(frames.begin(), frames.end());

    std::printf("%d pet rows first painted in %.1f ms (target 50); %d system rows in %.1f ms (ratio %.2f, "
                "target 1.5)\n",
                rows, pets.paintedMs, rows, system.paintedMs, pets.paintedMs / std::max(0.001, system.paintedMs));
    std::printf("scrolling %lld frames through the pet rows: mean %.2f ms (target 4), worst %.2f ms (target 16)\n",
                qint64(frames.size()), mean, worst);
    benchsupport::figure("pet_rows_first_paint", pets.paintedMs, "ms", "<=50");
    benchsupport::figure("pet_rows_to_system_rows", pets.paintedMs / std::max(0.001, system.paintedMs), "x", "<=1.5");
    benchsupport::figure("pet_rows_scroll_mean", mean, "ms", "<=4");
    benchsupport::figure("pet_rows_scroll_worst", worst, "ms", "<=16");
    return 0;
}
