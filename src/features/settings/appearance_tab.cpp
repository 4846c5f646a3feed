/*
 * Builds the settings page for brightness mode, theme, custom accent colours and three device
 * switches, and paints the theme cards and colour swatches it uses. A click on a theme card or
 * swatch goes through applyTheme, which applies the choice at once, keeps it in m_temp, redraws
 * the page and schedules confirm. After a pause, confirm sets the same theme again, reads whether
 * it was stored, commits the icon and shows one status message. Brightness takes a shorter path:
 * the click sets the mode, and the watch on the brightness state calls refresh. The switches write
 * straight to their own services and listen to the same values. Texts come from retranslate and
 * selection from refresh, so the constructor runs both once the widgets exist.
 */
#include "features/settings/appearance_tab.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/preferences.h"
#include "core/base/state.h"
#include "core/boot_support/winter_snow.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/settings/setting_saves.h"
#include "core/theme/app_colors.h"
#include "core/utils/text/autosave.h"
#include "core/utils/text/profanity_filter.h"
#include "features/server_settings/flow_layout.h"
#include "features/settings/settings_scroll.h"
#include "features/settings/settings_window.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/theme/brightness_mode_card.h"

namespace {

// Applies the theme in every window at once; whether it was stored is the confirmation's to read.
QCoro::Task<> applyNow(ThemeNotifier &theme, AppThemeConfig config)
{
    auto applying = theme.setTheme(std::move(config));
    co_await std::move(applying);
}

constexpr Glyph kTickGlyph{0xe5ca};
constexpr int kSwatchesPerRow = 9;

// Read by card position in retranslate, so the order here has to match kAllThemeTypes; a type
// moved there without its label here would show another theme's name.
const char *const kPresetLabels[] = {"theme_preset_pink", "theme_preset_black", "theme_preset_blue",
                                     "theme_preset_green", "theme_preset_gold", "theme_preset_miami"};

// The light or dark choice follows the palette passed in, not the active theme, so a card
// previewing a light palette gets dark text even while the app is dark.
QColor ink(const ThemePalette &palette, double alpha)
{
    QColor c = palette.isLight() ? QColor(0xFF1E1F22) : QColor(Qt::white);
    c.setAlphaF(float(alpha));
    return c;
}

// Mixes each channel linearly and gives an opaque colour; the alpha of the inputs is ignored. With
// alpha 0.14, a red of 1.0 over 0.5 gives 0.14 + 0.43 = 0.57.
QColor blend(const QColor &top, double alpha, const QColor &bottom)
{
    return QColor::fromRgbF(float(top.redF() * alpha + bottom.redF() * (1 - alpha)),
                            float(top.greenF() * alpha + bottom.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + bottom.blueF() * (1 - alpha)));
}

// Made without text or parent: retranslate sets the text, and the layout it is added to gives it a
// parent.
KitText *title()
{
    return new KitText({}, TextStyleSpec{16, 800}, [] { return AppColors::onSurface(); });
}

} // namespace

ThemeSwatchCard::ThemeSwatchCard(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kWidth, kHeight);
}

void ThemeSwatchCard::setChosen(bool chosen)
{
    m_chosen = chosen;
    update();
}

// The fill, dot and label use the card's own palette, since it previews a theme that may not be
// active; the border uses the active theme's colours, so the selection looks alike on differently
// coloured cards.
void ThemeSwatchCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel is kept free on each side because a 2 px pen reaches 1 px outside the box; without
    // the inset the chosen border would be cut off.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, blend(m_palette.primary, m_palette.isLight() ? 0.14 : 0.26, m_palette.cardBackground));
    fill.setColorAt(1, m_palette.cardBackground);
    p.setBrush(fill);
    p.setPen(QPen(m_chosen ? AppColors::primary() : AppColors::divider(), m_chosen ? 2 : 1));
    p.drawRoundedRect(box, 16, 16);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The dot sits 8 px in from the leading edge. Left to right that is x = 1 + 8 = 9; right to
    // left the 14 px width is subtracted too, so the dot mirrors instead of crossing the border.
    const QRectF dot(rtl ? box.right() - 8 - 14 : box.left() + 8, box.top() + 8, 14, 14);
    p.setBrush(m_palette.primary);
    p.setPen(QPen(m_palette.secondary, 2));
    p.drawEllipse(dot);
    QFont font = this->font();
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(ink(m_palette, 0.92));
    // Leaves 6 px at the sides and 8 px below the text. The elision uses this same width, so a
    // long translated name ends in an ellipsis instead of running over the border.
    const QRectF label = box.adjusted(6, 0, -6, -8);
    p.drawText(label, Qt::AlignHCenter | Qt::AlignBottom,
               QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(label.width())));
}

