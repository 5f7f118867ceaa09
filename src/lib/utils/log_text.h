#pragma once

#include <QByteArray>

#include <string>

namespace ulo {

// A message as one log line: every control character inside it (line ends,
// escape sequences, NUL, the C1 controls and the Unicode line and paragraph
// separators) becomes a visible escape such as "\n", "\x1b" or "\u2028", so
// a message can neither end its line early nor forge a line of its own.
// Input and output are UTF-8; everything else passes unchanged.
QByteArray escapeLogText(const QByteArray& utf8);
std::string escapeLogText(const std::string& utf8);

}  // namespace ulo
