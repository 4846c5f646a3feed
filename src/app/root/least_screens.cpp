#include "app/root/least_screens.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include "app/controls/buttons/kit_text.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/utils/links/pending_join.h"

namespace {
constexpr int kCardWidth = 420; // px, the widest a line of text gets
const TextStyleSpec kTagStyle{11, 700};
const TextStyleSpec kTitleStyle{22, 900};
const TextStyleSpec kBodyStyle{14, 400};
} // namespace

PlaceholderPage::PlaceholderPage(QString titleKey, QString bodyKey, QWidget *parent)
    : QWidget(parent), m_titleKey(std::move(titleKey)), m_bodyKey(std::move(bodyKey)),
      m_tag(new KitText(
          {}, kTagStyle, [] { return AppColors::primary(); }, KitText::Mode::wrap, this)),
      m_title(new KitText(
          {}, kTitleStyle, [] { return AppColors::onSurface(); }, KitText::Mode::wrap, this)),
      m_body(new KitText(
          {}, kBodyStyle, [] { return AppColors::onSurface60(); }, KitText::Mode::wrap, this))
{
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    for (KitText *text : {m_tag, m_title, m_body}) {
        text->setAlignment(Qt::AlignHCenter);
        text->setMaximumWidth(kCardWidth);
        column->addWidget(text, 0, Qt::AlignHCenter);
    }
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
    m_tag->setText(QLocale().toUpper(i18n::tr(QStringLiteral("shell_placeholder_tag"))));
    m_title->setText(title());
    m_body->setText(body());
}

void PlaceholderPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background());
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
