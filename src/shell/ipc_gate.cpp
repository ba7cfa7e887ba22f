/*
 * Turns a raw IPC call into a command with an answer. handle wraps the reply in a Resolver first,
 * so later steps can reject through it, then reads the arguments, checks permission and passes the
 * call to a plugin or to the shell's invoke handler. The test emit command branches off before the
 * permission check.
 */
#include "shell/ipc_gate.hpp"

#include <memory>
#include <thread>

#include "shell/dispatch_command.hpp"

namespace orvane::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kTestEmit = "__orvane_test_emit";

// The replace handler substitutes invalid UTF-8, where a plain dump() would throw and no text
// would reach the reply.
std::string to_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Resolver resolver_for(std::shared_ptr<platform::IpcReply> reply) {
  return Resolver([reply = std::move(reply)](InvokeAnswer answer) {
    if (answer) {
      reply->succeed(to_text(*answer));
    } else {
      reply->fail(to_text(answer.error()));
    }
  });
}

// An empty body becomes an empty object, so a command without arguments needs no JSON. A bytes
// payload is copied unparsed, even when empty.
std::expected<InvokeArgs, std::string> read_args(const platform::IpcCall& call) {
  if (call.bytes_payload) return InvokeBytes(call.body.begin(), call.body.end());
  if (call.body.empty()) return Json::object();
  auto parsed = common::parse_json(call.body);
  if (!parsed)
    return std::unexpected("invalid IPC arguments of " + call.command + ": " + parsed.error());
  return std::move(*parsed);
}

void test_emit(App& app, const InvokeArgs& args, Resolver resolver) {
  // Null for a bytes payload, which is then refused like an object without a string event.
  const Json* object = std::get_if<Json>(&args);
  if (!object || !object->contains("event") || !(*object)["event"].is_string()) {
    return resolver.reject(Json("missing event"));
  }
  const std::string event = (*object)["event"];
  const Json payloads = object->value("payloads", Json::array());
  std::thread([&app, event, payloads, resolver = std::move(resolver)]() mutable {
    for (const auto& payload : payloads) (void)app.emit(event, payload);
    resolver.resolve(Json(nullptr));
  }).detach();
}

}  // namespace

// Compares the whole string, so a trailing slash or another port already makes an origin
// non-local.
bool is_local_origin(std::string_view origin, bool development_build) {
  return origin == "orvane://localhost" || (development_build && origin == "http://localhost:1420");
}

IpcGate::IpcGate(const PermissionAuthority& authority, const PluginRegistry& plugins, App& app,
                 std::function<void(Invoke)> invoke_handler, IpcGateOptions options)
    : authority_(authority),
      plugins_(plugins),
      app_(app),
      invoke_handler_(std::move(invoke_handler)),
      options_(options) {}

void IpcGate::handle(platform::IpcCall call, platform::IpcReply reply) {
  Resolver resolver = resolver_for(std::make_shared<platform::IpcReply>(std::move(reply)));
  const Caller caller{call.window_label, call.webview_label,
                      is_local_origin(call.origin, options_.development_build)};
  auto args = read_args(call);
  if (!args) return resolver.reject(Json(args.error()));

  if (options_.test_commands && call.command == kTestEmit && caller.local_origin) {
    return test_emit(app_, *args, std::move(resolver));
  }

  // Comes before any name lookup, so a refused command gets the authority's error, not the
  // not-found text.
  auto scope = check_command(authority_, call.command, caller);
  if (!scope) return resolver.reject(Json(scope.error()));

  if (!std::string_view(call.command).starts_with(kPluginPrefix)) {
    return invoke_handler_(
        Invoke{std::move(call.command), std::move(*args), std::move(resolver), app_});
  }
  // rest and plugin are views into call.command, so it must stay unmoved on this path.
  const std::string_view rest = std::string_view(call.command).substr(kPluginPrefix.size());
  // For plugin:a|b the plugin is a and the command b. Without a bar the whole rest names the
  // plugin and the command is empty.
  const auto bar = rest.find('|');
  const std::string_view plugin = rest.substr(0, bar);
  PluginCall plugin_call{
      .command = bar == std::string_view::npos ? std::string() : std::string(rest.substr(bar + 1)),
      .args = std::move(*args),
      .scope = std::move(*scope),
      .window_label = call.window_label,
  };
  if (!plugins_.dispatch(plugin, std::move(plugin_call), resolver)) {
    resolver.reject(Json(command_not_found(call.command)));
  }
}

}  // namespace orvane::shell
