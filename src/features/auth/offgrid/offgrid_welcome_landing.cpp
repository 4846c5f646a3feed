/*
 * Builds the page that leads into offgrid mode: an icon, a title and text, a card for each saved
 * server, a connect card and a back button. The page only reports clicks through the callbacks it
 * was given and does no navigation itself. Whether m_savedCards is empty decides the wording, so
 * setSavedServers() refreshes the texts after rebuilding the cards. The scroll area and its page
 * are left unfilled so that the background painted by the landing shows through them.
 */
#include "features/auth/offgrid/offgrid_welcome_landing.h"

#include <QEnterEvent>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/controls/buttons/kit_text.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/style_roles.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "features/auth/offgrid/offgrid_glyphs.h"

namespace {
constexpr QRgb kLightTitle = 0xFF1E1F22;
const TextStyleSpec kOffgridWelcomeLandingTitleStyle{24, 700};
const TextStyleSpec kOffgridWelcomeLandingBodyStyle{14, 400, 0, 1.4};
const TextStyleSpec kLabelStyle{16, 500};

// Shared by the landing title and the card labels, so both follow the theme together. It is called
// anew for each card paint rather than stored.
QColor titleInk()
{
    return AppColors::pick(QColor(Qt::white), QColor::fromRgba(kLightTitle));
}

// The 64 px accent circle with the server-rack icon.
class LandingIcon : public QWidget
{
public:
    explicit LandingIcon(QWidget *parent) : QWidget(parent) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The circle is a 12% tint of the accent colour, and the icon is drawn over it in the full
        // accent.
        p.setBrush(colors::withAlpha(AppColors::primary(), 0.12));
        p.drawEllipse(QRectF(rect()));
        glyph::paint(&p, QRectF(rect()), offgrid_glyphs::dns, 32, AppColors::primary());
    }
};
} // namespace

// ---- OffgridCtaCard -----------------------------------------------------------------------------

OffgridCtaCard::OffgridCtaCard(Glyph icon, QString labelKey, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_labelKey(std::move(labelKey))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setText(i18n::tr(m_labelKey));
    // Takes whatever width the layout offers but keeps the height from sizeHint().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize OffgridCtaCard::sizeHint() const
{
    // 16 px of padding above and below the 40 px icon square gives a height of 72. The width is
    // only a preference, as the horizontal policy is expanding.
    return {320, 16 + 40 + 16};
}

// The fill and border depend on m_hovered alone, which the enter and leave handlers keep up to
// date. The icon square and chevron are centred on the current height.
void OffgridCtaCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = AppColors::primary();
    decoration::paintBox(&p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18,
                         m_hovered ? colors::withAlpha(accent, 0.08) : AppColors::cardBackground(),
                         BorderSide{m_hovered ? colors::withAlpha(accent, 0.40) : AppColors::divider(), 1});
    const QRectF square(16, (height() - 40) / 2.0, 40, 40);
    decoration::paintBox(&p, square, 12, colors::withAlpha(accent, 0.15));
    glyph::paint(&p, square, m_icon, 24, accent);
    const QRectF chevron(width() - 16 - 20, (height() - 20) / 2.0, 20, 20);
    glyph::paint(&p, chevron, glyph::chevronToEnd(layoutDirection()), 20, AppColors::textSecondary());
    // The label takes the space between icon and chevron, with 16 px before it and 8 px after it.
    // At a width of 320 the square ends at 56 and the chevron starts at 284, so the label starts
    // at 72, is 284 - 56 - 24 = 204 wide and ends at 276.
    const QRectF label(square.right() + 16, 0, chevron.left() - square.right() - 24, height());
    p.setFont(kLabelStyle.font());
    p.setPen(titleInk());
    // Text that is too long for that width is shortened with an ellipsis, since the card has a
    // single line and a fixed height.
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, int(label.width())));
}

void OffgridCtaCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void OffgridCtaCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void OffgridCtaCard::setPlainLabel(const QString &label)
{
    // Clearing the key marks the label as literal text. With a key left in place, the next
    // language change would overwrite the label with a translation.
    m_labelKey.clear();
    setText(label);
    setAccessibleName(label);
}

void OffgridCtaCard::changeEvent(QEvent *event)
{
    // A card with a plain label has no key and keeps its text in every language.
    if (event->type() == QEvent::LanguageChange && !m_labelKey.isEmpty())
        setText(i18n::tr(m_labelKey));
    QAbstractButton::changeEvent(event);
}

// ---- OffgridWelcomeLanding ----------------------------------------------------------------------

