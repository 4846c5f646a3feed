#pragma once
// What the source picker lists and which entry is chosen: the capturer's sources by id in the
// order they came (a later entry of one id replaces the earlier in its place), the selection
// that a removed source takes with it, and the preselection of the source being shared.
#include <QList>
#include <QString>

#include <optional>

#include "core/media/plugin/desktop_capture.h"
#include "core/services/screen_share_options.h"

namespace screen_share {

enum class ScreenSelectMode { start, manage };

// The picker's answer: the chosen source and the edited options.
struct ScreenShareSelection
{
    media::DesktopSourcePtr source;
    ScreenShareOptions options;
};

class ScreenSourceTable
{
public:
    // Empties the table and takes `sources` in their order.
    void replaceAll(const QList<media::DesktopSourcePtr> &sources);
    // Replaces the entry of that id in place, else appends.
    void put(const media::DesktopSourcePtr &source);
    // Drops the entry; the selection goes with it.
    void remove(const QString &id);
    void select(const QString &id);
    // Selects `id` only while nothing is selected and the table holds it as a screen.
    void preselect(const std::optional<QString> &id);

    // The screens, in table order.
    QList<media::DesktopSourcePtr> screens() const;
    media::DesktopSourcePtr selected() const;
    bool isEmpty() const { return m_sources.isEmpty(); }

private:
    qsizetype indexOf(const QString &id) const;

    QList<media::DesktopSourcePtr> m_sources;
    std::optional<QString> m_selected;
};

} // namespace screen_share
