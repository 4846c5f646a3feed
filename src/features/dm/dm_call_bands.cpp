#include "features/dm/dm_call_bands.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/dm/dm_call_service.h"
#include "core/dm/dm_call_text.h"
#include "core/dm/dm_service.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "features/dm/dm_call_views.h"
#include "kit/controls/buttons/glyph_button.h"

namespace dm_view {

namespace {

constexpr double kBannerAlpha = 0.12;

QString trKey(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

// A band of a filled colour with a painted fill (the call banner and the in-call strip).
class FilledRow : public QWidget
{
public:
    explicit FilledRow(std::function<QColor()> fill, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(std::move(fill))
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_fill());
    }

private:
    std::function<QColor()> m_fill;
};

} // namespace

DmCallBands::DmCallBands(QPointer<SessionContext> session, Conversation conversation, GlyphButton &voice,
                         GlyphButton &video, std::function<QString()> title,
                         std::function<void(const QString &)> notice, QWidget &view)
    : QObject(&view), m_session(std::move(session)), m_conversation(std::move(conversation)), m_voice(voice),
      m_video(video), m_title(std::move(title)), m_notice(std::move(notice)), m_view(view)
{
    m_banner = new FilledRow([] { return colors::withAlpha(AppColors::primary(), kBannerAlpha); }, &m_view);
    m_banner->setObjectName(QStringLiteral("dm_call_join_banner"));
    {
        auto *row = new QHBoxLayout(m_banner);
        row->setContentsMargins(16, 10, 16, 10);
        m_bannerText = new QLabel(m_banner);
        QFont f = m_bannerText->font();
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        m_bannerText->setFont(f);
        auto *join = new GlyphButton(trKey("dm_call_join"), kCallGlyph, 16, ButtonVariant::filled, m_banner);
        join->setObjectName(QStringLiteral("dm_call_join"));
        connect(join, &QPushButton::clicked, this, [this] { start(false); });
        row->addWidget(m_bannerText, 1);
        row->addWidget(join);
    }
    m_strip = new FilledRow([] { return colors::withAlpha(AppColors::primary(), kBannerAlpha); }, &m_view);
    m_strip->setObjectName(QStringLiteral("dm_call_strip"));
    {
        auto *row = new QHBoxLayout(m_strip);
        row->setContentsMargins(16, 8, 16, 8);
        row->addWidget(new QLabel(trKey("dm_call_ongoing"), m_strip), 1);
    }
}

void DmCallBands::sync()
{
    if (!m_session)
        return;
    dm::DmCallService &calls = m_session->dmCalls();
    const bool canCall = calls.enabled() && !m_conversation.isSelf();
    const std::optional<dm::DmCall> ongoing = calls.callIn(m_conversation.id());
    const bool inCall = m_panel != nullptr;
    m_voice.setVisible(canCall && !inCall);
    m_voice.setToolTip(ongoing ? trKey("dm_call_join") : trKey("dm_call_start"));
    m_video.setVisible(canCall && !inCall && !ongoing);
    if (inCall) {
        const std::optional<int> h = dm::callPanelHeight(m_view.window()->height(), m_view.height());
        m_panel->setVisible(h.has_value());
        if (h)
            m_panel->setFixedHeight(*h);
        m_strip->setVisible(!h);
        QStringList ringing;
        if (ongoing) {
            const std::optional<QString> me = m_session->dms().ownUserId();
            const QStringList inRoom = ongoing->inRoomIds();
            const bool someoneElse =
                std::any_of(inRoom.begin(), inRoom.end(), [&](const QString &id) { return !me || id != *me; });
            if (!someoneElse && !ongoing->ringingIds().isEmpty())
                ringing.append(m_title());
        }
        m_panel->setRinging(ringing);
        m_banner->hide();
        return;
    }
    m_strip->hide();
    m_banner->setVisible(canCall && ongoing.has_value());
    if (ongoing) {
        const int count = int(ongoing->inRoomIds().size());
        m_bannerText->setText(count == 0 ? trKey("dm_call_ongoing")
                                         : trKey("dm_call_ongoing") + QStringLiteral(" · ") + QString::number(count));
    }
}

void DmCallBands::start(bool video)
{
    async::detach(this, join(video), "starting a DM call");
}

QCoro::Task<> DmCallBands::join(bool video)
{
    Q_UNUSED(video); // the camera comes with the voice room
    async::OwnerGuard guard(this);
    QPointer<SessionContext> session = m_session;
    std::optional<dm::DmCallJoin> joined;
    try {
        auto join = session->dmCalls().join(m_conversation.id());
        joined = co_await std::move(join);
    } catch (const std::exception &) {
        joined.reset();
    }
    if (!guard)
        co_return;
    if (!joined) {
        m_notice(trKey("dm_call_failed"));
        co_return;
    }
    if (!m_panel) {
        m_panel = new DmCallPanel(placeholderVoiceView(), &m_view);
        static_cast<QVBoxLayout *>(m_view.layout())->insertWidget(m_view.layout()->indexOf(m_strip), m_panel);
        connect(m_panel, &DmCallPanel::leaveRequested, this, &DmCallBands::leave);
    }
    sync();
}

void DmCallBands::leave()
{
    if (!m_panel || !m_session)
        return;
    async::detach(&m_session->dmCalls(), m_session->dmCalls().leave(m_conversation.id()), "leaving a DM call");
    m_panel->deleteLater();
    m_panel = nullptr;
    sync();
}

} // namespace dm_view
