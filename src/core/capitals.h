#pragma once

#include <QString>

namespace vorta {

// Amounts in Chinese capital numerals, as printed on bills and cheques. Mode 0 reads money
// (壹仟贰佰叁拾肆元伍角), mode 1 a plain number (its decimals one by one after 点).
// Money is rounded half-up to the cent on its decimal value. Values of 10^15 and more (and
// NaN or infinity) have no reading: the result is empty.
QString NumberToCapitals(int mode, double value);

} // namespace vorta
