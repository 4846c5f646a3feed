/*
 * Builds the word-wrapped lines and the empty area of the pet screens, and turns channel ids into
 * shown names. PetScreenNames starts loading in its constructor, so its getters answer empty
 * strings until the replies come. It asks for the channels first and the server second, and emits
 * changed() after both have ended, failed or not.
 */
#include "features/pets/pet_screen_parts.h"

#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_service.h"
#include "core/services/community/server_service.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/tips/loaders.h"

namespace pets_ui {

KitText *petLine(const QString &text, int px, int weight, std::function<QColor()> color, QWidget *parent)
{
    auto *line = new KitText(text, TextStyleSpec{qreal(px), weight}, std::move(color), KitText::Mode::wrap, parent);
    return line;
}

QString petIsolated(const QString &name)
{
    return QChar(0x2068) + name + QChar(0x2069);
}

QWidget *petEmptyArea(const PetLoad &load, const std::optional<QString> &none, QWidget *parent)
{
    auto *area = new QWidget(parent);
    area->setObjectName(QStringLiteral("pet-empty"));
    area->setFixedHeight(200);
    auto *column = new QVBoxLayout(area);
    column->setAlignment(Qt::AlignCenter);
    // A reload or a failure with an earlier view in hand shows neither the spinner nor the error
    // text; both need hasView() to be false.
    if (load.status == PetLoad::Status::loading && !load.hasView()) {
        column->addWidget(new CustomLoader(28), 0, Qt::AlignCenter);
        return area;
    }
    // `none` is tested first and so replaces the error text too.
    const QString text = none ? *none
                         : load.status == PetLoad::Status::error && !load.hasView()
                             ? i18n::tr(QStringLiteral("pet_card_error"))
                             : i18n::tr(QStringLiteral("pet_card_none"));
    KitText *label = petLine(text, 15, 700, AppColors::textSecondary, area);
    label->setObjectName(QStringLiteral("pet-empty-text"));
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    return area;
}

PetScreenNames::PetScreenNames(SessionContext &session, QString serverId, QObject *parent) : QObject(parent)
{
    async::detach(this, load(&session, std::move(serverId)), "pet names");
}

QString PetScreenNames::placeName(const QString &channelId) const
{
    const QString name = m_names.value(channelId);
    if (name.isEmpty())
        return {};
    // A text channel named general gives "#general"; a voice channel named Lounge gives "Lounge".
    return m_voice.contains(channelId) ? name : QStringLiteral("#") + name;
}

QCoro::Task<> PetScreenNames::load(QPointer<SessionContext> session, QString serverId)
{
    // This object may be destroyed during either request, so guard is tested after each co_await
    // before a member is touched.
    async::OwnerGuard guard(this);
    if (!session)
        co_return;
    auto listing = caught(session->pets().service().channels(serverId));
    const Caught<QList<Channel>> channels = co_await std::move(listing);
    if (!guard || !session)
        co_return;
    if (!channels.failed())
        for (const Channel &c : *channels.value) {
            m_names.insert(c.id(), c.name());
            if (c.isVoice())
                m_voice.insert(c.id());
        }
    auto fetching = caught(session->servers().getServer(serverId));
    const Caught<std::optional<Server>> server = co_await std::move(fetching);
    if (!guard)
        co_return;
    // A request can succeed without finding a server, hence the second test; m_serverName then
    // stays empty.
    if (!server.failed() && *server.value)
        m_serverName = (*server.value)->name();
    Q_EMIT changed();
}

PetMarks &petMarks(AppContext &app)
{
    return app.attachment<PetMarks>();
}

} // namespace pets_ui
