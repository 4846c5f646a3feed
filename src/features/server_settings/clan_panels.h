#pragma once
// The owner's clan panels of a server's general tab (never in self-hosted mode): the clan tag
// field, the clan banner panel and the fortress style panel. Each talks to the central service
// itself (`ServerService::setClanTag`, `clans::ClanService`) for the server it was given, checks
// it is still shown after every answer, and reports failures through the dialog's toasts.
#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/services/community/clan_service.h"

class CustomLoader;
class DialogToastHost;
class FlowLayout;
class KitText;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SessionContext;

namespace server_settings {

// The clan service of `session`, made where it is needed.
clans::ClanService clanServiceOf(SessionContext &session);

// Paints a catalogue banner into `box` at its still frame (an unknown id as a plain divider box).
void paintClanBanner(QPainter &painter, const QRectF &box, const QString &bannerId);
// The banner's display name: its translation, else the id.
QString clanBannerName(const QString &bannerId);

// The clan panels' frame: radius 18, the card background, a 1 px divider border.
void paintPanelFrame(QWidget *panel);

// One choice of a clan panel: a 100 px box with a picture (88 x 66 for a style, 88 x 48 for a
// banner), its label and an optional caption; selected draws a 2 px primary border, locked
// dims the picture under a lock. A chip without an action is inert.
class ClanChip : public QAbstractButton
{
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter &, const QRectF &)>;
    ClanChip(const QString &key, int pictureHeight, Painter picture, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setCaption(const QString &caption, bool sparks = false);
    void setSelected(bool on);
    void setLocked(bool on);
    // Whether a tap runs the action; otherwise the chip ignores the pointer.
    void setTappable(bool on);
    bool selected() const { return m_selected; }
    bool locked() const { return m_locked; }
    bool tappable() const { return m_tappable; }
    const QString &label() const { return m_label; }
    const QString &caption() const { return m_caption; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_pictureHeight;
    Painter m_picture;
    QString m_label;
    QString m_caption;
    bool m_sparks = false;
    bool m_selected = false;
    bool m_locked = false;
    bool m_tappable = false;
};

// The tag: three capitals or digits, saved as soon as the text is a whole tag or empty. Saves run
// one at a time; a tag typed meanwhile is sent next (only the newest), and the spinner shows
// until the last has answered.
class ClanTagField : public QWidget
{
    Q_OBJECT
public:
    ClanTagField(SessionContext &session, QString serverId, std::optional<QString> initialTag,
                 std::function<void(const QString &)> onSaved, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    KitText *errorText() const { return m_error; }
    QWidget *preview() const { return m_preview; }
    bool saving() const { return m_saving; }
    CustomLoader *spinner() const { return m_spinner; }
    const QString &savedTag() const { return m_saved; }

private:
    void changed(const QString &text);
    QCoro::Task<> save(QString tag);

    QPointer<SessionContext> m_session;
    QString m_serverId;
    std::function<void(const QString &)> m_onSaved;
    QString m_saved;
    bool m_saving = false;
    std::optional<QString> m_next; // typed while a save ran
    QLineEdit *m_field = nullptr;
    KitText *m_error = nullptr;
    QWidget *m_preview = nullptr;
    QWidget *m_previewTag = nullptr;
    CustomLoader *m_spinner = nullptr;
};

// The fortress style: the plain look or one of the styles the clan has won.
class ClanFortressPanel : public QFrame
{
    Q_OBJECT
public:
    ClanFortressPanel(SessionContext &session, DialogToastHost &toasts, QString serverId, QWidget *parent = nullptr);

    const std::optional<clans::FortressState> &state() const { return m_state; }
    bool busy() const { return m_busy; }
    QList<ClanChip *> chips() const { return m_chips; }
    QPushButton *retryButton() const { return m_retry; }
    KitText *noneNote() const { return m_none; }
    QCoro::Task<> load();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    QCoro::Task<> pick(std::optional<QString> style);

    QPointer<SessionContext> m_session;
    QPointer<DialogToastHost> m_toasts;
    QString m_serverId;
    std::optional<clans::FortressState> m_state;
    bool m_loadFailed = false;
    bool m_busy = false;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
    QList<ClanChip *> m_chips;
    QPushButton *m_retry = nullptr;
    KitText *m_none = nullptr;
};

// The clan banner: the wallet's balance, the banner flying, a free banner to claim, the banners
// owned (one flies) and those on sale, bought from the server's wallet after asking.
class ClanBannerPanel : public QFrame
{
    Q_OBJECT
public:
    ClanBannerPanel(SessionContext &session, DialogToastHost &toasts, QString serverId, std::function<void()> onFund,
                    QWidget *parent = nullptr);

    const std::optional<clans::BannerState> &state() const { return m_state; }
    bool busy() const { return m_busy; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *fundButton() const { return m_fund; }
    QPushButton *claimButton() const { return m_claim; }
    KitText *balanceText() const { return m_balance; }
    KitText *tagNote() const { return m_tagNote; }
    QWidget *activePreview() const { return m_preview; }
    // Chips by their keys: "clan_free_<id>", "clan_owned_<id>", "clan_shop_<id>".
    ClanChip *chip(const QString &key) const;
    QList<ClanChip *> chips() const { return m_chips; }
    const std::optional<QString> &pickedFree() const { return m_picked; }
    QCoro::Task<> load();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    QWidget *buildContent();
    QCoro::Task<> run(QCoro::Task<clans::BannerResult> change);
    QWidget *section(const QString &key);
    QCoro::Task<bool> apply(QCoro::Task<clans::BannerResult> change);
    QCoro::Task<> buy(clans::BannerOffer offer);
    void toast(const QString &text);

    QPointer<SessionContext> m_session;
    QPointer<DialogToastHost> m_toasts;
    QString m_serverId;
    std::function<void()> m_onFund;
    std::optional<clans::BannerState> m_state;
    std::optional<QString> m_picked;
    bool m_loadFailed = false;
    bool m_busy = false;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
    QList<ClanChip *> m_chips;
    QPushButton *m_retry = nullptr;
    QPushButton *m_fund = nullptr;
    QPushButton *m_claim = nullptr;
    KitText *m_balance = nullptr;
    KitText *m_tagNote = nullptr;
    QWidget *m_preview = nullptr;
};

} // namespace server_settings
