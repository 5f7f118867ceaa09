#pragma once

#include <QString>

namespace sim {

// One line on stderr, "ulocamera-sim <time> <text>". Callers never pass
// secrets (cookies, tokens, passwords, pin codes, keys, query strings).
void logLine(const QString& text);

}  // namespace sim
