// Puts the web live playback on the window for the browser tests; built only into their own
// output folder.
import { getPooledVideo, startWebLivePlayback } from "../../media/webPlayback.ts";

Object.assign(window, { live: { getPooledVideo, startWebLivePlayback } });
