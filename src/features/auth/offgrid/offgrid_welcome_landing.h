#pragma once
// The centre of offgrid mode when no server is signed in: what the mode is, a card per saved server
// (its sign-in), a card to connect to a server and a way back to the central service.
#include <QAbstractButton>
#include <QWidget>

#include <QList>

#include <functional>

#include "kit/controls/buttons/glyph.h"
#include "core/services/offgrid_server_store.h"

class KitText;
class QPushButton;
class QVBoxLayout;

// A large tappable card: icon square, label and a chevron; tinted while hovered.
class OffgridCtaCard : public QAbstractButton
{
    Q_OBJECT
public:
    OffgridCtaCard(Glyph icon, QString labelKey, QWidget *parent = nullptr);
    // A label that is not a translation key (a server's name).
    void setPlainLabel(const QString &label);
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Glyph m_icon;
    QString m_labelKey;
    bool m_hovered = false;
};

class OffgridWelcomeLanding : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 380; // px

    OffgridWelcomeLanding(std::function<void()> onConnect, std::function<void()> onBack, QWidget *parent = nullptr);

    OffgridCtaCard *connectCard() const { return m_cta; }
    QPushButton *backButton() const { return m_back; }
    QString titleText() const;
    // The servers saved on this device, each a card that calls `onOpen` with its bookmark.
    void setSavedServers(const QList<OffgridBookmark> &servers, std::function<void(const OffgridBookmark &)> onOpen);
    const QList<OffgridCtaCard *> &savedServerCards() const { return m_savedCards; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    KitText *m_title;
    KitText *m_body;
    QVBoxLayout *m_savedColumn;
    QList<OffgridCtaCard *> m_savedCards;
    OffgridCtaCard *m_cta;
    QPushButton *m_back;
};
