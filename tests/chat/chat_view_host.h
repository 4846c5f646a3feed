#pragma once
// The chat view of the fixture's channel c1 ("general", community "s1") in a window of its own,
// shown, for the tests that type into it and click it.
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "chat_fixture.h"
#include "core/models/channel.h"
#include "features/chat/chat_view.h"

namespace chattest {

// A window of `size` (kept in `host`) holding c1's chat view, shown; the view, once its first page
// and permissions are in (the failure recorded for the running test when they do not come).
inline ChatView *openChatView(Fixture &f, std::unique_ptr<QWidget> &host, QSize size = QSize(900, 600))
{
    host = std::make_unique<QWidget>();
    host->resize(size);
    auto *layout = new QVBoxLayout(host.get());
    auto *view = new ChatView(f.fx->session(), CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")),
                              Channel::fromJson(Json{{"id", "c1"}, {"name", "general"}}));
    layout->addWidget(view);
    host->show();
    [view] { QTRY_VERIFY(!view->state().showSkeleton() && view->state().permissionsLoaded()); }();
    return view;
}

} // namespace chattest
