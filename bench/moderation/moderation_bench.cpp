// Figures for the roles and moderation tabs of a server's settings, each against its target:
//   members      the members tab with 5,000 members: from making the page to its list painted
//                (median under 100 ms); one search keystroke to the list painted again (worst
//                under 16 ms); a scroll step to the list painted (worst under 16 ms);
//   roles        the roles tab with 250 roles: one step of a drag by a row's handle to the list
//                painted (worst under 16 ms);
//   audit page   the audit tab appending a page of 50 entries: the event-loop time from the page's
//                answer to the list laid out and painted (median under 10 ms);
//   audit read   the local service answering a page of 50 from a log of 100,000 entries (median
//                under 20 ms).
// The tabs run against scripted servers on loopback, the service in the same process.
//   ./bench_moderation [--runs N]
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../support/figure.h"
#include "../support/local_service_bench.h"
#include "core/api/community_target.h"
#include "core/server_settings/audit_pager.h"
#include "core/server_settings/server_scope.h"
#include "features/server_settings/audit_log_page.h"
#include "features/server_settings/members_page.h"
#include "features/server_settings/roles_page.h"
#include "kit/controls/painted_list/painted_list_view.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "test_peer.h"

using namespace benchsupport;
using testpeer::Reply;

namespace {
// The lists the tabs load hold one row more than these two counts: membersReply adds the user "me"
// and rolesReply adds "everyone", so main checks for kMembers + 1 and kRoles + 1.
constexpr int kMembers = 5000;
constexpr int kRoles = 250;
// The read from the local service spells this number out in its URL as limit=50, so both must
// change together, or the size check after that call ends the bench.
constexpr int kAuditPage = 50;
constexpr int kAuditLog = 100000;
constexpr int kDefaultRuns = 15;
constexpr int kDragSteps = 60;
constexpr int kScrollSteps = 120;

// One line of the final report. Main fills `ms` with one sample per timed step and `report` boils
// them down at the end; `target` is printed as a whole number, so a fraction would be cut off
// there.
struct Figure
{
    const char *what;
    const char *name; // the FIGURE line's
    std::vector<double> ms;
    double target;
    bool byWorst; // the target is for the worst run, else for the median
};

void report(const Figure &f)
{
    // A figure can end up without samples, for instance the scroll one when the list has no range
    // to scroll. It is then passed on as missing, since a median or maximum of nothing does not
    // exist.
    if (f.ms.empty()) {
        std::printf("%-34s no figure\n", f.what);
        benchsupport::figure(f.name, benchsupport::kMissing, "ms", "<" + std::to_string(int(f.target)));
        return;
    }
    const double med = median(f.ms);
    const double worst = *std::max_element(f.ms.begin(), f.ms.end());
    // The same value is printed, judged and recorded. The comparison is strict: a worst frame of
    // exactly 16 ms against a target of 16 counts as missed.
    const double measured = f.byWorst ? worst : med;
    std::printf("%-34s median %7.2f ms, worst %7.2f ms (target: %s under %.0f ms: %s)\n", f.what, med, worst,
                f.byWorst ? "worst" : "median", f.target, measured < f.target ? "met" : "missed");
    benchsupport::figure(f.name, measured, "ms", "<" + std::to_string(int(f.target)));
}

double msSince(const QElapsedTimer &t)
{
    // Nanoseconds are read because elapsed() counts whole milliseconds, and a frame of 0.4 ms
    // would come out as 0.
    return t.nsecsElapsed() / 1e6;
}

// Paints `w` at once and answers how long that took with what came before, since `t` started.
double paintedAfter(QWidget *w, const QElapsedTimer &t)
{
    // repaint() paints before it returns, where update() would only queue a paint and the time
    // would miss it.
    w->repaint();
    return msSince(t);
}

QByteArray membersReply()
{
    Json list = Json::array();
    // This user is the one main signs in as, through the token's "sub", and its role sits at
    // position 250, level with the top role of rolesReply.
    list.push_back(Json{{"user_id", "me"},
                        {"roles", Json::array({Json{{"id", "admin"}, {"position", kRoles}, {"permissions", 64}}})}});
    for (int i = 0; i < kMembers; ++i) {
        const std::string n = std::to_string(i);
        Json roles = Json::array({Json{{"id", "everyone"}, {"position", 0}, {"is_default", true}}});
        // Every third member gets a second role whose id and position agree with rolesReply:
        // member 42 gets r3 at position 3, as 42 % 40 + 1 is 3. The names differ between the two
        // replies ("Regulars 2" here, "Role 3" there).
        if (i % 3 == 0)
            roles.push_back(Json{{"id", "r" + std::to_string(i % 40 + 1)},
                                 {"name", "Regulars " + std::to_string(i % 40)},
                                 {"position", i % 40 + 1}});
        // Only every fourth member has a nickname, the others a JSON null, so members 1 to 3 have
        // no name in this reply and theirs come from profilesReply, which uses the same "user-N"
        // ids.
        list.push_back(Json{{"user_id", "user-" + n},
                            {"nickname", i % 4 == 0 ? Json("Nick " + n) : Json()},
                            {"roles", roles},
                            {"role", "member"},
                            {"joined_at", "2026-01-01T00:00:00Z"}});
    }
    return QByteArray::fromStdString(Json{{"members", list}}.dump());
}

// Registered as a fixed reply, so a batch request gets all 5,000 profiles whichever ids it asks
// for. The user "me" has none among them.
QByteArray profilesReply()
{
    Json list = Json::array();
    for (int i = 0; i < kMembers; ++i) {
        const std::string n = std::to_string(i);
        list.push_back(Json{{"id", "user-" + n}, {"username", "user_" + n}, {"display_name", "Member " + n}});
    }
    return QByteArray::fromStdString(Json{{"profiles", list}}.dump());
}

QByteArray rolesReply()
{
    Json list = Json::array({Json{{"id", "everyone"}, {"name", "everyone"}, {"position", 0}, {"is_default", true}}});
    // Starts at 1 because position 0 belongs to "everyone". Position and number are equal, which
    // makes r250 the highest role; the drag in main relies on that row.
    for (int i = 1; i <= kRoles; ++i)
        list.push_back(Json{{"id", "r" + std::to_string(i)},
                            {"name", "Role " + std::to_string(i)},
                            {"color", i % 2 ? "#3498DB" : "#E91E63"},
                            {"position", i}});
    return QByteArray::fromStdString(Json{{"roles", list}}.dump());
}

// Pages of the audit log, newest first, `kAuditPage` at a time, with a cursor while they last.
Reply auditPage(const testpeer::Request &r)
{
    // The cursor names the last entry already delivered, so the page starts one after it. Without
    // a cursor the entries are e0 to e49 and next_before is e49; "before=e49" is cut after its 8
    // leading characters to 49, and the next page runs from e50 to e99. A cursor goes out with
    // each page, so scrolling never reaches an end.
    int start = 0;
    for (const QString &pair : r.query.split(QLatin1Char('&')))
        if (pair.startsWith(QLatin1String("before=e")))
            start = pair.mid(8).toInt() + 1;
    Json entries = Json::array();
    for (int i = start; i < start + kAuditPage; ++i)
        entries.push_back(Json{{"id", "e" + std::to_string(i)},
                               {"actor_id", "user-" + std::to_string(i % kMembers)},
                               {"action", i % 2 ? "role_update" : "member_timeout"},
                               {"target_type", i % 2 ? "role" : "member"},
                               {"target_id", "r1"},
                               {"target_name", "Role 1"},
                               {"details", i % 2 ? Json{{"changes", Json{{"name", Json{{"from", "A"}, {"to", "B"}}}}}}
                                                 : Json{{"duration_seconds", 600}}},
                               {"created_at", "2026-03-04T09:05:00.000Z"}});
    return Reply::json(200, QByteArray::fromStdString(
                                Json{{"entries", entries}, {"next_before", "e" + std::to_string(start + kAuditPage - 1)}}
                                    .dump()));
}

} // namespace

