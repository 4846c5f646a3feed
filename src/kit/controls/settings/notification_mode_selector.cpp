/*
 * Shows a notification mode as three round stops joined by two bars, with a label under each stop.
 * The numeric order of NotificationMode drives it all: it indexes the stops and labels, and every
 * stop and bar up to the current mode is filled. A click goes through chosen(), which reports the
 * mode but leaves m_mode alone; the display moves only when the owner calls setMode(). refresh()
 * brings stops, labels and bars in line with m_mode, and the bars are drawn by Track, the stops'
 * parent, from the selector's geometry and colours.
 */
#include "kit/controls/settings/notification_mode_selector.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_paint.h"
#include "kit/controls/buttons/kit_text.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace {
constexpr int kRingWidth = 2;     // px
constexpr int kStopIconSize = 12; // px
constexpr int kHeaderGap = 10;    // px below the header
constexpr int kLabelGap = 2;      // px between the track and the labels
constexpr std::array kModes{NotificationMode::all, NotificationMode::mentionsOnly, NotificationMode::muted};

// The enum's declared order is the position on the track: all 0, mentionsOnly 1, muted 2.
// Reordering the enum moves the stops and changes which bars fill; a fourth value would need
// larger arrays and another bar in Track.
int indexOf(NotificationMode mode)
{
    return int(mode);
}

Glyph iconOf(NotificationMode mode)
{
    switch (mode) {
    case NotificationMode::all:
        return glyphs::notificationsNone;
    case NotificationMode::mentionsOnly:
        return glyphs::alternateEmail;
    case NotificationMode::muted:
        return glyphs::notificationsOff;
    }
    return {};
}

QString labelKey(NotificationMode mode)
{
    switch (mode) {
    case NotificationMode::all:
        return QStringLiteral("notif_mode_all");
    case NotificationMode::mentionsOnly:
        return QStringLiteral("notif_mode_mentions");
    case NotificationMode::muted:
        return QStringLiteral("notif_mode_muted");
    }
    return {};
}

// The track's bars are painted by the selector under the stops.
class Track : public QWidget
{
public:
    explicit Track(NotificationModeSelector *owner) : QWidget(owner), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (int i = 0; i < 2; ++i) {
            // barRect() answers in the selector's coordinates, so the track's own position is
            // taken off to paint in its own.
            const QRect bar = m_owner->barRect(i).translated(-pos());
            p.fillRect(bar, m_owner->barColor(i));
        }
    }

private:
    NotificationModeSelector *m_owner;
};

} // namespace

QString toString(NotificationMode mode)
{
    switch (mode) {
    case NotificationMode::all:
        return QStringLiteral("NotificationMode.all");
    case NotificationMode::mentionsOnly:
        return QStringLiteral("NotificationMode.mentionsOnly");
    case NotificationMode::muted:
        return QStringLiteral("NotificationMode.muted");
    }
    return {};
}

NotificationModeStop::NotificationModeStop(NotificationMode mode, QWidget *parent)
    : QAbstractButton(parent), m_mode(mode)
{
    setFixedSize(kSide, kSide);
    setFocusPolicy(Qt::StrongFocus);
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
}

