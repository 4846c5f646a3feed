// The sprite sheets the build draws: every sheet of every coat and the egg sheets are built in,
// each of its exact size, every used cell holds a picture, and the program draws the same bytes
// again. The sheet cache: its bound, one colour pass per cached image, a missing sheet.
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "core/pets/pet_cells.h"
#include "kit/pets/pet_sheet_cache.h"
#include "test_registry.h"

namespace {

QList<PetSheets::Layout> allSheets(QStringList *paths)
{
    QList<PetSheets::Layout> out;
    for (PetCoat coat : petCoats())
        for (const PetSheets::Layout &layout : PetSheets::coatSheets()) {
            out.append(layout);
            paths->append(QStringLiteral(":/") + PetCell{layout.sheet, 0, 0}.asset(coat));
        }
    for (const PetSheets::Layout &layout : PetSheets::eggSheets()) {
        out.append(layout);
        paths->append(QStringLiteral(":/") + PetCell{layout.sheet, 0, 0}.asset(PetCoat::ginger));
    }
    return out;
}

// Whether some pixel of the cell is not fully transparent.
bool cellHasPicture(const QImage &sheet, int col, int row)
{
    const QRect r = PetSheets::src({QString(), col, row});
    int opaque = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            opaque += qAlpha(sheet.pixel(x, y)) > 0 ? 1 : 0;
    return opaque > 200; // more than a stray speck
}

} // namespace

