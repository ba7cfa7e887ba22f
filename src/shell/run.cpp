#include "shell/run.hpp"

#include <glib.h>

#include <boost/asio/post.hpp>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "common/log.hpp"
#include "downloads/stale_records.hpp"
#include "fetch/fetch_url_command.hpp"
#include "fetch/guide_download.hpp"
#include "native_live_player/linux/live_gtk_platform.hpp"
#include "native_live_player/live_commands.hpp"
#include "net/tls_client_context.hpp"
#include "platform/desktop_launcher.hpp"
#include "platform/gpu_render_node.hpp"
#include "platform/web_host.hpp"
#include "shell/app_context.hpp"
#include "shell/asset_resolver.hpp"
#include "shell/context_thread.hpp"
#include "shell/dispatch_command.hpp"
#include "shell/embedded_front_end.hpp"
#include "shell/ipc_gate.hpp"
#include "shell/page_scripts.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/setup_app.hpp"
#include "shell/shell_origins.hpp"
#include "shell_base/app.hpp"
#include "stream_proxy/stream_proxy_state.hpp"

namespace orvane::shell {
namespace {

#ifdef ORVANE_DEVELOPMENT_BUILD
constexpr bool kDevelopmentBuild = true;
#else
constexpr bool kDevelopmentBuild = false;
#endif

std::filesystem::path folder_or_empty(const std::expected<std::filesystem::path, std::string>& f) {
  return f ? *f : std::filesystem::path();
}

// Where the windows' pages come from: the embedded front end, or the development server.
std::string app_origin(const BuildConfig& build) {
  if (kDevelopmentBuild) {
    return "http://" + build.dev_server.host + ":" + std::to_string(build.dev_server.port);
  }
  return std::string(kAppOrigin);
}

platform::WindowSpec window_spec(const WindowConfig& window, const BuildConfig& build) {
  std::string url = app_origin(build) + "/";
  if (!kDevelopmentBuild) url += window.url;
  const auto& c = window.background_color;
  return platform::WindowSpec{
      .label = window.label,
      .title = window.title,
      .url = std::move(url),
      .width = static_cast<int>(window.width),
      .height = static_cast<int>(window.height),
      .min_width = static_cast<int>(window.min_width),
      .min_height = static_cast<int>(window.min_height),
      .background = {c.red, c.green, c.blue, c.alpha},
  };
}

// Read at start: once an update has swapped the install folder, the running program's own file
// lies in the removed work folder and /proc/self/exe names it "(deleted)", while this path holds
// the new program.
std::expected<std::filesystem::path, std::string> started_program() {
  std::error_code ec;
  auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("failed to restart: " + ec.message());
  return program;
}

std::expected<void, std::string> restart_program(
    const std::expected<std::filesystem::path, std::string>& program,
    const std::vector<std::string>& arguments) {
  if (!program) return std::unexpected(program.error());
  std::vector<std::string> args{program->string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     &error)) {
    std::string message = "failed to restart: " + std::string(error->message);
    g_error_free(error);
    return std::unexpected(message);
  }
  return {};
}

}  // namespace

RunOptions parse_run_options(int argc, char** argv) {
  RunOptions options;
  constexpr std::string_view kTestOpener = "--test-opener=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    options.arguments.emplace_back(arg);
    if (arg == "--automation") {
      options.automation = true;
    } else if (arg.starts_with(kTestOpener)) {
      options.test_opener = std::filesystem::path(arg.substr(kTestOpener.size()));
    }
  }
  if (!options.automation && options.test_opener) {
    common::log(common::LogLevel::kWarn, "--test-opener is ignored without --automation");
    options.test_opener.reset();
  }
  return options;
}

