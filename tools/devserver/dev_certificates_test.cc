#include "devserver/dev_certificates.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <sstream>

#include "devserver/test_server.h"

namespace devserver::testing {
namespace {

std::string contents(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Cert = std::unique_ptr<X509, CertDeleter>;

Cert load(const std::filesystem::path& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return nullptr;
  }
  Cert cert(PEM_read_X509(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  return cert;
}

// Whether `server` is signed by `ca` and names the loopback addresses.
void expectServerCertificateFor(const TlsFiles& files) {
  const Cert ca = load(files.ca_cert);
  const Cert server = load(files.server_cert);
  ASSERT_TRUE(ca && server);
  EXPECT_EQ(X509_verify(server.get(), X509_get0_pubkey(ca.get())), 1);
  EXPECT_EQ(X509_check_ip_asc(server.get(), "127.0.0.1", 0), 1);
  EXPECT_EQ(X509_check_ip_asc(server.get(), "::1", 0), 1);
  EXPECT_EQ(X509_check_host(server.get(), "localhost", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_host(server.get(), "example.com", 0, 0, nullptr), 0);
  EXPECT_EQ(X509_check_ca(ca.get()), 1);
  EXPECT_EQ(X509_check_ca(server.get()), 0);
}

TEST(DevCertificatesTest, firstRunCreatesThemAndLaterRunsReuseThem) {
  ScratchDirectory scratch;
  const auto state = scratch.path / "state";
  auto first = ensureDevCertificates(state);
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ(first.value().ca_cert, state / "ca.pem");
  expectServerCertificateFor(first.value());
  const std::string ca = contents(first.value().ca_cert);
  const std::string server = contents(first.value().server_cert);

  auto second = ensureDevCertificates(state);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(contents(second.value().ca_cert), ca);
  EXPECT_EQ(contents(second.value().server_cert), server);

  using std::filesystem::perms;
  for (const auto& key : {state / "ca-key.pem", state / "server-key.pem"}) {
    EXPECT_EQ(std::filesystem::status(key).permissions() & perms::all,
              perms::owner_read | perms::owner_write)
        << key;
  }
  EXPECT_EQ(std::filesystem::status(state).permissions() & perms::all, perms::owner_all);
}

TEST(DevCertificatesTest, aLostServerCertificateIsReissuedUnderTheSameCa) {
  ScratchDirectory scratch;
  auto first = ensureDevCertificates(scratch.path);
  ASSERT_TRUE(first.ok());
  const std::string ca = contents(first.value().ca_cert);
  const std::string server = contents(first.value().server_cert);
  std::filesystem::remove(first.value().server_cert);

  auto second = ensureDevCertificates(scratch.path);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(contents(second.value().ca_cert), ca);
  EXPECT_NE(contents(second.value().server_cert), server);
  expectServerCertificateFor(second.value());
}

TEST(DevCertificatesTest, aDamagedCaIsReplacedAndTheServerCertificateWithIt) {
  ScratchDirectory scratch;
  auto first = ensureDevCertificates(scratch.path);
  ASSERT_TRUE(first.ok());
  std::ofstream(first.value().ca_cert) << "not a certificate";

  auto second = ensureDevCertificates(scratch.path);
  ASSERT_TRUE(second.ok());
  expectServerCertificateFor(second.value());
}

TEST(DevCertificatesTest, aClientThatDoesNotTrustTheCaIsRefused) {
  TestServer server;
  auto trusting = server.client();
  EXPECT_TRUE(trusting->Get("/oauth/user/info"));

  ScratchDirectory scratch;
  auto other_ca = ensureDevCertificates(scratch.path);
  ASSERT_TRUE(other_ca.ok());
  auto stranger = server.client();
  stranger->set_ca_cert_path(other_ca.value().ca_cert.string());
  auto reply = stranger->Get("/oauth/user/info");
  EXPECT_FALSE(reply);
  EXPECT_EQ(reply.error(), httplib::Error::SSLServerVerification);
}

}  // namespace
}  // namespace devserver::testing
