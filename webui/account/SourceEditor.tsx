import { toString as qrSvg } from "qrcode";
import { useCallback, useEffect, useRef, useState } from "react";
import { getDisplayPrefs } from "../sources/accountPrefs.ts";
import { currentUserId } from "../sources/currentUserId.ts";
import {
  createPlexPin,
  listPlexServers,
  pickPlexConnection,
  PLEX_SERVICE,
  pollPlexPin,
  type PlexPin,
  type PlexServiceSettings,
} from "../sources/plexAccount.ts";
import { Icon, joinClassNames } from "../ui/index.ts";
import { openInSystemBrowser } from "./accountSession.ts";
import { errorMessage } from "./authFailureText.ts";
import { backendClient } from "../sources/backendClient.ts";
import { isSourceEnabledOnDevice } from "../sources/deviceSourceSwitch.ts";
import type { BackHook } from "../ui/nativeBack.ts";
import { SOURCE_KINDS, type SourceKind, type SourceRecord } from "./sourceRecords.ts";
import { saveSource, type SaveStage, type SourceForm } from "./sourceSave.ts";

export interface SourceEditorProps {
  source: SourceRecord | null;
  initialKind: SourceKind;
  onClose: () => void;
  /** After a successful save, with the warning the list shows. */
  onSaved: (warning: string | null) => void;
  onPlaylistsChanged?: () => Promise<void> | void;
  onLogout?: () => void;
  navigationDisabled?: boolean;
  backHook: BackHook;
  plexService?: PlexServiceSettings;
  plexPollIntervalMs?: number;
}

type Field = "name" | "url" | "username" | "password" | "epg-url";

interface KindTexts {
  button: string;
  urlLabel: string;
  urlPlaceholder: string;
  usernameLabel?: string;
  passwordLabel?: string;
}

const KIND_TEXTS: Record<SourceKind, KindTexts> = {
  m3u: { button: "M3U URL", urlLabel: "M3U URL (.m3u8)", urlPlaceholder: "https://provider.example/playlist.m3u8" },
  xstream: { button: "Xtream Codes", urlLabel: "Xtream server URL", urlPlaceholder: "http://server:port", usernameLabel: "Username", passwordLabel: "Password" },
  jellyfin: { button: "Jellyfin", urlLabel: "Jellyfin server URL", urlPlaceholder: "http://192.168.1.10:8096", usernameLabel: "Username", passwordLabel: "Password" },
  emby: { button: "Emby", urlLabel: "Emby server URL", urlPlaceholder: "http://192.168.1.10:8096", usernameLabel: "Username", passwordLabel: "Password" },
  plex: { button: "Plex", urlLabel: "Plex server URL", urlPlaceholder: "http://192.168.1.10:32400", usernameLabel: "Plex label (optional)", passwordLabel: "X-Plex-Token" },
};

const STAGE_TAG: Partial<Record<SaveStage, string>> = { "loading-epg": "EPG", "loading-data": "Library", saving: "Save" };
const STAGE_LINE: Partial<Record<SaveStage, string>> = {
  checking: "Verifying URL and credentials.",
  saving: "Writing playlist settings.",
  "loading-data": "Pulling and caching provider data.",
  "loading-epg": "Loading guide data for program listings.",
  done: "Done.",
};

const PLEX_POLLS = 300;

interface PlexServer {
  name: string;
  uri: string;
  token: string;
}

const inputClass =
  "focusable w-full rounded-lg border border-white/10 bg-white/[0.04] px-3 py-2 text-white placeholder:text-zinc-500 read-only:cursor-default";
const buttonClass =
  "focusable inline-flex items-center justify-center gap-2 rounded-lg border border-white/10 bg-white/[0.06] px-4 py-2 text-sm text-white hover:bg-white/10 disabled:opacity-50";

