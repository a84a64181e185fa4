#pragma once

namespace vorta {

// Registers the windows of the base lists by their modules.
void RegisterMasterDataWindows();

} // namespace vorta
