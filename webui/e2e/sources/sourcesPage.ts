// Puts the request layer on the window for the browser tests; built only into their own output folder.
import { parseJsonOffThread } from "../../sources/parseJson.ts";
import { fetchText } from "../../sources/requestLayer.ts";

Object.assign(window, { sources: { fetchText, parseJsonOffThread } });
