// The three functions of ICU's C API that map international host names (UTS #46), taken from
// wherever the system keeps ICU: linked on Linux, looked up in the system's icu.dll on Windows.
#pragma once

#include <unicode/uidna.h>

namespace morvane::base::url::detail {

struct IcuIdna {
  decltype(&uidna_openUTS46) open_uts46;
  decltype(&uidna_close) close;
  decltype(&uidna_nameToASCII_UTF8) name_to_ascii_utf8;
};

// ICU's functions, or null where the system has no ICU: every host that needs mapping then fails
// to parse, rather than passing unmapped. Threads: any.
[[nodiscard]] const IcuIdna* IcuIdnaFunctions();

}  // namespace morvane::base::url::detail
