#pragma once

namespace vorta {

// Registers the behaviour of the purchase and sales kinds (orders, return orders, receipts,
// deliveries, money and expense bills). Once per process, before anything looks a kind up;
// calling it again does nothing.
void RegisterPurchaseSalesKinds();

} // namespace vorta
