// Figures for message bubbles (targets: a page of 100 mixed bubbles laid out from cold in under
// 50 ms; one ThumbHash placeholder decoded in under 1 ms).
//   QT_QPA_PLATFORM=offscreen ./bench_bubbles [rounds, default 15]
// "From cold" means a new layout cache and new messages for every round (nothing of an earlier
// round is reused but the fonts); the median and the worst round are printed. The ThumbHash
// figure decodes distinct hashes, so the blur's shared cache never answers.
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../support/figure.h"
#include "../support/stopwatch.h"
#include "core/bubbles/bubble_layout.h"
#include "core/utils/media/thumbhash.h"
#include "kit/controls/tips/loaders.h"

namespace {

// Times two things: laying out a page of varied message bubbles, and decoding ThumbHash
// placeholders one by one. For the page, each round builds its messages first and then times only
// the calls that put them through a new layout cache. For the placeholders, small generated
// pictures are encoded before the timing, and each decode has a timer of its own. Both results are
// judged by their median, with the worst value printed beside it.
constexpr int kPage = 100;
constexpr double kTargetPageMs = 50.0;
constexpr double kTargetThumbHashMs = 1.0;

// The last digit of the index picks the kind of message. A page of 100 therefore has 30 longer
// texts, 20 short ones and 10 each of formatted text, image, lone emoji, embed and edited quote
// with a spoiler.
Json messageJson(int round, int i)
{
    // Round and index together make the id, so no message shares one with another on its page or
    // with a message of another round: round 2, index 14 gives "m2_14".
    const std::string id = "m" + std::to_string(round) + "_" + std::to_string(i);
    Json m{{"id", id},
           {"channel_id", "c1"},
           {"author_id", "u" + std::to_string(i % 7)},
           {"created_at", "2026-05-01T12:00:00Z"}};
    switch (i % 10) {
    case 0:
    case 1:
    case 2:
        m["content"] = "Round " + std::to_string(round) +
                       ": anyone up for a game tonight? The queue was short "
                       "yesterday and the new map is worth a try " +
                       std::to_string(i);
        break;
    case 3:
        m["content"] = "**Release notes** for build " + std::to_string(i) +
                       ": fixed `crash` on start, see https://example.org/notes and ask <@ada> \U0001F44D";
        break;
    case 4:
        m["content"] = "[Image]";
        m["attachment_url"] = "https://cdn.example.org/p" + std::to_string(i) + ".png";
        m["attachment_preview"] = Json{{"width", 1600}, {"height", 900}, {"thumbhash", "1QcSHQRnh493V4dIh4eXh1h4kJUI"}};
        break;
    case 5:
        m["content"] = "\U0001F389";
        break;
    case 6:
        m["content"] = "Bot report " + std::to_string(i);
        m["embeds"] =
            Json::array({Json{{"title", "Build finished"},
                              {"description", "All **42** checks passed"},
                              {"fields", Json::array({Json{{"name", "a"}, {"value", "1"}, {"inline", true}},
                                                      Json{{"name", "b"}, {"value", "2"}, {"inline", true}}})},
                              {"footer", Json{{"text", "ci"}}}}});
        break;
    case 7:
        m["content"] = "> quoted line\nand an answer with ||a spoiler|| and <:wave:0123456789abcdef>";
        m["edited_at"] = "2026-05-01T12:01:00Z";
        break;
    default:
        m["content"] = "ok " + std::to_string(i);
        break;
    }
    return m;
}

// Takes a copy, so sorting leaves the caller's order alone. The input must not be empty. For an
// even count it returns the upper of the two middle values: with 4 values, index 2, the third
// smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // At least one round is kept, so the median and the worst below have a value to read. An
    // argument that isn't a number becomes 0 and then 1.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const Json reactions =
        Json::array({Json{{"emoji", "\u2764\uFE0F"}, {"count", 3}, {"user_ids", Json::array({"u1"})}},
                     Json{{"emoji", "\U0001F602"}, {"count", 1}}});
    bubbles::LayoutContext ctx;
    ctx.width = 760;
    ctx.windowWidth = 1280;
    ctx.windowHeight = 800;
    // The application's default font needs the QApplication above to exist.
    ctx.baseFont = app.font();

