#include "features/server_settings/welcome_overlay_editor.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/settings/segmented_tabs.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/theme/style_roles.h"

namespace edit = server_settings::overlay_edit;

namespace {
constexpr const char *kAligns[] = {"left", "center", "right"};
constexpr const char *kColours[] = {"white", "primary", "primary_light", "secondary", "gold"};
constexpr Glyph kAlignGlyphs[] = {Glyph{0xe236}, Glyph{0xe234}, Glyph{0xe237}};
constexpr int kSliderSteps = 220; // 0.03 .. 0.25 in steps of 0.001
constexpr double kMinSize = 0.03;
constexpr double kMaxSize = 0.25;
constexpr int kDot = 34;
constexpr int kAlignWidth = 180;

const QString kDefaultSample = QStringLiteral("Henrietta Bj\u00f6rnsd\u00f3ttir-Castellanos");

Qt::CursorShape shapeOf(edit::Cursor c)
{
    switch (c) {
    case edit::Cursor::resizeDiagonalDown:
        return Qt::SizeFDiagCursor;
    case edit::Cursor::resizeDiagonalUp:
        return Qt::SizeBDiagCursor;
    case edit::Cursor::resizeVertical:
        return Qt::SizeVerCursor;
    case edit::Cursor::resizeHorizontal:
        return Qt::SizeHorCursor;
    case edit::Cursor::move:
        return Qt::SizeAllCursor;
    case edit::Cursor::cross:
        break;
    }
    return Qt::CrossCursor;
}

// The pixels of `layer` that are not clear, with two clear ones around them (what smooth scaling
// reads past an edge), inside the layer.
QRect inkOf(const QImage &layer)
{
    int left = layer.width(), right = -1, top = layer.height(), bottom = -1;
    for (int y = 0; y < layer.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            if (qAlpha(row[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (right < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-2, -2, 2, 2).intersected(layer.rect());
}

bool fromMouse(const QMouseEvent *event)
{
    const QPointingDevice *device = event->pointingDevice();
    return !device || device->type() == QInputDevice::DeviceType::Mouse;
}

// A round swatch of one name colour, ringed when chosen.
class ColourDot : public QAbstractButton
{
public:
    ColourDot(const QString &name, QWidget *parent) : QAbstractButton(parent), m_name(name)
    {
        setCheckable(true);
        setFixedSize(kDot, kDot);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("welcome_overlay_color_") + name);
        setToolTip(i18n::tr(QStringLiteral("welcome_color_") + name));
        setAccessibleName(toolTip());
    }
    const QString &name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF all = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            p.setPen(QPen(AppColors::pick(QColor(Qt::white), QColor::fromRgba(0xFF1E1F22)), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(all);
        }
        p.setPen(QPen(QColor(0, 0, 0, 66), 1));
        p.setBrush(welcomeOverlayColor(m_name));
        p.drawEllipse(all.adjusted(4, 4, -4, -4));
    }

private:
    QString m_name;
};
} // namespace

// ---- the preview ------------------------------------------------------------------------------

OverlayPreview::OverlayPreview(QImage image, QString text, WelcomeOverlay overlay, QWidget *parent)
    : WelcomeNameOnImage(std::move(image), std::move(text), std::move(overlay), parent)
{
    setObjectName(QStringLiteral("welcome_overlay_preview"));
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
}

std::optional<QSizeF> OverlayPreview::imageSize() const
{
    const QSizeF size = imageRect().size();
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return size;
}

void OverlayPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = imageRect();
    // The picture scaled to the preview once: a drag only blits it (scaling it on every frame
    // costs more than the rest of the frame).
    const qreal dpr = devicePixelRatioF();
    const Scaled scaledKey{image().cacheKey(), area.size(), dpr};
    if (area.width() < 1 || area.height() < 1)
        return;
    if (!(scaledKey == m_scaledKey) || m_scaled.isNull()) {
        m_scaled = QImage(QSize(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr))),
                          QImage::Format_ARGB32_Premultiplied);
        m_scaled.setDevicePixelRatio(dpr);
        m_scaled.fill(Qt::transparent);
        QPainter scaled(&m_scaled);
        scaled.setRenderHint(QPainter::Antialiasing);
        scaled.setRenderHint(QPainter::SmoothPixmapTransform);
        scaled.drawImage(QRectF(QPointF(0, 0), area.size()), image());
        m_scaledKey = scaledKey;
    }
    p.drawImage(area.topLeft(), m_scaled);
    if (area.width() < kMinSidePx || area.height() < kMinSidePx)
        return;
    const QRectF box = welcome::boxRect(overlay(), area.size());
    // While a handle is dragged the name is drawn at half density: its glow costs more than a
    // frame at full density. The release draws it in full again.
    const bool resizing = m_drag.mode() == edit::DragMode::resize;
    const qreal ratio = dpr * (resizing ? 0.5 : 1.0);
    const Layer key{text(), area.size(), box.size(), overlay().size(), overlay().align(), overlay().color(),
                    overlay().glow(), ratio};
    if (!(key == m_layerKey) || m_layer.isNull()) {
        // Scaled by the painter: a picture whose pixel ratio is below one is painted as if at
        // one, which would cut the half-density name at the middle of the preview.
        m_layer = QImage(QSize(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio))),
                         QImage::Format_ARGB32_Premultiplied);
        m_layer.fill(Qt::transparent);
        QPainter named(&m_layer);
        named.setRenderHint(QPainter::Antialiasing);
        named.scale(ratio, ratio);
        paintName(named, QRectF(QPointF(0, 0), area.size()), text(), overlay());
        named.end();
        m_layerInk = inkOf(m_layer);
        m_layerKey = key;
        m_layerAt = box.topLeft();
    }
    // Only the part that holds the name: the rest of the layer is clear.
    if (!m_layerInk.isEmpty()) {
        const QRectF source(m_layerInk);
        const QPointF origin = area.topLeft() + (box.topLeft() - m_layerAt);
        p.drawImage(QRectF(origin + source.topLeft() / ratio, source.size() / ratio), m_layer, source);
    }

    // The editor's own frame and handles (members never see them).
    const QRectF frame = box.translated(area.topLeft());
    QPen dark(QColor(0, 0, 0, 102), 3, Qt::CustomDashLine);
    dark.setDashPattern({2, 4 / 3.0});
    QPen light(QColor(255, 255, 255, 230), 1.4, Qt::CustomDashLine);
    light.setDashPattern({6 / 1.4, 4 / 1.4});
    p.setBrush(Qt::NoBrush);
    const QRectF edge = frame.adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(dark);
    p.drawRect(edge);
    p.setPen(light);
    p.drawRect(edge);
    p.setPen(QPen(AppColors::background(), 1.5));
    p.setBrush(QColor(255, 255, 255, 230));
    for (const welcome::BoxHandle handle : welcome::kBoxHandles) {
        const QPointF c = welcome::handleCenter(frame, handle);
        p.drawRoundedRect(QRectF(c.x() - kHandlePx / 2, c.y() - kHandlePx / 2, kHandlePx, kHandlePx), 3, 3);
    }
}

