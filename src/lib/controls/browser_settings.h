#pragma once

#include <cstdint>

// What the caller fixes of the embedded browser once per process. A null
// text keeps the engine's own default.
struct BrowserSettings {
    const char* user_agent = nullptr;  // the whole User-Agent header of the pages
    uint32_t background_color = 0;     // ARGB behind the page; 0 is transparent
    const char* locale = nullptr;      // UI and Accept-Language locale, such as "zh-CN"
};