ColourSwatch::ColourSwatch(QColor colour, QWidget *parent) : QAbstractButton(parent), m_colour(colour)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize, kSize);
}

void ColourSwatch::setChosen(bool chosen)
{
    m_chosen = chosen;
    update();
}

// The ring takes its colour from the active theme, because it has to stand out from the page and
// not from the swatch. An unchosen ring is thin and mostly transparent; a chosen one is opaque, 2
// px wide and comes with a tick.
void ColourSwatch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool light = AppColors::palette().isLight();
    QColor ring = light ? QColor(0xFF1E1F22) : QColor(Qt::white);
    if (!m_chosen)
        ring.setAlphaF(light ? 0.3f : 0.24f);
    p.setPen(QPen(ring, m_chosen ? 2 : 1));
    p.setBrush(m_colour);
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    if (m_chosen)
        glyph::paint(&p, QRectF(rect()), kTickGlyph, 18, Qt::white);
}

AppearanceTab::AppearanceTab(SessionContext &session, QWidget *parent)
    : QWidget(parent), m_session(&session), m_autosave(std::make_unique<Autosave>(session.app().timers(), kSaveDelay)),
      m_modeTitle(title()),
      m_systemHint(new KitText({}, TextStyleSpec{12, 500}, [] { return AppColors::textSecondary(); })),
      m_themeTitle(title()),
      m_accentLabel(new KitText({}, TextStyleSpec{13, 600}, [] { return AppColors::onSurface54(); })),
      m_highlightLabel(new KitText({}, TextStyleSpec{13, 600}, [] { return AppColors::onSurface54(); }))
{
    setObjectName(QStringLiteral("settings_appearance_tab"));
    ThemeState &theme = session.app().ui().theme();
    // The page's working copy of the theme. It is read here once and then replaced by applyTheme;
    // refresh draws from it and confirm stores it.
    m_temp = theme.theme().state();
    if (m_temp.customPrimary() && m_temp.customSecondary()) {
        m_primary = *m_temp.customPrimary();
        m_secondary = *m_temp.customSecondary();
    } else {
        // Without a complete custom pair, the picker starts from the preset's dark palette (the
        // false argument) whatever the brightness, with each colour moved to its nearest swatch. A
        // config without a type counts as black, the same fallback as in refresh.
        const ThemePalette dark = paletteFor(m_temp.type().value_or(AppThemeType::black), false);
        m_primary = nearestAccentSwatch(dark.primary);
        m_secondary = nearestAccentSwatch(dark.secondary);
    }

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 8, 24);
    column->setSpacing(12);
    column->addWidget(m_modeTitle);
    // The cards and swatches wrap, so a narrow window never pushes a row past its edge.
    auto *modesBox = new QWidget;
    auto *modes = new FlowLayout(modesBox, 16);
    // retranslate names these cards by position, so this order and its modeKeys must change
    // together. The cards start with empty palettes and no text; refresh and retranslate fill them
    // at the end of the constructor.
    for (const AppBrightnessMode mode : {AppBrightnessMode::light, AppBrightnessMode::dark, AppBrightnessMode::system}) {
        auto *card = new BrightnessModeCard(mode, ThemePalette(), ThemePalette(), QString(), false);
        card->setObjectName(QStringLiteral("brightness_") + modeName(mode));
        connect(card, &QAbstractButton::clicked, this, [this, mode] {
            if (m_session)
                async::detach(this, m_session->app().ui().theme().brightness().setMode(mode), "brightness mode");
        });
        m_modes.append(card);
        modes->addWidget(card);
    }
    column->addWidget(modesBox);
    column->addWidget(m_systemHint);
    column->addSpacing(16);
    column->addWidget(m_themeTitle);
    auto *cardsBox = new QWidget;
    auto *cards = new FlowLayout(cardsBox, 12);
    // Runs one step past the presets on purpose: the extra card is the custom theme. With six
    // types, i goes from 0 to 6 and 6 is custom. That index is outside kAllThemeTypes, so custom
    // has to be tested before the array is read.
    for (int i = 0; i <= int(kAllThemeTypes.size()); ++i) {
        auto *card = new ThemeSwatchCard;
        const bool custom = i == int(kAllThemeTypes.size());
        card->setObjectName(custom ? QStringLiteral("theme_custom")
                                   : QStringLiteral("theme_") + themeName(kAllThemeTypes[size_t(i)]));
        // i and custom are captured by value, while m_primary and m_secondary are read at the
        // click, so the custom card applies the colours picked last.
        connect(card, &QAbstractButton::clicked, this, [this, i, custom] {
            applyTheme(custom ? AppThemeConfig::custom(m_primary, m_secondary) : AppThemeConfig(kAllThemeTypes[size_t(i)]));
        });
        m_cards.append(card);
        cards->addWidget(card);
    }
    column->addWidget(cardsBox);

    m_picker = new QWidget;
    m_picker->setObjectName(QStringLiteral("accent_picker"));
    auto *pickerColumn = new QVBoxLayout(m_picker);
    pickerColumn->setContentsMargins(0, 8, 0, 0);
    // Rows of kSwatchesPerRow, each wrapping on its own when the page is narrower.
    const auto swatchGrid = [this](QList<ColourSwatch *> &into, bool accent) {
        auto *grid = new QVBoxLayout;
        grid->setSpacing(8);
        const std::array<QColor, 17> &colours = accentSwatches();
        FlowLayout *row = nullptr;
        for (int i = 0; i < int(colours.size()); ++i) {
            // A new row starts at i = 0 and i = 9, so the 17 colours give rows of 9 and 8. The
            // test is true for i = 0, which is why row is set before its first use.
            if (i % kSwatchesPerRow == 0) {
                auto *rowBox = new QWidget;
                row = new FlowLayout(rowBox, 8);
                grid->addWidget(rowBox);
            }
            auto *swatch = new ColourSwatch(colours[size_t(i)]);
            const QColor colour = colours[size_t(i)];
            connect(swatch, &QAbstractButton::clicked, this, [this, colour, accent] {
                if (accent)
                    m_primary = colour;
                else
                    m_secondary = colour;
                // A custom theme needs both colours, so changing one sends the other along
                // unchanged.
                applyTheme(AppThemeConfig::custom(m_primary, m_secondary));
            });
            into.append(swatch);
            row->addWidget(swatch);
        }
        return grid;
    };
    pickerColumn->addWidget(m_accentLabel);
    pickerColumn->addLayout(swatchGrid(m_accents, true));
    pickerColumn->addSpacing(8);
    pickerColumn->addWidget(m_highlightLabel);
    pickerColumn->addLayout(swatchGrid(m_highlights, false));
    column->addWidget(m_picker);

    // The winter snow: the device's switch (it shows only in its season).
    column->addSpacing(16);
    m_seasonTitle = title();
    column->addWidget(m_seasonTitle);
    WinterSnow &snow = session.app().winterSnow();
    m_snowRow = new SettingsToggleRow(i18n::tr(QStringLiteral("winter_snow")), i18n::tr(QStringLiteral("winter_snow_desc")),
                                      snow.enabled().value(), [this](bool on) {
                                          if (m_session)
                                              async::detach(this, setSnow(m_session->app(), on), "winter snow switch");
                                      });
    m_snowRow->setObjectName(QStringLiteral("winter_snow_toggle"));
    // Keeps the switch in step when the value changes from somewhere other than this row; the two
    // switches below do the same.
    snow.enabled().listen(this, [this](const bool &on) { m_snowRow->setValue(on); });
    column->addWidget(new SettingsGroup({m_snowRow}));

    // The Offgrid switch at the top of the server rail; an offgrid session keeps it regardless.
    column->addSpacing(16);
    m_railTitle = title();
    column->addWidget(m_railTitle);
    AppModeState &mode = session.app().mode();
    m_railRow = new SettingsToggleRow(i18n::tr(QStringLiteral("hide_offgrid_switch")),
                                      i18n::tr(QStringLiteral("hide_offgrid_switch_desc")),
                                      mode.hideRailToggle().value(), [this](bool hide) {
                                          // A failed write keeps the choice for this run only.
                                          if (m_session)
                                              (void)m_session->app().mode().setHideRailToggle(hide);
                                      });
    m_railRow->setObjectName(QStringLiteral("hide_offgrid_toggle"));
    mode.hideRailToggle().listen(this, [this](const bool &hide) { m_railRow->setValue(hide); });
    column->addWidget(new SettingsGroup({m_railRow}));

    // Swear words in messages shown as stars, on this device only.
    column->addSpacing(16);
    m_chatTitle = title();
    column->addWidget(m_chatTitle);
    ProfanityFilter &filter = session.app().profanityFilter();
    m_swearRow = new SettingsToggleRow(
        i18n::tr(QStringLiteral("hide_swear_words")), i18n::tr(QStringLiteral("hide_swear_words_desc")),
        filter.enabled().value(), [this](bool on) {
            if (m_session)
                async::detach(this, setSwearMask(m_session->app(), on), "swear-word mask switch");
        });
    m_swearRow->setObjectName(QStringLiteral("hide_swear_words_toggle"));
    filter.enabled().listen(this, [this](const bool &on) { m_swearRow->setValue(on); });
    column->addWidget(new SettingsGroup({m_swearRow}));
    column->addStretch(1);

    user_settings::fillWithScrollingPage(this, page);

    // Registered after the cards, swatches and picker exist, because refresh touches them all. It
    // also catches brightness changes that did not start from a click here.
    state::watch<AppBrightnessState>(theme.brightness().provider(), this, [this](const AppBrightnessState &) { refresh(); });
    retranslate();
    refresh();
}

