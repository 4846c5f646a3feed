#pragma once
// The card in front of a sealed audio or video attachment: nothing is fetched until the user taps
// it; then the file is fetched, opened and written to a throw-away file the player plays. These are
// its rules (which attachments get one, what it says); the card's state lives with the list.
#include <QString>

#include "core/bubbles/bubble_layout.h"

namespace bubbles {

inline constexpr double kGateHeight = 56;  // px: the square and its margins
inline constexpr double kGateSquare = 40;  // px
inline constexpr double kGatePadding = 8;  // px around the square and after the text
inline constexpr double kGateTextGap = 12; // px between the square and the text
inline constexpr double kGateSpinner = 20; // px

// idle: nothing done yet; loading: fetching and opening; ready: the throw-away file exists;
// failed: fetching, opening or writing failed (a tap tries again).
enum class GateStage { idle, loading, ready, failed };

// The message's own attachment when it is sealed audio or video this device holds the key of.
const AttachmentRef *sealedMediaOf(const BubbleInput &input);
// Audio when the reference's kind is audio; every other sealed media is treated as video.
bool gateIsAudio(const AttachmentRef &ref, const QString &address);
// The file's name, else the wording of its kind.
QString gateTitle(const AttachmentRef &ref, bool audio);
// `bytes` in B, KB, MB or GB (1024 each, at most three steps): bytes without decimals, the others
// with one ("512 B", "1.5 KB", "2.4 MB").
QString gateSizeText(qint64 bytes);
// The dimmed line under the title.
QString gateSubtitle(GateStage stage, qint64 size);

} // namespace bubbles