int run(const RunOptions& options) {
  const auto program = started_program();
  // 1. TLS before anything can make an HTTPS client. A context already installed is fine.
  if (auto installed = net::install_tls_client_context(); !installed) {
    common::log(common::LogLevel::kWarn, "TLS set-up failed: " + installed.error());
  }

  // 2. The application and its managed-state registry. The stream proxy registers its state
  // (StreamProxyState) here, before the context is built, and so do the guide downloads.
  App app(resolve_app_folders());
  app.manage<stream_proxy::StreamProxyState>();
  app.manage<fetch::GuideDownloads>(fetch::program_fetch_environment(app.runtime()),
                                    app.runtime().blocking_executor());
  // Records a previous run left "downloading" are put right from the disk before the page asks.
  boost::asio::post(app.runtime().blocking_executor(),
                    [&app] { downloads::settle_downloads_at_start(app); });

  // 3-6. The plug-ins. Their checks read the authority of the context, which exists by the time
  // the first call arrives.
  std::optional<AppContext> context;
  platform::WebHost* host = nullptr;
  PluginRegistry plugins;
  // Shared: links handed to the opener from the web view run on the blocking pool, which may
  // still be draining when this function returns.
  std::shared_ptr<platform::DesktopLauncher> launcher =
      options.test_opener ? platform::make_program_launcher(*options.test_opener)
                          : platform::make_desktop_launcher();
  const PermissionAuthority no_permissions;
  const auto authority = [&]() -> const PermissionAuthority& {
    return context ? context->permission_authority : no_permissions;
  };
  plugins.add("opener",
              make_opener_plugin(*launcher, folder_or_empty(app.folders().data), authority));
  plugins.add("process", make_process_plugin(ProcessControl{
                             .exit =
                                 [&host](int code) {
                                   if (host) host->quit(code);
                                 },
                             .restart = [&] { return restart_program(program, options.arguments); },
                         }));
  plugins.add("auth-session", make_auth_session_plugin());

  // 7-8. The setup step runs once the loop is up; every command goes to the dispatcher.
  const auto invoke_handler = [](Invoke invoke) { handle_invoke(std::move(invoke)); };

  // 9. The context, on its own thread.
  context.emplace(
      build_on_context_thread<AppContext>([] { return build_app_context(embedded_front_end()); }));

  // 10. The windows and the main loop.
  if (!platform::init_toolkit()) {
    std::fprintf(stderr, "error while running the application: cannot open the display\n");
    return 1;
  }
  const auto& data = app.folders().data;
  const auto& cache = app.folders().cache;
  if (!data || !cache) {
    std::fprintf(stderr, "error while running the application: %s\n",
                 (!data ? data.error() : cache.error()).c_str());
    return 1;
  }
  IpcGate gate(
      context->permission_authority, plugins, app, invoke_handler,
      IpcGateOptions{.development_build = kDevelopmentBuild, .test_commands = options.automation});
  platform::WebHostOptions host_options{
      .program_name = "orvane",
      .version = context->config.identity.version,
      .data_folder = *data,
      .cache_folder = *cache,
      .downloads_folder = *data / "downloads",
      .automation = options.automation,
      .developer_extras = kDevelopmentBuild,
      .gl_pages = platform::gpu_render_node_opens(),
      .user_scripts = {},
      .app_origin = app_origin(context->config.build),
  };
  host_options.user_scripts.emplace_back(ipc_bridge_script());
  for (auto script : context->plugin_api_scripts) host_options.user_scripts.emplace_back(script);
  host_options.user_scripts.emplace_back(link_click_script());

  platform::WebHostHandlers handlers{
      .page = [&](std::string_view path) -> std::optional<platform::PageAsset> {
        auto asset = resolve_asset(*context, path);
        if (!asset) return std::nullopt;
        return platform::PageAsset{std::move(asset->mime_type), std::move(asset->bytes),
                                   std::move(asset->content_security_policy)};
      },
      .overlay_page = [&](std::string_view path) -> std::optional<platform::PageAsset> {
        auto asset = resolve_overlay_asset(*context, path);
        if (!asset) return std::nullopt;
        return platform::PageAsset{std::move(asset->mime_type), std::move(asset->bytes), {}};
      },
      .ipc = [&gate](platform::IpcCall call,
                     platform::IpcReply reply) { gate.handle(std::move(call), std::move(reply)); },
      .open_outside =
          [&app, launcher](std::string uri) {
            boost::asio::post(app.runtime().blocking_executor(), [launcher, uri] {
              if (auto opened = launcher->open_uri(uri); !opened) {
                common::log(common::LogLevel::kWarn, opened.error());
              }
            });
          },
  };
  auto web_host = platform::make_web_host(std::move(host_options), std::move(handlers));
  host = web_host.get();
  // The live player's worker reaches the host and the application through this link, which is
  // cut before either goes away.
  auto live_link = std::make_shared<native_live_player::LiveHostLink>(*host, app);
  app.manage<native_live_player::LivePlatformMaker>(native_live_player::LivePlatformMaker{
      [live_link](App&) { return native_live_player::make_gtk_live_platform(live_link); }});
  add_core_plugins(plugins, *host,
                   PackageIdentity{context->package_info.name, context->config.identity.version,
                                   context->config.identity.identifier});
  app.set_event_emitter([host](std::string_view event,
                               const Json& payload) -> std::expected<void, std::string> {
    host->emit(std::string(event), payload.dump(-1, ' ', false, Json::error_handler_t::replace));
    return {};
  });
  for (const auto& window : context->config.windows) {
    if (window.create) host->create_window(window_spec(window, context->config.build));
  }
  host->post([&] {
    if (auto ready = setup_app(*host, plugins, app, *context); !ready) {
      std::fprintf(stderr, "Failed to setup app: %s\n", ready.error().c_str());
      host->quit(1);
    }
  });
  const int exit_code = host->run();

  // The live worker frees its video's render context on this thread before it lets go of
  // libmpv, so its calls are still served while it ends (for two seconds at most); only then is
  // its link cut. Tasks still running may emit; from here on their events go nowhere.
  native_live_player::shutdown_live_worker();
  const auto worker_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!native_live_player::wait_for_live_worker_end(std::chrono::milliseconds(10)) &&
         std::chrono::steady_clock::now() < worker_deadline) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  live_link->cut();
  app.set_event_emitter(nullptr);
  app.runtime().shutdown();
  return exit_code;
}

}  // namespace orvane::shell