void OverlayPreview::hover(const QPointF &point)
{
    const auto size = imageSize();
    if (!size)
        return;
    const Qt::CursorShape shape = shapeOf(edit::cursorFor(edit::hitTest(overlay(), *size, point, true)));
    if (cursor().shape() != shape)
        setCursor(shape);
}

void OverlayPreview::mousePressEvent(QMouseEvent *event)
{
    const auto size = imageSize();
    if (!size || event->button() != Qt::LeftButton)
        return;
    m_last = event->position();
    const WelcomeOverlay shown = m_drag.begin(overlay(), *size, event->position(), fromMouse(event));
    if (!(shown == overlay())) {
        setOverlay(shown);
        Q_EMIT edited(shown);
    }
}

void OverlayPreview::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag.active()) {
        hover(event->position());
        return;
    }
    const QPointF delta = event->position() - m_last;
    m_last = event->position();
    const WelcomeOverlay next = m_drag.update(overlay(), delta);
    if (!(next == overlay())) {
        setOverlay(next);
        Q_EMIT edited(next);
    }
}

void OverlayPreview::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_drag.end();
    update();
    hover(event->position());
}

// ---- the dialog -------------------------------------------------------------------------------

WelcomeOverlayEditor::WelcomeOverlayEditor(QImage image, std::optional<WelcomeOverlay> overlay, QString serverName,
                                           QWidget *parent)
    : QDialog(parent), m_overlay(edit::editorStart(overlay)), m_serverName(std::move(serverName))
{
    setWindowTitle(i18n::tr(QStringLiteral("welcome_overlay_editor_title")));
    setMaximumWidth(kMaxWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *body = new QWidget(scroll);
    scroll->setWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);

    column->addWidget(new SettingsSectionTitle(i18n::tr(QStringLiteral("welcome_overlay_editor_title")), nullptr, body));
    column->addWidget(new SettingsIntro(i18n::tr(QStringLiteral("welcome_overlay_drag_hint")), body));

    // The preview draws a copy scaled once to its size (twice that for dense screens), so a drag
    // over a large picture repaints a small one.
    QSizeF fitted(240, 160);
    if (!image.isNull())
        fitted = QSizeF(image.size()).scaled(QSizeF(kPreviewWidth, kPreviewHeight), Qt::KeepAspectRatio);
    const QSize backing = (fitted * 2).toSize();
    const QImage shown = image.isNull() || (image.width() <= backing.width() && image.height() <= backing.height())
                             ? image
                             : image.scaled(backing, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_preview = new OverlayPreview(shown, QString(), m_overlay, body);
    if (!image.isNull()) {
        m_preview->setFixedSize(fitted.toSize());
    } else {
        m_preview->setFixedSize(240, 160);
    }
    column->addWidget(m_preview, 0, Qt::AlignHCenter);
    connect(m_preview, &OverlayPreview::edited, this, [this](const WelcomeOverlay &o) { setOverlay(o); });

    column->addWidget(new SettingsFieldLabel(i18n::tr(QStringLiteral("welcome_overlay_text")), body));
    m_text = new QLineEdit(m_overlay.text().value_or(QString()), body);
    m_text->setObjectName(QStringLiteral("welcome_overlay_text"));
    m_text->setMaxLength(kMaxText);
    m_text->setPlaceholderText(QStringLiteral("{username}"));
    column->addWidget(m_text);
    column->addWidget(new SettingsHint(i18n::tr(QStringLiteral("welcome_overlay_text_help")), body));
    connect(m_text, &QLineEdit::textChanged, this, [this](const QString &text) {
        WelcomeOverlay::Changes c;
        c.text = text;
        setOverlay(m_overlay.copyWith(c));
    });

    column->addWidget(new SettingsFieldLabel(i18n::tr(QStringLiteral("welcome_overlay_size")), body));
    m_size = new QSlider(Qt::Horizontal, body);
    m_size->setObjectName(QStringLiteral("welcome_overlay_size_slider"));
    m_size->setRange(0, kSliderSteps);
    column->addWidget(m_size);
    column->addWidget(new SettingsHint(i18n::tr(QStringLiteral("welcome_overlay_max_size_help")), body));
    connect(m_size, &QSlider::valueChanged, this, [this](int v) {
        WelcomeOverlay::Changes c;
        c.size = kMinSize + (kMaxSize - kMinSize) * v / kSliderSteps;
        setOverlay(m_overlay.copyWith(c));
    });

    column->addWidget(new SettingsFieldLabel(i18n::tr(QStringLiteral("welcome_overlay_align")), body));
    QList<Segment> segments;
    for (int i = 0; i < 3; ++i)
        segments.append(Segment{QString(), kAlignGlyphs[i]});
    m_align = new SegmentedTabs(1, segments, [this](int index) {
        WelcomeOverlay::Changes c;
        c.align = QString::fromLatin1(kAligns[std::clamp(index, 0, 2)]);
        setOverlay(m_overlay.copyWith(c));
    }, SegmentedTabs::kDefaultHeight, {}, body);
    m_align->setObjectName(QStringLiteral("welcome_overlay_align"));
    m_align->setFixedWidth(kAlignWidth);
    m_align->setLayoutDirection(Qt::LeftToRight);
    for (int i = 0; i < 3; ++i) {
        const QString key = QStringLiteral("welcome_overlay_align_") + QLatin1String(kAligns[i]);
        m_align->segment(i)->setObjectName(key);
        m_align->segment(i)->setToolTip(i18n::tr(key));
        m_align->segment(i)->setAccessibleName(i18n::tr(key));
    }
    column->addWidget(m_align);

    column->addWidget(new SettingsFieldLabel(i18n::tr(QStringLiteral("welcome_overlay_color")), body));
    auto *dots = new QHBoxLayout;
    dots->setSpacing(8);
    for (const char *name : kColours) {
        auto *dot = new ColourDot(QString::fromLatin1(name), body);
        connect(dot, &QAbstractButton::clicked, this, [this, dot] {
            WelcomeOverlay::Changes c;
            c.color = static_cast<ColourDot *>(dot)->name();
            setOverlay(m_overlay.copyWith(c));
        });
        m_colours.append(dot);
        dots->addWidget(dot);
    }
    dots->addStretch();
    column->addLayout(dots);

    m_glow = new SettingsToggleRow(i18n::tr(QStringLiteral("welcome_overlay_glow")), QString(), m_overlay.glow(),
                                   [this](bool on) {
                                       WelcomeOverlay::Changes c;
                                       c.glow = on;
                                       setOverlay(m_overlay.copyWith(c));
                                   });
    m_glow->setObjectName(QStringLiteral("welcome_overlay_glow"));
    column->addWidget(new SettingsGroup({m_glow}, SettingsGroup::kDefaultSpacing, body));

    column->addWidget(new SettingsFieldLabel(i18n::tr(QStringLiteral("welcome_overlay_sample")), body));
    m_sample = new QLineEdit(kDefaultSample, body);
    m_sample->setObjectName(QStringLiteral("welcome_overlay_sample"));
    m_sample->setMaxLength(kMaxSample);
    m_sample->setPlaceholderText(i18n::tr(QStringLiteral("welcome_overlay_sample_hint")));
    column->addWidget(m_sample);
    column->addWidget(new SettingsHint(i18n::tr(QStringLiteral("welcome_overlay_sample_help")), body));
    connect(m_sample, &QLineEdit::textChanged, this, [this] { m_preview->setText(previewText()); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")), body);
    cancel->setObjectName(QStringLiteral("welcome_overlay_cancel"));
    setButtonVariant(cancel, ButtonVariant::text);
    auto *save = new QPushButton(i18n::tr(QStringLiteral("save")), body);
    save->setObjectName(QStringLiteral("welcome_overlay_save"));
    setButtonVariant(save, ButtonVariant::filled);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);

    m_preview->setText(previewText());
    refreshControls();
}

QString WelcomeOverlayEditor::previewText() const
{
    const QString sample = m_sample->text();
    const QString name = sample.trimmed().isEmpty() ? i18n::tr(QStringLiteral("welcome_overlay_username")) : sample;
    return WelcomeOverlay::render(m_overlay.text(), name, m_serverName);
}

WelcomeOverlay WelcomeOverlayEditor::result() const
{
    return edit::editorResult(m_overlay, m_preview->imageSize());
}

void WelcomeOverlayEditor::setOverlay(const WelcomeOverlay &overlay)
{
    m_overlay = overlay;
    m_preview->setOverlay(overlay);
    m_preview->setText(previewText());
    refreshControls();
}

void WelcomeOverlayEditor::refreshControls()
{
    const QSignalBlocker blockSize(m_size);
    m_size->setValue(int(std::lround((std::clamp(m_overlay.size(), kMinSize, kMaxSize) - kMinSize) /
                                     (kMaxSize - kMinSize) * kSliderSteps)));
    int align = 1;
    for (int i = 0; i < 3; ++i)
        if (m_overlay.align() == QLatin1String(kAligns[i]))
            align = i;
    m_align->setSelectedIndex(align);
    for (QAbstractButton *dot : m_colours)
        dot->setChecked(static_cast<ColourDot *>(dot)->name() == m_overlay.color());
    m_glow->setValue(m_overlay.glow());
}

QCoro::Task<std::optional<WelcomeOverlay>> WelcomeOverlayEditor::edit(QWidget *parent, QImage image,
                                                                      std::optional<WelcomeOverlay> overlay,
                                                                      QString serverName)
{
    QPointer<WelcomeOverlayEditor> dialog =
        new WelcomeOverlayEditor(std::move(image), std::move(overlay), std::move(serverName), parent);
    auto waiting = dialogs::openAndWait(dialog.data());
    const int code = co_await std::move(waiting);
    if (!dialog)
        co_return std::nullopt;
    if (code != QDialog::Accepted) {
        dialog->deleteLater();
        co_return std::nullopt;
    }
    const WelcomeOverlay out = dialog->result();
    dialog->deleteLater();
    co_return out;
}
