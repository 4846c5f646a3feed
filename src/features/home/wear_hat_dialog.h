#pragma once
// The hat picker of a server member: the hats the member's roles grant plus a no-hat card, the worn
// one marked. A pick is handed to the caller (which saves it as the member's worn hat) and the
// dialog closes once that is done; further taps are ignored meanwhile. Without a granted hat it
// only says so and is closed by dismissal.
#include <QDialog>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/models/member.h"

namespace cosmetics {
class HatSelectCard;
class HatSelectGrid;
} // namespace cosmetics

class WearHatDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 360; // px
    using OnPick = std::function<QCoro::Task<>(std::optional<QString>)>;

    WearHatDialog(const Member &member, OnPick onPick, QWidget *parent = nullptr);

    // Granted hats the catalogue knows, in grid order (the no-hat card comes before them).
    const QStringList &hats() const { return m_shown; }
    // The card of a hat id, or of the no-hat choice; null when not shown.
    cosmetics::HatSelectCard *card(const std::optional<QString> &hatId) const;
    const std::optional<QString> &selected() const { return m_selected; }
    bool busy() const { return m_busy; }
    // A pick, as a tap on its card.
    QCoro::Task<> pick(std::optional<QString> hatId);

    // Opens the dialog over `host` and waits until it closes.
    static QCoro::Task<> showPicker(QWidget *host, Member member, OnPick onPick);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OnPick m_onPick;
    QStringList m_shown;
    std::optional<QString> m_selected;
    bool m_busy = false;
    cosmetics::HatSelectGrid *m_grid = nullptr;
};
