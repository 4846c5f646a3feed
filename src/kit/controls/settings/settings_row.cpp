/*
 * Lays out the texts and the trailing control, and switches button behaviour on or off by whether
 * a tap callback is set. setOnTap() adjusts focus, cursor and hover to it, while hitButton() and
 * paintEvent() test the same callback. The toggle row builds on this: a tap on the row and a click
 * on its switch both end in request(), which reports the opposite of the stored value. The display
 * follows only when the owner calls setValue().
 */
#include "kit/controls/settings/settings_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/controls/buttons/kit_paint.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/style_roles.h"
#include "core/theme/app_colors.h"

namespace {
constexpr int kTrailingGap = 12; // px between the texts and the trailing control
} // namespace

SettingsRow::SettingsRow(const QString &title, const QString &subtitle, QWidget *trailing, std::function<void()> onTap,
                         QWidget *parent)
    : QAbstractButton(parent),
      m_title(new KitText(title, TextStyleSpec{15, 500}, [] { return AppColors::onSurface(); })),
      m_subtitle(new KitText(subtitle, TextStyleSpec{12.5, 500, 0, 1.4}, [] { return AppColors::textSecondary(); })),
      m_trailing(trailing)
{
    setMinimumHeight(kMinHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kTrailingGap);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    // The stretches above and below keep the texts centred vertically, also when the title stands
    // alone.
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch(1);
    m_subtitle->setVisible(!subtitle.isEmpty());
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    // This text is not painted, as paintEvent() draws only the highlight and focus ring; the
    // KitText labels show the words.
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setOnTap(std::move(onTap));
    // Connected once; the lambda looks up m_onTap at click time, so setOnTap() can swap or clear
    // the callback freely.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
}

void SettingsRow::setTitle(const QString &title)
{
    m_title->setText(title);
    setText(title);
    setAccessibleName(title);
}

void SettingsRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    setAccessibleDescription(subtitle);
}

void SettingsRow::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover, bool(m_onTap));
    update();
}

bool SettingsRow::hitButton(const QPoint &pos) const
{
    // Without a callback no point counts as a hit, so QAbstractButton ignores the press and no
    // click follows.
    return m_onTap && rect().contains(pos);
}

void SettingsRow::enterEvent(QEnterEvent *event)
{
    update();
    QAbstractButton::enterEvent(event);
}

void SettingsRow::leaveEvent(QEvent *event)
{
    update();
    QAbstractButton::leaveEvent(event);
}

void SettingsRow::paintEvent(QPaintEvent *)
{
    if (!m_onTap)
        return;
    QPainter p(this);
    const QColor wash = kit::highlightFor(this);
    if (wash.alpha() > 0)
        decoration::paintBox(&p, QRectF(rect()), kHighlightRadius, wash);
    if (kit::showsFocusRing(this))
        kit::paintFocusRing(&p, QRectF(rect()), kHighlightRadius);
}

SettingsSwitch::SettingsSwitch(QWidget *parent) : QCheckBox(parent)
{
    setSwitchLook(this);
}

// The base gets no tap callback at first; setOnChanged() at the end installs it, once m_switch is
// set.
SettingsToggleRow::SettingsToggleRow(const QString &title, const QString &subtitle, bool value,
                                     std::function<void(bool)> onChanged, QWidget *parent)
    : SettingsRow(title, subtitle, new SettingsSwitch, {}, parent), m_value(value)
{
    // The cast holds because the trailing widget is the SettingsSwitch created in the initialiser
    // list.
    m_switch = static_cast<SettingsSwitch *>(trailing());
    m_switch->setChecked(value);
    m_switch->setAccessibleName(title);
    // The switch and the row ask for the same change; the row itself keeps the focus.
    m_switch->setFocusPolicy(Qt::NoFocus);
    // clicked() still fires although nextCheckState() does nothing, so the switch keeps showing
    // the old value while the owner decides.
    connect(m_switch, &QAbstractButton::clicked, this, [this] { request(); });
    setOnChanged(std::move(onChanged));
}

void SettingsToggleRow::setValue(bool value)
{
    m_value = value;
    // setChecked() emits toggled() but not clicked(), so a new value does not come back as another
    // request.
    m_switch->setChecked(value);
}

void SettingsToggleRow::setOnChanged(std::function<void(bool)> onChanged)
{
    m_onChanged = std::move(onChanged);
    // Without a callback the switch is disabled and the row stops being tappable, so the value is
    // display only.
    m_switch->setEnabled(bool(m_onChanged));
    if (m_onChanged)
        setOnTap([this] { request(); });
    else
        setOnTap({});
}

void SettingsToggleRow::request()
{
    // With false stored the owner is asked for true; if it does not call setValue(), the next tap
    // asks for true again.
    if (m_onChanged)
        m_onChanged(!m_value);
}
