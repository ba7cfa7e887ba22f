/*
 * Writes a history item under the key names its record schema reads, leaving out an absent number
 * or icon.
 */
#include "native_live_player/live_playback_request.hpp"

namespace orvane::native_live_player {

void to_json(Json& json, const NativeLiveHistoryItem& item) {
  json = Json::object();
  json["playlistId"] = item.playlist_id;
  json["channelId"] = item.channel_id;
  json["name"] = item.name;
  if (item.number) json["number"] = *item.number;
  if (item.stream_icon) json["streamIcon"] = *item.stream_icon;
}

}  // namespace orvane::native_live_player