export function SourceEditor({
  source,
  initialKind,
  onClose,
  onSaved,
  onPlaylistsChanged,
  onLogout,
  navigationDisabled = false,
  backHook,
  plexService = PLEX_SERVICE,
  plexPollIntervalMs = 1_000,
}: SourceEditorProps) {
  const [name, setName] = useState(source?.name ?? "");
  const [url, setUrl] = useState(source?.url ?? "");
  const [username, setUsername] = useState(source?.username ?? "");
  const [password, setPassword] = useState(source?.password ?? "");
  const [epgUrl, setEpgUrl] = useState(source?.epg_url ?? "");
  const [kind, setKind] = useState<SourceKind>(initialKind);
  const [enabledOnDevice, setEnabledOnDevice] = useState(() => (source ? isSourceEnabledOnDevice(source.id, currentUserId()) : true));
  const [plexTranscodeFallback, setPlexTranscodeFallback] = useState(false);
  const [passwordVisible, setPasswordVisible] = useState(false);
  const [editingField, setEditingField] = useState<Field | null>(null);
  const [saving, setSaving] = useState(false);
  const [saveStage, setSaveStage] = useState<SaveStage | null>(null);
  const [saveStageLabel, setSaveStageLabel] = useState("");
  const [saveError, setSaveError] = useState<string | null>(null);
  const [plexPin, setPlexPin] = useState<PlexPin | null>(null);
  const [plexQr, setPlexQr] = useState("");
  const [plexServers, setPlexServers] = useState<PlexServer[]>([]);
  const [plexWaiting, setPlexWaiting] = useState(false);
  const [plexError, setPlexError] = useState<string | null>(null);
  const [deleteConfirmId, setDeleteConfirmId] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);
  const plexGeneration = useRef(0);
  const rootRef = useRef<HTMLDivElement>(null);
  const saveRef = useRef<HTMLButtonElement>(null);
  const editingFieldRef = useRef(editingField);
  editingFieldRef.current = editingField;
  const confirmRef = useRef(deleteConfirmId);
  confirmRef.current = deleteConfirmId;

  useEffect(() => {
    if (source?.type !== "plex") return;
    let current = true;
    getDisplayPrefs(source.id)
      .then((settings) => {
        if (current && settings.plexTranscodeFallback === true) setPlexTranscodeFallback(true);
      })
      .catch((error: unknown) => console.warn("[PlaylistManagement] Failed to read display preferences:", error));
    return () => {
      current = false;
    };
  }, [source]);

  const resetPlexSignIn = useCallback(() => {
    plexGeneration.current += 1;
    setPlexPin(null);
    setPlexError(null);
    setPlexQr("");
    setPlexServers([]);
    setPlexWaiting(false);
  }, []);

  // Leaving the editor ends a running Plex sign-in.
  useEffect(() => () => void (plexGeneration.current += 1), []);

  useEffect(() => {
    if (!deleteConfirmId) saveRef.current?.focus({ preventScroll: true });
  }, [deleteConfirmId]);

  const endEditing = useCallback(() => {
    setEditingField(null);
    (document.activeElement as HTMLElement | null)?.blur();
    saveRef.current?.focus();
  }, []);

  useEffect(() => {
    backHook.current = () => {
      if (confirmRef.current) setDeleteConfirmId(null);
      else if (editingFieldRef.current) endEditing();
      else onClose();
      return true;
    };
    return () => {
      backHook.current = null;
    };
  }, [backHook, endEditing, onClose]);

  const form = (): SourceForm => ({ name, url, username, password, epgUrl, kind, enabledOnDevice, plexTranscodeFallback });

  const save = async () => {
    setSaving(true);
    setSaveError(null);
    try {
      const { warning } = await saveSource(form(), source, (stage, label) => {
        setSaveStage(stage);
        setSaveStageLabel(label);
      });
      await onPlaylistsChanged?.();
      onSaved(warning);
    } catch (error) {
      console.error("[PlaylistManagement] Save failed:", errorMessage(error, "Save failed"));
      const message = errorMessage(error, "Save failed");
      setSaveError(message);
      setSaveStage("validating");
      setSaveStageLabel(message);
    } finally {
      setSaving(false);
    }
  };

  const deleteSource = async () => {
    if (!source) return;
    setDeleting(true);
    try {
      await backendClient.collection("playlists").delete(source.id);
      await onPlaylistsChanged?.();
      setDeleteConfirmId(null);
      onClose();
    } catch (error) {
      setSaveError(errorMessage(error, "Delete failed"));
      setDeleteConfirmId(null);
    } finally {
      setDeleting(false);
    }
  };

  const applyPlexServer = (server: PlexServer) => {
    setUrl(server.uri);
    setPassword(server.token);
    setUsername(server.name);
    setName((current) => (current.trim() ? current : server.name));
    setPlexError(null);
  };

  const connectPlexAccount = async () => {
    const gen = plexGeneration.current + 1;
    plexGeneration.current = gen;
    const isCurrent = () => plexGeneration.current === gen;
    setPlexWaiting(true);
    setPlexError(null);
    setPlexServers([]);
    try {
      const pin = await createPlexPin(plexService);
      if (!isCurrent()) return;
      setPlexPin(pin);
      setPlexQr(`data:image/svg+xml;charset=utf-8,${encodeURIComponent(await qrSvg(pin.authUrl, { type: "svg", margin: 1, width: 180 }))}`);
      void openInSystemBrowser(pin.authUrl);
      let token: string | null = null;
      for (let poll = 0; poll < PLEX_POLLS && !token; poll += 1) {
        if (!isCurrent()) return;
        token = await pollPlexPin(pin.id, plexService);
        if (!token) await new Promise((resolve) => setTimeout(resolve, plexPollIntervalMs));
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
      if (servers.length === 1) applyPlexServer(servers[0]!);
      setPlexServers(servers);
    } catch (error) {
      if (isCurrent()) setPlexError(errorMessage(error, "Plex sign-in failed"));
    } finally {
      if (isCurrent()) setPlexWaiting(false);
    }
  };

  const startFieldEditing = (input: HTMLInputElement, field: Field) => {
    setEditingField(field);
    input.readOnly = false;
    input.focus();
    input.select();
  };

  useEffect(() => {
    if (navigationDisabled) return;
    const onKey = (event: KeyboardEvent) => {
      const controls = [...(rootRef.current?.querySelectorAll<HTMLElement>("[data-detail-control]") ?? [])].filter(
        (c) => !(c as HTMLButtonElement).disabled,
      );
      if (controls.length === 0) return;
      const focused = controls.find((c) => c === document.activeElement);
      const onMarkedField = focused !== undefined && focused.dataset.field !== undefined && focused.dataset.field === editingFieldRef.current;
      if (event.key === "Escape") {
        if (confirmRef.current) setDeleteConfirmId(null);
        else if (onMarkedField) endEditing();
        else onClose();
        return;
      }
      if (!["ArrowDown", "ArrowRight", "ArrowUp", "ArrowLeft", "Enter"].includes(event.key)) return;
      if (onMarkedField && event.key !== "Enter") return;
      event.preventDefault();
      const target = focused ?? (saveRef.current && controls.includes(saveRef.current) ? saveRef.current : controls[0]!);
      if (event.key === "Enter") {
        const field = target.dataset.field as Field | undefined;
        if (!field) target.click();
        else if (field === editingFieldRef.current) endEditing();
        else startFieldEditing(target as HTMLInputElement, field);
        return;
      }
      setEditingField(null);
      const step = event.key === "ArrowDown" || event.key === "ArrowRight" ? 1 : -1;
      controls[Math.max(0, Math.min(controls.length - 1, controls.indexOf(target) + step))]!.focus();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [navigationDisabled, endEditing, onClose]);

  const textField = (field: Field, label: string, value: string, onChange: (value: string) => void, placeholder: string, type = "text") => (
    <label className="block">
      <span className="mb-1 block text-sm text-zinc-300">{label}</span>
      <input
        data-detail-control
        data-field={field}
        className={inputClass}
        type={type}
        value={value}
        placeholder={placeholder}
        readOnly={editingField !== field}
        onChange={(event) => onChange(event.target.value)}
        onPointerDown={(event) => {
          event.currentTarget.readOnly = false;
          setEditingField(field);
        }}
        onClick={() => setEditingField(field)}
        onBlur={() => setEditingField((current) => (current === field ? null : current))}
      />
    </label>
  );

  if (deleteConfirmId && source) {
    return (
      <div ref={rootRef} role="dialog" aria-label="Delete Playlist" className="m-auto max-w-md rounded-2xl border border-white/10 bg-[#0d111d] p-6 text-white">
        <h2 className="m-0 text-xl font-semibold">Delete Playlist</h2>
        <p className="text-zinc-300">
          Are you sure you want to delete "{source.name}"? This action cannot be undone.
        </p>
        <div className="flex gap-3">
          <button type="button" data-detail-control className={buttonClass} disabled={deleting} onClick={() => setDeleteConfirmId(null)}>
            Cancel
          </button>
          <button type="button" data-detail-control className={joinClassNames(buttonClass, "text-red-300")} disabled={deleting} onClick={() => void deleteSource()}>
            {deleting ? "Deleting..." : "Delete"}
          </button>
        </div>
      </div>
    );
  }

  const texts = KIND_TEXTS[kind];
  return (
    <div ref={rootRef} className="flex h-full w-full flex-col overflow-auto bg-[#070b14] text-white">
      <header className="flex items-center gap-4 border-b border-white/10 px-6 py-4">
        <button type="button" data-detail-control aria-label="Back" className="focusable rounded-md p-2 hover:bg-white/10" onClick={onClose}>
          <Icon name="arrowLeft" size={20} />
        </button>
        <h1 className="m-0 flex-1 text-2xl font-semibold">{source ? "Edit Playlist" : "Add Playlist"}</h1>
        {onLogout ? (
          <button type="button" data-detail-control className="focusable rounded-md px-3 py-2 text-sm text-red-300 hover:bg-white/10" onClick={onLogout}>
            Logout
          </button>
        ) : null}
      </header>
      <div className="flex flex-wrap gap-6 px-6 py-4">
        <form className="flex min-w-[320px] max-w-xl flex-1 flex-col gap-4" onSubmit={(event) => event.preventDefault()}>
          {saveError ? (
            <div role="alert" className="rounded-xl border border-red-500/40 bg-red-500/10 p-4">
              <h2 className="m-0 text-sm font-semibold text-red-200">Couldn't save playlist</h2>
              <p className="m-0 mt-1 text-sm text-red-100">{saveError}</p>
              <p className="m-0 mt-1 text-xs text-red-200">Fix issue, then hit Save again.</p>
            </div>
          ) : null}
          {textField("name", "Name", name, setName, "My Playlist")}
          <div>
            <span className="mb-1 block text-sm text-zinc-300">Type</span>
            <div className="flex flex-wrap gap-2">
              {SOURCE_KINDS.map((k) => (
                <button
                  key={k}
                  type="button"
                  data-detail-control
                  aria-pressed={kind === k}
                  className={joinClassNames(buttonClass, kind === k && "border-blue-400 bg-blue-600/30")}
                  onClick={() => {
                    setKind(k);
                    resetPlexSignIn();
                  }}
                >
                  {KIND_TEXTS[k].button}
                </button>
              ))}
            </div>
          </div>
          <label className="flex items-start gap-3">
            <input type="checkbox" data-detail-control checked={enabledOnDevice} onChange={(e) => setEnabledOnDevice(e.target.checked)} />
            <span>
              <span className="block text-sm">Enabled on this device</span>
              <span className="block text-xs text-zinc-400">Turn off local-network providers when this device cannot reach them.</span>
            </span>
          </label>
          {textField("url", texts.urlLabel, url, setUrl, texts.urlPlaceholder)}
          {kind === "plex" ? (
            <section className="rounded-xl border border-white/10 bg-white/[0.03] p-4">
              <h2 className="m-0 text-sm font-semibold">Connect Plex Account</h2>
              <p className="m-0 mt-1 text-xs text-zinc-400">Opens Plex sign-in, then fills server URL and token.</p>
              <button type="button" data-detail-control className={joinClassNames(buttonClass, "mt-3")} disabled={plexWaiting} onClick={() => void connectPlexAccount()}>
                {plexWaiting ? "Waiting..." : "Connect Plex Account"}
              </button>
              {plexPin ? (
                <div className="mt-3">
                  {plexQr ? <img src={plexQr} alt="Plex sign-in QR code" width={180} height={180} /> : null}
                  <p className="m-0 text-sm">Code: {plexPin.code}</p>
                  <p className="m-0 break-all text-xs text-zinc-400">{plexPin.authUrl}</p>
                </div>
              ) : null}
              {plexServers.length >= 2 ? (
                <div className="mt-3">
                  <h3 className="m-0 text-sm font-semibold">Choose Plex server</h3>
                  <div className="mt-2 flex flex-col gap-2">
                    {plexServers.map((server) => (
                      <button key={server.uri} type="button" data-detail-control className={buttonClass} onClick={() => applyPlexServer(server)}>
                        <span>{server.name}</span>
                        <span className="text-xs text-zinc-400">{server.uri}</span>
                      </button>
                    ))}
                  </div>
                </div>
              ) : null}
              <label className="mt-3 flex items-start gap-3">
                <input type="checkbox" data-detail-control checked={plexTranscodeFallback} onChange={(e) => setPlexTranscodeFallback(e.target.checked)} />
                <span>
                  <span className="block text-sm">Allow Plex transcode fallback</span>
                  <span className="block text-xs text-zinc-400">Default off. If Direct Play fails, retry once with Plex HLS transcoding.</span>
                </span>
              </label>
              {plexError ? <p role="alert" className="m-0 mt-2 text-sm text-red-300">{plexError}</p> : null}
            </section>
          ) : null}
          {kind !== "m3u" ? (
            <>
              {textField("username", texts.usernameLabel!, username, setUsername, texts.usernameLabel!)}
              <div className="flex items-end gap-2">
                <div className="flex-1">
                  {textField("password", texts.passwordLabel!, password, setPassword, texts.passwordLabel!, passwordVisible ? "text" : "password")}
                </div>
                <button
                  type="button"
                  data-detail-control
                  className={buttonClass}
                  aria-label={passwordVisible ? "Hide password" : "Show password"}
                  onClick={() => setPasswordVisible((v) => !v)}
                >
                  <Icon name={passwordVisible ? "eyeOff" : "eye"} size={16} />
                </button>
              </div>
            </>
          ) : (
            <div>
              {textField("epg-url", "EPG URL (XMLTV) - optional", epgUrl, setEpgUrl, "https://provider.example/guide.xml")}
              <p className="m-0 mt-1 text-xs text-zinc-400">Link to an XMLTV guide file. Leave empty for no EPG.</p>
            </div>
          )}
          <div className="flex gap-3">
            <button type="button" data-detail-control className={buttonClass} disabled={saving} onClick={onClose}>
              Cancel
            </button>
            <button ref={saveRef} type="button" data-detail-control className={joinClassNames(buttonClass, "bg-blue-600")} disabled={saving} onClick={() => void save()}>
              {saving ? (
                <>
                  <Icon name="refreshCw" size={16} className="animate-spin" /> Saving...
                </>
              ) : source ? (
                "Save Changes"
              ) : (
                "Add Playlist"
              )}
            </button>
          </div>
          {saving ? (
            <section role="status" className="rounded-xl border border-white/10 bg-white/[0.03] p-4">
              <div className="flex items-center gap-2">
                <h2 className="m-0 flex-1 text-sm font-semibold">{saveStageLabel || "Working..."}</h2>
                <span className="rounded bg-white/10 px-2 py-0.5 text-xs">{(saveStage && STAGE_TAG[saveStage]) ?? "Check"}</span>
              </div>
              {saveStage && STAGE_LINE[saveStage] ? <p className="m-0 mt-1 text-xs text-zinc-400">{STAGE_LINE[saveStage]}</p> : null}
            </section>
          ) : null}
          {source ? (
            <button type="button" data-detail-control className={joinClassNames(buttonClass, "text-red-300")} onClick={() => setDeleteConfirmId(source.id)}>
              <Icon name="trash2" size={16} /> Delete Playlist
            </button>
          ) : null}
        </form>
        {!source ? (
          <aside className="max-w-sm rounded-xl border border-white/10 bg-white/[0.03] p-4 text-sm text-zinc-300">
            <h2 className="m-0 text-base font-semibold text-white">Why you need a playlist</h2>
            <p>
              A playlist is your TV provider connection. It gives the app channels, movies, series, and EPG data. Add your M3U URL, Xtream
              login, Jellyfin/Emby server, or Plex server here so the app can load your content.
            </p>
            <p className="m-0">• M3U: paste playlist URL from provider.</p>
            <p className="m-0">• Xtream/Jellyfin/Emby: enter server, username, and password.</p>
            <p className="m-0">• Plex: enter server URL and X-Plex-Token.</p>
            <p className="m-0">• EPG: add XMLTV URL if provider gives one.</p>
          </aside>
        ) : null}
      </div>
    </div>
  );
}
