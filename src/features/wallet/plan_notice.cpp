/*
 * Turns a server's wallet into a banner: refresh() fetches the wallet, works out a notice and
 * hands it to present(), which fills the child widgets and shows or hides the whole widget.
 * m_notice is the state that sizing, painting, dismissal and analytics read, and while it is empty
 * there is no banner. Dismissals are kept in the preferences as a JSON list of strings, read
 * before a notice is shown and extended by dismiss() and by the timer that refresh() starts.
 * Refreshes can overlap, so each takes a number and a late one leaves the display alone.
 */
#include "features/wallet/plan_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "core/analytics/analytics.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/theme/app_colors.h"
#include "core/wallet/plan_wallets.h"
#include "features/wallet/server_wallet_tab.h"
#include "features/wallet/wallet_glyphs.h"
#include "kit/controls/buttons/glyph.h"

namespace {
constexpr int kInset = 12;
constexpr int kRadius = 18;
const QColor kWarm(0xFF, 0x70, 0x43);
} // namespace

ServerPlanNotice::ServerPlanNotice(SessionContext &session, Server server, OpenWallet openWallet, QWidget *parent)
    : QWidget(parent), m_session(session), m_server(std::move(server)), m_openWallet(std::move(openWallet))
{
    setObjectName(QStringLiteral("plan_notice_") + m_server.id());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kInset, kInset, kInset, 0);
    m_card = new QWidget(this);
    m_card->setAttribute(Qt::WA_TranslucentBackground);
    outer->addWidget(m_card);
    m_column = new QVBoxLayout(m_card);
    m_column->setContentsMargins(14, 12, 10, 12);
    m_column->setSpacing(10);
    m_row = new QHBoxLayout;
    m_row->setSpacing(12);
    m_icon = new QLabel(m_card);
    m_icon->setFixedSize(40, 40);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setFont(glyph::iconFont(22));
    m_text = new QLabel(m_card);
    m_text->setObjectName(QStringLiteral("plan_notice_text"));
    m_text->setWordWrap(true);
    QFont bold = m_text->font();
    bold.setPixelSize(14);
    bold.setBold(true);
    m_text->setFont(bold);
    m_add = new QPushButton(m_card);
    m_add->setObjectName(QStringLiteral("plan_notice_add"));
    m_add->setMinimumHeight(42);
    connect(m_add, &QPushButton::clicked, this, [this] { addSparks(); });
    m_close = new QPushButton(QString(QChar(wallet::glyphs::close.code)), m_card);
    m_close->setObjectName(QStringLiteral("plan_notice_dismiss"));
    m_close->setFont(glyph::iconFont(18));
    m_close->setFlat(true);
    m_close->setFixedSize(32, 32);
    connect(m_close, &QPushButton::clicked, this, &ServerPlanNotice::dismiss);
    m_row->addWidget(m_icon, 0, Qt::AlignTop);
    m_row->addWidget(m_text, 1);
    m_column->addLayout(m_row);
    // Starts hidden, since nothing is known of the wallet yet; present() shows the widget once a
    // refresh has found a notice.
    QWidget::hide();
    refresh();
}

ServerPlanNotice::~ServerPlanNotice()
{
    // The pending callback works on this widget's members, so it is cancelled before they go.
    cancelTimer();
}

QSize ServerPlanNotice::sizeHint() const
{
    // Without a notice the banner asks for no room at all.
    return m_notice ? QWidget::sizeHint() : QSize(0, 0);
}

void ServerPlanNotice::setServer(const Server &server)
{
    // Servers are compared by id alone, so a newer copy of the same server neither replaces the
    // stored one nor starts a refresh.
    if (server.id() == m_server.id())
        return;
    // The old server's timer and notice go first, so nothing of it stays on screen while the new
    // wallet is fetched.
    cancelTimer();
    m_server = server;
    setObjectName(QStringLiteral("plan_notice_") + m_server.id());
    present(std::nullopt);
    refresh();
}

