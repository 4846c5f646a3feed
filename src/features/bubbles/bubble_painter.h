#pragma once
// Paints a laid-out bubble. It reads only the layout, the paint state (hover, selection,
// pending) and the sources of pictures; colours come from the palette in force.
#include <QImage>
#include <QPainter>
#include <QString>

#include <functional>

#include "core/bubbles/bubble_layout.h"
#include "core/bubbles/media_gate.h"

class PetPictures;

namespace bubbles {

struct TextSelection
{
    int block = -1;
    int from = 0;
    int to = 0;
};

struct PaintState
{
    bool hovered = false;
    bool pending = false; // drawn faded until the server confirms the message
    TextSelection selection;
    QString hoveredChip; // emoji of the reaction chip under the pointer
};

// The opened picture of a sealed file: null while it opens; `failed` once it cannot be opened.
struct SealedPicture
{
    QImage image;
    bool failed = false;
};

struct PaintSources
{
    // The decoded picture of an address, or a null image while it is not there (then the
    // ThumbHash blur or a neutral box shows).
    std::function<QImage(const QString &address)> picture;
    // The opened picture of the sealed file at an address (none given: every one fails).
    std::function<SealedPicture(const QString &address)> sealedPicture;
    // Paints a custom emoji into its inline box (none given: its ":name:" is drawn).
    std::function<void(QPainter &painter, const QRectF &box, const markup::CustomEmojiRun &emoji)> customEmoji;
    // Whether the attachment picture at an address failed for good: the broken-image box shows.
    std::function<bool(const QString &address)> pictureFailed;
    // The current frame of the animated picture at an address, played at `pixels` a side; a null
    // image for a still picture (or one not loaded yet).
    std::function<QImage(const QString &address, int pixels)> frame;
    // The poster of the video at an address, or a null image (its blur or a neutral box shows).
    std::function<QImage(const QString &videoAddress)> poster;
    // The stage of the card before the sealed audio or video of a key (none given: idle).
    std::function<GateStage(const QString &key)> gateStage;
    // The pet's sprite cells (none given: the pet's marks are drawn as glyphs).
    std::function<PetPictures *()> pets;
};

void paintBubble(QPainter *painter, const BubbleLayout &layout, const PaintState &state,
                 const PaintSources &sources = {});

} // namespace bubbles
