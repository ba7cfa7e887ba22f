import { createHash } from "node:crypto";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { sendJson, startTestServer } from "../test/httpServer.ts";
import { startBackend, TEST_PASSWORD, unreachableUrl, type BackendServer } from "../test/backendServer.ts";
import { FetchEventSource } from "../test/eventSource.ts";
import { startOpenIdStandIn, type OpenIdStandIn } from "../test/openIdStandIn.ts";

let backend: BackendServer;
beforeAll(async () => {
  backend = await startBackend();
});
afterAll(() => backend?.stop());

let accountNumber = 0;
async function newAccount(): Promise<string> {
  const email = `user${++accountNumber}@example.com`;
  await backend.createAccount(email);
  return email;
}

/** The shell's credential store and pairing file, as the native commands keep them. */
function nativeStores() {
  const stores = { auth: null as string | null, pairing: {} as Record<string, unknown>, failSave: false };
  fakeShell.handle("load_native_auth_state", () => stores.auth);
  fakeShell.handle("save_native_auth_state", (args) => {
    if (stores.failSave) throw "Secure native auth storage unavailable: locked";
    stores.auth = (args as { value: string }).value;
    return null;
  });
  fakeShell.handle("clear_native_auth_state", () => ((stores.auth = null), null));
  fakeShell.handle("load_device_pairing_state", () => ({ deviceId: null, ...stores.pairing }));
  fakeShell.handle("save_device_pairing_state", (args) => ((stores.pairing = (args as { state: Record<string, unknown> }).state), null));
  fakeShell.handle("clear_downloads", () => null);
  return stores;
}

// Every test gets the page as a fresh start of the program would: new modules, one new client.
async function freshPage(url = backend.url) {
  vi.resetModules();
  const session = await import("./accountSession.ts");
  const { backendClient } = await import("../sources/backendClient.ts");
  backendClient.baseURL = url;
  session.listenToAuthChanges();
  return { session, backendClient };
}

const stored = (text: string | null) => (text ? JSON.parse(text) : null);

beforeEach(() => localStorage.clear());

describe("password sign-in and restore against the backend", () => {
  it("registers the device, keeps the sign-in in the credential store and restores it after a restart", async () => {
    const native = nativeStores();
    const email = await newAccount();
    let page = await freshPage();
    await page.session.login(email, TEST_PASSWORD);

    const { user, device } = page.session.sessionState();
    expect(user?.email).toBe(email);
    const deviceId = localStorage.getItem("androidtv_device_id")!;
    expect(device).toMatchObject({ device_id: deviceId, device_name: `Linux - ${deviceId.slice(0, 8)}`, device_platform: "Linux" });
    expect(stored(native.auth)).toMatchObject({ record: { email }, registeredDeviceId: deviceId });
    expect(localStorage.getItem("orvane_native_auth")).toBeNull();
    expect(localStorage.getItem("orvane_last_user_id")).toBe(user!.id);

    page = await freshPage();
    expect(page.session.sessionState()).toMatchObject({ user: null, loading: true });
    await page.session.restoreSession();
    expect(page.session.sessionState()).toMatchObject({ user: { email }, device: { device_id: deviceId }, loading: false });
    expect(await page.session.checkDeviceActive()).toBe(true);
  });

  it("leaves the user signed out with the registration's error when the device cannot register", async () => {
    const native = nativeStores();
    const email = await newAccount();
    localStorage.setItem("androidtv_device_id", "x".repeat(200));
    const { session, backendClient } = await freshPage();
    await expect(session.login(email, TEST_PASSWORD)).rejects.toMatchObject({ status: 400 });
    expect(session.sessionState().user).toBeNull();
    expect(backendClient.authStore.token).toBe("");
    expect(native.auth).toBeNull();
  });

  it("signs up without signing in and mails the verification", async () => {
    nativeStores();
    const { session } = await freshPage();
    await session.signup("new@example.com", TEST_PASSWORD);
    expect(session.sessionState().user).toBeNull();
    await expect(session.login("new@example.com", TEST_PASSWORD)).rejects.toMatchObject({ status: 403 });
  });

  it("deletes the device record on logout and clears the account's local data", async () => {
    nativeStores();
    const email = await newAccount();
    const { session, backendClient } = await freshPage();
    await session.login(email, TEST_PASSWORD);
    const device = session.sessionState().device!;
    localStorage.setItem("orvane_disabled_playlists:someone", "[]");
    await session.logout();

    expect(session.sessionState()).toMatchObject({ user: null, device: null });
    expect(localStorage.getItem("orvane_disabled_playlists:someone")).toBeNull();
    await backendClient.collection("users").authWithPassword(email, TEST_PASSWORD);
    const left = await backendClient.collection("devices").getFullList();
    expect(left.map((d) => d.id)).not.toContain(device.id);
  });
});

