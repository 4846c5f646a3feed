// The message markup parser on arbitrary text and options. Input: one byte of switches, then the
// text; after a 0x1F byte come known mention names separated by 0x1E.
#include <QHash>
#include <QSet>
#include <QStringList>

#include "core/utils/text/message_markup.h"
#include "fuzz_support.h"

namespace {
enum Switch : uint8_t {
    kRawUtf16 = 1,
    kMask = 2,
    kRevealed = 4,
    kCallbacks = 8,
    kColours = 16,
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t switches = data[0];
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype split = rest.indexOf('\x1F');
    const QByteArray body = split < 0 ? rest : rest.left(split);
    const QString text =
        fuzzing::textOf(reinterpret_cast<const uint8_t *>(body.constData()), size_t(body.size()), switches & kRawUtf16);

    markup::MarkupOptions options;
    options.maskProfanity = switches & kMask;
    options.spoilersRevealed = switches & kRevealed;
    QStringList detected;
    QList<markup::TapHandlerPtr> taps;
    if (switches & kCallbacks) {
        options.detectedUrls = &detected;
        options.recognizers = &taps;
        options.onUrlTap = [](const QString &) {};
        options.onSpoilerTap = [] {};
    }
    if (split >= 0) {
        auto names = std::make_shared<QSet<QString>>();
        auto colours = std::make_shared<QHash<QString, QColor>>();
        for (const QByteArray &name : rest.mid(split + 1).split('\x1E')) {
            names->insert(QString::fromUtf8(name));
            colours->insert(QString::fromUtf8(name).toLower(), QColor(0xFF, 0x80, 0x00));
        }
        options.knownMentionNames = names;
        if (switches & kColours)
            options.mentionColors = colours;
    }

    const markup::Runs runs = markup::parseMentionsAndLinks(text, options);
    if (runs.empty())
        __builtin_trap(); // the parser always returns at least one run

    // Taps run their action; the halves of the text stand in for a masked link's label and target.
    for (const markup::TapHandlerPtr &tap : taps)
        if (tap)
            tap->tap();
    const qsizetype half = text.size() / 2;
    markup::maskedLabelMisleads(text.left(half), text.mid(half));
    markup::urlWithoutTrailingPunctuation(text);
    return 0;
}
