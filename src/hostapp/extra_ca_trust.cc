#include "hostapp/extra_ca_trust.h"

#include <gio/gio.h>

#include <memory>

namespace hostapp {
namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

}  // namespace

std::string hostOfUri(const std::string& uri) {
  std::unique_ptr<GUri, UriUnref> parsed(g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!parsed || g_uri_get_host(parsed.get()) == nullptr) {
    return "";
  }
  return g_uri_get_host(parsed.get());
}

bool isTrustedByExtraCa(GTlsCertificate* certificate, const std::string& uri,
                        const std::filesystem::path& ca_file) {
  std::unique_ptr<GUri, UriUnref> parsed(g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!parsed || g_uri_get_host(parsed.get()) == nullptr ||
      g_strcmp0(g_uri_get_scheme(parsed.get()), "https") != 0) {
    return false;
  }
  const int port = g_uri_get_port(parsed.get());
  GObjectPtr<GTlsDatabase> database(g_tls_file_database_new(ca_file.c_str(), nullptr));
  if (!database) {
    return false;
  }
  GObjectPtr<GSocketConnectable> identity(
      g_network_address_new(g_uri_get_host(parsed.get()), port > 0 ? port : 443));
  const GTlsCertificateFlags problems = g_tls_database_verify_chain(
      database.get(), certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity.get(),
      nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
  return problems == G_TLS_CERTIFICATE_NO_FLAGS;
}

}  // namespace hostapp
