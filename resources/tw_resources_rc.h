#pragma once

namespace tw_resources_rc {
// Registers the compiled-in resources once per process; later calls do nothing.
// The resources live in a static library, whose automatic registration the linker
// would drop, so every process calls this explicitly.
void init();
} // namespace tw_resources_rc
