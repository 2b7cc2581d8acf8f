// The Windows tests' main: an application object for the vault's posted answers, and the
// peer's test authority among the trusted roots of this Wine prefix, which is the tests' own.

#include "peer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <windows.h>

#include <wincrypt.h> // after windows.h, whose types it uses

#include <fstream>
#include <sstream>

namespace {

void trust_the_peer_authority() {
    std::ifstream in(quillmere::test::peer_dir() / "trusted-ca.pem");
    std::ostringstream pem;
    pem << in.rdbuf();
    const std::string text = pem.str();
    DWORD size = 0;
    if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
        throw std::runtime_error("the peer's authority is not a PEM certificate");
    std::string der(size, '\0');
    CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER,
                         reinterpret_cast<BYTE *>(der.data()), &size, nullptr, nullptr);
    const HCERTSTORE root =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
    if (!root || !CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING,
                                                   reinterpret_cast<const BYTE *>(der.data()), size,
                                                   CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
        throw std::runtime_error("the peer's authority could not be trusted");
    CertCloseStore(root, 0);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    trust_the_peer_authority();
    return RUN_ALL_TESTS();
}
