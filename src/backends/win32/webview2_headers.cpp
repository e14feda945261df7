// Compiles the WebView2 SDK's interface declarations with this build's compiler and warnings, so a
// new SDK version or mingw-w64 that stops accepting them fails the build here, before any window
// code depends on them. WebView2EnvironmentOptions.h is left out: it needs WRL, which mingw-w64
// lacks.
#include <windows.h>
// After windows.h, which it needs.
#include <WebView2.h>

#include <cstdint>
#include <type_traits>

static_assert(std::is_base_of_v<IUnknown, ICoreWebView2>);
static_assert(std::is_base_of_v<IUnknown, ICoreWebView2Controller>);
static_assert(sizeof(EventRegistrationToken) == sizeof(std::int64_t));
