#pragma once
// The welcome tab of a server's settings: whether the server greets newcomers, in which text
// channel, with what text, and the pictures (with the newcomer's name placed on each in the mode
// "name_on_image"). The page loads the server's settings document once, saves the six welcome
// keys through the server's saver (the text 1500 ms after typing), and uploads pictures with the
// purpose "welcome_image".
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/models/channel.h"
#include "core/server_settings/welcome_settings.h"
#include "features/server_settings/tab_page.h"
#include "kit/controls/dropzone/dropped_file.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class SegmentedTabs;
class SettingsToggleRow;
class UploadDropZone;
class KitText;

namespace server_settings {

class WelcomePage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kThumbSide = 64;

    WelcomePage(const TabPageContext &ctx, QWidget *parent = nullptr);
    ~WelcomePage() override;

    bool isLoaded() const { return m_loaded; }
    bool isLoading() const { return m_loading; }
    bool isUploading() const { return m_uploading; }
    const WelcomeSettings &settings() const { return m_settings; }
    // Starts a load unless one runs or the page has loaded.
    void load();

    SettingsToggleRow *enabledRow() const { return m_enabled; }
    QComboBox *channelBox() const { return m_channel; }
    QPlainTextEdit *messageField() const { return m_message; }
    SegmentedTabs *modeSwitch() const { return m_mode; }
    UploadDropZone *dropZone() const { return m_zone; }
    QPushButton *uploadButton() const { return m_upload; }
    QPushButton *retryButton() const { return m_retry; }
    // The row of the image at `index` (tappable in the mode "name_on_image"), and its delete button.
    QWidget *imageRow(int index) const;
    QPushButton *deleteButton(int index) const;

Q_SIGNALS:
    // A load, a save or an upload ended (tests wait on these).
    void loaded();
    void uploadStarted();
    void uploadEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> loadTask();
    QCoro::Task<> loadChannels();
    QCoro::Task<> dropTask(DroppedFiles files);
    QCoro::Task<> pickTask();
    QCoro::Task<> addImage(QByteArray bytes, std::optional<QString> mime, QString fileName);
    QCoro::Task<> editOverlay(QString url);
    void buildForm();
    SegmentedTabs *makeModeSwitch(QWidget *parent);
    void refreshForm();
    void rebuildImages();
    void fetchThumb(const QString &url);
    void saveNow();
    std::function<QCoro::Task<bool>()> makeSave();

    TabPageContext m_ctx;
    WelcomeSettings m_settings;
    QString m_serverName;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_uploading = false;
    std::optional<QList<Channel>> m_channels; // text channels without a parent
    bool m_channelsFailed = false;
    QHash<QString, QImage> m_thumbs; // by URL; a null image: it failed
    QStackedWidget *m_stack;
    QWidget *m_spinner = nullptr;
    KitText *m_loadError = nullptr;
    QPushButton *m_retry = nullptr;
    SettingsToggleRow *m_enabled = nullptr;
    QComboBox *m_channel = nullptr;
    KitText *m_channelError = nullptr;
    QPlainTextEdit *m_message = nullptr;
    SegmentedTabs *m_mode = nullptr;
    KitText *m_modeHint = nullptr;
    UploadDropZone *m_zone = nullptr;
    QVBoxLayout *m_images = nullptr;
    QPushButton *m_upload = nullptr;
    QList<QWidget *> m_rows;
    QList<QWidget *> m_placeRows;
    QList<QPushButton *> m_deletes;
};

} // namespace server_settings
