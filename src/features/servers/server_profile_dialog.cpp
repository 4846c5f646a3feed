/*
 * Shows a server's profile in a scrolling dialog that is filled once, in the constructor. From top
 * to bottom it holds a painted header, the name, the description, the tags and a box of facts;
 * parts without data are left out. The header's pictures arrive later through the image service
 * and trigger a repaint, with a gradient and an initial standing in until then. The tag and fact
 * texts are also kept as plain lists while the widgets are made, and the accessors return those.
 */
#include "features/servers/server_profile_dialog.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "core/context/app_context.h"
#include "core/context/ui_services.h"
#include "core/home/server_status_rules.h"
#include "core/l10n/translations.h"
#include "core/models/record_rules.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "core/utils/text/text_cut.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/theme/app_theme.h"

namespace servers_ui {
namespace {

constexpr int kHeaderHeight = 140;
constexpr int kIconSide = 64;
constexpr int kIconRing = 4;
constexpr int kIconStart = 20;
constexpr int kIconBelow = 28; // the icon reaches this far below the header

// The banner (or the primary gradient) with the icon circle hanging over its lower edge.
class ProfileHeader : public QWidget
{
public:
    ProfileHeader(AppContext &app, const Server &server, QWidget *parent) : QWidget(parent), m_name(server.name())
    {
        setObjectName(QStringLiteral("server-profile-header"));
        // The header is 168 px high: 140 for the banner and 28 for the part of the icon that hangs
        // below it.
        setFixedHeight(kHeaderHeight + kIconBelow);
        m_alignY = server.bannerAlignment().y;
        // The pictures are separate requests, so either can come first or not at all; each has its
        // own fallback in paintEvent().
        fetch(app, server.bannerUrl().value_or(QString()), m_banner);
        fetch(app, server.iconUrl().value_or(QString()), m_icon);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF band(0, 0, width(), kHeaderHeight);
        if (m_banner.isNull()) {
            QLinearGradient wash(band.topLeft(), band.topRight());
            wash.setColorAt(0, AppColors::primary());
            wash.setColorAt(1, AppColors::primaryLight());
            p.fillRect(band, wash);
        } else {
            const QSizeF scaled = QSizeF(m_banner.size()).scaled(band.size(), Qt::KeepAspectRatioByExpanding);
            // Places the part of the banner that does not fit: alignment -1 shows its top, 0 its
            // middle, 1 its bottom. A picture scaled to 400 x 300 over a 400 x 140 band gets y =
            // 0, -80 or -160.
            const qreal y = (band.height() - scaled.height()) * (m_alignY + 1) / 2;
            p.save();
            // The scaled picture is usually larger than the band; without the clip it would run
            // into the strip below.
            p.setClipRect(band);
            p.drawImage(QRectF(QPointF((band.width() - scaled.width()) / 2, y), scaled), m_banner);
            p.restore();
        }
        // Painted by hand, so the mirroring for right-to-left languages is done here too: in a 400
        // px wide header the icon starts at 316 instead of 20.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const qreal x = rtl ? width() - kIconStart - kIconSide : kIconStart;
        // Spans 104 to 168 from the top, so 36 px of the icon lie on the banner and 28 below it.
        const QRectF circle(x, kHeaderHeight + kIconBelow - kIconSide, kIconSide, kIconSide);
        p.setPen(Qt::NoPen);
        // A ring in the panel's colour makes the icon look cut out of the banner.
        p.setBrush(AppColors::panelBackground());
        p.drawEllipse(circle.adjusted(-kIconRing, -kIconRing, kIconRing, kIconRing));
        QPainterPath clip;
        clip.addEllipse(circle);
        p.save();
        p.setClipPath(clip);
        if (!m_icon.isNull()) {
            // Fills the circle and centres the picture, so an icon that is not square loses its
            // edges and is not stretched.
            const QSizeF scaled = QSizeF(m_icon.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), m_icon);
        } else {
            p.fillRect(circle, AppColors::primary());
            p.setFont(TextStyleSpec{26, 700}.font());
            p.setPen(Qt::white);
            p.drawText(circle, Qt::AlignCenter, text::initialOf(m_name.trimmed(), QStringLiteral("S")).toUpper());
        }
        p.restore();
    }

private:
    // `into` must be a member of this header, because the callback writes through its address
    // after this call may have returned. An empty address requests nothing and leaves the picture
    // null, which selects the fallback.
    void fetch(AppContext &app, const QString &url, QImage &into)
    {
        if (url.isEmpty())
            return;
        QImage *target = &into;
        app.ui().images().fetch(QUrl(url), this, [this, target](const QImage &image) {
            *target = image;
            update();
        });
    }

