#pragma once
// The two frames the offgrid screens (connect, sign-in, registration) run in:
// - the offgrid dialog (a DialogStack with a step navigator of its own, offgrid_dialog_chrome.h);
// - the sign-in screen's offgrid card, where OffgridConnectPanel shows the steps in place and an
//   OffgridFlowHost above the screens moves between them without a navigator.
// Each screen wraps its content in an OffgridDialogBody, which looks for a flow host among its
// parent widgets and frames the content for the one it is in.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "core/models/offgrid_server_info.h"

class GlyphButton;
class KitText;
class QScrollArea;
class QVBoxLayout;
class Navigator;

class OffgridFlowHost : public QWidget
{
    Q_OBJECT
public:
    using StepCallback = std::function<void(const OffgridServerInfo &info, const QString &inviteCode)>;

    explicit OffgridFlowHost(QWidget *parent = nullptr);

    // The panel is past its first step.
    bool canGoBack() const { return m_canGoBack; }
    void setCanGoBack(bool canGoBack);

    // Back to the address step; to the sign-in or registration step for a server.
    std::function<void()> onBack;
    StepCallback onLogin;
    StepCallback onRegister;

    // The nearest flow host among the parents of `widget`, or nullptr.
    static OffgridFlowHost *maybeOf(const QWidget *widget);

Q_SIGNALS:
    void canGoBackChanged(bool canGoBack);

private:
    bool m_canGoBack = false;
};

// The title row of an offgrid screen: back arrow or close, the title, and a space as wide as the
// button at the other end so that the title stays centred.
class OffgridDialogHeader : public QWidget
{
    Q_OBJECT
public:
    explicit OffgridDialogHeader(QString titleKey, QWidget *parent = nullptr);

    // Back (true) or close (false), as shown now.
    bool showsBack() const;
    GlyphButton *button() const { return m_button; }
    QString titleText() const;
    // Looks up the host or navigator again and shows the matching button.
    void refresh();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void press();
    bool canGoBack() const;

    QString m_titleKey;
    GlyphButton *m_button;
    KitText *m_title;
    QPointer<OffgridFlowHost> m_host;
    QPointer<Navigator> m_navigator;
};

// The frame of one offgrid screen. In the dialog: the header and, below it, the content in a
// scroll area with 24 px at the sides and bottom and 8 px at the top. In the sign-in panel: the
// header (and 8 px) only past the first step, then the content as it is.
class OffgridDialogBody : public QWidget
{
    Q_OBJECT
public:
    OffgridDialogBody(QString titleKey, QWidget *content, QWidget *parent = nullptr);

    OffgridDialogHeader *header() const { return m_header; }
    QWidget *content() const { return m_content; }
    // The flow host this body found (nullptr in the dialog).
    OffgridFlowHost *host() const { return m_host; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Header and content at their natural height (the dialog caps it and lets the content scroll).
    QSize sizeHint() const override;
    // In the dialog: the height header and content take at `width`, so the dialog can fit them.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Finds the host and lays the body out for its frame (again only when the host changed).
    void resolveFrame();
    void applyHostState();

    OffgridDialogHeader *m_header;
    QWidget *m_content;
    QWidget *m_gap;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column;
    QPointer<OffgridFlowHost> m_host;
    bool m_resolved = false;
};
