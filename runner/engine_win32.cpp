// The engine's DPI query on Windows (Windows 8.1 and later).
#ifdef _WIN32

#include <shellscalingapi.h>

#include "engine.h"

namespace engine {

unsigned GetDpiForMonitor(HMONITOR monitor) {
    UINT dpi_x = 96;
    UINT dpi_y = 96;
    if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) return 96;
    return dpi_x;
}

}  // namespace engine

#endif  // _WIN32
