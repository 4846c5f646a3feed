#pragma once
// The owner's editor of a server's eight supporter levels: a threshold and a granted role per
// level. Saving checks the thresholds (from half each default up, rising) and the names, sends
// the ladder to the central service and then asks the edited server to grant its level roles
// again. A server without its own API address offers no roles and is asked for no sync.
#include <QDialog>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

#include "core/models/role.h"
#include "core/sparks/sparks_records.h"

class ApiClient;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class SparksLevelsEditor : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kContentWidth = 460;
    static constexpr int kThresholdWidth = 100;
    static constexpr int kBadgeWidth = 156;

    // `community` is the edited server's own client; none when that server has no API address.
    SparksLevelsEditor(std::shared_ptr<ApiClient> core, std::shared_ptr<ApiClient> community, QString serverId,
                       const QList<SparksLevelConfig> &configs, const QList<Role> &roles, QWidget *parent = nullptr);

    // The ladder as the rows hold it now, in the form it is saved.
    QList<SparksLevelConfig> editedLevels() const;
    QString errorText() const;
    bool isSaving() const { return m_saving; }
    // The roles the role choices offer, highest position first.
    const QList<Role> &grantableRoles() const { return m_grantable; }

    void reset();
    // Opens the badge picker of level `level` (1..8) and takes its choice.
    QCoro::Task<> editBadge(int level);
    QAbstractButton *badgeCell(int level) const;

Q_SIGNALS:
    void savingChanged(bool saving);

private:
    struct Row
    {
        QString name;
        QString icon;
        QString color;
        QAbstractButton *badge = nullptr;
        QLineEdit *threshold = nullptr;
        QComboBox *role = nullptr;
    };

    QCoro::Task<> save();
    void setError(const QString &text);
    void setSaving(bool saving);
    QString roleIdOf(const Row &row) const;
    void showBadge(int index);

    std::shared_ptr<ApiClient> m_core;
    std::shared_ptr<ApiClient> m_community;
    QString m_serverId;
    QList<Role> m_grantable;
    QList<Row> m_rows;
    QLabel *m_error = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    bool m_saving = false;
};
