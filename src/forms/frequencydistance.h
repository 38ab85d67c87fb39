#pragma once

#include <QString>
#include <optional>

namespace forms {

// The distance from the receiver's frequency to the nearest record, as the label beside the list's
// position shows it: "ближайшая: −1,2 кГц" in the user's locale (decimal comma under Russian), with a
// true minus sign; "ближайшей нет" when the list has no record with a frequency.
QString nearestDistanceText(std::optional<double> distanceHz);

// The distance alone: "−1,2 кГц", "+350 Гц", "0 Гц", "+1,25 МГц".
QString distanceText(double distanceHz);

// What the receiver was tuned to, for the line beside the list's position: "приёмник настроен: 7,15 МГц,
// AM", the frequency in the unit that reads best, to the hertz; without a modulation, the frequency alone.
QString tunedText(double frequencyHz, const QString& mode);

} // namespace forms
