/*
 * Paints the kitten, its props and the egg as vector shapes at fixed coordinates, with the cell's
 * centre line at x = 75 and y growing downwards. A caller takes a Coat from coatColours and hands
 * it with a Pose to drawKitten; drawProps reads a Pose too but works in plain cell coordinates, so
 * shift, lift and turn do not move the props. Between calls only the painter holds state:
 * drawKitten and drawEgg restore it, while drawProps leaves its last pen and brush set. Later
 * shapes cover earlier ones, so drawing order matters throughout.
 */
#include "tools/pet_sheet_art.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace pet_art {

namespace {

QPen pen(const QColor &c, qreal w)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void drawHeart(QPainter &p, QPointF c, qreal s, const QColor &fill)
{
    QPainterPath h;
    h.moveTo(c.x(), c.y() + s * 0.45);
    h.cubicTo(c.x() - s * 0.9, c.y() - s * 0.1, c.x() - s * 0.45, c.y() - s * 0.75, c.x(), c.y() - s * 0.25);
    h.cubicTo(c.x() + s * 0.45, c.y() - s * 0.75, c.x() + s * 0.9, c.y() - s * 0.1, c.x(), c.y() + s * 0.45);
    p.setPen(pen(QColor(0x8E1B3A), 1.5));
    p.setBrush(fill);
    p.drawPath(h);
}

void drawZee(QPainter &p, QPointF at, qreal s)
{
    QPainterPath z;
    z.moveTo(at);
    z.lineTo(at + QPointF(s, 0));
    z.lineTo(at + QPointF(0, s));
    z.lineTo(at + QPointF(s, s));
    p.setPen(pen(QColor(0x7C8CF0), qMax<qreal>(2, s / 5)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(z);
}

void drawNote(QPainter &p, QPointF at, qreal s)
{
    p.setPen(pen(QColor(0x7E57C2), 2.5));
    p.drawLine(at + QPointF(s * 0.4, 0), at + QPointF(s * 0.4, -s * 1.2));
    p.drawLine(at + QPointF(s * 0.4, -s * 1.2), at + QPointF(s * 0.9, -s * 0.9));
    p.setBrush(QColor(0x7E57C2));
    p.drawEllipse(at + QPointF(0, 0), s * 0.42, s * 0.32);
}

void drawStar(QPainter &p, QPointF c, qreal r, const QColor &fill)
{
    QPainterPath s;
    // Ten corners 36 degrees apart, starting straight up at -90 degrees. Even ones lie on the
    // outer radius and odd ones at 0.45 of it, so r = 13 alternates between 13 and 5.85.
    for (int i = 0; i < 10; ++i) {
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const qreal rr = i % 2 ? r * 0.45 : r;
        const QPointF pt(c.x() + rr * qCos(a), c.y() + rr * qSin(a));
        i ? s.lineTo(pt) : s.moveTo(pt);
    }
    s.closeSubpath();
    p.setPen(pen(QColor(0xB7791F), 1.5));
    p.setBrush(fill);
    p.drawPath(s);
}

// `dir` mirrors the ear: 1 for the left one, -1 for the right. Callers draw the ears before the
// head, so that the head covers their lower edge.
void drawEar(QPainter &p, const Coat &c, QPointF base, qreal dir)
{
    QPainterPath ear;
    ear.moveTo(base + QPointF(-13 * dir, 6));
    ear.lineTo(base + QPointF(-4 * dir, -22));
    ear.lineTo(base + QPointF(13 * dir, -2));
    ear.closeSubpath();
    p.setPen(pen(c.line, 2.5));
    p.setBrush(c.fur);
    p.drawPath(ear);
    QPainterPath inner;
    inner.moveTo(base + QPointF(-7 * dir, 3));
    inner.lineTo(base + QPointF(-4 * dir, -13));
    inner.lineTo(base + QPointF(5 * dir, -2));
    inner.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c.ear);
    p.drawPath(inner);
}

void drawEye(QPainter &p, const Coat &c, QPointF at, const Pose &pose)
{
    const QPointF look(pose.gaze.x() * 3.2, pose.gaze.y() * 2.6);
    switch (pose.eyes) {
    case Eyes::open:
    case Eyes::wide: {
        const qreal r = pose.eyes == Eyes::wide ? 7.5 : 6.2;
        p.setPen(pen(c.line, 1.5));
        p.setBrush(QColor(0xFFFFFF));
        p.drawEllipse(at, r, r * 1.1);
        p.setPen(Qt::NoPen);
        p.setBrush(c.eye);
        p.drawEllipse(at + look, r * 0.68, r * 0.85);
        p.setBrush(QColor(0x111111));
        p.drawEllipse(at + look, r * 0.28, r * 0.62);
        p.setBrush(QColor(0xFFFFFF));
        p.drawEllipse(at + look + QPointF(-1.6, -2.4), 1.5, 1.5);
        break;
    }
    case Eyes::closed:
        p.setPen(pen(c.line, 2.5));
        p.setBrush(Qt::NoBrush);
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock: starting at
        // 180 gives the lower half of the oval, while the happy eye starts at 0 and gets the upper
        // half.
        p.drawArc(QRectF(at.x() - 6, at.y() - 4, 12, 8), 180 * 16, 180 * 16);
        break;
    case Eyes::happy:
        p.setPen(pen(c.line, 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(at.x() - 6, at.y() - 2, 12, 9), 0, 180 * 16);
        break;
    case Eyes::sad:
        p.setPen(pen(c.line, 1.5));
        p.setBrush(QColor(0xFFFFFF));
        p.drawEllipse(at + QPointF(0, 1), 5.5, 5.5);
        p.setPen(Qt::NoPen);
        p.setBrush(c.eye);
        p.drawEllipse(at + QPointF(0, 2.5), 4, 4);
        p.setPen(pen(c.line, 2.2));
        p.drawLine(at + QPointF(-6, -7), at + QPointF(5, -4));
        break;
    case Eyes::cross:
        p.setPen(pen(c.line, 2.5));
        p.drawLine(at + QPointF(-5, -5), at + QPointF(5, 5));
        p.drawLine(at + QPointF(-5, 5), at + QPointF(5, -5));
        break;
    }
}

// The features hang on a face point that slides over the head with the gaze. `mirrored` says the
// painter's x axis is flipped, so the horizontal gaze is negated to come out right on screen: gaze
// 1 gives dx = -4, which the flip turns into 4 px to the right.
void drawFace(QPainter &p, const Coat &c, QPointF head, const Pose &pose, bool mirrored)
{
    const qreal dx = pose.gaze.x() * 4 * (mirrored ? -1 : 1);
    const qreal dy = pose.gaze.y() * 3;
    const QPointF face = head + QPointF(dx, dy);
    Pose eyes = pose;
    if (mirrored)
        eyes.gaze.setX(-eyes.gaze.x());
    drawEye(p, c, face + QPointF(-11, -3), eyes);
    drawEye(p, c, face + QPointF(11, -3), eyes);
    // Muzzle, nose and whiskers.
    p.setPen(Qt::NoPen);
    p.setBrush(c.belly);
    p.drawEllipse(face + QPointF(0, 10), 11, 7.5);
    p.setBrush(QColor(0xE57A8A));
    QPainterPath nose;
    nose.moveTo(face + QPointF(-3.5, 5));
    nose.lineTo(face + QPointF(3.5, 5));
    nose.lineTo(face + QPointF(0, 9));
    nose.closeSubpath();
    p.drawPath(nose);
    p.setPen(pen(c.line, 1.2));
    for (int side : {-1, 1}) {
        p.drawLine(face + QPointF(side * 9, 9), face + QPointF(side * 24, 6));
        p.drawLine(face + QPointF(side * 9, 11.5), face + QPointF(side * 24, 13));
    }
    p.setPen(pen(c.line, 2));
    p.setBrush(Qt::NoBrush);
    switch (pose.mouth) {
    case Mouth::none:
        break;
    case Mouth::smile:
        p.drawArc(QRectF(face.x() - 6, face.y() + 7, 6, 5), 180 * 16, 180 * 16);
        p.drawArc(QRectF(face.x(), face.y() + 7, 6, 5), 180 * 16, 180 * 16);
        break;
    case Mouth::frown:
        p.drawArc(QRectF(face.x() - 5, face.y() + 12, 10, 6), 0, 180 * 16);
        break;
    case Mouth::open:
    case Mouth::yawn:
    case Mouth::tongue: {
        const qreal h = pose.mouth == Mouth::yawn ? 11 : 6;
        p.setBrush(QColor(0x7A1F2B));
        // Adding h / 2 to the centre keeps the upper edge 11 px below the face point for both
        // sizes: 15 - 4 when h is 6, 17.5 - 6.5 for a yawn.
        p.drawEllipse(QPointF(face.x(), face.y() + 12 + h / 2), pose.mouth == Mouth::yawn ? 7 : 4.5, h / 2 + 1);
        if (pose.mouth == Mouth::tongue) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xF08A9A));
            p.drawEllipse(QPointF(face.x() + 2, face.y() + 19), 3.5, 4);
        }
        break;
    }
    }
}

