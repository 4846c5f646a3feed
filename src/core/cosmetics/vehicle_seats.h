#pragma once
// Where a rider sits on each vehicle's picture, and the stage that shows a vehicle with its rider
// (the forge's preview): room above the rider for a hat, nothing cut off. Pure geometry.
#include <QRectF>
#include <QString>

#include <optional>

namespace cosmetics {

struct VehicleSeat
{
    double aspect = 1;    // the picture's width over its height
    double seatX = 0.5;   // the seat point across the picture, of its width
    double seatY = 0.5;   // down the picture, of its height
    double riderSize = 0; // the rider's square side, of the width
};
// None for a vehicle without a seat row.
std::optional<VehicleSeat> vehicleSeat(const QString &vehicleId);

struct RiderStage
{
    double width = 0;
    double height = 0;
    QRectF picture; // the vehicle's picture box
    QRectF rider;   // the rider's square; empty without a seat
};
// The stage `width` wide for a vehicle; without a seat the picture alone, width / 1.35 high.
RiderStage riderStage(const QString &vehicleId, double width);

} // namespace cosmetics
