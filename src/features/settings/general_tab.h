#pragma once
// The "Desktop app" tab: start at login, sharing the game being played and, while sharing, who
// may join that game and the games to detect. Each switch and the join choice keep their value
// through the tab's save helper: a write that does not hold puts the control back and says so.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class QPushButton;
class QVBoxLayout;
class SegmentedTabs;
class SessionContext;
class SettingsToggleRow;
class KitText;
namespace user_settings {
class SettingSaves;
} // namespace user_settings

class GeneralTab : public QWidget
{
    Q_OBJECT
public:
    explicit GeneralTab(SessionContext &session, QWidget *parent = nullptr);
    ~GeneralTab() override;

    bool loading() const { return m_loading; }
    SettingsToggleRow *autostartRow() const { return m_autostart; }
    SettingsToggleRow *shareRow() const { return m_share; }
    SegmentedTabs *joinChoice() const { return m_join; }
    QWidget *joinSection() const { return m_joinSection; }
    // Shown while who may join could not be read: the choice is locked until a retry reads it.
    QWidget *joinFailure() const { return m_joinFailure; }
    QPushButton *joinRetry() const { return m_joinRetry; }
    QWidget *gameLibrary() const { return m_games; }
    user_settings::SettingSaves &saves() const { return *m_saves; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> loadJoinVisibility();
    void bindJoinSave();
    void bindSaves();
    void showValues();
    void retranslate();
    static QCoro::Task<bool> storeAutostart(QPointer<GeneralTab> self, bool on);
    static QCoro::Task<bool> storeSharing(QPointer<GeneralTab> self, bool on);
    static QCoro::Task<bool> storeJoinVisibility(QPointer<GeneralTab> self, QString value);

    QPointer<SessionContext> m_session;
    std::unique_ptr<user_settings::SettingSaves> m_saves;
    bool m_loading = true;
    bool m_joinLoaded = false;
    bool m_joinLoading = false;
    bool m_autostartOn = false;
    bool m_sharing = true;
    QString m_joinVisibility = QStringLiteral("friends");

    KitText *m_startupTitle;
    KitText *m_activityTitle;
    SettingsToggleRow *m_autostart;
    SettingsToggleRow *m_share;
    QWidget *m_joinSection;
    KitText *m_joinLabel;
    QVBoxLayout *m_joinSlot = nullptr;
    SegmentedTabs *m_join = nullptr;
    KitText *m_joinHint;
    QWidget *m_joinFailure;
    KitText *m_joinFailureText;
    QPushButton *m_joinRetry;
    QWidget *m_games;
};
