#pragma once
// The sticker picker: a bottom sheet listing the stickers of the open server and of every other
// joined server, grouped by server, with a search field; clicking a sticker ends the sheet with
// it. Stickers of other servers are shown locked (dimmed, not clickable, a lock on their header)
// when the open server does not allow emoji from other servers. It loads every time it opens and
// follows no socket events.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/services/sticker_service.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class RemoteImages;
class SessionContext;
class StickerImage;

// One sticker of the picker, drawn at 88 px.
class StickerCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kImageSize = 88;    // px
    static constexpr qreal kLockedOpacity = 0.4;

    StickerCell(std::shared_ptr<RemoteImages> images, QString serverBaseUrl, Sticker sticker, bool locked,
                QWidget *parent = nullptr);
    const Sticker &sticker() const { return m_sticker; }
    bool isLocked() const { return m_locked; }
    StickerImage *image() const { return m_image; }

signals:
    void clicked(const Sticker &sticker);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Sticker m_sticker;
    bool m_locked;
    StickerImage *m_image;
};

// A group's header: icon, name in capitals ("Server" when it has none), and a lock when locked.
class StickerGroupHeader : public QWidget
{
    Q_OBJECT
public:
    StickerGroupHeader(std::shared_ptr<RemoteImages> images, const StickerGroup &group, bool locked,
                       QWidget *parent = nullptr);
    QString title() const;
    // The lock icon, or nullptr when the group is not locked.
    QWidget *lock() const { return m_lock; }

private:
    QLabel *m_title;
    QWidget *m_lock = nullptr;
};

class StickerPickerSheet : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxCell = 104; // px
    static constexpr int kGap = 8;       // px

    // `open`: the server the picker is opened on (its group first, its emoji policy).
    StickerPickerSheet(SessionContext &session, CommunityTarget open, QWidget *parent = nullptr);

    // Opens the picker over `context`'s session root (else its window) on the server the home
    // window has open; the chosen sticker, or none when it was dismissed or its session ended.
    static QCoro::Task<std::optional<Sticker>> pick(QPointer<QWidget> context, SessionContext &session);

    // Reads the open server's emoji policy, then loads every server's stickers.
    void start();

    bool isLoading() const { return m_loading; }
    bool allowsExternal() const { return m_allowExternal; }
    const QList<StickerGroup> &groups() const { return m_groups; }
    QLineEdit *searchField() const { return m_search; }
    // What the sheet shows now.
    enum class View { list, loading, empty };
    View view() const { return m_view; }
    QList<StickerCell *> cells() const;
    QList<StickerGroupHeader *> headers() const;
    // The empty view's texts (title, hint; the hint is empty while a search is active).
    QString emptyTitle() const;
    QString emptyHint() const;

signals:
    void picked(const Sticker &sticker);
    // The loading has ended (every server answered, or the load failed).
    void loadFinished();

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> load();
    void addGroup(const StickerGroup &group);
    void rebuild();
    void retranslate();

    QPointer<SessionContext> m_session;
    CommunityTarget m_open;
    std::shared_ptr<RemoteImages> m_images;
    QLineEdit *m_search;
    QStackedLayout *m_stack;
    QScrollArea *m_scroll;
    QWidget *m_loader;
    QWidget *m_empty;
    QLabel *m_emptyTitle;
    QLabel *m_emptyHint;
    QList<StickerGroup> m_groups;
    bool m_loading = true;
    bool m_started = false;
    bool m_allowExternal = true;
    View m_view = View::loading;
};
