import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createRef } from "react";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getDisplayPrefs } from "../sources/accountPrefs.ts";
import { readCachedEpg } from "../sources/catalogueCache.ts";
import { PLEX_SERVICE, type PlexServiceSettings } from "../sources/plexAccount.ts";
import { getCachedStreams } from "../sources/streamIndex.ts";
import { unreachableUrl } from "../test/backendServer.ts";
import { removeFakeShell } from "../test/fakeShell.ts";
import { sendJson, startTestServer, type TestServer } from "../test/httpServer.ts";
import { useSourceAccountTests } from "../test/sourceAccountTests.ts";
import { backendClient } from "../sources/backendClient.ts";
import { isSourceEnabledOnDevice } from "../sources/deviceSourceSwitch.ts";
import type { BackHook } from "../ui/nativeBack.ts";
import { PlaylistManagement } from "./PlaylistManagement.tsx";
import { SourceEditor } from "./SourceEditor.tsx";
import { normaliseSourceUrl, type SourceRecord } from "./sourceRecords.ts";

const h = useSourceAccountTests("editor", { guideWorker: true, quietErrors: true });

const userId = () => h.session.record!.id;
const playlists = () => backendClient.collection("playlists");
const addSource = (fields: Record<string, unknown>) =>
  playlists().create<SourceRecord>({ user: userId(), enabled: true, url: h.provider.origin, ...fields });
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });
const button = (name: string | RegExp) => screen.getByRole("button", { name });

describe("normaliseSourceUrl", () => {
  it.each([
    ["192.168.1.5:8080", "http://192.168.1.5:8080"],
    ["  HTTPS://Example.com/list.m3u  ", "HTTPS://Example.com/list.m3u"],
    ["http://host", "http://host"],
    ["   ", ""],
  ])("%j gives %j", (typed, stored) => expect(normaliseSourceUrl(typed)).toBe(stored));
});

describe("saving a source", () => {
  it("checks a new M3U source, stores it with its scheme and guide, and loads its channels and guide", async () => {
    const onPlaylistsChanged = vi.fn();
    render(<PlaylistManagement onBack={vi.fn()} onPlaylistsChanged={onPlaylistsChanged} />);
    fireEvent.click(await screen.findByRole("button", { name: "Add Playlist" }));
    type("Name", "  Cable  ");
    type("M3U URL (.m3u8)", ` ${h.provider.origin.replace("http://", "")}/list.m3u `);
    type("EPG URL (XMLTV) - optional", `${h.provider.origin}/guide.xml`);
    fireEvent.click(button("Add Playlist"));

    const row = await screen.findByTestId("playlist-row");
    expect(row.textContent).toContain("Cable");
    expect(onPlaylistsChanged).toHaveBeenCalledOnce();
    const [stored] = await playlists().getFullList<SourceRecord>();
    expect(stored).toMatchObject({
      name: "Cable",
      url: `${h.provider.origin}/list.m3u`,
      type: "m3u",
      enabled: true,
      user: userId(),
      epg_url: `${h.provider.origin}/guide.xml`,
      channels: 2,
    });
    expect(await getCachedStreams(stored!.id, "live")).toHaveLength(2);
    expect(await readCachedEpg(stored!.id)).toHaveLength(1);
    expect(screen.queryByText("Playlist saved with warning")).toBeNull();
  });

  it("sends no update for an unchanged source, yet checks it and loads its content", async () => {
    const source = await addSource({ name: "Main", type: "xstream", username: "ok", password: "pw" });
    render(<PlaylistManagement onBack={vi.fn()} />);
    fireEvent.click(await screen.findByRole("button", { name: "Edit Main" }));
    expect(field("Password").type).toBe("password");
    h.provider.requests.length = 0;
    fireEvent.click(button("Save Changes"));
    await screen.findByTestId("playlist-row");

    expect((await playlists().getOne<SourceRecord>(source.id)).updated).toBe(source.updated);
    const actions = h.provider.requests.map((r) => new URL(r.url, "http://x").searchParams.get("action"));
    expect(actions).toContain(null);
    expect(actions).toContain("get_live_streams");
    expect(await getCachedStreams(source.id, "live")).toHaveLength(3);
  });

  it("saves a source its server cannot be reached for, and explains it on the list", async () => {
    const offline = await unreachableUrl();
    render(<PlaylistManagement onBack={vi.fn()} />);
    fireEvent.click(await screen.findByRole("button", { name: "Add Playlist" }));
    fireEvent.click(button("Xtream Codes"));
    type("Name", "Away");
    type("Xtream server URL", offline);
    type("Username", " user ");
    type("Password", " pass ");
    fireEvent.click(button("Add Playlist"));

    expect(await screen.findByText("Playlist saved with warning")).toBeTruthy();
    const unreachable = "Cannot reach Xtream Codes server. Check server URL, username, or password and try again.";
    expect(screen.getByRole("status").textContent).toContain(`Xtream verification could not be completed right now. ${unreachable} `);
    const [stored] = await playlists().getFullList<SourceRecord>();
    expect(stored).toMatchObject({ url: offline, username: "user", password: " pass " });
  });

  it("stores nothing when the provider refuses the account, and keeps the form open", async () => {
    render(<PlaylistManagement onBack={vi.fn()} />);
    fireEvent.click(await screen.findByRole("button", { name: "Add Playlist" }));
    fireEvent.click(button("Xtream Codes"));
    type("Name", "Wrong");
    type("Xtream server URL", h.provider.origin);
    type("Username", "bad");
    type("Password", "pw");
    fireEvent.click(button("Add Playlist"));

    expect(await screen.findByText("Couldn't save playlist")).toBeTruthy();
    expect(screen.getByText("Fix issue, then hit Save again.")).toBeTruthy();
    expect(await playlists().getFullList()).toEqual([]);
  });

  it("stores a source switched off on this device without checking it", async () => {
    render(<PlaylistManagement onBack={vi.fn()} />);
    fireEvent.click(await screen.findByRole("button", { name: "Add Playlist" }));
    fireEvent.click(button("Jellyfin"));
    type("Name", "Basement");
    type("Jellyfin server URL", h.provider.origin);
    fireEvent.click(screen.getByLabelText(/Enabled on this device/));
    h.provider.requests.length = 0;
    fireEvent.click(button("Add Playlist"));

    expect(await screen.findByText("Jellyfin disabled on this device. Verification and content refresh skipped.")).toBeTruthy();
    const [stored] = await playlists().getFullList<SourceRecord>();
    expect(isSourceEnabledOnDevice(stored!.id, userId())).toBe(false);
    expect(screen.getByText("Disabled on this device")).toBeTruthy();
    expect(h.provider.requests).toEqual([]);
  });

  it.each([
    ["", "x", "Name is required"],
    ["Named", "   ", "URL is required"],
  ])("refuses name %j and URL %j", async (name, url, message) => {
    render(<PlaylistManagement onBack={vi.fn()} />);
    fireEvent.click(await screen.findByRole("button", { name: "Add Playlist" }));
    type("Name", name);
    type("M3U URL (.m3u8)", url);
    fireEvent.click(button("Add Playlist"));
    expect((await screen.findByRole("alert")).textContent).toContain(message);
  });
});

