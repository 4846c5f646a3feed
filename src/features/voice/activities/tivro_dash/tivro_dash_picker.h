#pragma once
// The rhythm ride's song picker: the server's featured songs grouped by difficulty style, each
// with a short preview played in the dialog, and the member's own audio file (chooser or drop).
// Closes with the choice, or nothing when cancelled.
#include <QDialog>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/activities/tivro_dash.h"
#include "core/activities/tivro_dash_preview.h"
#include "kit/controls/dropzone/dropped_file.h"

class QLabel;
class QVBoxLayout;
class TimerSource;
class UploadDropZone;

namespace tivro_dash_view {

struct PickerDeps
{
    activities::TivroDashApi api;
    TimerSource *timers = nullptr;
    activities::TivroDashPreviews::MakePlayer makePlayer;
    // The member's file; empty: the desktop's file chooser.
    std::function<QCoro::Task<std::optional<activities::TivroDashFileChoice>>(QWidget *parent)> pickFile;
};

// "1:05", and "genre · 120 BPM" when both are known, else artist, licence and length.
QString trackCaption(const activities::TivroDashLibraryTrack &track);

class TivroDashPickerDialog : public QDialog
{
    Q_OBJECT
public:
    TivroDashPickerDialog(PickerDeps deps, std::function<void(bool on)> onPreviewing, QWidget *parent = nullptr);
    ~TivroDashPickerDialog() override;

    const std::optional<activities::TivroDashChoice> &choice() const { return m_choice; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    activities::TivroDashPreviews &previews() { return *m_previews; }
    UploadDropZone *dropZone() const { return m_zone; }

    // Files dropped on the zone: the first one is taken.
    void dropped(const DroppedFiles &files);
    void choose(activities::TivroDashFileChoice choice);

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<> load();
    QCoro::Task<> pickFile();
    void pickTrack(const activities::TivroDashLibraryTrack &track);
    void rebuild();
    void showError();

    PickerDeps m_deps;
    activities::TivroDashPreviews *m_previews = nullptr;
    std::optional<activities::TivroDashChoice> m_choice;
    std::optional<QList<activities::TivroDashLibraryTrack>> m_tracks;
    bool m_loading = false;
    std::optional<QString> m_error;
    UploadDropZone *m_zone = nullptr;
    QLabel *m_errorLabel = nullptr;
    QVBoxLayout *m_list = nullptr;
};

// Opens the picker over `anchor` and waits for it; the choice, or none when it was cancelled.
QCoro::Task<std::optional<activities::TivroDashChoice>> showTivroDashPicker(QPointer<QWidget> anchor, PickerDeps deps,
                                                                            std::function<void(bool on)> onPreviewing);

} // namespace tivro_dash_view
