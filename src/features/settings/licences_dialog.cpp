/*
 * Opens with the title, the version and an empty read-only text, and fills that text when the
 * registry has collected its entries. The collecting runs detached, so the dialog can be used or
 * closed meanwhile.
 */
#include "features/settings/licences_dialog.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/legal/app_licenses.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"

LicencesDialog::LicencesDialog(const LicenseRegistry &registry, const QString &versionLabel, QWidget *parent)
    : QDialog(parent), m_notices(new QPlainTextEdit)
{
    setObjectName(QStringLiteral("settings_licences_dialog"));
    setModal(true);
    resize(kWidth, kHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto *title = new KitText(i18n::tr(QStringLiteral("settings_licenses")), TextStyleSpec{20, 800},
                              [] { return AppColors::onSurface(); });
    column->addWidget(title);
    auto *version = new KitText(QStringLiteral("Vebrin ") + versionLabel, TextStyleSpec{13, 500},
                                [] { return AppColors::textSecondary(); });
    column->addWidget(version);
    m_notices->setReadOnly(true);
    m_notices->setObjectName(QStringLiteral("settings_licences_text"));
    column->addWidget(m_notices, 1);
    auto *close = new QPushButton(i18n::tr(QStringLiteral("close")));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(close, 0, Qt::AlignRight);

    QPointer<LicencesDialog> self(this);
    // The lambda captures nothing and takes its data as parameters, which a coroutine keeps in its
    // own frame. Captures would belong to the lambda object, which is gone when the constructor
    // returns, possibly before the collecting ends.
    auto load = [](QPointer<LicencesDialog> self, const LicenseRegistry &registry) -> QCoro::Task<> {
        auto collecting = registry.collect();
        const QList<LicenseEntry> entries = co_await std::move(collecting);
        if (!self)
            co_return;
        QStringList text;
        for (const LicenseEntry &entry : entries) {
            // Each entry becomes its package names on one line, its paragraphs and an empty line.
            // Packages a and b with two paragraphs give "a, b", two paragraph lines and the gap.
            text << entry.packages.join(QStringLiteral(", "));
            text << entry.paragraphs.join(QLatin1Char('\n'));
            text << QString();
        }
        self->m_notices->setPlainText(text.join(QLatin1Char('\n')));
        // Set after the text, so whoever sees loaded() as true also finds the notices in place.
        self->m_loaded = true;
    };
    async::detach(this, load(self, registry), "licence notices");
}

void LicencesDialog::paintEvent(QPaintEvent *)
{
    // The theme is built from the current palette at each paint, so a repaint after a palette
    // change uses the new colours.
    const AppTheme theme = buildAppTheme(AppColors::palette());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    decoration::paintBox(&p, QRectF(rect()), 16, theme.dialog.fill, theme.dialog.border);
}
