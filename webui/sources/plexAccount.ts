// Sign-in by PIN against Plex's account service, and the choice of a server connection from the
// account's resources. The service is reached with the web view's own fetch.
import { getPlexClientId, plexBaseUrl, plexHeaders, plexRequest } from "./plexRequest.ts";

export interface PlexServiceSettings {
  /** The account service's origin. */
  accountServiceUrl: string;
  /** The origin of Plex's web sign-in page. */
  signInPageUrl: string;
  /** The domain of Plex's secure server connections. */
  secureConnectionDomain: string;
}

export const PLEX_SERVICE: PlexServiceSettings = {
  accountServiceUrl: "https://plex.tv",
  signInPageUrl: "https://app.plex.tv",
  secureConnectionDomain: "plex.direct",
};

export interface PlexPin {
  id: number | string;
  code: string;
  authUrl: string;
}

export interface PlexConnection {
  uri?: string;
  local?: boolean;
  relay?: boolean;
}

export interface PlexResource {
  name?: string;
  provides?: string;
  accessToken?: string;
  connections?: PlexConnection[];
  [field: string]: unknown;
}

export interface PlexServerChoice {
  uri: string;
  token: string;
}

async function serviceJson<T>(url: string, init: RequestInit, failure: string): Promise<T> {
  const response = await fetch(url, init);
  if (response.status < 200 || response.status > 299) throw new Error(`${failure} ${response.status}`);
  return (await response.json()) as T;
}

export async function createPlexPin(settings: PlexServiceSettings = PLEX_SERVICE): Promise<PlexPin> {
  const pin = await serviceJson<{ id: number | string; code: string }>(
    `${settings.accountServiceUrl}/api/v2/pins.json?strong=true`,
    { method: "POST", headers: plexHeaders() },
    "Plex PIN returned HTTP",
  );
  const fragment =
    `?clientID=${encodeURIComponent(getPlexClientId())}&code=${encodeURIComponent(pin.code)}` +
    "&context%5Bdevice%5D%5Bproduct%5D=Orvane";
  return { id: pin.id, code: pin.code, authUrl: `${settings.signInPageUrl}/auth#${fragment}` };
}

/** The PIN's token once the user has granted it, else null. */
export async function pollPlexPin(id: number | string, settings: PlexServiceSettings = PLEX_SERVICE): Promise<string | null> {
  const pin = await serviceJson<{ authToken?: string | null }>(
    `${settings.accountServiceUrl}/api/v2/pins/${encodeURIComponent(id)}`,
    { headers: plexHeaders() },
    "Plex PIN poll returned HTTP",
  );
  return pin?.authToken || null;
}

/** The account's resources that provide a server. */
export async function listPlexServers(token: string, settings: PlexServiceSettings = PLEX_SERVICE): Promise<PlexResource[]> {
  const resources = await serviceJson<PlexResource[]>(
    `${settings.accountServiceUrl}/api/v2/resources?includeHttps=1&includeRelay=1`,
    { headers: plexHeaders(token) },
    "Plex resources returned HTTP",
  );
  return (Array.isArray(resources) ? resources : []).filter((r) => (r.provides ?? "").toLowerCase().includes("server"));
}

function rank(connection: PlexConnection, secureDomain: string): number {
  if (connection.relay) return 4;
  if (connection.local) return 0;
  const uri = (connection.uri ?? "").toLowerCase();
  if (!uri.startsWith("https://")) return 3;
  let host = "";
  try {
    host = new URL(uri).hostname;
  } catch {
    // Not a URL: an https connection outside the secure domain.
  }
  return host.endsWith(`.${secureDomain}`) ? 1 : 2;
}

/** The connections with a URI, best first: local, Plex's secure domain, other https, others, relays. */
export function rankPlexConnections(connections: PlexConnection[], settings: PlexServiceSettings = PLEX_SERVICE): PlexConnection[] {
  return connections
    .filter((connection) => connection.uri)
    .map((connection, order) => ({ connection, order, rank: rank(connection, settings.secureConnectionDomain) }))
    .sort((a, b) => a.rank - b.rank || a.order - b.order)
    .map(({ connection }) => connection);
}

/** The first connection whose libraries answer; if none does, the best-ranked one. */
export async function pickPlexConnection(
  resource: PlexResource,
  settings: PlexServiceSettings = PLEX_SERVICE,
): Promise<PlexServerChoice | undefined> {
  const token = resource.accessToken;
  if (!token) return undefined;
  const candidates = rankPlexConnections(resource.connections ?? [], settings);
  for (const candidate of candidates) {
    const uri = plexBaseUrl(candidate.uri ?? "");
    try {
      await plexRequest(uri, "/library/sections", token);
      return { uri, token };
    } catch {
      // A connection that fails is passed over.
    }
  }
  const [best] = candidates;
  return best ? { uri: plexBaseUrl(best.uri ?? ""), token } : undefined;
}
