// vebrin-make-pet-sheets <output folder>: draws the pet's sprite sheets (the front, look, tricks
// and peek sheets of each coat and the three egg sheets) as lossless WebP files under
// <output folder>/pets/. The art is drawn here with QPainter, so the same files come out on every
// run; the build calls it and compiles the sheets in under ":/assets/pets/".
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>

#include "core/pets/pet_cells.h"
#include "tools/pet_sheet_art.h"

namespace {

using namespace pet_art;

constexpr qreal kCell = PetSheets::kCell;

Pose frontPose(int col)
{
    Pose p;
    switch (col) {
    case 1: // happy
        p.eyes = Eyes::happy;
        p.mouth = Mouth::open;
        p.hearts = 2;
        p.tail = 0.6;
        break;
    case 2: // hungry
        p.eyes = Eyes::sad;
        p.mouth = Mouth::frown;
        p.bowl = true;
        p.gaze = {0.6, 0.6};
        break;
    case 3: // asleep
        p.eyes = Eyes::closed;
        p.mouth = Mouth::none;
        p.curled = true;
        p.zees = 3;
        break;
    case 4: // bat left
        p.left = Paw::high;
        p.gaze = {-0.8, -0.6};
        p.mouth = Mouth::open;
        break;
    case 5: // bat right
        p.right = Paw::high;
        p.gaze = {0.8, -0.6};
        p.mouth = Mouth::open;
        break;
    default: // sit
        break;
    }
    return p;
}

Pose lookPose(int col, int row)
{
    Pose p;
    if (row < 5) {
        p.gaze = {(col - 5) / 5.0, (row - 2) / 2.0};
        p.headTilt = (col - 5) * 1.2;
        p.mouth = Mouth::smile;
        return p;
    }
    p.crouch = 1;
    p.mouth = Mouth::none;
    p.eyes = Eyes::wide;
    p.tail = 0.8;
    switch (col) {
    case 0:
    case 1:
    case 2:
        p.gaze = {(col - 1) * 0.9, 0.3};
        p.dot = QPointF(75 + (col - 1) * 50, 138);
        break;
    case 3:
        p.left = Paw::side;
        p.gaze = {-0.9, 0.4};
        p.dot = QPointF(14, 120);
        break;
    case 4:
        p.right = Paw::side;
        p.gaze = {0.9, 0.4};
        p.dot = QPointF(136, 120);
        break;
    case 5: // given up: sits back, bored
        p.crouch = 0;
        p.eyes = Eyes::closed;
        p.mouth = Mouth::frown;
        p.tail = -0.4;
        p.sweat = true;
        break;
    case 7:
    case 8:
    case 9:
        p.gaze = {(col - 8) * 0.9, 1};
        p.dot = QPointF(75 + (col - 8) * 46, 146);
        break;
    case 10:
        p.left = Paw::low;
        p.gaze = {-0.9, 1};
        p.dot = QPointF(16, 146);
        break;
    default:
        break;
    }
    return p;
}

Pose trickPose(int row, int frame)
{
    const qreal t = frame / 7.0;
    const qreal wave = qSin(t * 2 * M_PI);
    Pose p;
    switch (row) {
    case 0: // flip: a jump with a full turn
        p.lift = qSin(t * M_PI) * 34;
        p.angle = -360 * t;
        p.eyes = frame > 0 && frame < 7 ? Eyes::closed : Eyes::open;
        p.mouth = Mouth::open;
        break;
    case 1: // spin: turns round on the spot
        p.scaleX = qCos(t * 2 * M_PI);
        if (qAbs(p.scaleX) < 0.2)
            p.scaleX = p.scaleX < 0 ? -0.2 : 0.2;
        p.tail = wave;
        p.mouth = Mouth::open;
        break;
    case 2: { // chase: after a rolling ball
        const qreal x = 20 + 110 * t;
        p.ball = QPointF(x, 134);
        p.gaze = {(x - 75) / 55.0, 1};
        p.shiftX = (x - 75) * 0.3;
        p.crouch = 0.6;
        p.left = frame % 2 ? Paw::side : Paw::down;
        p.right = frame % 2 ? Paw::down : Paw::side;
        p.tail = wave;
        break;
    }
    case 3: // dead: keels over and lies still
        p.angle = qMin<qreal>(1, t * 2.3) * 90;
        p.eyes = frame >= 3 ? Eyes::cross : Eyes::wide;
        p.mouth = frame >= 3 ? Mouth::tongue : Mouth::open;
        p.lift = -qMin<qreal>(1, t * 2.3) * 14;
        break;
    case 4: // nap: eyes close, the z's come
        p.eyes = frame < 3 ? Eyes::open : Eyes::closed;
        p.crouch = qMin<qreal>(1, t * 1.5) * 0.7;
        p.zees = frame < 3 ? 0 : qMin(3, (frame - 2 + 1) / 2 + 1);
        p.mouth = Mouth::none;
        break;
    case 5: // dance: sways with the paws up in turn
        p.angle = wave * 14;
        p.left = frame % 2 ? Paw::high : Paw::side;
        p.right = frame % 2 ? Paw::side : Paw::high;
        p.notes = 2 + frame % 2;
        p.eyes = Eyes::happy;
        p.mouth = Mouth::open;
        p.tail = wave;
        break;
    case 6: // five: a raised paw held up for a high five
        p.right = frame < 2 ? Paw::side : Paw::high;
        p.star = frame >= 3 && frame <= 5;
        p.eyes = frame >= 3 && frame <= 5 ? Eyes::happy : Eyes::open;
        p.mouth = Mouth::open;
        break;
    case 7: { // fetch: runs to the ball and brings it back
        const qreal out = qSin(t * M_PI);
        p.shiftX = out * 34;
        p.gaze = {1, 0.2};
        p.crouch = 0.3;
        if (frame < 4)
            p.ball = QPointF(128, 130 - out * 20);
        else
            p.ball = QPointF(75 + p.shiftX, 88 + 4);
        p.mouth = frame < 4 ? Mouth::open : Mouth::none;
        p.tail = wave;
        break;
    }
    case 8: // purr: content, humming, the hearts coming one by one
        p.eyes = Eyes::happy;
        p.buzz = frame % 2 == 0;
        p.hearts = 1 + frame / 3;
        p.shiftX = wave * 2;
        p.tail = wave;
        break;
    case 9: // yawn: the mouth opens wide and closes
        p.eyes = frame >= 2 && frame <= 5 ? Eyes::closed : Eyes::open;
        p.mouth = frame >= 2 && frame <= 5 ? Mouth::yawn : (frame == 1 || frame == 6 ? Mouth::open : Mouth::none);
        p.headTilt = frame >= 2 && frame <= 5 ? -8 : 0;
        p.left = frame >= 3 && frame <= 4 ? Paw::side : Paw::down;
        p.right = frame >= 3 && frame <= 4 ? Paw::side : Paw::down;
        break;
    case 10: // drumroll: paws beat a drum in turn
        p.drum = true;
        p.left = frame % 2 ? Paw::tap : Paw::side;
        p.right = frame % 2 ? Paw::side : Paw::tap;
        p.gaze = {0, 0.8};
        p.mouth = Mouth::open;
        p.lift = 8;
        // The roll builds up, the drum shaking, to a star on the last beat.
        p.buzz = frame >= 4;
        p.star = frame == 7;
        p.eyes = frame == 7 ? Eyes::happy : Eyes::open;
        break;
    case 11: // howl: head up, singing
        p.headTilt = -4 + wave * 4;
        p.gaze = {0, -1};
        p.mouth = Mouth::yawn;
        p.eyes = Eyes::closed;
        p.notes = 1 + frame % 3;
        break;
    case 12: // cheer: jumps with both paws up
        p.lift = qAbs(qSin(t * 2 * M_PI)) * 18;
        p.left = Paw::high;
        p.right = Paw::high;
        p.eyes = Eyes::happy;
        p.mouth = Mouth::open;
        p.confetti = frame % 2 == 0 || frame == 7;
        p.star = frame % 2 == 1;
        break;
    default:
        break;
    }
    return p;
}

bool writeSheet(const QImage &image, const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImageWriter writer(path, "webp");
    writer.setQuality(100); // lossless
    if (!writer.write(image)) {
        std::fprintf(stderr, "vebrin-make-pet-sheets: %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

QImage blankSheet(const PetSheets::Layout &layout)
{
    QImage image(layout.pixelSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

template <typename Draw> void eachCell(QImage &image, const PetSheets::Layout &layout, Draw draw)
{
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int row = 0; row < layout.rows; ++row) {
        for (int col = 0; col < layout.cols; ++col) {
            if (!layout.used(col, row))
                continue;
            p.save();
            p.translate(col * kCell, row * kCell);
            p.setClipRect(QRectF(0, 0, kCell, kCell));
            draw(p, col, row);
            p.restore();
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vebrin-make-pet-sheets <output folder>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("pets"));
    bool ok = true;
    for (PetCoat coat : petCoats()) {
        const Coat colours = coatColours(coat);
        for (const PetSheets::Layout &layout : PetSheets::coatSheets()) {
            QImage image = blankSheet(layout);
            eachCell(image, layout, [&](QPainter &p, int col, int row) {
                Pose pose;
                if (layout.sheet == QLatin1String("front"))
                    pose = frontPose(col);
                else if (layout.sheet == QLatin1String("look"))
                    pose = lookPose(col, row);
                else if (layout.sheet == QLatin1String("tricks"))
                    pose = trickPose(row, col);
                else {
                    pose.peek = true;
                    pose.gaze = {0, col == 0 ? 0.4 : -0.2};
                }
                drawKitten(p, colours, pose);
                drawProps(p, pose);
            });
            ok &= writeSheet(image, QDir(out).filePath(petCoatWire(coat) + QLatin1Char('/') + layout.sheet + ".webp"));
        }
    }
    for (int i = 0; i < PetSheets::eggSheets().size(); ++i) {
        const PetSheets::Layout &layout = PetSheets::eggSheets().at(i);
        QImage image = blankSheet(layout);
        eachCell(image, layout, [&](QPainter &p, int col, int) { drawEgg(p, petEggStages().at(i), col); });
        ok &= writeSheet(image, QDir(out).filePath(layout.sheet + ".webp"));
    }
    return ok ? 0 : 1;
}
