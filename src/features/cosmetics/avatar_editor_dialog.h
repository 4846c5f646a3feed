#pragma once
// Placing a picked picture before it uploads: the picture is read on a worker, placed in the
// editor (a dialog over the caller's window) and baked on a worker: a still picture into the
// 512 px PNG, a moving one into a GIF behind a "working" panel that cannot be dismissed. An
// untouched animation that fits the upload goes as it was picked. Bytes the editor cannot read
// end in an error, never in an upload.
#include <QByteArray>
#include <QDialog>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/cosmetics/avatar_bake.h"
#include "features/cosmetics/avatar_placement_editor.h"

namespace cosmetics {

struct AvatarEditRequest
{
    AvatarShape shape = AvatarShape::circle;
    AvatarPlacementEditor::Options options;
};

struct AvatarEditOutcome
{
    enum class Kind { placed, cancelled, unreadable, failed };
    Kind kind = Kind::cancelled;
    AvatarEditResult result; // when placed

    bool placed() const { return kind == Kind::placed; }
    // The translation key the caller shows: the error of an unreadable picture or a failed bake,
    // or the notice of an animation that had to go up still; none otherwise.
    std::optional<QString> noticeKey() const;
};

// The editor in a dialog of its own, at most 460 px wide.
class AvatarEditorDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 460; // px

    AvatarEditorDialog(QImage image, bool animated, const AvatarEditRequest &request, QWidget *parent = nullptr);

    AvatarPlacementEditor *editor() const { return m_editor; }
    // What Save reported.
    const AvatarPlacement &placement() const { return m_placement; }

private:
    AvatarPlacementEditor *m_editor;
    AvatarPlacement m_placement;
};

// The panel shown while a moving picture is baked: a spinner and "Animating…"; neither Escape
// nor a press beside it closes it.
class AvatarWorkingPanel : public QDialog
{
    Q_OBJECT

public:
    explicit AvatarWorkingPanel(QWidget *parent = nullptr);
    void reject() override {}
    void finish() { QDialog::done(Accepted); }
};

// The whole road for picked `bytes`, from the decode to the bytes to upload. Cancelled when the
// user cancels or `parent` goes away meanwhile.
QCoro::Task<AvatarEditOutcome> placeAvatar(QWidget *parent, QByteArray bytes, std::optional<QString> mimeType,
                                           QString fileName, AvatarEditRequest request);

} // namespace cosmetics
