/*
 * Edits the options of a screen share without keeping any edit itself. A control's handler copies
 * the current options, changes one field and passes the copy to emitOptions(), which puts the
 * controls back and calls the host; the new value shows only once the host hands it in through
 * setOptions(). build() creates the controls in one of two forms, segmented bars or dropdowns,
 * inside m_body, and rebuild() writes the values into whichever exist. Since texts are translated
 * when the controls are made, a language change runs build() again.
 */
#include "features/screen_share/share_options_panel.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>

#include <algorithm>

#include "core/l10n/translations.h"
#include "core/screen_share/share_profile.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/segmented_tabs.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/tips/help_tip.h"

namespace {

// Used as label and as stored value alike. The compact bar works by position in this list, both
// when it reads a press and when rebuild() selects a segment.
const QStringList kSharePresets{QStringLiteral("360p"), QStringLiteral("720p"), QStringLiteral("1080p"),
                                QStringLiteral("1440p")};
constexpr int kShareBarHeight = 36;     // px, the compact form's segmented bars
constexpr int kShareFieldGap = 14;      // px between two fields
constexpr int kShareCaptionGap = 6;     // px between a caption and its control
constexpr int kShareHelpMaxWidth = 280; // px, the optimise-for tip

QString fpsLabel(int fps)
{
    return QString::number(fps) + QStringLiteral(" fps");
}

TextStyleSpec captionStyle()
{
    return TextStyleSpec{12, 600, 0.5};
}

// Translates the key once, when the caption is made; a new language reaches it because build()
// makes new captions.
KitText *shareCaption(const QString &key)
{
    return new KitText(i18n::tr(key), captionStyle(), [] { return AppColors::onSurface70(); });
}

KitText *shareHint(const QString &text = {})
{
    return new KitText(text, TextStyleSpec{12, 400}, [] { return AppColors::textSecondary(); });
}

// A caption above its control, a hint under it when given.
QWidget *shareField(QWidget *label, QWidget *control, QWidget *hint = nullptr)
{
    // Created without a parent. The caller adds it to the column of m_body, which then owns it and
    // takes it along when build() deletes the body.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kShareCaptionGap);
    column->addWidget(label);
    column->addWidget(control);
    if (hint)
        column->addWidget(hint);
    return box;
}

// Drawn by the app's style, which follows the theme.
QComboBox *shareDropdown(const QString &name)
{
    auto *box = new QComboBox;
    box->setObjectName(name);
    return box;
}

// A switch followed by its label, its hint as the tooltip; a press anywhere on it asks for the
// other value and leaves the change to the owner.
class CompactShareToggle final : public QAbstractButton
{
public:
    CompactShareToggle(const QString &name, const QString &label, const QString &hint, std::function<void()> onToggle)
        : m_onToggle(std::move(onToggle))
    {
        setObjectName(name);
        setToolTip(hint);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(8);
        m_switch = new SettingsSwitch(this);
        m_switch->setToolTip(hint);
        row->addWidget(m_switch);
        row->addWidget(new KitText(
                           label, TextStyleSpec{13, 500}, [] { return AppColors::onSurface(); }, KitText::Mode::elide),
                       1);
        // The switch is a button of its own inside this one, so both clicked signals lead to the
        // same callback and a press on either part counts.
        connect(m_switch, &QAbstractButton::clicked, this, [this] { m_onToggle(); });
        connect(this, &QAbstractButton::clicked, this, [this] { m_onToggle(); });
    }
    // Only shows the value. setChecked does not emit clicked, so this never comes back as a
    // request to toggle.
    void showValue(bool on) { m_switch->setChecked(on); }

protected:
    // The child switch and label do the drawing; the outer button has no look of its own.
    void paintEvent(QPaintEvent *) override {}
    // The outer button keeps no checked state; the value shown is the switch's.
    void nextCheckState() override {}

private:
    std::function<void()> m_onToggle;
    SettingsSwitch *m_switch;
};

} // namespace

// The offered frame rates are worked out once from the source's limit and stay fixed for the
// panel's life. onChanged is not called during construction.
ScreenShareOptionsPanel::ScreenShareOptionsPanel(TimerSource &timers, ScreenShareOptions options, OnChanged onChanged,
                                                 Config config, QWidget *parent)
    : QWidget(parent), m_timers(timers), m_options(std::move(options)), m_onChanged(std::move(onChanged)),
      m_config(config), m_rates(ScreenShareSettings::offeredFrameRates(config.sourceMaxFps))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Needs the outer layout set above, since build() adds the body through layout().
    build();
}

