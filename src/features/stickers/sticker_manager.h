#pragma once
// The sticker manager: the open community server's stickers in the server settings. Every member
// sees them; a member the server lets manage them uploads new ones (the header's button, or files
// dropped or pasted onto the view), edits a sticker's name and related emoji by clicking its tile,
// and deletes stickers. It follows the server's "sticker_added", "sticker_updated" and
// "sticker_removed" events while it is open, so changes made by others show at once.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/json_fwd.h"
#include "core/base/reactive.h"
#include "core/services/sticker_service.h"
#include "features/stickers/sticker_details_dialog.h"
#include "features/stickers/sticker_tile.h"
#include "kit/controls/dropzone/dropped_file.h"

class CustomLoader;
class GlyphButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class RemoteImages;
class SessionContext;
class StickerGrid;
class StickerImage;
class UploadDropZone;
class WsClient;

// What the manager calls: the four sticker operations of one server, and the choosers it opens.
// The settings screen passes the session's for the server it shows (forSession).
struct StickerManagerApi
{
    std::function<QCoro::Task<StickerList>()> list;
    std::function<QCoro::Task<Sticker>(QString name, QString emoji, QByteArray bytes, QString fileName,
                                       QString mimeType)>
        upload;
    std::function<QCoro::Task<Sticker>(QString id, std::optional<QString> name, std::optional<QString> emoji)> update;
    std::function<QCoro::Task<>(QString id)> remove;
    bool flag = true;
    // Picks one standard emoji (none when cancelled); without one, a field to type it in.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *parent)> chooseEmoji;
    // Picks one sticker file (none when cancelled); without one, the platform's file dialog.
    std::function<QCoro::Task<std::optional<DroppedFile>>(QWidget *parent)> pickFile;
    // The socket whose sticker events the manager follows; none follows nothing.
    std::shared_ptr<WsClient> socket;
    // Where the pictures come from; none: no pictures. Relative picture paths are on the server
    // whose API base is `serverBaseUrl`.
    std::shared_ptr<RemoteImages> images;
    QString serverBaseUrl;

    // The session's sticker service on `server` (held by QPointer to the session: once it has
    // ended, every operation fails), its community socket and its context's pictures.
    static StickerManagerApi forSession(SessionContext &session, CommunityTarget server);
};

class StickerManager : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxTile = 150;       // px
    static constexpr qreal kTileAspect = 0.82; // width / height
    static constexpr int kGap = 12;            // px

    explicit StickerManager(StickerManagerApi api, QWidget *parent = nullptr);

    const QList<Sticker> &stickers() const { return m_stickers; }
    bool canManage() const { return m_canManage; }
    bool isLoading() const { return m_loading; }
    bool isUploading() const { return m_uploading; }
    QString errorText() const { return m_error; }
    QString headerText() const;
    QString countText() const;
    // The empty state's text, or empty while it is not shown.
    QString emptyText() const;
    // The drop zone around the view; none unless the user may manage stickers.
    UploadDropZone *dropZone() const { return m_zone; }
    QPushButton *uploadButton() const { return m_uploadButton; }
    QList<StickerTile *> tiles() const;

signals:
    // The list, the loading or the uploading state changed.
    void changed();

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> pick();
    QCoro::Task<> drop(DroppedFiles files);
    QCoro::Task<> upload(QByteArray bytes, QString fileName);
    QCoro::Task<> edit(Sticker sticker);
    QCoro::Task<> remove(Sticker sticker);
    void put(const Sticker &sticker);
    void forget(const QString &id);
    void onUpsert(const Json &event);
    void onRemoved(const Json &event);
    void snack(const QString &key);
    void setUploading(bool uploading);
    void placeDropZone();
    void rebuild();
    void retranslate();

    StickerManagerApi m_api;
    QList<Sticker> m_stickers;
    bool m_canManage = false;
    bool m_loading = true;
    bool m_uploading = false;
    QString m_error;
    QList<reactive::Subscription> m_subscriptions;

    QWidget *m_content;
    QVBoxLayout *m_outer;
    UploadDropZone *m_zone = nullptr;
    QLabel *m_header;
    QLabel *m_count;
    QPushButton *m_uploadButton;
    QWidget *m_uploadIcon;
    CustomLoader *m_uploadSpinner;
    QLabel *m_uploadText;
    QLabel *m_errorLabel;
    QStackedLayout *m_stack;
    QWidget *m_loader;
    QScrollArea *m_scroll;
    QWidget *m_emptyHost;
    QString m_emptyKey;
};
