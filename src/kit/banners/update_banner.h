#pragma once
// The strip at the top of every screen that follows the update controller: hidden (no space) while
// idle or dismissed; otherwise an icon, a one-line label and the status's actions, with a thin
// progress bar under it while downloading.
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/base/reactive.h"
#include "core/shell/update_controller.h"

namespace banners {
class BannerGlyphView;
}
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

class UpdateBanner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 72;
    static constexpr int kBarHeight = 2;
    static constexpr auto kStoreUpdatesUrl = "ms-windows-store://downloadsandupdates";

    // Shows and drives `updates` (which outlives the banner).
    explicit UpdateBanner(UpdateController &updates, QWidget *parent = nullptr);

    // The label for a state ("" when the banner is hidden).
    static QString labelFor(const UpdateUiState &state);
    // Progress times 100, clamped to 0..100 and rounded.
    static int percentOf(double progress);

    // How "Open Microsoft Store" opens its link (default QDesktopServices::openUrl; tests replace it).
    static void setUrlOpener(std::function<bool(const QUrl &)> opener);

    // The progress bar: none while hidden or not downloading; -1 when indeterminate, else 0..1.
    std::optional<double> barFraction() const;

    // Children the tests press.
    QPushButton *installButton() const { return m_install; }
    QPushButton *storeButton() const { return m_store; }
    QToolButton *dismissButton() const { return m_dismiss; }
    QLabel *label() const { return m_label; }
    bool spinnerShown() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void apply(const UpdateUiState &state);
    void retranslate();

    UpdateController &m_updates;
    UpdateUiState m_state;
    QVariantAnimation m_sweep;
    QLabel *m_label = nullptr;
    banners::BannerGlyphView *m_icon = nullptr;
    QWidget *m_spinner = nullptr;
    QPushButton *m_install = nullptr;
    QPushButton *m_store = nullptr;
    QToolButton *m_dismiss = nullptr;
    reactive::Subscription m_sub;
};
