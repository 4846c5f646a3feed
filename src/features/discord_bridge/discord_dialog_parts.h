#pragma once
// The small pieces the import bridge's dialogs are built of: a spinner, labels, role swatches, the
// speaker icon of a voice channel, a column, and the answers of a bridge whose session is gone.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/json.h"
#include "core/services/discord_bridge/discord_bridge_service.h"
#include "kit/controls/buttons/spinner_animation.h"

class QLabel;

namespace discord::parts {

// A small spinning arc, painted from the theme.
class Spinner : public QWidget
{
public:
    explicit Spinner(int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    kit::SpinnerAnimation m_animation;
};

// The font scaled by `factor`, whether it is sized in points or in pixels.
QFont scaled(QFont f, qreal factor);
// A plain-text label that wraps.
QLabel *wrappedLabel(const QString &text, QWidget *parent = nullptr);
// A wrapped label in the secondary colour, 85 % of the usual size.
QLabel *smallLabel(const QString &text, bool bold = false);
// The role's colour: "#rrggbb" read as a hexadecimal RGB number, drawn opaque; grey otherwise.
QColor roleColor(const QString &color);
// A round swatch of `color`.
QIcon swatch(const QColor &color);
QIcon speaker();
// The answer of a bridge that is gone with its session: nothing.
QCoro::Task<std::optional<Json>> noStructure();
// Opens the authorisation page again; whether it opened does not matter.
QCoro::Task<> reopen(QPointer<DiscordBridgeService> bridge, QUrl url);
// The guild's name, or "Discord" without one.
QString guildTitle(const QString &name);
// A widget with a column layout (8 apart, no margins), `width` wide when it is more than 0.
QWidget *column(int width);

} // namespace discord::parts