void ServerPlanNotice::cancelTimer()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

QCoro::Task<> ServerPlanNotice::refresh(bool fresh)
{
    // Copied before the wait, because setServer() may change m_server meanwhile and the answer
    // belongs to this id.
    const QString id = m_server.id();
    AppContext &app = m_session.app();
    // Leaves before taking a run number, so settled() does not turn false for a refresh that will
    // decide nothing.
    if (id.isEmpty() || app.mode().offgrid())
        co_return;
    const async::OwnerGuard guard(this);
    // Two calls in a row take 1 and 2; if the first is answered last, it finds m_refreshes at 2
    // and returns without a change.
    const int run = ++m_refreshes;
    const std::optional<ServerWallet> w = co_await m_session.planWallets().wallet(id, fresh);
    // Only the newest refresh for the server still shown changes what shows.
    if (!guard || run != m_refreshes || m_server.id() != id)
        co_return;
    // No wallet counts as no notice, so a banner that was showing is taken down.
    std::optional<wallet::PlanNotice> notice = w ? wallet::planNoticeFor(*w, app.clock().now()) : std::nullopt;
    if (notice && dismissed().contains(wallet::dismissalEntry(id, *notice)))
        notice.reset();
    // A run that ends with nothing to show is settled too.
    m_settledRun = run;
    present(notice);
    // Stops the timer of an earlier refresh, so the wait starts over with this one.
    cancelTimer();
    if (notice && notice->state == u"moved") {
        const QString key = notice->key;
        // When the time is up, the server and the key are compared again, as another notice may
        // have taken the place. The notice is then remembered but stays on screen; a later refresh
        // filters it out.
        m_timer = app.timers().start(this, kSeenAfter, [this, id, key] {
            m_timer.reset();
            if (m_server.id() == id && m_notice && m_notice->key == key)
                remember(id, *m_notice);
        });
    }
}

QStringList ServerPlanNotice::dismissed() const
{
    return wallet::dismissalsFrom(m_session.app().preferences().value(QString::fromLatin1(wallet::kDismissedKey)));
}

void ServerPlanNotice::remember(const QString &serverId, const wallet::PlanNotice &notice)
{
    const QStringList before = dismissed();
    const QStringList after = wallet::withDismissal(before, wallet::dismissalEntry(serverId, notice));
    // An unchanged list means the entry added nothing, and the write is spared.
    if (after == before)
        return;
    Json list = Json::array();
    for (const QString &entry : after)
        list.push_back(entry.toStdString());
    // A store that cannot write loses the memory silently; the notice shows again next time.
    (void)m_session.app().preferences().setValue(QString::fromLatin1(wallet::kDismissedKey), list);
}

// Reads the state from m_notice, so callers must track before they clear the notice; without one
// the state is sent as an empty string.
void ServerPlanNotice::track(const QString &action)
{
    async::detach(
        m_session.app().analytics().capture(QStringLiteral("sparks_banner_action"),
                                            Json{{"state", m_notice ? m_notice->state.toStdString() : std::string()},
                                                 {"action", action.toStdString()},
                                                 {"server_id", m_server.id().toStdString()}}),
        "plan notice analytics");
}

void ServerPlanNotice::dismiss()
{
    if (!m_notice)
        return;
    track(QStringLiteral("dismiss"));
    cancelTimer();
    // Copied because present() empties m_notice, while remember() still needs the notice
    // afterwards.
    const wallet::PlanNotice notice = *m_notice;
    present(std::nullopt);
    remember(m_server.id(), notice);
}

QCoro::Task<> ServerPlanNotice::addSparks()
{
    track(QStringLiteral("add"));
    const async::OwnerGuard guard(this);
    if (m_openWallet)
        co_await m_openWallet(this, m_server);
    else
        co_await wallet::showServerSparksDialog(m_session, this, m_server);
    // The banner may have been destroyed while the dialog was open.
    if (!guard)
        co_return;
    // The dialog may have changed the wallet, so the refresh asks for a fresh one.
    co_await refresh(true);
}

