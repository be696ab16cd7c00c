// What judge shows of bytes that are not its own: a program's output and
// standard error, a compiler's words, names of files.
#pragma once

#include <string>
#include <string_view>

// `text` with every control character written as \xHH (ESC as \x1b, tab as
// \x09, a lone CR as \x0d): C0 controls, DEL, the C1 controls (U+0080 to
// U+009F, as UTF-8 or as single bytes) and any byte that is not part of a
// valid UTF-8 sequence. So nothing a program wrote can move the cursor,
// recolour or rewrite what judge prints. Backslashes are left as they are:
// Windows paths hold them.
std::string escaped(std::string_view text);
