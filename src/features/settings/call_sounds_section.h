#pragma once
// The call sounds at the end of the notifications tab: the sound an incoming call rings with and
// the one heard while calling someone, each with a preview button, and the user's own MP3 (up to
// 3 MB, on this device only) taken from a file chooser or a drop. A choice is stored through the
// tab's save helper and then previewed; a running preview stops when the section goes away.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "kit/controls/dialogs/file_pick.h"
#include "kit/controls/dropzone/dropped_file.h"

class GlyphButton;
class KitText;
class QBoxLayout;
class QComboBox;
class QPushButton;
class SessionContext;
class UploadDropZone;
namespace user_settings {
class SettingSaves;
} // namespace user_settings

class CallSoundsSection : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kOneLineFrom = 420; // px of width: label, dropdown and button on one line
    static constexpr int kDropdownWidth = 240; // px, in the one-line layout
    // The path of the file the user picked; none when cancelled.
    using PickFile = dialogs::FilePick;

    CallSoundsSection(SessionContext &session, user_settings::SettingSaves &saves, QWidget *parent = nullptr);
    ~CallSoundsSection() override;

    void setPicker(PickFile pick) { m_pick = std::move(pick); }

    bool loading() const { return m_loading; }
    QComboBox *choices(bool ring) const { return ring ? m_ring : m_ringback; }
    GlyphButton *playButton(bool ring) const { return ring ? m_ringPlay : m_ringbackPlay; }
    QWidget *rowOf(bool ring) const { return ring ? m_ringRow : m_ringbackRow; }
    bool oneLine() const { return m_oneLine; }
    UploadDropZone *dropZone() const { return m_zone; }
    QPushButton *uploadButton() const { return m_upload; }
    QPushButton *removeButton() const { return m_remove; }
    KitText *message() const { return m_message; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> customName() const { return m_customName; }
    QString choice(bool ring) const { return ring ? m_ringChoice : m_ringbackChoice; }

    // The actions behind the controls.
    QCoro::Task<> load();
    void choose(const QString &choice, bool ring);
    void togglePreview(bool ring);
    QCoro::Task<> upload();
    void dropped(const DroppedFiles &files);
    QCoro::Task<> useCustom(QString name, QByteArray bytes);
    QCoro::Task<> removeCustom();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *makeRow(bool ring);
    void bindSaves();
    void refresh();
    void retranslate();
    void setError(std::optional<QString> key);
    void stopPreview();
    static QCoro::Task<bool> storeChoice(QPointer<CallSoundsSection> self, QString choice, bool ring);

    QPointer<SessionContext> m_session;
    user_settings::SettingSaves &m_saves;
    PickFile m_pick;
    bool m_loading = true;
    bool m_showing = false;
    bool m_oneLine = true;
    quint64 m_loads = 0;
    QString m_ringChoice;
    QString m_ringbackChoice;
    std::optional<QString> m_customName;
    std::optional<QString> m_error;

    KitText *m_title;
    QWidget *m_ringRow = nullptr;
    QWidget *m_ringbackRow = nullptr;
    QBoxLayout *m_ringLine = nullptr;
    QBoxLayout *m_ringbackLine = nullptr;
    KitText *m_ringLabel = nullptr;
    KitText *m_ringbackLabel = nullptr;
    QComboBox *m_ring = nullptr;
    QComboBox *m_ringback = nullptr;
    GlyphButton *m_ringPlay = nullptr;
    GlyphButton *m_ringbackPlay = nullptr;
    UploadDropZone *m_zone = nullptr;
    QPushButton *m_upload = nullptr;
    QPushButton *m_remove = nullptr;
    KitText *m_message = nullptr;
};