void ScreenShareOptionsPanel::build()
{
    delete m_body;
    // The controls died with the old body, so their pointers are cleared. rebuild() depends on
    // this: it tells the form by m_resolutionBar and skips toggles that are null.
    m_resolutionBar = m_fpsBar = m_optimizeBar = nullptr;
    m_resolutionBox = m_fpsBox = m_optimizeBox = m_bitrateBox = nullptr;
    m_bitrateHint = m_optimizeHint = nullptr;
    m_cursorRow = m_soundRow = nullptr;
    m_cursorToggle = m_soundToggle = nullptr;

    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kShareFieldGap);
    layout()->addWidget(m_body);
    if (m_config.form == Form::compact)
        buildCompact();
    else
        buildFull();
    addToggles();
    // Comes last because the controls are created with placeholder values, and the bitrate list
    // and its hint are still empty.
    rebuild();
}

// Each entry carries its kbps as data, with 0 standing for automatic. The entries themselves are
// filled in by rebuild().
QComboBox *ScreenShareOptionsPanel::bitrateDropdown()
{
    auto *box = shareDropdown(QStringLiteral("ss_bitrate"));
    // activated fires for the user's choice only, so the clear and setCurrentIndex calls in
    // rebuild() do not end up here.
    connect(box, &QComboBox::activated, this, [this, box](int index) {
        // Read before emitSettings(), which empties this box through rebuild().
        const int kbps = box->itemData(index).toInt();
        ScreenShareSettings s = shown();
        s.bitrateAuto = kbps == 0;
        // Choosing automatic leaves the last manual bitrate in the settings; choosing 6000 turns
        // automatic off and stores 6000.
        if (kbps != 0)
            s.bitrateKbps = kbps;
        emitSettings(s);
    });
    return box;
}

void ScreenShareOptionsPanel::buildCompact()
{
    // build() has just given the body this vertical layout, which is what makes the cast valid.
    auto *column = static_cast<QVBoxLayout *>(m_body->layout());
    QList<Segment> presets;
    for (const QString &r : kSharePresets)
        presets.append({r, {}});
    m_resolutionBar = new SegmentedTabs(
        0, presets,
        [this](int i) {
            ScreenShareSettings s = shown();
            // An index outside the list falls back to the first preset; the frame rate handler
            // below keeps the current rate instead.
            s.resolution = kSharePresets.value(i, kSharePresets.first());
            emitSettings(s);
        },
        kShareBarHeight);
    m_resolutionBar->setObjectName(QStringLiteral("ss_resolution"));
    column->addWidget(shareField(shareCaption(QStringLiteral("screen_share_resolution")), m_resolutionBar));

    QList<Segment> rates;
    for (int fps : m_rates)
        rates.append({fpsLabel(fps), {}});
    m_fpsBar = new SegmentedTabs(
        0, rates,
        [this](int i) {
            ScreenShareSettings s = shown();
            s.maxFps = m_rates.value(i, s.maxFps);
            emitSettings(s);
        },
        kShareBarHeight);
    m_fpsBar->setObjectName(QStringLiteral("ss_fps"));
    column->addWidget(shareField(shareCaption(QStringLiteral("screen_share_frame_rate")), m_fpsBar));

    m_bitrateBox = bitrateDropdown();
    column->addWidget(shareField(shareCaption(QStringLiteral("screen_share_bitrate")), m_bitrateBox));

    // Segment 0 is text and segment 1 is motion. The handler here and the selection in rebuild()
    // both rely on that order.
    m_optimizeBar = new SegmentedTabs(
        1,
        {{i18n::tr(QStringLiteral("screen_share_optimize_text")), {}},
         {i18n::tr(QStringLiteral("screen_share_optimize_motion")), {}}},
        [this](int i) {
            ScreenShareSettings s = shown();
            s.optimizeFor = i == 0 ? ScreenShareOptimizeFor::text : ScreenShareOptimizeFor::motion;
            emitSettings(s);
        },
        kShareBarHeight);
    m_optimizeBar->setObjectName(QStringLiteral("ss_optimize"));
    // The compact form has no hint line under this field, so the hint goes into the label's help
    // tip.
    auto *label = new LabelWithHelp(m_timers, i18n::tr(QStringLiteral("screen_share_optimize_for")),
                                    i18n::tr(QStringLiteral("screen_share_optimize_hint")), captionStyle());
    label->label()->setColorRole([] { return AppColors::onSurface70(); });
    Q_UNUSED(kShareHelpMaxWidth); // the tip's own limit is the same 280 px
    column->addWidget(shareField(label, m_optimizeBar));
}