    // One warm-up round loads the fonts and the emoji font, which any running program has done.
    std::vector<double> pages;
    std::vector<double> pageCpu;
    // Round -1 is the warm-up, and its times are dropped below. With the default of 15 the loop
    // body runs 16 times and keeps 15.
    for (int round = -1; round < rounds; ++round) {
        std::vector<bubbles::BubbleInput> inputs;
        inputs.reserve(kPage);
        for (int i = 0; i < kPage; ++i) {
            bubbles::BubbleInput in;
            in.message = ChatMessage::fromJson(messageJson(round, i));
            in.authorName = QStringLiteral("Member %1").arg(i % 7);
            in.timeLabel = QStringLiteral("Today 14:05");
            // The three divisors differ so that the extras fall in many combinations: 34 bubbles
            // have a header, 25 have reactions and 12 a reply. Bubbles 0, 36 and 72 have all
            // three.
            in.showHeader = i % 3 == 0;
            if (i % 4 == 0)
                in.reactions = reactions;
            if (i % 9 == 0)
                in.replyTo = ChatMessage::fromJson(messageJson(round, i + 1));
            inputs.push_back(std::move(in));
        }
        bubbles::BubbleLayoutCache cache;
        // Starts after the inputs are complete, so building and reading the JSON isn't counted as
        // layout.
        benchsupport::Stopwatch timer;
        timer.start();
        // Making the parse key is part of the timed work. The width in the key is the one the
        // layout uses, so the two must change together.
        for (const bubbles::BubbleInput &in : inputs)
            cache.obtain({in.message.id(), 1, bubbles::parseKeyFor(in, 15, 1), int(ctx.width), 1},
                         [&] { return bubbles::layoutBubble(in, ctx); });
        if (round >= 0) {
            pages.push_back(timer.wallMs());
            pageCpu.push_back(timer.cpuMs());
        }
    }
    const double pageMedian = median(pages);
    const double pageWorst = *std::max_element(pages.begin(), pages.end());
    std::printf("page of %d bubbles from cold: median %.2f ms, worst %.2f ms (target < %.0f ms) %s; processor time: "
                "median %.2f ms, worst %.2f ms\n",
                kPage, pageMedian, pageWorst, kTargetPageMs, pageMedian < kTargetPageMs ? "ok" : "MISSED",
                median(pageCpu), *std::max_element(pageCpu.begin(), pageCpu.end()));
    // Only the median is given a target here; the worst round is reported without one, as a single
    // disturbed round can raise it.
    benchsupport::figure("page_median_ms", pageMedian, "ms", "<" + std::to_string(int(kTargetPageMs)));
    benchsupport::figure("page_worst_ms", pageWorst, "ms");

    // Distinct hashes: encode small gradients, then decode each through the shared blur.
    std::vector<QString> hashes;
    for (int i = 0; i < 300; ++i) {
        // Four bytes for each of 32 x 24 pixels, 3072 in all.
        QByteArray rgba(32 * 24 * 4, 0);
        for (int p = 0; p < 32 * 24; ++p) {
            // The mask keeps each channel within a byte: pixel 40 of picture 3 has red 40 * 7 + 3
            // = 283, which wraps to 27. Alpha stays at 255, so the pictures are opaque.
            rgba[p * 4] = char((p * 7 + i) & 0xFF);
            rgba[p * 4 + 1] = char((p * 3 + i * 5) & 0xFF);
            rgba[p * 4 + 2] = char((i * 11) & 0xFF);
            rgba[p * 4 + 3] = char(0xFF);
        }
        // A picture that gives no hash is left out, so the number of decodes printed at the end
        // can be below 300.
        if (const auto hash = media::encodeThumbHash(32, 24, rgba))
            hashes.push_back(*hash);
    }
    std::vector<double> decodes;
    // Must come before the timed loop, so that no entry left by earlier work answers in place of a
    // decode.
    ThumbHashBlur::clearCacheForTesting();
    for (const QString &hash : hashes) {
        QElapsedTimer timer;
        timer.start();
        const QImage image = ThumbHashBlur::decode(hash);
        decodes.push_back(timer.nsecsElapsed() / 1e6);
        // A failed decode is only reported; its time is already in the list and counts towards the
        // median.
        if (image.isNull())
            std::printf("a hash did not decode\n");
    }
    const double decodeMedian = median(decodes);
    std::printf("ThumbHash decode: median %.3f ms, worst %.3f ms over %zu hashes (target < %.0f ms) %s\n", decodeMedian,
                *std::max_element(decodes.begin(), decodes.end()), decodes.size(), kTargetThumbHashMs,
                decodeMedian < kTargetThumbHashMs ? "ok" : "MISSED");
    benchsupport::figure("thumbhash_decode_median_ms", decodeMedian, "ms",
                         "<" + std::to_string(int(kTargetThumbHashMs)));
    return 0;
}
