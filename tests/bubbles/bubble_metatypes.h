#pragma once
// Table column types of the bubble tests, declared to Qt once for the tests compiled together.

#include <QMetaType>

#include "core/bubbles/bubble_layout.h"
#include "core/bubbles/sheet_rules.h"

Q_DECLARE_METATYPE(bubbles::PieceKind)
Q_DECLARE_METATYPE(bubbles::HoldOutcome)