describe("ending the session", () => {
  it("drops an expired stored token at start without asking the backend", async () => {
    const native = nativeStores();
    const claims = btoa(JSON.stringify({ id: "u1", exp: 1 }));
    native.auth = JSON.stringify({ token: `e30.${claims}.sig`, record: { id: "u1" } });
    const { session, backendClient } = await freshPage();
    backendClient.baseURL = await unreachableUrl(); // a request would fail and keep the session
    await session.restoreSession();
    expect(session.sessionState()).toMatchObject({ user: null, loading: false });
    expect(native.auth).toBeNull();
  });

  it.each([
    ["an empty token", JSON.stringify({ token: "", record: { id: "u1" } })],
    ["no record", JSON.stringify({ token: "abc" })],
    ["unparsable text", "{not json"],
  ])("counts a stored state with %s as signed out and clears it", async (_case, text) => {
    fakeShell.handle("load_device_pairing_state", () => ({}));
    fakeShell.handle("load_native_auth_state", () => null);
    fakeShell.handle("clear_native_auth_state", () => null);
    localStorage.setItem("orvane_native_auth", text);
    const { session } = await freshPage();
    await session.restoreSession();
    expect(session.sessionState().user).toBeNull();
    expect(localStorage.getItem("orvane_native_auth")).toBeNull();
  });

  it("keeps the stored session when the backend cannot be reached, and ends it on an auth failure", async () => {
    const native = nativeStores();
    const email = await newAccount();
    let page = await freshPage();
    await page.session.login(email, TEST_PASSWORD);
    const signedIn = native.auth;

    page = await freshPage();
    page.backendClient.baseURL = await unreachableUrl();
    await page.session.restoreSession();
    expect(page.session.sessionState().user?.email).toBe(email);
    expect(await page.session.checkDeviceActive()).toBe(true);

    // A token of another backend (another signing secret) is refused with 401.
    const other = await startBackend();
    try {
      native.auth = signedIn;
      page = await freshPage();
      page.backendClient.baseURL = other.url;
      await page.session.restoreSession();
      expect(page.session.sessionState().user).toBeNull();
      expect(native.auth).toBeNull();
    } finally {
      await other.stop();
    }
  });

  it("signs out when the device record is gone, and signs out and wipes when it was revoked with a wipe", async () => {
    const native = nativeStores();
    const email = await newAccount();
    let page = await freshPage();
    await page.session.login(email, TEST_PASSWORD);
    const { device } = page.session.sessionState();
    await page.backendClient.collection("devices").delete(device!.id);
    expect(await page.session.checkDeviceActive()).toBe(false);
    expect(page.session.sessionState().user).toBeNull();
    expect(localStorage.getItem("androidtv_device_id")).toBe(device!.device_id);

    await page.session.login(email, TEST_PASSWORD);
    const deviceId = page.session.sessionState().device!.device_id;
    backend.revokeDevice(email, deviceId, "wipe");
    localStorage.setItem("orvane_plex_client_id", "plex");
    page = await freshPage();
    await page.session.restoreSession();
    expect(page.session.sessionState().user).toBeNull();
    expect(native.auth).toBeNull();
    expect(localStorage.getItem("orvane_plex_client_id")).toBeNull();
    expect(localStorage.getItem("androidtv_device_id")).not.toBe(deviceId);
  });

  it("registers a device restored without a registration inside the shell, and signs out one whose record went", async () => {
    const native = nativeStores();
    const email = await newAccount();
    let page = await freshPage();
    // A sign-in stored before this device had a registration of its own.
    const { token, record } = await page.backendClient.collection("users").authWithPassword(email, TEST_PASSWORD);
    native.auth = JSON.stringify({ token, record });
    page = await freshPage();
    await page.session.restoreSession();
    const deviceId = localStorage.getItem("androidtv_device_id")!;
    expect(page.session.sessionState()).toMatchObject({ user: { email }, device: { device_id: deviceId } });
    expect(stored(native.auth).registeredDeviceId).toBe(deviceId);

    await page.backendClient.collection("devices").delete(page.session.sessionState().device!.id);
    page = await freshPage();
    await page.session.restoreSession();
    expect(page.session.sessionState().user).toBeNull();
  });
});

