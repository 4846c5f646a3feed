#pragma once
// Small views of the home window: the channel list's placeholder while the saved server is
// restored, the two-line title of the narrow window's app bar, and the full-window page shown while
// a new hosted server is made and opened.
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class KitText;
class TimerHandle;
class TimerSource;

class RestoringChannelSkeleton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeader = 48; // px
    static constexpr int kRows = 8;
    static constexpr int kRowGap = 14; // px below every row

    // `serverName` empty or none: a bar in its place.
    explicit RestoringChannelSkeleton(std::optional<QString> serverName, QWidget *parent = nullptr);
    const std::optional<QString> &serverName() const { return m_name; }

    struct Block
    {
        QRectF rect;
        bool category = false; // a category header's bar (fainter)
    };
    // The placeholder blocks below the header, top to bottom: per row a bar for categories (rows 0
    // and 4), else a square and a bar.
    static QList<Block> rowBlocks(int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_name;
};

class PhoneChannelTitle : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kMaxTextScale = 1.3;
    PhoneChannelTitle(const QString &title, const std::optional<QString> &subtitle, QWidget *parent = nullptr);
    // The app bar keeps one title and changes its lines.
    void setLines(const QString &title, const std::optional<QString> &subtitle);
    KitText *titleText() const { return m_title; }
    // Null when there is no (or an empty) subtitle.
    KitText *subtitleText() const;

private:
    KitText *m_title;
    KitText *m_subtitle;
};

