#pragma once

// Window arithmetic shared by the Windows and the Qt builds of the host.
// Kept free of any platform header so it compiles everywhere.

#include <cstdint>
#include <optional>

namespace host {

struct PhysicalRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PhysicalRect&) const = default;
};

// Logical units are 1/96 inch.
inline double ScaleFactorForDpi(unsigned dpi) { return dpi / 96.0; }

// Truncates toward zero, as window creation takes whole pixels.
inline int Scale(long source, double scale_factor) { return static_cast<int>(source * scale_factor); }

inline PhysicalRect ScaledWindowRect(long x, long y, unsigned long width, unsigned long height, unsigned dpi) {
    const double factor = ScaleFactorForDpi(dpi);
    return {Scale(x, factor), Scale(y, factor), Scale(static_cast<long>(width), factor),
            Scale(static_cast<long>(height), factor)};
}

// The personalisation value "AppsUseLightTheme" (0 = dark). Nothing read
// means the title bar is left as it is.
inline std::optional<bool> DarkTitleBarFor(std::optional<std::uint32_t> apps_use_light_theme) {
    if (!apps_use_light_theme) return std::nullopt;
    return *apps_use_light_theme == 0;
}

}  // namespace host
