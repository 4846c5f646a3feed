/*
 * Shows one server's public info as a bordered card with an avatar, name, host and summary line.
 * The constructor builds the row, fills the texts through retranslate() and asks for the icon. The
 * avatar reads the icon straight from the card each time it paints, so it draws the initial until
 * an image has arrived and the image after that. The static helpers derive the icon URL, summary
 * and initial from the info alone, without needing a card.
 */
#include "features/auth/offgrid/offgrid_server_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include "kit/controls/buttons/kit_text.h"
#include "kit/theme/decoration_painter.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"

namespace {
constexpr qreal kOffgridServerCardRadius = 12;
const TextStyleSpec kNameStyle{16, 600};
const TextStyleSpec kOffgridServerCardSmallStyle{12, 400};
const TextStyleSpec kInitialStyle{18, 600};

// Holds borrowed pointers to the card and to the card's image. It is a child of that card, so both
// must stay valid for as long as it can paint.
class CardAvatar : public QWidget
{
public:
    CardAvatar(const OffgridServerCard *card, const QImage *icon, QWidget *parent)
        : QWidget(parent), m_card(card), m_icon(icon)
    {
        // The widget is a square of twice the radius, 2 * 22 = 44 px, so the ellipse drawn in its
        // rect is a true circle.
        const int d = 2 * OffgridServerCard::kAvatarRadius;
        setFixedSize(d, d);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        // A null image means no icon has been delivered. Otherwise the circle becomes the clip
        // before the image is drawn, since a clip only affects later drawing, and the early return
        // keeps the initial from being painted over it.
        if (!m_icon->isNull()) {
            p.setClipPath(circle);
            p.drawImage(QRectF(rect()), *m_icon);
            return;
        }
        p.fillPath(circle, AppColors::primary());
        QFont font = p.font();
        font.setPixelSize(int(kInitialStyle.size));
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(AppColors::onFill(AppColors::primary()));
        p.drawText(rect(), Qt::AlignCenter, OffgridServerCard::initialOf(m_card->info()));
    }

private:
    const OffgridServerCard *m_card;
    const QImage *m_icon;
};
} // namespace

// The avatar gets the address of m_icon before that member is constructed, because m_icon is
// declared last. This works because CardAvatar only stores the pointer and first reads it when
// painting. The labels start empty and get their text from retranslate().
OffgridServerCard::OffgridServerCard(RemoteImages &images, OffgridServerInfo info, QWidget *parent)
    : QWidget(parent), m_info(std::move(info)), m_avatar(new CardAvatar(this, &m_icon, this)),
      m_title(new KitText(
          {}, kNameStyle, [] { return AppColors::onSurface(); }, KitText::Mode::elide, this)),
      m_host(new KitText(
          {}, kOffgridServerCardSmallStyle, [] { return AppColors::textSecondary(); }, KitText::Mode::elide, this)),
      m_subtitle(new KitText(
          {}, kOffgridServerCardSmallStyle, [] { return AppColors::textSecondary(); }, KitText::Mode::wrap, this))
{
    setObjectName(QStringLiteral("offgrid_server_card"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(m_title);
    column->addWidget(m_host);
    column->addWidget(m_subtitle);
    // The stretch gives the text column all the width left beside the fixed-size avatar.
    row->addLayout(column, 1);
    retranslate();
    if (const auto url = iconUrlOf(m_info)) {
        // The avatar holds a pointer to m_icon, so storing the image and asking for a repaint is
        // enough to switch from the initial to the icon.
        images.fetch(QUrl(*url), this, [this](const QImage &image) {
            m_icon = image;
            m_avatar->update();
        });
    }
}

std::optional<QString> OffgridServerCard::iconUrlOf(const OffgridServerInfo &info)
{
    const QString &icon = info.iconUrl();
    if (icon.isEmpty())
        return std::nullopt;
    if (icon.startsWith(QLatin1String("http://")) || icon.startsWith(QLatin1String("https://")))
        return icon;
    // Exactly one slash is added when the path lacks it: "icons/a.png" is appended as
    // "/icons/a.png", while "/icons/a.png" is appended unchanged.
    return info.url() + (icon.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + icon;
}

QString OffgridServerCard::subtitleOf(const OffgridServerInfo &info)
{
    QStringList parts;
    // Tests whether a count is known, not its size, so 0 members is still shown. Without a count
    // the mode is the only part and no separator appears.
    if (const auto count = info.memberCount())
        parts << i18n::trArgs(QStringLiteral("offgrid_members_count"), {{QStringLiteral("count"), QString::number(*count)}});
    const QString &mode = info.registrationMode();
    // Any mode other than "open" or "closed", an empty one included, is shown as invite.
    parts << i18n::tr(mode == QLatin1String("open")     ? QStringLiteral("offgrid_reg_open")
                      : mode == QLatin1String("closed") ? QStringLiteral("offgrid_reg_closed")
                                                        : QStringLiteral("offgrid_reg_invite"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString OffgridServerCard::initialOf(const OffgridServerInfo &info)
{
    const QString name = info.displayName();
    if (name.isEmpty())
        return QStringLiteral("?");
    // Cuts at a grapheme boundary rather than after one QChar, so a surrogate pair or a letter
    // with a combining mark stays whole: "e" plus a combining accent gives end = 2. If no boundary
    // is found, one QChar is taken.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return QLocale().toUpper(name.left(end > 0 ? end : 1));
}

QString OffgridServerCard::titleText() const
{
    return m_title->text();
}
QString OffgridServerCard::hostText() const
{
    return m_host->text();
}
QString OffgridServerCard::subtitleText() const
{
    return m_subtitle->text();
}

// Also does the first fill from the constructor. m_info does not change afterwards, so a language
// change only needs the texts set again.
void OffgridServerCard::retranslate()
{
    m_title->setText(m_info.displayName());
    m_host->setText(m_info.host());
    m_subtitle->setText(subtitleOf(m_info));
}

void OffgridServerCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The fill is transparent, so only the border is drawn and the parent's background shows
    // through.
    decoration::paintBox(&p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kOffgridServerCardRadius, Qt::transparent,
                         BorderSide{AppColors::divider(), 1});
}

void OffgridServerCard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
