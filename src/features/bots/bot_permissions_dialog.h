#pragma once
// The permissions a bot gets on a server: one switch per permission it asks for, grouped as the
// role editor groups them, for a new install (nothing granted yet; the administrator switch
// starts off) or for a change of an installed bot's grant. The answer carries only bits whose
// switch was shown.
#include <QDialog>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/bots/bot_rules.h"
#include "core/services/app_mode.h"

class QLabel;

namespace bots_ui {

struct BotPermissionsChoice
{
    // The chosen bits; none when the bot asks for none of the permissions offered.
    std::optional<qint64> bits;
};

class BotPermissionsDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kContentWidth = 460;     // px
    static constexpr int kContentMaxHeight = 360; // px

    // `granted`: the grant now (an edit); none for an install.
    BotPermissionsDialog(const QString &botName, qint64 requested, AppMode mode, std::optional<qint64> granted,
                         QWidget *parent = nullptr);

    qint64 allowedBits() const { return m_allowed; }
    bool isEdit() const { return m_edit; }
    // What confirming answers now.
    BotPermissionsChoice choice() const;

private:
    void setBit(qint64 bit, bool on);
    void refreshWarning();

    QList<bot_rules::AskedGroup> m_groups;
    qint64 m_allowed = 0;
    bool m_edit = false;
    QLabel *m_warning = nullptr;
};

// Resolves to the choice when confirmed, none when cancelled or dismissed.
QCoro::Task<std::optional<BotPermissionsChoice>> showBotPermissionsDialog(QWidget *context, QString botName,
                                                                          qint64 requested, AppMode mode,
                                                                          std::optional<qint64> granted = std::nullopt);

} // namespace bots_ui
