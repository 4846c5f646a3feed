#pragma once
// The badge on a rail tile while people are in the server's voice channels. Hovering it opens a
// popup beside it listing each occupied channel with its people; the popup stays while the
// pointer is over chip or popup and goes 150 ms after it left both.
#include <QPointer>
#include <QWidget>

#include <memory>

#include "core/base/json.h"

class TimerHandle;
class TimerSource;

class VoiceChipPopup : public QWidget
{
    Q_OBJECT
public:
    VoiceChipPopup(const QList<QPair<QString, QList<Json>>> &membersByChannel,
                   const QHash<QString, QString> &channelNames, QWidget *parent = nullptr);
    // Every text shown, top to bottom (tests).
    QStringList shownTexts() const;

signals:
    void hovered(bool inside);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

class VoiceActivityChip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSize = 18; // px

    // `membersByChannel` in the order to show; `timers` runs the hide delay.
    VoiceActivityChip(QList<QPair<QString, QList<Json>>> membersByChannel, QHash<QString, QString> channelNames,
                      TimerSource &timers, QWidget *parent = nullptr);
    ~VoiceActivityChip() override;

    VoiceChipPopup *popup() const { return m_popup; }
    bool popupShown() const { return m_popup && m_popup->isVisible(); }
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showPopup();
    void scheduleHide();

    QList<QPair<QString, QList<Json>>> m_members;
    QHash<QString, QString> m_names;
    TimerSource &m_timers;
    std::shared_ptr<TimerHandle> m_hideTimer;
    QPointer<VoiceChipPopup> m_popup;
    bool m_chipHovered = false;
    bool m_popupHovered = false;
};
