import { describe, expect, it } from "vitest";
import { noPlexSignIn as none, plexSignIn, type PlexSignIn, type PlexSignInEvent } from "./plexSignIn.ts";

const pin = { id: 7, code: "ABCD", authUrl: "https://app.plex.tv/auth#?code=ABCD" };
const servers = [
  { name: "Den", uri: "http://192.168.1.2:32400", token: "t1" },
  { name: "Loft", uri: "http://192.168.1.3:32400", token: "t2" },
];
const waiting: PlexSignIn = { ...none, waiting: true, pin, qr: "data:image/svg+xml,qr" };
const failed: PlexSignIn = { ...none, pin, error: "Plex sign-in timed out.", servers };

describe("the Plex sign-in", () => {
  it.each<[string, PlexSignIn, PlexSignInEvent, PlexSignIn]>([
    ["a new sign-in waits, forgets the last error and servers, and keeps the last PIN until a new one", failed, { type: "started" }, { ...failed, waiting: true, error: null, servers: [] }],
    ["the PIN shows", { ...none, waiting: true }, { type: "pin-created", pin }, { ...none, waiting: true, pin }],
    ["its QR code shows", { ...none, waiting: true, pin }, { type: "qr-drawn", qr: "data:x" }, { ...none, waiting: true, pin, qr: "data:x" }],
    ["the servers found are offered", waiting, { type: "servers-found", servers }, { ...waiting, servers }],
    ["a chosen server clears the error", failed, { type: "server-chosen" }, { ...failed, error: null }],
    ["a failure is said", waiting, { type: "failed", message: "No Plex servers found for this account." }, { ...waiting, error: "No Plex servers found for this account." }],
    ["the end of a sign-in stops the waiting", waiting, { type: "ended" }, { ...waiting, waiting: false }],
    ["a reset forgets everything", { ...waiting, servers, error: "x" }, { type: "reset" }, none],
  ])("%s", (_name, from, event, expected) => {
    expect(plexSignIn(from, event)).toEqual(expected);
  });
});
