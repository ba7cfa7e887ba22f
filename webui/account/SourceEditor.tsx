import { useCallback, useEffect, useReducer, useRef, useState } from "react";
import { getDisplayPrefs } from "../sources/accountPrefs.ts";
import { currentUserId } from "../sources/currentUserId.ts";
import { PLEX_SERVICE, type PlexServiceSettings } from "../sources/plexAccount.ts";
import { Icon, joinClassNames } from "../ui/index.ts";
import { errorMessage } from "./authFailureText.ts";
import { backendClient } from "../sources/backendClient.ts";
import { isSourceEnabledOnDevice } from "../sources/deviceSourceSwitch.ts";
import type { BackHook } from "../ui/nativeBack.ts";
import { DeleteSourceDialog } from "./DeleteSourceDialog.tsx";
import { PlexSignInSection } from "./PlexSignInSection.tsx";
import type { PlexServer } from "./plexSignIn.ts";
import { SaveProgress } from "./SaveProgress.tsx";
import { buttonClass, inputClass, KIND_TEXTS } from "./sourceEditorTexts.ts";
import { idleSourceEditorWork, sourceEditorWork } from "./sourceEditorWork.ts";
import { SOURCE_KINDS, type SourceKind, type SourceRecord } from "./sourceRecords.ts";
import { saveSource, type SourceForm } from "./sourceSave.ts";
import { useDetailControlKeys } from "./useDetailControlKeys.ts";
import { usePlexSignIn } from "./usePlexSignIn.ts";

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
  const [work, dispatch] = useReducer(sourceEditorWork, idleSourceEditorWork);
  const rootRef = useRef<HTMLDivElement>(null);
  const saveRef = useRef<HTMLButtonElement>(null);
  const editingFieldRef = useRef(editingField);
  editingFieldRef.current = editingField;
  const confirmingRef = useRef(work.confirmingDelete);
  confirmingRef.current = work.confirmingDelete;

  const applyPlexServer = (server: PlexServer) => {
    setUrl(server.uri);
    setPassword(server.token);
    setUsername(server.name);
    setName((current) => (current.trim() ? current : server.name));
  };
  const plex = usePlexSignIn(plexService, plexPollIntervalMs, applyPlexServer);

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

  useEffect(() => {
    if (!work.confirmingDelete) saveRef.current?.focus({ preventScroll: true });
  }, [work.confirmingDelete]);

  const endEditing = useCallback(() => {
    setEditingField(null);
    (document.activeElement as HTMLElement | null)?.blur();
    saveRef.current?.focus();
  }, []);

  useEffect(() => {
    backHook.current = () => {
      if (confirmingRef.current) dispatch({ type: "delete-dismissed" });
      else if (editingFieldRef.current) endEditing();
      else onClose();
      return true;
    };
    return () => {
      backHook.current = null;
    };
  }, [backHook, endEditing, onClose]);

  useDetailControlKeys<Field>({
    enabled: !navigationDisabled,
    rootRef,
    homeRef: saveRef,
    editingFieldRef,
    backOutOfOverlay: () => {
      if (!confirmingRef.current) return false;
      dispatch({ type: "delete-dismissed" });
      return true;
    },
    startEditing: (input, field) => {
      setEditingField(field);
      input.readOnly = false;
      input.focus();
      input.select();
    },
    endEditing,
    stopEditing: () => setEditingField(null),
    onClose,
  });

  const form = (): SourceForm => ({ name, url, username, password, epgUrl, kind, enabledOnDevice, plexTranscodeFallback });

  const save = async () => {
    dispatch({ type: "save-started" });
    try {
      const { warning } = await saveSource(form(), source, (stage, label) => dispatch({ type: "stage-reached", stage, label }));
      await onPlaylistsChanged?.();
      onSaved(warning);
      dispatch({ type: "save-succeeded" });
    } catch (error) {
      const message = errorMessage(error, "Save failed");
      console.error("[PlaylistManagement] Save failed:", message);
      dispatch({ type: "save-failed", message });
    }
  };

  const deleteSource = async () => {
    if (!source) return;
    dispatch({ type: "delete-started" });
    try {
      await backendClient.collection("playlists").delete(source.id);
      await onPlaylistsChanged?.();
      dispatch({ type: "delete-succeeded" });
      onClose();
    } catch (error) {
      dispatch({ type: "delete-failed", message: errorMessage(error, "Delete failed") });
    }
  };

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

  if (work.confirmingDelete && source) {
    return (
      <DeleteSourceDialog
        rootRef={rootRef}
        name={source.name}
        deleting={work.deleting}
        onCancel={() => dispatch({ type: "delete-dismissed" })}
        onDelete={() => void deleteSource()}
      />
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
          {work.error ? (
            <div role="alert" className="rounded-xl border border-red-500/40 bg-red-500/10 p-4">
              <h2 className="m-0 text-sm font-semibold text-red-200">Couldn't save playlist</h2>
              <p className="m-0 mt-1 text-sm text-red-100">{work.error}</p>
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
                    plex.reset();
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
            <PlexSignInSection
              signIn={plex.state}
              onConnect={() => void plex.connect()}
              onChooseServer={plex.chooseServer}
              transcodeFallback={plexTranscodeFallback}
              onTranscodeFallbackChange={setPlexTranscodeFallback}
            />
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
            <button type="button" data-detail-control className={buttonClass} disabled={work.saving} onClick={onClose}>
              Cancel
            </button>
            <button ref={saveRef} type="button" data-detail-control className={joinClassNames(buttonClass, "bg-blue-600")} disabled={work.saving} onClick={() => void save()}>
              {work.saving ? (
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
          {work.saving ? <SaveProgress stage={work.stage} label={work.stageLabel} /> : null}
          {source ? (
            <button type="button" data-detail-control className={joinClassNames(buttonClass, "text-red-300")} onClick={() => dispatch({ type: "delete-asked" })}>
              <Icon name="trash2" size={16} /> Delete Playlist
            </button>
          ) : null}
        </form>
        {!source ? <WhyAPlaylist /> : null}
      </div>
    </div>
  );
}

function WhyAPlaylist() {
  return (
    <aside className="max-w-sm rounded-xl border border-white/10 bg-white/[0.03] p-4 text-sm text-zinc-300">
      <h2 className="m-0 text-base font-semibold text-white">Why you need a playlist</h2>
      <p>
        A playlist is your TV provider connection. It gives the app channels, movies, series, and EPG data. Add your M3U URL, Xtream login,
        Jellyfin/Emby server, or Plex server here so the app can load your content.
      </p>
      <p className="m-0">• M3U: paste playlist URL from provider.</p>
      <p className="m-0">• Xtream/Jellyfin/Emby: enter server, username, and password.</p>
      <p className="m-0">• Plex: enter server URL and X-Plex-Token.</p>
      <p className="m-0">• EPG: add XMLTV URL if provider gives one.</p>
    </aside>
  );
}