// Works from the app context and not from the tab, so nothing here reads a member of the tab once
// the write is awaited. setSwearMask follows the same rule.
QCoro::Task<> AppearanceTab::setSnow(AppContext &app, bool on)
{
    // A failed write keeps the choice for this run only.
    co_await app.winterSnow().setEnabled(app.preferences(), on);
}

QCoro::Task<> AppearanceTab::setSwearMask(AppContext &app, bool on)
{
    // Published at once, so every message list re-draws; a failed write keeps it for this run.
    co_await app.profanityFilter().setEnabled(app.preferences(), on);
}

// A theme chosen less than a second before the window closes is confirmed now.
AppearanceTab::~AppearanceTab()
{
    // Has to run in this body: a QPointer to the tab is cleared only later, in the base class
    // destructors, so confirm still finds the tab and can start storing. Once the tab is gone,
    // confirm ends without a status message.
    m_autosave->flush();
}

// Returns null when no card has the mode, so callers have to check if they pass anything but the
// three modes built in the constructor.
BrightnessModeCard *AppearanceTab::modeCard(AppBrightnessMode mode) const
{
    for (BrightnessModeCard *card : m_modes)
        if (card->mode() == mode)
            return card;
    return nullptr;
}

// At once in every window (not awaited), stored by the theme; the confirmation waits for a pause.
void AppearanceTab::applyTheme(const AppThemeConfig &config)
{
    if (!m_session)
        return;
    // applyNow takes the config by value, so the coroutine holds its own copy; config often refers
    // to a temporary in a click handler that ends before the work does.
    async::detach(this, applyNow(m_session->app().ui().theme().theme(), config), "theme");
    // Set before refresh, which draws from it. confirm reads it too, but only when the pause is
    // over: after blue and then gold in quick succession, both are applied but gold is what gets
    // confirmed.
    m_temp = config;
    refresh();
    QPointer<AppearanceTab> self(this);
    m_autosave->schedule([self] { async::detach(confirm(self), "theme confirmation"); });
}

