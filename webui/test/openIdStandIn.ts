// A stand-in OpenID provider on 127.0.0.1: the authorisation endpoint hands out a single-use code
// bound to the PKCE challenge and the redirect address, the token endpoint checks the client's
// secret and the verifier and answers an ID token for whoever `user` names at the time.
import { createHash, randomBytes } from "node:crypto";
import { sendJson, startTestServer, type TestServer } from "./httpServer.ts";

export interface StandInUser {
  sub: string;
  email?: string;
  email_verified?: boolean | string;
}

export interface OpenIdStandIn {
  server: TestServer;
  /** The backend's settings entry for this provider. */
  settings: { clientId: string; clientSecret: string; authURL: string; tokenURL: string; issuer: string };
  user: StandInUser;
  /** Claims that replace the ID token's own (a wrong audience, an old expiry). */
  claims: Record<string, unknown>;
  /** Follows an authorisation address as a browser would, up to the page the backend answers. */
  browse(authUrl: string): Promise<{ status: number; text: string; location: string | null }>;
  close(): Promise<void>;
}

const base64url = (data: Buffer | string) => Buffer.from(data).toString("base64url");

export async function startOpenIdStandIn(clientId = "orvane-client", clientSecret = randomBytes(12).toString("hex")) {
  const codes = new Map<string, { challenge: string; redirect: string; user: StandInUser }>();
  const standIn = {} as OpenIdStandIn;
  standIn.user = { sub: "subject-1", email: "oauth@example.com", email_verified: true };
  standIn.claims = {};
  standIn.server = await startTestServer((request, response) => {
    const url = new URL(request.url, "http://stand-in");
    if (request.method === "GET" && url.pathname === "/authorize") {
      const q = url.searchParams;
      const redirect = q.get("redirect_uri");
      if (q.get("client_id") !== clientId || q.get("response_type") !== "code" || q.get("code_challenge_method") !== "S256" || !q.get("code_challenge") || !redirect || !q.get("state")) {
        sendJson(response, { error: "invalid_request" }, 400);
        return;
      }
      const code = randomBytes(16).toString("hex");
      codes.set(code, { challenge: q.get("code_challenge")!, redirect, user: { ...standIn.user } });
      const target = new URL(redirect);
      target.searchParams.set("code", code);
      target.searchParams.set("state", q.get("state")!);
      response.writeHead(302, { Location: target.toString() }).end();
      return;
    }
    if (request.method === "POST" && url.pathname === "/token") {
      const form = new URLSearchParams(request.body);
      const issued = codes.get(form.get("code") ?? "");
      codes.delete(form.get("code") ?? "");
      const verifier = form.get("code_verifier") ?? "";
      if (form.get("grant_type") !== "authorization_code" || form.get("client_id") !== clientId || form.get("client_secret") !== clientSecret || !issued || issued.redirect !== form.get("redirect_uri") || base64url(createHash("sha256").update(verifier).digest()) !== issued.challenge) {
        sendJson(response, { error: "invalid_grant" }, 400);
        return;
      }
      const now = Math.floor(Date.now() / 1000);
      const claims = { iss: standIn.server.origin, aud: clientId, iat: now, exp: now + 600, ...issued.user, ...standIn.claims };
      const idToken = `${base64url(JSON.stringify({ alg: "RS256", typ: "JWT" }))}.${base64url(JSON.stringify(claims))}.${base64url("signature")}`;
      sendJson(response, { access_token: randomBytes(8).toString("hex"), token_type: "Bearer", id_token: idToken });
      return;
    }
    sendJson(response, { error: "not_found" }, 404);
  });
  const origin = standIn.server.origin;
  standIn.settings = { clientId, clientSecret, authURL: `${origin}/authorize`, tokenURL: `${origin}/token`, issuer: origin };
  standIn.browse = async (authUrl) => {
    const authorized = await fetch(authUrl, { redirect: "manual" });
    const location = authorized.headers.get("location");
    if (authorized.status !== 302 || !location) return { status: authorized.status, text: await authorized.text(), location: null };
    const landed = await fetch(location, { redirect: "manual" });
    return { status: landed.status, text: await landed.text(), location: landed.headers.get("location") };
  };
  standIn.close = () => standIn.server.close();
  return standIn;
}
