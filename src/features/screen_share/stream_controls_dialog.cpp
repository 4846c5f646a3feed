/*
 * Builds a modal dialog whose controls write straight to a shared StreamWatch and are then redrawn
 * from it. A user's change goes from a widget's signal to the watch, and the watch's changed
 * signal leads to refresh(), which reads mute, own volume and master back into the widgets.
 * refresh() blocks the sliders' signals, so the values it shows are not written back. Volumes run
 * from 0.0 to 2.0 in the watch and from 0 to kSteps on the sliders. The watch is held by a
 * QPointer, so the handlers check that it still exists.
 */
#include "features/screen_share/stream_controls_dialog.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/voice_view/stream_watch.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/theme/style_roles.h"

namespace {

constexpr int kControlsPadding = 20; // px
constexpr int kSectionGap = 24;      // px between the side-by-side sections

// Gives the nearest slider step for a volume. With kSteps at 40 a step is worth 0.05: 1.0 gives
// 20, 1.27 gives 25, and anything above 2.0 is held at 40.
int stepsOf(double volume)
{
    return int(std::lround(std::clamp(volume, 0.0, 2.0) * (StreamControlsDialog::kSteps / 2.0)));
}

// Works from the volume itself and not from the slider step, so 1.27 reads 127% although the
// slider stands at step 25, which is 125%.
QString percentOf(double volume)
{
    return QString::number(std::lround(std::clamp(volume, 0.0, 2.0) * 100)) + QLatin1Char('%');
}

// A label above a slider with its percentage on the right.
QWidget *volumeSection(KitText *label, QSlider *slider, KitText *value)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(label);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(slider, 1);
    // A minimum width, so the slider does not change its length when a short value such as 5%
    // gains a digit.
    value->setMinimumWidth(44);
    row->addWidget(value);
    // The row has no widget of its own until it joins the column; this is what makes box the
    // parent of the slider and the value.
    column->addLayout(row);
    return box;
}

QSlider *makeVolumeSlider(const QString &name)
{
    auto *s = new QSlider(Qt::Horizontal);
    s->setObjectName(name);
    // The range has to match stepsOf() and the handlers that divide by kSteps / 2.0. A page step
    // of 4 moves the volume by 20 percentage points.
    s->setRange(0, StreamControlsDialog::kSteps);
    s->setSingleStep(1);
    s->setPageStep(4);
    return s;
}

} // namespace

StreamControlsDialog::StreamControlsDialog(voice_view::StreamWatch &watch, QString identity, QString name,
                                           bool shortWindow, std::function<void()> onStopWatching, QWidget *parent)
    : QDialog(parent), m_watch(&watch), m_identity(std::move(identity)), m_name(std::move(name)), m_short(shortWindow),
      m_onStopWatching(std::move(onStopWatching))
{
    setObjectName(QStringLiteral("stream_controls"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    m_content = content;
    // setFixedWidth also sets the minimum width, which sizeHint() reads back as the dialog's
    // width.
    content->setFixedWidth(m_short ? kShortWidth : kTallWidth);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kControlsPadding, kControlsPadding, kControlsPadding, kControlsPadding);
    column->setSpacing(14);

    m_title = new KitText({}, TextStyleSpec{17, 700}, [] { return AppColors::onSurface(); });
    column->addWidget(m_title);
    m_mute = new SettingsToggleRow(QString(), QString(), false, [this](bool muted) {
        if (m_watch)
            m_watch->setMuted(m_identity, muted);
    });
    m_mute->setObjectName(QStringLiteral("stream_mute"));
    column->addWidget(m_mute);

    const auto caption = [] {
        return new KitText({}, TextStyleSpec{12, 600, 0.5}, [] { return AppColors::onSurface70(); });
    };
    const auto valueText = [] {
        return new KitText({}, TextStyleSpec{13, 600}, [] { return AppColors::onSurface(); });
    };
    m_volumeLabel = caption();
    m_allLabel = caption();
    m_volumeValue = valueText();
    m_allValue = valueText();
    m_volume = makeVolumeSlider(QStringLiteral("stream_volume"));
    m_all = makeVolumeSlider(QStringLiteral("stream_all_volume"));
    // Step 25 becomes 25 / 20.0 = 1.25. The divisor must stay a floating-point number, or the
    // volume would drop to a whole one.
    connect(m_volume, &QSlider::valueChanged, this, [this](int steps) {
        if (m_watch)
            m_watch->setVolume(m_identity, steps / (kSteps / 2.0));
    });
    connect(m_all, &QSlider::valueChanged, this, [this](int steps) {
        if (m_watch)
            m_watch->setMaster(steps / (kSteps / 2.0));
    });
    QWidget *own = volumeSection(m_volumeLabel, m_volume, m_volumeValue);
    QWidget *all = volumeSection(m_allLabel, m_all, m_allValue);

    m_reset = new QPushButton;
    m_reset->setObjectName(QStringLiteral("stream_reset_volume"));
    setButtonVariant(m_reset, ButtonVariant::text);
    // Resets this share only and leaves the master volume alone. It unmutes as well, because
    // refresh() shows a muted share as 0% whatever its volume is.
    connect(m_reset, &QPushButton::clicked, this, [this] {
        if (!m_watch)
            return;
        m_watch->setMuted(m_identity, false);
        m_watch->setVolume(m_identity, 1.0);
    });
    if (m_short) {
        auto *row = new QHBoxLayout;
        row->setSpacing(kSectionGap);
        row->addWidget(own, 1);
        row->addWidget(all, 1);
        column->addLayout(row);
    } else {
        column->addWidget(own);
        column->addWidget(all);
        column->addWidget(m_reset, 0, Qt::AlignLeading);
    }

    auto *actions = new QHBoxLayout;
    // The reset button belongs to one layout only: here it leads the action row, while the tall
    // layout has already put it under the sliders.
    if (m_short)
        actions->addWidget(m_reset);
    actions->addStretch(1);
    m_stop = new QPushButton;
    m_stop->setObjectName(QStringLiteral("stream_stop_watching"));
    setButtonVariant(m_stop, ButtonVariant::text);
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_watch)
            m_watch->stopWatching(m_identity);
        // The callback is copied first and run after accept(), so it starts with the dialog
        // already closed and does not depend on the member any more. Closing with the other button
        // never runs it.
        const auto after = m_onStopWatching;
        accept();
        if (after)
            after();
    });
    m_close = new QPushButton;
    m_close->setObjectName(QStringLiteral("stream_close"));
    setButtonVariant(m_close, ButtonVariant::filled);
    connect(m_close, &QPushButton::clicked, this, [this] { reject(); });
    actions->addWidget(m_stop);
    actions->addWidget(m_close);
    column->addLayout(actions);
    column->addStretch(1);

    connect(&watch, &voice_view::StreamWatch::changed, this, [this] { refresh(); });
    // Both calls need all the widgets above to exist. The texts must also be in place before the
    // resize, since the content's height is measured with them.
    retranslate();
    refresh();
    resize(sizeHint());
}

