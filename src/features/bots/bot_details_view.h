#pragma once
// Everything about one public bot before it is added: who it is, what it says about itself, what
// one can ask it (usage and slash commands), which permissions it asks for, who made it, on how
// many servers it runs and since when. It shows the object discovery holds at once and the full
// record once it has loaded; its one action closes it and starts discovery's add flow. Below
// 992 px it opens as a bottom sheet, else as a dialog 460 px wide.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

#include "core/base/json.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class SessionContext;

namespace bots_ui {

class BotDetailsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDialogWidth = 460;     // px
    static constexpr int kDialogMaxHeight = 680; // px

    BotDetailsView(SessionContext &session, Json bot, std::function<void()> add, bool asSheet,
                   QWidget *parent = nullptr);

    const Json &record() const { return m_record; }
    bool fullRecordLoaded() const { return m_loaded; }
    bool isLoading() const { return m_loading; }
    bool asSheet() const { return m_asSheet; }
    const QString &ownerName() const { return m_ownerName; }

Q_SIGNALS:
    void closeRequested();
    // The view was laid out again after a load answered.
    void changed();

private:
    QCoro::Task<> load();
    QCoro::Task<> loadOwner(QString ownerId);
    void rebuild();
    void add();
    QWidget *panel(char16_t icon, const QString &titleKey, QVBoxLayout *&body, const QString &name);
    QLabel *muted(const QString &text);

    QPointer<SessionContext> m_session;
    Json m_given;
    Json m_record;
    QString m_id;
    std::function<void()> m_add;
    bool m_asSheet = false;
    bool m_loaded = false;
    bool m_loading = true;
    QString m_ownerName;
    QVBoxLayout *m_body = nullptr;
    QLabel *m_name = nullptr;
};

// Opens the view over `context`'s window; `add` runs after it closed through its add button.
void showBotDetails(QWidget *context, SessionContext &session, const Json &bot, std::function<void()> add);

} // namespace bots_ui
