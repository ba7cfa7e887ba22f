import { describe, expect, it } from "vitest";
import { useSourceAccountTests } from "../test/sourceAccountTests.ts";
import { saveSource, type SourceForm } from "./sourceSave.ts";

const h = useSourceAccountTests("progress");

const form = (fields: Partial<SourceForm>): SourceForm => ({
  name: "Source",
  url: h.provider.origin,
  username: "",
  password: "",
  epgUrl: "",
  kind: "m3u",
  enabledOnDevice: true,
  plexTranscodeFallback: false,
  ...fields,
});

describe("the progress of a save's catalogue refresh", () => {
  it.each<[string, Partial<SourceForm>, string[]]>([
    [
      "an Xtream source",
      { kind: "xstream", username: "viewer", password: "secret" },
      [
        "Validating provider data",
        "Provider data ready",
        "Caching playlist data",
        "Playlist data cached: 3 channels",
        "Loading films",
        "Films loaded: 0 films",
        "Loading series",
        "Series loaded: 0 series",
        "Finishing playlist sync",
      ],
    ],
    [
      "an M3U source",
      {},
      ["Validating provider data", "Provider data ready", "Caching playlist data", "Playlist data cached: 2 channels", "Finishing playlist sync"],
    ],
  ])("shows each step of %s under its own text, with the items read", async (_kind, fields, texts) => {
    const shown: string[] = [];
    const url = fields.kind === "xstream" ? h.provider.origin : `${h.provider.origin}/list.m3u`;
    await saveSource(form({ ...fields, url }), null, (stage, label) => {
      if (stage === "loading-data") shown.push(label);
    });
    expect(shown).toEqual(["Loading provider content", ...texts]);
  });
});