// Filled and selected differ: stops before the current mode are filled without an icon, and only
// the selected one shows its icon. setChecked() emits toggled but not clicked, so calling this
// from refresh() cannot lead back into chosen().
void NotificationModeStop::setState(bool filled, bool selected)
{
    m_filled = filled;
    m_selected = selected;
    setChecked(selected);
    setCursor(selected ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void NotificationModeStop::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(kTouchMargin, kTouchMargin, kDiameter, kDiameter);
    // The focus ring runs through the touch margin, just inside the 30 px widget, and so stays
    // clear of the 18 px circle.
    if (kit::showsFocusRing(this)) {
        p.setPen(QPen(AppColors::primaryLight(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    // A pen is centred on its outline, so the ellipse shrinks by half the ring's width (1 px) to
    // keep the whole ring within the 18 px circle that barRect() measures from.
    const qreal half = kRingWidth / 2.0;
    p.setPen(QPen(m_filled ? AppColors::primary() : AppColors::divider(), kRingWidth));
    p.setBrush(m_filled ? AppColors::primary() : AppColors::cardBackground());
    p.drawEllipse(circle.adjusted(half, half, -half, -half));
    if (m_selected)
        glyph::paint(&p, circle, iconOf(m_mode), kStopIconSize, Qt::white);
}

NotificationModeSelector::NotificationModeSelector(NotificationMode mode,
                                                   std::function<void(NotificationMode)> onChanged, QWidget *parent)
    : QWidget(parent), m_mode(mode), m_onChanged(std::move(onChanged)),
      m_header(new KitText(
          {}, TextStyleSpec{11, 700, 0.6}, [] { return AppColors::textTertiary(); }, KitText::Mode::elide))
{
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addSpacing(kHeaderGap);

    m_track = new Track(this);
    auto *stops = new QHBoxLayout(m_track);
    stops->setContentsMargins(0, 0, 0, 0);
    stops->setSpacing(0);
    auto *labels = new QGridLayout;
    labels->setContentsMargins(0, 0, 0, 0);
    labels->setHorizontalSpacing(4);
    for (const NotificationMode m : kModes) {
        const int i = indexOf(m);
        auto *stop = new NotificationModeStop(m, m_track);
        m_stops[i] = stop;
        // Stretches only between the stops push the outer two to the track's ends: at 280 px wide,
        // three 30 px stops leave 95 px in each gap and start at 0, 125 and 250.
        if (i > 0)
            stops->addStretch(1);
        stops->addWidget(stop);
        connect(stop, &QAbstractButton::clicked, this, [this, m] { chosen(m); });

        auto *text = new KitText(
            {}, TextStyleSpec{12, 500}, [] { return AppColors::textSecondary(); }, KitText::Mode::elide);
        // In three equal columns, leading, centred and trailing text puts each label under its
        // stop at the start, middle or end of the track.
        text->setAlignment(i == 0 ? Qt::AlignLeading : (i == 1 ? Qt::AlignHCenter : Qt::AlignTrailing));
        m_labels[i] = text;
        labels->addWidget(text, 0, i);
        labels->setColumnStretch(i, 1);
    }
    column->addWidget(m_track);
    column->addSpacing(kLabelGap);
    column->addLayout(labels);
    // Both calls go through every entry of m_stops and m_labels, so they must come after the loop
    // that fills them.
    retranslate();
    refresh();
}

// Neither calls the callback nor emits modeChosen, so the owner can call it while handling a
// choice without starting a loop.
void NotificationModeSelector::setMode(NotificationMode mode)
{
    m_mode = mode;
    refresh();
}

NotificationModeStop *NotificationModeSelector::stop(NotificationMode mode) const
{
    return m_stops[indexOf(mode)];
}

KitText *NotificationModeSelector::label(NotificationMode mode) const
{
    return m_labels[indexOf(mode)];
}

// Bar i is coloured once the mode lies beyond stop i: mentionsOnly (1) colours bar 0 but not bar
// 1, muted (2) colours both, all (0) neither.
QColor NotificationModeSelector::barColor(int index) const
{
    return indexOf(m_mode) > index ? AppColors::primary() : AppColors::divider();
}

QRect NotificationModeSelector::barRect(int index) const
{
    // From the edge of one circle to the edge of the next, through the middle of the track.
    const QRect a = m_stops[index]->geometry().translated(m_track->pos());
    const QRect b = m_stops[index + 1]->geometry().translated(m_track->pos());
    // In a right-to-left layout the next stop lies to the left, so the two are ordered by position
    // rather than by index.
    const QRect left = a.center().x() < b.center().x() ? a : b;
    const QRect right = a.center().x() < b.center().x() ? b : a;
    // Each end reaches one pixel under a circle so that no gap shows. With stops at 0 and 125, x0
    // is 23 and x1 is 132: the bar covers 23..131, while the circles span 6..23 and 131..148.
    const int x0 = left.left() + NotificationModeStop::kTouchMargin + NotificationModeStop::kDiameter - 1;
    const int x1 = right.left() + NotificationModeStop::kTouchMargin + 1;
    // The centre of a 30 px stop at y 0 rounds down to 14; the + 1 puts the 4 px bar on rows
    // 13..16, evenly about the middle. The width stops at 0 for stops that are not laid out apart
    // yet.
    return {x0, a.center().y() - kBarHeight / 2 + 1, qMax(0, x1 - x0), kBarHeight};
}

void NotificationModeSelector::retranslate()
{
    m_header->setText(i18n::tr(QStringLiteral("notifications")).toUpper());
    for (const NotificationMode m : kModes)
        m_labels[indexOf(m)]->setText(i18n::tr(labelKey(m)));
}

void NotificationModeSelector::refresh()
{
    const int selected = indexOf(m_mode);
    for (const NotificationMode m : kModes) {
        const int i = indexOf(m);
        m_stops[i]->setState(i <= selected, i == selected);
        m_stops[i]->setAccessibleName(i18n::tr(labelKey(m)));
        KitText *text = m_labels[i];
        text->setSpec(TextStyleSpec{12, i == selected ? 600 : 500});
        if (i == selected)
            text->setColorRole([] { return AppColors::onSurface(); });
        else
            text->setColorRole([] { return AppColors::textSecondary(); });
    }
    // The bars take their colours from m_mode, and the stops' own updates do not cover the track
    // between them.
    m_track->update();
}

void NotificationModeSelector::chosen(NotificationMode mode)
{
    // The stop's own checked state follows the owner's mode, not the click.
    refresh();
    // Comes after refresh() because a click on the current stop has already unchecked it: the
    // check must be restored even when there is nothing to report.
    if (mode == m_mode)
        return;
    if (m_onChanged)
        m_onChanged(mode);
    Q_EMIT modeChosen(mode);
}

void NotificationModeSelector::changeEvent(QEvent *event)
{
    // Both are needed: retranslate() renews the visible texts, while the stops' accessible names
    // are set in refresh().
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        refresh();
    }
    QWidget::changeEvent(event);
}