describe("the form on a remote", () => {
  it("makes a field writable only while it is being edited, and the host's back key leaves editing first", async () => {
    const onClose = vi.fn();
    const backHook: BackHook = createRef() as BackHook;
    render(<SourceEditor source={null} initialKind="m3u" onClose={onClose} onSaved={vi.fn()} backHook={backHook} />);
    const key = (k: string) => fireEvent.keyDown(window, { key: k });
    expect(document.activeElement).toBe(button("Add Playlist"));
    const name = field("Name");
    expect(name.readOnly).toBe(true);
    name.focus();
    key("ArrowDown");
    expect(document.activeElement).toBe(button("M3U URL"));
    field("Name").focus();
    key("Enter");
    await waitFor(() => expect(field("Name").readOnly).toBe(false));
    key("ArrowDown");
    expect(document.activeElement).toBe(field("Name"));
    expect(backHook.current!()).toBe(true);
    await waitFor(() => expect(field("Name").readOnly).toBe(true));
    expect(document.activeElement).toBe(button("Add Playlist"));
    expect(onClose).not.toHaveBeenCalled();
    key("Escape");
    expect(onClose).toHaveBeenCalledOnce();
  });
});

describe("deleting a source", () => {
  it("deletes after confirmation, and a failed delete leaves the form open with the error", async () => {
    await addSource({ name: "Old", type: "m3u", url: `${h.provider.origin}/list.m3u` });
    const gone = await addSource({ name: "Gone", type: "m3u", url: `${h.provider.origin}/list.m3u` });
    render(<PlaylistManagement onBack={vi.fn()} />);

    fireEvent.click(await screen.findByRole("button", { name: "Edit Gone" }));
    await playlists().delete(gone.id);
    fireEvent.click(button("Delete Playlist"));
    expect(screen.getByText(/Are you sure you want to delete "Gone"\? This action cannot be undone\./)).toBeTruthy();
    fireEvent.click(button("Delete"));
    expect(await screen.findByText("Couldn't save playlist")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Edit Playlist" })).toBeTruthy();

    fireEvent.click(button("Back"));
    fireEvent.click(await screen.findByRole("button", { name: "Edit Old" }));
    fireEvent.click(button("Delete Playlist"));
    fireEvent.click(button("Delete"));
    expect(await screen.findByText("Add your first playlist")).toBeTruthy();
    expect(await playlists().getFullList()).toEqual([]);
  });
});

describe("Plex sign-in", () => {
  let plex: TestServer;
  let servers: string[] = [];
  let granted = false;
  let settings: PlexServiceSettings;
  beforeAll(async () => {
    plex = await startTestServer((request, response) => {
      const url = new URL(request.url, "http://x");
      if (url.pathname === "/api/v2/pins.json") return sendJson(response, { id: 7, code: "WXYZ" }, 201);
      if (url.pathname === "/api/v2/pins/7") return sendJson(response, { id: 7, authToken: granted ? "account" : null });
      if (url.pathname === "/api/v2/resources") {
        return sendJson(
          response,
          servers.map((name) => ({ name, provides: "server", accessToken: `token-${name}`, connections: [{ uri: `${plex.origin}/${name}`, local: true }] })),
        );
      }
      // Every server path answers an empty library.
      sendJson(response, { MediaContainer: { size: 0, Directory: [], Metadata: [] } });
    });
    settings = { ...PLEX_SERVICE, accountServiceUrl: plex.origin, signInPageUrl: "https://signin.test" };
  });
  afterAll(() => plex.close());
  beforeEach(() => {
    removeFakeShell();
    vi.spyOn(window, "open").mockImplementation(() => null);
    plex.requests.length = 0;
    granted = true;
  });

  const renderPlex = () => {
    const backHook: BackHook = createRef() as BackHook;
    render(
      <SourceEditor
        source={null}
        initialKind="plex"
        onClose={vi.fn()}
        onSaved={vi.fn()}
        backHook={backHook}
        plexService={settings}
        plexPollIntervalMs={1}
      />,
    );
  };

  it("fills the form from the one server found, and waits for a choice between two", async () => {
    servers = ["Den"];
    renderPlex();
    fireEvent.click(button("Connect Plex Account"));
    await waitFor(() => expect(field("Plex server URL").value).toBe(`${plex.origin}/Den`));
    expect(field("X-Plex-Token").value).toBe("token-Den");
    expect(field("Plex label (optional)").value).toBe("Den");
    expect(field("Name").value).toBe("Den");
    expect(screen.getByText("Code: WXYZ")).toBeTruthy();
    expect((screen.getByAltText("Plex sign-in QR code") as HTMLImageElement).src).toMatch(/^data:image\/svg\+xml/);
    expect(window.open).toHaveBeenCalledWith(expect.stringContaining("https://signin.test/auth#"), "_blank", "noopener,noreferrer");

    type("Name", "Mine");
    servers = ["Den", "Loft"];
    fireEvent.click(button("Connect Plex Account"));
    expect(await screen.findByText("Choose Plex server")).toBeTruthy();
    expect(field("Plex server URL").value).toBe(`${plex.origin}/Den`);
    fireEvent.click(button(/Loft/));
    expect(field("Plex server URL").value).toBe(`${plex.origin}/Loft`);
    expect(field("X-Plex-Token").value).toBe("token-Loft");
    expect(field("Name").value).toBe("Mine");
  });

  it("stops a sign-in when the kind changes, so a later grant is ignored", async () => {
    servers = ["Den"];
    granted = false;
    renderPlex();
    fireEvent.click(button("Connect Plex Account"));
    await waitFor(() => expect(plex.requests.filter((r) => r.url === "/api/v2/pins/7").length).toBeGreaterThan(1));
    fireEvent.click(button("Jellyfin"));
    granted = true;
    const polls = plex.requests.length;
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(plex.requests.length).toBeLessThanOrEqual(polls + 1);
    expect(plex.requests.some((r) => r.url.startsWith("/api/v2/resources"))).toBe(false);
    expect(field("Jellyfin server URL").value).toBe("");
  });

  it("keeps the other display settings when it stores the transcode fallback", async () => {
    const source = await addSource({ name: "Den", type: "plex", url: `${plex.origin}/Den`, password: "token-Den" });
    await backendClient.collection("display_prefs").create({ user: userId(), playlist: source.id, settings: { zoom: 2, plexTranscodeFallback: true } });
    render(<PlaylistManagement onBack={vi.fn()} />);
    fireEvent.click(await screen.findByRole("button", { name: "Edit Den" }));
    const fallback = screen.getByLabelText(/Allow Plex transcode fallback/) as HTMLInputElement;
    await waitFor(() => expect(fallback.checked).toBe(true));
    fireEvent.click(fallback);
    fireEvent.click(button("Save Changes"));
    await screen.findByTestId("playlist-row");
    expect(await getDisplayPrefs(source.id)).toEqual({ zoom: 2, plexTranscodeFallback: false });
  });
});
