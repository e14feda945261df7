// ICU is a library of the system, linked like any other.
#include "base/url/icu_idna.hpp"

namespace morvane::base::url::detail {

const IcuIdna* IcuIdnaFunctions() {
  static constexpr IcuIdna kLinked{&uidna_openUTS46, &uidna_close, &uidna_nameToASCII_UTF8};
  return &kLinked;
}

}  // namespace morvane::base::url::detail
