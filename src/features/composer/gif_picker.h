#pragma once
// The GIF picker: a sheet with trending GIFs or search results (paged as the user scrolls) and
// the user's favourites, laid out as a masonry that builds only the tiles near the visible part.
// Picking a GIF ends the sheet with its address.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/composer/gif_masonry.h"
#include "core/services/media/gif_service.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class GifStarButton;
class GifFavorites;
class HeldPress;
class TimerSource;
class RemoteImages;
class SessionContext;
class TimerHandle;

class GifTile : public QWidget
{
    Q_OBJECT
public:
    GifTile(const GifItem &item, bool favourite, std::shared_ptr<RemoteImages> images, TimerSource &timers,
            QWidget *parent);
    const GifItem &item() const { return m_item; }
    void setFavourite(bool favourite);
    GifStarButton *star() const { return m_star; }

signals:
    void picked(const GifItem &item);
    void toggled(const GifItem &item);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // A click picks the GIF; a long press stars or unstars it instead.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeStar();
    void fetch();
    GifItem m_item;
    std::shared_ptr<RemoteImages> m_images;
    QImage m_image;
    bool m_failed = false;
    bool m_fetched = false;
    bool m_hovered = false;
    GifStarButton *m_star;
    HeldPress *m_held;
};

class GifMasonryGrid : public QScrollArea
{
    Q_OBJECT
public:
    using IsFavourite = std::function<bool(const QString &url)>;
    GifMasonryGrid(std::shared_ptr<RemoteImages> images, TimerSource &timers, IsFavourite isFavourite,
                   QWidget *parent = nullptr);

    void setItems(const QList<GifItem> &items, bool loadingMore);
    const QList<GifItem> &items() const { return m_items; }
    // The tiles built now, by URL.
    const QHash<QString, GifTile *> &tiles() const { return m_tiles; }
    const MasonryLayout &layout() const { return m_layout; }
    void refreshFavourites();
    // Content left below the visible part, px (never below 0).
    int remainingBelow() const;

signals:
    void picked(const GifItem &item);
    void toggled(const GifItem &item);
    void scrolled();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    void placeTiles();

    std::shared_ptr<RemoteImages> m_images;
    TimerSource &m_timers;
    IsFavourite m_isFavourite;
    QWidget *m_canvas;
    QLabel *m_more;
    QList<GifItem> m_items;
    MasonryLayout m_layout;
    QHash<QString, GifTile *> m_tiles;
    bool m_loadingMore = false;
};

class GifPickerSheet : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{400};
    static constexpr int kLoadAhead = 600; // px of content left below the view that pulls the next page

    enum class Tab { gifs, favorites };

    // Where pages come from (GiphyService unless replaced).
    struct Source
    {
        std::function<QCoro::Task<GifResults>(QString query, qint64 page)> search;
        std::function<QCoro::Task<GifResults>(qint64 page)> trending;
    };

    GifPickerSheet(SessionContext &session, Source source = {}, QWidget *parent = nullptr);
    ~GifPickerSheet() override;

    // Shows the sheet over `context`'s window and waits; the picked GIF's address or none.
    static QCoro::Task<std::optional<QString>> pick(QWidget *context, SessionContext &session, Source source = {});

    Tab tab() const { return m_tab; }
    const QString &query() const { return m_query; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    const QList<GifItem> &items() const { return m_items; }
    std::optional<qint64> nextPage() const { return m_nextPage; }
    QString notice() const;
    QLineEdit *searchField() const { return m_search; }
    QPushButton *gifsTab() const { return m_gifsChip; }
    QPushButton *favoritesTab() const { return m_favoritesChip; }
    QLabel *attribution() const { return m_attribution; }
    QLabel *emptyText() const { return m_emptyText; }
    GifMasonryGrid *grid() const { return m_grid; }
    GifMasonryGrid *favoritesGrid() const { return m_favoritesGrid; }
    const std::optional<QString> &pickedUrl() const { return m_picked; }

    void selectTab(Tab tab);

signals:
    void pickedGif(const QString &url);

private:
    void onSearchChanged(const QString &text);
    void load(bool reset);
    QCoro::Task<> loadPage(bool reset);
    void onScroll();
    void toggleFavourite(const GifItem &item);
    QCoro::Task<> runToggle(GifItem item);
    void rebuild();
    void setNotice(const QString &text);

    QPointer<SessionContext> m_session;
    QPointer<GifFavorites> m_favorites;
    Source m_source;
    Tab m_tab = Tab::gifs;
    QString m_query;
    QList<GifItem> m_items;
    QString m_provider;
    std::optional<qint64> m_nextPage;
    bool m_loading = true;
    bool m_loadingMore = false;
    int m_generation = 0;
    std::shared_ptr<TimerHandle> m_debounce;
    std::optional<QString> m_picked;

    QPushButton *m_favoritesChip;
    QPushButton *m_gifsChip;
    QLineEdit *m_search;
    QWidget *m_noticeRow;
    QLabel *m_noticeText;
    QStackedWidget *m_body;
    QLabel *m_spinner;
    QWidget *m_empty;
    QLabel *m_emptyText;
    GifMasonryGrid *m_grid;
    GifMasonryGrid *m_favoritesGrid;
    QLabel *m_attribution;
};
