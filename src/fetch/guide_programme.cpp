/*
 * Turns a guide programme into the JSON object the page reads.
 */
#include "fetch/guide_programme.hpp"

namespace orvane::fetch {

void to_json(common::Json& json, const GuideProgramme& programme) {
  json = common::Json::object();
  json["channel_id"] = programme.channel_id;
  json["start"] = programme.start;
  json["stop"] = programme.stop;
  json["title"] = programme.title;
  // An absent description or icon leaves its key out instead of writing null.
  if (programme.description) json["description"] = *programme.description;
  if (programme.icon) json["icon"] = *programme.icon;
}

}  // namespace orvane::fetch
