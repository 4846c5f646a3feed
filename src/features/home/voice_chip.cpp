/*
 * Shows a round chip that opens a popup of voice channels and their people while the pointer is
 * over either of them. The chip builds the popup on first hover from the data it was constructed
 * with, then only hides and shows it. Entering chip or popup cancels a pending hide and leaving
 * either starts a delayed one, so the pointer can cross from one to the other. The popup just
 * reports its hover through a signal; the chip keeps both hover flags and the timer.
 */
#include "features/home/voice_chip.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/controls/avatar/avatar_painter.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "core/base/clock.h"
#include "core/home/voice_chip_rules.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "core/utils/text/text_cut.h"

namespace {

constexpr int kPopupMinWidth = 180; // px
constexpr int kPopupMaxWidth = 280; // px
constexpr int kBlockGap = 8;        // px between channel blocks
constexpr int kLineGap = 6;         // px between people
constexpr int kAvatarRadius = 10;   // px
constexpr int kNameMaxWidth = 160;  // px
constexpr int kCardRadius = 10;     // px

// A person's round initial (pictures arrive once the frame hands the chip an image service).
class InitialAvatar : public QWidget
{
public:
    InitialAvatar(const QString &name, const QString &userId, QWidget *parent)
        : QWidget(parent), m_initial(text::initialOf(name)), m_fill(avatar::colorForUser(userId))
    {
        setObjectName(QStringLiteral("voice_chip_avatar"));
        // Twice the radius of 10 gives a 20 px square, which the circle fills completely.
        setFixedSize(2 * kAvatarRadius, 2 * kAvatarRadius);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawEllipse(rect());
        p.setPen(avatar::initialColor());
        QFont font = p.font();
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        p.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
    QColor m_fill;
};

QLabel *smallLabel(const QString &text, QWidget *parent, bool bold = false)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(12);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

// ---- popup

VoiceChipPopup::VoiceChipPopup(const QList<QPair<QString, QList<Json>>> &membersByChannel,
                               const QHash<QString, QString> &channelNames, QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("voice_chip_popup"));
    // Lets the area outside the card's rounded corners, which paintEvent() leaves unpainted, show
    // what is behind the popup.
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumWidth(kPopupMinWidth);
    setMaximumWidth(kPopupMaxWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(kBlockGap);
    for (const auto &[channelId, people] : membersByChannel) {
        auto *block = new QVBoxLayout;
        block->setSpacing(kLineGap);
        // An unknown channel yields an empty name here, and the header then falls back to the
        // channel id.
        const QString name = channelNames.value(channelId);
        auto *header = smallLabel(QStringLiteral("🔊 ") + (name.isEmpty() ? channelId : name), this, true);
        header->setObjectName(QStringLiteral("voice_chip_channel"));
        block->addWidget(header);
        // Splits the channel's people into those listed by name and a count of the rest, which
        // becomes the closing line only when it is above zero.
        const home::voice_chip::ChannelLines lines = home::voice_chip::linesFor(home::voice_chip::peopleOf(people));
        for (const home::voice_chip::Person &person : lines.shown) {
            auto *row = new QHBoxLayout;
            row->setContentsMargins(12, 0, 0, 0);
            row->addWidget(new InitialAvatar(person.username, person.userId, this));
            auto *label = smallLabel(person.username.isEmpty() ? QStringLiteral("?") : person.username, this);
            label->setObjectName(QStringLiteral("voice_chip_person"));
            label->setMaximumWidth(kNameMaxWidth);
            // Measured after smallLabel() has set the font, since the width depends on it. Using
            // the same 160 px as the maximum width makes a long name end in an ellipsis instead of
            // being cut off.
            label->setText(label->fontMetrics().elidedText(label->text(), Qt::ElideRight, kNameMaxWidth));
            row->addWidget(label, 1);
            block->addLayout(row);
        }
        if (lines.more > 0) {
            auto *more = smallLabel(i18n::trArgs(QStringLiteral("voice_channel_and_x_more"),
                                                 {{QStringLiteral("count"), QString::number(lines.more)}}),
                                    this);
            more->setObjectName(QStringLiteral("voice_chip_more"));
            QFont font = more->font();
            font.setItalic(true);
            more->setFont(font);
            QPalette palette = more->palette();
            palette.setColor(QPalette::WindowText, AppColors::textSecondary());
            more->setPalette(palette);
            more->setContentsMargins(12, 0, 0, 0);
            block->addWidget(more);
        }
        column->addLayout(block);
    }
}

QStringList VoiceChipPopup::shownTexts() const
{
    QStringList texts;
    // Collects headers, names and "more" lines as displayed, so long names come back elided.
    // Avatar initials are painted, not labels, and are absent.
    for (const QLabel *label : findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

void VoiceChipPopup::enterEvent(QEnterEvent *event)
{
    emit hovered(true);
    QWidget::enterEvent(event);
}

void VoiceChipPopup::leaveEvent(QEvent *event)
{
    emit hovered(false);
    QWidget::leaveEvent(event);
}

void VoiceChipPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::withAlpha8(AppColors::onSurface(), 30), 1));
    p.setBrush(AppColors::cardBackground());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

// ---- chip

VoiceActivityChip::VoiceActivityChip(QList<QPair<QString, QList<Json>>> membersByChannel,
                                     QHash<QString, QString> channelNames, TimerSource &timers, QWidget *parent)
    : QWidget(parent), m_members(std::move(membersByChannel)), m_names(std::move(channelNames)), m_timers(timers)
{
    setObjectName(QStringLiteral("voice_chip"));
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_Hover);
}

VoiceActivityChip::~VoiceActivityChip()
{
    // The timer callback captures `this`, so a pending hide must not survive the chip.
    if (m_hideTimer)
        m_hideTimer->cancel();
    // The popup's parent comes from overlay::hostFor(), so the chip deletes it explicitly. If no
    // popup was ever made the pointer is null and the delete does nothing.
    delete m_popup.data();
}

void VoiceActivityChip::enterEvent(QEnterEvent *event)
{
    m_chipHovered = true;
    showPopup();
    QWidget::enterEvent(event);
}

void VoiceActivityChip::leaveEvent(QEvent *event)
{
    m_chipHovered = false;
    scheduleHide();
    QWidget::leaveEvent(event);
}

void VoiceActivityChip::showPopup()
{
    // Comes before the visibility check below: entering again while the popup is still open must
    // cancel the pending hide even though nothing needs showing.
    if (m_hideTimer) {
        m_hideTimer->cancel();
        m_hideTimer.reset();
    }
    if (!m_popup) {
        // Built once from the stored members and names; later hovers reuse the same widget.
        m_popup = new VoiceChipPopup(m_members, m_names, overlay::hostFor(this));
        // Entering the popup goes through showPopup() just to cancel the hide, because the popup
        // is already visible then.
        connect(m_popup, &VoiceChipPopup::hovered, this, [this](bool inside) {
            m_popupHovered = inside;
            if (inside)
                showPopup();
            else
                scheduleHide();
        });
    }
    if (m_popup->isVisible())
        return;
    // The position depends on the popup's size, so the size is settled first.
    m_popup->adjustSize();
    // Global coordinates, because the popup is a top-level window and not a child drawn inside the
    // home window.
    const QRect chip(mapToGlobal(QPoint(0, 0)), size());
    m_popup->move(home::voice_chip::popupPosition(chip, m_popup->size(), layoutDirection() == Qt::RightToLeft));
    m_popup->show();
}

void VoiceActivityChip::scheduleHide()
{
    // Keeps at most one hide pending; each leave restarts the full delay.
    if (m_hideTimer)
        m_hideTimer->cancel();
    m_hideTimer = m_timers.start(this, std::chrono::milliseconds(home::voice_chip::kHideDelayMs), [this] {
        // Drops the handle of the timer that just fired, so later calls do not cancel a finished
        // one.
        m_hideTimer.reset();
        // The flags are read when the delay ends, not when it began, so a pointer that has come
        // back in the meantime keeps the popup open.
        if (!isVisible() || m_chipHovered || m_popupHovered)
            return;
        if (m_popup)
            m_popup->hide();
    });
}

void VoiceActivityChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::panelBackground(), 2)); // cuts the chip out of the server icon
    p.setBrush(QColor(0x23, 0xA5, 0x59));
    // The 1 px inset is half the pen width, so the ring's outer edge meets the widget's edge
    // without being clipped.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("🎧"));
}
