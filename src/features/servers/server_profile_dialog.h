#pragma once
// The read-only card of a joined server that the server menu opens: banner, icon, name,
// description, tags and a box of facts (members, visibility, created, joined). No actions; it
// closes as a dialog does.
#include <QDialog>
#include <QPointer>

#include "core/models/server.h"

class AppContext;
class KitText;
class QVBoxLayout;

namespace servers_ui {

// An ISO-8601 time as a medium date of the language in force; a text that does not parse unchanged.
QString profileDate(const QString &text);

class ServerProfileDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 480;
    static constexpr int kMaxHeight = 600;

    ServerProfileDialog(AppContext &app, Server server, QWidget *parent);

    const Server &server() const { return m_server; }
    // The facts shown, as "label: value" lines in their order.
    QStringList facts() const;
    QStringList tagTexts() const;

private:
    void addFact(QVBoxLayout *box, const QString &label, const QString &value, bool first);

    QPointer<AppContext> m_app;
    Server m_server;
    QStringList m_facts;
    QStringList m_tags;
};

} // namespace servers_ui
