/*
 * Offers the servers whose clan tag can be worn and a switch for the banner, and sends each choice
 * to the session's services. The constructor builds the fixed widgets and starts load(), which
 * fills m_candidates; rebuild() then recreates the choices from the members, and showState()
 * decides what is visible and enabled. choose() and setBannerShown() show the new value at once,
 * wait for the answer and put the old value back on failure. They share m_busy, so only one of
 * these requests runs at a time.
 */
#include "features/cosmetics/clan_tag_picker.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/community/clan_service.h"
#include "core/services/community/server_service.h"
#include "core/services/profile_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "features/server_settings/flow_layout.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/tips/loaders.h"
#include "kit/cosmetics/clan_tag_chip.h"
#include "kit/theme/app_theme.h"

namespace cosmetics {

namespace {
constexpr int kRing = 16;        // px, the loading ring
constexpr int kOptionGap = 8;    // px between choices
constexpr int kNameWidth = 160;  // px at most for a server's name
constexpr double kChipFont = 11; // the tag chip in a choice
constexpr double kOptionRadius = 12;
constexpr double kChosenWash = 0.18;
constexpr Glyph kCheck{0xe5ca};
constexpr int kCheckSize = 15; // px

class CheckMark : public QWidget
{
public:
    CheckMark() { setFixedSize(kCheckSize, kCheckSize); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        glyph::paint(&p, QRectF(rect()), kCheck, kCheckSize, AppColors::primaryLight());
    }
};

// One choice: a rounded button, washed in the accent with a check mark when chosen.
class ClanOption : public QAbstractButton
{
public:
    // The chosen state is fixed for the button's life; a change of choice is shown by rebuild()
    // making new buttons.
    ClanOption(QWidget *child, bool chosen) : m_chosen(chosen)
    {
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(6);
        if (chosen)
            row->addWidget(new CheckMark);
        row->addWidget(child);
    }
    bool chosen() const { return m_chosen; }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset keeps the 1 px outline, which is drawn centred on the path, inside
        // the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(m_chosen ? QPen(AppColors::primaryLight(), 1) : Qt::NoPen);
        p.setBrush(m_chosen ? colors::scaleAlpha(AppColors::primary(), kChosenWash) : AppColors::inputFill());
        p.drawRoundedRect(box, kOptionRadius, kOptionRadius);
    }

private:
    bool m_chosen;
};

// Every candidate has passed this test, and rebuild() relies on it when it reads the tag without
// checking.
bool offersTag(const Server &server)
{
    return server.clanTag() && ClanTag::isValidTag(*server.clanTag());
}
} // namespace