// Unlike the bars, the dropdowns keep each value as item data and rebuild() finds it with
// findData, so the order of entries carries no meaning. The object names match those of the
// compact form.
void ScreenShareOptionsPanel::buildFull()
{
    auto *column = static_cast<QVBoxLayout *>(m_body->layout());

    m_resolutionBox = shareDropdown(QStringLiteral("ss_resolution"));
    for (const QString &r : kSharePresets)
        m_resolutionBox->addItem(r, r);
    connect(m_resolutionBox, &QComboBox::activated, this, [this](int index) {
        ScreenShareSettings s = shown();
        s.resolution = m_resolutionBox->itemData(index).toString();
        emitSettings(s);
    });
    column->addWidget(shareField(shareCaption(QStringLiteral("screen_share_resolution")), m_resolutionBox));

    m_fpsBox = shareDropdown(QStringLiteral("ss_fps"));
    for (int fps : m_rates)
        m_fpsBox->addItem(fpsLabel(fps), fps);
    connect(m_fpsBox, &QComboBox::activated, this, [this](int index) {
        ScreenShareSettings s = shown();
        s.maxFps = m_fpsBox->itemData(index).toInt();
        emitSettings(s);
    });
    column->addWidget(shareField(shareCaption(QStringLiteral("screen_share_frame_rate")), m_fpsBox));

    m_bitrateBox = bitrateDropdown();
    // Left empty here: its text depends on the settings, so rebuild() writes it.
    m_bitrateHint = shareHint();
    column->addWidget(shareField(shareCaption(QStringLiteral("screen_share_bitrate")), m_bitrateBox, m_bitrateHint));

    m_optimizeBox = shareDropdown(QStringLiteral("ss_optimize"));
    // Stored as int, the same type rebuild() searches for and the handler casts back from.
    m_optimizeBox->addItem(i18n::tr(QStringLiteral("screen_share_optimize_text")), int(ScreenShareOptimizeFor::text));
    m_optimizeBox->addItem(i18n::tr(QStringLiteral("screen_share_optimize_motion")),
                           int(ScreenShareOptimizeFor::motion));
    connect(m_optimizeBox, &QComboBox::activated, this, [this](int index) {
        ScreenShareSettings s = shown();
        s.optimizeFor = ScreenShareOptimizeFor(m_optimizeBox->itemData(index).toInt());
        emitSettings(s);
    });
    m_optimizeHint = shareHint(i18n::tr(QStringLiteral("screen_share_optimize_hint")));
    column->addWidget(
        shareField(shareCaption(QStringLiteral("screen_share_optimize_for")), m_optimizeBox, m_optimizeHint));
}