// Gives the centre of a front paw; `side` is -1 or 1. With baseY 131 a high left paw lands at (35,
// 65) and a resting one at (61, 131).
QPointF pawPos(Paw paw, int side, qreal baseY)
{
    switch (paw) {
    case Paw::down:
        return {75 + side * 14.0, baseY};
    case Paw::side:
        return {75 + side * 36.0, baseY - 26};
    case Paw::high:
        return {75 + side * 40.0, baseY - 66};
    case Paw::low:
        return {75 + side * 40.0, baseY + 4};
    case Paw::tap:
        return {75 + side * 22.0, baseY + 2};
    }
    return {75, baseY};
}

} // namespace

// The values fill Coat by position (fur, dark, belly, ear, eye, line, stripes), so its field order
// must match. QColor ignores the alpha bits of a single hex value, so six digits give opaque
// colours.
Coat coatColours(PetCoat coat)
{
    switch (coat) {
    case PetCoat::ginger:
        return {QColor(0xF0A04B),
                QColor(0xC0692A),
                QColor(0xFBE3C4),
                QColor(0xF4B6A6),
                QColor(0x3E7C3A),
                QColor(0x4A2C17),
                true};
    case PetCoat::cream:
        return {QColor(0xF2DDB6),
                QColor(0xC9A876),
                QColor(0xFFF6E6),
                QColor(0xF4C2B8),
                QColor(0x4A78B5),
                QColor(0x5A4430),
                false};
    case PetCoat::snow:
        return {QColor(0xFAFAFA),
                QColor(0xC3CBD4),
                QColor(0xFFFFFF),
                QColor(0xF6C9CF),
                QColor(0x3D8FD6),
                QColor(0x4B5560),
                false};
    case PetCoat::grey:
        return {QColor(0x9BA3AD),
                QColor(0x5E6670),
                QColor(0xD9DDE2),
                QColor(0xE2B4B8),
                QColor(0xD4A82B),
                QColor(0x2E3338),
                true};
    case PetCoat::void_:
        return {QColor(0x2A2A33),
                QColor(0x17171D),
                QColor(0x3D3D48),
                QColor(0x6B4B58),
                QColor(0xF2C230),
                QColor(0x6E6E86),
                false};
    }
    return {};
}

