import type { PlexPin } from "../sources/plexAccount.ts";

// The Plex account sign-in of the source editor: waiting for the grant with the PIN and its QR
// code shown, then the servers the account may use, or why it failed.

export interface PlexServer {
  name: string;
  uri: string;
  token: string;
}

export interface PlexSignIn {
  waiting: boolean;
  pin: PlexPin | null;
  qr: string;
  servers: PlexServer[];
  error: string | null;
}

export type PlexSignInEvent =
  | { type: "reset" }
  | { type: "started" }
  | { type: "pin-created"; pin: PlexPin }
  | { type: "qr-drawn"; qr: string }
  | { type: "servers-found"; servers: PlexServer[] }
  | { type: "server-chosen" }
  | { type: "failed"; message: string }
  | { type: "ended" };

export const noPlexSignIn: PlexSignIn = { waiting: false, pin: null, qr: "", servers: [], error: null };

export function plexSignIn(state: PlexSignIn, event: PlexSignInEvent): PlexSignIn {
  switch (event.type) {
    case "reset":
      return noPlexSignIn;
    case "started":
      return { ...state, waiting: true, error: null, servers: [] };
    case "pin-created":
      return { ...state, pin: event.pin };
    case "qr-drawn":
      return { ...state, qr: event.qr };
    case "servers-found":
      return { ...state, servers: event.servers };
    case "server-chosen":
      return { ...state, error: null };
    case "failed":
      return { ...state, error: event.message };
    case "ended":
      return { ...state, waiting: false };
  }
}
