// The WebView2 SDK's header includes "EventToken.h" as the Windows SDK spells it; mingw-w64 has
// the same declarations (EventRegistrationToken) in a lower-case eventtoken.h, which a
// case-sensitive file system does not find by the other name. This folder is on the Windows
// build's include path for that alone.
#pragma once

#include <eventtoken.h>
