/*
 * Answers sprite cells from two bounded caches, one of decoded sheets and one of finished cells. A
 * cell that is not kept is cut from its sheet, scaled, tinted and stored under its final size and
 * look. Each cache pairs a list in order of use with a hash whose entries hold an iterator into
 * that list, so an insertion or removal must touch both. Nothing here locks, so calls must come
 * from one thread at a time.
 */
#include "kit/pets/pet_sheet_cache.h"

#include <QImageReader>

#include <algorithm>

#include "core/context/app_context.h"

PetSheetCache::PetSheetCache(int maxCells, int maxSheets)
    : m_maxCells(std::max(1, maxCells)), m_maxSheets(std::max(1, maxSheets))
{}

// Leaves the counters and the root alone. Sheets are kept by asset name without the root, so after
// setRoot() a kept sheet is still answered until this is called or it is evicted.
void PetSheetCache::clear()
{
    m_order.clear();
    m_cells.clear();
    m_sheetOrder.clear();
    m_sheets.clear();
}

const QImage &PetSheetCache::sheet(const QString &asset)
{
    if (auto it = m_sheets.find(asset); it != m_sheets.end()) {
        m_sheetOrder.splice(m_sheetOrder.begin(), m_sheetOrder, it->second);
        return it->first;
    }
    ++m_sheetDecodes;
    QImageReader reader(m_root + asset);
    // Kept as decoded; each cell is brought to the painter's format when it is cut.
    QImage image = reader.read();
    while (int(m_sheets.size()) >= m_maxSheets && !m_sheetOrder.empty()) {
        m_sheets.remove(m_sheetOrder.back());
        m_sheetOrder.pop_back();
    }
    m_sheetOrder.push_front(asset);
    // The reference points into the hash and holds only until the hash next changes.
    return m_sheets.insert(asset, {std::move(image), m_sheetOrder.begin()})->first;
}

QImage PetSheetCache::cell(PetCoat coat, const PetCell &cell, int pixels, PetLook look)
{
    if (pixels <= 0)
        return {};
    const Key key{cell.asset(coat), cell.col, cell.row, pixels, look};
    if (auto it = m_cells.find(key); it != m_cells.end()) {
        m_order.splice(m_order.begin(), m_order, it->second);
        return it->first;
    }
    const QImage &source = sheet(key.asset);
    const QRect src = PetSheets::src(cell);
    if (source.isNull() || !source.rect().contains(src))
        return {}; // a missing sheet draws nothing (and is not asked again while it is kept)
    // Premultiplied before smooth scaling, so the colour of fully transparent pixels does not
    // bleed into the edges.
    QImage scaled = source.copy(src).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (pixels != PetSheets::kCell)
        scaled = scaled.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (const PetColorMatrix *matrix = petLookMatrix(look)) {
        scaled = applyPetColorMatrix(scaled, *matrix);
        ++m_colorPasses;
    }
    while (int(m_cells.size()) >= m_maxCells && !m_order.empty()) {
        m_cells.remove(m_order.back());
        m_order.pop_back();
    }
    m_order.push_front(key);
    m_cells.insert(key, {scaled, m_order.begin()});
    return scaled;
}

QImage applyPetColorMatrix(const QImage &image, const PetColorMatrix &m)
{
    // The matrix works on straight colour, so the alpha is divided out here and multiplied back in
    // at the end.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb px = line[x];
            const float r = qRed(px) / 255.f, g = qGreen(px) / 255.f, b = qBlue(px) / 255.f, a = qAlpha(px) / 255.f;
            auto channel = [&](int row) {
                const float v =
                    m[row * 5] * r + m[row * 5 + 1] * g + m[row * 5 + 2] * b + m[row * 5 + 3] * a + m[row * 5 + 4];
                // Rounds and clamps: 1.2 gives 255 and -0.1 gives 0.
                return std::clamp(int(v * 255.f + 0.5f), 0, 255);
            };
            line[x] = qRgba(channel(0), channel(1), channel(2), channel(3));
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::shared_ptr<PetSheetCache> installPetPictures(AppContext &app)
{
    auto cache = std::make_shared<PetSheetCache>();
    app.ui().setPets(cache);
    return cache;
}
