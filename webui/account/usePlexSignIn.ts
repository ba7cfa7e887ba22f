import { toString as qrSvg } from "qrcode";
import { useCallback, useEffect, useReducer, useRef } from "react";
import { createPlexPin, listPlexServers, pickPlexConnection, pollPlexPin, type PlexServiceSettings } from "../sources/plexAccount.ts";
import { openInSystemBrowser } from "./accountSession.ts";
import { errorMessage } from "./authFailureText.ts";
import { noPlexSignIn, plexSignIn, type PlexServer } from "./plexSignIn.ts";

// Signs in to a Plex account in the system browser and polls for the grant. A newer sign-in, a
// reset or leaving the editor makes a running one's late answers count for nothing.

const PLEX_POLLS = 300;

export function usePlexSignIn(plexService: PlexServiceSettings, pollIntervalMs: number, onServer: (server: PlexServer) => void) {
  const [state, dispatch] = useReducer(plexSignIn, noPlexSignIn);
  const generation = useRef(0);

  const reset = useCallback(() => {
    generation.current += 1;
    dispatch({ type: "reset" });
  }, []);

  useEffect(() => () => void (generation.current += 1), []);

  const chooseServer = (server: PlexServer) => {
    onServer(server);
    dispatch({ type: "server-chosen" });
  };

  const connect = async () => {
    const gen = generation.current + 1;
    generation.current = gen;
    const isCurrent = () => generation.current === gen;
    dispatch({ type: "started" });
    try {
      const pin = await createPlexPin(plexService);
      if (!isCurrent()) return;
      dispatch({ type: "pin-created", pin });
      const qr = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(await qrSvg(pin.authUrl, { type: "svg", margin: 1, width: 180 }))}`;
      dispatch({ type: "qr-drawn", qr });
      void openInSystemBrowser(pin.authUrl);
      let token: string | null = null;
      for (let poll = 0; poll < PLEX_POLLS && !token; poll += 1) {
        if (!isCurrent()) return;
        token = await pollPlexPin(pin.id, plexService);
        if (!token) await new Promise((resolve) => setTimeout(resolve, pollIntervalMs));
      }
      if (!isCurrent()) return;
      if (!token) throw new Error("Plex sign-in timed out.");
      const servers: PlexServer[] = [];
      for (const resource of await listPlexServers(token, plexService)) {
        const choice = await pickPlexConnection(resource, plexService);
        if (choice) servers.push({ name: resource.name ?? "", uri: choice.uri, token: choice.token });
      }
      if (!isCurrent()) return;
      if (servers.length === 0) throw new Error("No Plex servers found for this account.");
      if (servers.length === 1) chooseServer(servers[0]!);
      dispatch({ type: "servers-found", servers });
    } catch (error) {
      if (isCurrent()) dispatch({ type: "failed", message: errorMessage(error, "Plex sign-in failed") });
    } finally {
      if (isCurrent()) dispatch({ type: "ended" });
    }
  };

  return { state, connect, reset, chooseServer };
}
