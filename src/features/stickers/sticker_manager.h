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

#include "kit/controls/dropzone/dropped_file.h"
#include "core/base/json_fwd.h"
#include "core/base/reactive.h"
#include "core/services/sticker_service.h"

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

// The name and related emoji the details dialog gives back.
struct StickerDetails
{
    QString name;  // trimmed
    QString emoji; // empty for none
};

// The dialog of a new or an edited sticker: its preview in a 120 px square, the name (2 to 30
// characters) and the related emoji.
class StickerDetailsDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 420;     // px
    static constexpr int kPreviewSize = 120; // px

    StickerDetailsDialog(const QString &title, const QString &confirmLabel, const QString &name, const QString &emoji,
                         QWidget *preview, std::function<QCoro::Task<std::optional<QString>>(QWidget *)> chooseEmoji,
                         QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QPushButton *emojiButton() const { return m_emojiButton; }
    GlyphButton *clearEmojiButton() const { return m_clearEmoji; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The name rule's message, empty while the name is valid or not yet checked.
    QString nameError() const;
    QString chosenEmoji() const { return m_emoji; }
    const std::optional<StickerDetails> &result() const { return m_result; }

private:
    void submit();
    void setEmoji(const QString &emoji);
    QCoro::Task<> chooseEmoji();

    QLineEdit *m_name;
    QLabel *m_count;
    QLabel *m_error;
    QPushButton *m_emojiButton;
    GlyphButton *m_clearEmoji;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
    QString m_emoji;
    std::function<QCoro::Task<std::optional<QString>>(QWidget *)> m_chooseEmoji;
    std::optional<StickerDetails> m_result;
};

// One sticker of the manager: the picture at 104 px and "emoji name" under it; with the right to
// manage, a click edits it and a corner button deletes it.
class StickerTile : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kImageSize = 104; // px

    StickerTile(std::shared_ptr<RemoteImages> images, QString serverBaseUrl, Sticker sticker,
                std::function<void()> onClick, std::function<void()> onDelete, QWidget *parent = nullptr);
    const Sticker &sticker() const { return m_sticker; }
    GlyphButton *deleteButton() const { return m_delete; }
    QString caption() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Sticker m_sticker;
    std::function<void()> m_onClick;
    StickerImage *m_image;
    GlyphButton *m_delete = nullptr;
};

class StickerManager : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxTile = 150;   // px
    static constexpr qreal kTileAspect = 0.82; // width / height
    static constexpr int kGap = 12;        // px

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
