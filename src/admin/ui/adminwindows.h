#pragma once

namespace vorta {

// Registers the account-book administration windows by their modules.
void RegisterAdminWindows();

} // namespace vorta
