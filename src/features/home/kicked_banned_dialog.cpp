/*
 * Builds a modal notice in two variants from a single flag set at construction: the flag picks the
 * title, icon, icon colour and description, and a ban may add a reason line. The widgets are laid
 * out once in the constructor and not rebuilt later. Callers normally go through the static
 * opener, which finds the overlay host, sets the lifetime and modality and shows the dialog
 * without blocking.
 */
#include "features/home/kicked_banned_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/theme/style_roles.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace {

constexpr Glyph kBlockGlyph{0xe14b};
constexpr Glyph kLogoutGlyph{0xe9ba};
// The colours are written as 0xAARRGGBB with alpha 0xFF, so QColor::fromRgba, which keeps the
// alpha byte, gives opaque colours.
constexpr QRgb kKickedBannedDialogOrange = 0xFFF59E0B;
constexpr QRgb kRedLight = 0xFFB42318;
constexpr QRgb kRedDark = 0xFFF44336;
constexpr int kIconSize = 24;  // px
constexpr int kTitleGap = 12;  // px, between the icon and the title
constexpr int kReasonGap = 12; // px, above the ban reason
const TextStyleSpec kTitleStyle{20, 600};
const TextStyleSpec kBodyStyle{14, 400};

class IconView : public QWidget
{
public:
    IconView(Glyph glyph, QColor color, QWidget *parent) : QWidget(parent), m_glyph(glyph), m_color(color)
    {
        setFixedSize(kIconSize, kIconSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        glyph::paint(&p, QRectF(rect()), m_glyph, kIconSize, m_color);
    }

private:
    Glyph m_glyph;
    QColor m_color;
};

} // namespace

// The comparison is exact and case-sensitive: "ban" gives a ban, while "Ban" or an empty string
// gives a kick. The button is created without a parent and gets this dialog as its parent when its
// row joins the outer layout.
KickedBannedDialog::KickedBannedDialog(const QString &reason, const QString &banReason, QWidget *parent)
    : QDialog(parent), m_ban(reason == QLatin1String("ban")), m_ok(new QPushButton)
{
    setObjectName(QStringLiteral("kicked_banned_dialog"));
    const QString title = i18n::tr(m_ban ? QStringLiteral("banned_from_server") : QStringLiteral("kicked_from_server"));
    setWindowTitle(title);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 16);
    outer->setSpacing(16);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(kTitleGap);
    const QColor iconColor =
        m_ban ? AppColors::pick(QColor::fromRgba(kRedDark), QColor::fromRgba(kRedLight)) : QColor::fromRgba(kKickedBannedDialogOrange);
    titleRow->addWidget(new IconView(m_ban ? kBlockGlyph : kLogoutGlyph, iconColor, this));
    titleRow->addWidget(new KitText(
                            title, kTitleStyle, [] { return AppColors::onSurface(); }, KitText::Mode::wrap),
                        1);
    outer->addLayout(titleRow);

    auto *body = new QVBoxLayout;
    body->setSpacing(0);
    auto *description = new KitText(
        i18n::tr(m_ban ? QStringLiteral("banned_from_server_desc") : QStringLiteral("kicked_from_server_desc")),
        kBodyStyle, [] { return AppColors::onSurface(); }, KitText::Mode::wrap);
    description->setFixedWidth(kContentWidth);
    body->addWidget(description);
    // A reason passed along with a kick is ignored, and a ban without one gets neither the line
    // nor the gap above it.
    if (m_ban && !banReason.isEmpty()) {
        body->addSpacing(kReasonGap);
        auto *why = new KitText(
            i18n::tr(QStringLiteral("reason")) + QStringLiteral(": ") + banReason, kBodyStyle,
            [] { return AppColors::textSecondary(); }, KitText::Mode::wrap);
        why->setObjectName(QStringLiteral("ban_reason"));
        why->setFixedWidth(kContentWidth);
        body->addWidget(why);
    }
    outer->addLayout(body);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_ok->setText(i18n::tr(QStringLiteral("ok")));
    m_ok->setObjectName(QStringLiteral("kicked_banned_ok"));
    setButtonVariant(m_ok, ButtonVariant::filled);
    actions->addWidget(m_ok);
    outer->addLayout(actions);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

QStringList KickedBannedDialog::shownTexts() const
{
    QStringList out;
    // isHidden() looks at the label's own flag and not at its ancestors, so the texts are found
    // even before the dialog is shown; isVisible() would miss them then.
    for (QWidget *w : findChildren<QWidget *>())
        if (auto *t = qobject_cast<KitText *>(w); t && !t->isHidden())
            out << t->text();
    return out;
}

KickedBannedDialog *KickedBannedDialog::openOver(QWidget *host, const QString &reason, const QString &banReason)
{
    auto *dialog = new KickedBannedDialog(reason, banReason, overlay::hostFor(host));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // open() returns at once instead of running a nested event loop. The returned pointer dangles
    // once the dialog has closed, so a caller that keeps it should hold a QPointer.
    dialog->open();
    return dialog;
}

void KickedBannedDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::cardBackground());
}
