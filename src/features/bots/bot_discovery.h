#pragma once
// The public bots of the discover pane's bots tab: a search (300 ms after the last keystroke, on
// the app's timers) over the first 20 bots the central service offers, shown as a grid of cards
// whose columns follow the width; a card opens the bot's details, and its add button picks a
// server (those where the user may add bots), the permissions to grant, and installs it there.
// Users who may create bots get a button to their own bots; staff get a listing button per card.
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"

class QLineEdit;
class QPushButton;
class QScrollArea;
class SessionContext;
class TimerHandle;

namespace bots_ui {

class BotCard;

struct BotDiscoveryInputs
{
    std::function<void()> onCreate; // opens the user's own bots
    bool staff = false;             // the user is operator staff
    // Opens the staff sheet of a bot's listing over `page`.
    std::function<void(QWidget *page, const QString &id, const QString &name)> onStaff;
};

class BotDiscovery : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSearchDebounceMs = 300;
    static constexpr int kSkeletons = 6;

    BotDiscovery(SessionContext &session, BotDiscoveryInputs inputs, QWidget *parent = nullptr);
    ~BotDiscovery() override;

    // ---- what the page shows (tests)
    bool loading() const { return m_loading; }
    const QList<Json> &bots() const { return m_bots; }
    int columns() const { return m_columns; }
    int rowCount() const { return m_rowCount; }
    QList<BotCard *> cards() const;
    BotCard *cardFor(const QString &id) const;
    QLineEdit *searchField() const { return m_search; }
    QPushButton *createButton() const { return m_create; }
    bool canCreate() const { return m_canCreate; }
    const QSet<QString> &installing() const { return m_installing; }

    // ---- card actions (the cards call them; tests may too)
    void openDetails(const Json &bot);
    void addBotToServer(const Json &bot);

Q_SIGNALS:
    // A discovery request answered and its grid was made.
    void listed();
    // A snack bar was shown, with its translation key.
    void messageShown(const QString &key);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> load(QString query);
    QCoro::Task<> loadWhetherICanCreate();
    QCoro::Task<> addTask(Json bot);
    void onSearchChanged(const QString &text);
    void rebuild();
    void requestRebuild();
    QWidget *buildGrid();
    QWidget *buildEmpty();
    int availableWidth() const;
    bool narrowWindow() const;
    void showMessage(const QString &key, const QString &text);

    QPointer<SessionContext> m_session;
    BotDiscoveryInputs m_in;
    QList<Json> m_bots;
    bool m_loading = true;
    bool m_canCreate = false;
    quint64 m_requestSeq = 0;
    QSet<QString> m_installing;
    std::shared_ptr<TimerHandle> m_searchDebounce;
    bool m_rebuildPending = false;
    int m_columns = 1;
    int m_rowCount = 0;
    QPushButton *m_create;
    QLineEdit *m_search;
    QWidget *m_top;
    QScrollArea *m_scroll;
};

} // namespace bots_ui
