#include "app/root/least_screens.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/utils/links/pending_join.h"

namespace {
constexpr int kCardWidth = 420;

void setTextColor(QLabel *label, const QColor &color)
{
    if (label->palette().color(QPalette::WindowText) == color)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}
} // namespace

PlaceholderPage::PlaceholderPage(QString titleKey, QString bodyKey, QWidget *parent)
    : QWidget(parent), m_titleKey(std::move(titleKey)), m_bodyKey(std::move(bodyKey)), m_tag(new QLabel(this)),
      m_title(new QLabel(this)), m_body(new QLabel(this))
{
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    for (QLabel *label : {m_tag, m_title, m_body}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setMaximumWidth(kCardWidth);
        column->addWidget(label, 0, Qt::AlignHCenter);
    }
    QFont tagFont = m_tag->font();
    tagFont.setPixelSize(11);
    tagFont.setWeight(QFont::Bold);
    tagFont.setCapitalization(QFont::AllUppercase);
    m_tag->setFont(tagFont);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::Black);
    m_title->setFont(titleFont);
    column->addStretch(1);
    retranslate();
}

QString PlaceholderPage::titleText() const
{
    return m_title->text();
}
QString PlaceholderPage::bodyText() const
{
    return m_body->text();
}
QString PlaceholderPage::title() const
{
    return i18n::tr(m_titleKey);
}
QString PlaceholderPage::body() const
{
    return i18n::tr(m_bodyKey);
}

void PlaceholderPage::retranslate()
{
    m_tag->setText(i18n::tr(QStringLiteral("shell_placeholder_tag")));
    m_title->setText(title());
    m_body->setText(body());
}

void PlaceholderPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background());
    // Colours are read on every paint, so a theme change reaches the labels too.
    setTextColor(m_tag, AppColors::primary());
    setTextColor(m_title, AppColors::onSurface());
    setTextColor(m_body, AppColors::onSurface60());
}

void PlaceholderPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

OffgridGate::OffgridGate(QWidget *parent)
    : PlaceholderPage(QStringLiteral("shell_offgrid_gate_title"), QStringLiteral("shell_offgrid_gate_body"), parent)
{}

JoinPreviewScreen::JoinPreviewScreen(QString slug, std::optional<QString> code, std::optional<QString> channel,
                                     std::optional<QString> message, QWidget *parent)
    : PlaceholderPage(QStringLiteral("shell_join_preview_title"), QStringLiteral("shell_join_preview_body"), parent),
      m_slug(std::move(slug)), m_code(std::move(code)), m_channel(std::move(channel)), m_message(std::move(message))
{
    retranslate();
}

JoinPreviewScreen *JoinPreviewScreen::fromPendingJoin(QWidget *parent)
{
    using links::PendingJoin;
    return new JoinPreviewScreen(PendingJoin::slug().value_or(QString()), PendingJoin::code(), PendingJoin::channel(),
                                 PendingJoin::message(), parent);
}

QString JoinPreviewScreen::title() const
{
    return i18n::trArgs(QStringLiteral("shell_join_preview_title"), {{QStringLiteral("server"), m_slug}});
}

AuthGate::AuthGate(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (links::PendingJoin::isPending())
        m_content = JoinPreviewScreen::fromPendingJoin(this);
    else
        m_content =
            new PlaceholderPage(QStringLiteral("shell_auth_gate_title"), QStringLiteral("shell_auth_gate_body"), this);
    layout->addWidget(m_content);
}
