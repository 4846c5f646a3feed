/*
 * Builds a modal dialog from one notice: a title, a scrolling column of text lines and an OK
 * button. The wording and the flags of the lines come from noticeTitleKey and noticeLines, and the
 * constructor turns them into labels. The content is set once at construction, so another notice
 * needs another dialog.
 */
#include "features/reports/moderation_notice_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/reports/report_rules.h"
#include "core/theme/app_colors.h"
#include "kit/theme/app_theme.h"

namespace reports {

ModerationNoticeDialog::ModerationNoticeDialog(ModerationNotice notice, QWidget *parent)
    : QDialog(parent), m_notice(std::move(notice)), m_title(new QLabel), m_ok(new QPushButton)
{
    setObjectName(QStringLiteral("moderation_notice_dialog"));
    setModal(true);
    // Reads m_notice because the parameter has already been moved from.
    const QString title = i18n::tr(noticeTitleKey(m_notice));
    setWindowTitle(title);
    auto *outer = new QVBoxLayout(this);
    m_title->setParent(this);
    m_title->setObjectName(QStringLiteral("moderation-notice-title"));
    m_title->setText(title);
    m_title->setWordWrap(true);
    m_title->setFont(TextStyleSpec{18, 700}.font());
    outer->addWidget(m_title);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (const NoticeLine &line : noticeLines(m_notice)) {
        auto *label = new QLabel(line.text, body);
        // The text is shown literally, without markup being interpreted.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        if (line.secondary) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, AppColors::textSecondary());
            label->setPalette(pal);
        }
        if (line.selectable)
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(label);
        m_lines << label;
    }
    column->addStretch(1);
    scroll->setWidget(body);
    // Measured after the lines are in place, as the hint depends on them. A 300 px body asks for
    // 300 px, while a 900 px one asks for 420 and scrolls.
    scroll->setMinimumHeight(std::min(body->sizeHint().height(), 420));
    outer->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok->setParent(this);
    m_ok->setObjectName(QStringLiteral("moderation-notice-ok"));
    m_ok->setText(i18n::tr(QStringLiteral("ok")));
    buttons->addWidget(m_ok);
    outer->addLayout(buttons);
    // Leaves 40 px beyond the fixed body width for margins and the vertical scroll bar, as
    // horizontal scrolling is off.
    setFixedWidth(kWidth + 40);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace reports
