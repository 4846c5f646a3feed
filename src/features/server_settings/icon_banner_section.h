#pragma once
// The top of a server's general tab: its banner with the round icon over the banner's lower
// start corner, and the buttons that change them. New pictures are picked, dropped or pasted,
// the icon framed in the square placement editor (an animation passes whole), or generated as
// pixel art; each is uploaded to the server first and only its address is reported. In the
// self-hosted mode only the icon changes; the banner is shown but takes no input.
//
// The section keeps no record: the general tab gives it the record's pictures (setPictures) and
// applies what it reports to its own edits, then saves.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

#include "features/server_settings/tab_page.h"
#include "kit/controls/dropzone/dropped_file.h"

class BannerPositionEditor;
class QPushButton;
class UploadDropZone;

namespace server_settings {

class IconBannerSection : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kIconRadius = 36;
    static constexpr int kIconRing = 4;
    static constexpr int kIconInset = 16;   // from the start edge
    static constexpr int kIconBelow = 24;   // below the banner's bottom
    static constexpr qreal kCornerRadius = 18;

    IconBannerSection(const TabPageContext &ctx, QWidget *parent = nullptr);

    // The pictures the tab now holds; `serverName` gives the initial without an icon.
    void setPictures(const std::optional<QString> &iconUrl, const std::optional<QString> &bannerUrl,
                     double bannerPosition, const QString &serverName);
    bool selfHosted() const { return m_selfHosted; }
    bool iconBusy() const { return m_iconBusy; }
    bool bannerBusy() const { return m_bannerBusy; }
    const std::optional<QString> &iconUrl() const { return m_iconUrl; }
    const std::optional<QString> &bannerUrl() const { return m_bannerUrl; }
    double bannerPosition() const { return m_bannerPosition; }

    BannerPositionEditor *bannerEditor() const { return m_banner; }
    UploadDropZone *bannerZone() const { return m_bannerZone; }
    UploadDropZone *iconZone() const { return m_iconZone; }
    QPushButton *button(const QString &key) const;

    // The flows, public for the tab's own callers and tests.
    void dropIcon(const DroppedFiles &files);
    void dropBanner(const DroppedFiles &files);

    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override;

Q_SIGNALS:
    // A new icon was uploaded: its absolute address.
    void iconChosen(const QString &url);
    // A new banner was uploaded: its address; its position is 0.5 again.
    void bannerChosen(const QString &url);
    void bannerRemoved();
    // The final position of a banner drag or step.
    void bannerPositionChosen(double position);
    // An upload ended (tests wait on it).
    void uploadEnded();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> pickIcon();
    QCoro::Task<> placeIcon(QByteArray bytes, std::optional<QString> mime, QString fileName);
    QCoro::Task<> adjustIcon();
    QCoro::Task<> uploadIcon(QByteArray bytes, std::optional<QString> mime, QString fileName);
    QCoro::Task<> generateIcon();
    QCoro::Task<> pickBanner();
    QCoro::Task<> useBanner(QByteArray bytes, std::optional<QString> mime, QString fileName);
    QCoro::Task<> generateBanner();
    void refresh();
    void layoutParts();
    QRect iconRect() const;
    QString seed() const;
    void showError(const QString &text);

    TabPageContext m_ctx;
    bool m_selfHosted = false;
    std::optional<QString> m_iconUrl;
    std::optional<QString> m_bannerUrl;
    double m_bannerPosition = 0.5;
    QString m_serverName;
    bool m_iconBusy = false;
    bool m_bannerBusy = false;
    QImage m_icon;
    BannerPositionEditor *m_banner;
    UploadDropZone *m_bannerZone;
    QWidget *m_iconHolder;
    UploadDropZone *m_iconZone;
    QWidget *m_buttons;
};

} // namespace server_settings