describe("device activity check answers", () => {
  // Answers the backend itself never gives, from a plain HTTP server on 127.0.0.1.
  async function checkWith(status: number, answer: unknown) {
    nativeStores();
    const server = await startTestServer((_request, response) => sendJson(response, answer, status));
    try {
      const { session, backendClient } = await freshPage();
      backendClient.baseURL = server.origin;
      const claims = btoa(JSON.stringify({ id: "u1", exp: 4102444800 }));
      backendClient.authStore.save(`e30.${claims}.sig`, { id: "u1" } as never);
      localStorage.setItem("orvane_plex_client_id", "plex");
      const active = await session.checkDeviceActive();
      return { active, user: session.sessionState().user, wiped: localStorage.getItem("orvane_plex_client_id") === null };
    } finally {
      await server.close();
    }
  }

  it.each([
    ["no boolean active", 200, { active: "yes", device: {} }, { active: true, user: { id: "u1" }, wiped: false }],
    ["inactive with wipe", 200, { active: false, action: "wipe" }, { active: false, user: null, wiped: true }],
    ["inactive with another action", 200, { active: false, action: "suspend" }, { active: false, user: null, wiped: false }],
    ["inactive without action", 200, { active: false }, { active: false, user: null, wiped: false }],
    ["a 401 answer", 401, { message: "no" }, { active: false, user: null, wiped: false }],
    ["a server failure", 502, {}, { active: true, user: { id: "u1" }, wiped: false }],
  ])("%s", async (_case, status, answer, expected) => {
    expect(await checkWith(status, answer)).toMatchObject(expected);
  });

  it("answers false without a request when the sign-in is not valid", async () => {
    const { session, backendClient } = await freshPage();
    backendClient.baseURL = await unreachableUrl();
    expect(await session.checkDeviceActive()).toBe(false);
  });
});

describe("module rules", () => {
  it.each([
    [{ status: 401 }, true],
    [{ status: 403 }, true],
    [{ status: 0, response: { code: 403 } }, true],
    [{ status: 500, message: "Unauthorized request" }, true],
    [{ message: "FORBIDDEN" }, true],
    [{ status: 404, message: "Not found" }, false],
    [null, false],
  ])("isAuthFailure(%j) is %s", async (error, expected) => {
    const { session } = await freshPage();
    expect(session.isAuthFailure(error)).toBe(expected);
  });

  it("refuses an OAuth callback whose state differs even with a code, and reads errors and codes", async () => {
    const { session } = await freshPage();
    const parse = (query: string) => () => session.parseOAuthCallback(`orvane://callback?${query}`, "s1");
    expect(parse("state=s2&code=abc")).toThrow("State parameters do not match");
    expect(parse("state=s1&error=denied&error_description=User%20said%20no")).toThrow("User said no");
    expect(parse("state=s1&error=denied")).toThrow("denied");
    expect(parse("state=s1")).toThrow("OAuth callback did not include an authorization code");
    expect(parse("state=s1&code=abc")()).toBe("abc");
  });
});

