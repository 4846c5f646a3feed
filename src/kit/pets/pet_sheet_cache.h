#pragma once
// The pet's sprite cells for drawing: each sheet image (":/assets/pets/...") is decoded once, and
// each cell is cut from it, scaled to the device pixels it is drawn at and passed through its
// look's colour matrix once, then kept in a bounded least-recently-used cache. Painting a cell is
// then one drawImage. Registered on an application context's ui() by installPetPictures.
#include <QHash>
#include <QImage>
#include <QString>

#include <list>
#include <memory>

#include "core/context/ui_services.h"
#include "core/pets/pet_cells.h"

class AppContext;

class PetSheetCache final : public PetPictures
{
public:
    static constexpr int kDefaultCells = 256; // scaled cells kept
    static constexpr int kDefaultSheets = 8;  // decoded sheet images kept (a coat has four)

    explicit PetSheetCache(int maxCells = kDefaultCells, int maxSheets = kDefaultSheets);

    QImage cell(PetCoat coat, const PetCell &cell, int pixels, PetLook look) override;

    int cellCount() const { return int(m_cells.size()); }
    int sheetCount() const { return int(m_sheets.size()); }
    // How many times a colour matrix was run over an image, and a sheet decoded (tests, benches).
    int colorPasses() const { return m_colorPasses; }
    int sheetDecodes() const { return m_sheetDecodes; }
    void clear();

    // The sheet files' root (":/assets/pets/..." by default; tests point it elsewhere).
    void setRoot(const QString &root) { m_root = root; }

private:
    struct Key
    {
        QString asset;
        int col, row, pixels;
        PetLook look;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.asset, key.col, key.row, key.pixels, int(key.look));
    }
    const QImage &sheet(const QString &asset);

    int m_maxCells;
    int m_maxSheets;
    QString m_root = QStringLiteral(":/");
    // Cells by asset, cell, size and look, most recent first.
    std::list<Key> m_order;
    QHash<Key, std::pair<QImage, std::list<Key>::iterator>> m_cells;
    // Decoded sheets by asset (a null image for one that failed), most recent first.
    std::list<QString> m_sheetOrder;
    QHash<QString, std::pair<QImage, std::list<QString>::iterator>> m_sheets;
    int m_colorPasses = 0;
    int m_sheetDecodes = 0;
};

// Runs a colour matrix over every pixel of `image` (rows of r, g, b, a out of r, g, b, a, 1 on a
// 0..1 scale); the result is premultiplied ARGB.
QImage applyPetColorMatrix(const QImage &image, const PetColorMatrix &matrix);

// Registers a fresh cache on `app.ui()` and answers it.
std::shared_ptr<PetSheetCache> installPetPictures(AppContext &app);
