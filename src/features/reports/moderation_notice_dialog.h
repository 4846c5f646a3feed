#pragma once
// One moderation decision about the user's account, or the outcome of a report they filed: the
// facts, why, the ground, who decided and how to contest it (the address selectable, to copy).
// One action, "OK"; a click outside does not close it.
#include <QDialog>

#include "core/services/community/moderation_service.h"

class QLabel;
class QPushButton;

namespace reports {

class ModerationNoticeDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 460; // px, the body

    explicit ModerationNoticeDialog(ModerationNotice notice, QWidget *parent = nullptr);

    const ModerationNotice &notice() const { return m_notice; }
    QLabel *titleLabel() const { return m_title; }
    // The body's lines as shown, top to bottom.
    QList<QLabel *> lines() const { return m_lines; }
    QPushButton *okButton() const { return m_ok; }

private:
    ModerationNotice m_notice;
    QLabel *m_title;
    QList<QLabel *> m_lines;
    QPushButton *m_ok;
};

} // namespace reports
