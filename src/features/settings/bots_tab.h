#pragma once
// The personal bots screen of the settings' bots tab: the user's bots in a painted list (picture,
// name, the public badge, description, server count, an action menu), the empty and not-offered
// states, and every owner action: create, edit, rotate the secret, choose the clan, transfer and
// delete, each through its dialog (bot_dialogs.h) and BotService. Outcomes show as a 4 s toast
// while the screen is shown. A failed reload keeps the list and says so; a first load that failed
// offers a retry. A secret that came back is always shown, over the session's root when the screen
// has closed meanwhile.
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/base/json.h"
#include "core/services/community/bot_service.h"
#include "core/settings/bot_rules.h"
#include "kit/controls/dialogs/file_pick.h"
#include "kit/controls/dropzone/dropped_file.h"
#include "kit/controls/painted_list/painted_list_view.h"

class KitText;
class QMenu;
class QPushButton;
class QStackedWidget;
class SessionContext;
class BotRowsModel;

class BotsSettingsScreen : public QWidget, private painted_list::RowHost
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 76; // px: the card and the 10 px below it
    static constexpr std::chrono::milliseconds kMessageShown{4000};
    // What a picture chooser answers: the file's path, or none when cancelled.
    using PickFile = dialogs::FilePick;

    explicit BotsSettingsScreen(SessionContext &session, QWidget *parent = nullptr);
    ~BotsSettingsScreen() override;

    bool loading() const { return m_loading; }
    bool canCreate() const { return m_canCreate; }
    const QList<user_settings::BotRow> &rows() const { return m_rows; }
    painted_list::RowView *listView() const { return m_view; }
    QPushButton *createButton() const { return m_create; }
    KitText *intro() const { return m_intro; }
    QWidget *emptyState() const { return m_empty; }
    QWidget *notOffered() const { return m_notOffered; }
    KitText *notOfferedText() const { return m_notOfferedBody; }
    QWidget *loadFailed() const { return m_failed; }
    QString lastMessage() const { return m_lastMessage; }
    void setPicker(PickFile pick) { m_pick = std::move(pick); }
    // The action menu of a bot (built anew each time; the caller owns it).
    QMenu *menuFor(const QString &botId);

    QCoro::Task<> load();
    // Shows a "/bots/mine" answer: a failed one keeps the list (and, after a good one, says so).
    void take(const MyBots &mine);
    QCoro::Task<> create();
    QCoro::Task<> edit(QString botId);
    QCoro::Task<> rotate(QString botId);
    QCoro::Task<> remove(QString botId);
    QCoro::Task<> transfer(QString botId);
    QCoro::Task<> pickClan(QString botId);

    // The picture actions the bot form is given: the uploaded picture's URL, none when cancelled;
    // a failed upload throws.
    QCoro::Task<std::optional<QString>> pickBotPicture();
    QCoro::Task<std::optional<QString>> uploadBotPicture(QByteArray bytes, QString fileName);

    // A bot's picture when it has loaded (the rows paint it); asks for it otherwise.
    QImage pictureOf(const QString &url);

Q_SIGNALS:
    void messageShown(const QString &text);

protected:
    void changeEvent(QEvent *event) override;

private:
    friend class BotRowDelegate;
    QString accessibleIdOfRow(int row) const override;
    QList<painted_list::HitZone> zonesOf(int row, const QRect &rowBox) const override;
    void rowClicked(int row, int zone, const QPoint &globalPos) override;
    void rowMenuRequested(int row, const QPoint &globalPos) override;

    void rebuild();
    void retranslate();
    void say(const QString &text);
    std::optional<user_settings::BotRow> rowOf(const QString &botId) const;
    QWidget *root();
    QCoro::Task<bool> confirm(QString message, QString actionLabel, bool destructive);
    QCoro::Task<std::optional<user_settings::BotFormResult>> openForm(user_settings::BotFormResult initial);
    static QCoro::Task<> showCredentials(QPointer<QWidget> host, std::optional<QString> key, QString secret);

    QPointer<SessionContext> m_session;
    QPointer<QWidget> m_root;
    PickFile m_pick;
    QList<Json> m_bots;
    QList<user_settings::BotRow> m_rows;
    bool m_loading = true;
    bool m_everLoaded = false;
    bool m_canCreate = true;
    QString m_reason;
    QString m_lastMessage;
    QHash<QString, QImage> m_pictures; // url -> picture (null while loading or failed)

    QStackedWidget *m_stack;
    QWidget *m_content;
    KitText *m_intro;
    BotRowsModel *m_model;
    painted_list::RowView *m_view;
    QWidget *m_empty;
    KitText *m_emptyTitle;
    KitText *m_emptyBody;
    QWidget *m_notOffered;
    KitText *m_notOfferedTitle;
    KitText *m_notOfferedBody;
    QPushButton *m_create;
    QWidget *m_failed;
    KitText *m_failedText;
    QPushButton *m_retry;
};
