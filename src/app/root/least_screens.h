#pragma once
// The first screen's destinations as far as they exist: each is a plainly marked placeholder page
// that says what will be there, until its feature replaces it.
#include <QString>
#include <QWidget>

#include <optional>

class KitText;

// A centred card with a "Placeholder" tag, a title and a line of text, all translation keys.
class PlaceholderPage : public QWidget
{
    Q_OBJECT

public:
    PlaceholderPage(QString titleKey, QString bodyKey, QWidget *parent = nullptr);

    QString titleText() const;
    QString bodyText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Fills in the texts; pages with placeholders in their texts override it.
    virtual QString title() const;
    virtual QString body() const;
    void retranslate();

private:
    QString m_titleKey;
    QString m_bodyKey;
    KitText *m_tag;
    KitText *m_title;
    KitText *m_body;
};

// The offgrid root: will show the home shell of the self-hosted server.
class OffgridGate : public PlaceholderPage
{
    Q_OBJECT
public:
    explicit OffgridGate(QWidget *parent = nullptr);
};

// The join preview of a pending join link.
class JoinPreviewScreen : public PlaceholderPage
{
    Q_OBJECT
public:
    JoinPreviewScreen(QString slug, std::optional<QString> code, std::optional<QString> channel,
                      std::optional<QString> message, QWidget *parent = nullptr);

    const QString &slug() const { return m_slug; }
    const std::optional<QString> &code() const { return m_code; }
    const std::optional<QString> &channel() const { return m_channel; }
    const std::optional<QString> &message() const { return m_message; }
    // One built from the pending join (PendingJoin must be set).
    static JoinPreviewScreen *fromPendingJoin(QWidget *parent = nullptr);

protected:
    QString title() const override;

private:
    QString m_slug;
    std::optional<QString> m_code;
    std::optional<QString> m_channel;
    std::optional<QString> m_message;
};
