#pragma once
// What the message area of a channel without messages shows (see core/chat/empty_channel.h for
// which variant): the invitation for a server the user is alone on (invite, the Discord import,
// discovery), or the greeting with its chips (wave, dice, GIF) or the import. It loads the
// server's record, its member count and whether the import bridge answers when it is made; until
// the count is in it shows only its glow.
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/api/community_target.h"
#include "core/chat/empty_channel.h"
#include "core/models/server.h"

class QVBoxLayout;
class QAbstractButton;
class QScrollArea;
class SessionContext;

class EmptyChannelView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSubtitleWidth = 380; // px at most
    static constexpr int kChipGap = 8;         // px between chips, both ways

    // What the chips do in the chat view around this one.
    struct Actions
    {
        // Replaces the composer's whole text, the caret at its end.
        std::function<void(const QString &)> setInputText;
        // The GIF picker, whose pick is staged for the next send.
        std::function<void()> openGifPicker;
    };

    // `channelLabel` is the channel as its text calls it ("#general").
    EmptyChannelView(SessionContext &session, CommunityTarget target, QString channelId, QString channelLabel,
                     Actions actions, QWidget *parent = nullptr);
    ~EmptyChannelView() override;

    // The user's bits in the channel and whether files may be staged, as the chat view knows them.
    void setAccess(qint64 permissions, bool canAttachFiles);
    // Where "just looking" leads; without one the lonely variant offers no discovery.
    void setOnOpenDiscovery(std::function<void()> open);

    const empty_channel::Shape &shape() const { return m_shape; }
    const std::optional<Server> &server() const { return m_server; }
    std::optional<int> memberCount() const { return m_memberCount; }
    bool bridgeAvailable() const { return m_bridgeAvailable; }
    // While the server's record and member list are being read.
    bool loading() const { return m_loading; }
    // The shown button or chip of that translation key; none when it is not shown.
    QAbstractButton *button(const QString &key) const;

    // Reads the server, its members and the bridge again; a failed read changes nothing.
    QCoro::Task<> load();
    // The invite dialog of the server, greeting new members in this channel.
    QCoro::Task<> openInvite();
    // Links the server to the bridge if needed and opens the import over `context` (this view
    // when none); nothing before the server's record came.
    QCoro::Task<> startDiscordBridge(QPointer<QWidget> context = {});

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> askBridge();
    void rebuild();
    void addLonely(QWidget *content);
    void addRegular(QWidget *content);
    // The import bridge's button; `secondary` (the subtle look) beside the invitation.
    void addBridgeButton(QVBoxLayout *column, bool secondary);

    QPointer<SessionContext> m_session;
    CommunityTarget m_target;
    QString m_channelId;
    QString m_channelLabel;
    Actions m_actions;
    std::function<void()> m_onOpenDiscovery;
    std::optional<Server> m_server;
    std::optional<int> m_memberCount;
    bool m_bridgeAvailable = false;
    qint64 m_permissions = 0;
    bool m_canAttach = false;
    quint64 m_loadGeneration = 0;
    bool m_loading = false;
    empty_channel::Shape m_shape;
    bool m_built = false;
    QScrollArea *m_scroll;
    QPixmap m_glow; // drawn for m_glowKey
    QString m_glowKey;
};
