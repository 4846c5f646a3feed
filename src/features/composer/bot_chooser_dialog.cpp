#include "features/composer/bot_chooser_dialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/bots/bot_text.h"
#include "features/bots/pick_tile.h"
#include "kit/controls/avatar/bot_avatar.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/theme/style_roles.h"

namespace {

constexpr qreal kAvatarRadius = 8; // px
constexpr int kRowPadding = 10;    // px
constexpr int kRowGap = 12;        // px between the picture and the texts
constexpr int kDescriptionLines = 2;

QLabel *rowText(const QString &text, int px, int weight, bots_ui::ToneLabel::ColorRole role)
{
    QLabel *label = bots_ui::toneLabel(text, px, weight, std::move(role));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// `text` cut to `lines` lines of `width` px, the last one ending in an ellipsis when cut.
QString cutToLines(const QString &text, const QFont &font, int width, int lines)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList kept;
    int start = 0;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        start = line.textStart();
        kept << text.mid(start, line.textLength()).trimmed();
    }
    const bool more = layout.createLine().isValid();
    layout.endLayout();
    if (more && !kept.isEmpty())
        kept.last() = QFontMetrics(font).elidedText(text.mid(start), Qt::ElideRight, width);
    return kept.join(QLatin1Char('\n'));
}

} // namespace

ChooserText::ChooserText(QString text, int lines, int width, int pixelSize, int weight, std::function<QColor()> color,
                         QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_lines(std::max(1, lines)), m_width(width), m_color(std::move(color))
{
    QFont f = font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    setFont(f);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedWidth(m_width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString ChooserText::shownText() const
{
    return cutToLines(m_text, font(), std::max(1, width()), m_lines);
}

int ChooserText::heightForWidth(int width) const
{
    const qsizetype lines = cutToLines(m_text, font(), std::max(1, width), m_lines).count(QLatin1Char('\n')) + 1;
    return int(lines * fontMetrics().lineSpacing());
}

QSize ChooserText::sizeHint() const
{
    return {m_width, heightForWidth(m_width)};
}

QSize ChooserText::minimumSizeHint() const
{
    return sizeHint();
}

void ChooserText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(m_color ? m_color() : AppColors::onSurface());
    p.setFont(font());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, shownText());
}

BotChooserDialog::BotChooserDialog(RemoteImages &images, QList<BotCommand> candidates, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("bot-chooser-dialog"));
    const QString title = QLatin1Char('/') + (candidates.isEmpty() ? QString() : candidates.first().name());
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 14);
    column->setSpacing(8);
    QLabel *heading = rowText(title, 18, QFont::Bold, AppColors::onSurface);
    heading->setObjectName(QStringLiteral("title"));
    column->addWidget(heading);
    QLabel *caption =
        rowText(i18n::tr(QStringLiteral("command_which_bot")), 13, QFont::Normal, AppColors::textSecondary);
    caption->setObjectName(QStringLiteral("caption"));
    caption->setWordWrap(true);
    column->addWidget(caption);
    column->addSpacing(4);
    const int textWidth = kWidth - kAvatar - kRowGap - 2 * kRowPadding;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const BotCommand &c = candidates.at(i);
        auto *row = new bots_ui::PickTile(this, true);
        row->setObjectName(QStringLiteral("bot-choice-") + QString::number(i));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(kRowPadding, 8, kRowPadding, 8);
        line->setSpacing(kRowGap);
        auto *avatar = new BotAvatar(images, kAvatar, kAvatarRadius, false, row);
        avatar->setObjectName(QStringLiteral("avatar"));
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatar->setUrl(c.botIconUrl().value_or(QString()));
        line->addWidget(avatar, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new ChooserText(c.botName().isEmpty() ? c.botId() : c.botName(), 1, textWidth, 14, QFont::DemiBold,
                                     AppColors::onSurface, row);
        name->setObjectName(QStringLiteral("name"));
        texts->addWidget(name);
        if (!c.description().isEmpty()) {
            auto *about = new ChooserText(c.description(), kDescriptionLines, textWidth, 12, QFont::Normal,
                                          AppColors::textSecondary, row);
            about->setObjectName(QStringLiteral("description"));
            texts->addWidget(about);
        }
        line->addLayout(texts, 1);
        connect(row, &QAbstractButton::clicked, this, [this, c] {
            m_chosen = c;
            accept();
        });
        column->addWidget(row);
        m_rows.append(row);
    }
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    setButtonVariant(cancel, ButtonVariant::text);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    column->addLayout(actions);
    setFixedWidth(kWidth + column->contentsMargins().left() + column->contentsMargins().right());
}

QCoro::Task<std::optional<BotCommand>> BotChooserDialog::ask(QWidget *context, RemoteImages &images,
                                                             QList<BotCommand> candidates)
{
    if (!context)
        co_return std::nullopt;
    QPointer<BotChooserDialog> dialog(new BotChooserDialog(images, std::move(candidates), overlay::hostFor(context)));
    auto showing = dialogs::openAndWait(dialog);
    const int result = co_await std::move(showing);
    if (!dialog)
        co_return std::nullopt;
    std::optional<BotCommand> chosen = dialog->chosen();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return chosen;
}