class TestPetSheets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everySheetIsBuiltInWithItsCells()
    {
        QStringList paths;
        const QList<PetSheets::Layout> layouts = allSheets(&paths);
        QCOMPARE(paths.size(), 23); // four sheets for each of the five coats, three egg sheets
        for (int i = 0; i < layouts.size(); ++i) {
            QImageReader reader(paths.at(i));
            QCOMPARE(reader.format(), QByteArray("webp"));
            const QImage sheet = reader.read();
            QVERIFY2(!sheet.isNull(), qPrintable(paths.at(i) + QLatin1Char(' ') + reader.errorString()));
            QCOMPARE(sheet.size(), layouts.at(i).pixelSize());
            QVERIFY2(sheet.hasAlphaChannel(), qPrintable(paths.at(i)));
            for (int row = 0; row < layouts.at(i).rows; ++row)
                for (int col = 0; col < layouts.at(i).cols; ++col)
                    QVERIFY2(cellHasPicture(sheet, col, row) == layouts.at(i).used(col, row),
                             qPrintable(QStringLiteral("%1 cell %2,%3").arg(paths.at(i)).arg(col).arg(row)));
        }
    }

    void cellsOfOneSheetDiffer()
    {
        // Each trick frame is its own picture, so an animation moves.
        QImage tricks(QStringLiteral(":/assets/pets/ginger/tricks.webp"));
        QVERIFY(!tricks.isNull());
        for (int row = 0; row < 13; ++row)
            QVERIFY2(tricks.copy(PetSheets::src({QString(), 0, row})) !=
                         tricks.copy(PetSheets::src({QString(), 4, row})),
                     qPrintable(QString::number(row)));
        // And the coats are told apart.
        QImage void_(QStringLiteral(":/assets/pets/void/front.webp"));
        QImage snow(QStringLiteral(":/assets/pets/snow/front.webp"));
        QVERIFY(void_.copy(PetSheets::src(PetCell::sit())) != snow.copy(PetSheets::src(PetCell::sit())));
    }

    void theProgramDrawsTheSameBytesAgain()
    {
        const QString tool = qEnvironmentVariable("VEBRIN_PET_SHEETS_TOOL");
        if (tool.isEmpty())
            QSKIP("VEBRIN_PET_SHEETS_TOOL is set by CTest");
        QTemporaryDir dir;
        QProcess run;
        run.start(tool, {dir.path()});
        QVERIFY(run.waitForFinished(120000));
        QCOMPARE(run.exitCode(), 0);
        QStringList paths;
        allSheets(&paths);
        for (const QString &builtIn : paths) {
            QFile ours(builtIn);
            QFile fresh(dir.filePath(builtIn.mid(QStringLiteral(":/assets/").size())));
            QVERIFY(ours.open(QIODevice::ReadOnly));
            QVERIFY2(fresh.open(QIODevice::ReadOnly), qPrintable(fresh.fileName()));
            QVERIFY2(ours.readAll() == fresh.readAll(), qPrintable(builtIn));
        }
    }

    void lossless()
    {
        // A lossless sheet keeps the exact colour of a flat area (the egg's outline colour would
        // drift in a lossy one): decode, encode again with the same writer, decode, compare.
        QImage sheet(QStringLiteral(":/assets/pets/egg/egg.webp"));
        QVERIFY(!sheet.isNull());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("again.webp"));
        QImageWriter writer(path, "webp");
        writer.setQuality(100);
        QVERIFY(writer.write(sheet));
        QCOMPARE(QImage(path).convertToFormat(QImage::Format_ARGB32), sheet.convertToFormat(QImage::Format_ARGB32));
    }

    void cacheKeepsItsBound()
    {
        PetSheetCache cache(3);
        for (int col = 0; col < 6; ++col)
            QVERIFY(!cache.cell(PetCoat::ginger, {QStringLiteral("front"), col, 0}, 40, PetLook::plain).isNull());
        QCOMPARE(cache.cellCount(), 3);
        QCOMPARE(cache.sheetDecodes(), 1); // one sheet, decoded once for all six cells
        // The three most recent stay; the first went.
        const QImage again = cache.cell(PetCoat::ginger, {QStringLiteral("front"), 5, 0}, 40, PetLook::plain);
        QCOMPARE(again.size(), QSize(40, 40));
        QCOMPARE(cache.cellCount(), 3);

        // Least recently used goes first: a cell asked again stays over an older one.
        PetSheetCache lru(3);
        const auto dim = [&lru](int col) {
            lru.cell(PetCoat::ginger, {QStringLiteral("front"), col, 0}, 40, PetLook::avatarDim);
        };
        dim(0);
        dim(1);
        dim(2);
        dim(0); // 0 is the most recent now
        dim(3); // 1 goes
        QCOMPARE(lru.colorPasses(), 4);
        dim(0);
        QCOMPARE(lru.colorPasses(), 4); // still kept
        dim(1);
        QCOMPARE(lru.colorPasses(), 5); // made again

        PetSheetCache sheets(64, 2);
        for (PetCoat coat : {PetCoat::ginger, PetCoat::cream, PetCoat::snow})
            sheets.cell(coat, PetCell::sit(), 40, PetLook::plain);
        QCOMPARE(sheets.sheetCount(), 2);
    }

    void oneColourPassPerCachedImage()
    {
        PetSheetCache cache;
        const PetCell cell = PetCell::egg(PetEggStage::egg, 0);
        const QImage dim = cache.cell(PetCoat::ginger, cell, 60, PetLook::eggDim);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(cache.cell(PetCoat::ginger, cell, 60, PetLook::eggDim), dim);
        QCOMPARE(cache.colorPasses(), 1);
        // Plain cells take no pass; another size is another image and another pass.
        cache.cell(PetCoat::ginger, cell, 60, PetLook::plain);
        QCOMPARE(cache.colorPasses(), 1);
        cache.cell(PetCoat::ginger, cell, 61, PetLook::eggDim);
        QCOMPARE(cache.colorPasses(), 2);
        // The dimmed egg is grey-ish: its channels close together where the plain one is coloured.
        const QImage plain = cache.cell(PetCoat::ginger, cell, 60, PetLook::plain);
        auto spread = [](QRgb c) {
            return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)});
        };
        qint64 plainSpread = 0, dimSpread = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                plainSpread += spread(plain.pixel(x, y));
                dimSpread += spread(dim.pixel(x, y));
            }
        QVERIFY2(dimSpread * 2 < plainSpread, qPrintable(QStringLiteral("%1 vs %2").arg(dimSpread).arg(plainSpread)));
    }

    void colourMatrixRows()
    {
        QImage red(1, 1, QImage::Format_ARGB32);
        red.fill(QColor(255, 0, 0));
        const QColor out = applyPetColorMatrix(red, petAvatarDimMatrix()).pixelColor(0, 0);
        // Red keeps 0.37008, green takes 0.17008, blue 0.17008 of it.
        QCOMPARE(out.red(), 94);
        QCOMPARE(out.green(), 43);
        QCOMPARE(out.blue(), 43);
        QCOMPARE(out.alpha(), 255);
    }

    void missingSheetDrawsNothing()
    {
        PetSheetCache cache;
        cache.setRoot(QStringLiteral(":/nowhere/"));
        QVERIFY(cache.cell(PetCoat::ginger, PetCell::sit(), 40, PetLook::plain).isNull());
        QVERIFY(cache.cell(PetCoat::ginger, {QStringLiteral("front"), 1, 0}, 40, PetLook::plain).isNull());
        QCOMPARE(cache.sheetDecodes(), 1); // the failure is kept, not read again per cell
        QVERIFY(cache.cell(PetCoat::ginger, PetCell{}, 40, PetLook::plain).isNull());
    }
};

VEBRIN_TEST(TestPetSheets)
#include "pet_sheets_test.moc"
