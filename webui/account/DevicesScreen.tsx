import { useCallback, useEffect, useRef, useState } from "react";
import { Icon } from "../ui/index.ts";
import { errorMessage } from "./authFailureText.ts";
import { backendClient } from "../sources/backendClient.ts";

export interface DeviceRecord {
  id: string;
  device_id: string;
  device_name: string;
  created: string;
  last_seen_at?: string;
  revoked_at?: string;
}

export interface DevicesScreenProps {
  onBack: () => void;
  navigationDisabled?: boolean;
}

const buttonClass =
  "focusable inline-flex items-center justify-center gap-2 rounded-lg border border-white/10 bg-white/[0.06] px-3 py-1.5 text-sm text-white hover:bg-white/10 disabled:opacity-50";

const devices = () => backendClient.collection("devices");

function isTextEntry(element: Element | null): boolean {
  return element instanceof HTMLTextAreaElement || element instanceof HTMLInputElement;
}

export function DevicesScreen({ onBack, navigationDisabled = false }: DevicesScreenProps) {
  const [view, setView] = useState<"list" | "edit">("list");
  const [list, setList] = useState<DeviceRecord[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [focusIndex, setFocusIndex] = useState(0);
  const [deleteConfirmId, setDeleteConfirmId] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [editDevice, setEditDevice] = useState<DeviceRecord | null>(null);
  const [editName, setEditName] = useState("");
  const [renaming, setRenaming] = useState(false);
  const [renameError, setRenameError] = useState<string | null>(null);
  const editButtons = useRef<(HTMLButtonElement | null)[]>([]);
  const nameInput = useRef<HTMLInputElement>(null);

  const loadDevices = useCallback(async () => {
    setLoading(true);
    setError(null);
    try {
      const records = await devices().getFullList<DeviceRecord>({ sort: "-last_seen_at,-created" });
      setList(records.filter((record) => !record.revoked_at));
    } catch (failure) {
      setError(errorMessage(failure, "Failed to load devices"));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void loadDevices();
  }, [loadDevices]);

  const openEdit = useCallback((device: DeviceRecord) => {
    setEditDevice(device);
    setEditName(device.device_name);
    setRenameError(null);
    setView("edit");
  }, []);

  const closeEdit = () => {
    setEditDevice(null);
    setEditName("");
    setView("list");
  };

  useEffect(() => {
    if (view !== "edit") return;
    nameInput.current?.focus();
    nameInput.current?.select();
  }, [view]);

  useEffect(() => {
    if (view === "list" && !loading) editButtons.current[focusIndex]?.focus();
  }, [focusIndex, view, loading]);

  useEffect(() => {
    if (view !== "list" || loading || navigationDisabled) return;
    const onKey = (event: KeyboardEvent) => {
      if (isTextEntry(document.activeElement)) return;
      if (event.key === "ArrowDown") {
        event.preventDefault();
        setFocusIndex((i) => Math.min(i + 1, Math.max(list.length - 1, 0)));
      } else if (event.key === "ArrowUp") {
        event.preventDefault();
        setFocusIndex((i) => Math.max(i - 1, 0));
      } else if (event.key === "Enter" && list[focusIndex]) {
        // Enter on another button (a delete's "Confirm" reached by Tab) is that button's.
        const active = document.activeElement;
        if (active instanceof HTMLButtonElement && active !== editButtons.current[focusIndex]) return;
        event.preventDefault();
        openEdit(list[focusIndex]);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [view, loading, navigationDisabled, list, focusIndex, openEdit]);

  const renameDevice = async () => {
    const name = editName.trim();
    if (!editDevice || !name) return;
    setRenaming(true);
    setRenameError(null);
    try {
      await devices().update(editDevice.id, { device_name: name });
      void loadDevices();
      closeEdit();
    } catch (failure) {
      setRenameError(errorMessage(failure, "Failed to rename device"));
    } finally {
      setRenaming(false);
    }
  };

  const deleteDevice = async () => {
    const id = deleteConfirmId;
    if (!id) return;
    setDeleting(true);
    try {
      await devices().delete(id);
      setList((current) => current.filter((device) => device.id !== id));
      setDeleteConfirmId(null);
    } catch (failure) {
      setError(errorMessage(failure, "Failed to delete device"));
    } finally {
      setDeleting(false);
    }
  };

  if (view === "edit" && editDevice) {
    return (
      <div className="flex h-full w-full flex-col gap-4 bg-[#070b14] px-6 py-4 text-white">
        <div className="flex items-center gap-4">
          <button type="button" className={buttonClass} onClick={closeEdit}>
            ← Back
          </button>
          <h1 className="m-0 text-2xl font-semibold">Edit Device</h1>
        </div>
        <div>
          <p className="m-0 text-sm text-zinc-400">Device ID</p>
          <p className="m-0 font-mono text-sm">{editDevice.device_id}</p>
        </div>
        <label className="block max-w-md">
          <span className="mb-1 block text-sm text-zinc-300">Device Name</span>
          <input
            ref={nameInput}
            className="focusable w-full rounded-lg border border-white/10 bg-white/[0.04] px-3 py-2 text-white"
            maxLength={100}
            value={editName}
            onChange={(event) => setEditName(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") {
                event.preventDefault();
                void renameDevice();
              } else if (event.key === "Escape") {
                event.preventDefault();
                closeEdit();
              }
            }}
          />
        </label>
        {renameError ? (
          <p role="alert" className="m-0 text-sm text-red-300">
            {renameError}
          </p>
        ) : null}
        <div className="flex gap-3">
          <button type="button" className={buttonClass} disabled={renaming || !editName.trim()} onClick={() => void renameDevice()}>
            {renaming ? "Saving..." : "Save"}
          </button>
          <button type="button" className={buttonClass} onClick={closeEdit}>
            Cancel
          </button>
        </div>
      </div>
    );
  }

  let body;
  if (loading) body = <p className="text-zinc-400">Loading devices…</p>;
  else if (list.length === 0)
    body = (
      <div>
        <p className="m-0 font-medium">No paired devices</p>
        <p className="m-0 text-sm text-zinc-400">Open the app on your Android TV and scan the QR code to pair.</p>
      </div>
    );
  else
    body = (
      <ul className="m-0 flex flex-col gap-2 p-0">
        {list.map((device, index) => (
          <li
            key={device.id}
            data-testid="device-row"
            className={`flex list-none items-center gap-4 rounded-lg border px-4 py-3 ${index === focusIndex ? "border-blue-400 bg-blue-500/10" : "border-white/10 bg-white/[0.03]"}`}
          >
            <div className="flex-1">
              <p className="m-0 font-medium">{device.device_name}</p>
              <p className="m-0 text-xs text-zinc-400">
                Paired {new Date(device.created).toLocaleDateString()} · {device.device_id}
              </p>
              <p className="m-0 text-xs text-zinc-400">
                Last used: {device.last_seen_at ? new Date(device.last_seen_at).toLocaleString() : "Never"}
              </p>
            </div>
            <button
              ref={(element) => {
                editButtons.current[index] = element;
              }}
              type="button"
              className={buttonClass}
              aria-label={`Edit ${device.device_name}`}
              onClick={() => openEdit(device)}
            >
              <Icon name="pencil" size={16} />
            </button>
            {deleteConfirmId === device.id ? (
              <span className="flex items-center gap-2">
                <span className="text-sm">Delete?</span>
                <button type="button" className={buttonClass} disabled={deleting} onClick={() => void deleteDevice()}>
                  {deleting ? "..." : "Confirm"}
                </button>
                <button type="button" className={buttonClass} onClick={() => setDeleteConfirmId(null)}>
                  Cancel
                </button>
              </span>
            ) : (
              <button type="button" className={buttonClass} aria-label={`Delete ${device.device_name}`} onClick={() => setDeleteConfirmId(device.id)}>
                <Icon name="trash2" size={16} />
              </button>
            )}
          </li>
        ))}
      </ul>
    );

  return (
    <div className="flex h-full w-full flex-col gap-4 overflow-auto bg-[#070b14] px-6 py-4 text-white">
      <div className="flex items-center gap-3">
        <button type="button" className={buttonClass} onClick={onBack}>
          ← Back
        </button>
        <Icon name="monitor" size={22} />
        <h1 className="m-0 text-2xl font-semibold">Devices</h1>
        <span className="text-zinc-400">({list.length})</span>
      </div>
      {error ? (
        <div role="alert" className="flex items-center gap-3 rounded-lg border border-red-500/40 bg-red-500/10 p-3 text-sm text-red-100">
          <span className="flex-1">{error}</span>
          <button type="button" className={buttonClass} onClick={() => setError(null)}>
            Dismiss
          </button>
        </div>
      ) : null}
      {body}
    </div>
  );
}