void drawKitten(QPainter &p, const Coat &c, const Pose &pose)
{
    p.save();
    // The last call acts on a point first: (75, 80) is moved to the origin, scaled, turned and put
    // back with shift and lift added. With scaleX = -1 and nothing else set, a point at x = 85
    // lands at 65.
    p.translate(75 + pose.shiftX, 80 - pose.lift);
    p.rotate(pose.angle);
    p.scale(pose.scaleX, 1);
    p.translate(-75, -80);
    const bool mirrored = pose.scaleX < 0;

    // This branch ignores crouch, tail, paw choices, head tilt and stripes, and must restore the
    // painter itself before returning.
    if (pose.peek) {
        // Only the head and the front paws, over the lower edge of the cell.
        const QPointF head(75, 92);
        drawEar(p, c, head + QPointF(-18, -20), 1);
        drawEar(p, c, head + QPointF(18, -20), -1);
        p.setPen(pen(c.line, 2.5));
        p.setBrush(c.fur);
        p.drawEllipse(head, 34, 30);
        drawFace(p, c, head, pose, false);
        for (int side : {-1, 1}) {
            p.setPen(pen(c.line, 2.5));
            p.setBrush(c.fur);
            p.drawEllipse(QPointF(75 + side * 24, 128), 12, 9);
            p.setPen(pen(c.line, 1.2));
            p.drawLine(QPointF(75 + side * 24 - 3, 124), QPointF(75 + side * 24 - 3, 131));
            p.drawLine(QPointF(75 + side * 24 + 3, 124), QPointF(75 + side * 24 + 3, 131));
        }
        p.restore();
        return;
    }

    // Crouching squashes the body while its centre sinks, which keeps the feet nearly in place:
    // the ground line below comes to 108 + 27 - 4 = 131 at crouch 0 and 118 + 18.9 - 4 = 132.9 at
    // crouch 1.
    const qreal squash = 1 - pose.crouch * 0.3;
    const QPointF bodyC(75, 108 + pose.crouch * 10);
    const QSizeF body(pose.curled ? 86 : 64, (pose.curled ? 44 : 54) * squash);
    // The head sinks 22 px at full crouch, the body's centre only 10. Curled and lying replace
    // this with a fixed place, and lying wins when both are set.
    QPointF head(75, 64 + pose.crouch * 22);
    if (pose.curled)
        head = QPointF(58, 104);
    if (pose.lying)
        head = QPointF(75, 62);

    // Tail.
    p.setPen(pen(c.line, 14));
    p.setBrush(Qt::NoBrush);
    QPainterPath tail;
    // With an upright body the root lies inside the body ellipse, which is drawn later and hides
    // it. The tip swings 16 px each way and drops 6 px at either extreme.
    tail.moveTo(bodyC + QPointF(26, 12));
    tail.cubicTo(bodyC + QPointF(52, 12), bodyC + QPointF(54 + pose.tail * 8, -20),
                 bodyC + QPointF(44 + pose.tail * 16, -40 + qAbs(pose.tail) * 6));
    p.drawPath(tail);
    // The same path again, 4 px narrower, leaves a 2 px outline on both sides. The arms below are
    // built the same way with 13 and 9.
    p.setPen(pen(c.fur, 10));
    p.drawPath(tail);
    if (c.stripes) {
        p.setPen(pen(c.dark, 10));
        const QPointF tip = tail.pointAtPercent(0.92);
        p.drawPoint(tip);
    }

    // Body and belly.
    p.setPen(pen(c.line, 2.5));
    p.setBrush(c.fur);
    p.drawEllipse(bodyC, body.width() / 2, body.height() / 2);
    if (!pose.curled) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.belly);
        p.drawEllipse(bodyC + QPointF(0, 4), body.width() / 4, body.height() / 2.8);
    }
    if (c.stripes) {
        p.setPen(pen(c.dark, 3.5));
        for (int i = -1; i <= 1; ++i)
            p.drawLine(bodyC + QPointF(i * 14 - 4, -body.height() / 2 + 3),
                       bodyC + QPointF(i * 14, -body.height() / 2 + 12));
    }

    // Paws: the hind ones on the ground, the front ones where the pose puts them.
    const qreal ground = bodyC.y() + body.height() / 2 - 4;
    auto paw = [&](QPointF at) {
        p.setPen(pen(c.line, 2.2));
        p.setBrush(c.belly);
        p.drawEllipse(at, 9, 7);
    };
    if (!pose.curled) {
        paw({bodyC.x() - 28, ground});
        paw({bodyC.x() + 28, ground});
    }

    // Head.
    p.save();
    // Turns about the head's own centre. The inner save and restore keep the tilt away from the
    // front paws, which follow the body only.
    p.translate(head);
    p.rotate(pose.headTilt);
    p.translate(-head);
    // The head moves up to 5 px with the gaze, the face 4 more on top of it and the pupils of open
    // eyes another 3.2, so a full sideways look shifts them by 12.2 px.
    const QPointF headAt = head + QPointF(pose.gaze.x() * 5 * (mirrored ? -1 : 1), pose.gaze.y() * 4);
    drawEar(p, c, headAt + QPointF(-18, -20), 1);
    drawEar(p, c, headAt + QPointF(18, -20), -1);
    p.setPen(pen(c.line, 2.5));
    p.setBrush(c.fur);
    p.drawEllipse(headAt, 33, 29);
    if (c.stripes) {
        p.setPen(pen(c.dark, 3));
        p.drawLine(headAt + QPointF(0, -27), headAt + QPointF(0, -18));
        p.drawLine(headAt + QPointF(-8, -26), headAt + QPointF(-6, -19));
        p.drawLine(headAt + QPointF(8, -26), headAt + QPointF(6, -19));
    }
    drawFace(p, c, headAt, pose, mirrored);
    p.restore();
    // The front paws over the head, so a raised one shows.
    if (!pose.curled) {
        for (int side : {-1, 1}) {
            // Left and right are sides of the drawing, not of the screen: with a negative scaleX
            // the left paw shows on the right.
            const Paw which = side < 0 ? pose.left : pose.right;
            const QPointF to = pawPos(which, side, ground);
            // Down and tap stay close to the body and get no arm; the other positions are joined
            // to a shoulder 16 px from the centre line.
            if (which != Paw::down && which != Paw::tap) {
                p.setPen(pen(c.line, 13));
                p.drawLine(QPointF(75 + side * 16, bodyC.y() - 8), to);
                p.setPen(pen(c.fur, 9));
                p.drawLine(QPointF(75 + side * 16, bodyC.y() - 8), to);
            }
            paw(to);
        }
    }
    p.restore();
}