QSize StreamControlsDialog::sizeHint() const
{
    return {m_content->minimumWidth(), m_content->sizeHint().height()};
}

StreamControlsDialog *StreamControlsDialog::open(QWidget *context, voice_view::StreamWatch &watch,
                                                 const QString &identity, const QString &name,
                                                 std::function<void()> onStopWatching)
{
    if (!context)
        return nullptr;
    const QWidget *window = context->window();
    // The layout is chosen once, from the window's height at opening: 519 px gives the short one,
    // 520 px the tall one. Later resizing does not change it.
    auto *dialog = new StreamControlsDialog(watch, identity, name, window && window->height() < kShortBelow,
                                            std::move(onStopWatching), overlay::hostFor(context));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

QString StreamControlsDialog::volumeText() const
{
    return m_volumeValue->text();
}

QString StreamControlsDialog::allText() const
{
    return m_allValue->text();
}

void StreamControlsDialog::refresh()
{
    if (!m_watch)
        return;
    const bool muted = m_watch->isMuted(m_identity);
    // A muted share is drawn at zero, but its stored volume is not touched, so the slider returns
    // to it when the share is unmuted.
    const double own = muted ? 0.0 : m_watch->volumeOf(m_identity);
    m_mute->setValue(muted);
    {
        // Without the blocker, setValue would call the handler and write the shown value back: a
        // muted share would lose its volume to 0, and 1.27 would be rounded to 1.25.
        const QSignalBlocker quiet(m_volume);
        m_volume->setValue(stepsOf(own));
    }
    {
        const QSignalBlocker quiet(m_all);
        m_all->setValue(stepsOf(m_watch->master()));
    }
    m_volumeValue->setText(percentOf(own));
    m_allValue->setText(percentOf(m_watch->master()));
}

void StreamControlsDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

// The percentages are left out because they hold no translated words. m_name is kept so that the
// title can be put together again in the new language.
void StreamControlsDialog::retranslate()
{
    m_title->setText(i18n::trArgs(QStringLiteral("stream_of"), {{QStringLiteral("name"), m_name}}));
    setWindowTitle(m_title->text());
    m_mute->setTitle(i18n::tr(QStringLiteral("stream_mute")));
    m_volumeLabel->setText(i18n::tr(QStringLiteral("stream_volume")));
    m_allLabel->setText(i18n::tr(QStringLiteral("stream_all_volume")));
    m_reset->setText(i18n::tr(QStringLiteral("reset_volume")));
    m_stop->setText(i18n::tr(QStringLiteral("stream_stop_watching")));
    m_close->setText(i18n::tr(QStringLiteral("close")));
}