void ScreenShareOptionsPanel::addToggles()
{
    // With both toggles off, no empty group or row is added under the fields.
    if (!m_config.showCursorToggle && !m_config.showSoundToggle)
        return;
    auto *column = static_cast<QVBoxLayout *>(m_body->layout());
    // Flips the value the panel was given, not what the control shows. With showCursor true the
    // host receives false, while m_options stays true until setOptions().
    const auto flipCursor = [this] {
        ScreenShareOptions o = m_options;
        o.showCursor = !o.showCursor;
        emitOptions(o);
    };
    const auto flipSound = [this] {
        ScreenShareOptions o = m_options;
        o.shareAudio = !o.shareAudio;
        emitOptions(o);
    };
    const QString cursor = i18n::tr(QStringLiteral("screen_share_show_cursor"));
    const QString cursorHint = i18n::tr(QStringLiteral("screen_share_show_cursor_hint"));
    const QString sound = i18n::tr(QStringLiteral("screen_share_share_sound"));
    const QString soundHint = i18n::tr(QStringLiteral("screen_share_share_sound_hint"));
    if (m_config.form == Form::full) {
        auto *group = new SettingsGroup;
        group->setObjectName(QStringLiteral("ss_toggles"));
        if (m_config.showCursorToggle) {
            // The row's own bool is ignored for that reason. The initial false is replaced by
            // rebuild().
            m_cursorRow = new SettingsToggleRow(cursor, cursorHint, false, [flipCursor](bool) { flipCursor(); });
            m_cursorRow->setObjectName(QStringLiteral("ss_cursor"));
            group->addChild(m_cursorRow);
        }
        if (m_config.showSoundToggle) {
            m_soundRow = new SettingsToggleRow(sound, soundHint, false, [flipSound](bool) { flipSound(); });
            m_soundRow->setObjectName(QStringLiteral("ss_sound"));
            group->addChild(m_soundRow);
        }
        column->addWidget(group);
        return;
    }
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("ss_toggles"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    if (m_config.showCursorToggle) {
        m_cursorToggle = new CompactShareToggle(QStringLiteral("ss_cursor"), cursor, cursorHint, flipCursor);
        // Equal stretch gives two toggles half the width each; a single one takes the whole row.
        line->addWidget(m_cursorToggle, 1);
    }
    if (m_config.showSoundToggle) {
        m_soundToggle = new CompactShareToggle(QStringLiteral("ss_sound"), sound, soundHint, flipSound);
        line->addWidget(m_soundToggle, 1);
    }
    column->addWidget(row);
}

// The settings as displayed: the stored frame rate is replaced by the one offeredFps gives for
// this source, and m_options itself stays untouched. The settings handlers start from this copy,
// so changing, say, the resolution also sends the adjusted rate. The two toggles start from
// m_options and send the stored rate.
ScreenShareSettings ScreenShareOptionsPanel::shown() const
{
    ScreenShareSettings s = m_options.settings;
    s.maxFps = ScreenShareSettings::offeredFps(s.maxFps, m_config.sourceMaxFps);
    return s;
}

// Computed from the displayed rate, so the figure agrees with the frame rate selected beside it.
int ScreenShareOptionsPanel::autoKbps() const
{
    const ScreenShareSettings s = shown();
    return screen_share::ScreenShareProfile::autoBitrateKbps(s.maxFps, s.optimizeFor, s.resolution);
}

// Does not call onChanged, so a host may answer an edit from inside that callback without starting
// a loop.
void ScreenShareOptionsPanel::setOptions(const ScreenShareOptions &options)
{
    m_options = options;
    rebuild();
}

void ScreenShareOptionsPanel::emitSettings(const ScreenShareSettings &settings)
{
    // Starts from a copy of the full options, so the cursor and sound choices pass through
    // unchanged.
    ScreenShareOptions o = m_options;
    o.settings = settings;
    emitOptions(o);
}

void ScreenShareOptionsPanel::emitOptions(const ScreenShareOptions &options)
{
    // The controls go back to what the panel was given; a host that keeps the edit answers with
    // setOptions.
    rebuild();
    // The host is called last, after the panel is done with its own controls. Without a callback,
    // an edit simply snaps back.
    if (m_onChanged)
        m_onChanged(options);
}

void ScreenShareOptionsPanel::changeEvent(QEvent *event)
{
    // m_options outlives the controls, so the new ones show the same choices.
    if (event->type() == QEvent::LanguageChange)
        build();
    QWidget::changeEvent(event);
}

// Writes the current options into the controls and reports nothing to the host. It runs after a
// build, on new options and after each edit.
void ScreenShareOptionsPanel::rebuild()
{
    const ScreenShareSettings s = shown();
    // Shared by the hint in the full form and the automatic entry in the compact one.
    const i18n::Args args{{QStringLiteral("kbps"), QString::number(autoKbps())},
                          {QStringLiteral("resolution"), s.resolution},
                          {QStringLiteral("fps"), QString::number(s.maxFps)}};
    if (m_resolutionBar) {
        // A resolution missing from the presets gives -1, raised here to 0, so the first segment
        // is selected. The dropdown form gets -1 from findData and shows no selection.
        m_resolutionBar->setSelectedIndex(int(std::max<qsizetype>(0, kSharePresets.indexOf(s.resolution))));
        m_fpsBar->setSelectedIndex(int(m_rates.indexOf(s.maxFps)));
        m_optimizeBar->setSelectedIndex(s.optimizeFor == ScreenShareOptimizeFor::text ? 0 : 1);
    } else {
        m_resolutionBox->setCurrentIndex(m_resolutionBox->findData(s.resolution));
        m_fpsBox->setCurrentIndex(m_fpsBox->findData(s.maxFps));
        m_optimizeBox->setCurrentIndex(m_optimizeBox->findData(int(s.optimizeFor)));
        m_bitrateHint->setText(i18n::trArgs(s.bitrateAuto ? QStringLiteral("screen_share_bitrate_auto_hint")
                                                          : QStringLiteral("screen_share_bitrate_manual_hint"),
                                            args));
    }

    // The list is made anew each time, since its manual entries depend on the current bitrate and
    // the compact automatic entry names the computed kbps.
    m_bitrateBox->clear();
    m_bitrateBox->addItem(m_config.form == Form::compact
                              ? i18n::trArgs(QStringLiteral("screen_share_bitrate_auto_kbps"), args)
                              : i18n::tr(QStringLiteral("screen_share_bitrate_auto")),
                          0);
    for (int kbps : ScreenShareSettings::manualBitrateItems(s.bitrateKbps))
        m_bitrateBox->addItem(QString::number(kbps) + QStringLiteral(" kbps"), kbps);
    // Automatic looks for the entry with data 0, added first above; a manual setting looks for its
    // own kbps.
    m_bitrateBox->setCurrentIndex(m_bitrateBox->findData(s.bitrateAuto ? 0 : s.bitrateKbps));

    // A toggle is null when the config leaves it out or when the other form is in use, so each is
    // checked on its own.
    if (m_cursorRow)
        m_cursorRow->setValue(m_options.showCursor);
    if (m_soundRow)
        m_soundRow->setValue(m_options.shareAudio);
    if (m_cursorToggle)
        static_cast<CompactShareToggle *>(m_cursorToggle)->showValue(m_options.showCursor);
    if (m_soundToggle)
        static_cast<CompactShareToggle *>(m_soundToggle)->showValue(m_options.shareAudio);
}