void drawProps(QPainter &p, const Pose &pose)
{
    for (int i = 0; i < pose.zees; ++i)
        drawZee(p, QPointF(100 + i * 12, 40 - i * 14), 8 + i * 3);
    // Even hearts go down the left side, odd ones down the right and 8 px lower: (28, 30), (122,
    // 38), (28, 52), (122, 60).
    for (int i = 0; i < pose.hearts; ++i)
        drawHeart(p, QPointF(i % 2 ? 122 : 28, 30 + (i / 2) * 22 + (i % 2) * 8), 11, QColor(0xF0506E));
    for (int i = 0; i < pose.notes; ++i)
        drawNote(p, QPointF(i % 2 ? 120 : 22, 44 + (i / 2) * 26), 9);
    if (pose.bowl) {
        p.setPen(pen(QColor(0x2E4A7A), 2));
        p.setBrush(QColor(0x5C8DD6));
        QPainterPath bowl;
        bowl.moveTo(98, 128);
        bowl.lineTo(142, 128);
        // arcTo takes whole degrees, unlike drawArc. It starts at the circle's right edge, (142,
        // 128), where the line above ended, and a negative sweep runs clockwise through the bottom
        // at y = 150, the cell's lower edge.
        bowl.arcTo(QRectF(98, 106, 44, 44), 0, -180);
        bowl.closeSubpath();
        p.drawPath(bowl);
    }
    if (pose.ball) {
        p.setPen(pen(QColor(0x8E1B3A), 2));
        p.setBrush(QColor(0xF05A5A));
        p.drawEllipse(*pose.ball, 9, 9);
        p.setPen(pen(QColor(0xFFE082), 2));
        p.drawArc(QRectF(pose.ball->x() - 6, pose.ball->y() - 6, 12, 12), 30 * 16, 120 * 16);
    }
    if (pose.dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 40, 40, 90));
        p.drawEllipse(*pose.dot, 7, 7);
        p.setBrush(QColor(0xFF2828));
        p.drawEllipse(*pose.dot, 3.5, 3.5);
    }
    if (pose.drum) {
        p.setPen(pen(QColor(0x5D3A1A), 2));
        p.setBrush(QColor(0xD9534F));
        p.drawRect(QRectF(50, 128, 50, 16));
        p.setBrush(QColor(0xF5F0E6));
        p.drawEllipse(QRectF(50, 122, 50, 12));
    }
    if (pose.star)
        drawStar(p, QPointF(118, 28), 13, QColor(0xFFD54F));
    if (pose.confetti) {
        const QColor colours[] = {QColor(0xF06292), QColor(0x4FC3F7), QColor(0xFFD54F), QColor(0x81C784)};
        for (int i = 0; i < 8; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(colours[i % 4]);
            // A fixed scatter, the same on each call: y runs 10, 47, 44, 41 for i = 0 to 3, and
            // the remainder keeps it between 10 and 49.
            p.drawRect(QRectF(14 + i * 16, 10 + (i * 37) % 40, 6, 4));
        }
    }
    if (pose.buzz) {
        p.setPen(pen(QColor(0xBA68C8), 2));
        p.setBrush(Qt::NoBrush);
        // Two arcs a side, both centred on y = 94. The left ones span 120 to 240 degrees and the
        // right ones -60 to 60, so they bulge away from the body.
        for (int side : {-1, 1})
            for (int i = 0; i < 2; ++i)
                p.drawArc(QRectF(75 + side * (52 + i * 8) - 10, 94 - 14 - i * 4, 20, 28 + i * 8),
                          side < 0 ? 120 * 16 : -60 * 16, 120 * 16);
    }
    if (pose.sweat) {
        p.setPen(pen(QColor(0x3B82C4), 1.5));
        p.setBrush(QColor(0x9FD3F5));
        p.drawEllipse(QPointF(112, 44), 4, 6);
    }
}

