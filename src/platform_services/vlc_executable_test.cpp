/*
 * Lays out pretend installations in a scratch folder and checks which one find_vlc_executable
 * picks. The fixture passes its own places and a map as the environment, so the machine's real
 * VLC, HOME and PATH have no influence. Within a test, files and variables pile up, so each
 * expectation depends on the steps before it and their order matters.
 */
#include "platform_services/vlc_executable.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform_services/testing/command_test_support.hpp"

namespace orvane::platform_services {
namespace {

namespace fs = std::filesystem;

class VlcExecutable : public ::testing::Test {
 protected:
  fs::path file(const std::string& relative) {
    const fs::path path = scratch_.path() / relative;
    // The file gets no execute permission on purpose of the search: only being a regular file
    // counts.
    testing::write_text_file(path, "#!/bin/sh\n");
    return path;
  }

  std::optional<fs::path> find(const std::vector<fs::path>& places) {
    return find_vlc_executable(places, [this](std::string_view name) -> std::optional<std::string> {
      auto it = environment_.find(std::string(name));
      // A name absent from the map reads as an unset variable, which differs from one set to an
      // empty text.
      if (it == environment_.end()) return std::nullopt;
      return it->second;
    });
  }

  testing::ScratchFolder scratch_;
  std::map<std::string, std::string> environment_;
};

TEST_F(VlcExecutable, TakesTheFirstFixedPlaceThatHoldsAFile) {
  const fs::path first = scratch_.path() / "usr/bin/vlc";
  const fs::path second = file("snap/bin/vlc");
  fs::create_directories(first);  // a folder by that name is not the program
  // PATH offers a program as well, so the expected result also shows that fixed places win over
  // it.
  environment_["PATH"] = file("bin/vlc").parent_path().string();
  EXPECT_EQ(find({first, second}), second);
  // The folder must go first, since file() could not open a path that is a directory for writing.
  fs::remove(first);
  file("usr/bin/vlc");
  EXPECT_EQ(find({first, second}), first);
}

TEST_F(VlcExecutable, ThenTheUsersFlatpakThenThePathsAbsoluteFolders) {
  const std::vector<fs::path> none = {scratch_.path() / "usr/bin/vlc"};
  EXPECT_EQ(find(none), std::nullopt);

  // This relative path really leads to the scratch folder from the current one, so "rel/vlc" would
  // be found if relative folders were searched. The "::" after it adds an empty entry.
  const fs::path relative_home = fs::relative(scratch_.path(), fs::current_path());
  environment_["PATH"] = relative_home.string() + "/rel::" + (scratch_.path() / "a").string() +
                         ":" + (scratch_.path() / "b").string();
  file("rel/vlc");
  fs::create_directories(scratch_.path() / "a/vlc");
  EXPECT_EQ(find(none), std::nullopt);  // neither a relative folder nor a folder named vlc
  const fs::path on_path = file("b/vlc");
  EXPECT_EQ(find(none), on_path);

  // The user's flatpak comes before PATH: from HOME, or from XDG_DATA_HOME when that is absolute.
  environment_["HOME"] = (scratch_.path() / "home").string();
  environment_["XDG_DATA_HOME"] = "relative/data";
  const fs::path from_home = file("home/.local/share/flatpak/exports/bin/org.videolan.VLC");
  EXPECT_EQ(find(none), from_home);
  environment_["XDG_DATA_HOME"] = (scratch_.path() / "data").string();
  // The flatpak under HOME still exists, but an absolute XDG_DATA_HOME replaces HOME altogether,
  // so the search falls through to PATH.
  EXPECT_EQ(find(none), on_path);
  const fs::path from_data = file("data/flatpak/exports/bin/org.videolan.VLC");
  EXPECT_EQ(find(none), from_data);
}

}  // namespace
}  // namespace orvane::platform_services
