/*
 * Builds the two dialogs of a forge purchase, one asking to confirm a price and one shown when the
 * balance falls short. Both are coroutines: they assemble a dialog inside the context's window,
 * wait for it to finish and return true only if it was accepted. Nothing is bought or opened here;
 * acting on the answer is up to the caller. The small widgets above them paint the decorated parts
 * of the second dialog.
 */
#include "features/forge/forge_dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/services/price_catalog.h"
#include "core/theme/app_colors.h"
#include "features/forge/forge_art.h"
#include "features/forge/forge_items.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/in_window.h"
#include "kit/controls/dialogs/overlay_host.h"

namespace {

constexpr int kConfirmWidth = 420;
constexpr int kShortWidth = 460;

// Groups digits by the default locale, for example 12500 as 12,500 in US English.
QString n(qint64 v)
{
    return QLocale().toString(v);
}

// The band over the not-enough dialog: the rarity's glow behind the item's art.
class ItemBand : public QWidget
{
public:
    ItemBand(RewardItem item, QWidget *parent) : QWidget(parent), m_item(std::move(item)) { setFixedHeight(170); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor rarity = forge::rarityColor(m_item.rarity());
        const QPointF centre = rect().center();
        const double r = height() / 2.0;
        // The radius is half the fixed height, 85 px, and the glow is fully transparent from 0.8
        // of it, 68 px out. It therefore fades away before the band's top and bottom edges and
        // shows no cut.
        QRadialGradient g(centre, r);
        QColor c = rarity;
        c.setAlphaF(0.3f);
        g.setColorAt(0, c);
        c.setAlphaF(0);
        g.setColorAt(0.8, c);
        p.fillRect(rect(), g);
        // The art's 120 px square leaves 25 px free above and below it.
        forge::paintArt(p, m_item, QRectF(centre.x() - 60, centre.y() - 60, 120, 120));
    }

private:
    RewardItem m_item;
};

// The balance against the price, in the rarity colour on a faint track.
class ShortBar : public QWidget
{
public:
    // `fill` is a share from 0 to 1. It is not clamped here, so the caller has to keep it in
    // range.
    ShortBar(double fill, QColor color, QWidget *parent) : QWidget(parent), m_fill(fill), m_color(color)
    {
        setObjectName(QStringLiteral("forge_short_bar"));
        setFixedHeight(12);
    }
    double fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor track = AppColors::divider();
        track.setAlphaF(0.5f);
        p.setBrush(track);
        p.drawRoundedRect(rect(), 7, 7);
        // With nothing to show, only the track is drawn. Otherwise the bar is that share of the
        // width: 0.25 of 400 px is 100 px.
        if (m_fill > 0) {
            p.setBrush(m_color);
            p.drawRoundedRect(QRectF(0, 0, width() * m_fill, height()), 7, 7);
        }
    }

private:
    double m_fill;
    QColor m_color;
};