void ServerPlanNotice::present(std::optional<wallet::PlanNotice> notice)
{
    m_notice = std::move(notice);
    if (!m_notice) {
        QWidget::hide();
        updateGeometry();
        return;
    }
    const bool grace = m_notice->state == u"grace";
    m_card->setObjectName(QStringLiteral("plan_notice_") + m_notice->state);
    m_text->setText(m_notice->text);
    const QColor ink = grace ? QColor(Qt::white) : AppColors::onSurface();
    m_text->setStyleSheet(QStringLiteral("color: %1; background: transparent").arg(ink.name()));
    m_icon->setText(QString(QChar((grace ? wallet::glyphs::bolt : wallet::glyphs::cloudOutline).code)));
    // A white of alpha 46 out of 255, about 18 percent, lets the gradient show through the tile.
    // The HexArgb form below keeps that alpha, which the plain colour name would drop.
    QColor tile = grace ? QColor(255, 255, 255, 46) : AppColors::onSurface10();
    m_icon->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 12px").arg(ink.name(), tile.name(QColor::HexArgb)));
    m_close->setStyleSheet(QStringLiteral("color: %1").arg(ink.name()));
    m_close->setToolTip(i18n::tr(QStringLiteral("close")));
    m_close->setAccessibleName(i18n::tr(QStringLiteral("close")));
    m_add->setText(QString(QChar(glyphs::autoAwesome.code)) + QStringLiteral("  ") +
                   i18n::tr(QStringLiteral("plan_notice_add")));
    if (grace)
        m_add->setStyleSheet(
            QStringLiteral("QPushButton { background: white; color: %1; border-radius: 12px; padding: 0 16px;"
                           " font-weight: 700 }")
                .arg(AppColors::statusText(kWarm).name()));
    else
        m_add->setStyleSheet(QString());
    // Laid out before showing, since resizeEvent() does not arrange while there is no notice.
    arrange();
    QWidget::show();
    updateGeometry();
    update();
}

void ServerPlanNotice::arrange()
{
    // The inset counts on both sides: a width of 544 leaves 544 - 24 = 520 and gives one row, 543
    // gives two.
    const bool one = width() - 2 * kInset >= kRowWidth;
    m_oneRow = one;
    // The add button may sit in the row or in the column, so it is taken out of both; a layout
    // that does not hold it is left unchanged. Adding the buttons again then sets their order,
    // with the close button last in the row.
    m_row->removeWidget(m_add);
    m_row->removeWidget(m_close);
    m_column->removeWidget(m_add);
    m_row->setAlignment(m_icon, one ? Qt::AlignVCenter : Qt::AlignTop);
    if (one) {
        m_row->addWidget(m_add, 0, Qt::AlignVCenter);
        m_row->addWidget(m_close, 0, Qt::AlignVCenter);
    } else {
        m_row->addWidget(m_close, 0, Qt::AlignTop);
        m_column->addWidget(m_add);
    }
}

void ServerPlanNotice::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool one = width() - 2 * kInset >= kRowWidth;
    // Moves the buttons just when the width crosses the limit, not on each step of a resize.
    if (one != m_oneRow && m_notice)
        arrange();
}

void ServerPlanNotice::paintEvent(QPaintEvent *)
{
    if (!m_notice)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The background is painted here, behind the translucent card. Half a pixel inwards puts the
    // one pixel border on whole pixels.
    const QRectF box = QRectF(m_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    if (m_notice->state == u"grace") {
        QLinearGradient g(box.topLeft(), box.topRight());
        g.setColorAt(0, AppColors::primaryDark());
        g.setColorAt(0.5, AppColors::primary());
        g.setColorAt(1, kWarm);
        p.fillPath(path, g);
    } else {
        p.fillPath(path, AppColors::cardBackground());
        p.setPen(QPen(AppColors::divider(), 1));
        p.drawPath(path);
    }
}