describe("OAuth2 sign-in against a stand-in provider", () => {
  let provider: OpenIdStandIn;
  let oauthBackend: BackendServer;
  beforeAll(async () => {
    // The page's web view has an event source; the test environment has none.
    vi.stubGlobal("EventSource", FetchEventSource);
    provider = await startOpenIdStandIn();
    oauthBackend = await startBackend({ oauth2Providers: { google: provider.settings } });
  });
  afterAll(async () => {
    await oauthBackend?.stop();
    await provider?.close();
    vi.unstubAllGlobals();
  });

  /** The system browser: follows the address the page opens, up to the backend's page. */
  function systemBrowser() {
    const opened: string[] = [];
    const pages: Promise<{ status: number; text: string }>[] = [];
    fakeShell.handle("plugin:opener|open_url", (args) => {
      const url = (args as { url: string }).url;
      opened.push(url);
      pages.push(provider.browse(url));
      return null;
    });
    return { opened, pages };
  }

  it("signs in through the system browser and the realtime channel, the second time into the same account", async () => {
    nativeStores();
    provider.user = { sub: "google-1", email: "new-oauth@example.com", email_verified: true };
    const browser = systemBrowser();
    let page = await freshPage(oauthBackend.url);
    await page.session.oauthLogin("google");
    const first = page.session.sessionState();
    expect(first.user).toMatchObject({ email: "new-oauth@example.com", verified: true });
    expect(first.device).toMatchObject({ device_platform: "Linux" });
    const authUrl = new URL(browser.opened[0]!);
    expect(authUrl.origin + authUrl.pathname).toBe(`${provider.server.origin}/authorize`);
    expect(authUrl.searchParams.get("redirect_uri")).toBe(`${oauthBackend.url}/api/oauth2-redirect`);
    expect(authUrl.searchParams.get("code_challenge_method")).toBe("S256");
    expect(await browser.pages[0]).toMatchObject({ status: 200, text: expect.stringContaining("Signed in.") });

    page = await freshPage(oauthBackend.url);
    await page.session.oauthLogin("google");
    expect(page.session.sessionState().user?.id).toBe(first.user!.id);
    const token = provider.server.requests.find((r) => r.url === "/token")!;
    for (const secret of [provider.settings.clientSecret, new URLSearchParams(token.body).get("code")!]) {
      expect(oauthBackend.log()).not.toContain(secret);
    }
  });

  it("says in words which provider is not configured, and opens nothing", async () => {
    nativeStores();
    const browser = systemBrowser();
    for (const [url, name] of [[oauthBackend.url, "apple"], [backend.url, "google"]] as const) {
      const { session } = await freshPage(url);
      await expect(session.oauthLogin(name)).rejects.toThrow(`${name} sign-in is not configured`);
    }
    expect(browser.opened).toEqual([]);
  });

  it("refuses a code without its verifier, an ID token for another client, an unconfirmed address and a foreign callback", async () => {
    const { backendClient } = await freshPage(oauthBackend.url);
    const users = backendClient.collection("users");
    const callback = `${oauthBackend.url}/api/native-oauth-callback`;
    const codeFor = async (claims: Record<string, unknown> = {}, user = provider.user) => {
      provider.claims = claims;
      provider.user = user;
      const method = (await users.listAuthMethods()).oauth2.providers[0]!;
      expect(method.codeChallenge).toBe(createHash("sha256").update(method.codeVerifier).digest("base64url"));
      const landed = await provider.browse(method.authURL + encodeURIComponent(callback));
      const forwarded = new URL(landed.location!);
      expect(forwarded.searchParams.get("state")).toBe(method.state);
      return { code: forwarded.searchParams.get("code")!, verifier: method.codeVerifier };
    };
    const confirmed = { sub: "google-2", email: "second@example.com", email_verified: true };
    const cases: [string, () => Promise<unknown>, string][] = [
      ["another verifier", async () => users.authWithOAuth2Code("google", (await codeFor({}, confirmed)).code, "x".repeat(64), callback), "did not accept"],
      ["another audience", async () => { const c = await codeFor({ aud: "someone-else" }, confirmed); return users.authWithOAuth2Code("google", c.code, c.verifier, callback); }, "ID token was refused"],
      ["an expired token", async () => { const c = await codeFor({ exp: 1000 }, confirmed); return users.authWithOAuth2Code("google", c.code, c.verifier, callback); }, "ID token was refused"],
      ["an unconfirmed address", async () => { const c = await codeFor({}, { sub: "google-3", email: "unconfirmed@example.com", email_verified: false }); return users.authWithOAuth2Code("google", c.code, c.verifier, callback); }, "did not confirm"],
      ["a foreign callback", async () => { const c = await codeFor({}, confirmed); return users.authWithOAuth2Code("google", c.code, c.verifier, "https://elsewhere.example/cb"); }, "An error occurred"],
    ];
    for (const [, attempt, message] of cases) {
      await expect(attempt()).rejects.toMatchObject({ status: 400, message: expect.stringContaining(message) });
    }
    provider.claims = {};
    const stray = await fetch(`${oauthBackend.url}/api/oauth2-redirect?state=nobody&code=abc`);
    expect(stray.status).toBe(400);
    // A provider that answers with a form post from its own pages reaches the program too.
    const posted = await fetch(callback, {
      method: "POST",
      redirect: "manual",
      headers: { "Content-Type": "application/x-www-form-urlencoded", Origin: "https://appleid.apple.com" },
      body: "state=s1&code=c1&user=%7B%7D",
    });
    expect([posted.status, posted.headers.get("location")]).toEqual([303, "orvane://oauth-callback?state=s1&code=c1"]);
  });

  it("forgets a page's event stream as soon as the page closes it", async () => {
    const stream = new FetchEventSource(`${oauthBackend.url}/api/realtime`);
    const clientId = await new Promise<string>((resolve) =>
      stream.addEventListener("PB_CONNECT", (event) => resolve((event as MessageEvent).lastEventId)),
    );
    const subscribe = () =>
      fetch(`${oauthBackend.url}/api/realtime`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ clientId, subscriptions: ["@oauth2"] }),
      }).then((r) => r.status);
    expect(await subscribe()).toBe(204);
    stream.close();
    // Nothing is published in between: the server notices the closed stream by itself.
    await vi.waitFor(async () => expect(await subscribe()).toBe(404), { timeout: 10_000, interval: 50 });
  });

  it("takes over an unconfirmed password account of the same address, whose password then fails", async () => {
    const email = "squatted@example.com";
    await fetch(`${oauthBackend.url}/api/collections/users/records`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email, password: TEST_PASSWORD, passwordConfirm: TEST_PASSWORD }),
    });
    nativeStores();
    systemBrowser();
    provider.user = { sub: "google-4", email, email_verified: "true" };
    const { session, backendClient } = await freshPage(oauthBackend.url);
    await session.oauthLogin("google");
    expect(session.sessionState().user).toMatchObject({ email, verified: true });
    await expect(backendClient.collection("users").authWithPassword(email, TEST_PASSWORD)).rejects.toMatchObject({ status: 400 });
  });
});
