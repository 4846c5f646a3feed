#pragma once
// What the link openers need of the screen a link was tapped on. The UI implements it (usually
// as a small object owned by the screen); the openers keep only a QPointer to it and use it only
// while it is alive and mounted, so a late answer never reaches a closed screen.
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace links {

// The join preview to show: the server by slug, an invite code, and where to go after joining.
struct JoinPreviewRequest
{
    QString slug;
    std::optional<QString> code;
    std::optional<QString> channel;
    std::optional<QString> message;
    friend bool operator==(const JoinPreviewRequest &, const JoinPreviewRequest &) = default;
};

class LinkContext : public QObject
{
public:
    using QObject::QObject;

    // False once the screen has left the UI (it may still exist for a moment).
    virtual bool isMounted() const { return true; }
    // Pushes the join preview screen on this screen's navigator.
    virtual void pushJoinPreview(const JoinPreviewRequest &request) = 0;
    // Shows a short notice; false when no notice host can be reached from this screen.
    virtual bool showSnackBar(const QString &text, std::chrono::milliseconds duration) = 0;
};

} // namespace links
