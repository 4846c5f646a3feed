// Outside JSON into message bubbles: each input is read as a channel message (with its reply
// target under "reply", its reactions under "reactions", its poll under "poll" and merged
// attachments under "grouped") and laid out at three widths; every hit region, text position,
// selection and the system row of its content are then asked for. Every sanitizer report, every
// escaping exception and a layout outside its own bounds is a finding.
#include <QGuiApplication>

#include <cmath>
#include <cstdlib>

#include "core/base/json.h"
#include "core/bubbles/bubble_layout.h"
#include "fuzz_support.h"

namespace {

void initialise()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vebrin-fuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

template <typename T, typename F> std::optional<T> tolerant(F read)
{
    try {
        return read();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void exercise(const bubbles::BubbleLayout &layout)
{
    check(layout.size.width() >= 0 && layout.size.height() >= 0);
    for (const bubbles::HitRegion &hit : layout.hits) {
        check(std::isfinite(hit.rect.x()) && std::isfinite(hit.rect.y()));
        layout.hitAt(hit.rect.center());
        if (const auto pos = layout.textPositionAt(hit.rect.center())) {
            layout.selectionRects(pos->block, 0, pos->position);
            layout.selectedText(pos->block, pos->position, pos->position + 5);
        }
    }
    for (int b = 0; b < layout.blocks.size(); ++b) {
        const int end = layout.blocks[b].layout ? int(layout.blocks[b].layout->text().size()) : 0;
        layout.selectionRects(b, end, 0);
        layout.selectedText(b, -3, end + 3);
    }
}

} // namespace

// Qt's font database and fontconfig keep the faces, patterns and glyphs they loaded until the
// process ends and never free them; LeakSanitizer's report at exit would list them all.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libQt6Gui.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (initialise(), true);
    (void)ready;
    const auto json = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!json || !json->is_object())
        return 0;
    const Json &object = *json;
    const auto message = tolerant<ChatMessage>([&] { return ChatMessage::fromJson(object); });
    if (!message)
        return 0;
    bubbles::BubbleInput in;
    in.message = *message;
    in.authorName = QStringLiteral("Fuzz");
    in.timeLabel = QStringLiteral("Today 12:00");
    in.now = QDateTime::fromMSecsSinceEpoch(1'780'000'000'000LL, Qt::UTC);
    in.showHeader = !object.contains("no_header");
    in.isDm = object.contains("dm");
    in.spoilersRevealed = object.contains("revealed");
    in.currentUserId = QStringLiteral("u1");
    if (const auto it = object.find("reactions"); it != object.end())
        in.reactions = *it;
    if (const auto it = object.find("reply"); it != object.end() && it->is_object())
        in.replyTo = tolerant<ChatMessage>([&] { return ChatMessage::fromJson(*it); });
    if (const auto it = object.find("poll"); it != object.end() && it->is_object())
        in.poll = tolerant<Poll>([&] { return Poll::fromJson(*it); });
    if (const auto it = object.find("link_preview"); it != object.end())
        in.linkPreview = *it;
    if (const auto it = object.find("invite_preview"); it != object.end())
        in.invite = bubbles::InviteCard{QStringLiteral("https://example.org/j/lounge"), QStringLiteral("lounge"),
                                        std::nullopt, false, *it};
    if (const auto it = object.find("grouped"); it != object.end() && it->is_array())
        for (const Json &g : *it)
            if (g.is_string())
                in.groupedAttachments.append({QString::fromStdString(g.get<std::string>()), QStringLiteral("[Image]")});
    for (const double width : {280.0, 720.0, 1600.0}) {
        bubbles::LayoutContext ctx;
        ctx.width = width;
        ctx.windowWidth = width + 300;
        ctx.windowHeight = 700;
        exercise(bubbles::layoutBubble(in, ctx));
    }
    bubbles::LayoutContext ctx;
    exercise(bubbles::layoutSystemRow(in.message.content(), in.timeLabel, ctx));
    // A pet event's row, with the actors named "u1" and "u2" known.
    if (const auto &event = in.message.petEvent()) {
        const bubbles::PetNameOf nameOf = [](const QString &id) -> std::optional<QString> {
            return id == QLatin1String("u1") || id == QLatin1String("u2") ? std::optional<QString>(id) : std::nullopt;
        };
        for (const double width : {280.0, 1600.0}) {
            ctx.width = width;
            ctx.windowWidth = width + 300;
            exercise(bubbles::layoutPetRow(bubbles::petRowFor(*event, in.message.content(), in.timeLabel, nameOf,
                                                              QStringLiteral("Lounge"), in.now),
                                           ctx));
        }
    }
    return 0;
}