OffgridWelcomeLanding::OffgridWelcomeLanding(std::function<void()> onConnect, std::function<void()> onBack,
                                             QWidget *parent)
    : QWidget(parent), m_title(new KitText({}, kOffgridWelcomeLandingTitleStyle, titleInk, KitText::Mode::wrap)),
      m_body(new KitText(
          {}, kOffgridWelcomeLandingBodyStyle, [] { return AppColors::textSecondary(); }, KitText::Mode::wrap)),
      m_savedColumn(new QVBoxLayout),
      m_cta(new OffgridCtaCard(offgrid_glyphs::addLink, QStringLiteral("offgrid_connect_cta"))), m_back(new QPushButton)
{
    setObjectName(QStringLiteral("offgrid_welcome_landing"));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *centring = new QHBoxLayout(page);
    centring->setContentsMargins(24, 24, 24, 24);
    auto *columnHost = new QWidget;
    columnHost->setMaximumWidth(kMaxWidth);
    // The widgets created without a parent are adopted by columnHost as they are added to this
    // layout, which also makes it responsible for deleting them.
    auto *column = new QVBoxLayout(columnHost);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This stretch and the one at the end centre the content vertically while there is room to
    // spare. When the content is taller than the view, the stretches shrink to nothing and the
    // page scrolls.
    column->addStretch(1);
    column->addWidget(new LandingIcon(columnHost), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title);
    column->addSpacing(8);
    m_body->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_body);
    column->addSpacing(40);
    m_savedColumn->setContentsMargins(0, 0, 0, 0);
    m_savedColumn->setSpacing(12);
    // Empty until setSavedServers() fills it. It has to be part of this column by then, because
    // the cards get their parent widget through it.
    column->addLayout(m_savedColumn);
    column->addWidget(m_cta);
    column->addSpacing(24);
    m_back->setFlat(true);
    setButtonVariant(m_back, ButtonVariant::text);
    column->addWidget(m_back, 0, Qt::AlignHCenter);
    column->addStretch(1);
    centring->addStretch(1);
    // The weights 1 : 100 : 1 give the column about 98% of the width on a narrow page. Once it
    // reaches kMaxWidth, the two stretches share the remainder equally and keep it centred.
    centring->addWidget(columnHost, 100);
    centring->addStretch(1);
    scroll->setWidget(page);
    // Has to come after setWidget(), which turns automatic filling on for the widget it receives.
    // Without this the page would cover the background drawn in paintEvent().
    page->setAutoFillBackground(false);

    // The callback may be empty, in which case a click does nothing.
    connect(m_cta, &QAbstractButton::clicked, this, [onConnect = std::move(onConnect)] {
        if (onConnect)
            onConnect();
    });
    connect(m_back, &QPushButton::clicked, this, [onBack = std::move(onBack)] {
        if (onBack)
            onBack();
    });
    retranslate();
}

QString OffgridWelcomeLanding::titleText() const
{
    return m_title->text();
}

void OffgridWelcomeLanding::setSavedServers(const QList<OffgridBookmark> &servers,
                                            std::function<void(const OffgridBookmark &)> onOpen)
{
    // The earlier cards are deleted at once and the list is cleared with them, so it never holds
    // dangling pointers and retranslate() sees just the new set.
    qDeleteAll(m_savedCards);
    m_savedCards.clear();
    // All cards share one callable through the shared pointer instead of each storing a copy. The
    // bookmark is captured by value, so a card does not depend on the caller's list staying alive.
    auto open = std::make_shared<std::function<void(const OffgridBookmark &)>>(std::move(onOpen));
    for (const OffgridBookmark &bookmark : servers) {
        auto *card = new OffgridCtaCard(offgrid_glyphs::dns, QString());
        QString label = bookmark.displayHost();
        // The username is added only when present and not empty: host "h" with user "u" reads "h ·
        // u", and without a user just "h".
        if (bookmark.username && !bookmark.username->isEmpty())
            label += QStringLiteral(" · ") + *bookmark.username;
        card->setPlainLabel(label);
        connect(card, &QAbstractButton::clicked, this, [open, bookmark] {
            if (*open)
                (*open)(bookmark);
        });
        m_savedColumn->addWidget(card);
        m_savedCards.append(card);
    }
    // The connect card keeps its distance from the saved ones.
    if (!m_savedCards.isEmpty())
        m_savedColumn->addSpacing(12);
    // Runs after the list is filled, because the title and body are chosen by whether it has
    // entries.
    retranslate();
}

// Leaves out the cards: the connect card translates itself in its own changeEvent(), and the saved
// ones show literal text. The constructor calls this with no saved cards, so the page starts with
// the wording for no servers.
void OffgridWelcomeLanding::retranslate()
{
    const bool saved = !m_savedCards.isEmpty();
    m_title->setText(
        i18n::tr(saved ? QStringLiteral("offgrid_saved_servers_title") : QStringLiteral("offgrid_no_servers_title")));
    m_body->setText(
        i18n::tr(saved ? QStringLiteral("offgrid_saved_servers_body") : QStringLiteral("offgrid_no_servers_body")));
    m_back->setText(i18n::tr(QStringLiteral("offgrid_back_to_vebrin")));
}

void OffgridWelcomeLanding::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background());
}

void OffgridWelcomeLanding::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
