/*
 * Looks up a vehicle's seat in a fixed table and turns its fractions into boxes for the picture
 * and the rider, adding height above the picture where the rider and a hat need it.
 */
#include "core/cosmetics/vehicle_seats.h"

#include <QHash>

#include <algorithm>

namespace cosmetics {

std::optional<VehicleSeat> vehicleSeat(const QString &vehicleId)
{
    static const QHash<QString, VehicleSeat> seats = {
        {QStringLiteral("cruiser"), {1.8048, 0.4535, 0.1868, 0.1553}},
        {QStringLiteral("speedboat"), {1.7127, 0.3932, 0.2271, 0.1596}},
        {QStringLiteral("jetski"), {1.3199, 0.3801, 0.2074, 0.2578}},
        {QStringLiteral("hoverboard"), {1.3913, 0.45, 0.3085, 0.3902}},
        {QStringLiteral("brawler"), {1.3176, 0.4298, 0.1507, 0.1743}},
        {QStringLiteral("dart"), {1.4678, 0.3738, 0.1551, 0.1582}},
        {QStringLiteral("ram"), {1.3387, 0.4299, 0.1463, 0.1634}},
        {QStringLiteral("buggy"), {1.4534, 0.4429, 0.2553, 0.1601}},
    };
    const auto it = seats.constFind(vehicleId);
    return it == seats.cend() ? std::nullopt : std::optional<VehicleSeat>(*it);
}

RiderStage riderStage(const QString &vehicleId, double width)
{
    RiderStage stage;
    stage.width = width;
    const std::optional<VehicleSeat> seat = vehicleSeat(vehicleId);
    // The rider box keeps its default, an empty rectangle, which tells the caller that there is
    // nobody to place.
    if (!seat) {
        stage.height = width / 1.35;
        stage.picture = QRectF(0, 0, width, stage.height);
        return stage;
    }
    const double rider = seat->riderSize * width;
    const double pictureHeight = width / seat->aspect;
    const double seatY = seat->seatY * pictureHeight;
    const double half = rider / 2;
    // At least 0.8 × the rider's size above its box, so a worn hat fits.
    const double top = std::max(0.0, 0.8 * rider - (seatY - half));
    // A hoverboard at width 100 has a rider of 39.02 whose box starts 2.66 below the picture's
    // top, so top is 31.22 - 2.66 = 28.55 and the stage is 71.88 + 28.55 = 100.43 high.
    stage.height = pictureHeight + top;
    stage.picture = QRectF(0, top, width, pictureHeight);
    stage.rider = QRectF(seat->seatX * width - half, top + seatY - half, rider, rider);
    return stage;
}

} // namespace cosmetics
