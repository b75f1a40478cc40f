#include "devserver/dev_certificates.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace devserver {
namespace {

struct X509Deleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FileDeleter {
  void operator()(FILE* file) const { std::fclose(file); }
};
using CertPtr = std::unique_ptr<X509, X509Deleter>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using FilePtr = std::unique_ptr<FILE, FileDeleter>;

constexpr long kCaDays = 3650;
constexpr long kServerDays = 397;  // the longest validity that browsers accept for a leaf
constexpr long kRenewBeforeSeconds = 7L * 24 * 3600;

// Closes the lock file, which releases the lock.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_EX);
    }
  }
  ~DirectoryLock() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  bool locked() const { return fd_ >= 0; }

 private:
  int fd_;
};

CertPtr readCert(const std::filesystem::path& path) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return nullptr;
  }
  return CertPtr(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
}

KeyPtr readKey(const std::filesystem::path& path) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return nullptr;
  }
  return KeyPtr(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
}

// Writes through a temporary file and a rename, so a reader never sees half a file.
template <typename WritePem>
bool writePem(const std::filesystem::path& path, WritePem write) {
  const auto temporary = path.string() + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  FilePtr file(::fdopen(fd, "wb"));
  if (!file) {
    ::close(fd);
    return false;
  }
  const bool written = write(file.get()) == 1;
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) {
    return false;
  }
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

bool setRandomSerial(X509* cert) {
  BIGNUM* number = BN_new();
  bool done = number != nullptr && BN_rand(number, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
              BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert)) != nullptr;
  BN_free(number);
  return done;
}

struct Extension {
  int nid;
  const char* value;
};

// A certificate for `key` named `common_name`, signed by `issuer_key` (self-signed when
// `issuer` is null).
CertPtr issue(EVP_PKEY* key, const char* common_name, long days, X509* issuer, EVP_PKEY* issuer_key,
              std::initializer_list<Extension> extensions) {
  CertPtr cert(X509_new());
  if (!cert || X509_set_version(cert.get(), 2) != 1 || !setRandomSerial(cert.get())) {
    return nullptr;
  }
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Keyrona development"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) != 1 ||
      X509_set_pubkey(cert.get(), key) != 1) {
    return nullptr;
  }
  for (const auto& extension : extensions) {
    if (!addExtension(cert.get(), signer, extension.nid, extension.value)) {
      return nullptr;
    }
  }
  if (X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) {
    return nullptr;
  }
  return cert;
}

bool stillValid(X509* cert) {
  time_t soon = std::time(nullptr) + kRenewBeforeSeconds;
  return X509_cmp_time(X509_get0_notAfter(cert), &soon) > 0;
}

Failure failed(const std::string& what) {
  return Failure{0, what};
}

}  // namespace

std::filesystem::path defaultStateDir() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
    return std::filesystem::path(state) / "keyrona-devserver";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    return std::filesystem::path(home) / ".local" / "state" / "keyrona-devserver";
  }
  return std::filesystem::temp_directory_path() /
         ("keyrona-devserver-" + std::to_string(::getuid()));
}

Result<TlsFiles> ensureDevCertificates(const std::filesystem::path& state_dir) {
  std::error_code error;
  std::filesystem::create_directories(state_dir, error);
  if (error) {
    return failed("cannot create " + state_dir.string() + ": " + error.message());
  }
  std::filesystem::permissions(state_dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, error);
  const TlsFiles files{state_dir / "ca.pem", state_dir / "server.pem",
                       state_dir / "server-key.pem"};
  const auto ca_key_path = state_dir / "ca-key.pem";
  DirectoryLock lock(state_dir / ".lock");
  if (!lock.locked()) {
    return failed("cannot lock " + state_dir.string());
  }

  CertPtr ca = readCert(files.ca_cert);
  KeyPtr ca_key = readKey(ca_key_path);
  if (!ca || !ca_key || X509_check_private_key(ca.get(), ca_key.get()) != 1 ||
      !stillValid(ca.get())) {
    ca_key.reset(EVP_EC_gen("P-256"));
    if (!ca_key) {
      return failed("cannot generate the CA key");
    }
    ca = issue(ca_key.get(), "Keyrona development CA", kCaDays, nullptr, ca_key.get(),
               {{NID_basic_constraints, "critical,CA:TRUE"},
                {NID_key_usage, "critical,keyCertSign,cRLSign"},
                {NID_subject_key_identifier, "hash"}});
    if (!ca ||
        !writePem(ca_key_path,
                  [&](FILE* f) {
                    return PEM_write_PrivateKey(f, ca_key.get(), nullptr, nullptr, 0, nullptr,
                                                nullptr);
                  }) ||
        !writePem(files.ca_cert, [&](FILE* f) { return PEM_write_X509(f, ca.get()); })) {
      return failed("cannot write the CA to " + state_dir.string());
    }
  }

  CertPtr server = readCert(files.server_cert);
  KeyPtr server_key = readKey(files.server_key);
  const bool server_ok = server && server_key &&
                         X509_check_private_key(server.get(), server_key.get()) == 1 &&
                         X509_verify(server.get(), ca_key.get()) == 1 && stillValid(server.get());
  if (!server_ok) {
    server_key.reset(EVP_EC_gen("P-256"));
    if (!server_key) {
      return failed("cannot generate the server key");
    }
    server = issue(server_key.get(), "localhost", kServerDays, ca.get(), ca_key.get(),
                   {{NID_basic_constraints, "critical,CA:FALSE"},
                    {NID_key_usage, "critical,digitalSignature,keyEncipherment"},
                    {NID_ext_key_usage, "serverAuth"},
                    {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1"},
                    {NID_subject_key_identifier, "hash"},
                    {NID_authority_key_identifier, "keyid:always"}});
    if (!server ||
        !writePem(files.server_key,
                  [&](FILE* f) {
                    return PEM_write_PrivateKey(f, server_key.get(), nullptr, nullptr, 0, nullptr,
                                                nullptr);
                  }) ||
        !writePem(files.server_cert, [&](FILE* f) { return PEM_write_X509(f, server.get()); })) {
      return failed("cannot write the server certificate to " + state_dir.string());
    }
  }
  return files;
}

}  // namespace devserver