// Takes a QPointer instead of using this, because the tab can be destroyed during either wait.
// After the first co_await it uses only locals and checks self again before looking for the
// window.
QCoro::Task<> AppearanceTab::confirm(QPointer<AppearanceTab> self)
{
    if (!self || !self->m_session)
        co_return;
    AppContext &app = self->m_session->app();
    ThemeState &theme = app.ui().theme();
    // A copy, so that a click during the waits cannot make the stored theme and the committed icon
    // differ.
    const AppThemeConfig chosen = self->m_temp;
    auto storing = theme.theme().setTheme(chosen);
    const bool held = co_await std::move(storing);
    // The launcher icon follows; its failure is told, the theme stays as applied.
    auto committing = theme.commitIcon(chosen);
    const std::optional<QString> iconError = co_await std::move(committing);
    // The message needs a living tab inside a settings window; without one the theme and icon are
    // already handled and the result goes untold.
    SettingsWindow *window = self ? SettingsWindow::of(self) : nullptr;
    if (!window)
        co_return;
    // One message is shown per confirmation, and a failed save comes before a failed icon: if both
    // fail, only the save failure is told.
    if (!held)
        window->showStatus(i18n::tr(QString::fromLatin1(user_settings::kDeviceSaveFailed)), true);
    else if (iconError)
        window->showStatus(
            i18n::tr(QStringLiteral("theme_icon_failed")) + QStringLiteral(" (") + *iconError + QLatin1Char(')'), true);
    else
        window->showStatus(i18n::tr(QStringLiteral("saved")));
}