ClanTagPicker::ClanTagPicker(SessionContext &session, std::optional<QString> wornServerId, bool bannerHidden,
                             QWidget *parent)
    : QWidget(parent), m_session(&session), m_worn(std::move(wornServerId)), m_bannerShown(!bannerHidden)
{
    setObjectName(QStringLiteral("clan_tag_picker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SettingsSectionTitle(i18n::tr(QStringLiteral("clan_tag"))));
    auto *intro = new SettingsHint(i18n::tr(QStringLiteral("clan_tag_wear_desc")));
    column->addWidget(intro);
    column->addSpacing(10);

    m_loading = new CustomLoader(kRing);
    m_loading->setObjectName(QStringLiteral("clan_picker_loading"));
    column->addWidget(m_loading, 0, Qt::AlignLeading);
    m_empty = new KitText(i18n::tr(QStringLiteral("clan_tag_none_available")), TextStyleSpec{12.5, 500, 0, 1.4},
                          [] { return AppColors::textSecondary(); });
    m_empty->setObjectName(QStringLiteral("clan_picker_empty"));
    column->addWidget(m_empty);
    m_options = new QWidget;
    m_flow = new FlowLayout(m_options, kOptionGap);
    m_flow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_options);

    m_bannerRow =
        new SettingsToggleRow(i18n::tr(QStringLiteral("clan_banner_fly")),
                              i18n::tr(QStringLiteral("clan_banner_fly_desc")), m_bannerShown, [this](bool shown) {
                                  // While a request runs the switch is ignored here, and
                                  // setBannerShown() checks again before it changes anything.
                                  if (!m_busy)
                                      async::detach(this, setBannerShown(shown), "clan banner switch");
                              });
    m_bannerRow->setObjectName(QStringLiteral("clan_banner_shown"));
    m_bannerGroup = new SettingsGroup({m_bannerRow}, QMargins(16, 12, 16, 12));
    column->addSpacing(12);
    column->addWidget(m_bannerGroup);

    m_failure = new KitText(QString(), TextStyleSpec{12, 500},
                            [] { return AppColors::isLight() ? QColor(0xB4, 0x23, 0x18) : QColor(0xF4, 0x43, 0x36); });
    m_failure->setObjectName(QStringLiteral("clan_picker_failed"));
    m_failure->setContentsMargins(0, 6, 0, 0);
    column->addWidget(m_failure);
    // The first rebuild() runs without candidates and so shows the loading ring. load() is started
    // last because it ends in another rebuild(), which needs all the widgets above.
    rebuild();
    async::detach(this, load(), "clan picker servers");
}

QCoro::Task<> ClanTagPicker::load()
{
    if (!m_session)
        co_return;
    // The picker may be destroyed while the list is loading, so the guard is tested after the wait
    // before any member is touched.
    async::OwnerGuard guard(this);
    // Each call takes a new number, and an answer whose number is no longer the latest is dropped.
    // If a second load starts before the first has answered, only the second may fill the list.
    const quint64 generation = ++m_loadGeneration;
    auto loading = m_session->servers().loadServers();
    const ListLoad<Server> list = co_await std::move(loading);
    if (!guard || generation != m_loadGeneration || list.failed())
        co_return; // a failed list keeps the ring: nothing to offer yet
    QList<Server> offered;
    for (const Server &s : list.items)
        if (offersTag(s))
            offered << s;
    // From here on an empty list means that no server offers a tag, while an unset one means that
    // the list has not arrived.
    m_candidates = offered;
    rebuild();
}

// The worn server counts only when it is among the loaded candidates. Otherwise the result is
// empty, so rebuild() marks the "none" choice and the banner group stays hidden, while m_worn
// itself keeps its value.
std::optional<QString> ClanTagPicker::shownWorn() const
{
    if (!m_worn || !m_candidates)
        return std::nullopt;
    for (const Server &s : *m_candidates)
        if (s.id() == *m_worn)
            return m_worn;
    return std::nullopt;
}

void ClanTagPicker::setInputs(const std::optional<QString> &wornServerId, bool bannerHidden)
{
    // New inputs are dropped during a request, as they would overwrite the value being shown for
    // it. They are not stored for later, so the caller has to pass them again if they still
    // matter.
    if (m_busy)
        return;
    m_worn = wornServerId;
    m_bannerShown = !bannerHidden;
    rebuild();
}

// Looks a choice up by the object name rebuild() gave it: "clan_option_none" or "clan_option_" and
// the server's id. Null when there is no such choice, as before the list has loaded. The pointer
// holds only until the next rebuild().
QWidget *ClanTagPicker::option(const QString &key) const
{
    return m_options->findChild<QWidget *>(key, Qt::FindDirectChildrenOnly);
}

// An unset server stands for wearing no tag. The lambda keeps its own copy of the server, so a
// click does not depend on m_candidates staying the same.
QWidget *ClanTagPicker::makeOption(QWidget *child, const QString &key, std::optional<Server> server, bool chosen)
{
    auto *button = new ClanOption(child, chosen);
    button->setObjectName(key);
    connect(button, &QAbstractButton::clicked, this, [this, server = std::move(server)] {
        if (!m_busy)
            async::detach(this, choose(server), "clan tag choice");
    });
    return button;
}

void ClanTagPicker::rebuild()
{
    // takeAt() hands the layout item over to the caller, and deleting an item does not delete its
    // widget, so both are deleted here.
    while (QLayoutItem *item = m_flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::optional<QString> worn = shownWorn();
    if (m_candidates && !m_candidates->isEmpty()) {
        auto *none = new KitText(i18n::tr(QStringLiteral("clan_tag_none")), TextStyleSpec{14, 700},
                                 [] { return AppColors::onSurface(); });
        m_flow->addWidget(makeOption(none, QStringLiteral("clan_option_none"), std::nullopt, !worn));
        for (const Server &s : *m_candidates) {
            auto *content = new QWidget;
            auto *row = new QHBoxLayout(content);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            row->addWidget(new ClanTagChip(ClanTag{*s.clanTag(), s.id(), s.name()}, kChipFont));
            auto *name = new KitText(
                s.name(), TextStyleSpec{14, 700}, [] { return AppColors::onSurface(); }, KitText::Mode::elide);
            name->setMaximumWidth(kNameWidth);
            row->addWidget(name);
            // With nothing worn the comparison is false for every server, so exactly the "none"
            // choice is marked.
            m_flow->addWidget(makeOption(content, QStringLiteral("clan_option_") + s.id(), s, worn == s.id()));
        }
    }
    {
        // Setting the switch from the stored value must not pass for a press by the user, so the
        // row's signals are blocked until the end of this scope.
        const QSignalBlocker block(m_bannerRow);
        m_bannerRow->setValue(m_bannerShown);
    }
    showState();
}

// The ring, the empty text and the choices exclude one another: an unset list shows the ring, an
// empty one the text, any other the choices. The banner switch appears only with a worn tag from
// the list. A failure without a key of its own shows the general "action_failed" text.
void ClanTagPicker::showState()
{
    const bool any = m_candidates && !m_candidates->isEmpty();
    m_loading->setVisible(!m_candidates);
    m_empty->setVisible(m_candidates && m_candidates->isEmpty());
    m_options->setVisible(any);
    m_bannerGroup->setVisible(shownWorn().has_value());
    m_bannerRow->setEnabled(!m_busy);
    m_options->setEnabled(!m_busy);
    m_failure->setVisible(m_failed);
    m_failure->setText(m_failed ? i18n::tr(m_errorKey.value_or(QStringLiteral("action_failed"))) : QString());
}

QCoro::Task<> ClanTagPicker::choose(std::optional<Server> server)
{
    if (!m_session || m_busy)
        co_return;
    async::OwnerGuard guard(this);
    // Kept for the way back: if "A" is worn and "B" is picked, B is marked at once, and a failure
    // marks A again.
    const std::optional<QString> before = m_worn;
    m_worn = server ? std::optional<QString>(server->id()) : std::nullopt;
    // Set before the wait, together with the rebuild() that disables the choices and the switch,
    // so that no second request starts in between.
    m_busy = true;
    m_failed = false;
    m_errorKey.reset();
    rebuild();
    auto wearing =
        m_session->profiles().wearClanWithReason(server ? std::optional<QString>(server->id()) : std::nullopt,
                                                 server ? std::optional<QString>(server->apiUrl()) : std::nullopt);
    const ClanWearResult result = co_await std::move(wearing);
    if (!guard)
        co_return;
    m_busy = false;
    if (!result.me) {
        m_worn = before;
        m_failed = true;
        m_errorKey = result.errorKey;
    } else {
        // The profile in the answer decides what is worn, even if it differs from the server that
        // was picked.
        m_worn = result.me->clanServerId();
    }
    rebuild();
}

QCoro::Task<> ClanTagPicker::setBannerShown(bool shown)
{
    if (!m_session || m_busy)
        co_return;
    async::OwnerGuard guard(this);
    m_bannerShown = shown;
    m_busy = true;
    m_failed = false;
    m_errorKey.reset();
    rebuild();
    SessionContext &s = *m_session;
    // The service lives in the coroutine's frame, so it lasts through the wait below.
    clans::ClanService service({s.api(), s.app().mode(), s.app().tokens(), s.cosmetics(), s.profiles(), s});
    const bool ok = co_await service.setShown(shown);
    if (!guard)
        co_return;
    m_busy = false;
    if (!ok) {
        // The request was for a change of the switch, so its opposite is the earlier value.
        // m_errorKey was cleared above and stays unset, which leaves the general failure text.
        m_bannerShown = !shown;
        m_failed = true;
    }
    rebuild();
}

} // namespace cosmetics
