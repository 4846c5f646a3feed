#pragma once
// The appearance tab: light, dark or the device's choice, the theme (six presets or a custom pair
// from the accent picker). A choice takes effect at once in every window and is stored; one second
// after the last choice the tab confirms it ("Saved"), or says the store did not keep it or the
// launcher icon could not follow (the theme stays). Below
// them three switches of this device: winter snow, the Offgrid switch on the server rail and the
// swear-word mask of messages; each shows its service's live value and is stored by it.
#include <QAbstractButton>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/theme/theme_palette.h"
#include "core/theme/theme_state.h"

class Autosave;
class BrightnessModeCard;
class AppContext;
class KitText;
class SettingsToggleRow;
class SessionContext;

// One theme card: the candidate palette's tinted card, its accent dot and the theme's name.
class ThemeSwatchCard : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kWidth = 90;
    static constexpr int kHeight = 70;
    explicit ThemeSwatchCard(QWidget *parent = nullptr);
    void setPalette(const ThemePalette &palette) { m_palette = palette; update(); }
    void setChosen(bool chosen);
    bool chosen() const { return m_chosen; }
    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemePalette m_palette;
    bool m_chosen = false;
};

// A round colour swatch of the accent picker.
class ColourSwatch : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kSize = 32;
    explicit ColourSwatch(QColor colour, QWidget *parent = nullptr);
    QColor colour() const { return m_colour; }
    void setChosen(bool chosen);
    bool chosen() const { return m_chosen; }
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
    bool m_chosen = false;
};

class AppearanceTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSaveDelay{1000};

    explicit AppearanceTab(SessionContext &session, QWidget *parent = nullptr);
    ~AppearanceTab() override;

    BrightnessModeCard *modeCard(AppBrightnessMode mode) const;
    // The six presets in order, then the custom card.
    ThemeSwatchCard *themeCard(int index) const { return m_cards.value(index); }
    QWidget *accentPicker() const { return m_picker; }
    ColourSwatch *accentSwatch(int index) const { return m_accents.value(index); }
    ColourSwatch *highlightSwatch(int index) const { return m_highlights.value(index); }
    const AppThemeConfig &chosenTheme() const { return m_temp; }
    // The winter snow switch of the seasonal section.
    SettingsToggleRow *snowToggle() const { return m_snowRow; }
    // Hides the Offgrid switch on the server rail (the rail section).
    SettingsToggleRow *railToggle() const { return m_railRow; }
    // Masks swear words in messages (the chat section).
    SettingsToggleRow *swearToggle() const { return m_swearRow; }

    void applyTheme(const AppThemeConfig &config);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void retranslate();
    static QCoro::Task<> confirm(QPointer<AppearanceTab> self);
    static QCoro::Task<> setSnow(AppContext &app, bool on);
    static QCoro::Task<> setSwearMask(AppContext &app, bool on);

    QPointer<SessionContext> m_session;
    AppThemeConfig m_temp;
    QColor m_primary;
    QColor m_secondary;
    std::unique_ptr<Autosave> m_autosave;
    QList<BrightnessModeCard *> m_modes;
    QList<ThemeSwatchCard *> m_cards;
    QList<ColourSwatch *> m_accents;
    QList<ColourSwatch *> m_highlights;
    QWidget *m_picker = nullptr;
    KitText *m_modeTitle;
    KitText *m_systemHint;
    KitText *m_themeTitle;
    KitText *m_accentLabel;
    KitText *m_highlightLabel;
    KitText *m_seasonTitle = nullptr;
    SettingsToggleRow *m_snowRow = nullptr;
    KitText *m_railTitle = nullptr;
    SettingsToggleRow *m_railRow = nullptr;
    KitText *m_chatTitle = nullptr;
    SettingsToggleRow *m_swearRow = nullptr;
};
