/*
 * Finds a command's argument in the call's JSON object and words the errors for arguments that
 * cannot be read.
 */
#include "shell_base/command.hpp"

namespace orvane::shell {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

namespace detail {

std::expected<const Json*, std::string> find_argument(const InvokeArgs& args,
                                                      std::string_view command,
                                                      std::string_view key, bool optional) {
  const Json* object = std::get_if<Json>(&args);
  if (object == nullptr) {
    // A bytes payload has no keys, so this fails even for an optional argument.
    return std::unexpected("command " + std::string(command) + " expected a value for key " +
                           std::string(key) + " but the IPC call used a bytes payload");
  }
  const Json* found = nullptr;
  if (object->is_object()) {
    // Walks every pair instead of looking the key up, so that a key given twice is refused rather
    // than one of its values being picked silently.
    for (const auto& [name, value] : object->get_ref<const Json::object_t&>()) {
      if (name != key) continue;
      if (found != nullptr) return std::unexpected(common::duplicate_field(key));
      found = &value;
    }
  }
  if (found == nullptr) {
    // A null pointer inside a successful result means absent; read_argument turns it into an empty
    // T. A key present with a JSON null gives a pointer to that null instead.
    if (optional) return nullptr;
    return std::unexpected("command " + std::string(command) + " missing required key " +
                           std::string(key));
  }
  return found;
}

}  // namespace detail
}  // namespace orvane::shell
