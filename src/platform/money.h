#pragma once

namespace vorta {

// The one rounding of money: half-up to the cent on the decimal value the operator sees
// (1.005 is 1.01 though its binary neighbour lies just below). Amounts are rounded where
// they are computed; totals are sums of rounded amounts, so they agree in cents.
double RoundMoney(double value);

// Whether two amounts are the same money (compared in cents).
bool SameMoney(double a, double b);

} // namespace vorta
