#pragma once
// The full-window preview of a server that a join link leads to: its card (banner, icon, name,
// inviter, counts, description, the invite-only block with the code field), joined signed in, as
// a new guest or after signing in, and a way to report it. Leaving it always replaces the whole
// navigation stack with a fresh sign-in gate, which then shows the home window with the joined
// server (or this screen again, after a sign-in it asked for). Esc cancels, Enter joins.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/servers/join_flow.h"
#include "core/utils/links/link_context.h"

class AppContext;
class GamifiedPrimaryButton;
class KitText;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class TermsLine;

namespace servers_ui {
class JoinCounts;
class JoinPreviewHeader;
} // namespace servers_ui

class JoinPreviewScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 440;

    JoinPreviewScreen(AppContext &app, links::JoinPreviewRequest request, QWidget *parent = nullptr);
    ~JoinPreviewScreen() override;
    // One for the pending join of `app` (which must be set).
    static JoinPreviewScreen *fromPendingJoin(AppContext &app, QWidget *parent = nullptr);

    const QString &slug() const { return m_request.slug; }
    const std::optional<QString> &code() const { return m_request.code; }
    const std::optional<QString> &channel() const { return m_request.channel; }
    const std::optional<QString> &message() const { return m_request.message; }
    // New inputs: a new non-empty code replaces the code field's text; nothing is loaded again.
    void setRequest(links::JoinPreviewRequest request);

    bool isLoading() const { return m_loading; }
    bool isJoining() const { return m_joining; }
    bool isSignedIn() const { return m_signedIn; }
    // The code field is empty and the server is not public.
    bool needsCode() const;
    const std::optional<Json> &preview() const { return m_preview; }
    // The text under the buttons or on the error view; empty when none.
    QString errorText() const;
    // Which view shows: "loading", "card" or "error".
    QString view() const;

    // Test handles.
    GamifiedPrimaryButton *primaryButton() const { return m_primary; }
    QPushButton *loginButton() const { return m_login; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *reportButton() const { return m_report; }
    QPushButton *continueButton() const { return m_continue; }
    QLineEdit *codeField() const { return m_code; }
    KitText *titleText() const { return m_title; }
    KitText *inviterText() const { return m_inviter; }
    servers_ui::JoinCounts *counts() const { return m_counts; }
    servers_ui::JoinPreviewHeader *header() const { return m_header; }

    // The steps over the session of `app` in force at each call.
    static join_flow::JoinSteps stepsOf(QPointer<AppContext> app);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void retranslate();
    void rebuild();
    QCoro::Task<> load();
    void onPrimary();
    void onJoinPressed();
    QCoro::Task<> performJoin();
    QCoro::Task<> joinAsGuest();
    void bounceToLogin();
    void goToServer(const QString &serverId);
    void cancel();
    void reportServer();
    // Shows a fresh sign-in gate alone on the outermost navigator holding this screen.
    void leave();

    QPointer<AppContext> m_app;
    links::JoinPreviewRequest m_request;
    std::optional<Json> m_preview;
    bool m_loading = true;
    bool m_joining = false;
    bool m_signedIn = false;
    bool m_started = false;
    join_flow::Message m_error;
    reactive::Subscription m_authWatch;

    QStackedLayout *m_views = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QWidget *m_cardView = nullptr;
    KitText *m_errorViewText = nullptr;
    QPushButton *m_continue = nullptr;
    servers_ui::JoinPreviewHeader *m_header = nullptr;
    KitText *m_inviter = nullptr;
    KitText *m_title = nullptr;
    QWidget *m_verified = nullptr;
    servers_ui::JoinCounts *m_counts = nullptr;
    KitText *m_description = nullptr;
    QWidget *m_inviteOnly = nullptr;
    KitText *m_inviteOnlyText = nullptr;
    QLineEdit *m_code = nullptr;
    GamifiedPrimaryButton *m_primary = nullptr;
    QWidget *m_signedOutBlock = nullptr;
    TermsLine *m_terms = nullptr;
    QPushButton *m_login = nullptr;
    QPushButton *m_cancel = nullptr;
    KitText *m_errorLine = nullptr;
    QPushButton *m_report = nullptr;
    QWidget *m_reportFlag = nullptr;
};
