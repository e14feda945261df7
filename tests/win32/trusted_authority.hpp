// A test's throwaway certificate authority, trusted by the Wine prefix the test runs in.
#pragma once

#include <windows.h>
// After windows.h.
#include <wincrypt.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace morvane::backends::win32 {

// One trusted-roots store, `location` the machine's or the user's.
inline bool add_root(DWORD location, const std::vector<BYTE>& der) {
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location, L"Root");
  if (store == nullptr) return false;
  const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                      static_cast<DWORD>(der.size()),
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(store, 0);
  return added != FALSE;
}

// PEM to DER, then into the machine's trusted roots, the store WinHTTP's checks consult, and the
// user's, which it consults too: another Wine process of the prefix that opens the machine's roots
// for the first time brings them back in line with the host's and can drop the authority (a run
// once saw its first exchanges all fail with a secure-channel error).
inline bool trust_authority(const std::string& pem_path) {
  std::ifstream in(pem_path, std::ios::binary);
  std::stringstream pem;
  pem << in.rdbuf();
  const std::string text = pem.str();
  DWORD size = 0;
  if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()),
                            CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    return false;
  }
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()),
                            CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
    return false;
  }
  der.resize(size);
  const bool machine = add_root(CERT_SYSTEM_STORE_LOCAL_MACHINE, der);
  const bool user = add_root(CERT_SYSTEM_STORE_CURRENT_USER, der);
  return machine && user;
}

}  // namespace morvane::backends::win32