// Exits with 1 when a setup step or an expected result fails, and then no figure is reported,
// since the reports all come at the end. A missed target shows only in the report and leaves the
// exit code at 0.
int main(int argc, char **argv)
{
    // Has to come before the QApplication, because Qt chooses its platform plugin while that
    // object is constructed.
    preferOffscreen();
    QApplication app(argc, argv);
    const int runs = runsOf(app.arguments(), kDefaultRuns);
    LocalBench bench;
    if (!bench.started)
        return 1;

    // The audit log read on the service: 100,000 entries of one server.
    Figure auditRead{"audit read, 50 of 100,000", "audit_read_median_ms", {}, 20, false};
    {
        const QString token = bench.signIn();
        const Answer created =
            call("POST", bench.base() + QStringLiteral("/servers"), Json{{"name", "Tea room"}}, token);
        const QString serverId = text(created.body["server"]["id"]);
        const QString apiUrl = text(created.body["server"]["api_url"]);
        const QString me = text(call("GET", bench.base() + QStringLiteral("/profiles/me"), std::nullopt, token).body["id"]);
        // The entries are put straight into the service rather than made by 100,000 calls. The
        // count is checked because a shorter log would give a figure for a smaller job than the
        // one named.
        if (bench.service->seedAuditEntries(serverId, me, kAuditLog) != kAuditLog) {
            std::fprintf(stderr, "the service did not keep %d audit entries\n", kAuditLog);
            return 1;
        }
        // Empty asks for the newest page. Run 0 reads that, run 1 the page behind it, run 2 the
        // newest again; with 15 runs that makes 8 reads of the first page and 7 of the second.
        QString before;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer t;
            t.start();
            const Answer page = call("GET", apiUrl + QStringLiteral("/audit-log?limit=50") +
                                                (before.isEmpty() ? QString() : QStringLiteral("&before=") + before),
                                     std::nullopt, token);
            // The sample is taken before the answer is checked, so it covers the whole HTTP call
            // but not the checks.
            auditRead.ms.push_back(msSince(t));
            if (page.status != 200 || page.body["entries"].size() != kAuditPage) {
                std::fprintf(stderr, "the audit page answered %d\n", page.status);
                return 1;
            }
            // Every other run reads further back.
            before = run % 2 ? QString() : text(page.body["next_before"]);
        }
    }

    // The tabs, against a scripted server as the community and another as the central service.
    testpeer::TestPeer central;
    testpeer::TestPeer community;
    if (!central.listen() || !community.listen()) {
        std::fprintf(stderr, "the scripted servers could not listen\n");
        return 1;
    }
    central.route("POST", "/profiles/batch", Reply::json(200, profilesReply()));
    community.route("GET", "/members", Reply::json(200, membersReply()));
    community.route("GET", "/roles", Reply::json(200, rolesReply()));
    community.route("GET", "/bans", Reply::json(200, R"({"bans":[]})"));
    community.routeHandler("GET", "/audit-log", auditPage);
    // The address is set before initApiClients runs, so that the clients are made for the scripted
    // central server, and the token is stored before the scope sends its first request.
    EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), central.baseUrl()}});
    await(ApiConfig::initApiClients(testsupport::app()));
    await(testsupport::app().tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}),
                                                QStringLiteral("r")));
    SessionContext &session = bench.fx.session();
    server_settings::ServerScope &scope =
        session.serverScopes().scopeFor(CommunityTarget::atUrl(community.baseUrl(), QStringLiteral("s1")),
                                        QStringLiteral("boss"));
    await(scope.loadMembers());
    await(scope.loadRoles());
    // Short or missing lists would still open and scroll, only faster, so the bench stops here
    // instead of reporting times for less work.
    if (!scope.members() || scope.members()->size() != kMembers + 1 || !scope.roles() ||
        scope.roles()->size() != kRoles + 1) {
        std::fprintf(stderr, "the scripted lists did not load\n");
        return 1;
    }

    auto *content = new QWidget;
    DialogToastHost host(content, false);
    // Each page is resized to this size, which keeps the number of visible rows, and so the
    // painting work, the same from run to run. The host must be shown, as Qt does not paint hidden
    // widgets.
    host.resize(900, 700);
    host.show();
    const server_settings::TabPageContext ctx{session, scope, host};

    Figure membersOpen{"members tab, 5,000 open", "members_open_median_ms", {}, 100, false};
    Figure keystroke{"members search keystroke", "search_keystroke_worst_ms", {}, 16, true};
    Figure scroll{"members scroll frame", "scroll_frame_worst_ms", {}, 16, true};
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        // A scroll area's content is painted on its viewport, a child of the view, so the filter
        // looks at the name of the parent. paintedAtNs stays negative until such a paint is seen.
        PaintWatch painted(t, [](const QObject *o) {
            return o->parent() && o->parent()->objectName() == QStringLiteral("member_rows");
        });
        // Started after the watch is in place and before the page exists, so construction, layout
        // and first paint all count.
        t.start();
        auto *page = new server_settings::MembersPage(ctx, content);
        page->resize(host.size());
        page->show();
        spinUntil([&] { return painted.paintedAtNs >= 0; });
        if (painted.paintedAtNs < 0) {
            std::fprintf(stderr, "the member list was never painted\n");
            return 1;
        }
        // Takes the moment noted by the watch, not the clock's present reading, which would add
        // whatever the event loop did after the paint.
        membersOpen.ms.push_back(painted.paintedAtNs / 1e6);
        // The first paint may come before the list is complete. Scrolling and searching wait for
        // all 5,001 rows so that they are timed on the full list.
        spinUntil([&] { return page->rows().size() == kMembers + 1; });
        QWidget *viewport = page->rowView()->viewport();
        // Scrolling down the whole list in steps.
        QScrollBar *bar = page->rowView()->verticalScrollBar();
        // Whole-number division, kept at 1 or more so that the bar moves at all. A maximum of
        // 1,000 gives steps of 8 and ends at 960 after 120 steps; a maximum of 50 gives steps of 1
        // and the loop ends after 50.
        const int step = std::max(1, bar->maximum() / kScrollSteps);
        for (int i = 0; i < kScrollSteps && bar->value() < bar->maximum(); ++i) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(bar->value() + step);
            scroll.ms.push_back(paintedAfter(viewport, frame));
        }
        // A search typed key by key, then cleared.
        for (const QChar c : QStringLiteral("member 12")) {
            QElapsedTimer frame;
            frame.start();
            // The key press is delivered before keyClick returns, so the sample holds the work the
            // field's handlers do at once plus the paint. The nine characters give nine samples
            // per run, and the worst over all runs decides.
            QTest::keyClick(page->searchField(), c.toLatin1());
            keystroke.ms.push_back(paintedAfter(viewport, frame));
        }
        // The page goes now instead of with its parent, so that pages do not pile up under
        // `content`. The events processed next are outside any timing.
        delete page;
        QCoreApplication::processEvents();
    }

    Figure drag{"roles drag frame, 250 roles", "roles_drag_frame_worst_ms", {}, 16, true};
    for (int run = 0; run < runs; ++run) {
        auto *page = new server_settings::RolesPage(ctx, content);
        page->resize(host.size());
        page->show();
        // The row count alone is not enough: the drag also waits until r5 is no longer locked.
        spinUntil([&] { return page->shown().size() == kRoles + 1 && !page->isLocked(QStringLiteral("r5")); });
        painted_list::RowView *view = page->rowView();
        QWidget *viewport = view->viewport();
        const QRect first = *view->boxOf(QStringLiteral("role-row-r") + QString::number(kRoles));
        // The middle of the row's handle: 8 pixels in from the row's left edge, then half the
        // handle's width, at half the row's height.
        const QPoint handle(first.left() + 8 + server_settings::RolesPage::kHandleWidth / 2, first.center().y());
        QTest::mouseMove(viewport, handle);
        QTest::mousePress(viewport, Qt::LeftButton, {}, handle);
        for (int i = 1; i <= kDragSteps; ++i) {
            // Each step goes 8 pixels down and stops 2 pixels above the viewport's bottom. From y
            // 20 in a viewport 400 high, step 47 is at 396 and step 48 onwards at 398; those steps
            // are timed too.
            const QPoint at(handle.x(), std::min(viewport->height() - 2, handle.y() + i * 8));
            QElapsedTimer frame;
            frame.start();
            // A move event has no button of its own but lists the left one as held, which marks it
            // as part of a drag. sendEvent handles it before returning, so the repaint after it
            // belongs to the same sample.
            QMouseEvent move(QEvent::MouseMove, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            drag.ms.push_back(paintedAfter(viewport, frame));
        }
        QTest::keyClick(view, Qt::Key_Escape); // nothing is sent
        // Comes after Escape, so that the release finds no drag left to complete.
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, handle);
        if (page->dragRow() != -1)
            std::fprintf(stderr, "the drag did not end\n");
        delete page;
        QCoreApplication::processEvents();
    }

    Figure append{"audit page of 50 appended", "audit_page_appended_median_ms", {}, 10, false};
    for (int run = 0; run < runs; ++run) {
        auto *page = new server_settings::AuditLogPage(ctx, content);
        page->resize(host.size());
        page->show();
        server_settings::AuditPager &pager = page->pager();
        // Waits for both kinds of loading to be over, so that `before` below is a settled count
        // and the growth seen afterwards comes from the page asked for by scrolling.
        spinUntil([&] { return !pager.isLoading() && !pager.isLoadingMore() && pager.entries().size() >= kAuditPage; });
        // The view is full: each page after this one comes from scrolling to the end.
        for (int pages = 0; pages < 3; ++pages) {
            const qsizetype before = pager.entries().size();
            QScrollBar *bar = page->rowView()->verticalScrollBar();
            bar->setValue(bar->maximum());
            // The event loop's busy time from the answer to the rows painted, without its waits.
            QElapsedTimer waited;
            waited.start();
            // Negative until the entries have grown; earlier rounds are dropped. If rounds take
            // 0.1, 0.1, 3 and 2 ms, the entries grow in the third and the rows are painted in the
            // fourth, the sample is 5 ms.
            double busy = -1;
            bool paintedAfterGrowth = false;
            struct Watch : QObject
            {
                bool *flag;
                // Set only after the round in which the entries grew, so a paint of the old rows
                // cannot end the wait. A sample therefore spans at least two rounds.
                bool armed = false;
                bool eventFilter(QObject *o, QEvent *e) override
                {
                    if (armed && e->type() == QEvent::Paint && o->parent() &&
                        o->parent()->objectName() == QStringLiteral("audit_rows"))
                        *flag = true;
                    // The filter sits on the application and sees the events of its widgets; false
                    // lets each one go on to its receiver.
                    return false;
                }
            } watch;
            watch.flag = &paintedAfterGrowth;
            app.installEventFilter(&watch);
            while (waited.elapsed() < kTimeoutMs && !paintedAfterGrowth) {
                QElapsedTimer round;
                round.start();
                // Without WaitForMoreEvents this returns when nothing is pending, so time spent
                // waiting for the answer falls between rounds and not into `spent`.
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                const double spent = msSince(round);
                if (busy >= 0)
                    busy += spent;
                else if (pager.entries().size() >= before + kAuditPage) {
                    busy = spent;
                    watch.armed = true;
                }
            }
            app.removeEventFilter(&watch);
            if (busy < 0 || !paintedAfterGrowth) {
                std::fprintf(stderr, "no page was appended\n");
                return 1;
            }
            append.ms.push_back(busy);
        }
        delete page;
        QCoreApplication::processEvents();
    }

    std::printf("moderation tabs, %d runs:\n", runs);
    // Pointers, so that the sample vectors are not copied into the list.
    for (const Figure *f : {&membersOpen, &keystroke, &scroll, &drag, &append, &auditRead})
        report(*f);
    return 0;
}
