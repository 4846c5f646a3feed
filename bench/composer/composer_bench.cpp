// Figures for the composer:
// - a keystroke at the end of a 4,000-character message full of mentions and emoji, with spell
//   checking on: from the key press to the painted frame, the worst and the median of 200 keys;
// - completion over 10,000 members: ranking one query ("ev"), and the whole step from the typed
//   key to the painted list.
// Targets: worst key-to-paint under 8 ms; completion under 5 ms.
//   QT_QPA_PLATFORM=offscreen ./bench/composer/bench_composer
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "core/base/clock.h"
#include "core/composer/autocomplete.h"
#include "core/context/app_context.h"
#include "features/composer/autocomplete_overlay.h"
#include "features/composer/composer_field.h"
#include "features/composer/message_input.h"
#include "kit/images/emoji_glyph_cache.h"

namespace {

constexpr int kKeys = 200;
constexpr int kMembers = 10000;
constexpr int kRankRuns = 200;

struct Figures
{
    double worst = 0;
    double median = 0;
};

Figures summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms.back(), ms[ms.size() / 2]};
}

void press(QWidget *target, Qt::Key key, const QString &text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

QList<composer::MentionSuggestion> members()
{
    static const char *names[] = {"Eva", "Kevin", "Steve", "Evelyn", "Bob", "Alice", "Mallory", "Trent", "Peggy"};
    QList<composer::MentionSuggestion> list{{QStringLiteral("everyone"), true}};
    for (int i = 0; i < kMembers; ++i)
        list.append({QStringLiteral("%1%2").arg(QLatin1String(names[i % 9])).arg(i), false});
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(720, 560);
    auto *column = new QVBoxLayout(&window);
    column->addStretch(1);
    auto *input = new MessageInput(testsupport::app().timers());
    column->addWidget(input);
    input->handlers().onSend = [] {};
    const auto dictionary = SpellChecker::fromFiles(QStringLiteral("/usr/share/hunspell/en_US.aff"),
                                                    QStringLiteral("/usr/share/hunspell/en_US.dic"));
    input->field()->setChecker(dictionary);
    // The program's emoji pictures, as the chat view gives them.
    const auto glyphs = std::make_shared<EmojiGlyphCache>();
    input->field()->setGlyphs(glyphs);
    input->setMentionSuggestions(members());
    window.show();
    QApplication::processEvents();

    // A long message: words, mentions, emoji and a few misspellings, just under 4,000 characters.
    QString text;
    while (text.size() < 3900)
        text += QStringLiteral("hello @Kevin12 how are you 😄 the weathr is fine today 🎉 ");
    input->setText(text);
    window.repaint(); // asks for the glyphs on screen; they are drawn once, off this thread
    glyphs->waitIdle();
    QApplication::processEvents();

    std::vector<double> keys;
    QElapsedTimer t;
    for (int i = 0; i < kKeys; ++i) {
        t.start();
        if (i % 2 == 0)
            press(input->field(), Qt::Key_A, QStringLiteral("a"));
        else
            press(input->field(), Qt::Key_Backspace, QString());
        window.repaint();
        keys.push_back(double(t.nsecsElapsed()) / 1e6);
        QApplication::processEvents(); // spell-check answers arrive between keys
    }
    const Figures key = summarise(keys);

    const composer::MentionIndex index(members());
    std::vector<double> ranks;
    for (int i = 0; i < kRankRuns; ++i) {
        t.start();
        const auto rows = index.rank(QStringLiteral("ev"));
        ranks.push_back(double(t.nsecsElapsed()) / 1e6);
        if (rows.size() != composer::kMentionRows)
            return 1;
    }
    const Figures rank = summarise(ranks);

    std::vector<double> steps;
    for (int i = 0; i < 50; ++i) {
        input->setText(QStringLiteral("hi @e"));
        QApplication::processEvents();
        t.start();
        press(input->field(), Qt::Key_V, QStringLiteral("v"));
        window.repaint();
        steps.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!input->mentionOverlay()->isVisible())
            return 1;
    }
    const Figures step = summarise(steps);

    std::printf("keystroke in a %lld-character message, spell check %s: worst %.2f ms, median %.2f ms (%d keys)\n",
                static_cast<long long>(text.size()), dictionary ? "on" : "off (no dictionary)", key.worst, key.median,
                kKeys);
    benchsupport::figure("keystroke_to_paint_worst_ms", key.worst, "ms", "<8");
    std::printf("rank over %d members: worst %.3f ms, median %.3f ms\n", kMembers, rank.worst, rank.median);
    benchsupport::figure("rank_members_worst_ms", rank.worst, "ms", "<5");
    std::printf("\"@ev\" key to painted list over %d members: worst %.2f ms, median %.2f ms\n", kMembers, step.worst,
                step.median);
    benchsupport::figure("mention_key_to_list_worst_ms", step.worst, "ms");
    return 0;
}