    QString m_name;
    double m_alignY = 0;
    QImage m_banner;
    QImage m_icon;
};

// A tag chip: the primary colour on a 15 % tint of it.
class TagChip : public QWidget
{
public:
    TagChip(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
    {
        setObjectName(QStringLiteral("server-profile-tag"));
        // Measured with the same font that paintEvent() uses; a change to one must be made to the
        // other, or the text no longer fits. The 20 extra pixels give 10 on each side, and the
        // corner radius of 12 is half the height, for fully round ends.
        const QFontMetrics metrics(TextStyleSpec{12, 600}.font());
        setFixedSize(metrics.horizontalAdvance(text) + 20, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colors::withAlpha(AppColors::primary(), 0.15));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        p.setFont(TextStyleSpec{12, 600}.font());
        p.setPen(AppColors::primary());
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

// Text that is not a time is returned unchanged, so the row still shows something. The move to
// local time comes before the date is taken, since it can change the day: 23:30 UTC is already the
// next day at UTC+2.
QString profileDate(const QString &text)
{
    const std::optional<QDateTime> at = rules::parseTime(text);
    if (!at)
        return text;
    return home::mediumDate(at->toLocalTime().date(), i18n::currentLanguage());
}

// `server` is moved into m_server, so the body reads only the member.
ServerProfileDialog::ServerProfileDialog(AppContext &app, Server server, QWidget *parent)
    : QDialog(parent), m_app(&app), m_server(std::move(server))
{
    setObjectName(QStringLiteral("server-profile"));
    setWindowTitle(i18n::tr(QStringLiteral("server_profile")));
    setMaximumSize(kMaxWidth, kMaxHeight);
    resize(kMaxWidth, kMaxHeight);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, so only its height can need scrolling.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(12);
    column->addWidget(new ProfileHeader(app, m_server, content));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 0, 20, 0);
    body->setSpacing(12);
    column->addLayout(body);
    auto *name = new KitText(m_server.name(), TextStyleSpec{22, 700}, [] { return AppColors::onSurface(); });
    name->setObjectName(QStringLiteral("server-profile-name"));
    // Room for two lines of the 22 px name at a line height of 1.4: 61.6, cut to 61 px.
    name->setMaximumHeight(int(2 * 22 * 1.4));
    body->addWidget(name);
    // Trimmed first, so a description of blanks only adds no empty block.
    const QString description = m_server.description().value_or(QString()).trimmed();
    if (!description.isEmpty()) {
        auto *text = new KitText(description, TextStyleSpec{14, 400, 0, 1.4}, [] { return AppColors::textSecondary(); });
        text->setObjectName(QStringLiteral("server-profile-description"));
        body->addWidget(text);
    }
    if (!m_server.tags().isEmpty()) {
        // Chips wrap: rows of what fits the dialog's inner width.
        auto *tags = new QWidget;
        auto *rows = new QVBoxLayout(tags);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        QHBoxLayout *row = nullptr;
        int used = 0;
        // The dialog's greatest width less the 20 px margins of the body on both sides.
        const int inner = kMaxWidth - 40;
        for (const QString &tag : m_server.tags()) {
            auto *chip = new TagChip(tag, tags);
            m_tags << tag;
            // Starts a new row when the chip would pass the inner width; `used` already counts the
            // gap after each earlier chip. With 400 px and chips of 150, 150 and 120, the third
            // would reach 316 + 120 = 436 and so opens a second row. A chip wider than a whole row
            // still gets one to itself.
            if (!row || used + chip->width() > inner) {
                if (row)
                    row->addStretch(1);
                row = new QHBoxLayout;
                row->setSpacing(8);
                rows->addLayout(row);
                used = 0;
            }
            row->addWidget(chip);
            used += chip->width() + 8;
        }
        // The loop closes a row only when it opens the next, so the last one gets its stretch
        // here; without it the chips would not stay together at the start.
        if (row)
            row->addStretch(1);
        body->addWidget(tags);
    }

    auto *facts = new QFrame;
    facts->setObjectName(QStringLiteral("server-profile-facts"));
    facts->setFrameShape(QFrame::StyledPanel);
    auto *box = new QVBoxLayout(facts);
    box->setContentsMargins(12, 4, 12, 4);
    box->setSpacing(0);
    // This row is present for every server, so it is the one that goes without a dividing line.
    addFact(box, i18n::tr(QStringLiteral("members")), QString::number(m_server.memberCount()), true);
    // In this mode the dialog has no row on whether the server is public.
    if (!app.offgridMode()) {
        if (m_server.isPublic())
            addFact(box, i18n::tr(QStringLiteral("public_server")), i18n::tr(QStringLiteral("public_server")), false);
        else
            addFact(box, i18n::tr(QStringLiteral("settings")), QStringLiteral("Private"), false);
    }
    // A date that is missing or empty adds no row, and so no dividing line either.
    if (const auto created = m_server.createdAt(); created && !created->isEmpty())
        addFact(box, i18n::tr(QStringLiteral("created")), profileDate(*created), false);
    if (const auto joined = m_server.joinedAt(); joined && !joined->isEmpty())
        addFact(box, i18n::tr(QStringLiteral("joined")), profileDate(*joined), false);
    body->addWidget(facts);
    // Takes up spare height, so a short profile stays at the top instead of spreading out.
    column->addStretch(1);
}

// Adds one row, with a line above it unless it is the first, and records it as "label: value".
// m_facts therefore has the same order as the rows on screen.
void ServerProfileDialog::addFact(QVBoxLayout *box, const QString &label, const QString &value, bool first)
{
    if (!first) {
        auto *line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFixedHeight(1);
        box->addWidget(line);
    }
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 10, 0, 10);
    auto *left = new KitText(label, TextStyleSpec{14, 500}, [] { return AppColors::textSecondary(); },
                             KitText::Mode::elide);
    auto *right = new KitText(value, TextStyleSpec{14, 600}, [] { return AppColors::onSurface(); }, KitText::Mode::elide);
    row->addWidget(left);
    row->addStretch(1);
    row->addWidget(right);
    // The labels were made without a parent; they get one here, when the row joins the box's
    // layout.
    box->addLayout(row);
    m_facts << label + QStringLiteral(": ") + value;
}

QStringList ServerProfileDialog::facts() const
{
    return m_facts;
}

QStringList ServerProfileDialog::tagTexts() const
{
    return m_tags;
}

} // namespace servers_ui