// The origin is put at the egg's foot, cell point (75, 132), so tilts pivot there and the shadow
// moves with the shell.
void drawEgg(QPainter &p, PetEggStage stage, int frame)
{
    // Frames 0 to 7 make one loop of the motion. A wobble peaks at 10 degrees in frame 2; a crack
    // shakes twice as fast, at most 4 degrees; otherwise the egg hops up to 3 px twice a loop.
    const qreal t = frame / 8.0;
    p.save();
    p.translate(75, 132);
    if (stage == PetEggStage::wobble)
        p.rotate(qSin(t * 2 * M_PI) * 10);
    else if (stage == PetEggStage::crack)
        p.rotate(qSin(t * 4 * M_PI) * 4);
    else
        p.translate(0, -qAbs(qSin(t * 2 * M_PI)) * 3);
    // Shadow, shell, spots.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(QPointF(0, 4), 34, 6);
    QPainterPath shell;
    shell.moveTo(0, -110);
    shell.cubicTo(34, -110, 48, -46, 44, -28);
    shell.cubicTo(40, -6, 22, 2, 0, 2);
    shell.cubicTo(-22, 2, -40, -6, -44, -28);
    shell.cubicTo(-48, -46, -34, -110, 0, -110);
    QLinearGradient g(-40, -100, 40, 0);
    g.setColorAt(0, QColor(0xFFF8E7));
    g.setColorAt(1, QColor(0xF1D9A8));
    p.setPen(pen(QColor(0x8A6A3A), 2.5));
    p.setBrush(g);
    p.drawPath(shell);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF0A04B));
    p.drawEllipse(QPointF(-18, -58), 7, 9);
    p.drawEllipse(QPointF(16, -34), 9, 7);
    p.setBrush(QColor(0x7E57C2));
    p.drawEllipse(QPointF(10, -80), 6, 6);
    p.drawEllipse(QPointF(-22, -24), 5, 5);
    // A shine that moves round the shell.
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QPointF(-20 + qSin(t * 2 * M_PI) * 4, -84), 5, 10);
    if (stage == PetEggStage::crack) {
        // The crack grows frame by frame.
        const QPointF pts[] = {{-40, -52}, {-28, -62}, {-18, -48}, {-6, -62},
                               {6, -48},   {18, -64},  {30, -50},  {42, -58}};
        p.setPen(pen(QColor(0x4A2C17), 3));
        // Points reached, in integer arithmetic: 2 for frames 0 and 1, then one more a frame up to
        // all 8 in frame 7. The i < 8 test keeps a larger frame number inside the array.
        const int n = 2 + frame * 6 / 7;
        for (int i = 1; i < n && i < 8; ++i)
            p.drawLine(pts[i - 1], pts[i]);
        if (frame >= 6) {
            // A peeking eye through the opening.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x2A1A10));
            p.drawEllipse(QPointF(0, -56), 6, 4);
            p.setBrush(QColor(0xFFFFFF));
            p.drawEllipse(QPointF(-2, -57), 1.5, 1.5);
        }
    }
    p.restore();
}

} // namespace pet_art
