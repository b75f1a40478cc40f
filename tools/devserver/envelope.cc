#include "devserver/envelope.h"

namespace devserver {
namespace {

std::string_view detailsKey(EnvelopeForm form) {
  return form == EnvelopeForm::lower ? "details" : "Details";
}

std::string_view successStatus(EnvelopeForm form) {
  return form == EnvelopeForm::lower ? "success" : "Success";
}

util::Json result(std::string_view status, std::string_view message) {
  util::Json json = util::Json::object();
  json["status"] = status;
  json["message"] = message;
  return json;
}

constexpr std::string_view kDoneMessage = "Request processed successfully";

}  // namespace

util::Json successEnvelope(std::string_view operation, EnvelopeForm form, util::Json details) {
  util::Json inner = util::Json::object();
  inner["name"] = operation;
  inner["result"] = result(successStatus(form), kDoneMessage);
  inner[std::string(detailsKey(form))] = std::move(details);
  util::Json envelope = util::Json::object();
  envelope["operation"] = std::move(inner);
  return envelope;
}

util::Json failureEnvelope(std::string_view operation, EnvelopeForm form,
                           std::string_view message) {
  util::Json inner = util::Json::object();
  inner["name"] = operation;
  inner["result"] = result(form == EnvelopeForm::lower ? "failed" : "Failed", message);
  util::Json envelope = util::Json::object();
  envelope["operation"] = std::move(inner);
  return envelope;
}

std::string successEnvelopeHead(std::string_view operation, EnvelopeForm form) {
  // Everything but the details value; dumping a copy with a placeholder keeps the escaping
  // identical to the tree-built replies.
  std::string text = util::dumpCompact(successEnvelope(operation, form, nullptr));
  const std::string_view placeholder = "null}}";
  text.resize(text.size() - placeholder.size());
  return text;
}

Reply jsonReply(int status, const util::Json& body) {
  Reply reply;
  reply.status = status;
  reply.body = util::dumpCompact(body);
  return reply;
}

}  // namespace devserver
