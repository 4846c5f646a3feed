#pragma once
// The view in which a collection of custom emoji is listed, uploaded and deleted: a server's
// emoji (ServerEmojisScreen) or the user's personal emoji (PersonalEmojisScreen). The whole view
// takes dropped and pasted pictures; each upload asks for a name first. Files are checked for
// type (GIF, PNG, WebP) and size (at most 524288 bytes) before any request.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "kit/controls/dropzone/dropped_file.h"
#include "core/base/reactive.h"
#include "core/models/custom_emoji.h"

class CustomEmojiService;
class EmojiGrid;
class GlyphButton;
class QLabel;
class QStackedWidget;
class SessionContext;
class SettingsTabHeader;
class UploadDropZone;

namespace emoji_manager {
inline constexpr qint64 kMaxFileBytes = 524288;
// "image/gif", "image/png" or "image/webp" for the extension (any case); none for anything else.
std::optional<QString> mimeFromExt(const QString &extension);
// A name proposed from a file name: cut at the last "." (when it is not the first character),
// lower-cased, every other character than a-z, 0-9 and "_" made "_", runs of "_" collapsed,
// "_" trimmed at both ends; "emoji" when shorter than 2, the first 32 when longer.
QString deriveName(const QString &fileName);
bool isValidName(const QString &name);
// The message key of a failed upload / delete.
QString uploadErrorKey(std::exception_ptr error);
QString deleteErrorKey(std::exception_ptr error);
bool isNotFound(std::exception_ptr error);
} // namespace emoji_manager

struct EmojiManagerConfig
{
    using Load = std::function<QCoro::Task<QList<CustomEmoji>>()>;
    using Upload =
        std::function<QCoro::Task<CustomEmoji>(QString name, QByteArray bytes, QString fileName, QString mimeType)>;
    using Delete = std::function<QCoro::Task<>(QString id)>;
    // Steps on the collection; a host's steps hold its service by QPointer, never by reference.
    Load loadEmojis;
    Upload uploadEmoji;
    Delete deleteEmoji;
    int emojiLimit = 0; // 0 or less: no limit
    QString titleKey;   // its "{count}" receives the count
    bool canManage = false;
    bool followSocket = false;
    QWidget *policyHeader = nullptr;
};

class EmojiManager : public QWidget
{
    Q_OBJECT
public:
    EmojiManager(SessionContext &session, EmojiManagerConfig config, QWidget *parent = nullptr);
    ~EmojiManager() override;

    void setEmojiLimit(int limit);
    void setCanManage(bool canManage);

    const QList<CustomEmoji> &emojis() const { return m_emojis; }
    bool isLoading() const { return m_loading; }
    bool isUploading() const { return m_uploading; }
    const QString &errorText() const { return m_error; }
    QString headerText() const;
    GlyphButton *uploadButton() const { return m_uploadButton; }
    UploadDropZone *dropZone() const { return m_zone; }
    EmojiGrid *grid() const { return m_grid; }
    // The key of the last message shown (tests and pictures).
    const QString &lastMessageKey() const { return m_lastMessageKey; }

    // The header button's file chooser is the session's shellHooks(app).emojiFilePicker
    // (the system's file dialog when empty).

    // The steps behind a drop, the header button and a tile's close control.
    void drop(const DroppedFiles &files);
    void pickAndUpload();
    void requestDelete(const QString &emojiId);

Q_SIGNALS:
    void messageShown(const QString &key);
    void listChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> dropAll(DroppedFiles files);
    QCoro::Task<bool> upload(QByteArray bytes, QString fileName, QString extension);
    QCoro::Task<> pickTask();
    QCoro::Task<> deleteTask(CustomEmoji emoji);
    QCoro::Task<std::optional<QString>> promptName(QString proposal);
    QCoro::Task<bool> confirmDelete(QString name);
    bool atLimit() const;
    void putFirst(const CustomEmoji &emoji);
    void removeId(const QString &id);
    void showMessage(const QString &key);
    void followServer();
    void retranslate();
    void rebuild();

    QPointer<SessionContext> m_session;
    EmojiManagerConfig m_config;
    QList<CustomEmoji> m_emojis;
    bool m_loading = true;
    bool m_uploading = false;
    QString m_error;
    QString m_lastMessageKey;
    UploadDropZone *m_zone = nullptr;
    SettingsTabHeader *m_header = nullptr;
    GlyphButton *m_uploadButton = nullptr;
    QLabel *m_errorLabel = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_empty = nullptr;
    EmojiGrid *m_grid = nullptr;
    reactive::Subscription m_added;
    reactive::Subscription m_removed;
};
