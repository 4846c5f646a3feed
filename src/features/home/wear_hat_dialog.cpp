#include "features/home/wear_hat_dialog.h"

#include <QGridLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "kit/controls/avatar/cosmetics/hat_art.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/theme/app_theme.h"
#include "core/base/async.h"
#include "core/home/panel_rules.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"

namespace {
constexpr int kWearHatDialogColumns = 3;
constexpr int kGridGap = 10;      // px between cards
constexpr int kWearHatDialogInset = 20;        // px around the dialog's content
constexpr qreal kWearHatDialogCardRadius = 12; // px
constexpr Glyph kCheck{0xe5ca};
constexpr Glyph kBlock{0xe14b};
} // namespace

// ---- HatCard

HatCard::HatCard(std::optional<QString> hatId, QWidget *parent) : QPushButton(parent), m_hatId(std::move(hatId))
{
    setObjectName(m_hatId ? QStringLiteral("hat_card_") + *m_hatId : QStringLiteral("hat_card_none"));
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setFixedSize(sizeHint());
    setToolTip(m_hatId ? hatName(*m_hatId) : i18n::tr(QStringLiteral("reward_no_hat")));
}

void HatCard::setMarked(bool marked)
{
    m_marked = marked;
    update();
}

QString HatCard::hatName(const QString &id)
{
    QStringList words = id.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    for (QString &word : words)
        word[0] = word[0].toUpper();
    return words.join(QLatin1Char(' '));
}

void HatCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor accent = AppColors::primary();
    p.setPen(QPen(m_marked ? accent : AppColors::divider(), m_marked ? 2 : 1));
    p.setBrush(m_marked ? colors::withAlpha(accent, 0.08) : AppColors::cardBackground());
    p.drawRoundedRect(card, kWearHatDialogCardRadius, kWearHatDialogCardRadius);
    const qreal side = width() * 0.56;
    const QRectF art((width() - side) / 2, 10, side, side);
    const QString label = m_hatId ? hatName(*m_hatId) : i18n::tr(QStringLiteral("reward_no_hat"));
    if (m_hatId) {
        if (const std::optional<hat_art::Hat> hat = hat_art::hatById(m_hatId)) {
            // The hat alone, on a box below the art so the whole hat shows.
            const QRectF box(art.left(), art.top() + side * 0.55, side, side);
            hat_art::paintHat(&p, box, *hat, hat_art::effectiveTint(std::nullopt), 1, 0, hat->legendary);
        }
    } else {
        glyph::paint(&p, art, kBlock, side * 0.6, AppColors::textSecondary());
    }
    QFont font = p.font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(AppColors::onSurface());
    const QRectF text(4, art.bottom() + 8, width() - 8, height() - art.bottom() - 12);
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               p.fontMetrics().elidedText(label, Qt::ElideRight, int(text.width()) * 2));
    if (m_marked) {
        const QRectF badge(width() - 22, 6, 16, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(badge);
        glyph::paint(&p, badge, kCheck, 12, QColor(Qt::white));
    }
}

// ---- WearHatDialog

WearHatDialog::WearHatDialog(const Member &member, OnPick onPick, QWidget *parent)
    : QDialog(parent), m_onPick(std::move(onPick)), m_selected(member.wornHat())
{
    setObjectName(QStringLiteral("wear_hat_dialog"));
    setWindowTitle(i18n::tr(QStringLiteral("wear_hat_title")));
    setMaximumWidth(kMaxWidth);
    setMinimumWidth(kMaxWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kWearHatDialogInset, kWearHatDialogInset, kWearHatDialogInset, kWearHatDialogInset);
    column->setSpacing(8);
    auto *title = new KitText(i18n::tr(QStringLiteral("wear_hat_title")), TextStyleSpec{18, 800},
                              [] { return AppColors::onSurface(); });
    title->setObjectName(QStringLiteral("wear_hat_title"));
    column->addWidget(title);
    column->addWidget(new KitText(i18n::tr(QStringLiteral("wear_hat_desc")), TextStyleSpec{13, 400},
                                  [] { return AppColors::textSecondary(); }));
    const QStringList granted = home::availableHats(member.roles());
    if (granted.isEmpty()) {
        auto *none = new KitText(i18n::tr(QStringLiteral("wear_hat_none")), TextStyleSpec{13, 500},
                                 [] { return AppColors::onSurface(); });
        none->setObjectName(QStringLiteral("wear_hat_none"));
        column->addWidget(none);
        return;
    }
    auto *grid = new QGridLayout;
    grid->setSpacing(kGridGap);
    QList<HatCard *> cards;
    m_none = new HatCard(std::nullopt, this);
    cards.append(m_none);
    for (const QString &id : granted) {
        if (!hat_art::hatById(id) || m_cards.contains(id))
            continue;
        auto *card = new HatCard(id, this);
        m_cards.insert(id, card);
        m_shown.append(id);
        cards.append(card);
    }
    for (qsizetype i = 0; i < cards.size(); ++i) {
        HatCard *card = cards[i];
        grid->addWidget(card, int(i / kWearHatDialogColumns), int(i % kWearHatDialogColumns));
        connect(card, &QPushButton::clicked, this,
                [this, card] { async::detach(this, pick(card->hatId()), "wear hat pick"); });
    }
    column->addLayout(grid);
    mark();
}

HatCard *WearHatDialog::card(const std::optional<QString> &hatId) const
{
    return hatId ? m_cards.value(*hatId) : m_none;
}

void WearHatDialog::mark()
{
    if (m_none)
        m_none->setMarked(!m_selected);
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setMarked(m_selected && *m_selected == it.key());
}

QCoro::Task<> WearHatDialog::pick(std::optional<QString> hatId)
{
    if (m_busy)
        co_return;
    m_selected = hatId;
    m_busy = true;
    mark();
    QPointer<WearHatDialog> self(this);
    if (m_onPick) {
        // The handler keeps the old hat on a failed save; the dialog closes either way.
        try {
            auto saving = m_onPick(std::move(hatId));
            co_await std::move(saving);
        } catch (...) {
        }
    }
    if (self)
        self->accept();
}

void WearHatDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::cardBackground());
}

QCoro::Task<> WearHatDialog::showPicker(QWidget *host, Member member, OnPick onPick)
{
    auto *dialog = new WearHatDialog(member, std::move(onPick), overlay::hostFor(host));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await dialogs::openAndWait(dialog);
}
