#pragma once
// The self-hosted servers saved on this device (bookmarks) and the one selected last.
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class OffgridServerStore
{
public:
    // "offgrid_last_selected" when set and not empty, else the first saved server's URL, else none.
    static QCoro::Task<std::optional<QString>> lastSelectedUrl();
};
