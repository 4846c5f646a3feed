#pragma once
// The account tab's clan tag section: which of the user's communities' tags to wear next to their
// name (or none), and whether to fly that clan's banner. A choice shows as made at once and comes
// back to the previous one when the request fails, with the reason under the choices; while a
// request runs every choice and the switch do nothing.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/models/server.h"

class CustomLoader;
class KitText;
class SessionContext;
class SettingsToggleRow;
class FlowLayout;

namespace cosmetics {

class ClanTagPicker : public QWidget
{
    Q_OBJECT

public:
    ClanTagPicker(SessionContext &session, std::optional<QString> wornServerId, bool bannerHidden,
                  QWidget *parent = nullptr);

    // The profile's values; ignored while a request runs.
    void setInputs(const std::optional<QString> &wornServerId, bool bannerHidden);

    // The servers of the user's list with a whole clan tag, in list order; none before the list
    // has loaded.
    const std::optional<QList<Server>> &candidates() const { return m_candidates; }
    // The server shown as worn (none when it is not a candidate).
    std::optional<QString> shownWorn() const;
    bool bannerShown() const { return m_bannerShown; }
    bool busy() const { return m_busy; }
    bool failed() const { return m_failed; }
    // The reason of the last failure (a translation key), none for the general one.
    const std::optional<QString> &errorKey() const { return m_errorKey; }
    // The choice of `key` ("clan_option_none", "clan_option_<server id>"); null when not shown.
    QWidget *option(const QString &key) const;
    SettingsToggleRow *bannerRow() const { return m_bannerRow; }
    KitText *failureText() const { return m_failure; }

    QCoro::Task<> load();
    QCoro::Task<> choose(std::optional<Server> server);
    QCoro::Task<> setBannerShown(bool shown);

private:
    void rebuild();
    void showState();
    QWidget *makeOption(QWidget *child, const QString &key, std::optional<Server> server, bool chosen);

    QPointer<SessionContext> m_session;
    std::optional<QString> m_worn;
    bool m_bannerShown = true;
    bool m_busy = false;
    bool m_failed = false;
    std::optional<QString> m_errorKey;
    std::optional<QList<Server>> m_candidates;
    quint64 m_loadGeneration = 0;
    CustomLoader *m_loading = nullptr;
    KitText *m_empty = nullptr;
    QWidget *m_options = nullptr;
    FlowLayout *m_flow = nullptr;
    QWidget *m_bannerGroup = nullptr;
    SettingsToggleRow *m_bannerRow = nullptr;
    KitText *m_failure = nullptr;
};

} // namespace cosmetics
