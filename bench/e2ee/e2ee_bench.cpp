// Figures for the encryption core, each the best and the median of several rounds:
//   page      sealing and then opening 100 direct messages of a typical size under one key
//   safety    one safety number (two fingerprints of 5200 SHA-512 rounds each)
//   argon2id  the backup key (32 MiB, 3 passes, 1 lane) on its worker, and the longest gap
//             between two turns of the event loop meanwhile (a UI frame is 16 ms)
//   ./bench_e2ee
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../support/figure.h"
#include "core/crypto/identity.h"
#include "core/crypto/identity_backup.h"
#include "core/crypto/safety_number.h"
#include "core/crypto/sealing.h"

namespace {

using namespace crypto;

constexpr int kPage = 100;
constexpr int kRounds = 9;
// With three rounds the median is the middle of three times, ms[1] after sorting.
constexpr int kArgonRounds = 3;
const QString kConv = QStringLiteral("d3c2b1a0-9f8e-4d7c-8b6a-5f4e3d2c1b0a");
const QString kSender = QStringLiteral("6f1d2c3b-4a59-4e68-8b7a-9c0d1e2f3a4b");
const QString kPeer = QStringLiteral("0a1b2c3d-4e5f-4061-8273-8495a6b7c8d9");

struct Figures
{
    double best;
    double median;
};

// Takes its own copy, so sorting leaves the caller's order alone. The list must not be empty,
// since front() needs an element. Nine rounds give ms[4] as the median; an even count would give
// the upper of the two middle values.
Figures summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

// There is no warm-up: the first round counts like the others, and a slow one moves neither the
// best nor, by itself, the median by much.
template <typename F> Figures timeRounds(int rounds, F body)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        body();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return summarise(ms);
}

// Writes both results only after the key has arrived, so the pointers must stay valid until the
// coroutine ends. The ticker lives in its frame and stops with it.
QCoro::Task<> argonRound(double *ms, double *longestGap)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 gap = 0;
    QTimer ticker;
    // A free event loop ticks about every millisecond, so that is the usual floor of the gap.
    // Ticks at 3, 4 and 21 ms would give a gap of 17.
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gap = std::max(gap, now - last);
        last = now;
    });
    ticker.start();
    QElapsedTimer timer;
    timer.start();
    auto deriving =
        deriveBackupKey(QStringLiteral("abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                       "abandon abandon about"),
                        QByteArray(16, 's'), BackupParams{});
    // Suspending here hands control back to the loop in main, which lets the ticker fire while the
    // key is derived.
    const SecretBytes key = co_await std::move(deriving);
    *ms = double(timer.nsecsElapsed()) / 1e6;
    *longestGap = double(gap) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const SecretBytes key = SecretBytes::fromByteArray(QByteArray(32, 'k'));
    // 48 bytes of JSON before the text, 160 of text and 2 to close make 210 bytes a message.
    const QByteArray body =
        QByteArray(R"({"v":1,"cid":"c-123456","ts":1766000000000,"t":")") + QByteArray(160, 'x') + QByteArray(R"("})");
    const Figures page = timeRounds(kRounds, [&] {
        QStringList sealed;
        for (int i = 0; i < kPage; ++i)
            sealed << sealMessage(kConv, key, 1, body, kSender);
        // Opening uses the same conversation, key and sender as sealing. A wrong length ends the
        // program, so a failed opening never yields a figure.
        for (const QString &envelope : sealed)
            if (openMessage(envelope, kConv, key, kSender).size() != body.size())
                std::abort();
    });
    std::printf("page: seal and open %d messages: best %.2f ms, median %.2f ms (goal under 5 ms)\n", kPage, page.best,
                page.median);
    benchsupport::figure("page_seal_and_open_median_ms", page.median, "ms", "<5");

    const PeerIdentity a = Identity::fromSeed(SecretBytes::fromByteArray(QByteArray(32, 'a'))).asPeer();
    const PeerIdentity b = Identity::fromSeed(SecretBytes::fromByteArray(QByteArray(32, 'b'))).asPeer();
    const Figures safety = timeRounds(kRounds, [&] {
        if (safetyNumber(a, kSender, b, kPeer).size() != 60)
            std::abort();
    });
    std::printf("safety: one safety number: best %.2f ms, median %.2f ms (goal under 20 ms)\n", safety.best,
                safety.median);
    benchsupport::figure("safety_number_median_ms", safety.median, "ms", "<20");

    std::vector<double> argon;
    double worstGap = 0;
    for (int i = 0; i < kArgonRounds; ++i) {
        double ms = 0;
        double gap = 0;
        bool done = false;
        // The pointers are parameters, not captures, so the coroutine frame holds its own copies.
        // The flag is set last, when both results are written.
        auto round = [](double *m, double *g, bool *d) -> QCoro::Task<> {
            co_await argonRound(m, g);
            *d = true;
        };
        auto task = round(&ms, &gap, &done);
        // Each pass sleeps until an event comes, then looks at the flag again. Leaving earlier
        // would destroy the locals the coroutine still points to.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        argon.push_back(ms);
        worstGap = std::max(worstGap, gap);
    }
    const Figures derived = summarise(argon);
    std::printf("argon2id: backup key, 32 MiB, 3 passes: best %.0f ms, median %.0f ms (goal under 1000 ms); "
                "longest event-loop gap %.1f ms (a frame is 16 ms)\n",
                derived.best, derived.median, worstGap);
    benchsupport::figure("backup_key_median_ms", derived.median, "ms", "<1000");
    benchsupport::figure("backup_key_longest_loop_gap_ms", worstGap, "ms", "<16");
    return 0;
}
