#pragma once
// The link context of a screen: join links tapped on it push the join preview on the screen's
// navigator, and notices go to its toast host. Made as a child of the screen, so it goes with it.
#include <QPointer>

#include "core/utils/links/link_context.h"

class AppContext;
class QWidget;

namespace servers_ui {

class ScreenLinkContext : public links::LinkContext
{
public:
    ScreenLinkContext(AppContext &app, QWidget *screen);

    bool isMounted() const override;
    void pushJoinPreview(const links::JoinPreviewRequest &request) override;
    bool showSnackBar(const QString &text, std::chrono::milliseconds duration) override;

private:
    QPointer<AppContext> m_app;
    QPointer<QWidget> m_screen;
};

} // namespace servers_ui