// The suggested pack's box: the rarity colour at 10 % with a 45 % border.
class PackBox : public QWidget
{
public:
    PackBox(QColor color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        setObjectName(QStringLiteral("forge_short_pack"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        fill.setAlphaF(0.1f);
        QColor border = m_color;
        border.setAlphaF(0.45f);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the
        // widget instead of having its outer half clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }

private:
    QColor m_color;
};

// The dialog deletes itself when it closes, so callers keep it in a QPointer and must not rely on
// it after the wait. The width is an upper limit, and the dialog may be narrower.
QDialog *makeDialog(QWidget *context, const char *name, int width)
{
    auto *dialog = new QDialog(overlay::hostFor(context));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setMaximumWidth(width);
    overlay::inWindow(dialog, context);
    return dialog;
}

QLabel *label(const QString &text, QWidget *parent, const char *name = nullptr)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

// Title and body are taken by value because the coroutine may still be suspended after the
// caller's own strings are gone.
QCoro::Task<bool> forge::askConfirm(QWidget *context, QString title, QString body, qint64 price)
{
    QPointer<QDialog> dialog = makeDialog(context, "forge_confirm_dialog", kConfirmWidth);
    auto *layout = new QVBoxLayout(dialog);
    auto *heading = label(title, dialog, "forge_confirm_title");
    QFont f = heading->font();
    f.setPixelSize(18);
    f.setWeight(QFont::Bold);
    heading->setFont(f);
    layout->addWidget(heading);
    layout->addWidget(label(body, dialog, "forge_confirm_body"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")), dialog);
    cancel->setObjectName(QStringLiteral("forge_confirm_cancel"));
    auto *buy =
        new QPushButton(i18n::trArgs(QStringLiteral("forge_buy_for"), {{QStringLiteral("price"), n(price)}}), dialog);
    buy->setObjectName(QStringLiteral("forge_confirm"));
    // Makes Enter confirm the purchase.
    buy->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(buy, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(buy);
    layout->addLayout(buttons);
    const int result = co_await dialogs::openAndWait(dialog);
    // Cancel and any other result besides Accepted count as no.
    co_return result == QDialog::Accepted;
}

// The part with the pack appears only when the offer carries one; the rest of the dialog works
// without it. `offer` is a copy owned by the coroutine, so it stays valid through the wait.
QCoro::Task<bool> forge::askShort(QWidget *context, ShortOffer offer)
{
    QPointer<QDialog> dialog = makeDialog(context, "forge_short_dialog", kShortWidth);
    const QColor rarity = rarityColor(offer.item.rarity());
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new ItemBand(offer.item, dialog));
    auto *title = label(i18n::trArgs(QStringLiteral("forge_short_title"), {{QStringLiteral("n"), n(offer.gap)}}),
                        dialog, "forge_short_title");
    title->setAlignment(Qt::AlignCenter);
    QFont big = title->font();
    big.setPixelSize(24);
    big.setWeight(QFont::ExtraBold);
    title->setFont(big);
    layout->addWidget(title);
    auto *row = new QHBoxLayout;
    auto *name = new QLabel(dialog);
    // This label does not wrap, so a long name is shortened to 460 - 160 = 300 px. The constant is
    // used because the dialog has not been laid out yet and has no real width to measure.
    name->setText(QFontMetrics(name->font()).elidedText(offer.name, Qt::ElideRight, kShortWidth - 160));
    row->addWidget(name, 1);
    row->addWidget(label(n(offer.balance) + QStringLiteral(" / ") + n(offer.price), dialog, "forge_short_balance"));
    layout->addLayout(row);
    // A balance of 300 against a price of 1200 gives 0.25. The clamp holds a balance above the
    // price at a full bar and a negative one at empty, and a price of zero skips the division.
    const double fill = offer.price > 0 ? std::clamp(double(offer.balance) / double(offer.price), 0.0, 1.0) : 0.0;
    layout->addWidget(new ShortBar(fill, rarity, dialog));
    if (offer.pack) {
        auto *box = new PackBox(rarity, dialog);
        auto *inner = new QVBoxLayout(box);
        auto *covers =
            label(i18n::trArgs(QStringLiteral("forge_pack_covers"), {{QStringLiteral("n"), n(offer.pack->sparks)}}),
                  box, "forge_pack_covers");
        QFont strong = covers->font();
        strong.setWeight(QFont::Bold);
        covers->setFont(strong);
        inner->addWidget(covers);
        // The money amount is optional and is left out when unknown, so the line may hold just the
        // remainder. That is what stays after the gap is covered: a pack of 1000 with a gap of 900
        // leaves 100.
        QStringList under;
        if (offer.pack->amount)
            under << PriceCatalog::money(*offer.pack->amount, offer.pack->currency);
        under << i18n::trArgs(QStringLiteral("forge_left_over"),
                              {{QStringLiteral("left"), n(offer.pack->sparks - offer.gap)}});
        auto *left = label(under.join(QStringLiteral(" · ")), box, "forge_left_over");
        left->setStyleSheet(QStringLiteral("color: %1;").arg(rarity.name()));
        inner->addWidget(left);
        layout->addWidget(box);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *later = new QPushButton(i18n::tr(QStringLiteral("forge_not_now")), dialog);
    later->setObjectName(QStringLiteral("forge_not_now"));
    QObject::connect(later, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(later);
    // The accept button exists only if the offer has a way out; without it the dialog offers just
    // the dismissing button. Its text names the pack's size when there is a pack and is general
    // otherwise.
    if (offersWayOut(offer)) {
        auto *get = new QPushButton(
            offer.pack ? i18n::trArgs(QStringLiteral("forge_get_n"), {{QStringLiteral("n"), n(offer.pack->sparks)}})
                       : i18n::tr(QStringLiteral("forge_get_sparks")),
            dialog);
        get->setObjectName(QStringLiteral("forge_short_get"));
        get->setDefault(true);
        QObject::connect(get, &QPushButton::clicked, dialog, &QDialog::accept);
        buttons->addWidget(get);
    }
    layout->addLayout(buttons);
    const int result = co_await dialogs::openAndWait(dialog);
    // True means the user chose to get more Sparks, not that any were obtained.
    co_return result == QDialog::Accepted;
}