// Brings the whole page in line with m_temp, the picked colours and the brightness state. It
// changes no setting, so it can be called at any time and as often as needed.
void AppearanceTab::refresh()
{
    if (!m_session)
        return;
    // mode is what the user chose and isLight() is what it comes to now; they are separate because
    // the system mode can be either. The cards' selection uses the first, the theme previews the
    // second.
    const AppBrightnessState brightness = m_session->app().ui().theme().brightness().state();
    const bool light = brightness.isLight();
    const auto palettes = [](const AppThemeConfig &config, bool isLight) {
        if (config.customPrimary() && config.customSecondary())
            return derivePalette(*config.customPrimary(), *config.customSecondary(), isLight);
        return paletteFor(config.type().value_or(AppThemeType::black), isLight);
    };
    for (BrightnessModeCard *card : m_modes) {
        // Each mode card gets both the light and the dark palette of the current theme, whichever
        // of the two is active.
        card->setPalettes(palettes(m_temp, true), palettes(m_temp, false));
        card->setSelected(card->mode() == brightness.mode);
    }
    m_systemHint->setVisible(brightness.mode == AppBrightnessMode::system);
    const bool custom = m_temp.customPrimary().has_value();
    for (int i = 0; i < m_cards.size(); ++i) {
        const bool isCustom = i == int(kAllThemeTypes.size());
        // The custom card is drawn from the picked colours even while a preset is active, so it
        // shows what a click on it would apply.
        m_cards[i]->setPalette(isCustom ? derivePalette(m_primary, m_secondary, light)
                                        : paletteFor(kAllThemeTypes[size_t(i)], light));
        // The custom test comes first for presets, so a custom config never marks a preset card as
        // well.
        m_cards[i]->setChosen(isCustom ? custom : !custom && m_temp.type() == kAllThemeTypes[size_t(i)]);
    }
    m_picker->setVisible(custom);
    // Compared as 8-bit RGBA, because QColor's own equality also looks at the colour spec and
    // 16-bit channels and could tell apart two colours that look the same. A colour outside the
    // swatches leaves the row without a tick.
    for (ColourSwatch *swatch : m_accents)
        swatch->setChosen(swatch->colour().rgba() == m_primary.rgba());
    for (ColourSwatch *swatch : m_highlights)
        swatch->setChosen(swatch->colour().rgba() == m_secondary.rgba());
}

// Also the first source of text for the titles, labels and cards, which are created empty. A new
// text on this page has to be set here, or it keeps the old language after a switch.
void AppearanceTab::retranslate()
{
    m_modeTitle->setText(i18n::tr(QStringLiteral("appearance_mode")));
    m_systemHint->setText(i18n::tr(QStringLiteral("appearance_mode_system_desc")));
    m_themeTitle->setText(i18n::tr(QStringLiteral("theme")));
    m_seasonTitle->setText(i18n::tr(QStringLiteral("settings_seasonal")));
    m_railTitle->setText(i18n::tr(QStringLiteral("settings_rail")));
    m_chatTitle->setText(i18n::tr(QStringLiteral("settings_chat")));
    const std::pair<SettingsToggleRow *, const char *> rows[] = {
        {m_snowRow, "winter_snow"}, {m_railRow, "hide_offgrid_switch"}, {m_swearRow, "hide_swear_words"}};
    for (const auto &[row, key] : rows) {
        row->setTitle(i18n::tr(QString::fromLatin1(key)));
        // The subtitle key is the title key plus a suffix: "winter_snow" gives "winter_snow_desc".
        // A row added to this list needs both translations.
        row->setSubtitle(i18n::tr(QString::fromLatin1(key) + QStringLiteral("_desc")));
    }
    m_accentLabel->setText(i18n::tr(QStringLiteral("theme_accent")));
    m_highlightLabel->setText(i18n::tr(QStringLiteral("theme_highlight")));
    const char *modeKeys[] = {"appearance_mode_light", "appearance_mode_dark", "appearance_mode_system"};
    for (int i = 0; i < m_modes.size(); ++i)
        m_modes[i]->setText(i18n::tr(QString::fromLatin1(modeKeys[i])));
    // Positions 0 to 5 take the preset labels and any later one the custom label, so a new preset
    // means changing this bound together with kPresetLabels.
    for (int i = 0; i < m_cards.size(); ++i)
        m_cards[i]->setText(i18n::tr(i < 6 ? QString::fromLatin1(kPresetLabels[i]) : QStringLiteral("theme_custom")));
}

// Texts set from code do not follow a language change by themselves, so they are set again here.
// The event goes on to QWidget whatever its type, which keeps the default handling.
void AppearanceTab::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
